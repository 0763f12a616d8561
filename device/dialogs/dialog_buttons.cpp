// The button functions of the driver's dialogs (SDKPushFunc): the feeder's
// own More dialog, the defaults of both devices, the size-detection area
// dialog and the scanner utility.
#include "dialog_exports.h"

#include <cstdio>
#include <cstring>

#include "dad_private.h"
#include "dialog_functions.h"
#include "dov.h"
#include "isis_tags.h"
#include "library_binding.h"

namespace {

constexpr const char *kScannerLibrary = "DOV.dll";
constexpr const char *kDriverModule = "DE550.pxn";
constexpr const char *kUtility = "utility.exe";

template <class P> P scanner_library_export(const char *name)
{
    HMODULE library = GetModuleHandleA(kScannerLibrary);
    return library ? reinterpret_cast<P>(reinterpret_cast<void *>(GetProcAddress(library, name))) : nullptr;
}

// The library hears that the feeder's own More dialog opens, with the
// driver's common information.
void more_ui_start(SDK_DRIVERC *d)
{
    if (!GetModuleHandleA(kScannerLibrary))
        return;
    auto start = scanner_library_export<CHANGEFEEDERDRIVERMOREUISTARTPROC>("ChangeFeederDriverMoreUIStart");
    CDadSDKDriverC *sdk = DadSDKDriverHolder::Get(d);
    IDadCommonInformation *info = nullptr;
    if (!sdk || FAILED(sdk->QueryInterface(IID_IDadCommonInformation, reinterpret_cast<void **>(&info))) || !info)
        return;
    if (start) {
        DOV_MOREUI_RECORD record = {sizeof record, info};
        HRESULT hr = start(&record);
        if (FAILED(hr))
            DAD_LOG_AT("ChangeFeederDriverMoreUIStart error 0x%lx", static_cast<unsigned long>(hr));
    }
    info->Release();
}

void more_ui_end()
{
    if (auto end = scanner_library_export<CHANGEFEEDERDRIVERMOREUIENDPROC>("ChangeFeederDriverMoreUIEnd")) {
        HRESULT hr = end();
        if (FAILED(hr))
            DAD_LOG_AT("ChangeFeederDriverMoreUIEnd error 0x%lx", static_cast<unsigned long>(hr));
    }
}

} // namespace

CDadSDKDriverC *DadSDKDriverHolder::Get(SDK_DRIVERC *driver) { return driver ? driver->m_sdk.get() : nullptr; }

// The feeder's own More dialog, between the driver's hooks; answers 0 or
// the status of a hook.
extern "C" LONG WINAPI SDKMoreDialogFunc(SDKDriverBaseC *driver, HWND button)
{
    return DadDialogExport(driver, "SDKMoreDialogFunc()", [button](SDK_DRIVERC *d) {
        if (LONG status = d->PreShowMoreUI())
            return status;
        more_ui_start(d);
        LONG answer = DadUnit::Send(d->m_feeder.Get(), PIX_DRV_SET_MORE, DadValue(button), PIX_DRV_SET_DIALOG_RETURN);
        more_ui_end();
        if (answer == 0) {
            WriteDriverLog("User pressed OK button");
            return d->PostShowMoreUI_OK();
        }
        WriteDriverLog("User pressed cancel button");
        return d->PostShowMoreUI_Cancel();
    });
}

// Both devices back to their defaults; the feeder keeps its ModeLimit and
// the driver its DisableTags.
extern "C" LONG WINAPI DadDefaultFunc(SDKDriverBaseC *driver, HWND button)
{
    return DadDialogExport(driver, "DadDefaultFunc()", [driver, button](SDK_DRIVERC *d) {
        IUnitDriver *feeder = d->m_feeder.Get();
        LONG modeLimit = 0;
        bool held = DAD_LOG_FAILED(DadUnit::TagGetLong(feeder, ISIS_TAG_MODE_LIMIT, 0, &modeLimit)) == 0;
        if (LONG status = DadUnit::TagSetDefault(feeder, 0))
            WriteDriverLog("pDriver->m_feeder->TagSetDefault(0); error %d", int(status));
        if (held) // never a value that was not read
            DAD_LOG_FAILED(DadUnit::TagSetLong(feeder, ISIS_TAG_MODE_LIMIT, 0, modeLimit));

        LONG disabled = d->m_DisableTags.GetLongValue();
        HMODULE module = GetModuleHandleA(kDriverModule);
        auto lpfn = module ? reinterpret_cast<SDKBUTTONFUNC>(
                                 reinterpret_cast<void *>(GetProcAddress(module, "SDKDefaultFunc")))
                           : nullptr;
        if (lpfn) {
            WriteDriverLog("lpfn() start");
            LONG status = lpfn(driver, button);
            WriteDriverLog("lpfn() end");
            DAD_LOG_FAILED(status);
        }
        DadLoggedStep([&] { d->m_DisableTags.SetLongAll(disabled); });

        WriteDriverLog("pDriver->default_tags() start");
        DadLoggedStep([d] { d->default_tags(); });
        WriteDriverLog("pDriver->default_tags() end");
        LONG status = 0;
        DadLoggedStep([&] { status = d->update(nullptr); });
        if (status)
            WriteDriverLog("pDriver->update(NULL) error %d", int(status));
        DadLoggedStep([d] { d->CheckPageSizeListInRegistry(); });
        return 0;
    });
}

// The size-detection area dialog; with ambient-light canceling on, the one
// without "All Area".
extern "C" LONG WINAPI DadAutoSizeAreaFunc(SDKDriverBaseC *driver, HWND button)
{
    return DadDialogExport(driver, "DadAutoSizeAreaFunc()", [button](SDK_DRIVERC *d) {
        const char *name = d->m_CoverOpenedScan.GetLongValue() != 0 ? "AUTOSIZEDIALOG2" : "AUTOSIZEDIALOG1";
        d->RunDialog(button, name, d->m_dialogFlags);
        return 0;
    });
}

// Starts the maker's utility program from its shared-files folder by its
// full path and does not wait for it; takes nothing of its arguments (a
// null driver starts it too); always answers 0.
extern "C" LONG WINAPI SDKRunScannerUtility(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "SDKRunScannerUtility()", [](SDK_DRIVERC *) {
        char folder[MAX_PATH] = {0};
        char path[MAX_PATH] = {0};
        if (GetMakerFolder(DAD_FOLDER_SHARED, folder, sizeof folder) != ERROR_SUCCESS)
            return 0;
        int written = snprintf(path, sizeof path, "%s%s", folder, kUtility);
        if (written <= 0 || written >= int(sizeof path))
            return 0;
        STARTUPINFOA startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        memset(&process, 0, sizeof process);
        if (!CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                            &process)) {
            WriteDriverLog("CreateProcess (utility.exe) error 0x%x", unsigned(DadHresultFromLastError()));
            return 0;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 0;
    }, true);
}
