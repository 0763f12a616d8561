// Window, side and unit tags: the choices their rows name and the operations
// of their classes.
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
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return holder.Ref().GetLong(index);
}

} // namespace

namespace sdkstd {

bool HasBackSide(SDKDriverBaseC &d) { return (d.m_caps.scanTypeBits & kBackSideScanTypes) != 0; }
bool IsUnitNotPixels(SDKDriverBaseC &d) { return SDKStdValue(d.m_tagUnits, SDK_UNIT_PIXELS) != SDK_UNIT_PIXELS; }

void ChoiceWindow(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // With a back side the choice runs from -1 to 1 in steps of 1 and defaults to 0, both sides.
    // Without one, 0 is the single value offered.
    if (HasBackSide(d))
        SDKStdAttachRange(holder, -1, 1, 1, 0);
    else
        SDKStdAttachValue(holder, 0);
}

void ChoiceWindowCountFront(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The highest window number is the front count: a last entry of 1 gives the range 1 to 1. A
    // one-sided driver's single 0 is raised to 1, so the range is not empty.
    LONG n = choice_entry(d.m_tagWindow, SDK_CHOICE_LAST, 1);
    SDKStdAttachRange(holder, 1, n < 1 ? 1 : n, 1, 1);
}

void ChoiceWindowCountBack(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // Back windows are numbered downwards from -1, so the first entry is negated: -1 gives 1, and
    // -3 would give 3.
    LONG n = -choice_entry(d.m_tagWindow, SDK_CHOICE_FIRST, -1);
    SDKStdAttachRange(holder, 1, n < 1 ? 1 : n, 1, 1);
}

void ChoiceSubWindowCount(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    LONG n = choice_entry(d.m_tagSubWindow, SDK_CHOICE_LAST, 0);
    SDKStdAttachRange(holder, 0, n < 0 ? 0 : n, 1, 0);
}

} // namespace sdkstd

// The SubWindow reset is a plain set: it has no rules to pass.
void SDKTagWindowC::SetLong(LONG index, LONG value)
{
    // The window is stored first. If that set raises, the settings area keeps its value.
    SDKTagLongC::SetLong(index, value);
    if (SDKTagBaseC *sub = Driver().m_tagSubWindow)
        sub->UserSetLong(0, 0);
}

const char *SDKTagWindowC::GetChoiceText(LONG index, LONG)
{
    static char text[SDK_TEMP_BUFFER_SIZE];
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    LONG v = choice.GetLong(index);
    // The count is tested before the value because the single entry of a one-sided driver is 0,
    // which would otherwise read "Both". In longer choices, 2 reads "Front Window 2" and -2 reads
    // "Back Window 2".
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
    static char text[SDK_TEMP_BUFFER_SIZE];
    SDKChoiceHolderC holder;
    GetChoice(holder);
    // The index is a position in the choice, so the number shown comes from the entry found there.
    LONG v = holder.Ref().GetLong(index);
    if (v == 0)
        SDKStdFormatText(this, text, sizeof text, "Scan Area");
    else
        SDKStdFormatText(this, text, sizeof text, "Settings Area %d", int(v));
    return text;
}
