// SDK_DRIVERC: the one driver of DE550.pxn. It turns the framework's driver
// into one driver for the flatbed unit and the sheet-feed scanner behind
// the scanner-control library DOV.dll: it binds the library, hands it the
// callback object, holds the library's feeder and flatbed units and its
// scan control, declares the 106 tags of the roster and routes every
// request between the library, the feeder, its own tags and the framework.
//
// Threads: the PixMain message's thread (any thread of the application, one
// message at a time; driver_life.h), except the scan slots (the scan thread)
// and the callback object's calls, which the library makes from either.
#pragma once

#include <windows.h>

#include <memory>

#include "callback_object.h"
#include "driver_base.h"
#include "driver_tags.h"
#include "library_binding.h"
#include "scanner_information.h"
#include "scsi_sti.h"
#include "win_handles.h"

// The framework's driver base, as the tag classes see it (DadTagDriverC),
// joined with the SCSI transports, all sharing one virtual device. The device
// layer decides which STI device is its own.
class SDKBaseClassC : public DadTagDriverC, public virtual SDKScsiAspiC, public virtual SDKScsiStiC {
public:
    bool MatchSTI(const char *stiName) override = 0;
};

class SDK_DRIVERC;

// One handler of the driver's message map: answers the status and may
// clear `proceed` (1: the message goes on to the framework).
typedef LONG (*DadMessageHandlerP)(SDK_DRIVERC &driver, LPVOID handle, WORD message, LONG lParam1, LONG lParam2,
                                   BYTE &proceed);

class SDK_DRIVERC final : public SDKBaseClassC {
public:
    // ---- driver-level and member classes of the tags (SDK_DRIVERC::PageSizeC, ...) ----
#define DAD_ROSTER_CLASSES(pos, name, ...)                                                                     \
    using name##C = DadTagLevelT<dad_row::name>;                                                               \
    using name##MemberC = DadTagMemberC<name##C, dad_row::name>;
    DAD_TAG_ROSTER(DAD_ROSTER_CLASSES)
#undef DAD_ROSTER_CLASSES

    // Loads the profile and scanner-control libraries and reads the
    // scanner information; raises -4514 when DOV.dll or one of its utility
    // exports is missing, -4500 without memory.
    SDK_DRIVERC();
    ~SDK_DRIVERC() override;

    // ==== driver-base slots ====
    LONG HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2) override;
    void NewDriver() override;
    void StartDriver() override;
    void EndDriver() override;
    void ScanBatchStart(DWORD flags) override;
    void ScanBatchFinish(DWORD flags) override;
    bool ScanPageLoaded(DWORD flags) override;
    void ScanPageStart(DWORD flags) override;
    void ScanPageFinish(DWORD flags) override;
    void ScanReadData(SDKMsgDataC **data, DWORD flags) override;
    void ScanCancel(DWORD flags) override;
    void ScanForwardTags(DWORD flags) override;
    void TagSaveFileEx(PIXPROFILEWRITER writer, LPVOID user) override;
    void TagRestoreFileEx(PIXPROFILEREADER reader, LPVOID user) override;
    const SDKDefaultValueRowC *GetDefaultValues() override;

    // ==== device slots ====
    void IterateBegin() override;
    bool MatchSTI(const char *stiName) override;
    void Exec(const BYTE *cdb, LONG cdbLength, void *data, DWORD dataLength, BYTE flags) override;

    // ==== lifecycle around the library ====
    void PreStartDriver();
    void AfterEndDriver();
    // Fills the host-application record; -4433 without ZOVEDAVO.dll.
    void LoadCheckAppDll();

    // ==== tag-control steps ====
    LONG init_tags(); // 0, or the first failing step's status
    void uninit_tags();
    void default_tags();
    void default_tags_ui() { default_tags(); }
    // The settings-coordination rules after a change of `changed` (null: all).
    LONG update(SDKTagBaseC *changed) override;
    // The named user preferences (device/dialogs/preferences.cpp); 0, a
    // Win32 error of the store or a device's answer (a restore says which).
    LONG RestorePreference(const char *name, bool *byDevice = nullptr) override;
    LONG SavePreference(const char *name) override;
    LONG DeletePreference(const char *name) override;
    // First step of init_tags: the feeder's smallest ImageWidth and
    // ImageLength, then the largest area of the automatic place.
    LONG SDKDef_init();
    LONG SetFlatbedMaxArea() override;
    LONG SetFeederMaxArea() override;
    LONG SetAutoMaxArea() override;
    // Last step of init_tags: the default size-detection area.
    void InitAutoSizeArea();
    // The ModeUI control again when the feeder refuses some of its modes.
    void RefreshModeUI();
    // Around the feeder's own More dialog (device/dialogs/more_ui.cpp): its
    // manual feed and units before, its state read back after OK; Cancel
    // leaves the driver's tags alone.
    LONG PreShowMoreUI();
    LONG PostShowMoreUI_OK();
    LONG PostShowMoreUI_OK_For_ManualFeed();
    LONG PostShowMoreUI_OK_For_Folio();
    LONG PostShowMoreUI_Cancel();
    // The page-size controls again when the library's stored page list
    // differs from the feeder's.
    void CheckPageSizeListInRegistry();
    // The scan area is set by hand: neither AutoSize nor AutoDirection is
    // on, and the feeder does not deskew.
    bool IsManualArea() override;

    // ==== message routing ====
    // The application's ManualFeed number becomes the internal DadManualFeed
    // number; the internal number from outside answers -4502. Other messages pass.
    LONG ChangeParameter(WORD message, LONG &lParam1, LONG &lParam2);
    // Routing answers of the library for a tag.
    bool IsFlatbedOnly(WORD tag);
    bool IsFeederOnly(WORD tag);
    bool IsIgnoreUpdate(WORD tag);
    // The choices of the scan area's pixel tags and of ScanOrientation are
    // the driver's own on every place: they offer what the driver delivers,
    // where the feeder's own range knows neither the offset nor the page,
    // and its orientations not which turns the page allows.
    static bool IsOwnChoice(WORD message, WORD tag);
    // The framework's dispatcher for this driver, through SDKBaseClassC.
    LONG FrameworkMessage(LPVOID handle, WORD message, LONG lParam1, LONG lParam2);

    // ==== state queries ====
    bool IsAreaDialog() const override { return m_areaDialog; }
    void BeginAreaDialog() { m_areaDialog = true; }
    void EndAreaDialog() { m_areaDialog = false; }
    bool InSettingsFile() const override { return m_settingsFile; }
    bool IsCertified();
    bool IsOkMode();
    bool IsDialogShown() override;
    // AttachTrackbars over the current dialog window (device/dialogs).
    void AttachDialogTrackbars() override;
    // The driver's own profile section (the module base name) into a
    // 260-byte buffer; answers it.
    const char *GetDriverSection(char *buffer);
    // The host-application record, null while none is held.
    const APPLICATION_INFO *GetApplicationInfo() const override { return m_appInfo.get(); }

    // ==== what the tag classes ask of the driver (DadTagDriverC) ====
    SDKTagBaseC &RowTag(int row) override;
    IUnitDriver *GetFeederUnit() override { return m_feeder.Get(); }
    IUnitDriver *GetFlatbedUnit() override { return m_flatbed.Get(); }
    CTagCtrl *NewTagCtrl(SDKTagBaseC *owner, int row, LONG place) override;
    void SelectUnit(LONG unit) override;
    LONG GetStoredPageList(IPageSizeList **list) override;
    LONG GetDriverProfileInt(const char *key, LONG fallback) override;
    const char *GetStiNameWithFlatbed() override;
    void GetScannerModelName(char *buffer, size_t size) override;

    // ==== settings-file and device-event steps ====
    void AfterRestoreFileEx();
    // After the device came back: the configuration tag lists the devices anew.
    void OnDeviceArrival();

    // ==== members, in declaration order: the 106 tags first ====
#define DAD_ROSTER_MEMBERS(pos, name, ...) name##MemberC m_##name{this};
    DAD_TAG_ROSTER(DAD_ROSTER_MEMBERS)
#undef DAD_ROSTER_MEMBERS

    CIntArray m_allTags; // the merged tag list, built on the first request for tag 0
    std::unique_ptr<QJUtilLibC> m_QJUtilDll;
    std::unique_ptr<ScanCtrlLibC> m_ScanCtrlDll;
    SDKComPtrC<IUnitDriver> m_feeder;
    SDKComPtrC<IUnitDriver> m_flatbed;
    SDKComPtrC<IScannerCtrl> m_scanner;
    SDKComPtrC<IDadScanCtrl> m_scan;
    std::unique_ptr<CDadSDKDriverC> m_sdk;
    bool m_areaDialog = false;
    std::unique_ptr<DovScannerInformation> m_scanner_info;
    std::unique_ptr<APPLICATION_INFO> m_appInfo;
    bool m_batchStarted = false; // set and read by the scan slots (scan thread)
    bool m_pageStarted = false;
    bool m_settingsFile = false; // while a settings-file handler runs

private:
    LONG BuildTagList();
    friend LONG DadRouteTagList(SDK_DRIVERC &, LPVOID, WORD, LONG, LONG, BYTE &);

};

// The callback object held by a driver's m_sdk (null without a driver).
struct DadSDKDriverHolder {
    static CDadSDKDriverC *Get(SDK_DRIVERC *driver);
};

// The module instance of DE550.pxn (the test program when linked statically).
HINSTANCE DadModuleInstance();
void DadSetModuleInstance(HINSTANCE instance);
