// Brightness and contrast: the automatic switch, the manual level and the
// joined ISIS tag.
#include "std_fixture.h"

namespace {

enum : WORD { kBrightness = 1282, kContrast = 1281, kBits = 258, kSamples = 277, kPhoto = 262 };

} // namespace

TEST_F(StdTest, BrightnessWithoutAutomaticEntries)
{
    Start();
    EXPECT_EQ(choices(d->m_brightnessAuto), (Longs{0, 0, 1}));
    EXPECT_EQ(default_of(d->m_brightnessAuto), 0);
    EXPECT_EQ(choices(d->m_brightnessManual), (Longs{1, 255, 1}));
    EXPECT_EQ(choices(kBrightness), (Longs{-2, 255, 1}));
    EXPECT_EQ(get_default(kBrightness), 128);
    EXPECT_EQ(get_long(kBrightness), 128);
    // The manual values 0, -1 and -2 store the levels L0, D and L2.
    struct Row {
        LONG set, stored;
    } rows[] = {{-1, 128}, {0, 115}, {-2, 150}, {200, 200}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.set);
        set_long(kBrightness, r.set);
        EXPECT_EQ(d->m_brightnessManual.GetLong(0), r.stored);
        EXPECT_EQ(get_long(kBrightness), r.stored);
    }
    EXPECT_FALSE(d->m_brightness.IsSaved());
    EXPECT_TRUE(d->m_brightnessAuto.IsSaved());
    EXPECT_TRUE(d->m_brightnessManual.IsSaved());
}

TEST_F(StdTest, AutomaticBrightness)
{
    PixLocTestSetTranslation("Auto", "Automatisch");
    Start([](StdDriver &drv) { drv.m_caps.brightnessValues[1] = 1; }); // value 4005
    EXPECT_EQ(choices(kBrightness), (Longs{-3, 255, 1}));
    EXPECT_EQ(get_default(kBrightness), -3);
    EXPECT_EQ(get_long(kBrightness), -3);
    EXPECT_STREQ(d->m_brightness.GetChoiceText(0, 0), "Automatisch");
    EXPECT_STREQ(d->m_brightness.GetChoiceText(3, 0), "0");
    EXPECT_EQ(get_ascii(kBrightness), "Automatisch");
    // Manual while the switch is off: the level's own rules.
    set_long(kBrightness, 90);
    EXPECT_EQ(d->m_brightnessAuto.GetLong(0), 0);
    EXPECT_TRUE(d->m_brightnessManual.IsEnabled());
    EXPECT_EQ(get_ascii(kBrightness), "90");
    set_long(kBrightness, -3);
    EXPECT_EQ(d->m_brightnessAuto.GetLong(0), 1);
    EXPECT_FALSE(d->m_brightnessManual.IsEnabled());
    EXPECT_EQ(d->m_brightnessManual.GetLong(0), 128); // disabled: D
}

// The kind rule: a clear flag of the image kind closes the switch, which then reads 1.
TEST_F(StdTest, AutomaticSwitchesFollowTheImageKind)
{
    Start([](StdDriver &drv) {
        drv.m_caps.brightnessAuto[SDK_KIND_BITONAL] = false;
        drv.m_caps.brightnessAuto[SDK_KIND_COLOUR] = false;
    });
    EXPECT_FALSE(d->m_brightnessAuto.IsEnabled());
    EXPECT_EQ(d->m_brightnessAuto.GetLong(0), 1);
    EXPECT_EQ(choices(kBrightness), (Longs{-3}));
    EXPECT_EQ(get_long(kBrightness), -3);
    set_long(kBits, 8);
    EXPECT_TRUE(d->m_brightnessAuto.IsEnabled()); // gray
    set_long(kPhoto, 3); // a palette made from colour takes the colour flag
    EXPECT_FALSE(d->m_brightnessAuto.IsEnabled());
    set_long(kPhoto, 0);
    set_long(kSamples, 3);
    EXPECT_FALSE(d->m_brightnessAuto.IsEnabled());
    // Contrast: the bitonal flag is clear by default.
    set_long(kSamples, 1);
    set_long(kBits, 1);
    EXPECT_FALSE(d->m_contrastAuto.IsEnabled());
    EXPECT_EQ(get_long(kContrast), 0);
    EXPECT_EQ(choices(kContrast), (Longs{0}));
}

TEST_F(StdTest, ContrastJoinsItsParts)
{
    PixLocTestSetTranslation("Auto", "Automatisch");
    Start([](StdDriver &drv) { drv.m_caps.contrastValues[1] = 1; }); // value 4101
    set_long(kBits, 8);
    EXPECT_EQ(choices(kContrast), (Longs{0, 255, 1}));
    EXPECT_EQ(get_default(kContrast), 0);
    set_long(kContrast, 200);
    EXPECT_EQ(d->m_contrastAuto.GetLong(0), 0);
    EXPECT_EQ(d->m_contrastManual.GetLong(0), 200);
    EXPECT_EQ(get_long(kContrast), 200);
    set_long(kContrast, 0);
    EXPECT_EQ(d->m_contrastAuto.GetLong(0), 1);
    EXPECT_EQ(get_long(kContrast), 0);
    EXPECT_EQ(get_ascii(kContrast), "Automatisch");
    EXPECT_STREQ(d->m_contrast.GetChoiceText(0, 0), "0"); // the typed choice text
    EXPECT_EQ(d->m_contrastManual.GetLong(0), 128);      // disabled: (CM + 1) / 2
    EXPECT_FALSE(d->m_contrast.IsSaved());
}

// Texts that the tag API or a dialog sets go to the typed text setter.
TEST_F(StdTest, AutoTexts)
{
    Start([](StdDriver &drv) {
        drv.m_caps.contrastValues[1] = 1;
        drv.m_caps.brightnessValues[1] = 1;
    });
    set_long(kBits, 8);
    set_long(kContrast, 200);
    set_ascii(kContrast, "Auto"); // not a number: 0, automatic
    EXPECT_EQ(get_long(kContrast), 0);
    set_long(kContrast, 200);
    d->m_contrast.SetAutoValueText(0, "Auto", 0); // not "auto": the typed setter, also 0
    EXPECT_EQ(get_long(kContrast), 0);
    set_long(kContrast, 200);
    d->m_contrast.SetAutoValueText(0, "auto", 0);
    EXPECT_EQ(get_long(kContrast), 0);
    d->m_contrast.SetAutoValueText(0, "90", 0);
    EXPECT_EQ(get_long(kContrast), 90);

    set_long(kBrightness, 90);
    set_ascii(kBrightness, "Auto"); // the text of -3 while the range starts there
    EXPECT_EQ(get_long(kBrightness), -3);
    set_long(kBrightness, 90);
    d->m_brightness.SetAutoValueText(0, "Auto", 0);
    EXPECT_EQ(get_long(kBrightness), -3);
    TearDown();

    Start(); // the brightness range starts at -2: "Auto" reads as 0, the level L0
    set_long(kBrightness, 90);
    set_ascii(kBrightness, "Auto");
    EXPECT_EQ(get_long(kBrightness), 115);
}
