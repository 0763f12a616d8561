// The driver base: its tag table and lookups, and the helpers other parts use.
#include <gtest/gtest.h>

#include "fixture_tag.h"
#include "raised.h"
#include "dialog_services.h"
#include "sdk_control.h"

#include <thread>

#include "alloc_seam.h"

namespace {

// Exercises the driver base directly, without going through PixMain. The tests build a
// TableDriver, add long tags through its FixtureTags member and call the base's own methods on it.
// Registering a tag only appends an entry; lookups by number work once the entries have taken
// their tags' numbers, while lookups by name work at once. Tests of the cached tags point the
// m_tag members at their own tags by hand. Errors come as exceptions, which raised() turns into a
// code to compare.
class TableDriver : public SDKDriverBaseC {
public:
    FixtureTags tags{this};
};

TEST(TagTable, RegistersInOrderAndNumbersOnDemand)
{
    TableDriver d;
    FixtureLongTag &a = d.tags.Long("Alpha", 0x700);
    FixtureLongTag &b = d.tags.Long("Beta", 0);
    // Numbers 0x700, 0 and 0x702 leave a gap in the middle, so that entry index and count of
    // numbered tags differ after the renumbering.
    FixtureLongTag &c = d.tags.Long("Gamma", 0x702);
    ASSERT_EQ(d.GetTagCount(), 3);
    EXPECT_EQ(d.GetTagEntry(0).tag, &a);
    EXPECT_EQ(d.GetTagEntry(2).tag, &c);
    // Registration writes 0: nothing is found by its number yet.
    EXPECT_EQ(d.GetTagEntry(2).number, 0);
    EXPECT_EQ(d.FindTagNE(0x702), nullptr);
    EXPECT_EQ(raised([&] { d.FindTag(0x702); }), PIX_ERR_TAG_NOT_FOUND);
    // The entries take their tags' numbers here. Beta has number 0 and is not counted, so three
    // entries give two numbered tags.
    d.RenumberTags();
    EXPECT_EQ(d.GetNumberedTagCount(), 2);
    EXPECT_EQ(d.FindTag(0x702), &c);
    EXPECT_EQ(d.FindTagNE(0x700), &a);
    // Number 0 is no tag: the private tag is reached by its name only.
    EXPECT_EQ(d.FindTagNE(0), nullptr);
    EXPECT_EQ(raised([&] { d.FindTag(0); }), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_EQ(d.FindTagByName("beta"), &b);
    // TakeTagNumber takes an entry index, not a tag number. Entry 2 reads the changed id 0 from
    // its tag, so the count falls from 2 to 1 and 0x702 is no longer found.
    c.id = 0;
    d.TakeTagNumber(2);
    EXPECT_EQ(d.GetNumberedTagCount(), 1);
    EXPECT_EQ(d.FindTagNE(0x702), nullptr);
}

// A table that cannot grow raises -4500 and keeps what it had.
TEST(TagTable, RegistrationWithoutMemoryRaises)
{
    TableDriver d;
    FixtureLongTag &a = d.tags.Long("Alpha", 0x700);
    FixtureLongTag &b = d.tags.Long("Beta", 0x701); // two entries fill a table that grew 1, 2
    // The failure only shows if the next registration has to allocate. That is why the table is
    // filled exactly first: with a free place left, nothing would be raised.
    TestFailNextAllocation(true);
    // Registering Alpha again is enough to force the growth. The count must stay 2 afterwards,
    // with both entries still at their places.
    EXPECT_EQ(raised([&] { d.RegisterTag(&a); }), PIX_ERR_OUT_OF_MEMORY);
    TestFailNextAllocation(false);
    ASSERT_EQ(d.GetTagCount(), 2);
    EXPECT_EQ(d.GetTagEntry(0).tag, &a);
    EXPECT_EQ(d.GetTagEntry(1).tag, &b);
    EXPECT_EQ(d.FindTagByName("Beta"), &b);
}

TEST(TagTable, NamesAreFoundWithoutRegardToCase)
{
    TableDriver d;
    FixtureLongTag &w = d.tags.Long("Window", ISIS_TAG_WINDOW);
    EXPECT_EQ(d.FindTagByName("window"), &w);
    EXPECT_EQ(d.FindTagByNameNE("WINDOW"), &w);
    // The whole name has to match: "Windows" begins with "Window" and is still not found. The NE
    // form answers nullptr for an unknown or null name, where FindTagByName raises.
    EXPECT_EQ(d.FindTagByNameNE("Windows"), nullptr);
    EXPECT_EQ(d.FindTagByNameNE(nullptr), nullptr);
    EXPECT_EQ(raised([&] { d.FindTagByName("SubWindow"); }), PIX_ERR_TAG_NOT_FOUND);
}

// The last-hit hint is shared by every driver of the process.
TEST(TagTable, LookupHintOfAnotherDriverFallsBackToTheScan)
{
    TableDriver big, small;
    // Ten tags, 0x700 to 0x709, so that in this table the entry index is the number less 0x700.
    // The small table has only the indexes 0 and 1.
    for (WORD n = 0x700; n < 0x70A; ++n)
        big.tags.Long("Tag", n);
    FixtureLongTag &target = small.tags.Long("Target", 0x701);
    small.tags.Long("Other", 0x709);
    big.RenumberTags();
    small.RenumberTags();
    EXPECT_NE(big.FindTag(0x709), nullptr); // hint 9: beyond the small table
    EXPECT_EQ(small.FindTag(0x701), &target);
    // Index 2 is the first one past the end of the small table, so this also covers the edge of
    // the bounds check. The small driver has no 0x702, and its scan has to end in the error.
    EXPECT_NE(big.FindTag(0x702), nullptr); // hint 2
    EXPECT_EQ(raised([&] { small.FindTag(0x702); }), PIX_ERR_TAG_NOT_FOUND);
}

TEST(DriverBase, ScanThreadIsTheRecordedOne)
{
    TableDriver d;
    EXPECT_FALSE(d.IsScanThread());
    bool onScan = false;
    std::thread t([&] {
        d.m_scanThreadId = GetCurrentThreadId();
        onScan = d.IsScanThread();
    });
    // The join has to come before onScan is read, as the other thread writes it. The recorded id
    // outlives the thread, so the main thread still gets false afterwards.
    t.join();
    EXPECT_TRUE(onScan);
    EXPECT_FALSE(d.IsScanThread());
}

TEST(DriverBase, RelativeOrientation)
{
    TableDriver d;
    FixtureLongTag &scan = d.tags.Long("ScanOrientation", 275);
    FixtureLongTag &data = d.tags.Long("DataOrientation", 276);
    d.tags.Start();
    EXPECT_EQ(d.GetRelativeOrientation(), 1); // neither cached: both count as 1
    d.m_tagScanOrientation = &scan;
    d.m_tagDataOrientation = &data;
    // The answer depends on the direction: scan 2 with data 1 gives 4, while scan 1 with data 2
    // gives 2. Equal orientations give 1. The pair 0x104 and 4 gives 1 as well, so bit 8 of the
    // scan value does not count.
    struct Row {
        LONG s, d, answer;
    } rows[] = {{2, 1, 4}, {1, 1, 1}, {1, 2, 2}, {0x104, 4, 1}, {3, 1, 3}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.s);
        scan.SetLong(0, r.s);
        data.SetLong(0, r.d);
        EXPECT_EQ(d.GetRelativeOrientation(), r.answer);
    }
}

TEST(DriverBase, ImageKind)
{
    TableDriver d;
    FixtureLongTag &spp = d.tags.Long("SamplesPerPixel", 277);
    FixtureLongTag &bps = d.tags.Long("BitsPerSample", 258);
    FixtureLongTag &pm = d.tags.Long("PhotoMetric", 262);
    d.tags.Start();
    d.m_tagSamplesPerPixel = &spp;
    d.m_tagBitsPerSample = &bps;
    d.m_tagPhotoMetric = &pm;
    // The columns k0 to k2 are the answers of IsImageKind, which is more than a comparison with
    // GetImageKind: the 1/1/0 row has kind 0 but also passes as kind 1. The two 1/8/3 rows differ
    // only in the palette settings, which turn kind 1 into kind 2.
    struct Row {
        LONG spp, bps, pm;
        bool palette;
        LONG kind;
        bool k0, k1, k2;
    } rows[] = {
        {1, 1, 0, false, 0, true, true, false}, {1, 8, 1, false, 1, false, true, false},
        {3, 8, 2, false, 2, false, false, true}, {1, 8, 3, true, 2, false, false, true},
        {1, 8, 3, false, 1, false, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.spp << "/" << r.bps << "/" << r.pm << "/" << r.palette);
        spp.SetLong(0, r.spp);
        bps.SetLong(0, r.bps);
        pm.SetLong(0, r.pm);
        // The colour flag and the palette bits are set together; no row covers one without the
        // other.
        d.m_colour6Bit = r.palette;
        d.m_paletteBits = r.palette ? 1 : 0;
        EXPECT_EQ(d.GetImageKind(), r.kind);
        EXPECT_EQ(d.IsImageKind(0), r.k0);
        EXPECT_EQ(d.IsImageKind(1), r.k1);
        EXPECT_EQ(d.IsImageKind(2), r.k2);
        EXPECT_FALSE(d.IsImageKind(3));
    }
}

TEST(DriverBase, DialogFlagPredicates)
{
    TableDriver d;
    FixtureLongTag &limit = d.tags.Long("ModeLimit", 5371);
    d.tags.Start();
    EXPECT_TRUE(d.IsDialogPalette()); // no dialog runs
    EXPECT_FALSE(d.IsDialogBin());
    // From here on the flags decide. Without a running dialog the palette answer was true whatever
    // they held.
    d.m_dialogRunning = TRUE;
    d.m_dialogFlags = PIX_DRV_SET_DIALOG_BIN | PIX_DRV_SET_DIALOG_STDFMTS;
    EXPECT_FALSE(d.IsDialogPalette());
    EXPECT_TRUE(d.IsDialogBin());
    EXPECT_TRUE(d.IsDialogStdFmts());
    d.m_dialogFlags = PIX_DRV_SET_DIALOG_PALETTE;
    EXPECT_TRUE(d.IsDialogPalette());
    // The limit is attached only after the palette flag has been seen to give true. The false that
    // follows therefore comes from 0x80 & 0x80 being nonzero and not from the flags.
    d.m_tagModeLimit = &limit;
    d.m_modeMask = 0x80;
    limit.SetLong(0, 0x80);
    EXPECT_FALSE(d.IsDialogPalette()); // the mode limit shares a bit with the mode mask
}

// A control that notes the driver's update cause on each Update. The cause has to be read from the
// driver, since Update has no parameter for it. With fail set it raises after noting, which lets a
// test break off a round of updates in the middle.
class CountingControl : public SDKControlC {
public:
    explicit CountingControl(SDKDriverBaseC &d, bool fail = false) : m_d(d), m_fail(fail) {}
    void Update() override
    {
        causes.push_back(m_d.m_updateCause);
        if (m_fail)
            SDKRaise(PIX_ERR_CANCEL);
    }
    HWND GetWindow() override { return nullptr; }
    WORD GetTagID() override { return 0; }
    std::vector<BYTE> causes;

private:
    SDKDriverBaseC &m_d;
    bool m_fail;
};

TEST(DriverBase, UpdateControlsCarriesTheCause)
{
    TableDriver d;
    CountingControl a(d), b(d), failing(d, true);
    d.m_controls = {&a, &b};
    d.UpdateControls(1);
    EXPECT_EQ(a.causes, std::vector<BYTE>{1});
    EXPECT_EQ(b.causes, std::vector<BYTE>{1});
    // The cause holds only during the round and is 0 again afterwards.
    EXPECT_EQ(d.m_updateCause, 0);
    // The controls are updated in list order and the exception ends the round, so b, standing
    // behind the failing one, keeps the single cause of the first call. The cause must go back to
    // 0 on this way out too.
    d.m_controls = {&a, &failing, &b};
    EXPECT_EQ(raised([&] { d.UpdateControls(2); }), PIX_ERR_CANCEL);
    EXPECT_EQ(d.m_updateCause, 0);
    EXPECT_EQ(b.causes.size(), 1u);
    // The list holds plain pointers to local controls. These are destroyed before d, which was
    // declared first, so the list is emptied while they still exist.
    d.m_controls.clear();
}

TEST(DriverBase, SmallSlotsAndDeviceAnswers)
{
    TableDriver d;
    FixtureLongTag &window = d.tags.Long("Window", ISIS_TAG_WINDOW, FixtureChoice::MakeRange(-1, 1, 1, 1));
    d.tags.Start();
    EXPECT_TRUE(d.CapabilityBit(4));
    EXPECT_FALSE(d.CapabilityBit(3));
    LONG v = -1;
    // Only -1 is replaced, by 0; the neighbouring -2 shows that other negative values are not
    // caught with it.
    d.FixValue(&v);
    EXPECT_EQ(v, 0);
    v = -2;
    d.FixValue(&v);
    EXPECT_EQ(v, -2);
    d.ScanEndHook();
    EXPECT_EQ(window.GetLong(0), 0);
    // The driver base is a device itself. Through the device interface it gives its default
    // answers: no driver, no STI match, and a Match that accepts empty texts.
    SDKDeviceC &device = d;
    EXPECT_EQ(device.GetDriver(), nullptr);
    EXPECT_FALSE(device.MatchSTI("any"));
    EXPECT_TRUE(device.Match("", "", 36));
    EXPECT_STREQ(d.GetFilterChain(), "");
    EXPECT_EQ(d.SendGamma(ISIS_TAG_WINDOW), 0);
    // No tag has the number 0x7777, so the lookup's error comes through to the caller.
    EXPECT_EQ(raised([&] { d.SendDither(0x7777); }), PIX_ERR_TAG_NOT_FOUND);
}

TEST(DriverBase, SafeCopyAndTempBuffers)
{
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    // The last argument is the size of the buffer with its terminator: 1 leaves an empty text and
    // 5 keeps four characters, "abcd".
    SDKSafeStrCpy(buffer, "abcdef", 1);
    EXPECT_STREQ(buffer, "");
    SDKSafeStrCpy(buffer, "abcdef", 5);
    EXPECT_STREQ(buffer, "abcd");
    SDKSafeStrCpy(buffer, "abc", 8);
    EXPECT_STREQ(buffer, "abc");
    // The marker would be overwritten if size 0 still wrote a terminator.
    buffer[0] = 'z';
    SDKSafeStrCpy(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'z');
    // The buffers are handed out in turn from a ring of four. A caller has to be done with a text
    // before the fourth request after it, which gets the same memory.
    char *first = SDKDriverBaseC::GetTempBuffer();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(SDKDriverBaseC::GetTempBuffer(), first);
    EXPECT_EQ(SDKDriverBaseC::GetTempBuffer(), first); // the fifth reuses the first
}

} // namespace
