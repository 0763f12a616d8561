// Scan flow, dialog offers, feeder and housekeeping tags: the choices their
// rows name and the operations of their classes.
#include "scan_tags.h"

#include "localize.h"
#include "standard_private.h"
#include "trace.h"

namespace {

// Scan-type bits of the device (capability value 11100).
constexpr DWORD kBitTwainBatch = 0x10; // bit 4
constexpr DWORD kBitManualFeed = 0x1000;
constexpr DWORD kBitManualFeedOn = 0x2000;
constexpr DWORD kBitManualFeedKey = 0x4000;
constexpr DWORD kBitManualFeedAuto = 0x8000;
constexpr DWORD kBitManualTimeout = 0x10000;

// Capacity of the owned list: Add drops values past it without a word, so it must cover the values
// 0 to 3 that ChoiceManualFeed can add.
constexpr size_t kManualFeedValues = 4;
constexpr size_t kThresholdMethods = 10;

// True only when all the given bits are set, not just one of them. Asked for 0x11000 (manual feed
// and time-out), a device with 0x1000 answers false.
bool has_bits(SDKDriverBaseC &d, DWORD bits) { return (d.m_caps.scanTypeBits & bits) == bits; }

} // namespace

namespace sdkstd {

const SDKIdNameC kScanTypeTexts[] = {
    {0, "Automatic"},   {1, "Transparency"}, {2, "Flatbed"},   {3, "Feeder"},
    {4, "Duplex"},      {5, "Back then Front"}, {6, "Back Only"}, {SDK_ID_OTHER, "Bad ScanType Choice"},
};

const SDKIdNameC kTwainScanModeTexts[] = {{0, "Batch"}, {1, "Page"}, {SDK_ID_OTHER, "Bad Value"}};

const SDKIdNameC kManualFeedTexts[] = {
    {0, "Off"}, {1, "On"}, {2, "Key"}, {3, "Auto"}, {SDK_ID_OTHER, "Bad ManualFeed Choice"},
};

const SDKIdNameC kDetectJobSepTexts[] = {
    {0, "Off"},
    {1, "Scan Separator"},
    {2, "Eject Separator"},
    {3, "Scan Separator & Stop Scanning"},
    {4, "Eject on Scanning & Stop Scanning"},
    {5, "Eject on Scanning"},
    {6, "Eject on Scanning & Stop Scanning"},
    {SDK_ID_OTHER, "Bad Value"},
};

bool IsManualFeedDevice(SDKDriverBaseC &d) { return has_bits(d, kBitManualFeed); }
// The time-out bit counts only together with the manual-feed bit, so a device that reports 0x10000
// alone has no manual time-out.
bool IsManualTimeoutDevice(SDKDriverBaseC &d) { return has_bits(d, kBitManualFeed | kBitManualTimeout); }

// Only while the driver's "ManualFeed" tag is on.
bool IsManualFeedOn(SDKDriverBaseC &d)
{
    // Looked up by name at each call; a driver that lacks the tag counts as off.
    SDKTagBaseC *feed = d.FindTagByNameNE("ManualFeed");
    return feed && feed->GetLong(0) != 0;
}

// The item text keeps the language of the first call of the process.
void ChoiceConfigurations(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The guard lives only inside the lambda, so it covers the text lookup and nothing later.
    // Static storage keeps the item valid after this function returns.
    static const SDKChoiceAsciiItemC item = [&] {
        SDKLocGuardC guard(&d);
        return SDKChoiceAsciiItemC(SDKLocalize("Select Device").c_str(), 0, 0);
    }();
    holder.Attach(new SDKChoiceAsciiListC(1, &item, item));
}

void ChoiceScanAheadMaxPages(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The default 0 is also the minimum; the upper end is read from the driver's capabilities at
    // each call, unlike the static values of the next two choices.
    SDKStdAttachRange(holder, 0, d.m_caps.maxPageCount, 1, 0);
}

// Feeder and MaxPages keep the value of the driver that asked first.
void ChoiceFeeder(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // Initialised once for the process, so later calls do not look at their own driver's flags.
    // The one value offered is also the default.
    static const LONG flags = LONG(d.m_caps.scanTypeFlags);
    holder.Attach(new SDKChoiceLongListC(1, &flags, flags));
}

void ChoiceMaxPages(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    static const LONG pages = d.m_caps.maxPageCount;
    holder.Attach(new SDKChoiceLongListC(1, &pages, pages));
}

void ChoiceScanType(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceLongListC(d.m_caps.scanTypes.Count(), d.m_caps.scanTypes.Data(), 0));
}

void ChoiceTwainScanMode(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // Both offers share this array: a batch-capable device gets 0 and 1 with default 0, any other
    // starts at the second element and gets just 1, which is then the default as well.
    static const LONG modes[] = {0, 1};
    if (has_bits(d, kBitTwainBatch))
        holder.Attach(new SDKChoiceLongListC(2, modes, 0));
    else
        holder.Attach(new SDKChoiceLongListC(1, modes + 1, 1));
}

void ChoiceManualFeed(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // No default is set on this list, so its first value serves as one; 0 must therefore be added
    // first. Device bits 0x9000 give the values 0 and 3 with default 0.
    SDKStdOwnedListC &list = SDKStdAttachList(holder, kManualFeedValues);
    list.Add(0);
    // Without the manual-feed bit the bits for on, key and auto are not looked at: 0x2000 alone
    // still offers only 0.
    if (!IsManualFeedDevice(d))
        return;
    if (has_bits(d, kBitManualFeedOn))
        list.Add(1);
    if (has_bits(d, kBitManualFeedKey))
        list.Add(2);
    if (has_bits(d, kBitManualFeedAuto))
        list.Add(3);
}

void ChoiceManualTimeout(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The same test decides GetDisabledValue of SDKTagManualTimeoutC; keep the two in step, so
    // that the disabled value stays the default of the choice attached here.
    if (IsManualTimeoutDevice(d))
        SDKStdAttachRange(holder, d.m_caps.manualTimeoutMin, d.m_caps.manualTimeoutMax, 1,
                          d.m_caps.manualTimeoutDefault);
    else
        SDKStdAttachValue(holder, 0);
}

// While defaults are applied every method is offered; later the methods
// the thresholder reported (at most ten), else none (-1).
void ChoiceThresholdMethod(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    static const LONG all[] = {-1, 3, 5, 4};
    // This path returns before m_thresholder is read, so the offer made while defaults are applied
    // does not depend on what has been reported so far.
    if (d.m_bulkLoading) {
        holder.Attach(new SDKChoiceLongListC(4, all, -1));
        return;
    }
    // Methods keep the order in which they were reported, and the first becomes the default
    // because none is set here. An eleventh method is dropped by Add.
    SDKStdOwnedListC &list = SDKStdAttachList(holder, kThresholdMethods);
    for (LONG mode : d.m_thresholder.m_modes)
        list.Add(mode);
    // Keeps the choice from being empty; -1 is then both its only value and its default.
    if (list.Empty())
        list.Add(-1);
}

} // namespace sdkstd

void SDKTagScanAheadC::SetLong(LONG index, LONG value)
{
    // The value goes to the typed layer before the stop is requested; values other than 0 are only
    // stored and traced.
    SDKTagLongC::SetLong(index, value);
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "Setting TAG_SCANAHEAD to %ld", value);
    if (value == 0)
        Driver().SetScanStop();
}

// Asks the scan queue at each read, so a value stored in the tag by a set does not show here.
LONG SDKTagScanAheadPagesC::GetLong(LONG) { return Driver().m_qScan.GetPagesScannedAhead(); }

void SDKTagYieldProcC::SetLong(LONG index, LONG value)
{
    SDKTagLongC::SetLong(index, value);
    Driver().m_lpfnYield = reinterpret_cast<SDKYieldProcP>(static_cast<INT_PTR>(value));
}

void SDKTagManualTimeoutC::GetDisabledValue(SDKLongC &out)
{
    SDKDriverBaseC &d = Driver();
    // Replaces the row's constant disabled value, because the default differs from device to
    // device.
    out.Set(sdkstd::IsManualTimeoutDevice(d) ? d.m_caps.manualTimeoutDefault : 0);
}
