// The feeder's image-option and barcode tags (one value per Window, the
// feeder's only), and the hook that hands out the callback object of Init.
#include "fake_driver.h"

namespace {

// Every option tag the imaging profile library reads of the feeder.
std::vector<WORD> option_tags()
{
    std::vector<WORD> tags = {5141, 5142, 4189, 1918, 1919, 1921, 1922, 1410, 1823, 1891, 1821, 1691, 1692,
                              1695, 1746, 5338, 1752, 1753, 5339, 5340, 1384, 1385, 1386, 1387, 4992};
    for (WORD tag = 5343; tag <= 5366; ++tag)
        if (tag != 5361 && tag != 5363) // NopageTimeout, TwainScanMode
            tags.push_back(tag);
    return tags;
}

class OptionTags : public SimFixture {};

TEST_F(OptionTags, AreTheFeedersOwnWithOneValuePerWindow)
{
    auto flatbedOnly = hooks.proc<FORFLATBEDONLYPROC>("ForFlatbedOnly");
    auto feederOnly = hooks.proc<FORFEEDERONLYPROC>("ForFeederOnly");
    auto ignore = hooks.proc<IGNOREUPDATEPROC>("IgnoreUpdate");
    ASSERT_TRUE(flatbedOnly && feederOnly && ignore);
    open();
    for (WORD tag : option_tags()) {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(feederOnly(tag));
        EXPECT_FALSE(flatbedOnly(tag, nullptr));
        EXPECT_FALSE(ignore(tag));
        LONG top = 0;
        ASSERT_EQ(choiceLong(tag, 0xfffe, &top), 0);
        const LONG def = getLong(tag);
        ASSERT_EQ(setLong(1690, 2), 0);
        ASSERT_EQ(setLong(tag, top), 0);
        EXPECT_EQ(getLong(tag), top) << "Window 2";
        ASSERT_EQ(setLong(1690, 1), 0);
        EXPECT_EQ(getLong(tag), def) << "Window 1 keeps its own value";
        ASSERT_EQ(setLong(1690, 0), 0);
    }
}

// Presets and choices reach the new tags as they reach the others: the
// preset in every window, the choice replacing the built-in one.
TEST_F(OptionTags, TakePresetsAndChoices)
{
    hooks.setFeederLong(5142, 9); // a preset is not checked against the choice
    const LONG kinds[] = {3, 23, 28};
    hooks.setFeederChoice(1692, 3, kinds);
    open();
    for (LONG window : {1, 2, -1}) {
        SCOPED_TRACE(window);
        ASSERT_EQ(setLong(1690, window), 0);
        EXPECT_EQ(getLong(5142), 9);
        EXPECT_EQ(getLong(1692), 3) << "the first of the choice";
    }
    EXPECT_EQ(choiceCount(1692), 3);
    EXPECT_EQ(setLong(1692, 5), PIX_ERR_BAD_PARAMETER) << "outside the configured list";
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_LENGTH, 1692, 2), 0);
    ASSERT_EQ(setLong(1692, 23, 1), 0);
    LONG count = 0, second = 0;
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_LENGTH, 1692, ptr(&count)), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(getLong(1692, 1, &second), 0);
    EXPECT_EQ(second, 23);
}

// A driver object that counts its references.
class CountedDriver : public FakeDriver {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    LONG refs = 1;
};

TEST_F(OptionTags, InitDriverHookHandsOutTheObjectOfInitWithAReference)
{
    IDadSDKDriverC *got = reinterpret_cast<IDadSDKDriverC *>(0x1);
    EXPECT_EQ(hooks.initDriver(&got), PIX_ERR_SOFTWARE) << "no scanner control yet";
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(hooks.initDriver(nullptr), PIX_ERR_BAD_PARAMETER);

    open();
    CountedDriver driver;
    ASSERT_EQ(scanner->Init(&driver), 0);
    EXPECT_EQ(driver.refs, 2) << "the scanner control holds one";
    ASSERT_EQ(hooks.initDriver(&got), 0);
    EXPECT_EQ(got, static_cast<IDadSDKDriverC *>(&driver));
    EXPECT_EQ(driver.refs, 3) << "the hook's reference";
    got->Release();

    ASSERT_EQ(scanner->Terminate(), 0);
    EXPECT_EQ(driver.refs, 1);
    EXPECT_EQ(hooks.initDriver(&got), PIX_ERR_SOFTWARE) << "Terminate let it go";
    EXPECT_EQ(got, nullptr);

    ASSERT_EQ(scanner->Init(&driver), 0);
    release_all();
    EXPECT_EQ(driver.refs, 1);
    EXPECT_EQ(hooks.initDriver(&got), PIX_ERR_SOFTWARE) << "the released scanner control let it go";
}

} // namespace
