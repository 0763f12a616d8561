// COM objects of the ISIS image-processing module (PIXIP.PXN): the filter
// chain and its filters. Only the entries that the driver calls are named;
// the others hold their places in the tables.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

// {CC533B32-F4D8-11D1-8493-006097933B36}: the filter-chain object (an empty chain).
static const GUID CLSID_PixFilterChain = {0xCC533B32, 0xF4D8, 0x11D1, {0x84, 0x93, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {CC533B31-F4D8-11D1-8493-006097933B36}: the filter-chain interface.
static const GUID IID_IPixFilterChain = {0xCC533B31, 0xF4D8, 0x11D1, {0x84, 0x93, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {603804C5-0181-11D2-84A3-006097933B36}: the bar-code filter's interface.
static const GUID IID_IPixBarcodeFilter = {0x603804C5, 0x0181, 0x11D2, {0x84, 0xA3, 0x00, 0x60, 0x97, 0x93, 0x3B, 0x36}};
// {8E6FD02D-2CEF-4D4F-A66E-B93D65E2DCA2}: the patch-code filter's interface.
static const GUID IID_IPixPatchcodeFilter = {0x8E6FD02D, 0x2CEF, 0x4D4F, {0xA6, 0x6E, 0xB9, 0x3D, 0x65, 0xE2, 0xDC, 0xA2}};

// One filter of a chain (entries 3 and 4 after IUnknown's three).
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
