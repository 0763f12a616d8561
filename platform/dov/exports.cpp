// The exports of the simulated scanner-control library DOV.dll.
#define DOV_API
#include "sim.h"

#include <cstring>

#include "dov_hooks.h"
#include "feeder_tags.h"
#include "isis.h"
#include "module_runtime.h"

namespace {

constexpr size_t kInfoTextStart = offsetof(SCANNER_INFO, sti_name_with_flatbed);
constexpr WORD kTagDocumentPlace = 0x0881;
constexpr LONG kPlaceFlatbed = 1;

// Set while ForFlatbedOnly asks the driver for its document place, which
// comes back through the driver's routing.
thread_local bool g_askingPlace = false;

// The routing policy of a tag: a test's rule, else the feeder table's; a tag
// the feeder lacks is the driver's own (flatbed only).
LONG route_of(WORD tag)
{
    {
        SDKLockGuardC g(sim_config().lock);
        auto it = sim_config().routes.find(tag);
        if (it != sim_config().routes.end())
            return it->second;
    }
    LONG route = sim_feeder_route(tag);
    return route < 0 ? DOV_ROUTE_FLATBED_ONLY : route;
}

} // namespace

bool sim_routed_to_flatbed(WORD tag, IDadSDKDriverC *driver)
{
    LONG route = route_of(tag);
    if (route & DOV_ROUTE_FLATBED_ONLY)
        return true;
    if (!(route & DOV_ROUTE_PLACE) || !driver || g_askingPlace)
        return false;
    g_askingPlace = true;
    LONG place = 0;
    LONG status = driver->DrvSend(PIX_TAG_GET_LONG, kTagDocumentPlace, LONG(INT_PTR(&place)));
    g_askingPlace = false;
    return status == 0 && place == kPlaceFlatbed;
}

extern "C" {

// Fills every text field from the profile; the size word and the byte
// before the texts stay as the caller set them.
HRESULT WINAPI GetScannerInformation(SCANNER_INFO *info)
{
    LONG injected = 0;
    if (sim_call(&injected, "GetScannerInformation"))
        return HRESULT(injected);
    if (!info)
        return E_POINTER;
    if (info->size < SCANNER_INFO_SIZE)
        return E_INVALIDARG;
    SCANNER_INFO profile = sim_profile();
    memcpy(reinterpret_cast<BYTE *>(info) + kInfoTextStart, reinterpret_cast<const BYTE *>(&profile) + kInfoTextStart,
           SCANNER_INFO_SIZE - kInfoTextStart);
    return S_OK;
}

BOOLEAN WINAPI IgnoreUpdate(WORD tag)
{
    sim_note("IgnoreUpdate %u", unsigned(tag));
    return (route_of(tag) & DOV_ROUTE_IGNORE_UPDATE) != 0;
}

BOOLEAN WINAPI ForFeederOnly(WORD tag)
{
    sim_note("ForFeederOnly %u", unsigned(tag));
    return (route_of(tag) & DOV_ROUTE_FEEDER_ONLY) != 0;
}

// The driver's own tags (those the feeder lacks) always; the tags of the
// scan area and resolution also while the driver's document place is the
// flatbed, which the library asks the driver through the context.
BOOLEAN WINAPI ForFlatbedOnly(WORD tag, DOV_TAG_CONTEXT *context)
{
    sim_note("ForFlatbedOnly %u", unsigned(tag));
    return sim_routed_to_flatbed(tag, context ? context->driver : nullptr);
}

// Leaves the row as it is unless a test gave the id a value; the library
// keeps what the row then says of the turning of pages.
void WINAPI GetSDKDef(LONG id, LONG *value)
{
    sim_note("GetSDKDef %ld", long(id));
    if (!value)
        return;
    SDKLockGuardC g(sim_config().lock);
    auto it = sim_config().sdkDefs.find(id);
    if (it != sim_config().sdkDefs.end())
        *value = it->second;
    sim_note_table_row(id, *value);
}

HRESULT WINAPI CreateScannerCtrl(IScannerCtrl **scanner)
{
    LONG injected = 0;
    if (sim_call(&injected, "CreateScannerCtrl"))
        return HRESULT(injected);
    if (!scanner)
        return E_POINTER;
    *scanner = nullptr;
    try {
        *scanner = sim_new_scanner_ctrl();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT WINAPI PreStartDriver(SCANNER_INFO *info, DWORD *cookie)
{
    LONG injected = 0;
    if (sim_call(&injected, "PreStartDriver"))
        return HRESULT(injected);
    if (!info || !cookie)
        return E_POINTER;
    {
        SDKLockGuardC g(sim_config().lock);
        ++sim_config().preStartCalls;
        sim_config().preStartRecord = *info;
        sim_config().preStartCookie = *cookie;
    }
    *cookie = 0x550;
    return S_OK;
}

HRESULT WINAPI AfterEndDriver(DWORD cookie)
{
    LONG injected = 0;
    if (sim_call(&injected, "AfterEndDriver 0x%lx", static_cast<unsigned long>(cookie)))
        return HRESULT(injected);
    return S_OK;
}

// Journalled with the record's size and interface pointer.
HRESULT WINAPI ChangeFeederDriverMoreUIStart(DOV_MOREUI_RECORD *record)
{
    LONG injected = 0;
    bool failed = record ? sim_call(&injected, "ChangeFeederDriverMoreUIStart %lu 0x%08lx",
                                    static_cast<unsigned long>(record->size),
                                    static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(record->info)))
                         : sim_call(&injected, "ChangeFeederDriverMoreUIStart (null)");
    if (failed)
        return HRESULT(injected);
    if (!record || record->size != sizeof *record)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT WINAPI ChangeFeederDriverMoreUIEnd(void)
{
    LONG injected = 0;
    if (sim_call(&injected, "ChangeFeederDriverMoreUIEnd"))
        return HRESULT(injected);
    return S_OK;
}

LONG WINAPI DovTestPreStart(SCANNER_INFO *record, DWORD *cookieOnEntry)
{
    SDKLockGuardC g(sim_config().lock);
    if (record)
        *record = sim_config().preStartRecord;
    if (cookieOnEntry)
        *cookieOnEntry = sim_config().preStartCookie;
    return sim_config().preStartCalls;
}

void WINAPI DovTestReset(void)
{
    sim_reset_journal();
    sim_set_profile(nullptr);
    sim_reset_config();
    sim_clear_page_list();
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
