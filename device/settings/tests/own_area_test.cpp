// The driver's own scan area is the one the feeder holds and delivers: a
// duplex sheet scanned after ImagingProfile.dll's snapshot has the area set
// at Window 0 on both sides.
#include "one_truth_fixture.h"

namespace {

constexpr WORD kWindow = 1690;

class OwnArea : public OneTruth {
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

} // namespace
