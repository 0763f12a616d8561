// The driver's side of the feeder's own More dialog.
#include "sdk_driver.h"

#include "driver_log.h"
#include "unit_messages.h"

namespace {

constexpr WORD kFeederManualFeed = ISIS_TAG_MANUAL_FEED;
constexpr LONG kManualFeedOn = 2; // the driver's manual feed off the feeder's place

} // namespace

// The feeder's dialog opens on the driver's manual feed and units.
LONG SDK_DRIVERC::PreShowMoreUI()
{
    IUnitDriver *feeder = m_feeder.Get();
    if (LONG status = DadUnit::TagSetLong(feeder, kFeederManualFeed, 0, m_DadManualFeed.GetLong(0)))
        DAD_LOG_ERROR(status);
    LONG status = DadUnit::TagSetLong(feeder, ISIS_TAG_UNITS, 0, m_Units.GetLong(0));
    if (status)
        DAD_LOG_ERROR(status);
    return status;
}

LONG SDK_DRIVERC::PostShowMoreUI_OK()
{
    if (LONG status = PostShowMoreUI_OK_For_ManualFeed())
        WriteDriverLog("PostShowMoreUI_OK_For_ManualFeed() error %d", int(status));
    if (LONG status = PostShowMoreUI_OK_For_Folio())
        WriteDriverLog("PostShowMoreUI_OK_For_Folio() error %d", int(status));
    if (LONG status = update(nullptr))
        WriteDriverLog("update(NULL) error %d", int(status));
    m_UserPreference.SelectFirstEntry();
    return 0;
}

// Off the feeder's place a manual feed chosen in the feeder's dialog is the
// driver's own (2) and the feeder's is switched off.
LONG SDK_DRIVERC::PostShowMoreUI_OK_For_ManualFeed()
{
    DadLogScopeC log("SDK_DRIVERC::PostShowMoreUI_OK_For_ManualFeed()");
    IUnitDriver *feeder = m_feeder.Get();
    LONG v = 0;
    if (LONG status = DadUnit::TagGetLong(feeder, kFeederManualFeed, 0, &v)) {
        DAD_LOG_ERROR(status);
        v = 0;
    }
    if (m_DocumentPlace.GetLong(0) == kDadPlaceMainScanner) {
        WriteDriverLog("Document Place is Feeder");
    } else {
        WriteDriverLog("Document Place is NOT Feeder");
        if (v != 0 && v != kManualFeedOn)
            v = kManualFeedOn;
        if (LONG status = DadUnit::TagSetLong(feeder, kFeederManualFeed, 0, 0))
            DAD_LOG_ERROR(status);
    }
    m_DadManualFeed.SetLongAll(v);
    log.End();
    return 0;
}

// A host that does not allow folio gets the feeder's folio off on the
// automatic place.
LONG SDK_DRIVERC::PostShowMoreUI_OK_For_Folio()
{
    DadLogScopeC log("SDK_DRIVERC::PostShowMoreUI_OK_For_Folio()");
    const APPLICATION_INFO *host = GetApplicationInfo();
    if (host && host->folio_disabled != 0 && m_DocumentPlace.GetLong(0) == kDadPlaceAuto) {
        if (LONG status = DadUnit::TagSetLong(m_feeder.Get(), ISIS_TAG_FOLIO, 0, 0))
            DAD_LOG_ERROR(status);
    }
    log.End();
    return 0;
}

// The driver's tags stay as they were, whatever the feeder's dialog changed.
LONG SDK_DRIVERC::PostShowMoreUI_Cancel() { return 0; }
