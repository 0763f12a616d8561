// DE550.ds: a TWAIN data source in front of the scanner's own one,
// DE550.ds.org. Every call goes through unchanged; the identity it reports
// carries the product name of the scanner with the flatbed attached, and
// the TWAIN state is tracked from the messages that pass.
#include "proxy.h"

#include "module_runtime.h"

#include <atomic>

namespace {

constexpr const char *kSourceEntry = "DS_Entry";
constexpr const char *kSimulatedName = "Dezode KDM550 TWAIN";

// ---- the underlying data source ---------------------------------------------

// DE550.ds.org, loaded at process attach and unloaded at detach (or by the
// destructor when the module goes while it is still loaded).
class UnderlyingSource {
public:
    ~UnderlyingSource() { unload(); }

    // Loads the source from the maker's folder and resolves its entry.
    // Answers 0, or the HRESULT of the Windows error (nothing stays loaded).
    HRESULT init()
    {
        char path[MAX_PATH];
        LONG rc = get_maker_file(path, DSORG_RELATIVE_PATH);
        if (rc != ERROR_SUCCESS)
            return hresult_from_error(rc);
        HMODULE module = LoadLibraryA(path);
        if (!module)
            return hresult_from_error(GetLastError());
        auto entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(module, kSourceEntry));
        if (!entry) {
            DWORD error = GetLastError();
            FreeLibrary(module);
            return hresult_from_error(error);
        }
        m_module = module;
        m_entry = entry;
        return S_OK;
    }
    void unload()
    {
        if (m_module)
            FreeLibrary(m_module);
        forget();
    }
    // At process exit the source is detached by the loader itself.
    void forget()
    {
        m_module = nullptr;
        m_entry = nullptr;
    }
    DSENTRYPROC entry() const { return m_entry; }

private:
    HMODULE m_module = nullptr;
    DSENTRYPROC m_entry = nullptr;
};

UnderlyingSource g_DS;

// ---- TWAIN state --------------------------------------------------------------

// The state a data source manager sees, set by the message code alone
// (whatever the data group, argument type or result):
//
//   0 --OPENDSM--> 3 --OPENDS--> 4 --ENABLEDS/ENABLEDSUIONLY--> 5
//   2 <-CLOSEDSM-- 3 <-CLOSEDS-- 4 <--------DISABLEDS---------- 5
//
// 0 until the first of these messages; never reset while loaded.
std::atomic<LONG> g_state{0};

struct StateRow {
    TW_UINT16 msg;
    LONG state;
};
constexpr StateRow kStateRows[] = {
    {MSG_OPENDSM, 3},
    {MSG_CLOSEDSM, 2},
    {MSG_OPENDS, 4},
    {MSG_CLOSEDS, 3},
    {MSG_DISABLEDS, 4},
    {MSG_ENABLEDS, 5},
    {MSG_ENABLEDSUIONLY, 5},
};

void track_state(TW_UINT16 msg)
{
    for (const StateRow &row : kStateRows)
        if (row.msg == msg) {
            g_state.store(row.state);
            return;
        }
}

// ---- the identity -------------------------------------------------------------

// Writes `name` into ProductName, cut to 32 characters, terminated, the rest
// of the field cleared.
void set_product_name(TW_IDENTITY *identity, const char *name)
{
    TW_STR32 &field = identity->ProductName;
    size_t n = strnlen(name, sizeof field - 2);
    memset(field, 0, sizeof field);
    memcpy(field, name, n);
}

// Puts the product name of the combination with the flatbed into the
// identity the underlying source wrote. TWRC_FAILURE (identity untouched)
// when the scanner-control library fails or reports no name.
TW_UINT16 rename_product(TW_IDENTITY *identity)
{
    if (simulation_switch()) {
        set_product_name(identity, kSimulatedName);
        return TWRC_SUCCESS;
    }
    SCANNER_INFO info;
    memset(&info, 0, sizeof info);
    info.size = SCANNER_INFO_SIZE;
    HRESULT hr = GetScannerInfo(&info);
    if (FAILED(hr)) {
        write_trace("GetScannerInfo hr = %08X", unsigned(hr));
        return TWRC_FAILURE;
    }
    char name[sizeof info.twain_name_with_flatbed];
    text_copy(name, info.twain_name_with_flatbed);
    if (!name[0]) {
        write_trace("twain_name_with_flatbed = NULL");
        return TWRC_FAILURE;
    }
    char before[sizeof(TW_STR32) + 1];
    text_copy(before, identity->ProductName);
    write_trace("Set Name [before = %s], [after = %s]", before, name);
    set_product_name(identity, name);
    return TWRC_SUCCESS;
}

void trace_identity(const TW_IDENTITY *identity)
{
    char text[sizeof(TW_STR32) + 1];
    write_trace("pData->Id %d", int(identity->Id));
    write_trace("pData->ProtocolMajor %d", identity->ProtocolMajor);
    write_trace("pData->ProtocolMinor %d", identity->ProtocolMinor);
    write_trace("pData->SupportedGroups %d", int(identity->SupportedGroups));
    text_copy(text, identity->Manufacturer);
    write_trace("pData->Manufacturer %s", text);
    text_copy(text, identity->ProductFamily);
    write_trace("pData->ProductFamily %s", text);
    text_copy(text, identity->ProductName);
    write_trace("pData->ProductName %s", text);
    write_trace("pData->Version.MajorNum %d", identity->Version.MajorNum);
    write_trace("pData->Version.MinorNum %d", identity->Version.MinorNum);
    write_trace("pData->Version.Language %d", identity->Version.Language);
    write_trace("pData->Version.Country %d", identity->Version.Country);
    text_copy(text, identity->Version.Info);
    write_trace("pData->Version.info %s", text);
}

TW_UINT16 forward(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    write_trace("DS_Entry [pOrigin = %08x] [DG = %d] [DAT = %d] [MSG = %d] [pData = %08X]",
                unsigned(reinterpret_cast<UINT_PTR>(origin)), int(dg), dat, msg,
                unsigned(reinterpret_cast<UINT_PTR>(data)));
    track_state(msg);
    DSENTRYPROC entry = g_DS.entry();
    TW_UINT16 res = entry ? entry(origin, dg, dat, msg, data) : TWRC_FAILURE;
    write_trace("DS_Entry res =  %d", res);
    // A null identity has nothing to rename; the source has answered it.
    if (dg != DG_CONTROL || dat != DAT_IDENTITY || msg != MSG_GET || !data)
        return res;
    TW_IDENTITY *identity = static_cast<TW_IDENTITY *>(data);
    if (rename_product(identity) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    trace_identity(identity);
    return res;
}

// ---- process attach and detach ----------------------------------------------

BOOL process_attach()
{
    {
        SettingsKey key = open_settings_key();
        if (read_writelog(key) && !trace_log_is_on())
            trace_log_on();
    }
    HRESULT res = g_DS.init();
    write_trace("DllMain DLL_PROCESS_ATTACH  g_DS.init DS_name = %s , res = %08x", DSORG_MODULE_NAME,
                unsigned(res));
    return res == S_OK;
}

// `exiting`: the process ends, and the loader detaches every module itself.
void process_detach(bool exiting)
{
    write_trace("DllMain DLL_PROCESS_DETACH");
    if (exiting)
        g_DS.forget();
    else
        g_DS.unload();
    release_scanner_library(exiting);
    trace_log_off();
    ModuleRuntimeRelease(exiting);
}

} // namespace

extern "C" {

// The data source entry that the source manager calls.
TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    try {
        return forward(origin, dg, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

// The TWAIN state tracked from the messages that passed DS_Entry.
LONG WINAPI GetCurrentState(void) { return g_state.load(); }

// Under the loader lock: attach reads the log switch and loads the
// underlying source (whose absence must fail the load of this module);
// detach unloads it, and DOV.dll when a query loaded it. Nothing else
// happens here.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    try {
        switch (reason) {
        case DLL_PROCESS_ATTACH:
            return process_attach();
        case DLL_PROCESS_DETACH:
            process_detach(reserved != nullptr);
            return TRUE;
        default:
            return TRUE;
        }
    } catch (...) {
        return FALSE;
    }
}

} // extern "C"
