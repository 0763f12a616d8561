// Overrides of framework operations and small queries of SDK_DRIVERC: the
// settings-file overrides, the device I/O overrides (the flatbed's STI
// device and the fixed INQUIRY answer) and the state queries.
#include "sdk_driver.h"

#include <mbstring.h>

#include <cstring>

#include "dad_private.h"
#include "dialog_services.h"
#include "isis_runtime.h"
#include "raise.h"
#include "text_forms.h"
#include "trace.h"
#include "unit_messages.h"

namespace {

constexpr BYTE kOpInquiry = 0x12;
constexpr LONG kUncertified1 = 0x7FFF;
constexpr LONG kUncertified2 = 0x7FFE;
constexpr LONG kRestoreBufferSize = 16;

// The fixed INQUIRY answer: device type, qualifiers, version, format, the
// additional length, then vendor, product and revision, blank-padded.
const BYTE kInquiryAnswer[36] = {
    0x06, 0x00, 0x02, 0x02, 0x3B, 0x00, 0x00, 0x01,                                  //
    'D', 'E', 'Z', 'O', 'D', 'E', ' ', ' ',                                          // vendor
    'D', 'E', '-', '5', '5', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', // product
    '1', '.', '0', '0',                                                              // revision
};

bool in_choice(SDKTagBaseC &tag, LONG value)
{
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    return SDKChoiceOffersLong(holder.Ref(), value);
}

// One LONG tag of a settings file, restored before the framework's restore.
// A missing entry reads as the default text "0"; a reader that answers an
// empty text (a preference's value that is missing or not a text) leaves
// the tag as it was, as the tag-profile reader does for every tag. So does
// an entry that holds no number, or one longer than any number's text
// (the buffer came back full: what it holds is cut).
void restore_long(SDK_DRIVERC &d, SDKTagBaseC &tag, const char *key, PIXPROFILEREADER reader, LPVOID user)
{
    char section[MAX_PATH] = {0};
    d.GetModelSection(section, sizeof section);
    char buffer[kRestoreBufferSize] = "0";
    const LONG got = reader(section, key, "0", buffer, kRestoreBufferSize, user);
    if (got <= 0)
        DAD_LOG_AT("error");
    buffer[kRestoreBufferSize - 1] = 0;
    if (!buffer[0])
        return;
    LONG value = 0;
    if (got >= kRestoreBufferSize - 1 || !SDKTextToLong(buffer, &value)) {
        DAD_LOG_AT("error %s holds no number", key);
        return;
    }
    // A value the tag does not offer is not stored.
    if (!in_choice(tag, value)) {
        DAD_LOG_AT("error");
        return;
    }
    tag.SetLong(0, value);
}

} // namespace

// ---- tag-control steps ----

namespace {

constexpr WORD kFeederModeLimit = DadUnitTag(dad_row::ModeLimit);
constexpr WORD kFeederDeskew = ISIS_TAG_DESKEW;
constexpr DWORD kModeBits = 0x1 | 0x80 | 0x800000; // black and white, grey, colour

} // namespace

void SDK_DRIVERC::RefreshModeUI()
{
    LONG limit = 0;
    if (LONG status = DadUnit::TagGetLong(m_feeder.Get(), kFeederModeLimit, 0, &limit)) {
        DAD_LOG_ERROR(status);
        return;
    }
    DWORD refused = DWORD(limit) & kModeBits;
    if (refused == 0 || refused == kModeBits)
        return;
    m_ModeUI.uninit();
    if (LONG status = m_ModeUI.init())
        DAD_LOG_ERROR(status);
}

void SDK_DRIVERC::CheckPageSizeListInRegistry()
{
    DadLogScopeC log("SDK_DRIVERC::CheckPageSizeListInRegistry()");
    SDKComPtrC<IPageSizeList> list;
    LONG status = GetStoredPageList(list.Put());
    if (status != 0) {
        DAD_LOG_ERROR(status);
        return;
    }
    if (list->IsChanged(m_feeder.Get())) {
        m_PageSize.uninit();
        if (LONG s = m_PageSize.init())
            WriteDriverLog("error (1) %ld", long(s));
        m_PageSizeUI.uninit();
        if (LONG s = m_PageSizeUI.init())
            WriteDriverLog("error (2) %ld", long(s));
    }
    log.End();
}

// A failed read of the feeder counts as no deskew.
bool SDK_DRIVERC::IsManualArea()
{
    if (m_AutoSize.GetLong(0) != 0 || m_AutoDirection.GetLong(0) != 0)
        return false;
    LONG deskew = 0;
    if (LONG status = DadUnit::TagGetLong(m_feeder.Get(), kFeederDeskew, 0, &deskew)) {
        DAD_LOG_ERROR(status);
        deskew = 0;
    }
    return deskew == 0;
}

// ---- settings files ----

void SDK_DRIVERC::TagSaveFileEx(PIXPROFILEWRITER writer, LPVOID user) { SDKBaseClassC::TagSaveFileEx(writer, user); }

// DocumentPlace and DadManualFeed first: the other tags' choices follow them.
void SDK_DRIVERC::TagRestoreFileEx(PIXPROFILEREADER reader, LPVOID user)
{
    if (!reader)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    restore_long(*this, m_DocumentPlace, m_DocumentPlace.GetName(), reader, user);
    restore_long(*this, m_DadManualFeed, m_DadManualFeed.GetName(), reader, user);
    SDKBaseClassC::TagRestoreFileEx(reader, user);
}

// Some host applications must not scan with manual feed.
void SDK_DRIVERC::AfterRestoreFileEx()
{
    DadLogScopeC log("SDK_DRIVERC::AfterRestoreFileEx()");
    if (!m_appInfo)
        return;
    if (m_appInfo->flags & APPINFO_MANUALFEED_OFF) {
        WriteDriverLog("DadManualFeed OFF");
        m_DadManualFeed.SetLong(0, 0);
    }
    log.End();
}

// ---- device I/O ----

namespace {

// The flatbed's STI device name into the only entry of the STI device list.
void change_sti_names(SDK_DRIVERC &d)
{
    const DovScannerInformation *info = d.m_scanner_info.get();
    if (!info) {
        WriteDriverLog("ScsiIoTypeSTI2::change() end(1)");
        return;
    }
    LONG count = 0;
    SDKStiNameC *names = d.GetSTIDeviceNames(&count);
    if (count > 1) {
        WriteDriverLog("ScsiIoTypeSTI2::change() end(2) %ld", long(count));
        return;
    }
    if (!names) {
        WriteDriverLog("ScsiIoTypeSTI2::change() end(3)");
        return;
    }
    if (count < 1) {
        WriteDriverLog("ScsiIoTypeSTI2::change() end(4)");
        return;
    }
    SDKStiNameC &first = names[0];
    if (!first.name[0]) {
        WriteDriverLog("ScsiIoTypeSTI2::change() end(5)");
        return;
    }
    if (strcmp(first.name, info->sti_device_name()) == 0) {
        WriteDriverLog("ScsiIoTypeSTI2::change() end(6)");
        return;
    }
    WriteDriverLog("change STIDeviceNames[0] start");
    if (info->sti_device_name()[0])
        SDKSafeStrCpy(first.name, info->sti_device_name(), sizeof first.name);
    if (info->sti_device_name_w()[0])
        lstrcpynW(first.internalName, info->sti_device_name_w(), int(sizeof first.internalName / sizeof(WCHAR)));
    WriteDriverLog("change end");
    WriteDriverLog("ScsiIoTypeSTI2::change() end");
}

} // namespace

void SDK_DRIVERC::IterateBegin()
{
    LONG count = 0;
    if (GetSTIDeviceNames(&count))
        change_sti_names(*this);
    SDKScsiStiC::IterateBegin();
}

bool SDK_DRIVERC::MatchSTI(const char *stiName)
{
    const char *name = stiName ? stiName : "";
    DadLogScopeC log("SDK_DRIVERC::MatchSTI()", "SDK_DRIVERC::MatchSTI(%s) start", name);
    bool match = false;
    if (m_scanner_info) {
        const char *own = m_scanner_info->sti_device_name();
        WriteDriverLog("compare cmp is %s. src is %s", own, name);
        match = _mbsicmp(reinterpret_cast<const unsigned char *>(name),
                         reinterpret_cast<const unsigned char *>(own)) == 0;
    }
    log.End(match ? "SDK_DRIVERC::MatchSTI() end true" : "SDK_DRIVERC::MatchSTI() end false");
    return match;
}

// The flatbed answers INQUIRY itself; every other command goes to the device.
void SDK_DRIVERC::Exec(const BYTE *cdb, LONG cdbLength, void *data, DWORD dataLength, BYTE flags)
{
    if (cdb && cdb[0] == kOpInquiry) {
        if (!data && dataLength)
            SDKRaise(PIX_ERR_BAD_PARAMETER);
        DWORD n = dataLength < sizeof kInquiryAnswer ? dataLength : DWORD(sizeof kInquiryAnswer);
        if (n)
            memcpy(data, kInquiryAnswer, n);
        return;
    }
    SDKScsiStiC::Exec(cdb, cdbLength, data, dataLength, flags);
}

// ---- state queries ----

bool SDK_DRIVERC::IsCertified()
{
    LONG level = 0;
    if (PixCertificationLevel(m_handleBlock, &level) != 0)
        return false;
    return level != kUncertified1 && level != kUncertified2;
}

// The extended dialog opened for settings only.
bool SDK_DRIVERC::IsOkMode() { return SDKModelessOkMode(this); }

bool SDK_DRIVERC::IsDialogShown() { return SDKModelessDialogWindow(this) || m_dialogRunning; }

// Config_1 builds its list of devices again.
void SDK_DRIVERC::OnDeviceArrival()
{
    m_Config_1.m_bListBuilt = false;
    SDKChoiceHolderC holder;
    m_Config_1.GetChoice(holder);
}
