// The driver's page-size list: built from the model's section of the
// default-value table, read by the PageSize and DefaultPageSize tags.
#include "driver_base.h"

#include "default_values.h"
#include "resolution_tags.h"
#include "text_forms.h"

#include <string>

namespace {

constexpr LONG kDefaultPageKey = 3000; // the model's default page
constexpr LONG kFirstPageKey = 3001;   // the pages, up to the first empty text
constexpr const char *kLetter = "Letter - 8.5 x 11 in,8 1/2 in,11 in";
constexpr const char *kScannersMaximum = "Scanner's Maximum";

// A measure of the table, in inches; a pixel measure at `reference`.
SDKRationalC measure(const std::string &text, LONG reference)
{
    return SDKTextToInches(text.c_str(), SDK_UNIT_INCHES, SDKRationalC(reference ? reference : 1));
}

// "name,width,length": the name, the packed width and the packed length.
SDKChoiceAsciiItemC page_item(const char *text)
{
    constexpr LONG kReference = 200;
    std::string all = text ? text : "";
    size_t first = all.find(',');
    size_t second = first == std::string::npos ? std::string::npos : all.find(',', first + 1);
    std::string name = all.substr(0, first);
    std::string width = first == std::string::npos ? "" : all.substr(first + 1, second - first - 1);
    std::string length = second == std::string::npos ? "" : all.substr(second + 1);
    return SDKChoiceAsciiItemC(name.c_str(), LONG(SDKPackMeasure(measure(width, kReference))),
                               LONG(SDKPackMeasure(measure(length, kReference))));
}

} // namespace

void SDKDriverBaseC::GetPageSizeList()
{
    SDKDefaultValuesC table(GetDefaultValues(), m_modelIndex);
    SDKCapabilitiesC &c = m_caps;
    LONG n = 0;
    while (*table.GetString(kFirstPageKey + n, ""))
        ++n;
    if (n < 1)
        n = 1;
    std::vector<SDKChoiceAsciiItemC> pages;
    pages.reserve(size_t(n) + 1);
    for (LONG i = 0; i < n; ++i)
        pages.push_back(page_item(table.GetString(kFirstPageKey + i, kLetter)));
    c.defaultPage = page_item(table.GetString(kDefaultPageKey, kLetter));

    c.minWidthPixels = table.GetLong(3101, 0);
    c.minWidth = measure(table.GetString(3100, "0"), 0);
    c.maxWidthPixels = table.GetLong(3103, 0);
    c.maxWidth = measure(table.GetString(3102, "0"), 0);
    c.minLengthPixels = table.GetLong(3105, 0);
    c.minLength = measure(table.GetString(3104, "0"), 0);
    c.maxLengthPixels = table.GetLong(3107, 0);
    c.maxLength = measure(table.GetString(3106, "0"), 1);
    c.widthChoice = table.GetLong(3108, 0);
    c.lengthChoice = table.GetLong(3109, 0);

    pages.emplace_back(kScannersMaximum, LONG(SDKPackMeasure(c.maxWidth)), LONG(SDKPackMeasure(c.maxLength)));
    c.pageSizes.swap(pages);
}
