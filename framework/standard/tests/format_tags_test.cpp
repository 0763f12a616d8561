// Image format tags: the mode value, choices under the dialog flags and the
// mode limit, the values the device is sent, texts, colour map.
#include "std_fixture.h"

namespace {

enum : WORD {
    kSamples = 277,
    kBits = 258,
    kCompression = 259,
    kGroup3 = 292,
    kKFactor = 1292,
    kPhoto = 262,
    kFillOrder = 266,
    kPlanar = 284,
    kReduct = 4159,
    kDither = 1280,
    kColorMap = 320,
    kScanBits = 5412,
    kModeLimit = 5371,
};

std::vector<std::string> texts(SDKTagBaseC &tag)
{
    std::vector<std::string> out;
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    for (LONG i = 0; i < holder.Ref().GetCount(); ++i)
        out.push_back(tag.GetChoiceText(i, 0));
    return out;
}

using Texts = std::vector<std::string>;

} // namespace

TEST_F(StdTest, ModeJoinsTheFormatTags)
{
    struct Row {
        LONG mode;
        LONG samples, bits, photo, scanBits, reduct;
    } rows[] = {
        {0xC030108, 1, 8, 3, 12, 3},
        {0x20108, 1, 8, 3, -1, 2},
        {0x308, 3, 8, 2, -1, -1},
        {0x104, 1, 4, 0, -1, -1},
        {0x101, 1, 1, 0, -1, -1},
    };
    Start();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        d->m_mode.SetLong(0, r.mode);
        EXPECT_EQ(get_long(kSamples), r.samples);
        EXPECT_EQ(get_long(kBits), r.bits);
        EXPECT_EQ(get_long(kPhoto), r.photo);
        if (r.scanBits >= 0) {
            EXPECT_EQ(get_long(kScanBits), r.scanBits);
        }
        if (r.reduct >= 0) {
            EXPECT_EQ(get_long(kReduct), r.reduct);
        }
        EXPECT_EQ(d->m_mode.GetLong(0), r.mode);
    }
    // The parts take the defaults, and the save stack, of the mode.
    d->m_mode.SetLong(0, 0x308);
    d->m_mode.SaveValue();
    d->m_mode.SetLong(0, 0x104);
    d->m_mode.RestoreValue();
    EXPECT_EQ(d->m_mode.GetLong(0), 0x308);
    d->m_mode.SetDefault();
    EXPECT_EQ(d->m_mode.GetLong(0), 0x101);
    EXPECT_EQ(d->m_mode.GetTagID(), 0);
    EXPECT_FALSE(d->m_mode.IsSaved());
}

TEST_F(StdTest, ModeTexts)
{
    Start();
    // Without a dialog the palette flag holds: the whole mode list.
    EXPECT_EQ(choices(d->m_mode), (Longs{0x101, 0x104, 0x108, 0x304, 0x308, 0xC030108, 0x20108}));
    EXPECT_EQ(texts(d->m_mode), (Texts{"Black and White", "16-level Gray", "256-level Gray", "12-bit Color",
                                       "24-bit Color", "12-Bit Color -> 8-Bit Palette",
                                       "256-Color Optimized Palette"}));
}

// A translated pattern is used only with exactly the English directives.
TEST_F(StdTest, TranslatedPatternsNeedTheSameDirectives)
{
    struct Row {
        const char *english, *translated, *expected;
        LONG modeIndex;
    } rows[] = {
        {"%d-level Gray", "%d Graustufen", "256 Graustufen", 2},
        {"%d-level Gray", "%s Graustufen", "256-level Gray", 2},
        {"%d-level Gray", "%d-%d Graustufen", "256-level Gray", 2},
        {"%d-level Gray", "%d%% Grau", "256% Grau", 2},
        {"%d-level Gray", "100%% Grau", "256-level Gray", 2},
        {"%d-Bit Color -> %d-Bit Palette", "%d Bit -> %d Bit", "12 Bit -> 8 Bit", 5},
        {"%d-Bit Color -> %d-Bit Palette", "%d Bit", "12-Bit Color -> 8-Bit Palette", 5},
        {"%d-Bit Color -> %d-Bit Palette", "%d Bit -> %ld Bit", "12-Bit Color -> 8-Bit Palette", 5},
    };
    Start();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.translated);
        PixLocTestReset();
        PixLocTestSetTranslation(r.english, r.translated);
        EXPECT_STREQ(d->m_mode.GetChoiceText(r.modeIndex, 0), r.expected);
    }
    PixLocTestReset();
    EXPECT_TRUE(SDKStdSameDirectives("Front Window %d", "Vorn %d"));
    EXPECT_FALSE(SDKStdSameDirectives("Front Window %d", "Vorn %"));
    // Filled into the class's buffer, never past it.
    PixLocTestSetTranslation("%d-level Gray", (std::string(300, 'x') + " %d").c_str());
    EXPECT_EQ(strlen(d->m_mode.GetChoiceText(2, 0)), SDK_TEMP_BUFFER_SIZE - 1);
}

TEST_F(StdTest, DialogFlagsNarrowTheFormats)
{
    Start();
    d->m_dialogRunning = TRUE;
    d->m_dialogFlags = PIX_DRV_SET_DIALOG_BIN;
    EXPECT_EQ(choices(kSamples), (Longs{1}));
    EXPECT_EQ(choices(kBits), (Longs{1}));
    EXPECT_EQ(choices(d->m_mode), (Longs{0x101}));

    d->m_dialogFlags = PIX_DRV_SET_DIALOG_STDFMTS;
    EXPECT_EQ(choices(kSamples), (Longs{1, 3}));
    EXPECT_EQ(choices(kBits), (Longs{1, 4, 8}));
    EXPECT_EQ(choices(d->m_mode), (Longs{0x101, 0x104, 0x108, 0x308, 0xC030108, 0x20108}));
    set_long(kSamples, 3);
    EXPECT_EQ(choices(kBits), (Longs{8}));
    d->m_caps.colourDepths.Clear();
    EXPECT_EQ(choices(kSamples), (Longs{1}));

    // A dialog without the palette flag: the mode list without its palette modes.
    d->m_dialogFlags = 0;
    EXPECT_EQ(choices(d->m_mode), (Longs{0x101, 0x104, 0x108, 0x304, 0x308}));
    d->m_dialogRunning = FALSE;
}

TEST_F(StdTest, ModeLimitWithholdsModes)
{
    Start();
    EXPECT_EQ(choices(kModeLimit), (Longs{0}));
    EXPECT_EQ(get_default(kModeLimit), 0);
    set_long(kModeLimit, 0x0FFF0000); // no colour
    EXPECT_EQ(choices(kModeLimit), (Longs{0x0FFF0000}));
    EXPECT_EQ(get_default(kModeLimit), 0);
    EXPECT_FALSE(d->IsDialogPalette());
    EXPECT_EQ(choices(kSamples), (Longs{1}));
    EXPECT_EQ(choices(kBits), (Longs{1, 4, 8}));
    EXPECT_EQ(choices(d->m_mode), (Longs{0x101, 0x104, 0x108, 0xC030108, 0x20108}));
    set_long(kBits, 8);
    EXPECT_EQ(choices(kPhoto), (Longs{0, 3}));

    set_long(kModeLimit, 0x000000FF); // nothing of one sample below 9 bits
    EXPECT_EQ(choices(kSamples), (Longs{1, 3}));
    EXPECT_EQ(choices(kBits), (Longs{8})); // the palettes of 8 bits remain
    set_long(kSamples, 3);
    EXPECT_EQ(choices(kBits), (Longs{4, 8}));
    set_long(kSamples, 1);

    set_long(kModeLimit, -1); // everything withheld
    EXPECT_EQ(choices(kSamples), (Longs{1}));
    EXPECT_EQ(choices(kBits), (Longs{1}));
    EXPECT_EQ(choices(d->m_mode), (Longs{0x101}));
    EXPECT_EQ(choices(kPhoto), (Longs{0}));
}

TEST_F(StdTest, CompressionChoices)
{
    struct Row {
        const char *name;
        void (*caps)(StdDriver &);
        LONG samples, bits;
        LONG data; // DataOrientation (ScanOrientation 1)
        Longs expected;
    } rows[] = {
        {"bitonal", nullptr, 1, 1, 1, {1, 3, 4}},
        {"gray 8 without JBIG", [](StdDriver &d) { d.m_caps.compressions[1].Append(34661); }, 1, 8, 1, {1}},
        {"JPEG bitonal", [](StdDriver &d) { d.m_caps.jpeg = true; d.m_caps.compressions[0].Append(6); }, 1, 1, 1, {1, 3, 4}},
        {"JPEG gray 4",
         [](StdDriver &d) {
             d.m_caps.jpeg = true;
             d.m_caps.compressions[1].Append(6);
             d.m_caps.compressions[1].Append(5);
         },
         1, 4, 1, {1, 5}},
        {"JBIG gray 2", [](StdDriver &d) { d.m_caps.jbigGray = true; }, 1, 2, 1, {34661}},
        {"colour", [](StdDriver &d) { d.m_caps.compressions[2].Append(6); }, 3, 8, 1, {1, 6}},
        {"rotated bitonal", nullptr, 1, 1, 2, {1, 4}},
        {"rotated without Group 4", [](StdDriver &d) { d.m_caps.group4 = false; }, 1, 1, 2, {1}},
        {"rotated gray", nullptr, 1, 8, 2, {1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Start([&](StdDriver &drv) {
            if (r.caps)
                r.caps(drv);
            drv.m_caps.grayDepths.Append(2);
        });
        set_long(kSamples, r.samples);
        set_long(kBits, r.bits);
        set_long(276, r.data);
        EXPECT_EQ(choices(kCompression), r.expected);
        TearDown();
    }
}

// Rotated bilevel images are sent with Group 4 whenever it is offered.
TEST_F(StdTest, CompressionSentToTheDevice)
{
    Start();
    set_long(kCompression, 3);
    EXPECT_EQ(d->m_compression.DriverGetLong(0), 3);
    set_long(276, 2);
    EXPECT_EQ(d->m_compression.DriverGetLong(0), 4);
    set_long(kBits, 8);
    EXPECT_EQ(d->m_compression.DriverGetLong(0), 1);
}

TEST_F(StdTest, Group3OptionsFollowTheSwitches)
{
    struct Row {
        bool oneD, twoD;
        WORD number;
        Longs expected;
    } rows[] = {{true, true, 292, {0, 1}}, {false, true, 292, {1}}, {true, false, 292, {0}}, {false, false, 0, {0}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.oneD) * 2 + int(r.twoD));
        Start([&](StdDriver &drv) {
            drv.m_caps.group3OneD = r.oneD;
            drv.m_caps.group3TwoD = r.twoD;
        });
        EXPECT_EQ(d->m_group3Options.GetTagID(), r.number);
        EXPECT_EQ(choices(d->m_group3Options), r.expected);
        TearDown();
    }
}

TEST_F(StdTest, PhotoMetricChoices)
{
    struct Row {
        const char *name;
        void (*caps)(StdDriver &);
        LONG samples, bits, compression;
        Longs expected;
    } rows[] = {
        {"colour", nullptr, 3, 8, 1, {2}},
        {"bitonal", nullptr, 1, 1, 1, {0}},
        {"bitonal JBIG", [](StdDriver &d) { d.m_caps.jbigBitonal = true; d.m_caps.compressions[0].Append(34661); }, 1, 1,
         34661, {1}},
        {"gray JPEG", [](StdDriver &d) { d.m_caps.jpegGray = true; d.m_caps.compressions[1].Append(6); }, 1, 4, 6, {1}},
        {"palette from 6-bit colour", nullptr, 1, 8, 1, {0, 3}},
        {"palette from 3-bit colour", [](StdDriver &d) { d.m_colour3Bit = true; }, 1, 4, 1, {0, 3}},
        {"gray 4 without 3-bit colour", nullptr, 1, 4, 1, {0}},
        {"no palette bit", [](StdDriver &d) { d.m_paletteBits = 0; }, 1, 8, 1, {0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Start(r.caps);
        set_long(kSamples, r.samples);
        set_long(kBits, r.bits);
        set_long(kCompression, r.compression);
        EXPECT_EQ(choices(kPhoto), r.expected);
        TearDown();
    }
}

// What the device is asked for where the application receives something else.
TEST_F(StdTest, ValuesSentToTheDevice)
{
    Start([](StdDriver &drv) {
        drv.m_caps.fillOrder = 2;
        drv.m_caps.gray4BitStandard = true;
    });
    d->m_mode.SetLong(0, 0xC030108);
    EXPECT_EQ(d->m_samplesPerPixel.DriverGetLong(0), 3); // colour is scanned for the palette
    EXPECT_EQ(d->m_bitsPerSample.DriverGetLong(0), 4);   // 12 scanned bits over three samples
    EXPECT_EQ(d->m_photoMetric.DriverGetLong(0), 2);     // the colour kind value
    d->m_mode.SetLong(0, 0x104);
    EXPECT_EQ(d->m_samplesPerPixel.DriverGetLong(0), 1);
    EXPECT_EQ(d->m_bitsPerSample.DriverGetLong(0), 8); // 4-bit gray is made from 8 bits
    EXPECT_EQ(d->m_photoMetric.DriverGetLong(0), 1);
    d->m_mode.SetLong(0, 0x101);
    EXPECT_EQ(d->m_photoMetric.DriverGetLong(0), 0);
    EXPECT_EQ(d->m_fillOrder.DriverGetLong(0), 2);
    EXPECT_EQ(get_long(kFillOrder), 1);

    // Planes: as set unless 1; 1 only with the chunky switch, else 5000.
    d->m_mode.SetLong(0, 0x308);
    EXPECT_EQ(choices(kPlanar), (Longs{1, 2}));
    set_long(kPlanar, 2);
    EXPECT_EQ(d->m_planar.DriverGetLong(0), 2);
    set_long(kPlanar, 1);
    EXPECT_EQ(d->m_planar.DriverGetLong(0), 1);
    d->m_caps.chunky = false;
    EXPECT_EQ(d->m_planar.DriverGetLong(0), 5000);
    d->m_mode.SetLong(0, 0x108);
    EXPECT_EQ(get_long(kPlanar), 1); // disabled with one sample
    set_long(kPlanar, 2);
    EXPECT_EQ(get_long(kPlanar), 1);
}

// On the scan thread every read of a format tag is the value the device is
// sent, also inside the rules of another tag's read: the three values of a
// palette made from scanned colour agree, and a PhotoMetric of 3 where no
// palette is made (one bit, or a driver that makes none) asks for nothing
// of a palette.
TEST_F(StdTest, ScanThreadReadsWhatTheDeviceIsSent)
{
    struct Row {
        const char *name;
        LONG paletteBits, mode, photometric; // photometric < 0: the mode's own
        LONG samples, bits, kind;            // read on the scan thread
    };
    const Row rows[] = {
        {"8-bit palette from 12-bit colour", 3, 0xC030108, -1, 3, 4, 2},
        {"PhotoMetric 3 over one bit", 3, 0x101, 3, 1, 1, 0},
        {"PhotoMetric 3 over 8-bit gray, no palettes made", 0, 0x108, 3, 1, 8, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Start([&](StdDriver &drv) { drv.m_paletteBits = DWORD(r.paletteBits); });
        d->m_mode.SetLong(0, r.mode);
        if (r.photometric >= 0)
            d->m_photoMetric.UserSetLong(0, r.photometric);
        d->BeginScanSnapshot();
        d->m_scanThreadId = GetCurrentThreadId();
        EXPECT_EQ(d->m_samplesPerPixel.GetLong(0), r.samples);
        EXPECT_EQ(d->m_bitsPerSample.GetLong(0), r.bits);
        EXPECT_EQ(d->m_photoMetric.GetLong(0), r.kind);
        d->m_scanThreadId = 0;
        d->EndScanSnapshot();
        TearDown();
    }
}

TEST_F(StdTest, DisabledFormatTags)
{
    PixLocTestSetTranslation("None", "Keine");
    Start();
    // KFactor only for Group 3 compression.
    EXPECT_EQ(get_long(kKFactor), 4);
    EXPECT_EQ(choices(kKFactor), (Longs{4}));
    set_long(kCompression, 3);
    EXPECT_EQ(choices(kKFactor), (Longs{0, 255, 1}));
    EXPECT_EQ(get_default(kKFactor), 4);
    set_long(kKFactor, 9);
    EXPECT_EQ(get_long(kKFactor), 9);
    // ColorReductMethod only for a palette reduced from colour.
    EXPECT_EQ(get_long(kReduct), 0);
    d->m_mode.SetLong(0, 0xC030108);
    EXPECT_EQ(choices(kReduct), (Longs{2, 3, 1}));
    d->m_paletteBits = 1;
    EXPECT_EQ(choices(kReduct), (Longs{3}));
    // Dither only for bilevel images; disabled it reads "None", localised
    // (its value text stays the stored value).
    EXPECT_STREQ(d->m_dither.GetAscii(), "Keine");
    EXPECT_EQ(get_ascii(kDither), "None");
    d->m_mode.SetLong(0, 0x101);
    EXPECT_EQ(choice_count(kDither), 2);
    EXPECT_EQ(get_ascii(kDither), "Keine"); // the localised text of the listed name
    set_ascii(kDither, "Bayer");
    EXPECT_EQ(get_ascii(kDither), "Bayer");
}

TEST_F(StdTest, ScanBitsPerPixelChoices)
{
    Start([](StdDriver &drv) {
        drv.m_caps.colour2Bit = true;
        drv.m_colour3Bit = true;
    });
    d->m_mode.SetLong(0, 0xC030108);
    EXPECT_EQ(choices(kScanBits), (Longs{6, 12}));
    EXPECT_EQ(get_default(kScanBits), 12); // the last value
    d->m_mode.SetLong(0, 0x104);
    set_long(kPhoto, 3);
    EXPECT_EQ(choices(kScanBits), (Longs{3}));
    d->m_mode.SetLong(0, 0x308);
    EXPECT_EQ(choices(kScanBits), (Longs{24}));
}

TEST_F(StdTest, ColorMapIsTheBuiltInPalette)
{
    Start();
    d->m_mode.SetLong(0, 0x108);
    EXPECT_EQ(get_long(kColorMap, 215), 255);
    EXPECT_EQ(get_long(kColorMap, 0), 0);
    EXPECT_EQ(get_long(kColorMap, 256 + 6), 51);
    EXPECT_EQ(get_long(kColorMap, 512 + 2), 102);
    LONG length = 0;
    ASSERT_EQ(call(PIX_TAG_GET_LENGTH_DEF, tag_arg(kColorMap), ptr(&length)), 0);
    EXPECT_EQ(length, 768);
    d->m_mode.SetLong(0, 0x104);
    EXPECT_EQ(get_long(kColorMap, 7), 65535);
    EXPECT_EQ(get_long(kColorMap, 9), 0);
    EXPECT_EQ(get_long(kColorMap, 3), 0);
    EXPECT_EQ(get_long(kColorMap, 16 + 2), 65535);
    EXPECT_EQ(get_long(kColorMap, 32 + 1), 65535);
    ASSERT_EQ(call(PIX_TAG_GET_LENGTH_DEF, tag_arg(kColorMap), ptr(&length)), 0);
    EXPECT_EQ(length, 48);
    // Defaults leave the stored length alone.
    d->m_colorMap.SetLength(5);
    ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(kColorMap), 0), 0);
    EXPECT_EQ(d->m_colorMap.GetLength(), 5);
}
