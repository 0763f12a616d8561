// The scanner-control library DOV.dll: its exports, the interfaces it hands
// out (scanner control, scan control, units, page-size list) and the
// interfaces of the driver's callback object that it calls.
//
// Every interface here is a plain table of stdcall slots in the order
// declared; none has a compiler-made virtual destructor. Where a table holds
// a deleting destructor it is the explicit slot `Destroy`, at its place in
// the table. Statuses are ISIS statuses (0 success) unless HRESULT is named.
//
// Table indexes (0 QueryInterface, 1 AddRef, 2 Release):
//   IScannerCtrl   3 Init  4 Terminate  5 StartDriver  6 EndDriver
//                  7 get_feeder  8 get_flatbed  9 SelectUnit
//                  10 HandleMessage  11 GetPageSizeList
//   IPageSizeList  3 Count  4 Get  5 Add  6 IsChanged
//   IUnitDriver    3 DrvSend  4 GetRevision
//   IDadSDKDriverC 3 PutTags ... 11 UnlockDevice  12 Destroy
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>

#include "scanner_info.h"

struct IUnitDriver;
struct IPageSizeList;
struct IDadScanCtrl;
struct IScanDataSink;
struct IMessageCallback;
struct IQueueState;
struct IDadSDKDriverC;
struct IDadCommonInformation;
struct IDeviceEvents;

// ---- identities ---------------------------------------------------------

// Interfaces of the library.
inline constexpr GUID IID_IScannerCtrl = {0xafb85cf2, 0xbe8f, 0x4be7, {0x9d, 0xcd, 0xa6, 0x7a, 0x48, 0x97, 0xe5, 0xf8}};
inline constexpr GUID IID_IDadScanCtrl = {0x8bab765b, 0x480c, 0x4299, {0x94, 0x65, 0xdc, 0x3b, 0xa7, 0xf8, 0xc0, 0x68}};
inline constexpr GUID IID_IUnitDriver = {0x7c186521, 0x31ff, 0x48ce, {0x9b, 0xb1, 0x1b, 0x24, 0xc1, 0x4f, 0x6e, 0x2a}};
inline constexpr GUID IID_IPageSizeList = {0xed522a84, 0x0f96, 0x4d65, {0x86, 0x10, 0x9d, 0x4f, 0xd0, 0xbd, 0xe0, 0xaf}};
// Interfaces of the driver's callback object and its scan-data sink.
inline constexpr GUID IID_IDadSDKDriverC = {0xa851275f, 0x1594, 0x430e, {0xb6, 0xee, 0x57, 0x5a, 0xb5, 0x76, 0x94, 0xd4}};
inline constexpr GUID IID_IDadSDKDriverC2 = {0x34134082, 0x44ad, 0x4d90, {0xb4, 0xe7, 0xe8, 0xa8, 0xa3, 0xa6, 0x3d, 0x74}};
inline constexpr GUID IID_IDadCommonInformation = {0xbe7168bd, 0x2146, 0x4ea0, {0xad, 0x62, 0x4d, 0xa8, 0x2c, 0x5a, 0xc8, 0x46}};
inline constexpr GUID IID_IDeviceEvents = {0x2d142ebb, 0x8c90, 0x4ae1, {0x8b, 0x60, 0xe5, 0x95, 0xc6, 0x51, 0xdb, 0xca}};
inline constexpr GUID IID_IScanDataSink = {0xb1244c8b, 0x3263, 0x4bef, {0x9d, 0x6f, 0xbe, 0x31, 0xcf, 0x36, 0x6d, 0x51}};

// ---- values -------------------------------------------------------------

// File of the library below the maker's root folder.
constexpr const char *DOV_MODULE_NAME = "DOV.dll";
constexpr const char *DOV_RELATIVE_PATH = "DE550\\DOV.dll";

// Units of SelectUnit.
enum : LONG {
    DOV_UNIT_AUTOMATIC = 0,
    DOV_UNIT_FEEDER = 1,
    DOV_UNIT_FLATBED = 2,
};

// State answered by IDadScanCtrl::ScanPageLoaded.
constexpr LONG DOV_PAGE_LOADED = 2;

// Kinds of IDadSDKDriverC::PutTags.
enum : WORD {
    DOV_PUT_LONG = 0,       // value: the LONG itself
    DOV_PUT_RATIONAL = 1,   // value: address of {numerator, denominator}
    DOV_PUT_ASCII = 2,      // value: address of a zero-terminated text
    DOV_PUT_BARDATAREADY = 3,
};

// Kinds of IDadCommonInformation::GetInformation.
enum : LONG {
    DOV_INFO_DEVICE_BLOCK = 0,       // the 64-byte device-information block
    DOV_INFO_FEEDER_NAME_2 = 1,      // feeder_scanner_name_2
    DOV_INFO_FEEDER_NAME = 2,        // feeder_scanner_name
};

// ---- records ------------------------------------------------------------

#pragma pack(push, 1)
// IUnitDriver::GetRevision: the caller sets size to 24.
struct DOV_REVISION {
    DWORD size;
    char text[20];
};
#pragma pack(pop)
static_assert(sizeof(DOV_REVISION) == 24, "revision record is 24 bytes");

// Context of ForFlatbedOnly, built by the driver for one question.
struct DOV_TAG_CONTEXT {
    IQueueState *queue;
    IDadSDKDriverC *driver;
};
static_assert(sizeof(DOV_TAG_CONTEXT) == 8, "context record is two pointers");

// Argument of ChangeFeederDriverMoreUIStart; size is 8.
struct DOV_MOREUI_RECORD {
    DWORD size;
    IDadCommonInformation *info;
};
static_assert(sizeof(DOV_MOREUI_RECORD) == 8, "More-dialog record is 8 bytes");

// Page sizes travel packed: (denominator << 16) | (numerator & 0xFFFF), inches.
inline DWORD DovPackInches(DWORD numerator, DWORD denominator)
{
    return (denominator << 16) | (numerator & 0xFFFF);
}

// ---- interfaces of the library -----------------------------------------

// A unit: the feeder scanner's own ISIS driver, or the flatbed.
struct IUnitDriver : public IUnknown {
    // An ISIS driver message (PIX_TAG_GET_LONG and the others); a get writes
    // its out value only on success.
    virtual LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) = 0;
    // Fills the revision text of the unit; record->size must be 24.
    virtual LONG STDMETHODCALLTYPE GetRevision(DOV_REVISION *record) = 0;
};

// The library's stored copy of the feeder's page list.
struct IPageSizeList : public IUnknown {
    virtual LONG STDMETHODCALLTYPE Count() = 0;
    // Name (zero-terminated within `size` bytes) and packed width and length.
    virtual LONG STDMETHODCALLTYPE Get(LONG index, LPSTR name, LONG size, DWORD *width, DWORD *length) = 0;
    virtual LONG STDMETHODCALLTYPE Add(LPCSTR name, DWORD width, DWORD length) = 0;
    // True when the stored pages differ from what `unit` offers.
    virtual BOOL STDMETHODCALLTYPE IsChanged(IUnitDriver *unit) = 0;
};

// Callback of HandleMessage: lets the framework handle the message first.
struct IMessageCallback : public IUnknown {
    virtual LONG STDMETHODCALLTYPE HandleMessage(WORD message, LONG lParam1, LONG lParam2) = 0;
};

// Context of ForFlatbedOnly: QueryInterface answers E_NOTIMPL.
struct IQueueState : public IUnknown {
    virtual BOOL STDMETHODCALLTYPE IsEmpty() = 0;
};

// The scanner-control object of CreateScannerCtrl. QueryInterface with
// IID_IDadScanCtrl answers its scan control.
struct IScannerCtrl : public IUnknown {
    virtual LONG STDMETHODCALLTYPE Init(IDadSDKDriverC *driver) = 0;
    virtual LONG STDMETHODCALLTYPE Terminate() = 0;
    virtual LONG STDMETHODCALLTYPE StartDriver() = 0;
    virtual LONG STDMETHODCALLTYPE EndDriver() = 0;
    virtual LONG STDMETHODCALLTYPE get_feeder(IUnitDriver **unit) = 0;
    virtual LONG STDMETHODCALLTYPE get_flatbed(IUnitDriver **unit) = 0;
    // DOV_UNIT_AUTOMATIC, DOV_UNIT_FEEDER or DOV_UNIT_FLATBED.
    virtual LONG STDMETHODCALLTYPE SelectUnit(LONG unit) = 0;
    // Offered every driver message; clearing *proceed claims it.
    virtual LONG STDMETHODCALLTYPE HandleMessage(WORD message, LONG lParam1, LONG lParam2,
                                                 IMessageCallback *callback, BYTE *proceed) = 0;
    // `reserved` is null.
    virtual LONG STDMETHODCALLTYPE GetPageSizeList(void *reserved, IPageSizeList **list) = 0;
};

// Scan control: each step takes the framework's scan flags word.
struct IDadScanCtrl : public IUnknown {
    virtual LONG STDMETHODCALLTYPE ScanPageLoaded(DWORD flags, LONG *state) = 0;
    virtual LONG STDMETHODCALLTYPE ScanCancel(DWORD flags) = 0;
    virtual LONG STDMETHODCALLTYPE ScanBatchStart(DWORD flags) = 0;
    virtual LONG STDMETHODCALLTYPE ScanForwardTags(DWORD flags) = 0;
    virtual LONG STDMETHODCALLTYPE ScanPageStart(DWORD flags) = 0;
    // Delivers data through sink->SetData; -4522 ends the page's data.
    virtual LONG STDMETHODCALLTYPE ScanReadData(IScanDataSink *sink, DWORD flags) = 0;
    virtual LONG STDMETHODCALLTYPE ScanPageFinish(DWORD flags) = 0;
    virtual LONG STDMETHODCALLTYPE ScanBatchFinish(DWORD flags) = 0;
};

// ---- interfaces of the driver that the library calls -----------------------

// Scan-data sink of one read: SetData takes one chunk of image bytes.
struct IScanDataSink : public IUnknown {
    virtual LONG STDMETHODCALLTYPE SetData(const void *bytes, DWORD length) = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0; // deleting destructor
};

// The driver's callback object (also answered for IID_IDadSDKDriverC2).
struct IDadSDKDriverC : public IUnknown {
    // Puts a tag value into the driver's scan queue (DOV_PUT_*).
    virtual LONG STDMETHODCALLTYPE PutTags(WORD tag, WORD kind, LONG value) = 0;
    virtual LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) = 0;
    virtual LONG STDMETHODCALLTYPE FeederDrvSend(WORD message, LONG lParam1, LONG lParam2) = 0;
    virtual LONG STDMETHODCALLTYPE FlatbedDrvSend(WORD message, LONG lParam1, LONG lParam2) = 0;
    virtual BYTE STDMETHODCALLTYPE IsScanCancel() = 0;
    virtual BYTE STDMETHODCALLTYPE IsScanStop() = 0;
    virtual BYTE STDMETHODCALLTYPE IsScanning() = 0;
    // `count` (may be null) receives the new lock count.
    virtual LONG STDMETHODCALLTYPE LockDevice(DWORD timeoutMs, LONG *count) = 0;
    // The remaining count, or a status.
    virtual LONG STDMETHODCALLTYPE UnlockDevice() = 0;
    virtual void STDMETHODCALLTYPE Destroy() = 0; // deleting destructor
};
using IDadSDKDriverC2 = IDadSDKDriverC;

// Services of the driver: log level, profile, localisation, information.
// The profile calls use the driver's own profile section.
struct IDadCommonInformation : public IUnknown {
    virtual BOOL STDMETHODCALLTYPE IsSimulated() = 0;
    virtual LONG STDMETHODCALLTYPE GetLogLevel() = 0;
    virtual LONG STDMETHODCALLTYPE SetLogLevel(LONG level) = 0;
    virtual LPCSTR STDMETHODCALLTYPE GetProfileName(LPSTR buffer, DWORD size) = 0;
    virtual LONG STDMETHODCALLTYPE GetProfileInt(LPCSTR key, LONG defaultValue) = 0;
    virtual DWORD STDMETHODCALLTYPE GetProfileString(LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) = 0;
    virtual BOOL STDMETHODCALLTYPE WriteProfileString(LPCSTR key, LPCSTR value) = 0;
    // Replaces the text by its translation, at most `size` bytes; answers it.
    virtual LPSTR STDMETHODCALLTYPE Localize(LPSTR text, LONG size) = 0;
    // DOV_INFO_*; null for another kind.
    virtual LPCVOID STDMETHODCALLTYPE GetInformation(LONG kind) = 0;
    virtual LONG STDMETHODCALLTYPE IsPageScanForced(DWORD reserved) = 0;
};

// Device arrival and removal.
struct IDeviceEvents : public IUnknown {
    virtual LONG STDMETHODCALLTYPE Arrival() = 0;
    virtual LONG STDMETHODCALLTYPE Remove() = 0;
};

// ---- exports (undecorated names, found with GetProcAddress) -----------------

extern "C" {
// GetScannerInformation: see scanner_info.h (GETSCANNERINFORMATIONPROC).
typedef BOOLEAN(WINAPI *IGNOREUPDATEPROC)(WORD tag);
typedef BOOLEAN(WINAPI *FORFEEDERONLYPROC)(WORD tag);
typedef BOOLEAN(WINAPI *FORFLATBEDONLYPROC)(WORD tag, DOV_TAG_CONTEXT *context);
// May overwrite the value of a default-table row.
typedef void(WINAPI *GETSDKDEFPROC)(LONG id, LONG *value);
typedef HRESULT(WINAPI *CREATESCANNERCTRLPROC)(IScannerCtrl **scanner);
// `info` is a copy of the driver's record; *cookie is preset to 0.
typedef HRESULT(WINAPI *PRESTARTDRIVERPROC)(SCANNER_INFO *info, DWORD *cookie);
typedef HRESULT(WINAPI *AFTERENDDRIVERPROC)(DWORD cookie);
typedef HRESULT(WINAPI *CHANGEFEEDERDRIVERMOREUISTARTPROC)(DOV_MOREUI_RECORD *record);
typedef HRESULT(WINAPI *CHANGEFEEDERDRIVERMOREUIENDPROC)(void);
}

#ifdef DOV_API
extern "C" {
DOV_API HRESULT WINAPI GetScannerInformation(SCANNER_INFO *info);
DOV_API BOOLEAN WINAPI IgnoreUpdate(WORD tag);
DOV_API BOOLEAN WINAPI ForFeederOnly(WORD tag);
DOV_API BOOLEAN WINAPI ForFlatbedOnly(WORD tag, DOV_TAG_CONTEXT *context);
DOV_API void WINAPI GetSDKDef(LONG id, LONG *value);
DOV_API HRESULT WINAPI CreateScannerCtrl(IScannerCtrl **scanner);
DOV_API HRESULT WINAPI PreStartDriver(SCANNER_INFO *info, DWORD *cookie);
DOV_API HRESULT WINAPI AfterEndDriver(DWORD cookie);
DOV_API HRESULT WINAPI ChangeFeederDriverMoreUIStart(DOV_MOREUI_RECORD *record);
DOV_API HRESULT WINAPI ChangeFeederDriverMoreUIEnd(void);
}
#endif
