// PIXIP.PXN stand-in: an in-process COM server (the filter chain, the
// filters of the image-processing category, the rotation filter's property
// page and the help object), the module's PixMain2, and the test hooks.
#include "pixip_private.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// Set at process attach; the registration reads the server's path from it, and dialogs are loaded
// from it.
HMODULE g_module;
// Live objects and server locks are counted apart; either one above zero keeps the module loaded.
LONG g_objects;
LONG g_locks;

// A failure injected at the elements' messages of one kind: the call-th
// from now (0: every one).
struct Fault {
    LONG call;
    LONG status;
    // Messages of this kind counted since the fault was set. With call 2 the first message passes
    // with seen 1, and the second fails and removes the fault.
    LONG seen;
};

// The lock covers the lines, the faults and the delays alike, since tests set them while other
// threads may be sending messages.
struct Journal {
    SDKCriticalSectionC lock;
    CappedJournalT<std::string> lines;
    // ---- the elements' messages, by kind (low 16 bits) ----
    std::map<DWORD, Fault> faults;
    std::map<DWORD, DWORD> delays;
};

// Built at the first use, so no caller depends on the order in which globals are initialised.
Journal &journal()
{
    static Journal j;
    return j;
}

// ---- the help object ----

class PixHelpC : public IPixIpHelp, public PixRefCountC {
public:
    PIXIP_IUNKNOWN
    PIXIP_NO_DISPATCH

    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    // The name is journalled; no help is shown.
    HRESULT STDMETHODCALLTYPE SetHelpFile(BSTR file) override
    {
        pixip_journal("HelpFile(" + pixip_narrow(file) + ")");
        return S_OK;
    }

private:
    void *Find(REFIID iid)
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IPixIpHelp)
            return static_cast<IPixIpHelp *>(this);
        return nullptr;
    }
};

// ---- classes and their factory ----

typedef HRESULT (*CreatorP)(REFIID iid, void **out);

// One of create and filter is set, and CreateInstance picks its route by testing filter.
struct ServerClass {
    const CLSID *clsid;
    const wchar_t *name;
    CreatorP create;               // null for a filter class
    const PixFilterClassS *filter; // the filter's row, else null
};

// The one table behind class lookup, registration and removal: a class added here is served,
// registered and unregistered together. It is built anew at each call and may throw for lack of
// memory, so the exports call it inside a try block.
std::vector<ServerClass> server_classes()
{
    std::vector<ServerClass> classes = {
        {&CLSID_PixFilterChain, L"Image Processing Filter Chain", pixip_chain_create, nullptr},
        {&CLSID_PixIpHelp, L"Image Processing Help", pixip_help_create, nullptr},
        {&CLSID_PixRotationPage, L"Rotation Property Page", pixip_rotation_page_create, nullptr},
    };
    for (size_t i = 0; i < kPixFilterClassCount; ++i)
        classes.push_back({kPixFilterClasses[i].clsid, kPixFilterClasses[i].name, nullptr, &kPixFilterClasses[i]});
    return classes;
}

class PixFactoryC : public IClassFactory, public PixRefCountC {
public:
    explicit PixFactoryC(const ServerClass &cls) : cls_(cls) {}

    PIXIP_IUNKNOWN

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The objects can't be part of an outer object, so any outer unknown is refused.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Filter classes share one creator that takes the filter's row; the others have a creator
        // of their own.
        return cls_.filter ? pixip_filter_create(*cls_.filter, iid, out) : cls_.create(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL on) override
    {
        pixip_lock(on != FALSE);
        return S_OK;
    }

private:
    void *Find(REFIID iid)
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory)
            return static_cast<IClassFactory *>(this);
        return nullptr;
    }
    // A copy, because the table the row came from is a temporary that dies when DllGetClassObject
    // returns.
    ServerClass cls_;
};

// ---- registration ----

std::wstring guid_text(REFGUID guid)
{
    // The braced text of a GUID has 38 characters and a null, so 40 is enough.
    wchar_t text[40] = {0};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Creates the key if needed and writes one string value; a null name writes the key's default
// value.
HRESULT set_value(const std::wstring &key, const wchar_t *name, const std::wstring &value)
{
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // The registry wants the size in bytes with the terminating null, hence the + 1.
    rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    // The conversion turns ERROR_SUCCESS into S_OK, so one return serves both outcomes.
    return HRESULT_FROM_WIN32(rc);
}

const wchar_t kCategoryName[] = L"Image Processing Filters";

} // namespace

// ---- module services ----

HMODULE pixip_module() { return g_module; }

void pixip_journal(const std::string &line)
{
    try {
        SDKLockGuardC g(journal().lock);
        journal().lines.push_back(line);
    } catch (...) { // a journal line lost to a lack of memory is no failure of the call
    }
}

// Answers whether this message should fail, and with what status; *status is left alone when it
// answers false. A configured delay is served here too, whether or not the message fails.
bool pixip_element_fault(DWORD message, LONG *status)
{
    // Faults and delays are keyed by the low word, so 0x00020301 and 0x00010301 count as the same
    // kind.
    const DWORD kind = message & 0xFFFF;
    DWORD delay = 0;
    bool failed = false;
    {
        // The lock is held just for the lookups and ends with this block. Sleeping under it would
        // stall other threads' messages and journal lines.
        SDKLockGuardC g(journal().lock);
        auto d = journal().delays.find(kind);
        if (d != journal().delays.end())
            delay = d->second;
        auto f = journal().faults.find(kind);
        if (f != journal().faults.end()) {
            Fault &fault = f->second;
            ++fault.seen;
            // A call of 0 fails the messages of this kind until it is cleared; a positive call
            // fires once and is then erased. The status is copied out before the erase, which ends
            // the life of the fault.
            if (fault.call == 0 || fault.seen == fault.call) {
                *status = fault.status;
                failed = true;
                if (fault.call != 0)
                    journal().faults.erase(f);
            }
        }
    }
    if (delay)
        Sleep(delay);
    return failed;
}

void pixip_object_born() { InterlockedIncrement(&g_objects); }
void pixip_object_died() { InterlockedDecrement(&g_objects); }
void pixip_lock(bool on) { on ? InterlockedIncrement(&g_locks) : InterlockedDecrement(&g_locks); }
// Decides the answer of DllCanUnloadNow.
bool pixip_in_use() { return g_objects > 0 || g_locks > 0; }

std::string pixip_narrow(const wchar_t *text)
{
    if (!text || !*text)
        return "";
    // With a length of -1 the count includes the terminating null.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // At least one character is kept, so &out[0] is valid even if the conversion fails with n = 0.
    std::string out(size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    // Cuts the terminating null off again; after a failed conversion this leaves an empty string.
    out.resize(strlen(out.c_str()));
    return out;
}

HRESULT pixip_help_create(REFIID iid, void **out) { return pixip_new<PixHelpC>(iid, out); }

// ---- exports ----

// The threads' ends stay announced: the run time frees each thread's
// storage at its end, and what it keeps for the module at the unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    // At detach a non-null reserved means that the process is ending, a null one that the module
    // is being unloaded; the run time is told which.
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    else if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Exceptions must not cross the COM boundary, so a failed allocation becomes an HRESULT.
    try {
        for (const ServerClass &cls : server_classes()) {
            if (*cls.clsid != clsid)
                continue;
            // The factory answers the asked interface itself, so an iid it lacks fails here and
            // not at CreateInstance.
            return pixip_new<PixFactoryC>(iid, out, cls);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT WINAPI DllCanUnloadNow(void) { return pixip_in_use() ? S_FALSE : S_OK; }

// Every class under HKCR\CLSID with this file as its in-process server; the
// filters also under the image-processing category.
extern "C" HRESULT WINAPI DllRegisterServer(void)
{
    try {
        wchar_t path[MAX_PATH] = {0};
        if (!GetModuleFileNameW(g_module, path, MAX_PATH))
            return HRESULT_FROM_WIN32(GetLastError());
        std::wstring category = guid_text(CATID_PixFilters);
        // From here hr carries the first failure: later writes are skipped once it is set, and
        // keys already written stay.
        HRESULT hr = set_value(L"Component Categories\\" + category, L"409", kCategoryName);
        for (const ServerClass &cls : server_classes()) {
            std::wstring key = L"CLSID\\" + guid_text(*cls.clsid);
            if (SUCCEEDED(hr))
                hr = set_value(key, nullptr, cls.name);
            if (SUCCEEDED(hr))
                hr = set_value(key + L"\\InprocServer32", nullptr, path);
            // Both lets the objects be created directly in single-threaded and multithreaded
            // apartments.
            if (SUCCEEDED(hr))
                hr = set_value(key + L"\\InprocServer32", L"ThreadingModel", L"Both");
            // This key is what the system's category manager looks for when it lists the filters.
            if (SUCCEEDED(hr) && cls.filter)
                hr = set_value(key + L"\\Implemented Categories\\" + category, nullptr, L"");
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT WINAPI DllUnregisterServer(void)
{
    try {
        // Results are ignored, so removing classes that were never registered still answers S_OK.
        for (const ServerClass &cls : server_classes())
            RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + guid_text(*cls.clsid)).c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"Component Categories\\" + guid_text(CATID_PixFilters)).c_str());
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Journalled; the module needs no start-up of its own.
extern "C" LONG WINAPI PixMain2(LONG code)
{
    try {
        // The text is built before pixip_journal's own try block is entered, hence the one here.
        pixip_journal("PixMain2(" + std::to_string(code) + ")");
    } catch (...) {
    }
    return 0;
}

// ---- test hooks ----

extern "C" void WINAPI PixIpTestReset(void)
{
    SDKLockGuardC g(journal().lock);
    journal().lines.clear();
    journal().faults.clear();
    journal().delays.clear();
}

// A status of 0 or a negative call removes the fault. Setting one again starts its count at 0, so
// call 3 means the third message from now.
extern "C" void WINAPI PixIpTestFailMessage(LONG message, LONG call, LONG status)
{
    SDKLockGuardC g(journal().lock);
    const DWORD kind = DWORD(message) & 0xFFFF;
    if (status == 0 || call < 0)
        journal().faults.erase(kind);
    else
        journal().faults[kind] = {call, status, 0};
}

// The delay is in milliseconds and applies to each later message of the kind, until it is set to 0
// or less or the state is reset.
extern "C" void WINAPI PixIpTestSetDelay(LONG message, LONG ms)
{
    SDKLockGuardC g(journal().lock);
    const DWORD kind = DWORD(message) & 0xFFFF;
    if (ms <= 0)
        journal().delays.erase(kind);
    else
        journal().delays[kind] = DWORD(ms);
}

extern "C" LONG WINAPI PixIpTestJournalDropped(void)
{
    SDKLockGuardC g(journal().lock);
    return LONG(journal().lines.dropped());
}

// Answers the number of lines whatever the index, so a caller can pass a null buffer to learn the
// count first.
extern "C" LONG WINAPI PixIpTestJournal(LONG index, LPSTR buffer, LONG size)
{
    SDKLockGuardC g(journal().lock);
    const auto &lines = journal().lines;
    if (index >= 0 && size_t(index) < lines.size() && buffer && size > 0) {
        // Copies at most size - 1 characters and always ends the text: a size of 4 gives three
        // characters and a null.
        strncpy(buffer, lines[size_t(index)].c_str(), size_t(size) - 1);
        buffer[size - 1] = 0;
    }
    return LONG(lines.size());
}

extern "C" LONG WINAPI PixIpTestLiveObjects(void) { return g_objects; }
