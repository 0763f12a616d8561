// The device, document-place, window, resolution and orientation tags of a
// started driver, through PixMain where the tag has a number and the library
// lets the driver answer it, else on the member (geometry_fixture.h).
#include "geometry_fixture.h"

namespace {

// ---- every row ----

// Each numbered tag answers its type; a number the scanner's capabilities
// withhold is no tag at all: gets fail as for an unknown tag, sets succeed
// without effect.
TEST_F(GeometryTags, NumberedTagsAnswerTheirTypesAndWithheldNumbersNoTag)
{
    started();
    // Routing the numbered tags to the flatbed driver lets PixMain reach this driver's own
    // answers. It has to precede the calls in the loop below.
    for (const DadTagRowC &row : kDadTagRows)
        if (row.number)
            hooks.setRoute(row.number, DOV_ROUTE_FLATBED_ONLY);
    int withheld = 0;
    for (const DadTagRowC &row : kDadTagRows) {
        if (!row.number)
            continue;
        SCOPED_TRACE(row.name);
        SDKTagBaseC *tag = driver().FindTagByName(row.name);
        const WORD number = row.number == 0x085C ? WORD(0x1061) : row.number; // the application's number
        WORD type = 0;
        LONG value = 7;
        // A withheld row keeps its member, which FindTagByName still finds, but its id no longer
        // matches the table; m_ManualTimeout, for example, has id 0.
        if (tag->GetTagID() == row.number) {
            EXPECT_EQ(call(PIX_TAG_GET_TYPE, tag_arg(number), ptr(&type)), 0);
            EXPECT_EQ(type, row.type);
            continue;
        }
        ++withheld;
        // A row marked always must keep its number, so landing here with that rule is a failure in
        // itself.
        EXPECT_NE(row.rule, DadNumberRuleC::always);
        // The cast is needed because 0xEE6A0000 is beyond the positive range of a 32-bit LONG;
        // uncast, the comparison would be between a negative and an unsigned number.
        EXPECT_EQ(call(PIX_TAG_GET_TYPE, tag_arg(row.number), ptr(&type)), LONG(0xEE6A0000));
        EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(row.number), ptr(&value)), LONG(0xEE6A0000));
        // The value is read on the member because PixMain refuses the number. Storing before + 1
        // instead of the same value makes a set that did take effect visible.
        LONG before = tag->GetLong(0);
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(row.number), before + 1), 0);
        EXPECT_EQ(tag->GetLong(0), before);
    }
    // Without a withheld row the second half of the loop would never run, and the test would pass
    // without having checked it.
    EXPECT_GE(withheld, 1);
    EXPECT_EQ(driver().m_ManualTimeout.GetTagID(), 0) << "the default table's scan types lack manual feed";
}

// The keys of one section of a profile file.
std::set<std::string> section_keys(const std::string &file, const char *section)
{
    std::vector<char> buffer(1 << 16);
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), DWORD(buffer.size()), file.c_str());
    std::set<std::string> keys;
    // The buffer holds one NUL-terminated line after another and ends with an empty one, so p
    // jumps from line to line by its length plus 1. An absent section gives n = 0 and an empty
    // set.
    for (const char *p = buffer.data(); p < buffer.data() + n && *p; p += strlen(p) + 1) {
        std::string line = p;
        // Cuts the line at the first '=': "A=1" gives "A". A line without one is kept whole, since
        // find then returns npos.
        keys.insert(line.substr(0, line.find('=')));
    }
    return keys;
}

// The driver's part of a settings file: exactly the saved rows, each under
// its flatbed name (per-window tags once per window value).
TEST_F(GeometryTags, SettingsFileHoldsExactlyTheSavedTags)
{
    started();
    const std::string file = temp_path("geometry_profile.ini");
    // Keys left by an earlier, aborted run would otherwise be counted as written by this save.
    DeleteFileA(file.c_str());
    ASSERT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
    std::set<std::string> keys = section_keys(file, "Mine");
    DeleteFileA(file.c_str());
    std::set<std::string> saved, expected;
    for (const std::string &key : keys) {
        size_t at = key.find("_flatbed");
        // Keys without the suffix are not the driver's part and are passed over. Cutting at the
        // suffix folds the per-window keys together: XResolution_flatbed(1) and
        // XResolution_flatbed(-1) both become XResolution.
        if (at != std::string::npos)
            saved.insert(key.substr(0, at));
    }
    // Comparing whole sets catches both directions: a saved row that is absent from the file, and
    // a key written for a row that is not marked saved.
    for (const DadTagRowC &row : kDadTagRows)
        if (row.saved)
            expected.insert(row.name);
    EXPECT_EQ(saved, expected);
    // The folding above hides the window values, so the full keys are looked up here, with the
    // Window value in parentheses.
    EXPECT_EQ(keys.count("XResolution_flatbed(1)"), 1u);
    EXPECT_EQ(keys.count("XResolution_flatbed(-1)"), 1u);
    EXPECT_EQ(keys.count("XPositionInch_flatbed(1)"), 1u) << "one area per Window side";
}

// A settings file with an empty section name is refused before anything is
// written: neither the driver's keys nor the feeder's land ahead of the
// file's first section.
TEST_F(GeometryTags, AnEmptySectionIsRefusedBeforeAnyKeyIsWritten)
{
    started();
    const std::string file = temp_path("empty_section.ini");
    DeleteFileA(file.c_str());
    EXPECT_EQ(call(PIX_TAG_SAVE_FILE, ptr(""), ptr(file.c_str())), status_of(PIX_ERR_BAD_PARAMETER));
    // The file was deleted before the call, so its mere existence would prove that something was
    // written ahead of the refusal.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "keys were written";
    DeleteFileA(file.c_str());
}

// ---- document place and scan flow ----

TEST_F(GeometryTags, DocumentPlaceOffersItsPlacesAndEveryStoreUpdates)
{
    started();
    const WORD kPlace = 0x0881;
    WORD count = 0;
    ASSERT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(kPlace), ptr(&count)), 0);
    EXPECT_EQ(count, 3);
    // Value and index coincide here: 0, 1 and 2 stand in the order of the texts Auto, Flatbed and
    // Main Scanner checked below.
    for (WORD i = 0; i < 3; ++i) {
        LONG value = -1;
        EXPECT_EQ(call(PIX_CHOICE_GET_LONG, tag_arg(kPlace, i), ptr(&value)), 0);
        EXPECT_EQ(value, i);
    }
    LONG def = -1;
    EXPECT_EQ(call(PIX_TAG_GET_LONG_DEF, tag_arg(kPlace), ptr(&def)), 0);
    EXPECT_EQ(def, 0);
    EXPECT_EQ(texts(driver().m_DocumentPlace), (std::vector<std::string>{"Auto", "Flatbed", "Main Scanner"}));
    // The translation is set after the start and still shows, so the text is translated when it is
    // asked for and not kept from the start.
    PixLocTestSetTranslation("Flatbed", "Vitre");
    EXPECT_STREQ(driver().m_DocumentPlace.GetChoiceText(1, 0), "Vitre");

    LONG place = get_long(kPlace);
    // updates() counts over the whole log, so the log is emptied before each store that is to be
    // measured.
    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(kPlace), place), 0);
    EXPECT_GE(updates(), 1) << "a store of the same place still updates";

    clear_log();
    driver().m_DocumentPlace.UserSetLong(0, place);
    EXPECT_EQ(updates(), 2) << "and PageSize, selected again for the place, runs them once more";

    SDKTagBaseC &twain = driver().m_TwainScanMode;
    LONG mode = twain.GetLong(0);
    clear_log();
    twain.UserSetLong(0, mode);
    EXPECT_EQ(updates(), 0) << "TwainScanMode updates only on a change";
    // Picks a value that surely differs from the current one: 0 becomes 1, anything else becomes
    // 0.
    twain.UserSetLong(0, mode == 0 ? 1 : 0);
    EXPECT_EQ(updates(), 1);
}

// Which stores run the update rules: a change, or every store for
// DocumentPlace and PageSize.
TEST_F(GeometryTags, ChangedValuesRunTheUpdateRules)
{
    started();
    SDK_DRIVERC &d = driver();
    // Held as a std::string, so the name stays the same while the rows store other pages, and the
    // comparison below is of text and not of pointers.
    const std::string page = d.m_PageSize.GetAscii();
    SDKChoiceHolderC pages = d.m_PageSize.Choice();
    // Takes entry 1 if the current page is entry 0, else entry 0, so the name always differs from
    // the current one.
    const std::string otherPage = pages.Ref().GetAscii(page == pages.Ref().GetAscii(0) ? 1 : 0);
    const SDKRationalC dpi = d.m_XResolution.GetRational(0);
    const LONG orientation = d.m_DataOrientation.GetLong(0);
    struct Row {
        const char *what;
        std::function<void()> store;
        long runs;
    } rows[] = {
        {"DocumentPlace, same value", [&] { d.m_DocumentPlace.UserSetLong(0, d.m_DocumentPlace.GetLong(0)); }, 2},
        {"PageSize, same name", [&] { d.m_PageSize.UserSetAscii(page.c_str()); }, 1},
        {"PageSize, another name", [&] { d.m_PageSize.UserSetAscii(otherPage.c_str()); }, 1},
        // With UseOldAffects on every resolution set puts the area to the
        // page, which the feeder's area follows.
        {"XResolution, same value, UseOldAffects 1", [&] { d.m_XResolution.UserSetRational(0, dpi); }, 1},
        {"XResolution, same value, UseOldAffects 0",
         [&] {
             // The qualified call goes to the base class's setter and bypasses any override. The
             // expected 0 runs cover both switches as well as the store between them; the value
             // goes back to 1 for the rows that follow.
             d.m_UseOldAffects.SDKTagLongC::SetLong(0, 0);
             d.m_XResolution.UserSetRational(0, dpi);
             d.m_UseOldAffects.SDKTagLongC::SetLong(0, 1);
         },
         0},
        {"XResolution, another value", [&] { d.m_XResolution.UserSetRational(0, dpi + SDKRationalC(100)); }, 1},
        {"DataOrientation, same value", [&] { d.m_DataOrientation.UserSetLong(0, orientation); }, 0},
        {"DataOrientation, another value", [&] { d.m_DataOrientation.UserSetLong(0, orientation % 4 + 1); }, 1},
        {"ScanType while scanning", [&] {
             // The store is a real change (0 to 2, or anything else to 0), so the expected 0 runs
             // are due to the running scan and not to an equal value. The flag is cleared again
             // before the next row.
             d.m_scanRunning = true;
             d.m_ScanType.UserSetLong(0, d.m_ScanType.GetLong(0) == 0 ? 2 : 0);
             d.m_scanRunning = false;
         }, 0},
        {"Window", [&] { d.m_Window.UserSetLong(0, 1); }, 0},
    };
    // The rows share one driver and run in order. The two same-value rows for XResolution must
    // come before the one that adds 100 dpi, since dpi was read at the start.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_log();
        r.store();
        EXPECT_EQ(updates(), r.runs);
    }
    d.m_Window.UserSetLong(0, 0);
}

// Feeder reads the feeder's value with bit 1 set, and its own value when
// the feeder does not answer.
TEST_F(GeometryTags, FeederIsTheFeedersValueWithBitOne)
{
    started();
    LONG feederValue = 0;
    ASSERT_EQ(DadUnit::TagGetLong(driver().m_feeder.Get(), 1283, 0, &feederValue), 0);
    // Bit 1 is the bit of value 2: a feeder value of 1 reads as 3, and one of 2 or 3 stays as it
    // is.
    EXPECT_EQ(driver().m_Feeder.UserGetLong(0), feederValue | 2);
    // 0x503 is tag 1283, the one read above. The failure is set after that read, which needs the
    // feeder's real answer.
    hooks.fail("feeder.DrvSend 0x310 0x503", 0, PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(driver().m_Feeder.UserGetLong(0), driver().m_Feeder.SDKTagLongC::GetLong(0));
    EXPECT_TRUE(logged("SDK_DRIVERC::FeederC::GetLong error -4501"));
}

// Checks the values offered at the default document place, and that ManualTimeout stays disabled
// whatever DadManualFeed holds.
TEST_F(GeometryTags, ScanTypeAndManualFeedOfferTheirValues)
{
    started();
    EXPECT_EQ(values(driver().m_ScanType), (std::vector<LONG>{0, 2, 3, 4}));
    EXPECT_EQ(default_of(driver().m_ScanType), 0);
    EXPECT_EQ(values(driver().m_DadManualFeed), (std::vector<LONG>{0, 2})) << "off the feeder's place";
    // The base setter takes 1 although the list is 0, 2, 3, 4; it is the tag's own read that
    // notices the stray value and falls back to 0.
    driver().m_ScanType.SDKTagLongC::SetLong(0, 1);
    EXPECT_EQ(driver().m_ScanType.GetLong(0), 0) << "a value outside the list reads as its default";

    SDKTagBaseC &timeout = driver().m_ManualTimeout;
    EXPECT_FALSE(timeout.IsEnabled()) << "this driver has no ManualFeed tag";
    EXPECT_EQ(timeout.GetLong(0), 0);
    EXPECT_EQ(timeout.GetTagID(), 0) << "the default scan types lack manual feed";
    driver().m_DadManualFeed.UserSetLong(0, 1);
    EXPECT_FALSE(timeout.IsEnabled());

    EXPECT_EQ(values(driver().m_MaxPages), (std::vector<LONG>{500}));
    // values() gives a range as minimum, maximum and step, so this is 0 to 500 in steps of 1,
    // while MaxPages offers the single value 500.
    EXPECT_EQ(values(driver().m_ScanAheadMaxPages), (std::vector<LONG>{0, 500, 1}));
}

// The capability is switched on a running driver, which shows that the tag consults it at each
// call and does not settle the matter at the start. Disabled, it reads 1.
TEST_F(GeometryTags, FeedOrientationNeedsTheDevicesRotation)
{
    started();
    SDKTagBaseC &feed = driver().m_FeedOrientation;
    EXPECT_TRUE(feed.IsEnabled());
    driver().m_caps.orientationSupport = false; // the description's entry 13000 at 0
    EXPECT_FALSE(feed.IsEnabled());
    EXPECT_EQ(feed.GetLong(0), 1);
    driver().m_caps.orientationSupport = true;
}

// ---- windows ----

TEST_F(GeometryTags, WindowRangeFollowsTheSettingsAndTheFeeder)
{
    struct Row {
        const char *high, *low;
        std::vector<LONG> feeder; // the feeder's Window values
        LONG expectLow, expectHigh;
    } rows[] = {
        {"1", "1", {-2, 0, 2}, -1, 1},
        {"2", "-3", {-5, 0, 5}, -3, 2}, // a negative setting stays as it is
        {"2", "2", {-1, 0, 1}, -1, 1},  // the feeder's narrower range
        {"2", "2", {0}, -2, 2},         // a feeder bound of 0 narrows nothing
    };
    // Settings and feeder values are in place before started(), and end() closes the driver so
    // that the next row starts with its own. In the first row the low setting "1" becomes -1, and
    // the feeder's wider -2 to 2 does not stretch the range. In the third, -2 to 2 is cut to -1 to
    // 1.
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.high) + "/" + r.low);
        ini_set(section.c_str(), "WindowTagHigh", r.high);
        ini_set(section.c_str(), "WindowTagLow", r.low);
        hooks.setFeederChoice(1690, LONG(r.feeder.size()), r.feeder.data());
        started();
        EXPECT_EQ(values(driver().m_Window), (std::vector<LONG>{r.expectLow, r.expectHigh, 1}));
        EXPECT_EQ(default_of(driver().m_Window), 0);
        EXPECT_STREQ(driver().m_Window.GetChoiceText(0, 0), " ");
        end();
    }
}

// The counts have no value of their own to fall back on: gets and sets pass through to the feeder,
// and the cases below make one or the other fail.
TEST_F(GeometryTags, WindowCountsLiveInTheFeeder)
{
    hooks.setFeederLong(1708, 2);
    started();
    EXPECT_EQ(get_long(0x06AC), 2);
    EXPECT_EQ(driver().m_WindowCountFront.GetLong(0), 2);
    EXPECT_EQ(values(driver().m_WindowCountFront), (std::vector<LONG>{1, 2, 1})) << "the feeder's range";

    // A set that the feeder refuses is refused; a refused forward of the
    // tag's own set is logged. The answer is still the feeder's value.
    hooks.fail("feeder.DrvSend 0x321 0x6ac", 0, PIX_ERR_BAD_PARAMETER);
    // Through PixMain the caller receives the feeder's error. The member's SetLong further down
    // yields no status, so there the log is the place where the refusal shows.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(0x06AC), 1), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(driver().m_WindowCountFront.GetLong(0), 2);
    clear_log();
    driver().m_WindowCountFront.SetLong(0, 1);
    EXPECT_TRUE(logged("WindowCountFrontC::SetLong() error -4501"));
    EXPECT_EQ(driver().m_WindowCountFront.GetLong(0), 2);
    hooks.clearFailures();

    // 0x6ab is the back count's number, next to the front's 0x6ac (1708). The front count's
    // failure was cleared first, so this case stands alone.
    hooks.fail("feeder.DrvSend 0x310 0x6ab", 0, PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(driver().m_WindowCountBack.GetLong(0), 1) << "1 when the feeder cannot answer";
    EXPECT_TRUE(logged("WindowCountBackC::GetLong() error -4501"));
}

// What a cancelled dialog does: every tag saved, then restored. A count
// raised in between (a window added in the preview) goes back to the
// feeder.
TEST_F(GeometryTags, WindowCountsRestoreTheFeedersCount)
{
    // The front count starts at 1 and the back count at 0, the values the restore has to bring
    // back after the sets to 3 and 2.
    ASSERT_EQ(hooks.setWindowCounts(1, 3, 0, 2), 0);
    started();
    driver().TagSaveValue(0);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_WINDOW_COUNT_FRONT), 3), 0);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_WINDOW_COUNT_BACK), 2), 0);
    EXPECT_EQ(driver().m_WindowCountFront.GetLong(0), 3);
    // Because the counts are read from the feeder, restoring a remembered number in the driver
    // would not be enough: the restore has to send it to the feeder for the reads below to see it.
    driver().TagRestoreValue(0);
    EXPECT_EQ(driver().m_WindowCountFront.GetLong(0), 1);
    EXPECT_EQ(driver().m_WindowCountBack.GetLong(0), 0);
    EXPECT_EQ(get_long(ISIS_TAG_WINDOW_COUNT_FRONT), 1);
}

// With the feeder's tag 5792 at 1 before the start, the front count's range shrinks to minimum 1,
// maximum 1, step 1.
TEST_F(GeometryTags, WindowCountIsOneWhileTheFeederDetectsThePageType)
{
    hooks.setFeederLong(5792, 1);
    started();
    EXPECT_EQ(values(driver().m_WindowCountFront), (std::vector<LONG>{1, 1, 1}));
}

// ---- resolution and orientation ----

TEST_F(GeometryTags, ResolutionTextsUseOnlyAFittingTranslation)
{
    started();
    SDKTagBaseC &x = driver().m_XResolution;
    SDKChoiceHolderC holder = x.Choice();
    LONG index = -1;
    // The place of 300 dpi in the list is not assumed but searched for; -1 means not found and
    // stops the test before it could serve as an index.
    for (LONG i = 0; i < holder.Ref().GetCount(); ++i)
        if (holder.Ref().GetRational(i) == SDKRationalC(300))
            index = i;
    ASSERT_GE(index, 0) << "300 dpi is offered";
    // A translation is used as a format for one integer, so it must hold exactly one %d. With %s
    // the number would be taken for a pointer, a second %d would read an argument that was not
    // passed, and %n would write to memory. Such texts give way to the untranslated "300 dpi".
    struct Row {
        const char *translation, *expected;
    } rows[] = {
        {nullptr, "300 dpi"},
        {"%d ppp", "300 ppp"},
        {"%s dpi", "300 dpi"},
        {"%d x %d dpi", "300 dpi"},
        {"%d%% dpi %n", "300 dpi"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.translation ? r.translation : "none");
        // Clears the previous row's translation, so the row without one does not depend on its
        // place in the table.
        PixLocTestReset();
        if (r.translation)
            PixLocTestSetTranslation("%d dpi", r.translation);
        EXPECT_STREQ(x.GetChoiceText(index, 0), r.expected);
    }
}

// Stores 200 first so that the 300 read while disabled can't be mistaken for the stored value.
TEST_F(GeometryTags, DisableTagsBitOneFixesTheResolution)
{
    started();
    SDKTagBaseC &x = driver().m_XResolution;
    x.SetRational(0, SDKRationalC(200));
    ASSERT_EQ(x.GetRational(0), SDKRationalC(200));
    // 2 is the value with bit 1 alone set. It disables the tag and also cuts its list down to the
    // one default entry.
    driver().m_DisableTags.SDKTagLongC::SetLong(0, 2);
    EXPECT_FALSE(x.IsEnabled());
    EXPECT_EQ(x.GetRational(0), SDKRationalC(300)) << "a disabled resolution reads the place's default";
    SDKChoiceHolderC holder = x.Choice();
    EXPECT_EQ(holder.Ref().GetCount(), 1);
    EXPECT_EQ(holder.Ref().GetRational(0), SDKRationalC(300));
    driver().m_DisableTags.SDKTagLongC::SetLong(0, 0);
    EXPECT_TRUE(x.IsEnabled());
}

// Each side keeps its own resolution and area.
TEST_F(GeometryTags, ResolutionsAndAreasKeepOneValuePerSide)
{
    started();
    struct Side {
        LONG window;
        LONG dpi;
        SDKRationalC x;
    } sides[] = {{1, 200, SDKRationalC(1, 2)}, {-1, 300, SDKRationalC(3, 4)}};
    for (const Side &s : sides) {
        // Window selects the side that the next store or read of a per-side tag applies to.
        driver().m_Window.SDKTagLongC::SetLong(0, s.window);
        driver().m_XResolution.UserSetRational(0, SDKRationalC(s.dpi));
    }
    for (const Side &s : sides) { // after the resolutions, which reset the area
        driver().m_Window.SDKTagLongC::SetLong(0, s.window);
        driver().m_XPositionInch.UserSetRational(0, s.x);
    }
    // Both sides were written before either is read. If they shared one value, side 1 would show
    // side -1's 300 dpi and 3/4 in instead of its own 200 dpi and 1/2 in.
    for (const Side &s : sides) {
        SCOPED_TRACE(s.window);
        driver().m_Window.SDKTagLongC::SetLong(0, s.window);
        EXPECT_EQ(driver().m_XResolution.GetRational(0), SDKRationalC(s.dpi));
        EXPECT_EQ(driver().m_XPositionInch.GetRational(0), s.x);
        driver().m_SubWindow.SDKTagLongC::SetLong(0, 1);
        EXPECT_EQ(driver().m_XPositionInch.GetRational(0), s.x) << "SubWindow selects no other area";
        driver().m_SubWindow.SDKTagLongC::SetLong(0, 0);
    }
    driver().m_Window.SDKTagLongC::SetLong(0, 0);
    SDKTagBaseC *perSide[] = {&driver().m_XResolution, &driver().m_YResolution, &driver().m_XPositionInch,
                              &driver().m_ImageLength};
    // One index tag per row fits the reads above: the side picks the value, and SubWindow plays no
    // part.
    for (SDKTagBaseC *tag : perSide) {
        SCOPED_TRACE(tag->GetName());
        LONG count = 0;
        SDKIndexTagRefC *index = tag->GetIndexTags(count);
        ASSERT_EQ(count, 1);
        ASSERT_NE(index, nullptr);
    }
}

// While AutoDirection is on, DataOrientation reads 1 and offers nothing else, yet the 3 stored
// earlier is kept underneath and comes back once it is off.
TEST_F(GeometryTags, AutoDirectionFixesDataOrientation)
{
    started();
    SDKTagBaseC &data = driver().m_DataOrientation;
    EXPECT_EQ(values(data), (std::vector<LONG>{1, 2, 3, 4}));
    EXPECT_EQ(default_of(data), 1);
    data.UserSetLong(0, 3);
    driver().m_AutoDirection.SDKTagLongC::SetLong(0, 1);
    EXPECT_FALSE(data.IsEnabled());
    EXPECT_EQ(data.GetLong(0), 1);
    EXPECT_EQ(values(data), (std::vector<LONG>{1}));
    driver().m_AutoDirection.SDKTagLongC::SetLong(0, 0);
    EXPECT_EQ(data.GetLong(0), 3);
}

} // namespace
