// The driver's own scan area is the one the feeder holds and delivers: a
// duplex sheet scanned after ImagingProfile.dll's snapshot has the area set
// at Window 0 on both sides, and after an offset and a turn the driver's
// own area versions, as a settings file holds them, are the feeder's, read
// through PixMain and scanned, also where the feeder is told of the turn by
// the driver's own rules only.
#include <cstdlib>

#include "settings_stores.h"

namespace {

constexpr WORD kWindow = 1690;

// A measure of a settings file: numerator and denominator ("17/2", "11").
struct Measure {
    LONG num = -1, den = 1;
};

Measure measure_of(const Entries &m, const std::string &key)
{
    Measure r;
    auto it = m.find(key);
    if (it == m.end())
        return r;
    r.num = atol(it->second.c_str());
    const size_t slash = it->second.find('/');
    r.den = slash == std::string::npos ? 1 : atol(it->second.c_str() + slash + 1);
    return r;
}

// One area tag as the driver keeps it (its inch tag, saved under the
// flatbed name) and as the feeder keeps it (the pixel tag of its own).
struct AreaTag {
    const char *pixels, *inches;
};
const AreaTag kAreaTags[] = {
    {"XPosition", "XPositionInch"},
    {"YPosition", "YPositionInch"},
    {"ImageWidth", "ImageWidthInch"},
    {"ImageLength", "ImageLengthInch"},
};

class OwnArea : public SettingsStores {
protected:
    // A snapshot as its host takes one: create, Init, Uninit, Release.
    void snapshot()
    {
        IDadSDKDriverC *callback = nullptr;
        ASSERT_EQ(hooks.initDriver(&callback), 0) << "the driver's callback object";
        IDadImagingProfile *p = nullptr;
        ASSERT_EQ(createProfile(&p), S_OK);
        EXPECT_EQ(p->Init(callback), 0);
        EXPECT_EQ(p->Uninit(), 0);
        EXPECT_EQ(p->Release(), 0u);
        callback->Release();
    }

    // Both sides of one sheet from the feeder.
    std::vector<Scanned> scan_duplex()
    {
        std::vector<Scanned> sides;
        HostSettings settings;
        settings.place = HOST_PLACE_FEEDER;
        settings.duplex = true;
        settings.pages = 1;
        HostScanFailure failure;
        pipe.keepBytes = false;
        const LONG before = hooks.images(0, nullptr);
        const LONG status = host_scan(
            driver, settings, pipe,
            [&](const HostPage &page) {
                Scanned s;
                s.page = page;
                sides.push_back(s);
                return true;
            },
            &failure);
        EXPECT_EQ(status, 0) << host_message_name(failure.message) << " failed with " << failure.status;
        EXPECT_EQ(hooks.images(before, nullptr), before + 2) << "both sides delivered";
        for (size_t i = 0; i < sides.size(); ++i)
            hooks.images(before + LONG(i), &sides[i].image);
        return sides;
    }

    // The driver's own area of each side's window, in pixels at `res`, is
    // the feeder's; PixMain reads it and the page scanned next is it.
    void one_area(LONG res, LONG width, LONG length, const char *when)
    {
        SCOPED_TRACE(when);
        const Entries m = save(Store::Callbacks, "");
        for (const char *window : {"(1)", "(-1)"}) {
            for (const AreaTag &a : kAreaTags) {
                SCOPED_TRACE(std::string(a.pixels) + window);
                const Measure own = measure_of(m, std::string(a.inches) + "_flatbed" + window);
                const Measure feeder = measure_of(m, std::string(a.pixels) + window);
                ASSERT_GE(own.num, 0) << "the driver's own version saved";
                ASSERT_GE(feeder.num, 0) << "the feeder's version saved";
                EXPECT_EQ(own.num * res, feeder.num * own.den)
                    << "the driver's own " << own.num << "/" << own.den << " in, the feeder's " << feeder.num
                    << " px at " << res << " dpi";
            }
        }
        EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), width);
        EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), length);
        const Scanned g = scan();
        EXPECT_EQ(g.image.unit, kFeeder);
        EXPECT_EQ(g.page.width, width) << "the page's width";
        EXPECT_EQ(g.page.length, length) << "the page's length";
    }
};

// The snapshot gives the feeder its Window back, so the area set at Window
// 0 reaches the back of the sheet as well as the front.
TEST_F(OwnArea, BothSidesOfASheetAfterASnapshot)
{
    at(kOnFeeder);
    set_dpi(150);
    set(ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 1);
    ASSERT_NO_FATAL_FAILURE(snapshot());
    EXPECT_EQ(get(kWindow), 0) << "the Window the application reads";
    set(ISIS_TAG_XPOSITION, 75);
    set(ISIS_TAG_YPOSITION, 150);
    set(ISIS_TAG_IMAGE_WIDTH, 450);
    set(ISIS_TAG_IMAGE_LENGTH, 300);
    EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), 450);
    EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), 300);
    const std::vector<Scanned> sides = scan_duplex();
    ASSERT_EQ(sides.size(), 2u);
    for (const Scanned &s : sides) {
        SCOPED_TRACE(s.page.back ? "the back" : "the front");
        EXPECT_EQ(s.page.width, 450);
        EXPECT_EQ(s.page.length, 300);
        EXPECT_EQ(s.image.width, 450) << "the image the feeder delivered";
        EXPECT_EQ(s.image.length, 300) << "the image the feeder delivered";
    }
    EXPECT_TRUE(sides[1].page.back);
}

// On Letter at 300 dpi: an offset, a turn, and an offset of the turned
// area. The turn reaches the feeder first as PixMain routes it, or, where
// the feeder refuses the routed set once, from the driver's own rules.
TEST_F(OwnArea, DriversAreaIsTheFeedersAfterAnOffsetAndATurn)
{
    const struct {
        const char *name;
        LONG place;
        bool refusedOnce;
    } rows[] = {
        {"Main Scanner", kOnFeeder, false},
        {"Auto", kAuto, false},
        {"Main Scanner, the routed turn refused once", kOnFeeder, true},
        {"Auto, the routed turn refused once", kAuto, true},
    };
    char turnSet[48];
    snprintf(turnSet, sizeof turnSet, "feeder.DrvSend 0x%x 0x%x", unsigned(PIX_TAG_SET_LONG),
             unsigned(ISIS_TAG_DATA_ORIENTATION));
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        set(ISIS_TAG_DOCUMENT_PLACE, r.place);
        set_dpi(300);
        set_text(ISIS_TAG_PAGE_SIZE, kLetter);
        set(ISIS_TAG_XPOSITION, 100);
        one_area(300, 2450, 3300, "XPosition 100");
        if (r.refusedOnce)
            hooks.fail(turnSet, 1, PIX_ERR_DEVICE_BUSY);
        set(ISIS_TAG_DATA_ORIENTATION, 2);
        hooks.clearFailures();
        EXPECT_EQ(get(ISIS_TAG_XPOSITION), 0);
        one_area(300, 3300, 2550, "then DataOrientation 2");
        set(ISIS_TAG_XPOSITION, 100);
        one_area(300, 3200, 2550, "then XPosition 100 of the turned area");
    }
}

} // namespace
