// Resolution, preview, mode-limit and page-size tags: the choices their rows
// name and the operations of their classes.
#include "resolution_tags.h"

#include "ini_file.h"
#include "raise.h"
#include "scope.h"
#include "standard_private.h"
#include "trace.h"

#include <string>
#include <utility>

namespace {

constexpr LONG kRangeSet = 0;
constexpr LONG kListSet = 1;
constexpr LONG kFollowsX = 2; // a Y set: the Y resolution is the X resolution

LONG image_kind(SDKDriverBaseC &d)
{
    LONG kind = d.GetImageKind();
    return kind >= 0 && kind < SDK_KIND_COUNT ? kind : SDK_KIND_GRAY;
}

const SDKResolutionSetC &resolution_set(SDKDriverBaseC &d, LONG first) { return d.m_caps.resolutions[first + image_kind(d)]; }

// A range set holds default, minimum, maximum and step; a list set its
// default, then the values. Answers false for any other set.
bool attach_set(SDKChoiceHolderC &holder, const SDKResolutionSetC &set)
{
    const std::vector<SDKRationalC> &v = set.values;
    if (set.kind == kRangeSet && v.size() >= 4) {
        holder.Attach(new SDKChoiceRangeC(v[1], v[2], v[3], v[0]));
        return true;
    }
    if (set.kind == kListSet && !v.empty()) {
        holder.Attach(new SDKChoiceRationalListC(LONG(v.size() - 1), v.data() + 1, v[0]));
        return true;
    }
    return false;
}

bool follows_x(SDKDriverBaseC &d) { return resolution_set(d, SDK_RES_Y).kind == kFollowsX; }

SDKTagBaseC &x_resolution(SDKDriverBaseC &d) { return SDKStdRequired(d.m_tagXResolution); }

bool preview_fast(SDKDriverBaseC &d) { return SDKStdValue(d.m_tagPreviewSpeed, 0) != 0; }

} // namespace

bool SDKResolutionResetsArea(SDKDriverBaseC &d)
{
    return d.m_tagUseOldAffects && d.m_tagUseOldAffects->GetLong(0) != 0;
}

namespace sdkstd {

const SDKIdNameC kPreviewSpeedTexts[] = {{0, "Normal"}, {SDK_ID_OTHER, "Fast"}};

void ChoiceXResolution(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    if (!attach_set(holder, resolution_set(d, SDK_RES_X))) {
        SDKPrintf("XResolution: the X resolution set is neither a range nor a list");
        SDKRaise(PIX_ERR_SOFTWARE);
    }
}

void ChoiceYResolution(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    if (!attach_set(holder, resolution_set(d, SDK_RES_Y)))
        x_resolution(d).GetChoice(holder);
}

void ChoicePreviewResolution(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    SDKRationalC value = preview_fast(d) ? d.m_caps.previewResolution[image_kind(d)] : SDKRationalC(0, 1);
    holder.Attach(new SDKChoiceDisabledRationalC(value));
}

void ChoicePreviewMode(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    SDKStdAttachValue(holder, preview_fast(d) ? d.m_caps.previewMode[image_kind(d)] : 0);
}

// The current value is the only value; the default is 0.
void ChoiceModeLimit(SDKTagBaseC &tag, SDKDriverBaseC &, SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceCurrentLongC(&tag, 0, 1));
}

} // namespace sdkstd

void SDKTagXResolutionC::SetRational(LONG index, const SDKRationalC &value)
{
    if (m_bSetting)
        return;
    SDKFlagScopeC setting(m_bSetting, true);
    SDKTagRationalC::SetRational(index, value);
    SDKDriverBaseC &d = Driver();
    if (d.m_tagYResolution)
        d.m_tagYResolution->SetRational(index, value);
    if (SDKResolutionResetsArea(d))
        d.ResetAreaTags();
}

SDKRationalC SDKTagYResolutionC::GetRational(LONG index)
{
    SDKDriverBaseC &d = Driver();
    return follows_x(d) ? x_resolution(d).GetRational(index) : SDKTagRationalC::GetRational(index);
}

void SDKTagYResolutionC::SetRational(LONG index, const SDKRationalC &value)
{
    SDKTagRationalC::SetRational(index, value);
    SDKDriverBaseC &d = Driver();
    if (follows_x(d))
        x_resolution(d).SetRational(index, value);
    else if (SDKResolutionResetsArea(d))
        d.ResetAreaTags();
}

// ==== page sizes ====

namespace {

constexpr const char *kDefaultPageSizeKey = "DefaultPageSize";
constexpr DWORD kNameSize = 128; // names of up to 127 characters
constexpr LONG kChoiceIsList = SDK_CHOICE_LIST;

void attach_page_list(SDKChoiceHolderC &holder, SDKDriverBaseC &d)
{
    const SDKCapabilitiesC &c = d.m_caps;
    holder.Attach(new SDKChoiceAsciiListC(LONG(c.pageSizes.size()), c.pageSizes.data(), c.defaultPage));
}

} // namespace

namespace sdkstd {

void ChoicePageSize(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder) { attach_page_list(holder, d); }

// The model of the selected Config_1 entry chooses the list; the stored name
// becomes the text of its default item.
void ChoiceDefaultPageSize(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    if (SDKTagBaseC *config = d.FindTagByNameNE("Config_1")) {
        SDKChoiceHolderC entries;
        config->GetChoice(entries);
        if (entries.Ref().GetFlags() & kChoiceIsList)
            d.m_modelIndex = entries.Ref().FindAscii(config->GetAscii(), nullptr);
    }
    // Read again only for another model: the device layer may have set the
    // limits since.
    if (d.m_modelIndex != d.m_pageListModel)
        d.GetPageSizeList();
    char name[kNameSize] = {0};
    std::string fallback = d.m_caps.defaultPage.text.Get();
    SDKIniReadString(d.m_moduleName, kDefaultPageSizeKey, fallback.c_str(), name, kNameSize, SDK_SETSCAN_INI);
    d.m_caps.defaultPage.text.Set(name);
    attach_page_list(holder, d);
}

} // namespace sdkstd

void SDKTagPageSizeC::Initialize()
{
    SDKTagAsciiC::Initialize();
    Driver().GetPageSizeList();
}

void SDKTagPageSizeC::SetAscii(const char *text)
{
    SDKTagAsciiC::SetAscii(text);
    Driver().ResetAreaTags();
}

void SDKTagPageSizeC::GetPageSize(SDKRationalC *width, SDKRationalC *length, bool data)
{
    SDKDriverBaseC &d = Driver();
    SDKPageSizeOf(this, data ? d.m_tagDataOrientation : d.m_tagScanOrientation, width, length);
}

// A driver without a selected model (-1) writes nothing.
void SDKTagDefaultPageSizeC::SetAscii(const char *text)
{
    SDKTagAsciiC::SetAscii(text);
    SDKDriverBaseC &d = Driver();
    if (d.m_modelIndex != -1)
        SDKIniWriteString(d.m_moduleName, kDefaultPageSizeKey, text ? text : "", SDK_SETSCAN_INI);
}
