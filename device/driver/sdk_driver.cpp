// SDK_DRIVERC: construction, destruction and the lifecycle around the
// scanner-control library (create, start and end of the driver), the host-
// application probe and the tag-control steps.
#include "sdk_driver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "dad_private.h"
#include "raise.h"
#include "tag_controls.h"
#include "trace.h"
#include "unit_messages.h"
#include "settle.h"

namespace {

constexpr size_t kNameSize = 128;
constexpr WORD kTagImageWidth = DadUnitTag(dad_row::ImageWidth);
constexpr WORD kTagImageLength = DadUnitTag(dad_row::ImageLength);

HINSTANCE g_module = nullptr;

// Raises `status` after logging the step's failure with its text.
void check_step(const char *call, LONG answer)
{
    if (LONG status = DadLibraryStatus(call, answer)) {
        DAD_LOG_CALL_ERROR(call, status);
        SDKRaise(status);
    }
}

// One call between its start and end lines; answers what the call answers.
template <class F> auto logged_call(const char *call, F body) -> decltype(body())
{
    DadLogScopeC log(call);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        log.End();
    } else {
        auto answer = body();
        log.End();
        return answer;
    }
}

// An export of the scanner-control library when the process holds it.
template <class F> F library_export(const char *name)
{
    HMODULE module = GetModuleHandleA(DOV_MODULE_NAME);
    return module ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

HINSTANCE DadModuleInstance() { return g_module ? g_module : SDKModuleHandle(); }
void DadSetModuleInstance(HINSTANCE instance) { g_module = instance; }

// ---- construction and destruction ----

SDK_DRIVERC::SDK_DRIVERC()
{
    HRESULT hr = g_PixProfileLib.acquire();
    if (FAILED(hr))
        SDKPrintf("g_PixProfileLib.load() error 0x%lx\n", static_cast<unsigned long>(hr));
    try {
        char section[MAX_PATH];
        StartDriverLog(GetDriverSection(section));
        char name[kNameSize] = {0};
        if (!GetString(LONG(DWORD(WORD(SHORT(-128))) << 16), name))
            SDKSafeStrCpy(name, "pDriver->GetString error", sizeof name);
        name[kNameSize - 1] = 0;
        WriteDriverLog("%s", name);
        DadLogScopeC log("SDK_DRIVERC::SDK_DRIVERC()");
        m_Window.SetRange(g_PixProfileLib.GetPixProfileInt(section, "WindowTagHigh", WindowC::kRangeDefault),
                          g_PixProfileLib.GetPixProfileInt(section, "WindowTagLow", WindowC::kRangeDefault));

        m_scanner_info.reset(new (std::nothrow) DovScannerInformation);
        if (!m_scanner_info) {
            DAD_LOG_AT("out of memory");
        } else if (LONG status = m_scanner_info->init()) {
            DAD_LOG_AT("m_scanner_info->init() error 0x%lx", static_cast<unsigned long>(status));
            m_scanner_info.reset();
        }

        m_QJUtilDll.reset(new (std::nothrow) QJUtilLibC);
        if (!m_QJUtilDll) {
            DAD_LOG_AT("out of memory");
            SDKRaise(PIX_ERR_OUT_OF_MEMORY);
        }
        hr = m_QJUtilDll->load();
        if (FAILED(hr)) {
            DAD_LOG_AT("load error 0x%lx", static_cast<unsigned long>(hr));
            SDKRaise(PIX_ERR_LIBRARY_NOT_FOUND);
        }
        m_bScanCancel = false;
        log.End();
    } catch (...) {
        g_PixProfileLib.release();
        throw;
    }
}

// The library's objects go before the library is unloaded, and before the
// callback object that they may still call.
SDK_DRIVERC::~SDK_DRIVERC()
{
    DadLogScopeC log("SDK_DRIVERC::~SDK_DRIVERC()");
    m_scan.Reset();
    m_feeder.Reset();
    m_flatbed.Reset();
    m_scanner.Reset();
    m_scanner_info.reset();
    HRESULT hr;
    if (m_QJUtilDll && FAILED(hr = m_QJUtilDll->unload()))
        WriteDriverLog("m_QJUtilDll->unload error 0x%lx", static_cast<unsigned long>(hr));
    if (m_ScanCtrlDll && FAILED(hr = m_ScanCtrlDll->unload()))
        WriteDriverLog("m_ScanCtrlDll->unload error 0x%lx", static_cast<unsigned long>(hr));
    if (FAILED(hr = g_PixProfileLib.release()))
        WriteDriverLog("g_PixProfileLib.unload() error 0x%lx", static_cast<unsigned long>(hr));
    log.End();
}

const char *SDK_DRIVERC::GetDriverSection(char *buffer)
{
    memset(buffer, 0, MAX_PATH);
    SDKSafeStrCpy(buffer, m_moduleName, MAX_PATH);
    return buffer;
}

// ---- create ----

void SDK_DRIVERC::NewDriver()
{
    DadLogScopeC log("SDK_DRIVERC::NewDriver()");
    if (!m_scanner_info) {
        WriteDriverLog("m_scanner_info.get() is NULL");
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
    logged_call("SDKBaseClassC::NewDriver()", [&] { SDKBaseClassC::NewDriver(); });
    m_sdk.reset(new (std::nothrow) CDadSDKDriverC(this));
    if (!m_sdk || !m_QJUtilDll) {
        DAD_LOG_AT("out of memory");
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
    m_ScanCtrlDll.reset(new (std::nothrow) ScanCtrlLibC);
    if (!m_ScanCtrlDll) {
        DAD_LOG_AT("out of memory");
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
    HRESULT hr = m_ScanCtrlDll->load();
    if (FAILED(hr)) {
        DAD_LOG_AT("load error 0x%lx", static_cast<unsigned long>(hr));
        SDKRaise(PIX_ERR_LIBRARY_NOT_FOUND);
    }
    log.End();
}

// ---- start ----

// The library learns the scanner information before anything else starts.
void SDK_DRIVERC::PreStartDriver()
{
    DadLogScopeC log("SDK_DRIVERC::PreStartDriver()");
    if (!m_QJUtilDll || !m_ScanCtrlDll)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    if (auto proc = library_export<PRESTARTDRIVERPROC>("PreStartDriver")) {
        SCANNER_INFO record;
        memset(&record, 0, sizeof record);
        record.size = SCANNER_INFO_SIZE;
        if (m_scanner_info)
            m_scanner_info->CopyRecord(&record);
        DWORD cookie = 0;
        proc(&record, &cookie);
        if (m_scanner_info)
            m_scanner_info->SetCookie(cookie);
    }
    log.End();
}

void SDK_DRIVERC::StartDriver()
{
    DadLogScopeC log("SDK_DRIVERC::StartDriver()");
    PreStartDriver();
    logged_call("SDKBaseClassC::StartDriver()", [&] { SDKBaseClassC::StartDriver(); });

    HRESULT hr = logged_call("m_ScannerCtrlDll->CreateScannerCtrl()",
                             [&] { return m_ScanCtrlDll->CreateScannerCtrl(m_scanner.Put()); });
    if (FAILED(hr) || !m_scanner) {
        WriteDriverLog("m_ScannerCtrlDll->CreateScannerCtrl() error 0x%lx", static_cast<unsigned long>(hr));
        SDKRaise(hr == E_OUTOFMEMORY ? PIX_ERR_OUT_OF_MEMORY : PIX_ERR_SOFTWARE);
    }
    if (!m_sdk)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);

    const char *init = "m_scanner->Init((IDadSDKDriverC*)m_sdk.get())";
    check_step(init, logged_call(init, [&] { return m_scanner->Init(m_sdk->Main()); }));
    const char *feeder = "m_scanner->get_feeder(&m_feeder)";
    check_step(feeder, logged_call(feeder, [&] { return m_scanner->get_feeder(m_feeder.Put()); }));
    const char *flatbed = "m_scanner->get_flatbed(&m_flatbed)";
    check_step(flatbed,
               logged_call(flatbed, [&] { return m_scanner->get_flatbed(m_flatbed.Put()); }));
    const char *query = "m_scanner->QueryInterface(IID_IDadScanCtrl, (void**)&m_scan)";
    hr = logged_call(query, [&] {
        return m_scanner->QueryInterface(IID_IDadScanCtrl, reinterpret_cast<void **>(m_scan.Put()));
    });
    if (hr != S_OK) {
        WriteDriverLog("%s %ld", query, long(hr));
        SDKRaise(DadLibraryStatus(query, hr));
    }

    logged_call("LoadCheckAppDll()", [&] { LoadCheckAppDll(); });

    LONG status = logged_call("init_tags()", [&] { return init_tags(); });
    if (status != 0) {
        WriteDriverLog("init_tags() failed %ld", long(status));
        SDKRaise(DadLibraryStatus("init_tags()", status));
    }

    status = DadLibraryStatus("m_scanner->StartDriver()",
                              logged_call("m_scanner->StartDriver()", [&] { return m_scanner->StartDriver(); }));
    if (status != 0) {
        WriteDriverLog("m_scanner->StartDriver() failed %ld", long(status));
        SDKRaise(status);
    }
    log.End();
}

// The host-application record of the feeder scanner's name; the library is
// held only for the call.
void SDK_DRIVERC::LoadCheckAppDll()
{
    std::unique_ptr<AppInfoLibC> library(new (std::nothrow) AppInfoLibC);
    if (!library) {
        DAD_LOG_AT("error");
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
    HRESULT hr = library->load();
    if (FAILED(hr)) {
        WriteDriverLog("CheckAppDll->load() failed 0x%lx", static_cast<unsigned long>(hr));
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    std::unique_ptr<APPLICATION_INFO> record(new (std::nothrow) APPLICATION_INFO);
    if (!record) {
        DAD_LOG_AT("error");
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
    memset(record.get(), 0, sizeof *record);
    record->size = sizeof *record;
    m_appInfo = std::move(record);
    library->GetApplicationInformationExA(m_scanner_info ? m_scanner_info->feeder_scanner_name() : "",
                                          m_appInfo.get());
}

// ---- end ----

// Releases only what the start obtained; the framework's failure is the
// end's status after everything else was released. Runs on the thread of
// the end-driver message, or, when the end was left to the driver's
// holders, on the last holder's thread (framework/driver/driver_life.h);
// the dialogs' windows are gone by then.
void SDK_DRIVERC::EndDriver()
{
    DadLogScopeC log("SDK_DRIVERC::EndDriver()");
    if (m_scanner)
        logged_call("m_scanner->EndDriver()", [&] { return m_scanner->EndDriver(); });
    LONG failure = 0;
    logged_call("SDKBaseClassC::EndDriver()", [&] {
        try {
            SDKBaseClassC::EndDriver();
        } catch (LONG status) {
            failure = status;
        }
    });
    uninit_tags();
    m_scan.Reset();
    m_flatbed.Reset();
    m_feeder.Reset();
    if (m_scanner) {
        m_scanner->Terminate();
        m_scanner.Reset();
    }
    if (m_QJUtilDll)
        m_QJUtilDll->unload();
    if (m_ScanCtrlDll)
        m_ScanCtrlDll->unload();
    m_sdk.reset();
    AfterEndDriver();
    log.End();
    if (failure != 0)
        SDKRaise(failure);
}

// DOV.dll is still loaded here: the scanner information holds it.
void SDK_DRIVERC::AfterEndDriver()
{
    DadLogScopeC log("SDK_DRIVERC::AfterEndDriver()");
    if (auto proc = library_export<AFTERENDDRIVERPROC>("AfterEndDriver"))
        proc(m_scanner_info ? m_scanner_info->GetCookie() : 0);
    log.End();
}

// ---- tag-control steps ----

namespace {

struct InitStep {
    const char *name;
    LONG (*run)(SDK_DRIVERC &d);
};

const InitStep kInitSteps[] = {
    {"SDKDef_init()", [](SDK_DRIVERC &d) { return d.SDKDef_init(); }},
    {"ScannerID.init()", [](SDK_DRIVERC &d) { return d.m_ScannerID.init(); }},
    {"Window.init()", [](SDK_DRIVERC &d) { return d.m_Window.init(); }},
    {"WindowCountFront.init()", [](SDK_DRIVERC &d) { return d.m_WindowCountFront.init(); }},
    {"WindowCountBack.init()", [](SDK_DRIVERC &d) { return d.m_WindowCountBack.init(); }},
    {"PageSize.init()", [](SDK_DRIVERC &d) { return d.m_PageSize.init(); }},
    {"DefaultPageSize.init()", [](SDK_DRIVERC &d) { return d.m_DefaultPageSize.init(); }},
    {"XResolution.init()", [](SDK_DRIVERC &d) { return d.m_XResolution.init(); }},
    {"DadManualFeed.init()", [](SDK_DRIVERC &d) { return d.m_DadManualFeed.init(); }},
    {"ModeUI.init()", [](SDK_DRIVERC &d) { return d.m_ModeUI.init(); }},
    {"ScanSideUI.init()", [](SDK_DRIVERC &d) { return d.m_ScanSideUI.init(); }},
    {"PageSizeUI.init()", [](SDK_DRIVERC &d) { return d.m_PageSizeUI.init(); }},
    {"UserPreference.init()", [](SDK_DRIVERC &d) { return d.m_UserPreference.init(); }},
    {"AutoSize.init()", [](SDK_DRIVERC &d) { return d.m_AutoSize.init(); }},
};

} // namespace

LONG SDK_DRIVERC::init_tags()
{
    DadLogScopeC log("SDK_DRIVERC::init_tags()");
    for (const InitStep &step : kInitSteps) {
        if (LONG status = step.run(*this))
            return status;
        WriteDriverLog("%s success", step.name);
    }
    InitAutoSizeArea();
    log.End();
    return 0;
}

void SDK_DRIVERC::uninit_tags()
{
    DadLogScopeC log("SDK_DRIVERC::uninit_tags()");
    m_DadManualFeed.uninit();
    m_XResolution.uninit();
    m_DefaultPageSize.uninit();
    m_PageSize.uninit();
    m_ModeUI.uninit();
    m_ScanSideUI.uninit();
    m_WindowCountBack.uninit();
    m_WindowCountFront.uninit();
    m_Window.uninit();
    m_UserPreference.uninit();
    m_AutoSize.uninit();
    log.End();
}

// The tag controls of AutoSize, PageSize, XResolution, ModeUI and
// DadManualFeed back to their defaults, in that order.
void SDK_DRIVERC::default_tags()
{
    m_AutoSize.SetCtrlDefaults();
    m_PageSize.SetCtrlDefaults();
    m_XResolution.SetCtrlDefaults();
    m_ModeUI.SetCtrlDefaults();
    m_DadManualFeed.SetCtrlDefaults();
}

// Always 0: a rule's failure is logged and the next one runs.
LONG SDK_DRIVERC::update(SDKTagBaseC *sender)
{
    DadLogScopeC log("SDK_DRIVERC::update()");
    if (!m_scanner) {
        log.End("SDK_DRIVERC::update() end(2)");
        return 0;
    }
    DadSettle(*this, sender);
    log.End();
    return 0;
}

CTagCtrl *SDK_DRIVERC::NewTagCtrl(SDKTagBaseC *owner, int row, LONG place) { return DadNewTagCtrl(owner, row, place); }

void SDK_DRIVERC::SelectUnit(LONG unit)
{
    if (m_scanner)
        m_scanner->SelectUnit(unit);
}

LONG SDK_DRIVERC::GetStoredPageList(IPageSizeList **list)
{
    if (!list)
        return PIX_ERR_BAD_PARAMETER;
    *list = nullptr;
    LONG status = m_scanner ? m_scanner->GetPageSizeList(nullptr, list) : PIX_ERR_SOFTWARE;
    if (status == 0 && !*list)
        status = PIX_ERR_SOFTWARE;
    return status;
}

namespace {

// The feeder's resolution of an axis, the one its smallest area is counted
// at. A read that fails or answers no positive resolution is logged, and the
// driver's own resolution of the axis stands for it.
SDKRationalC feeder_resolution(IUnitDriver *feeder, WORD tag, SDKTagBaseC &own)
{
    SDKRationalC read;
    LONG status = DadUnit::TagGetRational(feeder, tag, 0, &read);
    if (status == 0 && (read.num <= 0 || read.den <= 0))
        status = PIX_ERR_SOFTWARE;
    if (status == 0)
        return read;
    DAD_LOG_ERROR(status);
    return own.GetRational(0);
}

} // namespace

// The smallest area is kept as a measure: the feeder's pixels with the
// resolution they were read at. Nothing is stored from a size read that fails.
LONG SDK_DRIVERC::SDKDef_init()
{
    IUnitDriver *feeder = m_feeder.Get();
    LONG width = 64, length = 64;
    if (LONG status = DadUnit::GetChoiceLong(feeder, kTagImageWidth, WORD(SDK_CHOICE_FIRST), &width)) {
        DAD_LOG_ERROR(status);
        return status;
    }
    m_caps.minWidthPixels = width;
    m_caps.minWidthPixelsAt = feeder_resolution(feeder, ISIS_TAG_XRESOLUTION, m_XResolution);
    if (LONG status = DadUnit::GetChoiceLong(feeder, kTagImageLength, WORD(SDK_CHOICE_FIRST), &length)) {
        DAD_LOG_ERROR(status);
        return status;
    }
    m_caps.minLengthPixels = length;
    m_caps.minLengthPixelsAt = feeder_resolution(feeder, ISIS_TAG_YRESOLUTION, m_YResolution);
    // Without the feeder's largest page the area stays the model's; the
    // driver starts all the same.
    if (LONG status = SetAutoMaxArea())
        DAD_LOG_ERROR(status);
    return 0;
}

// Letter width and legal length; its result is not examined.
void SDK_DRIVERC::InitAutoSizeArea()
{
    try {
        m_AutoSizeAreaWidthInch.SetRationalAll(SDKRationalC(2550, 300));
        m_AutoSizeAreaLengthInch.SetRationalAll(SDKRationalC(4200, 300));
    } catch (LONG status) {
        DAD_LOG_ERROR(status);
    }
}
