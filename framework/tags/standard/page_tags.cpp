// Page-size tags: the choices their rows name and the operations of their
// classes.
#include "page_tags.h"

#include "ini_file.h"
#include "standard_private.h"

#include <atomic>
#include <string>
#include <utility>

namespace {

constexpr const char *kDefaultPageSizeKey = "DefaultPageSize";
constexpr DWORD kNameSize = 128; // names of up to 127 characters
constexpr LONG kChoiceIsList = SDK_CHOICE_LIST;

// The model for which DefaultPageSize last had the list built, process-wide.
std::atomic<LONG> g_pageListModel{0};

void attach_page_list(SDKChoiceHolderC &holder, SDKDriverBaseC &d)
{
    const SDKCapabilitiesC &c = d.m_caps;
    holder.Attach(new SDKChoiceAsciiListC(LONG(c.pageSizes.size()), c.pageSizes.data(), c.defaultPage));
}

} // namespace

DWORD SDKPackMeasure(const SDKRationalC &inches) { return (DWORD(inches.num) & 0xFFFF) | (DWORD(inches.den) & 0xFFFF) << 16; }

SDKRationalC SDKUnpackMeasure(DWORD packed) { return SDKRationalC(LONG(packed & 0xFFFF), LONG(packed >> 16)); }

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
    if (d.m_modelIndex != g_pageListModel) {
        g_pageListModel = d.m_modelIndex;
        d.GetPageSizeList();
    }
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
    SDKChoiceHolderC holder;
    GetChoice(holder);
    LONG value = 0, extra = 0;
    if (holder.Ref().GetFlags() & kChoiceIsList)
        value = holder.Ref().FindAscii(GetAscii(), &extra);
    SDKTagBaseC *orientation = data ? d.m_tagDataOrientation : d.m_tagScanOrientation;
    if (orientation && orientation->GetLong(0) % 2 == 0)
        std::swap(value, extra);
    if (width)
        *width = SDKUnpackMeasure(DWORD(value));
    if (length)
        *length = SDKUnpackMeasure(DWORD(extra));
}

// A driver without a selected model (-1) writes nothing.
void SDKTagDefaultPageSizeC::SetAscii(const char *text)
{
    SDKTagAsciiC::SetAscii(text);
    SDKDriverBaseC &d = Driver();
    if (d.m_modelIndex != -1)
        SDKIniWriteString(d.m_moduleName, kDefaultPageSizeKey, text ? text : "", SDK_SETSCAN_INI);
}
