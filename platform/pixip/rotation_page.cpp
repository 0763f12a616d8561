// The rotation filter's property page: one edit control with the quarter
// turns, written into the filters on Apply. Runs on the thread of the
// property frame that shows it.
#include "pixip_private.h"

#include <commctrl.h>
#include <prsht.h>

#include <new>
#include <vector>

namespace {

constexpr int kPageTemplate = 100;
// Together with ParentProcedure this id names the subclass, so Activate and Deactivate must pass
// the same pair.
constexpr UINT_PTR kSubclass = 1;
const wchar_t kPageTitle[] = L"Rotation";

// The site and the filters are held by counted references, while the window exists only between
// Activate and Deactivate. An edit sets dirty_, and Apply copies the number to the filters and
// clears it.
class PixRotationPageC : public IPropertyPage, public PixRefCountC {
public:
    ~PixRotationPageC() override
    {
        if (window_)
            DestroyWindow(window_);
        SetObjects(0, nullptr);
        SetPageSite(nullptr);
    }

    PIXIP_IUNKNOWN

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite *site) override
    {
        // The new site is referenced before the old one is released, so passing the same site
        // again can't destroy it in between.
        if (site)
            site->AddRef();
        if (site_)
            site_->Release();
        site_ = site;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL) override
    {
        // A second Activate needs a Deactivate first; otherwise the first window would be lost.
        if (window_)
            return E_UNEXPECTED;
        // The page's own pointer travels as the dialog's init parameter, and Procedure stores it
        // at WM_INITDIALOG.
        window_ = CreateDialogParamW(pixip_module(), MAKEINTRESOURCEW(kPageTemplate), parent, Procedure,
                                     reinterpret_cast<LPARAM>(this));
        if (!window_)
            return HRESULT_FROM_WIN32(GetLastError());
        parent_ = parent;
        if (parent_)
            SetWindowSubclass(parent_, ParentProcedure, kSubclass, reinterpret_cast<DWORD_PTR>(this));
        // Setting the text makes the edit control send EN_CHANGE at once; filling_ keeps Procedure
        // from taking that for a user's edit and reporting a change to the site.
        filling_ = true;
        // With several filters the first one's turns are shown, and with none 0; Apply later
        // writes one value to all of them.
        SetDlgItemInt(window_, PIXIP_PAGE_TURNS_ID, UINT(objects_.empty() ? 0 : pixip_filter_turns(objects_[0])),
                      FALSE);
        filling_ = false;
        dirty_ = false;
        if (rect)
            Move(rect);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Deactivate() override
    {
        // The subclass holds a raw pointer to this page, so it is taken off while the parent is
        // still known.
        if (parent_)
            RemoveWindowSubclass(parent_, ParentProcedure, kSubclass);
        parent_ = nullptr;
        if (window_)
            DestroyWindow(window_);
        window_ = nullptr;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO *info) override
    {
        if (!info)
            return E_POINTER;
        // Size in bytes with the terminating null, as sizeof is taken of the array.
        size_t bytes = sizeof kPageTitle;
        info->cb = sizeof *info;
        // The caller frees the title with CoTaskMemFree, so it must come from the COM allocator.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!info->pszTitle)
            return E_OUTOFMEMORY;
        memcpy(info->pszTitle, kPageTitle, bytes);
        LONG units = GetDialogBaseUnits();
        // Converts 170 by 34 dialog units to pixels: a horizontal unit is a quarter of the base
        // width, a vertical one an eighth of the base height. Base units of 8 by 16 give 340 by
        // 68.
        info->size.cx = 170 * LOWORD(units) / 4;
        info->size.cy = 34 * HIWORD(units) / 8;
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }

    // Keeps the rotation filters among the objects; others are ignored.
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown **objects) override
    {
        // A new set replaces the old one, so the earlier references go first; a count of 0 just
        // empties the page, as the destructor does.
        for (IUnknown *u : held_)
            u->Release();
        held_.clear();
        objects_.clear();
        return pixip_guarded([&] {
            for (ULONG i = 0; objects && i < count; ++i) {
                PixFilterC *f = pixip_filter_of(objects[i]);
                if (!f || pixip_filter_kind(f) != PixFilterKindE::Rotation)
                    continue;
                // Room is made before the reference is taken, so the push_back after AddRef can't
                // throw and leak it.
                held_.reserve(held_.size() + 1);
                objects_.push_back(f);
                objects[i]->AddRef();
                held_.push_back(objects[i]);
            }
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE Show(UINT command) override
    {
        if (window_)
            ShowWindow(window_, int(command));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override
    {
        if (!rect)
            return E_POINTER;
        if (window_)
            MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }

    // A number above 3 counts in whole turns (taken modulo 4).
    HRESULT STDMETHODCALLTYPE Apply() override
    {
        // Clearing dirty_ at the end makes a repeated Apply harmless, which matters because both
        // the frame and ParentProcedure may call it.
        if (!window_ || !dirty_)
            return S_OK;
        BOOL ok = FALSE;
        UINT turns = GetDlgItemInt(window_, PIXIP_PAGE_TURNS_ID, &ok, FALSE);
        // Empty or non-numeric text is refused; the filters keep their turns and the page stays
        // dirty.
        if (!ok)
            return E_INVALIDARG;
        // Typing 7 sets 7 & 3 = 3 turns.
        for (PixFilterC *f : objects_)
            pixip_filter_set_turns(f, LONG(turns & 3));
        dirty_ = false;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *) override { return S_FALSE; }

private:
    void *Find(REFIID iid)
    {
        if (iid == IID_IUnknown || iid == IID_IPropertyPage)
            return static_cast<IPropertyPage *>(this);
        return nullptr;
    }

    // Wine's property frame never calls Apply; its sheet tells the page
    // window that holds this page (PSN_APPLY on OK and Apply), so that is
    // taken as Apply too. An Apply without a change does nothing.
    static LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self)
    {
        if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR *>(lParam)->code == UINT(PSN_APPLY))
            reinterpret_cast<PixRotationPageC *>(self)->Apply();
        // The notification is passed on even after Apply, so the sheet's own handling still runs.
        return DefSubclassProc(window, message, wParam, lParam);
    }

    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            return TRUE;
        }
        // Messages that arrive before WM_INITDIALOG find no stored pointer, hence the null test
        // below.
        auto *page = reinterpret_cast<PixRotationPageC *>(GetWindowLongPtrW(window, DWLP_USER));
        if (page && message == WM_COMMAND && LOWORD(wParam) == PIXIP_PAGE_TURNS_ID && HIWORD(wParam) == EN_CHANGE &&
            !page->filling_) {
            page->dirty_ = true;
            if (page->site_)
                page->site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
            return TRUE;
        }
        return FALSE;
    }

    IPropertyPageSite *site_ = nullptr;
    std::vector<IUnknown *> held_;      // a reference to each rotation filter of objects_
    std::vector<PixFilterC *> objects_; // the same filters, as the module's own objects
    HWND window_ = nullptr;
    HWND parent_ = nullptr;
    bool dirty_ = false;
    // True only while Activate fills the edit control.
    bool filling_ = false;
};

} // namespace

HRESULT pixip_rotation_page_create(REFIID iid, void **out) { return pixip_new<PixRotationPageC>(iid, out); }
