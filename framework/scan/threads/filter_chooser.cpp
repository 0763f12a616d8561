// The image-processing filter chooser: the "PIXIPDIALOG" template of the
// driver module with the filters of the image-processing category on the
// left and the chain's filters on the right; OK writes the right list into
// the chain. Without the template the chain's own dialog runs. Application
// thread, modal; one chooser per process (the dialog procedure finds it
// through one pointer). No status or COM error leaves the dialog procedure.

#include "driver_base.h"

#include "chooser_ids.h"
#include "error_text.h"
#include "filter_pipe.h"
#include "localize.h"
#include "raise.h"
#include "scope.h"
#include "tag_base.h"
#include "trace.h"

#include <comcat.h>
#include <commctrl.h>
#include <oleauto.h>
#include <olectl.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char *kTemplate = "PIXIPDIALOG";
constexpr WORD kTemplateLanguage = 1033;
enum : int {
    kListFrom = IDC_CHOOSER_AVAILABLE,
    kListTo = IDC_CHOOSER_CHAIN,
    kAdd = IDC_CHOOSER_ADD,
    kRemove = IDC_CHOOSER_REMOVE,
    kMove = IDC_CHOOSER_MOVE,
    kProperties = IDC_CHOOSER_PROPERTIES,
};
constexpr DWORD kFilterContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Replaced only through SDKIpDialogTestSetTemplate. A name that the module has no dialog for sends
// ShowPixipDialog to the chain's own dialog.
const char *g_templateName = kTemplate;

// A failed HRESULT of the chain or a filter, carried to the step that reports it.
struct ComErrorC {
    HRESULT hr;
};

void com_check(HRESULT hr)
{
    // Thrown with the HRESULT kept, since the callers differ: FillAvailable skips the filter,
    // FillChain stops, and the OK button reports the code.
    if (FAILED(hr))
        throw ComErrorC{hr};
}

std::string text_of(BSTR b)
{
    if (!b)
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, b, -1, nullptr, 0, nullptr, nullptr);
    // At least one character, so that a failed conversion (n = 0) still leaves a terminator for
    // strlen to find and gives an empty text.
    std::string s(size_t(n > 0 ? n : 1), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, b, -1, &s[0], n, nullptr, nullptr);
    s.resize(strlen(s.c_str()));
    return s;
}

std::string filter_name(IPixFilter *filter)
{
    BSTR name = nullptr;
    HRESULT hr = filter->GetName(&name);
    std::string text = text_of(name);
    // Freed before the check, which may throw.
    SysFreeString(name);
    com_check(hr);
    return text;
}

IPixFilter *item_filter(HWND list, LRESULT index)
{
    // The pointer is borrowed: the list entry keeps the reference. Null once ReleaseItems has
    // cleared the entry.
    return reinterpret_cast<IPixFilter *>(SendMessageA(list, LB_GETITEMDATA, WPARAM(index), 0));
}

std::string item_text(HWND list, LRESULT index)
{
    LRESULT n = SendMessageA(list, LB_GETTEXTLEN, WPARAM(index), 0);
    // Covers an empty text and LB_ERR (-1) alike. The buffer below has one place more than the
    // length, for the terminator that LB_GETTEXT writes.
    if (n <= 0)
        return std::string();
    std::string s(size_t(n) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, WPARAM(index), LPARAM(&s[0]));
    s.resize(strlen(s.c_str()));
    return s;
}

std::vector<int> selected(HWND list)
{
    // LB_GETSELCOUNT answers LB_ERR for a single-selection list box, which counts as nothing
    // selected here.
    LRESULT n = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    std::vector<int> items(size_t(n > 0 ? n : 0));
    if (n > 0)
        SendMessageA(list, LB_GETSELITEMS, WPARAM(n), LPARAM(items.data()));
    return items;
}

} // namespace

class SDKIpDialogC;
static SDKIpDialogC *g_current = nullptr; // the chooser that runs

// Each entry of the two lists holds one reference to its filter in its item data; whoever deletes
// an entry must release it or hand it on. The right list holds copies, so the chain itself stays
// untouched until OK calls WriteChain. The driver and the chain are borrowed and must outlive Run,
// which is modal.
class SDKIpDialogC {
public:
    SDKIpDialogC(SDKDriverBaseC *driver, IPixFilterChain *chain, HWND owner, LONG mode)
        : m_driver(driver), m_chain(chain), m_owner(owner), m_mode(mode)
    {
    }
    ~SDKIpDialogC() { CoTaskMemFree(m_pages.pElems); }
    SDKIpDialogC(const SDKIpDialogC &) = delete;
    SDKIpDialogC &operator=(const SDKIpDialogC &) = delete;

    LONG Run()
    {
        CoTaskMemFree(m_pages.pElems);
        m_pages = CAUUID{0, nullptr};
        SDKIpDialogC *previous = g_current;
        // Set before the dialog is made, because WM_INITDIALOG arrives inside DialogBoxParamA. The
        // previous pointer is put back afterwards.
        g_current = this;
        INT_PTR result = DialogBoxParamA(SDKModuleHandle(), g_templateName, m_owner, DialogProc, 0);
        g_current = previous;
        // -1 means that the dialog could not be run. Other values are those given to EndDialog: 0
        // for OK, PIX_ERR_CANCEL for a cancel or a chain that could not be written.
        return result == -1 ? PIX_ERR_SOFTWARE : LONG(result);
    }

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
    {
        SDKIpDialogC *self = g_current;
        if (!self)
            return FALSE;
        INT_PTR answer = FALSE;
        // An exception must not pass through the window manager's frames that called this
        // procedure; the message then counts as not handled.
        try {
            answer = self->Handle(dialog, message, wParam, lParam);
        } catch (...) {
            SDKPrintf("SDKIpDialogC: message 0x%x failed\n", message);
        }
        return answer;
    }

private:
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    HWND List(int id) const { return GetDlgItem(m_dialog, id); }
    void FillAvailable();
    void FillChain();
    void UpdateButtons();
    void AddSelected();
    void RemoveSelected();
    void ShowProperties();
    void ReleaseItems(int id);
    void MoveSelection(int delta);
    void WriteChain();
    std::string NumberedName(const std::string &name);
    void Append(int id, const std::string &text, IPixFilter *filter);

    SDKDriverBaseC *m_driver;
    IPixFilterChain *m_chain;
    HWND m_owner;
    HWND m_dialog = nullptr;
    LONG m_mode;
    CAUUID m_pages = {0, nullptr}; // of the filter selected last
    // The last number given to each filter name. It does not go down when an entry is removed, so
    // a name added later does not repeat one still in the list.
    std::map<std::string, LONG> m_counts;
    // The bar-code filter of the available list, kept also where the mode
    // hides it (for a second bar-code filter that would be told apart from
    // it); released with the lists.
    SDKComPtrC<IPixFilter> m_barcode;
};

void SDKIpDialogC::Append(int id, const std::string &text, IPixFilter *filter)
{
    // Takes over the caller's reference: the new entry keeps it, or it is released when the list
    // box refuses the text. The answered index is used for the item data because a sorted list box
    // may put the entry anywhere.
    LRESULT at = SendMessageA(List(id), LB_ADDSTRING, 0, LPARAM(text.c_str()));
    if (at < 0) {
        filter->Release();
        return;
    }
    SendMessageA(List(id), LB_SETITEMDATA, WPARAM(at), LPARAM(filter));
}

std::string SDKIpDialogC::NumberedName(const std::string &name)
{
    // A name seen for the first time starts at 0 in the map, so a filter named "X" is listed as "X
    // 1", the next as "X 2".
    LONG &count = m_counts[name];
    ++count;
    return name + " " + std::to_string(count);
}

void SDKIpDialogC::FillAvailable()
{
    SDKComPtrC<ICatInformation> categories;
    // Without the category manager or the category the left list stays empty and the dialog still
    // opens with the chain's filters.
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatInformation,
                                reinterpret_cast<void **>(categories.Put()))))
        return;
    CATID category = CATID_PixFilters;
    SDKComPtrC<IEnumCLSID> classes;
    // The category is passed as implemented and as required: a class is listed when it implements
    // it and requires no category besides it.
    if (FAILED(categories->EnumClassesOfCategories(1, &category, 1, &category, classes.Put())) || !classes)
        return;
    CLSID cls;
    ULONG got = 0;
    while (classes->Next(1, &cls, &got) == S_OK && got == 1) {
        IPixFilter *filter = nullptr;
        HRESULT hr = CoCreateInstance(cls, nullptr, kFilterContexts, IID_IPixFilter, reinterpret_cast<void **>(&filter));
        if (FAILED(hr) || !filter) {
            // A filter without a licence is passed over silently, any other failure is traced;
            // neither ends the listing. The text fits its buffer: 25 characters, at most 8 hex
            // digits, 2 more and the terminator make 36 of 64.
            if (hr != CLASS_E_NOTLICENSED) {
                char text[64];
                wsprintfA(text, "CoGetClassObject returns %lx.\n", DWORD(hr));
                OutputDebugStringA(text);
            }
            continue;
        }
        std::string name;
        try {
            name = filter_name(filter);
        } catch (const ComErrorC &) {
            // A filter that cannot tell its name is left out, and its reference, not yet owned by
            // a list, is given back here.
            filter->Release();
            continue;
        }
        if (IsEqualCLSID(cls, CLSID_PixBarcodeFilter)) {
            // A second reference for m_barcode, as the first one goes to the list entry or is
            // released below.
            filter->AddRef();
            m_barcode = SDKComPtrC<IPixFilter>(filter);
        }
        const bool unlisted = IsEqualCLSID(cls, CLSID_PixUnlistedFilter);
        const bool code = IsEqualCLSID(cls, CLSID_PixBarcodeFilter) || IsEqualCLSID(cls, CLSID_PixPatchcodeFilter);
        // Mode 1 hides the bar-code and patch-code filters; in another mode, such as the 2 of
        // ConfigureFilters, they are listed.
        if (unlisted || (m_mode == 1 && code)) {
            filter->Release();
            continue;
        }
        Append(kListFrom, name, filter);
    }
}

void SDKIpDialogC::FillChain()
{
    LONG count = 0;
    if (FAILED(m_chain->get_Count(&count)))
        return;
    for (LONG pos = 1; pos <= count; ++pos) {
        VARIANT item;
        VariantInit(&item);
        if (FAILED(m_chain->get_Item(pos, &item)))
            return;
        // Borrowed from the variant, so the query for the filter has to come before VariantClear.
        IUnknown *unknown = item.vt == VT_DISPATCH ? item.pdispVal : item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
        SDKComPtrC<IPixFilter> filter;
        HRESULT hr = unknown ? unknown->QueryInterface(IID_IPixFilter, reinterpret_cast<void **>(filter.Put()))
                             : E_NOINTERFACE;
        VariantClear(&item);
        IPixFilter *copy = nullptr;
        // The list gets a copy: changes made on its property pages do not reach the chain's own
        // filter, and a cancel needs nothing undone.
        if (FAILED(hr) || !filter || FAILED(filter->Copy(&copy)) || !copy)
            return;
        std::string name;
        try {
            name = filter_name(filter.Get());
        } catch (const ComErrorC &) {
            copy->Release();
            return;
        }
        Append(kListTo, NumberedName(name), copy);
    }
}

void SDKIpDialogC::UpdateButtons()
{
    EnableWindow(GetDlgItem(m_dialog, kAdd), SendMessageA(List(kListFrom), LB_GETSELCOUNT, 0, 0) > 0);
    EnableWindow(GetDlgItem(m_dialog, kRemove), SendMessageA(List(kListTo), LB_GETSELCOUNT, 0, 0) > 0);
    bool pages = false;
    std::vector<int> chosen = selected(List(kListTo));
    // Properties needs exactly one chosen filter that names at least one page. The pages found
    // here are the ones ShowProperties opens, so this must run after each change of the selection
    // in the right list.
    if (chosen.size() == 1) {
        // GetPages overwrites the structure, so the array of the last filter is freed first.
        CoTaskMemFree(m_pages.pElems);
        m_pages = CAUUID{0, nullptr};
        IPixFilter *filter = item_filter(List(kListTo), chosen[0]);
        SDKComPtrC<ISpecifyPropertyPages> specify;
        if (filter &&
            SUCCEEDED(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void **>(specify.Put()))) &&
            specify && SUCCEEDED(specify->GetPages(&m_pages)))
            pages = m_pages.cElems > 0;
    }
    EnableWindow(GetDlgItem(m_dialog, kProperties), pages);
}

void SDKIpDialogC::AddSelected()
{
    HWND from = List(kListFrom);
    // The entry on the left stays, so one filter can be added several times, each time as a copy
    // with its own number. The indices stay valid in the loop because entries are appended to the
    // other list only.
    for (int index : selected(from)) {
        IPixFilter *filter = item_filter(from, index);
        IPixFilter *copy = nullptr;
        if (filter && SUCCEEDED(filter->Copy(&copy)) && copy)
            Append(kListTo, NumberedName(item_text(from, index)), copy);
    }
    UpdateButtons();
}

void SDKIpDialogC::RemoveSelected()
{
    HWND to = List(kListTo);
    // From the end to the start, so that a deletion does not shift the entries still to be looked
    // at: with 1 and 3 selected, 3 goes first and 1 keeps its index.
    for (LRESULT i = SendMessageA(to, LB_GETCOUNT, 0, 0) - 1; i >= 0; --i) {
        if (SendMessageA(to, LB_GETSEL, WPARAM(i), 0) <= 0)
            continue;
        // Before the deletion, which takes the only pointer to the filter with it.
        if (IPixFilter *filter = item_filter(to, i))
            filter->Release();
        SendMessageA(to, LB_DELETESTRING, WPARAM(i), 0);
    }
    // UpdateButtons is about to disable the Remove button, as no selection is left; a disabled
    // button that kept the focus would leave the keyboard without a target.
    SetFocus(to);
    UpdateButtons();
}

void SDKIpDialogC::ShowProperties()
{
    std::vector<int> chosen = selected(List(kListTo));
    if (chosen.size() != 1 || m_pages.cElems == 0)
        return;
    IUnknown *object = item_filter(List(kListTo), chosen[0]);
    std::string caption = item_text(List(kListTo), chosen[0]);
    // One wide character for each byte and one for the terminator is enough, as the conversion
    // does not make more characters than there are bytes.
    std::wstring wide(caption.size() + 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, caption.c_str(), -1, &wide[0], int(wide.size()));
    OCPFIPARAMS params = {};
    params.cbStructSize = sizeof params;
    params.hWndOwner = m_dialog;
    params.lpszCaption = wide.c_str();
    params.cObjects = 1;
    params.lplpUnk = &object;
    params.cPages = m_pages.cElems;
    params.lpPages = m_pages.pElems;
    // The pages work directly on the copy held by the list, so what is set there reaches the chain
    // only when OK inserts that copy.
    OleCreatePropertyFrameIndirect(&params);
}

void SDKIpDialogC::ReleaseItems(int id)
{
    HWND list = List(id);
    for (LRESULT i = SendMessageA(list, LB_GETCOUNT, 0, 0) - 1; i >= 0; --i) {
        if (IPixFilter *filter = item_filter(list, i))
            filter->Release();
        // The entry stays in the list box, so its data is cleared: a later item_filter finds null
        // and not a released filter.
        SendMessageA(list, LB_SETITEMDATA, WPARAM(i), 0);
    }
}

// The selected entries one place towards the end (delta 0 or more) or the
// start, in their order, stopping at the list's end.
void SDKIpDialogC::MoveSelection(int delta)
{
    HWND list = List(kListTo);
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    const int step = delta >= 0 ? -1 : 1;
    int target = 0;
    bool first = true;
    // The walk starts at the end that the entries move towards, so a moved entry is not met again.
    for (int i = delta >= 0 ? n - 1 : 0; i >= 0 && i < n; i += step) {
        if (SendMessageA(list, LB_GETSEL, WPARAM(i), 0) <= 0)
            continue;
        // The first selected entry moves one place and each further one goes right behind it. With
        // 5 entries and 1 and 2 selected, delta 1 moves 2 to 3 and then 1 to 3 - 1 = 2.
        target = first ? i - step : target + step;
        first = false;
        // Entry 4 of 5 would go to 5 and is held at 4, its own place, so nothing is done; a
        // selected entry 3 then gets 4 - 1 = 3 and stays too.
        target = target < 0 ? 0 : (target > n - 1 ? n - 1 : target);
        if (target == i)
            continue;
        // Text and data are read before the entry is deleted. The filter's reference moves with
        // the data, so nothing is released or added, and the new entry is selected again so that
        // repeated clicks keep moving it.
        std::string text = item_text(list, i);
        LRESULT data = SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0);
        SendMessageA(list, LB_DELETESTRING, WPARAM(i), 0);
        SendMessageA(list, LB_INSERTSTRING, WPARAM(target), LPARAM(text.c_str()));
        SendMessageA(list, LB_SETITEMDATA, WPARAM(target), data);
        SendMessageA(list, LB_SETSEL, TRUE, target);
    }
}

void SDKIpDialogC::WriteChain()
{
    // The chain is emptied first and rebuilt in the order of the list. List indices start at 0,
    // chain positions at 1: entry 0 goes to position 1. A failure throws on the way, with the
    // chain holding what was inserted so far.
    com_check(m_chain->RemoveAll());
    HWND to = List(kListTo);
    for (LRESULT i = 0, n = SendMessageA(to, LB_GETCOUNT, 0, 0); i < n; ++i)
        com_check(m_chain->Insert(item_filter(to, i), LONG(i + 1)));
}

INT_PTR SDKIpDialogC::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // First, since List() and the steps below find the controls through it. The counters are
        // cleared before FillChain gives its numbers.
        m_dialog = dialog;
        m_counts.clear();
        PixLocDialog(dialog);
        FillAvailable();
        FillChain();
        UpdateButtons();
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == LBN_SELCHANGE && (id == kListFrom || id == kListTo)) {
            UpdateButtons();
        } else if (code == LBN_DBLCLK && id == kListTo) {
            // The double click follows the button's state, so it opens nothing for a filter
            // without property pages.
            if (IsWindowEnabled(GetDlgItem(dialog, kProperties)))
                ShowProperties();
        } else if (code == LBN_DBLCLK && id == kListFrom) {
            AddSelected();
        } else if (id == kAdd) {
            AddSelected();
        } else if (id == kRemove) {
            RemoveSelected();
        } else if (id == kProperties) {
            ShowProperties();
        } else if (id == IDOK) {
            // EndDialog only marks the dialog as ended; the window and its lists live until this
            // procedure has returned, so WriteChain can still read them. When it fails, the second
            // EndDialog replaces the 0, and the caller sees a cancel.
            EndDialog(dialog, 0);
            try {
                WriteChain();
            } catch (const ComErrorC &e) {
                SDKReportError(m_driver, LONG(e.hr));
                EndDialog(dialog, PIX_ERR_CANCEL);
            }
            return TRUE;
        } else if (id == IDCANCEL) {
            EndDialog(dialog, PIX_ERR_CANCEL);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
        // The sign of iDelta gives the direction: 0 or more moves the selection towards the end of
        // the chain, a negative value towards its start.
        if (hdr && hdr->idFrom == UINT_PTR(kMove) && hdr->code == UINT(UDN_DELTAPOS))
            MoveSelection(reinterpret_cast<const NMUPDOWN *>(lParam)->iDelta);
        return FALSE;
    }
    case WM_VKEYTOITEM:
        // Answered directly, as the list box reads it.
        if (HWND(lParam) == List(kListTo) && LOWORD(wParam) == VK_DELETE) {
            RemoveSelected();
            return 0;
        }
        // -1 leaves the key to the list box's default action.
        return -1;
    case WM_DESTROY:
        // The child windows still exist during WM_DESTROY, so the item data can be read; this is
        // reached after OK and after a cancel alike.
        ReleaseItems(kListFrom);
        ReleaseItems(kListTo);
        m_barcode.Reset();
        return FALSE;
    default:
        return FALSE;
    }
}

void SDKIpDialogTestSetTemplate(const char *name) { g_templateName = name ? name : kTemplate; }

LONG SDKDriverBaseC::ShowPixipDialog(IPixFilterChain *chain, HWND owner, LONG mode)
{
    if (!chain)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    // The template is looked for first because a missing one is no error here but the choice of
    // the other dialog.
    if (FindResourceExA(SDKModuleHandle(), RT_DIALOG, g_templateName, kTemplateLanguage)) {
        SDKIpDialogC chooser(this, chain, owner, mode);
        // A cancel comes back as the return value, while a failed Configure below is raised;
        // callers have to expect both.
        return chooser.Run();
    }
    HRESULT hr = chain->Configure(owner);
    if (FAILED(hr)) {
        SDKPrintf("IPixFilterChain::Configure failed; error 0x%08lx\n", DWORD(hr));
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    return 0;
}

LONG SDKDriverBaseC::ConfigureFilters(HWND parent)
{
    // S_FALSE, for a thread that had COM already, is a success too and has to be balanced by
    // CoUninitialize. A failure, such as a thread of the other apartment kind, must not be.
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    // Declared before `chain`, so it runs after the chain has been released: the module and COM
    // must still be there for that release. It runs when a step below raises, too.
    SDKScopeGuardC done([&] {
        LoadPixip(SDK_PIXIP_UNLOAD);
        if (com)
            CoUninitialize();
    });
    LoadPixip(SDK_PIXIP_LOAD);
    SDKComPtrC<IPixFilterChain> chain = CreateFilterChain();
    if (!chain)
        SDKRaise(PIX_ERR_SOFTWARE);
    // A missing enable tag counts as 0 and takes the same way as a chain that was switched off.
    // The two code filter steps follow in either case.
    if (m_tagFilterChainEnabled && m_tagFilterChainEnabled->GetLong(0) != 0)
        RemoveCodeFilters(chain.Get());
    else
        ClearFilterChain(chain.Get());
    AddBarcodeFilter(chain.Get());
    AddPatchcodeFilter(chain.Get());
    const LONG result = ShowPixipDialog(chain.Get(), parent, 2);
    SDKBulkLoadingScopeC storing(this); // the stored switch starts no run of its own
    // The chain is stored whatever the dialog answered, a cancel included; only a raise passes
    // this by.
    StoreFilterChain(chain.Get());
    return result;
}
