// The exports of the simulated scanner-control library DOV.dll.
#define DOV_API
#include "sim.h"

#include <cstring>

#include "dov_hooks.h"

namespace {

constexpr size_t kInfoTextStart = offsetof(SCANNER_INFO, sti_name_with_flatbed);

} // namespace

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
    return FALSE;
}

BOOLEAN WINAPI ForFeederOnly(WORD tag)
{
    sim_note("ForFeederOnly %u", unsigned(tag));
    return FALSE;
}

BOOLEAN WINAPI ForFlatbedOnly(WORD tag, DOV_TAG_CONTEXT *)
{
    sim_note("ForFlatbedOnly %u", unsigned(tag));
    return FALSE;
}

void WINAPI GetSDKDef(LONG id, LONG *value) { sim_note("GetSDKDef %ld", long(id)); }

// Not built yet: the scanner-control object.
HRESULT WINAPI CreateScannerCtrl(IScannerCtrl **scanner)
{
    LONG injected = 0;
    if (sim_call(&injected, "CreateScannerCtrl"))
        return HRESULT(injected);
    if (!scanner)
        return E_POINTER;
    *scanner = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI PreStartDriver(SCANNER_INFO *info, DWORD *cookie)
{
    LONG injected = 0;
    if (sim_call(&injected, "PreStartDriver"))
        return HRESULT(injected);
    if (!info || !cookie)
        return E_POINTER;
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

HRESULT WINAPI ChangeFeederDriverMoreUIStart(DOV_MOREUI_RECORD *record)
{
    LONG injected = 0;
    if (sim_call(&injected, "ChangeFeederDriverMoreUIStart"))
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

void WINAPI DovTestReset(void)
{
    sim_reset_journal();
    sim_set_profile(nullptr);
}

} // extern "C"
