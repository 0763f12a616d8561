// The version, capability-code, filter and bar-code tags: the choices their
// rows name and the operations of their classes.
#include "filter_tags.h"

#include "pixmain.h"
#include "raise.h"
#include "standard_private.h"

namespace {

constexpr LONG kShortChain = 55; // longest chain text that still takes the configured filter
// The type codes that the bar-code switch stands for.
constexpr LONG kBarcodeCodes[] = {4, 3, 15, 12, 18, 1, 14, 13, 2, 21, 22};
// The codes of the bar-code switch in ascending order, with 0 for a free element and 8 added. Code
// 8 can be listed, but the switch neither adds nor removes it and does not read 1 because of it.
constexpr LONG kBarcodeTypeChoices[] = {0, 1, 2, 3, 4, 8, 12, 13, 14, 15, 18, 21, 22};

// A tag the driver does not have counts as off.
bool switch_on(SDKTagBaseC *tag) { return tag && tag->GetLong(0) != 0; }
void switch_off(SDKTagBaseC *tag)
{
    if (tag)
        tag->SetLong(0, 0);
}

// The setters below test this before they start a configuration on a value of 1.
bool bulk(SDKDriverBaseC &d) { return d.m_bulkLoading; }

// The attribute obliges SDKNotSupported to leave by raising; a return from here would be undefined
// behaviour.
[[noreturn]] void configuration_not_built(const char *what) { SDKNotSupported(what); }

bool any_barcode_listed(SDKDriverBaseC &d)
{
    for (LONG code : kBarcodeCodes)
        if (SDKBarcodeTypeListed(d, code))
            return true;
    return false;
}

} // namespace

namespace sdkstd {

void ChoiceVersion(SDKTagBaseC &, SDKDriverBaseC &, SDKChoiceHolderC &holder)
{
    // Built once, on the first call, and kept for the life of the program.
    static const SDKChoiceAsciiItemC item(SDKGetVersionString(), 0, 0);
    holder.Attach(new SDKChoiceAsciiListC(1, &item, item));
}

// 3 with software thresholding; else the two-bit description code with the
// axis bit of a rotating device.
void ChoiceCapabilityCode(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    const SDKCapabilitiesC &c = d.m_caps;
    LONG code = 3;
    // Only the lowest bit of the capability code survives the doubling and the mask: 1 gives 2, or
    // 3 with the axis bit, and 2 gives 0.
    if (!c.softwareThresholding)
        code = ((c.capabilityCode * 2) & 3) + (c.orientationSupport && c.axisMode == 1 ? 1 : 0);
    SDKStdAttachValue(holder, code);
}

void ChoiceBarcodeTypes(SDKTagBaseC &, SDKDriverBaseC &, SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceLongListC(LONG(sizeof kBarcodeTypeChoices / sizeof kBarcodeTypeChoices[0]),
                                         kBarcodeTypeChoices, 0));
}

} // namespace sdkstd

bool SDKBarcodeTypeListed(SDKDriverBaseC &d, LONG code)
{
    SDKTagBaseC *types = d.m_tagBarcodeTypes;
    // Code 0 marks a free element, so it is not reported as a listed type.
    if (!types || code == 0)
        return false;
    for (LONG i = 0; i < types->GetLength(); ++i)
        if (types->GetLong(i) == code)
            return true;
    return false;
}

// Added in the first free element, else at a new last element; removed with
// the later elements moving up and the last becoming free.
void SDKBarcodeTypeSet(SDKDriverBaseC &d, LONG code, bool on)
{
    SDKTagBaseC *types = d.m_tagBarcodeTypes;
    // Leaving when the list already agrees keeps a code from being added twice and means that a
    // removal below has an entry to find.
    if (!types || on == SDKBarcodeTypeListed(d, code))
        return;
    LONG n = types->GetLength();
    if (on) {
        for (LONG i = 0; i < n; ++i) {
            if (types->GetLong(i) == 0) {
                types->SetLong(i, code);
                return;
            }
        }
        // The list must grow before element n can be written.
        types->SetLength(n + 1);
        types->SetLong(n, code);
        return;
    }
    LONG i = 0;
    while (i < n && types->GetLong(i) != code)
        ++i;
    // Removing 3 from 4, 3, 15, 0 moves 15 and 0 up and clears the last element, which leaves 4,
    // 15, 0, 0. The length stays the same.
    for (; i + 1 < n; ++i)
        types->SetLong(i, types->GetLong(i + 1));
    if (n > 0)
        types->SetLong(n - 1, 0);
}

void SDKTagFilterChainEnabledC::SetLong(LONG index, LONG value)
{
    // The switch is stored before the configure tag is set, so it already reads as set when the
    // configuration starts.
    SDKTagLongC::SetLong(index, value);
    SDKDriverBaseC &d = Driver();
    // A chain length of 55 still goes on to the configuration; 56 stops here with only the switch
    // stored.
    if (value != 1 || bulk(d) || !d.m_tagFilterChain || d.m_tagFilterChain->GetLength() > kShortChain)
        return;
    if (SDKTagBaseC *configure = d.FindTagNE(ISIS_TAG_FILTER_CONFIGURE))
        configure->SetLong(0, 1);
}

void SDKTagFilterConfigureC::SetLong(LONG index, LONG value)
{
    // The configuration runs before the store, so an exception from it leaves the stored value as
    // it was.
    if (value == 1 && !bulk(Driver()))
        Driver().ConfigureFilters(Driver().GetOwnerWindow());
    SDKTagLongC::SetLong(index, value);
}

LONG SDKTagAnyFilterEnabledC::GetLong(LONG index)
{
    SDKDriverBaseC &d = Driver();
    // The tag's own stored value counts only when all three switches are off.
    if (switch_on(d.m_tagBarcodeEnabled) || switch_on(d.m_tagFilterChainEnabled) || switch_on(d.m_tagPatchcodeEnabled))
        return 1;
    return SDKTagLongC::GetLong(index);
}

void SDKTagAnyFilterEnabledC::SetLong(LONG index, LONG value)
{
    SDKDriverBaseC &d = Driver();
    // Outside bulk loading a 1 is not stored here; it is handed to the dialog tag, and this tag
    // reads 1 once a filter switch is on. The cached tag is preferred to the search by name.
    if (value == 1 && !bulk(d)) {
        SDKTagBaseC *dialog = d.m_tagAnyFilterConfigureDlg ? d.m_tagAnyFilterConfigureDlg
                                                           : d.FindTagByNameNE("AnyFilterConfigureDlg");
        if (dialog)
            dialog->SetLong(0, 1);
        return;
    }
    // The switches have to be cleared as well, or GetLong would go on reading 1 after a set of 0.
    switch_off(d.m_tagBarcodeEnabled);
    switch_off(d.m_tagFilterChainEnabled);
    switch_off(d.m_tagPatchcodeEnabled);
    SDKTagLongC::SetLong(index, value);
}

LONG SDKTagCodeFiltersC::GetLong(LONG)
{
    SDKDriverBaseC &d = Driver();
    return switch_on(d.m_tagBarcodeEnabled) || switch_on(d.m_tagPatchcodeEnabled) ? 1 : 0;
}

void SDKTagCodeFiltersC::SetLong(LONG index, LONG value)
{
    SDKDriverBaseC &d = Driver();
    // The error is raised before any switch or stored value changes.
    if (value == 1 && !bulk(d))
        configuration_not_built("code filter configuration");
    // Only 0 reaches the two switches, as a 1 does not tell which of them is meant.
    if (value == 0) {
        switch_off(d.m_tagBarcodeEnabled);
        switch_off(d.m_tagPatchcodeEnabled);
    }
    SDKTagLongC::SetLong(index, value);
}

LONG SDKTagBarcodeEnabledC::GetLong(LONG) { return any_barcode_listed(Driver()) ? 1 : 0; }

void SDKTagBarcodeEnabledC::SetLong(LONG, LONG value)
{
    SDKDriverBaseC &d = Driver();
    if (value == 1 && !bulk(d))
        configuration_not_built("bar-code filter configuration");
    // Off removes each of the eleven codes. On adds them all only when none is listed, so a
    // selection already made is kept; the eleven fit into the twelve elements of the default list.
    if (value == 0 || !any_barcode_listed(d))
        for (LONG code : kBarcodeCodes)
            SDKBarcodeTypeSet(d, code, value != 0);
}

void SDKTagBarcodeTypesC::SetDefaultOne()
{
    // The length comes first so that all twelve elements exist when they are cleared.
    SetLength(kElements);
    for (LONG i = 0; i < kElements; ++i)
        SDKTagLongC::SetLong(i, 0);
}
