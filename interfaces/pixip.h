// COM objects of the ISIS image-processing module (PIXIP.PXN): the filter
// chain, its filters, the help object, and the module's exports. Only the
// entries that the driver calls are named; the others hold their places in
// the tables.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

// Where the module lives: <Windows folder>\ISIS\PIXIP.PXN (the help files too).
#define PIXIP_FOLDER "ISIS"
#define PIXIP_MODULE "PIXIP.PXN"

// {CC533B32-F4D8-11D1-8493-006097933B36}: the filter-chain object (an empty chain).
static const GUID CLSID_PixFilterChain = {0xCC533B32, 0xF4D8, 0x11D1, {0x84, 0x93, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {CC533B31-F4D8-11D1-8493-006097933B36}: the filter-chain interface.
static const GUID IID_IPixFilterChain = {0xCC533B31, 0xF4D8, 0x11D1, {0x84, 0x93, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {CC533B35-F4D8-11D1-8493-006097933B36}: the filter interface.
static const GUID IID_IPixFilter = {0xCC533B35, 0xF4D8, 0x11D1, {0x84, 0x93, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {C6601A80-F98B-11D1-8497-006097933B36}: component category of the image-processing filters.
static const GUID CATID_PixFilters = {0xC6601A80, 0xF98B, 0x11D1, {0x84, 0x97, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {603804C6-0181-11D2-84A3-006097933B36}: the bar-code filter (class).
static const GUID CLSID_PixBarcodeFilter = {0x603804C6, 0x0181, 0x11D2, {0x84, 0xA3, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {603804C5-0181-11D2-84A3-006097933B36}: the bar-code filter's interface.
static const GUID IID_IPixBarcodeFilter = {0x603804C5, 0x0181, 0x11D2, {0x84, 0xA3, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {CDB28ED4-98B4-40EA-BBED-D711EAA7B5B7}: the patch-code filter (class).
static const GUID CLSID_PixPatchcodeFilter = {0xCDB28ED4, 0x98B4, 0x40EA, {0xBB, 0xED, 0xD7, 0x11, 0xEA, 0xA7, 0xB5, 0xB7}};
// {8E6FD02D-2CEF-4D4F-A66E-B93D65E2DCA2}: the patch-code filter's interface.
static const GUID IID_IPixPatchcodeFilter = {0x8E6FD02D, 0x2CEF, 0x4D4F, {0xA6, 0x6E, 0xB9, 0x3D, 0x65, 0xE2, 0xDC, 0xA2}};
// {409C38BB-4267-435F-9C58-65ACFADCA55D}: a filter class the chooser never lists.
static const GUID CLSID_PixUnlistedFilter = {0x409C38BB, 0x4267, 0x435F, {0x9C, 0x58, 0x65, 0xAC, 0xFA, 0xDC, 0xA5, 0x5D}};
// {27F8C0C5-2D7C-11D2-84B8-006097933B36}: the image-processing help object (class).
static const GUID CLSID_PixIpHelp = {0x27F8C0C5, 0x2D7C, 0x11D2, {0x84, 0xB8, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {27F8C0C4-2D7C-11D2-84B8-006097933B36}: the help object's interface.
static const GUID IID_IPixIpHelp = {0x27F8C0C4, 0x2D7C, 0x11D2, {0x84, 0xB8, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};

// One filter of a chain (entries 3 and 4 after IUnknown's three). The
// bar-code and patch-code filters answer their own interfaces as well.
struct IPixFilter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Copy(IPixFilter **copy) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR *name) = 0;
};

// The filter chain: an automation object whose filters are counted from 1.
// Entries after IDispatch's: 7 count, 8 insert, 9 item, 10 remove, 11 remove
// all, 12 load from the chain's text, 13 the chain's text, 21 the chain's own
// configuration dialog.
struct IPixFilterChain : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG *count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Insert(IUnknown *filter, LONG position) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT *filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(LONG position) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAll() = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadText(BSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveText(BSTR *text) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;
    virtual HRESULT STDMETHODCALLTYPE Configure(HWND owner) = 0;
};

// The help object: entry 9 (after IDispatch's and two others) takes the help file name.
struct IPixIpHelp : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(BSTR file) = 0;
};

// The pipe elements of the module, ISIS entries found by name by the run
// time's chain builder: "PIXIP" (the chain's filters) and "PIXROT" (rotation
// by the Orientation tag).
#define PIXIP_ENTRY_PIXIP "PixMain"
#define PIXIP_ENTRY_PIXROT "PixRotMain"

// "PixMain2", found by name: 0x300 when a driver starts using the module, 0 when it stops.
#define PIXIP_MAIN2_START 0x300
typedef LONG(WINAPI *PIXMAIN2PROC)(LONG code);
