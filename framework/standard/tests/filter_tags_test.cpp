// The version and capability-code tags and the filter and bar-code tags that
// this driver does not build on.
#include "std_fixture.h"

namespace {

enum : WORD { kChainEnabled = 5409, kConfigure = 5410, kTypes = 1692, kCapabilityCode = 5375 };

Longs type_list(StdDriver &d)
{
    Longs out;
    for (LONG i = 0; i < d.m_barcodeTypes.GetLength(); ++i)
        out.push_back(d.m_barcodeTypes.GetLong(i));
    return out;
}

} // namespace

TEST_F(StdTest, VersionAndCapabilityCode)
{
    Start();
    EXPECT_STREQ(d->m_version.GetAscii(), SDKGetVersionString());
    EXPECT_EQ(d->m_version.GetTagID(), 0);
    struct Row {
        bool thresholding, rotation;
        LONG axisMode, code, expected;
    } rows[] = {
        {true, true, 1, 1, 3}, {false, true, 1, 0, 1}, {false, true, 1, 1, 3},
        {false, true, 0, 1, 2}, {false, false, 1, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.expected);
        d->m_caps.softwareThresholding = r.thresholding;
        d->m_caps.orientationSupport = r.rotation;
        d->m_caps.axisMode = r.axisMode;
        d->m_caps.capabilityCode = r.code;
        EXPECT_EQ(choices(kCapabilityCode), (Longs{r.expected}));
    }
}

// A configuration run shows the chain's own dialog (this program has no
// chooser template) and stores the chain; while bulk loading no run starts.
TEST_F(StdTest, FilterSwitches)
{
    Start();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(kConfigure), 1), 0);
    set_long(kConfigure, 0);
    EXPECT_EQ(get_long(kConfigure), 0);
    {
        SDKBulkLoadingScopeC bulk(d);
        d->m_filterConfigure.SetLong(0, 1);
        d->m_filterChainEnabled.SetLong(0, 1);
    }
    EXPECT_EQ(get_long(kConfigure), 1);
    set_long(kConfigure, 0);
    // A chain too long for the configured filter starts no run.
    set_ascii(5408, std::string(60, 'F').c_str());
    set_long(kChainEnabled, 1);
    EXPECT_EQ(get_long(kConfigure), 0);
    set_ascii(5408, "ROTATE,1");
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(kChainEnabled), 1), 0);
    EXPECT_EQ(get_long(kConfigure), 1);
    EXPECT_EQ(get_ascii(5408).compare(0, 6, "ROTATE"), 0) << "the run stored the chain: " << get_ascii(5408);

    // AnyFilterEnabled reads 1 while a switch is on; a set of 1 asks for the dialog.
    set_long(kChainEnabled, 0);
    EXPECT_EQ(d->m_anyFilterEnabled.GetLong(0), 0);
    {
        SDKBulkLoadingScopeC bulk(d);
        d->m_filterChainEnabled.SetLong(0, 1);
    }
    EXPECT_EQ(d->m_anyFilterEnabled.GetLong(0), 1);
    d->m_anyFilterEnabled.SetLong(0, 1);
    EXPECT_EQ(d->anyFilterConfigureDlg.GetLong(0), 1);
    EXPECT_EQ(get_long(kChainEnabled), 1);
    d->m_anyFilterEnabled.SetLong(0, 0);
    EXPECT_EQ(get_long(kChainEnabled), 0);
    EXPECT_EQ(d->m_anyFilterEnabled.GetLong(0), 0);
}

TEST_F(StdTest, BarcodeTypeSwitchesKeepTheList)
{
    Start();
    EXPECT_EQ(type_list(*d), Longs(12, 0));
    EXPECT_EQ(choices(kTypes), (Longs{0, 1, 2, 3, 4, 8, 12, 13, 14, 15, 18, 21, 22}));
    d->m_barcode4.SetLong(0, 1);
    d->m_barcode3.SetLong(0, 1);
    d->m_barcode8.SetLong(0, 1);
    Longs expected(12, 0);
    expected[0] = 4;
    expected[1] = 3;
    expected[2] = 8;
    EXPECT_EQ(type_list(*d), expected);
    EXPECT_EQ(d->m_barcode3.GetLong(0), 1);
    d->m_barcode4.SetLong(0, 0); // later elements move up
    EXPECT_EQ(d->m_barcode4.GetLong(0), 0);
    expected = Longs(12, 0);
    expected[0] = 3;
    expected[1] = 8;
    EXPECT_EQ(type_list(*d), expected);
    // A full list grows by one element.
    for (LONG i = 0; i < 12; ++i)
        d->m_barcodeTypes.SetLong(i, 12);
    d->m_barcode4.SetLong(0, 1);
    EXPECT_EQ(d->m_barcodeTypes.GetLength(), 13);
    EXPECT_EQ(d->m_barcodeTypes.GetLong(12), 4);
    {
        SDKBulkLoadingScopeC bulk(d);
        EXPECT_EQ(d->m_barcode8.GetLong(0), 1); // every switch reads 1 while bulk loading
    }
    ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(kTypes), 0), 0);
    EXPECT_EQ(type_list(*d), Longs(12, 0));
}

TEST_F(StdTest, BarcodeAndCodeFilterSwitches)
{
    Start();
    d->m_barcode8.SetLong(0, 1);
    EXPECT_EQ(d->m_barcodeEnabled.GetLong(0), 0); // 8 is not one of the switch's types
    EXPECT_EQ(d->m_codeFilters.GetLong(0), 0);
    d->m_barcodeEnabled.SetLong(0, 2); // from off: every type added
    EXPECT_EQ(d->m_barcodeEnabled.GetLong(0), 1);
    EXPECT_EQ(d->m_codeFilters.GetLong(0), 1);
    EXPECT_EQ(d->m_barcodeTypes.GetLength(), 12);
    EXPECT_EQ(d->m_barcode3.GetLong(0), 1);
    d->m_codeFilters.SetLong(0, 0); // turns bar-code detection off
    EXPECT_EQ(d->m_barcodeEnabled.GetLong(0), 0);
    EXPECT_EQ(d->m_barcode8.GetLong(0), 1);
    EXPECT_EQ(raised([&] { d->m_barcodeEnabled.SetLong(0, 1); }), PIX_ERR_SOFTWARE);
    EXPECT_EQ(raised([&] { d->m_codeFilters.SetLong(0, 1); }), PIX_ERR_SOFTWARE);
    EXPECT_EQ(d->m_barcodeEnabled.GetLong(0), 0);
}
