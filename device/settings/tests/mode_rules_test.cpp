// The colour mode and the feeder's image settings: ModeUI's modes per
// place, what a mode sends to the feeder, the feeder's state read back,
// brightness, contrast, orientation and direction in step both ways.
#include "combined_fixture.h"

#include <functional>

#include "unit_messages.h"

namespace {

const DOV_TEST_CHOICE kNoChoices = {DOV_CHOICE_LIST, 0, nullptr, {}, {}, {}, {}};

class ModeRules : public CombinedTest {
protected:
    std::string feeder_dither()
    {
        char text[256] = {0};
        EXPECT_EQ(DadUnit::TagGetAscii(feeder(), ISIS_TAG_DITHER, sizeof text, text), 0);
        return text;
    }
    void set_dither(const char *text) { ASSERT_EQ(DadUnit::TagSetAscii(feeder(), ISIS_TAG_DITHER, text), 0); }
    // The feeder's side changed: a shared tag set to a new value runs the rules with NULL.
    void feeder_changed()
    {
        LONG brightness = get_long(ISIS_TAG_BRIGHTNESS);
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_BRIGHTNESS), brightness == 100 ? 101 : 100), 0);
    }
    struct Offered {
        std::vector<LONG> values;
        LONG def;
    };
    static Offered offered(SDKTagBaseC &t)
    {
        SDKChoiceHolderC holder = t.Choice();
        Offered o{{}, holder.Ref().GetLongDefault(0)};
        for (LONG i = 0, n = holder.Ref().GetCount(); i < n; ++i)
            o.values.push_back(holder.Ref().GetLong(i));
        return o;
    }
    // A range's first and last value and its default.
    static std::vector<LONG> range(SDKTagBaseC &t)
    {
        SDKChoiceHolderC holder = t.Choice();
        SDKChoiceAnyC &c = holder.Ref();
        return {c.GetLong(0), c.GetLong(c.GetCount() - 1), c.GetLongDefault(0)};
    }
    void mode(LONG value) { tag("ModeUI").SetLongCheck(0, value); }
    LONG read(const char *name) { return tag(name).GetLong(0); }
    // Runs `inside` while a settings dialog with `flags` is open, then cancels it.
    void inside_dialog(DWORD flags, std::function<void()> inside)
    {
        bool ran = false;
        harness.SetScript([&](HWND dialog, const std::string &) {
            ran = true;
            inside();
            PressButton(dialog, IDCANCEL);
        });
        EXPECT_EQ(driver().RunSetDialog(nullptr, flags), 0);
        harness.SetScript([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
        EXPECT_TRUE(ran);
    }
};

// The modes follow what the feeder can do (SamplesPerPixel {1, 3},
// BitsPerSample {1, 8}, two dithers, kinds 1 to 4, colour detection) and
// its ModeLimit, read at the start.
TEST_F(ModeRules, ModeUIOffersWhatTheFeederAndItsModeLimitAllow)
{
    const struct {
        LONG limit, place;
        std::vector<LONG> modes;
    } rows[] = {
        {0, 0, {0, 3, 6, 1, 2, 7}},
        {0x80, 2, {0, 3, 4, 6, 5, 1, 2, 7}},
        {0x80, 0, {0, 3, 6, 2, 7}},
        {0x1, 1, {1, 2, 7}},
        {0x800000, 2, {0, 3, 4, 6, 5, 1, 2}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "limit 0x" << std::hex << r.limit << " place " << r.place);
        hooks.setFeederLong(ISIS_TAG_MODE_LIMIT, r.limit);
        started();
        tag("DocumentPlace").SetLongCheck(0, r.place);
        Offered o = offered(tag("ModeUI"));
        EXPECT_EQ(o.values, r.modes);
        EXPECT_EQ(o.def, r.modes.front()) << "0 when listed, else the first";
        end();
    }
}

// Every probe puts the feeder's format back through its save stacks: each
// save of 258 then 277 is undone by restores of 277 then 258.
TEST_F(ModeRules, TheStartLeavesTheFeedersFormatAsItWas)
{
    hooks.setFeederLong(ISIS_TAG_PHOTOMETRIC, 1);
    ASSERT_EQ(create(), 0);
    hooks.clearJournal();
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(feeder_long(ISIS_TAG_SAMPLES_PER_PIXEL), 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_BITS_PER_SAMPLE), 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_PHOTOMETRIC), 1) << "its start value";
    std::vector<std::string> stack = journal({"feeder.DrvSend 0x343 0x102", "feeder.DrvSend 0x343 0x115",
                                              "feeder.DrvSend 0x345 0x102", "feeder.DrvSend 0x345 0x115"});
    ASSERT_FALSE(stack.empty());
    ASSERT_EQ(stack.size() % 4, 0u) << joined(stack);
    for (size_t i = 0; i < stack.size(); i += 4)
        EXPECT_EQ(std::vector<std::string>(stack.begin() + i, stack.begin() + i + 4),
                  (std::vector<std::string>{"feeder.DrvSend 0x343 0x102", "feeder.DrvSend 0x343 0x115",
                                            "feeder.DrvSend 0x345 0x115", "feeder.DrvSend 0x345 0x102"}))
            << "probe " << i / 4;
}

// A save that failed is not restored: the feeder's stack keeps what was
// saved before.
TEST_F(ModeRules, AFailedSaveIsNotRestored)
{
    started();
    ASSERT_EQ(DadUnit::TagSaveValue(feeder(), ISIS_TAG_SAMPLES_PER_PIXEL), 0);
    hooks.fail("feeder.DrvSend 0x343 0x115", 0, PIX_ERR_CMD_FAILED);
    hooks.clearJournal();
    mode(1);
    hooks.clearFailures();
    EXPECT_SEQUENCE(journal({"feeder.DrvSend 0x343", "feeder.DrvSend 0x345"}),
                    (std::vector<std::string>{"feeder.DrvSend 0x343 0x102", "feeder.DrvSend 0x343 0x115",
                                              "feeder.DrvSend 0x345 0x102"}));
    EXPECT_EQ(DadUnit::TagRestoreValue(feeder(), ISIS_TAG_SAMPLES_PER_PIXEL), 0) << "the earlier save is there";
}

// Without any mode the automatic place cannot start.
TEST_F(ModeRules, AFeederRefusingEveryModeFailsTheStart)
{
    hooks.setFeederLong(ISIS_TAG_MODE_LIMIT, 0x800081);
    ASSERT_EQ(create(), 0);
    EXPECT_EQ(start(), status_of(PIX_ERR_SOFTWARE));
}

TEST_F(ModeRules, AModeBecomesTheFeedersImageSettings)
{
    started();
    const struct {
        LONG mode, samples, bits;
        const char *dither;
        LONG detect, enhance;
    } rows[] = {
        {7, 3, 8, "None", 1, 0}, {2, 3, 8, "None", 0, 0}, {1, 1, 8, "None", 0, 0},
        {3, 1, 1, "Error Diffusion", 0, 0}, {0, 1, 1, "None", 0, 0}, {6, 1, 1, "None", 0, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        mode(r.mode);
        EXPECT_EQ(feeder_long(ISIS_TAG_SAMPLES_PER_PIXEL), r.samples);
        EXPECT_EQ(feeder_long(ISIS_TAG_BITS_PER_SAMPLE), r.bits);
        EXPECT_EQ(feeder_dither(), r.dither);
        EXPECT_EQ(feeder_long(ISIS_TAG_DETECT_PAGE_TYPE), r.detect);
        EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE), r.enhance);
    }
    EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE_KIND), 3) << "kinds offered 1 to 4: 3 before 4";
    mode(0);
    ASSERT_EQ(hooks.setFeederList(ISIS_TAG_TEXT_ENHANCE_KIND, {DovHooks::value(4), DovHooks::value(3)},
                                  DovHooks::value(4)),
              0);
    mode(6);
    EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE), 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE_KIND), 4);
}

// Sender NULL: the feeder's state comes back as a mode.
TEST_F(ModeRules, TheFeedersStateComesBackAsAMode)
{
    started();
    set_feeder(ISIS_TAG_BITS_PER_SAMPLE, 8);
    feeder_changed();
    EXPECT_EQ(read("ModeUI"), 1);
    const struct {
        const char *dither;
        LONG mode;
    } dithers[] = {{"None", 0}, {"Error Diffusion", 3}, {"Aucun", 0}};
    PixLocTestSetTranslation("None", "Aucun");
    ASSERT_EQ(hooks.setFeederList(ISIS_TAG_DITHER, {DovHooks::text("None"), DovHooks::text("Error Diffusion"),
                                                    DovHooks::text("Aucun"), DovHooks::text("none")},
                                  DovHooks::text("none")),
              0);
    EXPECT_EQ(feeder_dither(), "none");
    set_feeder(ISIS_TAG_BITS_PER_SAMPLE, 1);
    feeder_changed();
    EXPECT_EQ(read("ModeUI"), 3) << "the text is compared byte for byte";
    for (const auto &d : dithers) {
        SCOPED_TRACE(d.dither);
        set_dither(d.dither);
        feeder_changed();
        EXPECT_EQ(read("ModeUI"), d.mode);
    }
}

// Text enhancement kind 2 is a mode of the feeder's place only.
TEST_F(ModeRules, FastTextEnhancementComesBackOnTheFeedersPlaceOnly)
{
    started();
    for (LONG place : {2, 0}) {
        SCOPED_TRACE(place);
        tag("DocumentPlace").SetLongCheck(0, place);
        set_feeder(ISIS_TAG_TEXT_ENHANCE, 1);
        set_feeder(ISIS_TAG_TEXT_ENHANCE_KIND, 2);
        set_dither("None");
        feeder_changed();
        EXPECT_EQ(driver().m_ModeUI.SDKTagLongC::GetLong(0), place == 2 ? 5 : 0);
    }
}

// Colour detection in the feeder makes the driver's format 24-bit colour.
TEST_F(ModeRules, ColourDetectionInTheFeederComesBackAsColour)
{
    started();
    set_feeder(ISIS_TAG_SAMPLES_PER_PIXEL, 3);
    set_feeder(ISIS_TAG_BITS_PER_SAMPLE, 8);
    set_feeder(ISIS_TAG_DETECT_PAGE_TYPE, 1);
    feeder_changed();
    EXPECT_EQ(read("SamplesPerPixel"), 3);
    EXPECT_EQ(read("BitsPerSample"), 8);
    EXPECT_EQ(read("ModeUI"), 7);
    EXPECT_EQ(feeder_long(ISIS_TAG_DETECT_PAGE_TYPE), 1);
}

TEST_F(ModeRules, BrightnessAndContrastFollowTheKindOfLevelInUse)
{
    started();
    set_feeder(ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS, 77);
    set_feeder(ISIS_TAG_TEXT_ENHANCE_CONTRAST, 200);
    mode(6);
    EXPECT_EQ(read("BrightnessUI"), 77);
    EXPECT_EQ(read("ContrastUI"), 200);
    EXPECT_EQ(range(tag("ContrastUI")), (std::vector<LONG>{1, 255, 128}));
    LONG brightness = feeder_long(ISIS_TAG_BRIGHTNESS);
    tag("BrightnessUI").SetLongCheck(0, 90);
    tag("ContrastUI").SetLongCheck(0, 150);
    EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS), 90);
    EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE_CONTRAST), 150);
    EXPECT_EQ(feeder_long(ISIS_TAG_BRIGHTNESS), brightness) << "the feeder's own level stays";

    hooks.fail("feeder.DrvSend 0x310 0x501", 0, PIX_ERR_CMD_FAILED);
    mode(0);
    hooks.clearFailures();
    EXPECT_EQ(read("ContrastUI"), 4) << "the feeder's Contrast could not be read";
    EXPECT_EQ(range(tag("ContrastUI")), (std::vector<LONG>{1, 7, 4}));
    tag("ContrastUI").SetLongCheck(0, 6);
    EXPECT_EQ(feeder_long(ISIS_TAG_CONTRAST), 6);

    // Sender NULL: the feeder's own levels come back.
    set_feeder(ISIS_TAG_CONTRAST, 2);
    feeder_changed();
    EXPECT_EQ(read("ContrastUI"), 2);
    EXPECT_EQ(read("BrightnessUI"), feeder_long(ISIS_TAG_BRIGHTNESS));
}

TEST_F(ModeRules, OrientationAndDirectionStayInStepWithTheFeeder)
{
    started();
    tag("DataOrientation").SetLongCheck(0, 3);
    EXPECT_EQ(feeder_long(ISIS_TAG_DATA_ORIENTATION), 3);
    tag("AutoDirection").SetLongCheck(0, 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_AUTO_DIRECTION), 1);
    set_feeder(ISIS_TAG_DATA_ORIENTATION, 2);
    feeder_changed();
    EXPECT_EQ(read("AutoDirection"), 1) << "put back after the orientation was taken";
    tag("AutoDirection").SetLongCheck(0, 0);
    EXPECT_EQ(read("DataOrientation"), 2);

    set_feeder(ISIS_TAG_AUTO_DIRECTION, 1);
    feeder_changed();
    EXPECT_EQ(read("AutoDirection"), 1);
    // Kept as the rule has it: a failed read of the feeder's direction turns it off.
    hooks.fail("feeder.DrvSend 0x310 0x730", 0, PIX_ERR_CMD_FAILED);
    feeder_changed();
    hooks.clearFailures();
    EXPECT_EQ(read("AutoDirection"), 0);
}

TEST_F(ModeRules, DeskewStaysInStepWithTheFeeder)
{
    started();
    tag("DadDeskewUI").SetLongCheck(0, 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_DESKEW), 1);
    set_feeder(ISIS_TAG_DESKEW, 0);
    feeder_changed();
    EXPECT_EQ(read("DadDeskewUI"), 0);
}

// A kind that cannot be read ends the kinds only: the dither is still probed.
TEST_F(ModeRules, AnUnreadableKindKeepsErrorDiffusion)
{
    hooks.fail("feeder.DrvSend 0x411 0x10738", 0, PIX_ERR_CMD_FAILED);
    started();
    hooks.clearFailures();
    EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{0, 3, 1, 2, 7})) << "kind 1 alone was read";
    tag("DocumentPlace").SetLongCheck(0, 2);
    EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{0, 3, 4, 1, 2, 7}));
}

// The dialog's flags count while a dialog is shown: a bilevel dialog offers
// the first mode, a standard-formats one 0, 1, 2 (the whole list on the
// feeder's place, which has none); the flags left after it count no more.
TEST_F(ModeRules, ADialogsFlagsPickTheModes)
{
    started();
    inside_dialog(PIX_DRV_SET_DIALOG_BIN, [&] { EXPECT_EQ(offered(tag("ModeUI")).values, std::vector<LONG>{0}); });
    inside_dialog(PIX_DRV_SET_DIALOG_STDFMTS, [&] {
        Offered o = offered(tag("ModeUI"));
        EXPECT_EQ(o.values, (std::vector<LONG>{0, 1, 2}));
        EXPECT_EQ(o.def, 0);
    });
    EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{0, 3, 6, 1, 2, 7}));
    tag("DocumentPlace").SetLongCheck(0, 2);
    inside_dialog(PIX_DRV_SET_DIALOG_STDFMTS,
                  [&] { EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{0, 3, 4, 6, 5, 1, 2, 7})); });
}

// Inside a dialog each place brings back its own mode; the defaults reset
// the places not in use.
TEST_F(ModeRules, InsideADialogEachPlaceKeepsItsMode)
{
    started();
    inside_dialog(0, [&] {
        tag("DocumentPlace").SetLongCheck(0, 2);
        mode(4);
        tag("DocumentPlace").SetLongCheck(0, 0);
        EXPECT_EQ(read("ModeUI"), 0);
        tag("DocumentPlace").SetLongCheck(0, 2);
        EXPECT_EQ(read("ModeUI"), 4);
        EXPECT_EQ(feeder_long(ISIS_TAG_TEXT_ENHANCE), 1) << "the mode went to the feeder again";
        tag("DocumentPlace").SetLongCheck(0, 0);
        driver().default_tags();
        tag("DocumentPlace").SetLongCheck(0, 2);
        EXPECT_EQ(read("ModeUI"), 0);
    });
}

// On the feeder's place the list may be empty: ModeUI then offers its value.
TEST_F(ModeRules, AnEmptyFeederListOffersTheCurrentValue)
{
    started();
    tag("DocumentPlace").SetLongCheck(0, 2);
    mode(2);
    set_feeder(ISIS_TAG_MODE_LIMIT, 0x800001);
    ASSERT_EQ(hooks.setFeederChoiceEx(ISIS_TAG_SAMPLES_PER_PIXEL, &kNoChoices), 0);
    driver().m_ModeUI.m_feeder->uninit();
    Offered o = offered(tag("ModeUI"));
    EXPECT_EQ(o.values, (std::vector<LONG>{2}));
    EXPECT_EQ(o.def, 2);
    inside_dialog(PIX_DRV_SET_DIALOG_BIN, [&] { EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{2})); });
}

// The trackbars follow a level pulled while a dialog is shown.
TEST_F(ModeRules, PulledLevelsRefreshTheDialogsTrackbars)
{
    started();
    clear_log();
    driver().update(nullptr);
    EXPECT_EQ(log_index("AttachTrackbars() start"), -1);
    inside_dialog(0, [&] {
        clear_log();
        driver().update(nullptr);
        EXPECT_NE(log_index("AttachTrackbars() start"), -1);
    });
}

// A ModeLimit refusing some modes builds the controls again from a new
// probe; the control of the place stays current.
TEST_F(ModeRules, ANewModeLimitRebuildsTheModesForThePlace)
{
    started();
    tag("DocumentPlace").SetLongCheck(0, 2);
    set_feeder(ISIS_TAG_MODE_LIMIT, 0x80);
    driver().RefreshModeUI();
    EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{0, 3, 4, 6, 5, 1, 2, 7}));
    tag("DocumentPlace").SetLongCheck(0, 0);
    EXPECT_EQ(offered(tag("ModeUI")).values, (std::vector<LONG>{0, 3, 6, 2, 7})) << "probed again: no grey";
}

} // namespace
