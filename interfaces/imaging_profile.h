// ImagingProfile.dll: the settings snapshot of a running DE550.pxn and the
// keyed store of interface objects, with the two exports that create them.
//
// Both interfaces follow COM conventions without the COM library: plain
// tables of stdcall slots in the order declared, no virtual destructor. A
// boolean argument is one byte passed in a 32-bit slot.
//
// Table indexes (0 QueryInterface, 1 AddRef, 2 Release):
//   IDadImagingProfile    3 Init  4 Uninit  5 select_window  6 get_xres
//                         ... 17 get_mud_unit  18 get_value  19 get_string
//   IDadInformationStore  3 get_object  4 put_object  5 to 8 reserved
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "dov.h"

inline constexpr GUID IID_IDadImagingProfile = {0xecc1f41c, 0x4469, 0x4a6f, {0xab, 0x3f, 0x22, 0x74, 0xfe, 0x65, 0xfb, 0x5d}};
inline constexpr GUID IID_IDadInformationStore = {0x517ad478, 0x7ef0, 0x4972, {0xb6, 0x5c, 0xca, 0x0f, 0xc2, 0x37, 0x44, 0xe3}};

constexpr const char *IMAGING_PROFILE_MODULE_NAME = "ImagingProfile.dll";

// Registry values of the library: REG_DWORD under HKEY_CURRENT_USER.
constexpr const char *IMAGING_PROFILE_KEY = "SOFTWARE\\Dezode Electronics Inc.\\DE550";
constexpr const char *IMAGING_PROFILE_LOG_VALUE = "imgprofile_writelog"; // log level, read at load
constexpr const char *IMAGING_PROFILE_PAGE_SCAN_VALUE = "AlwaysPageScan";  // not 0 forces page scanning
constexpr const char *IMAGING_PROFILE_LOG_NAME = "ImagingProfile.log";    // in the temporary folder

// Positions and sizes of the snapshot are in mud: 1/1200 inch.
constexpr LONG IMAGING_PROFILE_MUD_PER_INCH = 1200;

// `which` of the getters.
enum : LONG {
    IMAGING_PROFILE_MERGED = 0,
    IMAGING_PROFILE_CURRENT = 1,
};

// Target 0 of get_value answers 0 for every type.
constexpr LONG IMAGING_PROFILE_TARGET_SCANNER = 0;

// Value types of get_value (0 to 42).
enum : LONG {
    IPV_LOG_LEVEL = 0,
    IPV_DITHER = 1,
    IPV_EDGE = 2,
    IPV_REDUCE_MOIRE = 3,
    IPV_ERASE_BACK_PAGE = 4,
    IPV_DETECT_PAGE_TYPE = 5,
    IPV_DETECT_PAGE_TYPE_PARAM = 6,
    IPV_REMOVE_LAMP = 7,
    IPV_AUTO_SIZE = 8,
    IPV_DELETE_HOLE = 9,
    IPV_DESKEW = 10,
    IPV_GAMMA = 11,
    IPV_TEXT_ENHANCED = 12,
    IPV_TEXT_ENHANCED_PARAM = 13,
    IPV_REMOVE_BORDER = 14,
    IPV_DROP_OUT = 15,
    IPV_ENHANCE_COLOR = 16,
    IPV_ORIENTATION = 17,
    IPV_BARCODE = 18,
    IPV_BARCODE_TYPE = 19,
    IPV_WINDOW_COUNT = 20,
    IPV_CURRENT_WINDOW = 21,
    IPV_BLOCK_SCAN = 22,
    IPV_COMPRESSION = 23,
    IPV_BARCODE_AREA = 24,
    IPV_BARCODE_ORIENTATION = 25,
    IPV_BARCODE_COUNT = 26,
    IPV_BARCODE_OPTION_FIRST = 27,
    IPV_BARCODE_OPTION_LAST = 40,
    IPV_DETECT_PAGE_TYPE_BINARY_MODE = 41,
    IPV_COMPRESSION_QUALITY = 42,
    IPV_LAST = 42,
};

// Text types of get_string.
enum : LONG {
    IPS_GAMMA = 1,        // the first table (red, or the single mono table)
    IPS_GAMMA_RED = 2,    // the same table
    IPS_GAMMA_GREEN = 3,
    IPS_GAMMA_BLUE = 4,
    IPS_BARCODE_AREA = 5, // four signed 32-bit values
};

// The snapshot of the settings of every scan window of a started driver.
// Init keeps the driver's pointer without a reference: the driver must
// outlive every call that uses it.
struct IDadImagingProfile : public IUnknown {
    // 0 or an ISIS status.
    virtual LONG STDMETHODCALLTYPE Init(IDadSDKDriverC *driver) = 0;
    virtual LONG STDMETHODCALLTYPE Uninit() = 0;
    // Window n (1 to the window count) becomes the current one; 0 addresses
    // both sides of the page.
    virtual LONG STDMETHODCALLTYPE select_window(LONG n) = 0;
    // `which`: IMAGING_PROFILE_MERGED or IMAGING_PROFILE_CURRENT.
    virtual LONG STDMETHODCALLTYPE get_xres(LONG which) = 0;
    virtual LONG STDMETHODCALLTYPE get_yres(LONG which) = 0;
    // In mud when `mud` is true, else in pixels at the record's resolution.
    virtual LONG STDMETHODCALLTYPE get_left(LONG which, BOOLEAN mud) = 0;
    virtual LONG STDMETHODCALLTYPE get_top(LONG which, BOOLEAN mud) = 0;
    virtual LONG STDMETHODCALLTYPE get_width(LONG which, BOOLEAN mud) = 0;
    virtual LONG STDMETHODCALLTYPE get_length(LONG which, BOOLEAN mud) = 0;
    virtual LONG STDMETHODCALLTYPE get_spp(LONG which) = 0;
    virtual LONG STDMETHODCALLTYPE get_bps(LONG which) = 0;
    virtual LONG STDMETHODCALLTYPE get_bpp(LONG which) = 0;
    virtual LONG STDMETHODCALLTYPE get_brightness(LONG which) = 0;
    virtual LONG STDMETHODCALLTYPE get_contrast(LONG which) = 0;
    virtual LONG STDMETHODCALLTYPE get_mud_unit() = 0;
    // IPV_* types; target IMAGING_PROFILE_TARGET_SCANNER answers 0.
    virtual LONG STDMETHODCALLTYPE get_value(LONG target, LONG type) = 0;
    // IPS_* types: bytes inside the object, or null.
    virtual const BYTE *STDMETHODCALLTYPE get_string(LONG target, LONG type) = 0;
};

// Interface pointers kept under 32-bit keys; the store holds one reference
// on every object it keeps.
struct IDadInformationStore : public IUnknown {
    // 0 and a new reference in *object, or -4514 (and null) when the key
    // holds nothing.
    virtual LONG STDMETHODCALLTYPE get_object(LONG key, IUnknown **object) = 0;
    // Keeps `object` (null empties the key); answers 0.
    virtual LONG STDMETHODCALLTYPE put_object(LONG key, IUnknown *object) = 0;
    // Reserved: answer -4433.
    virtual LONG STDMETHODCALLTYPE reserved5(LONG a, LONG b) = 0;
    virtual LONG STDMETHODCALLTYPE reserved6(LONG a, LONG b) = 0;
    virtual LONG STDMETHODCALLTYPE reserved7(LONG a, LONG b) = 0;
    virtual LONG STDMETHODCALLTYPE reserved8(LONG a, LONG b) = 0;
};

// ---- exports (undecorated names; ordinals 1 and 2) ----------------------

extern "C" {
typedef HRESULT(WINAPI *CREATEIMAGINGPROFILEPROC)(IDadImagingProfile **profile);
typedef HRESULT(WINAPI *CREATEINFORMATIONSTOREPROC)(IDadInformationStore **store);
}

constexpr WORD IMAGING_PROFILE_ORDINAL_CREATE_PROFILE = 1;
constexpr WORD IMAGING_PROFILE_ORDINAL_CREATE_STORE = 2;

#ifdef IMAGING_PROFILE_API
extern "C" {
IMAGING_PROFILE_API HRESULT WINAPI CreateImagingProfile(IDadImagingProfile **profile);
IMAGING_PROFILE_API HRESULT WINAPI CreateInformationStore(IDadInformationStore **store);
}
#endif
