// The stored copy of the feeder's page list (IPageSizeList), kept in the
// registry under the maker's key so that it outlives the driver.
#include "sim.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "isis.h"

namespace {

constexpr const char *kListKey = "Software\\Dezode Electronics Inc.\\DE550\\PageSizeList";
constexpr LONG kNameMax = 256;

// A held registry key.
class Key {
public:
    // Write mode creates the key when it is missing; read mode just opens an existing one, so
    // asking for a page leaves nothing behind in the registry. The return codes are not kept: a
    // null h_ marks failure, which number() and text() check themselves and a writer must check
    // through ok().
    explicit Key(bool write)
    {
        if (write)
            RegCreateKeyExA(HKEY_CURRENT_USER, kListKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h_, nullptr);
        else
            RegOpenKeyExA(HKEY_CURRENT_USER, kListKey, 0, KEY_READ, &h_);
    }
    ~Key()
    {
        if (h_)
            RegCloseKey(h_);
    }
    // A copy would hold the same handle and close it a second time.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    bool ok() const { return h_ != nullptr; }
    DWORD number(const std::string &name, DWORD fallback) const
    {
        // The size passed in is that of a DWORD, so a longer value fails the query and gives the
        // fallback, as a missing value or another type does.
        DWORD v = 0, type = 0, size = sizeof v;
        if (!h_ || RegQueryValueExA(h_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&v), &size) ||
            type != REG_DWORD)
            return fallback;
        return v;
    }
    bool text(const std::string &name, std::string *out) const
    {
        // The query may fill at most kNameMax bytes of the zeroed buffer. The spare byte ends the
        // string even when the stored value has no terminator, which the registry does not
        // guarantee. A longer value fails with more data pending, and the caller gets false.
        char buffer[kNameMax + 1] = {0};
        DWORD type = 0, size = kNameMax;
        if (!h_ || RegQueryValueExA(h_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) ||
            type != REG_SZ)
            return false;
        buffer[kNameMax] = 0;
        *out = buffer;
        return true;
    }
    void setNumber(const std::string &name, DWORD v) const
    {
        RegSetValueExA(h_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
    }
    void setText(const std::string &name, const std::string &v) const
    {
        // REG_SZ data is stored with its terminating null, hence the extra byte.
        RegSetValueExA(h_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(v.c_str()), DWORD(v.size() + 1));
    }

private:
    HKEY h_ = nullptr;
};

// Builds the value names of one entry, counted from 0: "Width" and 2 give "Width2".
std::string indexed(const char *name, LONG i) { return std::string(name) + std::to_string(i); }

// The page names a unit offers for its PageSize tag.
bool unit_pages(IUnitDriver *unit, std::vector<std::string> *names)
{
    // Asks for the count, then for the length and text of each choice. One failure gives up the
    // whole list and can leave names partly filled, so the caller must not use them after false.
    WORD count = 0;
    if (unit->DrvSend(PIX_CHOICE_GET_COUNT, 1294, LONG(INT_PTR(&count))))
        return false;
    for (WORD i = 0; i < count; ++i) {
        WORD length = 0;
        // The choice index travels in the high word and the tag in the low word: index 1 gives
        // 65536 + 1294 = 66830.
        LONG l1 = LONG((DWORD(i) << 16) | 1294);
        if (unit->DrvSend(PIX_CHOICE_GET_ASCII_LEN, l1, LONG(INT_PTR(&length))) || length == 0 || length > 4096)
            return false;
        std::string name(length + 1, '\0');
        if (unit->DrvSend(PIX_CHOICE_GET_ASCII, l1, LONG(INT_PTR(&name[0]))))
            return false;
        // Cuts the string at its first null. The spare bytes would otherwise count in the
        // std::string comparison and make equal names differ.
        name.resize(strnlen(name.c_str(), name.size()));
        names->push_back(name);
    }
    return true;
}

class PageSizeList : public IPageSizeList, public SimRefCounted {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IPageSizeList))
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IPageSizeList *>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    LONG STDMETHODCALLTYPE Count() override
    {
        return sim_guard([&] { return count(); });
    }
    LONG STDMETHODCALLTYPE Get(LONG index, LPSTR name, LONG size, DWORD *width, DWORD *length) override
    {
        return sim_guard([&] { return get(index, name, size, width, length); });
    }
    LONG STDMETHODCALLTYPE Add(LPCSTR name, DWORD width, DWORD length) override
    {
        return sim_guard([&] { return add(name, width, length); });
    }
    BOOL STDMETHODCALLTYPE IsChanged(IUnitDriver *unit) override
    {
        // Anything but TRUE becomes FALSE, so an error code coming back from the guard is not
        // taken for a change.
        return BOOL(sim_guard([&] { return LONG(changed(unit)); }) == TRUE);
    }

    // One lock for all list objects, because they all work on the same registry key. It is public
    // for sim_clear_page_list.
    static SDKCriticalSectionC &lock()
    {
        static SDKCriticalSectionC m;
        return m;
    }

private:
    LONG count()
    {
        sim_note("pages.Count");
        SDKLockGuardC g(lock());
        // Without a stored key the fallback makes the list empty.
        return LONG(Key(false).number("Count", 0));
    }

    // A bad index answers -4501 and leaves the caller's buffers alone.
    LONG get(LONG index, LPSTR name, LONG size, DWORD *width, DWORD *length)
    {
        LONG injected = 0;
        if (sim_call(&injected, "pages.Get %ld", long(index)))
            return injected;
        SDKLockGuardC g(lock());
        Key key(false);
        std::string text;
        // Valid indexes run from 0 to Count - 1. The name is read into a local string here, before
        // anything is written to the caller.
        if (index < 0 || index >= LONG(key.number("Count", 0)) || !key.text(indexed("Name", index), &text))
            return PIX_ERR_BAD_PARAMETER;
        // Copies at most size - 1 characters and adds the null, so a longer name is cut. The
        // caller may pass null for any of the three outputs it does not want.
        if (name && size > 0)
            lstrcpynA(name, text.c_str(), size);
        if (width)
            *width = key.number(indexed("Width", index), 0x10001);
        if (length)
            *length = key.number(indexed("Length", index), 0x10001);
        return 0;
    }

    // Stores the page after the others, or in place of one of the same name.
    LONG add(LPCSTR name, DWORD width, DWORD length)
    {
        LONG injected = 0;
        if (sim_call(&injected, "pages.Add %.64s", name ? name : "(null)"))
            return injected;
        // The longest name accepted has 255 characters; with its null it fills the 256 bytes that
        // Key::text can read back.
        if (!name || !name[0] || strnlen(name, kNameMax) >= size_t(kNameMax))
            return PIX_ERR_BAD_PARAMETER;
        SDKLockGuardC g(lock());
        Key key(true);
        if (!key.ok())
            return PIX_ERR_SOFTWARE;
        LONG count = LONG(key.number("Count", 0));
        // Starting at count means appending. With 3 entries, a match at 1 rewrites Name1, Width1
        // and Length1 and Count stays 3; no match writes the values numbered 3 and Count becomes
        // 4.
        LONG at = count;
        for (LONG i = 0; i < count; ++i) {
            std::string text;
            if (key.text(indexed("Name", i), &text) && text == name)
                at = i;
        }
        key.setText(indexed("Name", at), name);
        key.setNumber(indexed("Width", at), width);
        key.setNumber(indexed("Length", at), length);
        // Count is raised after the entry's values are written, as get() refuses indexes from
        // Count upwards.
        if (at == count)
            key.setNumber("Count", DWORD(count + 1));
        return 0;
    }

    // The stored names against the unit's page names, in order.
    BOOL changed(IUnitDriver *unit)
    {
        sim_note("pages.IsChanged");
        if (!unit)
            return FALSE;
        // The unit is asked before the lock is taken, so the list is not held during calls into
        // the driver.
        std::vector<std::string> offered;
        if (!unit_pages(unit, &offered))
            return FALSE;
        SDKLockGuardC g(lock());
        Key key(false);
        LONG count = LONG(key.number("Count", 0));
        // Different counts settle it at once. Otherwise names are compared place by place, so the
        // same names in another order are a change, while widths and lengths play no part.
        if (count != LONG(offered.size()))
            return TRUE;
        for (LONG i = 0; i < count; ++i) {
            std::string text;
            if (!key.text(indexed("Name", i), &text) || text != offered[size_t(i)])
                return TRUE;
        }
        return FALSE;
    }
};

} // namespace

IPageSizeList *sim_new_page_list() { return new PageSizeList; }

// Readers then fail to open the key and see an empty list; the next add creates it again.
void sim_clear_page_list()
{
    SDKLockGuardC g(PageSizeList::lock());
    RegDeleteKeyA(HKEY_CURRENT_USER, kListKey);
}
