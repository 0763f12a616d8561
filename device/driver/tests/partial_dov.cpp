// A scanner-control library that has only the first two utility exports.
#include "dov.h"

extern "C" {
HRESULT WINAPI GetScannerInformation(SCANNER_INFO *info)
{
    if (!info)
        return E_POINTER;
    lstrcpynA(info->model_name_with_flatbed, "Partial", sizeof info->model_name_with_flatbed);
    return S_OK;
}
BOOLEAN WINAPI IgnoreUpdate(WORD tag) { return tag == 1; }
}
