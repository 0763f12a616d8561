// Resolution, preview, page-size and scan-area tags.
#include "std_fixture.h"

#include "ini_fixture.h"
#include "default_values.h"

#include <map>

namespace {

enum : WORD { kX = 282, kY = 283, kUseOldAffects = 5374, kPreviewResolution = 5373, kPreviewMode = 5411 };
enum : WORD { kPageSize = 1294, kDefaultPageSize = 1538, kXPosition = 286, kYPosition = 287, kWidth = 256 };

using R = SDKRationalC;

// Minimum, maximum and step of a choice, and its default.
struct RationalRange {
    R minimum, maximum, step, def;
    bool operator==(const RationalRange &o) const
    {
        return minimum == o.minimum && maximum == o.maximum && step == o.step && def == o.def;
    }
};
std::ostream &operator<<(std::ostream &os, const RationalRange &r)
{
    auto one = [&](const R &v) { os << v.num << "/" << v.den << " "; };
    one(r.minimum);
    one(r.maximum);
    one(r.step);
    one(r.def);
    return os;
}

RationalRange range_of(SDKTagBaseC &tag)
{
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    SDKChoiceAnyC &c = holder.Ref();
    EXPECT_EQ(c.GetFlags(), SDK_CHOICE_RANGE) << tag.GetName();
    return {c.GetRational(SDK_CHOICE_FIRST), c.GetRational(SDK_CHOICE_LAST), c.GetRational(SDK_CHOICE_STEP),
            c.GetRationalDefault(0)};
}

std::vector<R> rational_list(SDKTagBaseC &tag)
{
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    std::vector<R> out;
    for (LONG i = 0; i < holder.Ref().GetCount(); ++i)
        out.push_back(holder.Ref().GetRational(i));
    return out;
}

const char *kModule = "framework_stdtags_tests";

// Two models: 151 has pages of its own.
const SDKDefaultValueRowC kTwoModels[] = {
    SDKDefaultGroup(150),
    SDKDefaultText(3000, "Letter - 8.5 x 11 in,8 1/2 in,11 in"),
    SDKDefaultText(3001, "Letter - 8.5 x 11 in,8 1/2 in,11 in"),
    SDKDefaultText(3102, "8 1/2 in"),
    SDKDefaultGroup(151),
    SDKDefaultText(3000, "Legal - 8.5 x 14 in,8 1/2 in,14 in"),
    SDKDefaultText(3001, "Legal - 8.5 x 14 in,8 1/2 in,14 in"),
    SDKDefaultText(3002, "Half Letter,5 1/2 in,8 1/2 in"),
    SDKDefaultEnd(),
};

// Letter paper on a device with the pixel caps X 2400 and Y 1000.
const SDKDefaultValueRowC kCapped[] = {
    SDKDefaultGroup(150),
    SDKDefaultText(3001, "Letter - 8.5 x 11 in,8 1/2 in,11 in"),
    SDKDefaultNumber(3108, 2400),
    SDKDefaultNumber(3109, 1000),
    SDKDefaultEnd(),
};

// Saved settings by key, behind the callbacks of PIX_TAG_SAVE_FILEEX and
// PIX_TAG_RESTORE_FILEEX.
using Keys = std::map<std::string, std::string>;

LONG WINAPI keys_writer(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    (*static_cast<Keys *>(user))[key] = value;
    return 0;
}

LONG WINAPI keys_reader(LPCSTR, LPCSTR key, LPCSTR fallback, LPSTR buffer, LONG size, LPVOID user)
{
    const Keys &keys = *static_cast<const Keys *>(user);
    auto it = keys.find(key);
    lstrcpynA(buffer, it != keys.end() ? it->second.c_str() : fallback, int(size));
    return LONG(strlen(buffer));
}

std::vector<std::string> page_names(SDKDriverBaseC &d)
{
    std::vector<std::string> out;
    for (const SDKChoiceAsciiItemC &item : d.m_caps.pageSizes)
        out.push_back(item.text.Get());
    return out;
}

} // namespace

// ---- resolution ----

TEST_F(StdTest, YFollowsXInModeTwo)
{
    Start([](StdDriver &drv) {
        drv.m_caps.resolutions[SDK_RES_Y + SDK_KIND_GRAY].kind = 2;
        drv.m_caps.resolutions[SDK_RES_Y + SDK_KIND_GRAY].values.clear();
    });
    set_long(258, 8); // a gray image
    EXPECT_EQ(rational_list(d->m_yResolution), (std::vector<R>{R(100), R(200), R(300)}));
    EXPECT_EQ(get_rational(kY), R(200));
    set_rational(kX, 300, 1);
    EXPECT_EQ(get_rational(kY), R(300));
    set_rational(kY, 100, 1);
    EXPECT_EQ(get_rational(kX), R(100));
    EXPECT_EQ(get_rational(kY), R(100));

    // A bitonal image: Y mode 0, a Y set leaves X alone.
    set_long(258, 1);
    set_rational(kY, 150, 1);
    EXPECT_EQ(get_rational(kY), R(150));
    EXPECT_EQ(get_rational(kX), R(100));
    set_rational(kX, 250, 1);
    EXPECT_EQ(get_rational(kY), R(250));
    EXPECT_TRUE(d->m_xResolution.IsSaved());
}

TEST_F(StdTest, ResolutionChangesResetTheAreaWithUseOldAffects)
{
    Start();
    EXPECT_EQ(get_long(kUseOldAffects), 1);
    EXPECT_EQ(choices(kUseOldAffects), (Longs{0, 1}));
    EXPECT_FALSE(d->m_useOldAffects.IsSaved());
    for (LONG affects : {1, 0}) {
        SCOPED_TRACE(affects);
        set_long(kUseOldAffects, affects);
        d->m_xPositionInch.SetRational(0, R(2));
        d->m_imageLengthInch.SetRational(0, R(3));
        set_rational(kX, 300, 1);
        R expected = affects ? R(0) : R(2);
        EXPECT_EQ(d->m_xPositionInch.GetRational(0), expected);
        EXPECT_EQ(d->m_imageLengthInch.GetRational(0), affects ? R(11) : R(3));
    }
}

TEST_F(StdTest, ResolutionSetsOfOtherKindsFail)
{
    Start();
    d->m_caps.resolutions[SDK_RES_X + SDK_KIND_BITONAL].kind = 5;
    WORD n = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(kX), ptr(&n)), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(kY), ptr(&n)), 0);
    // A Y set of another kind takes the X choice: here the failure too.
    d->m_caps.resolutions[SDK_RES_Y + SDK_KIND_BITONAL].kind = 2;
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(kY), ptr(&n)), status_of(PIX_ERR_SOFTWARE));
}

TEST_F(StdTest, PreviewTags)
{
    PixLocTestSetTranslation("Fast", "Schnell");
    Start();
    EXPECT_EQ(d->m_previewSpeed.GetLong(0), 1);
    EXPECT_EQ(rational_list(d->m_previewResolution), (std::vector<R>{R(50)})); // bitonal
    EXPECT_EQ(choices(kPreviewMode), (Longs{1}));
    set_long(258, 8);
    EXPECT_EQ(rational_list(d->m_previewResolution), (std::vector<R>{R(75)}));
    EXPECT_EQ(choices(kPreviewMode), (Longs{2}));
    d->m_previewSpeed.SetLong(0, 0);
    EXPECT_EQ(rational_list(d->m_previewResolution), (std::vector<R>{R(0)}));
    EXPECT_EQ(choices(kPreviewMode), (Longs{0}));
    EXPECT_STREQ(d->m_previewSpeed.GetChoiceText(0, 0), "Normal");
    EXPECT_STREQ(d->m_previewSpeed.GetChoiceText(1, 0), "Schnell");
    EXPECT_TRUE(d->m_previewSpeed.IsSaved());
    EXPECT_TRUE(d->m_previewMode.IsSaved());
    EXPECT_FALSE(d->m_previewResolution.IsSaved());

    set_long(1681, 1234);
    ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(1681), 0), 0);
    EXPECT_EQ(get_long(1681), 1234);
}

// ---- page sizes ----

TEST_F(StdTest, PageDimensionsFollowTheOrientation)
{
    Start([](StdDriver &drv) { drv.fitsTurned = true; });
    EXPECT_EQ(page_names(*d), (std::vector<std::string>{"Letter - 8.5 x 11 in", "A4 - 210 x 297 mm", "Scanner's Maximum"}));
    EXPECT_EQ(get_ascii(kPageSize), "Letter - 8.5 x 11 in");
    EXPECT_EQ(DWORD(d->m_caps.pageSizes[0].value), 0x00020011u); // 17/2
    EXPECT_EQ(DWORD(d->m_caps.pageSizes[0].extra), 0x0001000Bu); // 11/1
    R width, length;
    d->m_pageSize.GetPageSize(&width, &length, false);
    EXPECT_EQ(width, R(17, 2));
    EXPECT_EQ(length, R(11));
    set_long(275, 2);
    d->m_pageSize.GetPageSize(&width, &length, false);
    EXPECT_EQ(width, R(11));
    EXPECT_EQ(length, R(17, 2));
    d->m_pageSize.GetPageSize(&width, nullptr, true); // DataOrientation 1
    EXPECT_EQ(width, R(17, 2));
    EXPECT_TRUE(d->m_pageSize.IsSaved());
    EXPECT_FALSE(d->m_defaultPageSize.IsSaved());
}

// The stored default name becomes the default item's text, listed or not.
TEST_F(StdTest, DefaultPageSizeNamesTheDefault)
{
    ini_set(kModule, "DefaultPageSize", "Tabloid");
    Start();
    EXPECT_EQ(get_ascii(kDefaultPageSize), "Tabloid");
    EXPECT_EQ(get_ascii(kPageSize), "Tabloid");
    R width(9), length(9);
    d->m_pageSize.GetPageSize(&width, &length, false);
    EXPECT_EQ(width, R(0));
    EXPECT_EQ(length, R(0));
}

TEST_F(StdTest, DefaultPageSizeIsKeptPerModule)
{
    Start();
    auto stored = [] {
        char text[128] = {0};
        GetPrivateProfileStringA(kModule, "DefaultPageSize", "(none)", text, sizeof text, "SETSCAN.INI");
        return std::string(text);
    };
    set_ascii(kDefaultPageSize, "A4 - 210 x 297 mm");
    EXPECT_EQ(stored(), "A4 - 210 x 297 mm");
    d->m_modelIndex = -1;
    d->m_defaultPageSize.SetAscii("Letter - 8.5 x 11 in");
    EXPECT_EQ(d->m_defaultPageSize.UserGetAscii(), std::string("Letter - 8.5 x 11 in"));
    EXPECT_EQ(stored(), "A4 - 210 x 297 mm");
    // A text from outside cannot add keys or sections.
    d->m_modelIndex = 150;
    d->m_defaultPageSize.SetAscii("A4\r\n[Evil]\r\nKey=1");
    EXPECT_EQ(stored(), "A4[Evil]Key=1");
    char evil[16] = {0};
    EXPECT_EQ(GetPrivateProfileStringA("Evil", "Key", "", evil, sizeof evil, "SETSCAN.INI"), 0u);
}

// The model of the selected Config_1 entry chooses the page-size list.
TEST_F(StdTest, DefaultPageSizeRebuildsTheListForAnotherModel)
{
    std_setup().table = kTwoModels;
    Start();
    EXPECT_EQ(page_names(*d), (std::vector<std::string>{"Letter - 8.5 x 11 in", "Scanner's Maximum"}));
    set_ascii(1537, "Model B on None");
    EXPECT_EQ(choice_count(kDefaultPageSize), 3);
    EXPECT_EQ(d->m_modelIndex, 151);
    EXPECT_EQ(page_names(*d), (std::vector<std::string>{"Legal - 8.5 x 14 in", "Half Letter", "Scanner's Maximum"}));
    d->m_caps.pageSizes[0].text.Set("Marker");
    choice_count(kDefaultPageSize);
    EXPECT_EQ(page_names(*d)[0], "Marker"); // the same model: not built again
    set_ascii(1537, "Model A on None");
    choice_count(kDefaultPageSize);
    EXPECT_EQ(d->m_modelIndex, 150);
    EXPECT_EQ(page_names(*d)[0], "Letter - 8.5 x 11 in");
}

TEST_F(StdTest, PageSizeChangesResetTheArea)
{
    Start();
    d->m_xPositionInch.SetRational(0, R(2));
    d->m_imageWidthInch.SetRational(0, R(3));
    set_ascii(kPageSize, "A4 - 210 x 297 mm");
    EXPECT_EQ(get_ascii(kPageSize), "A4 - 210 x 297 mm");
    EXPECT_EQ(d->m_xPositionInch.GetRational(0), R(0));
    EXPECT_EQ(d->m_imageWidthInch.GetRational(0), R(17, 2));
}

// ---- scan area in inches ----

TEST_F(StdTest, InchAreaFollowsTheAxisLimits)
{
    Start();
    EXPECT_EQ(range_of(d->m_xPositionInch), (RationalRange{R(0), R(15, 2), R(0), R(0)}));
    EXPECT_EQ(range_of(d->m_yPositionInch), (RationalRange{R(0), R(10), R(0), R(0)}));
    d->m_xPositionInch.SetRational(0, R(2));
    EXPECT_EQ(range_of(d->m_imageWidthInch), (RationalRange{R(1), R(13, 2), R(0), R(13, 2)}));
    for (SDKTagBaseC *tag : {(SDKTagBaseC *)&d->m_xPositionInch, (SDKTagBaseC *)&d->m_imageLengthInch}) {
        EXPECT_TRUE(tag->IsSaved());
        EXPECT_FALSE(tag->IsSticky());
        EXPECT_EQ(tag->m_iIndexCount, 2);
    }
}

TEST_F(StdTest, InchSizesAreCutToThePixelCaps)
{
    std_setup().table = kCapped;
    Start([](StdDriver &drv) { drv.axisMaximum[1] = R(14); });
    set_rational(kX, 300, 1);
    set_rational(kY, 250, 1);
    EXPECT_EQ(range_of(d->m_imageWidthInch), (RationalRange{R(1), R(8), R(0), R(14)}));
    set_long(276, 2); // the width now lies along the device's Y direction
    EXPECT_EQ(SDKAreaParity(*d, 1), 0);
    EXPECT_EQ(range_of(d->m_imageWidthInch), (RationalRange{R(1), R(4), R(0), R(14)}));
}

TEST_F(StdTest, InchTextsFollowTheUnits)
{
    Start();
    EXPECT_STREQ(d->m_imageWidthInch.GetValueText(0, 0), "8 1/2\"");
    d->m_xPositionInch.SetRational(0, R(2));
    EXPECT_STREQ(d->m_xPositionInch.GetValueText(0, 0), "2\"");
    EXPECT_STREQ(d->m_imageWidthInch.GetValueText(0, 0), "6 1/2\""); // read inside the room left
    set_long(296, 2);
    EXPECT_STREQ(d->m_xPositionInch.GetValueText(0, 0), "5.08cm");
    set_long(296, 0); // pixels: the pixel twin's text at 200 dpi
    EXPECT_STREQ(d->m_xPositionInch.GetValueText(0, 0), "400");
    d->m_xPositionInch.SetValueText("300", 0);
    EXPECT_EQ(d->m_xPositionInch.GetRational(0), R(3, 2));

    // The text goes into element 0 whatever the element.
    set_long(296, 1);
    d->m_imageWidthInch.SetLength(2);
    d->m_imageWidthInch.SetRational(1, R(5));
    d->m_imageWidthInch.SetValueText("3", 0);
    EXPECT_EQ(d->m_imageWidthInch.GetRational(0), R(3));
    EXPECT_EQ(d->m_imageWidthInch.GetRational(1), R(5));
}

// A restore checks each version by the room that version leaves: Window 0's
// own length, which a set with both sides selected leaves at the page, comes
// back beside the offset of the sides, and a save right after the restore
// writes what was saved.
TEST_F(StdTest, RestoredSizesAreCheckedByTheirOwnVersion)
{
    Start([](StdDriver &drv) { drv.m_caps.scanTypeBits = 0x100; }); // front and back
    d->m_yPositionInch.SetRational(0, R(1));
    d->m_imageLengthInch.SetRational(0, R(3));
    Keys saved, again;
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(keys_writer)), ptr(&saved)), 0);
    EXPECT_EQ(saved["YPositionInch(1)(0)"], "1");
    EXPECT_EQ(saved["ImageLengthInch(1)(0)"], "3");
    EXPECT_EQ(saved["ImageLengthInch(0)(0)"], "11");
    // A longer page in between (the driver's extent stands for the page).
    d->axisMaximum[0] = R(14);
    set_ascii(kPageSize, "A4 - 210 x 297 mm");
    EXPECT_EQ(d->m_imageLengthInch.GetRational(0), R(14)) << "the area put to the page";
    d->axisMaximum[0] = R(11);
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(keys_reader)), ptr(&saved)), 0);
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(keys_writer)), ptr(&again)), 0);
    for (const auto &k : saved)
        EXPECT_EQ(again[k.first], k.second) << k.first;
    EXPECT_EQ(d->m_imageLengthInch.GetRational(0), R(3)) << "both sides selected: the front";

    // A length beyond the room of its own version is still not taken.
    saved["ImageLengthInch(0)(0)"] = "12";
    saved["ImageLengthInch(1)(0)"] = "21/2";
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(keys_reader)), ptr(&saved)), 0);
    again.clear();
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(keys_writer)), ptr(&again)), 0);
    EXPECT_EQ(again["ImageLengthInch(0)(0)"], "11");
    EXPECT_EQ(again["ImageLengthInch(1)(0)"], "3");
}

// ---- scan area in pixels ----

TEST_F(StdTest, PixelTagsAreViewsOfTheInchTags)
{
    Start();
    set_rational(kX, 300, 1);
    set_long(kXPosition, 600, 3); // any element: element 0 of the inch tag
    EXPECT_EQ(d->m_xPositionInch.GetRational(0), R(2));
    EXPECT_EQ(get_long(kXPosition), 600);
    EXPECT_EQ(d->m_xPosition.DriverGetLong(0), 600 + StdDriver::kOriented);
    set_rational(kX, 200, 1);
    set_long(kXPosition, 300);
    EXPECT_EQ(d->m_xPositionInch.GetRational(0), R(3, 2));

    // Defaults and the save stack of a pixel tag are those of its inch tag.
    d->m_imageWidthInch.SetRational(0, R(2));
    d->m_imageWidth.SaveValue();
    d->m_imageWidthInch.SetRational(0, R(3));
    d->m_imageWidth.RestoreValue();
    EXPECT_EQ(d->m_imageWidthInch.GetRational(0), R(2));
    ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(kWidth), 0), 0);
    EXPECT_EQ(d->m_imageWidthInch.GetRational(0), R(7)); // the room right of 3/2 in
    EXPECT_FALSE(d->m_imageWidth.IsSaved());
    EXPECT_FALSE(d->m_imageWidth.IsSticky());
}

// A pixel write of what the pixel tag reads at the resolution in force
// (brought into its steps) keeps the measure, so that it reads as before at
// every resolution; any other count becomes its pixels at that resolution.
TEST_F(StdTest, PixelWritesKeepAMeasureThatComesToThem)
{
    Start();
    const R a4(1050, 127); // 210 mm
    for (LONG dpi : {300, 250}) {
        SCOPED_TRACE(dpi);
        set_rational(kX, dpi, 1);
        ASSERT_EQ(get_rational(kX), R(dpi));
        d->m_imageWidthInch.SetRational(0, a4);
        set_long(kWidth, get_long(kWidth));
        EXPECT_EQ(d->m_imageWidthInch.GetRational(0), a4);
    }
    set_long(kWidth, 1996); // 300 + 106 steps of 16
    EXPECT_EQ(d->m_imageWidthInch.GetRational(0), R(1996, 250));
    EXPECT_EQ(get_long(kWidth), 1996);
}

TEST_F(StdTest, PixelChoicesFollowThePixelLimits)
{
    std_setup().table = kCapped;
    Start();
    EXPECT_EQ(choices(kXPosition), (Longs{0, 2256, 8}));
    EXPECT_EQ(get_default(kXPosition), 0);
    d->pixelMinimum = 304; // a minimum on the pixel step, as pixel limits answer it
    EXPECT_EQ(choices(kWidth), (Longs{304, 2400, 16}));
    EXPECT_EQ(get_default(kWidth), 2400);
    d->m_caps.widthChoice = 0;
    EXPECT_EQ(choices(kWidth), (Longs{304, 2560, 16}));
}

// A step, an alignment or a resolution of 0 counts as 1.
TEST_F(StdTest, ZeroStepsAndResolutionsCountAsOne)
{
    std_setup().table = kCapped;
    Start([](StdDriver &drv) {
        drv.pixelStep = 0;
        drv.pixelAlignment = 0;
        drv.m_caps.resolutions[SDK_RES_X].values[1] = R(0); // X may be 0
    });
    EXPECT_EQ(choices(kXPosition), (Longs{0, 2250, 1}));
    EXPECT_EQ(choices(kWidth), (Longs{300, 2400, 1}));
    set_rational(kX, 0, 1);
    set_long(kXPosition, 5);
    EXPECT_EQ(d->m_xPositionInch.GetRational(0), R(5));
    EXPECT_EQ(range_of(d->m_imageWidthInch).maximum, R(7, 2)); // the room, under the cap of 2400 in
}
