// Message and tag routing of the combined driver: the renamed tag, the
// library's claims, the driver's message map, strings, the merged tag list
// and the sets that go to the feeder, the flatbed's tags or both.
#include "combined_fixture.h"

#include <algorithm>

namespace {

// The driver's internal number. An application has to use kDadManualFeedApp for the same tag; sent
// from outside, this number is refused.
constexpr WORD kDadManualFeed = 0x085C;
constexpr WORD kDadManualFeedApp = 0x1061;
constexpr WORD kBrightness = 1282;   // shared with the feeder
constexpr WORD kScanType = 1300;     // flatbed only
constexpr WORD kGamma = 1295;        // the feeder's own
// This is -4502 as a signed 32-bit value. The refusal reaches the caller as this raw number.
constexpr LONG kRaw4502 = LONG(0xFFFFEE6A);

// A recording next element of the ISIS pipe.
std::vector<DWORD> &next_messages()
{
    // One list serves the whole program and outlives each test, so a test must clear it before it
    // sends messages.
    static std::vector<DWORD> m;
    return m;
}
LONG WINAPI next_entry(LPVOID, DWORD message, LONG, LONG)
{
    // Only the message number is kept. The 0 returned is what the caller sees as the answer of a
    // message passed down the pipe.
    next_messages().push_back(message);
    return 0;
}

// The journal from the library's message hook on, for one message.
std::vector<std::string> after_hook(const std::vector<std::string> &all)
{
    // Copies the journal from the first scanner.HandleMessage line to the end, leaving out the
    // GetSDKDef lines, so that the expected sequence in a test holds just the routing steps.
    std::vector<std::string> out;
    bool on = false;
    for (const std::string &e : all) {
        // The 22 characters include the trailing space, so a longer name with the same beginning
        // does not match. The flag is set before the copy below, which keeps the hook's own line
        // in the result.
        if (e.compare(0, 22, "scanner.HandleMessage ") == 0)
            on = true;
        if (on && e.compare(0, 10, "GetSDKDef ") != 0)
            out.push_back(e);
    }
    return out;
}

TEST_F(CombinedTest, ApplicationTagNumberIsRenamed)
{
    started();
    hooks.clearJournal();
    clear_log();
    LONG value = -1;
    // Index 2 goes into the high word of the argument. It is out of range for this tag, but being
    // non-zero it shows in the journal that the renaming changes the low word alone: 0x21061
    // becomes 0x2085c.
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(kDadManualFeedApp, 2), ptr(&value)), status_of(PIX_ERR_BAD_PARAMETER))
        << "DadManualFeed has one element";
    EXPECT_TRUE(logged("Change Tag!! 0x1061 to 0x85c"));
    auto j = journal({"scanner.HandleMessage"});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0], "scanner.HandleMessage 0x310 0x2085c") << "the library sees the internal number, index kept";
    // The same number with index 0 is answered, so the error above came from the index and not
    // from the renaming.
    EXPECT_EQ(get_long(kDadManualFeedApp), 0);
}

TEST_F(CombinedTest, InternalTagNumberFromTheApplicationIsRefused)
{
    started();
    hooks.clearJournal();
    // A set, a get and a choice request are tried, since the refusal must not depend on the kind
    // of message. The set carries a plain value, the other two an address for the answer.
    for (DWORD message : {PIX_TAG_SET_LONG, PIX_TAG_GET_LONG, PIX_CHOICE_GET_COUNT}) {
        SCOPED_TRACE(message);
        LONG value = 0;
        EXPECT_EQ(call(message, tag_arg(kDadManualFeed), message == PIX_TAG_SET_LONG ? 1 : ptr(&value)), kRaw4502);
    }
    EXPECT_TRUE(journal({"scanner.HandleMessage"}).empty()) << "nothing reached the library";
    EXPECT_TRUE(logged("ChangeParameter error -4502"));
}

TEST_F(CombinedTest, MessageTheLibraryClaimsGoesNoFurther)
{
    started();
    // 77 is a status that can be told apart from the 0 of a normal get, so receiving it proves
    // that the library's answer came back unchanged.
    hooks.claimMessage(PIX_TAG_GET_LONG, 1, 77);
    clear_log();
    LONG value = -1;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(kScanType), ptr(&value)), 77);
    EXPECT_EQ(value, -1) << "neither the map nor the framework answered";
    EXPECT_TRUE(logged("don't call lpfn()"));
    EXPECT_TRUE(logged("don't call SDKBaseClassC::HandleMessage"));

    // Claimed with the framework first, through the message callback.
    hooks.claimMessage(PIX_TAG_GET_LONG, 2, 0);
    // In this mode the value is filled in although the library claims the message, because the
    // framework has already run when the claim takes effect.
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(kScanType), ptr(&value)), 0);
    EXPECT_EQ(value, driver().m_ScanType.GetLong(0));
    hooks.claimMessage(PIX_TAG_GET_LONG, 0, 0);
}

TEST_F(CombinedTest, UnhandledMapRowsReachTheFramework)
{
    started();
    next_messages().clear();
    // next_entry ignores its first parameter, so the made-up block address is not followed there.
    PIXNEXTELEMENT next = {next_entry, 0, reinterpret_cast<LPVOID>(0x1234), 0};
    ASSERT_EQ(call(PIX_DRV_SETNEXT, ptr(&next), 0), 0);
    // 0x777 is a number the driver logs as unknown, yet it is passed down the pipe like the other
    // two.
    for (DWORD message : {0x300u, 0x403u, 0x777u}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(call(message, 0, 0), 0);
        // Needed before back(), which is undefined on an empty vector. The list is not cleared
        // between messages, so the last entry is the one to compare.
        ASSERT_FALSE(next_messages().empty());
        EXPECT_EQ(next_messages().back(), message) << "the framework passed it down the pipe";
    }
    EXPECT_TRUE(logged("[Handle Message] in unknown message(0x777), 0x0, 0x0"));
}

TEST_F(CombinedTest, ModelNameAnswersWithBothUnitsOnly)
{
    SCANNER_INFO profile;
    hooks.getProfile(&profile);
    // On success the answer is the length of the text: "Dezode QJ w/flatbed" has 19 characters. An
    // empty STI device name or an empty model name each gives its own error, and the caller's text
    // becomes empty.
    struct Row {
        const char *name;
        const char *model;
        const char *stiDevice;
        LONG answer;
        const char *text;
    } rows[] = {
        {"both units", "Dezode QJ w/flatbed", "Dezode Platen Module 550", 19, "Dezode QJ w/flatbed"},
        {"one character", "Q", "PM550", 1, "Q"},
        {"no flatbed", "Dezode QJ w/flatbed", "", PIX_ERR_NOT_CONFIGURED, ""},
        {"no feeder", "", "Dezode Platen Module 550", -4804, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from an untouched copy, so an emptied name does not carry over to the
        // next row.
        SCANNER_INFO p = profile;
        lstrcpynA(p.model_name_with_flatbed, r.model, sizeof p.model_name_with_flatbed);
        lstrcpynA(p.sti_device_name, r.stiDevice, sizeof p.sti_device_name);
        // The profile is set before the driver starts, and end() closes each round, so each row is
        // tested on a driver started with its own names.
        hooks.setProfile(&p);
        started();
        // Both values carry the string number -150: the first as the word 0xFF6A in the high half,
        // the second sign-extended over the whole argument. The driver must accept either form.
        for (LONG code : {LONG(0xFF6A0000), LONG(0xFFFFFF6A)}) {
            // The filler text shows that a failing request empties the buffer and does not leave
            // it as it was.
            char text[128] = "unchanged";
            EXPECT_EQ(call(PIX_DRV_GET_STRING, code, ptr(text)), r.answer);
            EXPECT_STREQ(text, r.text);
        }
        end();
    }
    hooks.setProfile(nullptr);
    EXPECT_TRUE(logged("Not Simulation Mode"));
}

TEST_F(CombinedTest, OtherStringsComeFromTheFeederFirst)
{
    started();
    char text[128] = {0};
    // Going through WORD and DWORD keeps the bits of the negative number and avoids shifting a
    // signed value: -131 becomes 0xFF7D and the argument 0xFF7D0000.
    EXPECT_EQ(call(PIX_DRV_GET_STRING, LONG(DWORD(WORD(-131)) << 16), ptr(text)), 1);
    EXPECT_STREQ(text, "") << "the driver's own strings are the framework's";
    hooks.clearJournal();
    EXPECT_EQ(call(PIX_DRV_GET_STRING, LONG(DWORD(WORD(-4433)) << 16), ptr(text)), 1)
        << "neither unit has it: the framework's answer";
    // The number -4433 is 0xEEAF as a word, hence 0xeeaf0000 in the journal. The order matters:
    // the flatbed is asked after the feeder has failed to answer.
    auto units = journal({"feeder.DrvSend 0x220", "flatbed.DrvSend 0x220"});
    EXPECT_SEQUENCE(units, (std::vector<std::string>{"feeder.DrvSend 0x220 0xeeaf0000", "flatbed.DrvSend 0x220 0xeeaf0000"}));
}

TEST_F(CombinedTest, TwainWordsOfTheRoster)
{
    started();
    int words = 0;
    for (const DadTagRowC &row : kDadTagRows) {
        // Rows with no TWAIN word are passed over; the count at the end makes sure that the loop
        // did check 13 rows.
        if (!row.twain)
            continue;
        SCOPED_TRACE(row.name);
        ++words;
        // The request has to use the application's number, because the internal one would be
        // refused. The route below is still set under the internal number, which is the one used
        // after the renaming.
        WORD number = row.number == kDadManualFeed ? kDadManualFeedApp : row.number;
        hooks.setRoute(row.number, 1); // answered by the driver's own tag
        DWORD info = 0;
        EXPECT_EQ(call(PIX_TAG_GET_TWAININFO, tag_arg(number), ptr(&info)), 0);
        EXPECT_EQ(info, row.twain);
    }
    EXPECT_EQ(words, 13);
}

TEST_F(CombinedTest, MergedTagListHasTheDriversTagsFirst)
{
    started();
    std::vector<LONG> expected;
    // Entries with number 0 are left out, and the manual feed tag is expected under the number an
    // application may use.
    for (LONG i = 0; i < driver().GetTagCount(); ++i)
        if (WORD n = driver().GetTagEntry(i).number)
            expected.push_back(n == kDadManualFeed ? kDadManualFeedApp : n);
    const size_t own = expected.size();
    LONG feederCount = 0;
    ASSERT_EQ(driver().m_feeder->DrvSend(PIX_TAG_GET_LENGTH, 0, ptr(&feederCount)), 0);
    for (LONG i = 0; i < feederCount; ++i) {
        LONG tag = 0;
        // Tag number 0 with an index asks for the number of the tag at that position in the list,
        // here in the feeder's own list.
        ASSERT_EQ(driver().m_feeder->DrvSend(PIX_TAG_GET_LONG, tag_arg(0, WORD(i)), ptr(&tag)), 0);
        // A tag that both sides have stays at the driver's position and is listed once; the
        // remaining feeder tags follow in the feeder's order.
        if (std::find(expected.begin(), expected.end(), tag) == expected.end())
            expected.push_back(tag);
    }
    // If the feeder added nothing, the comparison below would pass without testing the merge.
    ASSERT_GT(expected.size(), own) << "the feeder has tags of its own";

    LONG count = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LENGTH, 0, ptr(&count)), 0);
    ASSERT_EQ(count, LONG(expected.size()));
    std::vector<LONG> listed;
    for (LONG i = 0; i < count; ++i)
        listed.push_back(get_long(0, WORD(i)));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(get_long(0, WORD(count + 5)), expected.back()) << "an index past the end answers the last tag";
}

TEST_F(CombinedTest, SharedSetToTheFeedersValueSendsThePartsMessages)
{
    started();
    LONG current = -1;
    // The value comes straight from the feeder because its copy decides whether a shared set
    // changes anything.
    ASSERT_EQ(driver().m_feeder->DrvSend(PIX_TAG_GET_LONG, kBrightness, ptr(&current)), 0);
    hooks.clearJournal();
    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, kBrightness, current), 0);
    // The set (0x321) passes the library's hook, then the questions about where the tag belongs.
    // The driver then reads the feeder's value (0x310) and sends the set even though the value is
    // equal. Tag 1282 appears as 0x502.
    EXPECT_SEQUENCE(after_hook(journal()),
                    (std::vector<std::string>{"scanner.HandleMessage 0x321 0x502", "ForFlatbedOnly 1282",
                                              "ForFeederOnly 1282", "IgnoreUpdate 1282", "feeder.DrvSend 0x310 0x502",
                                              "feeder.DrvSend 0x321 0x502"}));
    EXPECT_FALSE(logged("SDK_DRIVERC::update() start")) << "the value did not change";
    EXPECT_EQ(driver().m_Brightness.GetLong(0), current) << "the driver's own tag was set too";

    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, kBrightness, current + 1), 0);
    EXPECT_TRUE(logged("SDK_DRIVERC::update() start"));
    EXPECT_EQ(get_long(kBrightness), current + 1) << "a shared get is the feeder's";
}

TEST_F(CombinedTest, FlatbedOnlyScanTypeIgnoresTheCurrentValue)
{
    started();
    LONG scanType = driver().m_ScanType.GetLong(0);
    SDKChoiceHolderC holder = driver().m_ScanType.Choice();
    // Looks for the first offered value that differs from the current one. If there is none,
    // `other` keeps the current value and the assertion stops the test.
    LONG other = scanType;
    for (LONG i = 0; i < holder.Ref().GetCount() && other == scanType; ++i)
        other = holder.Ref().GetLong(i);
    ASSERT_NE(other, scanType) << "the scanner offers two scan types";
    clear_log();
    // Setting the current value again is reported as success; the log line is what shows that the
    // value was dropped.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, kScanType, scanType), 0);
    EXPECT_TRUE(logged("ScanType value from APP is ignored.(1)"));
    // Without this the line logged by the first set would still be found and the check for its
    // absence would fail.
    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, kScanType, other), 0);
    EXPECT_FALSE(logged("ScanType value from APP is ignored.(1)"));
    EXPECT_EQ(driver().m_ScanType.GetLong(0), other) << "the framework set it";
}

TEST_F(CombinedTest, FeederOnlySetThatTheFeederRefusesFails)
{
    started();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, kGamma, 2), 0);
    // The feeder takes 2 and refuses 7. Its status goes back to the application, and the get
    // afterwards shows that the earlier 2 survived.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, kGamma, 7), PIX_ERR_BAD_PARAMETER) << "the feeder's status";
    EXPECT_EQ(get_long(kGamma), 2);
}

TEST_F(CombinedTest, WithoutFeederTheFrameworkAnswers)
{
    // The driver is created but not started, so it has no feeder and no scanner object, as the log
    // lines at the end confirm. The save and restore messages fail here, while a plain set still
    // succeeds.
    ASSERT_EQ(create(), 0);
    for (DWORD message : {PIX_TAG_SAVE_VALUE, PIX_TAG_RESTORE_VALUE, PIX_TAG_FLUSH_VALUE, PIX_TAG_SAVE_FILEEX,
                          PIX_TAG_RESTORE_FILEEX}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(call(message, 0, 0), -4804);
    }
    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, 0x0600, 1), 0) << "the framework ignores what it lacks";
    EXPECT_TRUE(logged("m_feeder is NULL"));
    EXPECT_TRUE(logged("m_scanner is NULL"));
}

TEST_F(CombinedTest, MessagesAreTracedInAndOut)
{
    started();
    clear_log();
    get_long(kScanType);
    auto entries = log();
    bool in = false, out = false;
    // The comparisons cover just the beginning of a line, 36 and 37 characters, so the arguments
    // or the status that follow do not matter.
    for (const std::string &e : entries) {
        in = in || e.compare(0, 36, "[Handle Message] in PIX_TAG_GET_LONG") == 0;
        out = out || e.compare(0, 37, "[Handle Message] out PIX_TAG_GET_LONG") == 0;
    }
    EXPECT_TRUE(in && out) << joined(entries);
}

} // namespace

namespace {

TEST_F(CombinedTest, DefaultsGoToTheFeederThenTheFramework)
{
    started();
    hooks.clearJournal();
    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_DEFAULT, 0, 0), 0);
    EXPECT_EQ(journal({"feeder.DrvSend 0x340"}).size(), 1u);
    // Each search starts from the line found before it, so the checks prove the order as well as
    // the presence: start, the framework's defaults, the update, then the end.
    int at = log_index("SDK_DRIVERC::OnTagSetDefault(hDriver, 0x340, 0x0, 0x0) start");
    ASSERT_GE(at, 0);
    at = log_index("pDriver->default_tags() end", at);
    EXPECT_GT(at, 0);
    EXPECT_GT(log_index("SDK_DRIVERC::update() start", at), at);
    EXPECT_GE(log_index("SDK_DRIVERC::OnTagSetDefault() end 0", at), 0);

    // The log keeps the feeder's raw -4501, while the caller receives it as PIX_ERR_BAD_PARAMETER.
    hooks.fail("feeder.DrvSend 0x340", 0, -4501);
    EXPECT_EQ(call(PIX_TAG_SET_DEFAULT, 0, 0), PIX_ERR_BAD_PARAMETER) << "the feeder's failure ends it";
    EXPECT_TRUE(logged("m_feeder->TagSetDefault(LOWORD(lParam1)); error -4501"));
}

// Saved values: both sides save; the feeder's failure counts only when the
// framework fails too.
TEST_F(CombinedTest, SavedValuesOnBothSides)
{
    started();
    constexpr WORD kFeederOnly = 1295; // Gamma: the framework lacks it
    // For Gamma the feeder's success is enough. The unknown tag 0x4321 fails on both sides, and
    // then the call fails too.
    EXPECT_EQ(call(PIX_TAG_SAVE_VALUE, kFeederOnly, 0), 0);
    EXPECT_EQ(call(PIX_TAG_RESTORE_VALUE, kFeederOnly, 0), 0);
    EXPECT_EQ(call(PIX_TAG_SAVE_VALUE, 0x4321, 0), PIX_ERR_TAG_NOT_FOUND) << "neither side knows it";
    EXPECT_EQ(call(PIX_TAG_SAVE_VALUE, kBrightness, 0), 0);
    // The flush drops the saved value, so the restore after it finds nothing and still answers 0.
    EXPECT_EQ(call(PIX_TAG_FLUSH_VALUE, kBrightness, 0), 0);
    EXPECT_EQ(call(PIX_TAG_RESTORE_VALUE, kBrightness, 0), 0) << "nothing saved: each failure only logged";
}

TEST_F(CombinedTest, SimulationModeLeavesTheModelNameToTheFramework)
{
    // The setting is written before the driver starts. The model name request then answers 1 and
    // not the 19 characters given in normal mode.
    ini_set(section.c_str(), "Dov_Simulation", "1");
    started();
    clear_log();
    char text[128] = "unchanged";
    EXPECT_EQ(call(PIX_DRV_GET_STRING, LONG(0xFF6A0000), ptr(text)), 1);
    EXPECT_TRUE(logged("Simulation Mode"));
    EXPECT_EQ(call(PIX_DRV_PERMS, 0, 0x7), 0);
    EXPECT_TRUE(logged("Simulation mode (in SDK_DRIVERC::OnDrvPerms())"));
}

TEST_F(CombinedTest, ManualAreaAndThePageList)
{
    hooks.setFeederLong(4176, 1); // the feeder deskews
    started();
    // The area is manual only while the feeder does not deskew and AutoSize is off. The test
    // changes one condition at a time: deskew on gives false, both off gives true, AutoSize on
    // gives false again.
    EXPECT_FALSE(driver().IsManualArea());
    hooks.setFeederLong(4176, 0);
    LONG off = 0;
    ASSERT_EQ(driver().m_feeder->DrvSend(PIX_TAG_SET_LONG, 4176, off), 0);
    EXPECT_TRUE(driver().IsManualArea());
    driver().m_AutoSize.UserSetLong(0, 1);
    EXPECT_FALSE(driver().IsManualArea());

    hooks.clearJournal();
    clear_log();
    driver().CheckPageSizeListInRegistry();
    EXPECT_EQ(journal({"scanner.GetPageSizeList"}).size(), 1u);
    EXPECT_TRUE(logged("SDK_DRIVERC::CheckPageSizeListInRegistry() end"));
}

// A fraction or a text set of the driver's own tag stores what the tag
// reads, as a number set does: a value outside the place's choice is
// stored as the choice brings it, and one inside it as given.
TEST_F(CombinedTest, OwnFractionAndTextSetsStoreWhatTheTagReads)
{
    started();
    // The place decides which values the tags offer, so it is fixed before the sets.
    ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), kDadPlaceFlatbed), 0);
    // With this route a set goes to the driver's own tag, whose stored value is examined below.
    hooks.setRoute(ISIS_TAG_PAGE_SIZE, DOV_ROUTE_FLATBED_ONLY);
    struct Fraction {
        WORD number;
        SDKTagBaseC &tag;
    } fractions[] = {{ISIS_TAG_PREVIEW_RESOLUTION, driver().m_PreviewResolution}};
    for (const Fraction &f : fractions) {
        SCOPED_TRACE(f.tag.GetName());
        hooks.setRoute(f.number, DOV_ROUTE_FLATBED_ONLY);
        // Numerator and denominator of a resolution of 100000, far outside the choice.
        const LONG outside[2] = {100000, 1};
        EXPECT_EQ(call(PIX_TAG_SET_RATIONAL, tag_arg(f.number), ptr(outside)), 0);
        // The qualified call returns the value as stored, past an override in the tag's class;
        // GetRationalCheck returns what a reader gets. They must agree, and neither may be the
        // 100000 that was sent.
        const SDKRationalC stored = static_cast<SDKTagRationalC &>(f.tag).SDKTagRationalC::GetRational(0);
        const SDKRationalC read = f.tag.GetRationalCheck(0, false);
        EXPECT_TRUE(stored == read) << stored.num << "/" << stored.den << " reads " << read.num << "/" << read.den;
        EXPECT_FALSE(stored == SDKRationalC(100000, 1));
    }
    auto &page = driver().m_PageSize;
    // The order matters for the last check of the test: the valid name is set second, so it must
    // be the text left in the tag.
    for (const char *name : {"No Such Page", "Legal - 8.5 x 14 in"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(ISIS_TAG_PAGE_SIZE), ptr(name)), 0);
        const std::string stored = page.SDKTagAsciiC::GetAscii();
        EXPECT_EQ(stored, page.GetAsciiCheck(false));
    }
    EXPECT_STREQ(page.SDKTagAsciiC::GetAscii(), "Legal - 8.5 x 14 in");
}

} // namespace
