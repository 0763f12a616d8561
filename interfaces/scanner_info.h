// SCANNER_INFO: the scanner-control library's description of the feeder and
// flatbed combination (GetScannerInformation of DOV.dll). 1288 bytes, every
// text zero-terminated within its field.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)
struct SCANNER_INFO {
    DWORD size; // 1288, set by the caller before the library fills it
    BYTE reserved;
    char sti_name_with_flatbed[128];
    char sti_name_without_flatbed[128];
    char model_name_with_flatbed[128];
    char model_name_without_flatbed[128];
    char feeder_usb_name[128];
    char twain_name_with_flatbed[128];
    char twain_name_without_flatbed[128];
    char feeder_scanner_name[32];
    char feeder_scanner_name_2[32];
    char sti_device_name[65];      // a first byte of 0: no flatbed device is present
    WCHAR sti_device_name_w[129];
};
#pragma pack(pop)

static_assert(sizeof(SCANNER_INFO) == 1288, "scanner information record is 1288 bytes");
static_assert(offsetof(SCANNER_INFO, sti_name_with_flatbed) == 5, "layout");
static_assert(offsetof(SCANNER_INFO, model_name_with_flatbed) == 261, "layout");
static_assert(offsetof(SCANNER_INFO, feeder_usb_name) == 517, "layout");
static_assert(offsetof(SCANNER_INFO, twain_name_with_flatbed) == 645, "layout");
static_assert(offsetof(SCANNER_INFO, feeder_scanner_name) == 901, "layout");
static_assert(offsetof(SCANNER_INFO, feeder_scanner_name_2) == 933, "layout");
static_assert(offsetof(SCANNER_INFO, sti_device_name) == 965, "layout");
static_assert(offsetof(SCANNER_INFO, sti_device_name_w) == 1030, "layout");

constexpr DWORD SCANNER_INFO_SIZE = sizeof(SCANNER_INFO);

// GetScannerInformation: fills the record whose size word is preset.
extern "C" typedef HRESULT(WINAPI *GETSCANNERINFORMATIONPROC)(SCANNER_INFO *info);
