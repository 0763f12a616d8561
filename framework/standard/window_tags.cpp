// Window, side, unit and orientation tags: the choices their rows name and
// the operations of their classes. ScanOrientation and DataOrientation are
// the driver's cached tags; PageOrientation and FeedOrientation are found by
// name.
#include "window_tags.h"

#include "standard_private.h"
#include "text_forms.h"

namespace {

constexpr DWORD kBackSideScanTypes = 0x380; // bits 0x80, 0x100, 0x200

// An entry of the choice of one of the driver's index tags, or `absent`.
LONG choice_entry(SDKTagBaseC *tag, LONG index, LONG absent)
{
    if (!tag)
        return absent;
    // The holder keeps the choice attached while its entry is read. index may be a special one
    // such as SDK_CHOICE_LAST.
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return holder.Ref().GetLong(index);
}

} // namespace

namespace sdkstd {

// One of the three bits is enough: 0x100 & 0x380 is 0x100.
bool HasBackSide(SDKDriverBaseC &d) { return (d.m_caps.scanTypeBits & kBackSideScanTypes) != 0; }
bool IsUnitNotPixels(SDKDriverBaseC &d) { return SDKStdValue(d.m_tagUnits, SDK_UNIT_PIXELS) != SDK_UNIT_PIXELS; }

void ChoiceWindow(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // With a back side the choice runs from -1 to 1 and starts at 0, both sides. Without one, 0 is
    // the only entry.
    if (HasBackSide(d))
        SDKStdAttachRange(holder, -1, 1, 1, 0);
    else
        SDKStdAttachValue(holder, 0);
}

void ChoiceWindowCountFront(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The highest Window value is the number of front windows: a range of -2 to 3 gives 3. A
    // choice that holds only 0 would give 0 and is raised to 1.
    LONG n = choice_entry(d.m_tagWindow, SDK_CHOICE_LAST, 1);
    SDKStdAttachRange(holder, 1, n < 1 ? 1 : n, 1, 1);
}

void ChoiceWindowCountBack(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // Back windows are negative, so the first entry is negated: -2 gives 2. The fallback is -1
    // because it is negated too, which makes 1 window.
    LONG n = -choice_entry(d.m_tagWindow, SDK_CHOICE_FIRST, -1);
    SDKStdAttachRange(holder, 1, n < 1 ? 1 : n, 1, 1);
}

void ChoiceSubWindowCount(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // SubWindow 0 is the scan area itself, so the last value equals the number of settings areas,
    // and 0 is a valid maximum.
    LONG n = choice_entry(d.m_tagSubWindow, SDK_CHOICE_LAST, 0);
    SDKStdAttachRange(holder, 0, n < 0 ? 0 : n, 1, 0);
}

} // namespace sdkstd

// The SubWindow reset is a plain set: it has no rules to pass.
void SDKTagWindowC::SetLong(LONG index, LONG value)
{
    SDKTagLongC::SetLong(index, value);
    // Runs on every set, also when the window keeps its value. Without a cached SubWindow tag only
    // the window is stored.
    if (SDKTagBaseC *sub = Driver().m_tagSubWindow)
        sub->UserSetLong(0, 0);
}

const char *SDKTagWindowC::GetChoiceText(LONG index, LONG)
{
    // Each thread has its own buffer, shared by the Window tags that this thread asks. A caller
    // that needs two texts at once has to copy the first.
    thread_local char text[SDK_TEMP_BUFFER_SIZE];
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    LONG v = choice.GetLong(index);
    // The count is tested first because the only entry of a one-sided driver is 0, which would
    // otherwise read "Both".
    if (choice.GetCount() == 1 || v == 1)
        SDKStdFormatText(this, text, sizeof text, "Front");
    else if (v == -1)
        SDKStdFormatText(this, text, sizeof text, "Back");
    else if (v == 0)
        SDKStdFormatText(this, text, sizeof text, "Both");
    else if (v > 1)
        SDKStdFormatText(this, text, sizeof text, "Front Window %d", int(v));
    else
        SDKStdFormatText(this, text, sizeof text, "Back Window %d", int(-v));
    return text;
}

const char *SDKTagSubWindowC::GetChoiceText(LONG index, LONG)
{
    thread_local char text[SDK_TEMP_BUFFER_SIZE];
    SDKChoiceHolderC holder;
    GetChoice(holder);
    LONG v = holder.Ref().GetLong(index);
    if (v == 0)
        SDKStdFormatText(this, text, sizeof text, "Scan Area");
    else
        SDKStdFormatText(this, text, sizeof text, "Settings Area %d", int(v));
    return text;
}

// ==== orientation ====

namespace {

// The low two bits, so that (a - b) mod 4 is never negative.
LONG quarter(LONG v) { return v & 3; }

SDKTagBaseC &scan_tag(SDKDriverBaseC &d) { return SDKStdRequired(d.m_tagScanOrientation); }
SDKTagBaseC &data_tag(SDKDriverBaseC &d) { return SDKStdRequired(d.m_tagDataOrientation); }

bool rotation_allowed(SDKDriverBaseC &d) { return d.m_caps.orientationSupport; }

// Few grey levels: one sample of 2 or 3 bits.
bool few_levels(SDKDriverBaseC &d)
{
    LONG bits = SDKStdValue(d.m_tagBitsPerSample, 1);
    return SDKStdValue(d.m_tagSamplesPerPixel, 1) == 1 && (bits == 2 || bits == 3);
}

// The default is 1, so an array passed here has to contain 1.
void attach_fixed(SDKChoiceHolderC &holder, const LONG *values, LONG count)
{
    holder.Attach(new SDKChoiceLongListC(count, values, 1));
}

} // namespace

namespace sdkstd {

// Looked up by value, 1 to 4. The SDK_ID_OTHER entry supplies the text for other values, so
// callers get a string and not null.
const SDKIdNameC kOrientationTexts[] = {
    {1, "Portrait"}, {2, "Landscape"}, {3, "180-Degrees"}, {4, "270-Degrees"}, {SDK_ID_OTHER, ""},
};

// Looked up by the index in the choice, hence from 0, while the other two tables go by value.
const SDKIdNameC kPageOrientationTexts[] = {
    {0, "Portrait"}, {1, "Landscape"}, {2, "180-Degrees"}, {3, "270-Degrees"}, {SDK_ID_OTHER, ""},
};

// Value 3 is the bottom edge and 4 the right one, although the choice lists 4 before 3.
const SDKIdNameC kFeedOrientationTexts[] = {
    {1, "Top edge first"},    {2, "Left edge first"},  {3, "Bottom edge first"},
    {4, "Right edge first"},  {SDK_ID_OTHER, ""},
};

bool IsRotationAllowed(SDKDriverBaseC &d) { return rotation_allowed(d); }

void ChoiceScanOrientation(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    static const LONG all[] = {1, 2, 3, 4};
    static const LONG rotated[] = {1, 3};
    // Turning by rotation and placing the page turned are separate abilities. Rotation alone adds
    // the upside-down page, 3; a page that fits turned adds 2; only both together give all four.
    bool rotation = rotation_allowed(d), turn = d.FitsTurned();
    if (rotation && turn)
        attach_fixed(holder, all, 4);
    else if (rotation)
        attach_fixed(holder, rotated, 2);
    else
        attach_fixed(holder, all, turn ? 2 : 1);
}

void ChoiceDataOrientation(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    static const LONG portraitLandscape[] = {1, 2};
    // Without rotation, or with few grey levels, the image cannot be turned against the page. The
    // only entry is then what ScanOrientation reads now, for example 3, so the list changes
    // whenever that tag does.
    if (rotation_allowed(d) && !few_levels(d))
        return attach_fixed(holder, portraitLandscape, 2);
    SDKStdOwnedListC &list = SDKStdAttachList(holder, 1);
    list.Add(scan_tag(d).GetLong(0));
    list.SetDefault(1);
}

void ChoicePageOrientation(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    static const LONG portraitLandscape[] = {1, 2};
    attach_fixed(holder, portraitLandscape, rotation_allowed(d) || d.FitsTurned() ? 2 : 1);
}

// The relative orientations that ScanOrientation's choices give with the
// current DataOrientation, in the order 1, 2, 4, 3.
void ChoiceFeedOrientation(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    SDKStdOwnedListC &list = SDKStdAttachList(holder, 4);
    list.SetDefault(1);
    if (few_levels(d)) {
        list.Add(1);
        return;
    }
    LONG data = data_tag(d).GetLong(0);
    // Indexed by orientation 1 to 4, with element 0 unused. Collecting flags first drops
    // duplicates and lets the loop below set the order. With DataOrientation 2 and scan choices
    // {1, 3}, (2 - 1) mod 4 marks 2 and (2 - 3) mod 4 marks 4, so the list is {2, 4}.
    bool present[5] = {};
    SDKChoiceHolderC scan;
    scan_tag(d).GetChoice(scan);
    for (LONG i = 0; i < scan.Ref().GetCount(); ++i)
        present[quarter(data - scan.Ref().GetLong(i)) + 1] = true;
    for (LONG v : {1, 2, 4, 3})
        if (present[v])
            list.Add(v);
}

void ChoiceTotalOrientation(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The totals that remain when ScanOrientation can be only 1 or 3: page 1 with feed 1 or 3
    // gives 1 and 3, page 2 with feed 2 or 4 gives 6 and 8.
    static const LONG quarterTurns[] = {1, 3, 6, 8};
    // FeedOrientation stays 1 here, which leaves 1 for page 1 and 5 for page 2.
    static const LONG pageTurns[] = {1, 5};
    bool turn = d.FitsTurned();
    if (!few_levels(d) && rotation_allowed(d)) {
        if (turn)
            SDKStdAttachRange(holder, 1, 8, 1, 1);
        else
            attach_fixed(holder, quarterTurns, 4);
        return;
    }
    attach_fixed(holder, pageTurns, turn ? 2 : 1);
}

} // namespace sdkstd

// The inch area returns to its defaults when the orientation that the
// window geometry reads changes; a set that leaves it as it reads keeps the
// area, as the units keep theirs.
void SDKTagScanOrientationC::SetLong(LONG index, LONG value)
{
    // The value is compared as read before and after the set, not against the argument. With the
    // choice {1, 3}, a set to 2 leaves the reading at 1 and the area stays.
    const LONG old = GetLong(0);
    SDKTagLongC::SetLong(index, value);
    if (GetLong(0) != old)
        Driver().ResetAreaTags();
}

LONG SDKTagDataOrientationC::GetLong(LONG index)
{
    SDKDriverBaseC &d = Driver();
    // Without rotation the value stored in this tag is ignored, so a change of ScanOrientation
    // shows here at once.
    return rotation_allowed(d) ? SDKTagLongC::GetLong(index) : scan_tag(d).GetLong(0);
}

void SDKTagDataOrientationC::SetLong(LONG index, LONG value)
{
    SDKDriverBaseC &d = Driver();
    SDKTagBaseC &scan = scan_tag(d);
    // Has to be read before ScanOrientation is written: without rotation this tag reads through to
    // it, and the change would go unnoticed.
    const LONG old = GetLong(0);
    // ScanOrientation goes first because the choice of this tag then offers only its value; by the
    // time of the base set, the new value is on offer.
    if (!rotation_allowed(d) && scan.GetLong(index) != value)
        scan.SetLong(index, value);
    SDKTagLongC::SetLong(index, value);
    if (GetLong(0) != old)
        d.ResetAreaTags();
}

LONG SDKTagPageOrientationC::GetLong(LONG index) { return data_tag(Driver()).GetLong(index); }

void SDKTagPageOrientationC::SetLong(LONG index, LONG value)
{
    SDKDriverBaseC &d = Driver();
    // DataOrientation is written first, then ScanOrientation is put at the same quarter turn,
    // which leaves FeedOrientation at 1. The low two bits keep the result within 1 to 4.
    data_tag(d).SetLong(index, value);
    scan_tag(d).SetLong(0, quarter(value - 1) + 1);
}

size_t SDKTagPageOrientationC::GetParts(SDKTagBaseC *parts[kMaxParts])
{
    // SetDefault, SaveValue and RestoreValue of the view act on this part. ScanOrientation is not
    // among the parts, though SetLong writes it.
    parts[0] = Driver().m_tagDataOrientation;
    return 1;
}

LONG SDKTagFeedOrientationC::GetLong(LONG)
{
    SDKDriverBaseC &d = Driver();
    // The difference in quarter turns, counted from 1. Data 1 and scan 2 give -1, whose low two
    // bits are 3, so the result is 4.
    return quarter(data_tag(d).GetLong(0) - scan_tag(d).GetLong(0)) + 1;
}

void SDKTagFeedOrientationC::SetLong(LONG, LONG value)
{
    SDKDriverBaseC &d = Driver();
    // Solves GetLong for ScanOrientation: with data 1, a value of 4 gives (1 - 4) mod 4 = 1 and so
    // scan 2, which reads back as 4.
    scan_tag(d).SetLong(0, quarter(data_tag(d).GetLong(0) - value) + 1);
}

size_t SDKTagFeedOrientationC::GetParts(SDKTagBaseC *parts[kMaxParts])
{
    parts[0] = Driver().m_tagScanOrientation;
    return 1;
}

LONG SDKTagTotalOrientationC::GetLong(LONG)
{
    SDKDriverBaseC &d = Driver();
    // Page 2 with feed 2 gives 6. Both results are used unchecked, so a driver with this tag has
    // to have both named tags.
    return (d.FindTagByName("PageOrientation")->GetLong(0) - 1) * 4 + d.FindTagByName("FeedOrientation")->GetLong(0);
}

// The division and remainder truncate, as they stand.
void SDKTagTotalOrientationC::SetLong(LONG, LONG value)
{
    SDKDriverBaseC &d = Driver();
    // Adding 3 is adding 4 and taking off 1, so the quotient counts pages from 1 and the remainder
    // feeds from 0: 5 gives 8, hence page 2 and feed 1.
    LONG a = value + 3;
    // The page has to come first. Its set also moves ScanOrientation, so in the other order it
    // would undo the feed value. The feed set then works from the new DataOrientation.
    d.FindTagByName("PageOrientation")->SetLong(0, a / 4);
    d.FindTagByName("FeedOrientation")->SetLong(0, a % 4 + 1);
}

size_t SDKTagTotalOrientationC::GetParts(SDKTagBaseC *parts[kMaxParts])
{
    SDKDriverBaseC &d = Driver();
    // The two tags that hold the values, not the two views that SetLong goes through, which store
    // nothing themselves.
    parts[0] = d.m_tagDataOrientation;
    parts[1] = d.m_tagScanOrientation;
    return 2;
}
