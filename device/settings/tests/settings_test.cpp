// The tag controls of the document places: choices per place, what reaches
// the feeder, what each place keeps inside a dialog, the feeder's stored
// page list and the rule chain.
#include "combined_fixture.h"

#include <algorithm>
#include <functional>

#include "localize.h"
#include "stand_ins.h"
#include "sti_hooks.h"
#include "unit_messages.h"

namespace {

// Packs a fraction with the denominator in the high 16 bits and the numerator in the low 16:
// packed(17, 2) is 0x00020011, or 8.5. Both parts have to fit 16 bits and be positive, since a
// larger numerator would run into the denominator's bits.
DWORD packed(LONG num, LONG den) { return (DWORD(den) << 16) | DWORD(num); }

// The sizes are chosen so that one page alone beats A4 in both directions. A4 is 8.27 x 11.69 in;
// Letter is wider (8.5) but shorter (11), and Legal (8.5 x 14) is larger both ways. A change of
// these sizes changes the page that AutoSize is expected to pick.
const DOV_TEST_PAGE kThreePages[] = {{"A4 - 210 x 297 mm", packed(827, 100), packed(1169, 100)},
                                     {"Letter - 8.5 x 11 in", packed(17, 2), packed(11, 1)},
                                     {"Legal - 8.5 x 14 in", packed(17, 2), packed(14, 1)}};

// The helpers look at a setting from three sides: through the driver's tag controls (names,
// place), through the application's messages (app_choices) and in the feeder itself (feeder_pages,
// feeder_page). A test can therefore tell a value that the driver merely shows from one that has
// reached the feeder.
class SettingsTags : public CombinedTest {
protected:
    static std::vector<std::string> names(SDKTagBaseC &tag)
    {
        std::vector<std::string> out;
        // The holder has to live as long as its choice is read; the strings are copied into the
        // result and may outlive it.
        SDKChoiceHolderC holder = tag.Choice();
        for (LONG i = 0, n = holder.Ref().GetCount(); i < n; ++i)
            out.push_back(holder.Ref().GetAscii(i));
        return out;
    }
    // Asks the feeder unit directly, past the driver's PageSize, so the list serves as the
    // reference for what PageSize offers. A failed count leaves 0 and gives an empty list.
    std::vector<std::string> feeder_pages()
    {
        std::vector<std::string> out;
        WORD count = 0;
        EXPECT_EQ(DadUnit::GetChoiceCount(feeder(), ISIS_TAG_PAGE_SIZE, &count), 0);
        for (WORD i = 0; i < count; ++i) {
            // Cleared for each index, so a read that fails without writing adds an empty name and
            // not the name before it.
            char name[256] = {0};
            EXPECT_EQ(DadUnit::GetChoiceAscii(feeder(), ISIS_TAG_PAGE_SIZE, i, name), 0);
            out.push_back(name);
        }
        return out;
    }
    std::string feeder_page()
    {
        char text[256] = {0};
        EXPECT_EQ(DadUnit::TagGetAscii(feeder(), ISIS_TAG_PAGE_SIZE, sizeof text, text), 0);
        return text;
    }
    std::vector<LONG> app_choices(WORD number)
    {
        WORD count = 0;
        EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(number), ptr(&count)), 0);
        std::vector<LONG> out;
        for (WORD i = 0; i < count; ++i) {
            // Starts at -1, so a read that fails without writing stands out from the listed
            // choices.
            LONG v = -1;
            EXPECT_EQ(call(PIX_CHOICE_GET_LONG, tag_arg(number, i), ptr(&v)), 0);
            out.push_back(v);
        }
        return out;
    }
    // The distinct resolutions the feeder was told, in order.
    std::vector<std::string> told_resolutions() const
    {
        std::vector<std::string> out;
        // Only neighbouring repeats are dropped: 600, 600, 300, 600 comes out as 600, 300, 600.
        // The entries carry values only once a test has called journalValues(TRUE), so that call
        // has to come before the sets.
        for (const std::string &e : journal({"feeder.set 282 :="}))
            if (out.empty() || out.back() != e)
                out.push_back(e);
        return out;
    }
    // Sets the place through its tag control and not through an application message. 0 is the Auto
    // place, 1 the flatbed and 2 the Main Scanner, which is the feeder.
    void place(LONG value) { tag("DocumentPlace").SetLongCheck(0, value); }
    long logged_count(const std::string &text) const
    {
        // One copy of the log supplies both iterators. An entry counts only when its whole text
        // equals the one asked for.
        auto entries = log();
        return long(std::count(entries.begin(), entries.end(), text));
    }
    // Runs `inside` while a settings dialog is open, then cancels it.
    void inside_dialog(std::function<void()> inside)
    {
        // The script takes its own copy of the function and ends by pressing Cancel, so whatever
        // the function sets is part of a cancelled dialog. Expectations about values kept inside
        // the dialog belong in the function, not after the call.
        harness.SetScript([inside](HWND dialog, const std::string &) {
            inside();
            PressButton(dialog, IDCANCEL);
        });
        EXPECT_EQ(driver().RunSetDialog(nullptr, 0), 0);
        // The script is replaced because the function passed in may refer to locals of the test. A
        // later dialog must not run it again; it is simply cancelled.
        harness.SetScript([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
    }
};

TEST_F(SettingsTags, EachPlaceOffersItsPagesAndTheFeedersResolutions)
{
    started();
    std::vector<std::string> all = feeder_pages();
    ASSERT_EQ(all.size(), 13u);
    std::vector<std::string> limited;
    // A search from position 0 that answers 0 is a test for the prefix. Dropping the long
    // documents and the scanner's maximum leaves 11 of the 13 pages, with the order untouched.
    for (const std::string &p : all)
        if (p.rfind("Long Document", 0) != 0 && p.rfind("Scanner's Maximum", 0) != 0)
            limited.push_back(p);
    ASSERT_EQ(limited.size(), 11u);
    EXPECT_EQ(names(tag("PageSize")), limited) << "no larger than 8.5 x 14 in, in the feeder's order";

    SDKTagBaseC &x = tag("XResolution");
    SDKChoiceHolderC dpi = x.Choice();
    EXPECT_EQ(dpi.Ref().GetCount(), 7);
    EXPECT_EQ(dpi.Ref().GetRationalDefault(0), SDKRationalC(300, 1));
    EXPECT_STREQ(x.GetChoiceText(4, 0), "300 dpi");

    place(2);
    EXPECT_EQ(names(tag("PageSize")), all);
    place(1);
    SDKChoiceHolderC standard;
    driver().m_PageSize.StandardChoice(standard);
    std::vector<std::string> localised;
    {
        // The standard choice holds names that are not yet localised while the flatbed's PageSize
        // offers localised ones, so each is translated under the driver's guard before the
        // comparison.
        SDKLocGuardC guard(&driver());
        for (LONG i = 0; i < standard.Ref().GetCount(); ++i)
            localised.push_back(SDKLocalize(standard.Ref().GetAscii(i)));
    }
    EXPECT_EQ(names(tag("PageSize")), localised);

    // Back on the Main Scanner place, the feeder's pages again.
    place(2);
    EXPECT_EQ(names(tag("PageSize")), all);
}

// The 2 is set once, on the Auto place, and the driver keeps it there without passing it on. The
// switch to place 2 alone brings it to the feeder, and the choices grow from 0 and 2 to 0, 1 and
// 2.
TEST_F(SettingsTags, ManualFeedReachesTheFeederOnlyOnItsPlace)
{
    started();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_MANUAL_FEED), 2), 0);
    EXPECT_EQ(feeder_long(ISIS_TAG_MANUAL_FEED), 0) << "the Auto place keeps manual feed off in the feeder";
    EXPECT_EQ(app_choices(ISIS_TAG_MANUAL_FEED), (std::vector<LONG>{0, 2}));
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 2), 0);
    EXPECT_EQ(feeder_long(ISIS_TAG_MANUAL_FEED), 2);
    EXPECT_EQ(app_choices(ISIS_TAG_MANUAL_FEED), (std::vector<LONG>{0, 1, 2}));
}

// The feeder's choices of 4193 on its place, read when the place is
// switched to: a failed count answers its status, no choices -4500; both
// through the choice request.
TEST_F(SettingsTags, ManualFeedChoicesTheFeederCannotGive)
{
    const DOV_TEST_CHOICE none = {DOV_CHOICE_LIST, 0, nullptr, {}, {}, {}, {}};
    started();
    char countCall[64] = {0};
    snprintf(countCall, sizeof countCall, "feeder.DrvSend 0x%x 0x%x", unsigned(PIX_CHOICE_GET_COUNT),
             unsigned(ISIS_TAG_MANUAL_FEED));
    // The failure is matched by the call's text, so that text is built from the same numeric codes
    // as the journal's entries.
    hooks.fail(countCall, 0, PIX_ERR_CMD_FAILED);
    // The switch itself still answers 0. The failed count shows only when the application asks for
    // the choices.
    ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 2), 0);
    WORD count = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(ISIS_TAG_MANUAL_FEED), ptr(&count)), status_of(PIX_ERR_CMD_FAILED));
    hooks.clearFailures();
    ASSERT_EQ(hooks.setFeederChoiceEx(ISIS_TAG_MANUAL_FEED, &none), 0);
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(ISIS_TAG_MANUAL_FEED), ptr(&count)),
              status_of(PIX_ERR_OUT_OF_MEMORY));
}

// A set stores the value as given; the feeder is told what the tag reads.
TEST_F(SettingsTags, ResolutionSetsReachTheFeederAndDisabledReadsTheDefault)
{
    started();
    hooks.journalValues(TRUE);
    SDKTagBaseC &x = tag("XResolution");
    x.SetRationalCheck(0, SDKRationalC(600, 1));
    EXPECT_EQ(told_resolutions(), (std::vector<std::string>{"feeder.set 282 := 600/1"}));
    hooks.clearJournal();
    // 123 is not among the listed resolutions, so the tag reads its default and the feeder is told
    // 300.
    x.SetRationalCheck(0, SDKRationalC(123, 1));
    EXPECT_EQ(told_resolutions(), (std::vector<std::string>{"feeder.set 282 := 300/1"}))
        << "an unlisted value never reaches the feeder";
    // 600 differs from the default of 300, so the next reads can tell a disabled tag from an
    // enabled one. Disabling changes only what is read: the stored 600 is back once the tags are
    // enabled.
    x.SetRationalCheck(0, SDKRationalC(600, 1));
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DISABLE_TAGS), 2), 0);
    EXPECT_EQ(x.GetRationalCheck(0, false), SDKRationalC(300, 1));
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DISABLE_TAGS), 0), 0);
    EXPECT_EQ(x.GetRationalCheck(0, false), SDKRationalC(600, 1));
}

TEST_F(SettingsTags, InsideADialogEachPlaceKeepsItsResolution)
{
    started();
    SDKTagBaseC &x = tag("XResolution");
    hooks.journalValues(TRUE);
    // The expectations sit in the dialog's script. Without this flag the test would pass unnoticed
    // if the dialog never ran it.
    bool ran = false;
    inside_dialog([&] {
        ran = true;
        place(2);
        x.SetRationalCheck(0, SDKRationalC(600, 1));
        place(1);
        EXPECT_EQ(x.GetRational(0), SDKRationalC(300, 1)) << "the flatbed control's own value";
        // Cleared after the switch to the flatbed, so the journal then holds only what the switch
        // back sends to the feeder.
        hooks.clearJournal();
        place(2);
        EXPECT_EQ(x.GetRational(0), SDKRationalC(600, 1));
        EXPECT_EQ(told_resolutions(), (std::vector<std::string>{"feeder.set 282 := 600/1"}));
    });
    EXPECT_TRUE(ran);

    // The same steps without a dialog: there is one value for all the places, so the flatbed reads
    // the 600 set on the feeder's place, where inside the dialog it read 300.
    place(2);
    x.SetRationalCheck(0, SDKRationalC(600, 1));
    place(1);
    EXPECT_EQ(x.GetRational(0), SDKRationalC(600, 1)) << "without a dialog the value stays";
}

TEST_F(SettingsTags, AutoSizeSelectsTheLargestPageAndBringsTheChosenOneBack)
{
    // The pages have to be in place before the start, which is when the driver reads the feeder's
    // list.
    ASSERT_EQ(hooks.setFeederPages(3, kThreePages), 0);
    started();
    SDKTagBaseC &page = tag("PageSize");
    page.SetAsciiCheck("A4 - 210 x 297 mm");
    tag("AutoSize").SetLongCheck(0, 1);
    EXPECT_STREQ(page.GetAscii(), "Legal - 8.5 x 14 in");
    EXPECT_EQ(feeder_page(), "Legal - 8.5 x 14 in");
    EXPECT_EQ(feeder_long(ISIS_TAG_AUTO_SIZE), 1);
    tag("AutoSize").SetLongCheck(0, 0);
    EXPECT_STREQ(page.GetAscii(), "A4 - 210 x 297 mm") << "the remembered name outlived the nested set";
    EXPECT_EQ(feeder_page(), "A4 - 210 x 297 mm");
}

// The first page larger in both sizes than the one kept wins: with the
// stand-in's order that is Letter.
TEST_F(SettingsTags, AutoSizeOnTheStandInsPagesPicksLetter)
{
    // Nothing offered on the Auto place is wider than 8.5 in, so once Letter is kept no page can
    // be larger in both sizes. Legal is longer, but its width only equals Letter's.
    started();
    tag("AutoSize").SetLongCheck(0, 1);
    EXPECT_STREQ(tag("PageSize").GetAscii(), "Letter - 8.5 x 11 in");
}

TEST_F(SettingsTags, PageSizeUIOffersAutoDetectionAndFollowsThePlace)
{
    started();
    SDKTagBaseC &ui = tag("PageSizeUI");
    std::vector<std::string> offered = names(ui);
    std::vector<std::string> pages = names(tag("PageSize"));
    // The comparison below skips the first entry, so an empty list has to stop the test here.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "Auto-detection");
    EXPECT_EQ(std::vector<std::string>(offered.begin() + 1, offered.end()), pages);
    tag("AutoSize").SetLongCheck(0, 1);
    place(2);
    EXPECT_STREQ(ui.GetAscii(), "Auto-detection");
    tag("AutoSize").SetLongCheck(0, 0);
    place(0);
    EXPECT_STREQ(ui.GetAscii(), tag("PageSize").GetAscii());

    // Without AutoSize choices in the feeder the list is PageSize's alone.
    const DOV_TEST_CHOICE none = {DOV_CHOICE_LIST, 0, nullptr, {}, {}, {}, {}};
    ASSERT_EQ(hooks.setFeederChoiceEx(ISIS_TAG_AUTO_SIZE, &none), 0);
    place(0);
    EXPECT_EQ(names(ui), names(tag("PageSize")));
}

// PageSizeUI reads what AutoSize and PageSize read, on every place and
// whichever of them was set: the page, or "Auto-detection" while AutoSize
// reads 1.
TEST_F(SettingsTags, PageSizeUIReadsWhatItStandsFor)
{
    started();
    SDKTagBaseC &ui = tag("PageSizeUI");
    for (LONG p : {0, 2, 1}) {
        SCOPED_TRACE(p);
        place(p);
        ui.UserSetAscii("Letter - 8.5 x 11 in");
        EXPECT_EQ(tag("AutoSize").GetLongCheck(0, false), 0);
        EXPECT_STREQ(ui.GetAscii(), tag("PageSize").GetAsciiCheck(false));
        tag("PageSize").SetAsciiCheck("Legal - 8.5 x 14 in");
        EXPECT_STREQ(ui.GetAscii(), tag("PageSize").GetAsciiCheck(false)) << "a page set by the application";
        ui.UserSetAscii("Auto-detection");
        // The expected text follows what AutoSize reads after the pick, not the pick itself. On a
        // place where AutoSize does not become 1, the control has to show the page.
        const bool automatic = tag("AutoSize").GetLongCheck(0, false) == 1;
        EXPECT_EQ(std::string(ui.GetAscii()),
                  automatic ? std::string("Auto-detection") : std::string(tag("PageSize").GetAsciiCheck(false)));
        tag("AutoSize").SetLongCheck(0, 0);
        EXPECT_STREQ(ui.GetAscii(), tag("PageSize").GetAsciiCheck(false)) << "AutoSize off";
    }
}

// A feeder without pages: PageSize answers its standard choice, and
// PageSizeUI keeps its text.
TEST_F(SettingsTags, AnEmptyPageListAnswersTheStandardChoice)
{
    const DOV_TEST_CHOICE none = {DOV_CHOICE_LIST, 0, nullptr, {}, {}, {}, {}};
    ASSERT_EQ(hooks.setFeederChoiceEx(ISIS_TAG_PAGE_SIZE, &none), 0);
    ASSERT_EQ(hooks.setFeederChoiceEx(ISIS_TAG_AUTO_SIZE, &none), 0);
    started(); // the lists are read at the start
    std::vector<std::string> automatic = names(tag("PageSize"));
    place(1);
    EXPECT_EQ(automatic.size(), names(tag("PageSize")).size()) << "the flatbed's standard pages";
    // Kept as a copy, so the switch of the place cannot change the text it is compared with.
    std::string before = tag("PageSizeUI").GetAscii();
    place(0);
    EXPECT_EQ(tag("PageSizeUI").GetAscii(), before);
}

// A failing rule is logged; the rules after it still run.
TEST_F(SettingsTags, UpdateAnswersZeroAndGoesOnAfterAFailingRule)
{
    const DOV_TEST_CHOICE none = {DOV_CHOICE_LIST, 0, nullptr, {}, {}, {}, {}};
    started();
    // Emptied after the start, so the start succeeds and the rule first meets the empty list when
    // the place is switched.
    ASSERT_EQ(hooks.setFeederChoiceEx(ISIS_TAG_MANUAL_FEED, &none), 0);
    tag("AutoSize").SetLongCheck(0, 1);
    // Cleared just before the switch, so the count of 1 covers this one update.
    clear_log();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 2), 0) << "the update answers 0";
    EXPECT_EQ(logged_count("DadManualFeedC::update error -4500"), 1);
    EXPECT_STREQ(tag("PageSizeUI").GetAscii(), "Auto-detection") << "rule 31 ran after the failing rule";
    WORD count = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(ISIS_TAG_MANUAL_FEED), ptr(&count)),
              status_of(PIX_ERR_OUT_OF_MEMORY));
}

// ---- the feeder's stored page list, on a connection other than the simulated one ----

const char kStiTail[] = "0001";

// Registers one STI device and points the driver's Connection at it, all before a test creates the
// driver. The page list is cleared both before and after each test, so a first start finds no
// stored pages and has to measure them.
class StoredPages : public SettingsTags {
protected:
    void SetUp() override
    {
        SettingsTags::SetUp();
        ASSERT_TRUE(sti_stand_in().Ready("StiTestReset"));
        sti_stand_in().hook<StiTestResetFn>("StiTestReset")();
        SCANNER_INFO profile;
        hooks.getProfile(&profile);
        StiTestDevice device = {};
        // The internal name and the Connection entry below end in the same constant; they have to
        // stay equal to name the same device.
        snprintf(device.internalName, sizeof device.internalName, "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\%s",
                 kStiTail);
        // The struct is zeroed and one byte is held back, so the copied text stays terminated even
        // when it is cut.
        strncpy(device.description, profile.sti_device_name, sizeof device.description - 1);
        device.failOpcode = -1;
        ASSERT_EQ(sti_stand_in().hook<StiTestAddDeviceFn>("StiTestAddDevice")(&device), 0);
        ini_set(section.c_str(), "Connection", (std::string("STI - ") + kStiTail).c_str());
        hooks.clearPageList();
    }
    void TearDown() override
    {
        SettingsTags::TearDown();
        hooks.clearPageList();
        sti_stand_in().hook<StiTestResetFn>("StiTestReset")();
    }
    // The width and length are fractions in inches, packed as by packed().
    struct Stored {
        std::string name;
        DWORD width, length;
    };
    std::vector<Stored> stored()
    {
        std::vector<Stored> out;
        SDKComPtrC<IPageSizeList> list;
        EXPECT_EQ(driver().GetStoredPageList(list.Put()), 0);
        // Without a list the answer is empty, so a caller's check of the size fails instead of a
        // null pointer being followed.
        if (!list)
            return out;
        for (LONG i = 0, n = list->Count(); i < n; ++i) {
            Stored s{std::string(), 0, 0};
            char name[256] = {0};
            EXPECT_EQ(list->Get(i, name, LONG(sizeof name), &s.width, &s.length), 0);
            s.name = name;
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(StoredPages, TheFirstStartMeasuresEachPageAndStoresThemInOrder)
{
    // 5316 is held at 0 while pages are set, so it starts at 1 here; a value that was not put back
    // would show.
    hooks.setFeederLong(ISIS_TAG_OVERSCAN, 1);
    // Creating and starting are separate steps here, so the journal can be cleared between them
    // and holds the start's calls alone.
    ASSERT_EQ(create(), 0);
    hooks.clearJournal();
    ASSERT_EQ(start(), 0);
    ASSERT_FALSE(driver().SDKDeviceC::IsSimulated());
    std::vector<std::string> all = feeder_pages();
    std::vector<Stored> list = stored();
    ASSERT_EQ(list.size(), 13u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].name, all[i]);
    EXPECT_EQ(list[0].name, "Letter - 8.5 x 11 in");
    // 0x00020011 is 17/2, or 8.5 in, and 0x0001000B is 11/1, or 11 in.
    EXPECT_EQ(list[0].width, 0x00020011u);
    EXPECT_EQ(list[0].length, 0x0001000Bu);
    EXPECT_EQ(feeder_long(ISIS_TAG_OVERSCAN), 1) << "5316 is back";
    EXPECT_EQ(feeder_page(), all[0]) << "the feeder's page is back";
    // Each page: its name's length and text, the page set, its width and length.
    std::vector<std::string> measured;
    // The prefix 0x41 takes in all the calls from 0x410 to 0x41f, so 0x410 to 0x412 are dropped
    // again, as is the read of 5316 (0x14c4). Five calls per page remain.
    for (const std::string &e : journal({"feeder.DrvSend 0x41", "feeder.DrvSend 0x320 0x50e", "feeder.DrvSend 0x310"}))
        if (e.rfind("feeder.DrvSend 0x410", 0) != 0 && e.rfind("feeder.DrvSend 0x411", 0) != 0 &&
            e.rfind("feeder.DrvSend 0x412", 0) != 0 && e != "feeder.DrvSend 0x310 0x14c4")
            measured.push_back(e);
    // The measuring begins with the first page's name; the feeder's largest
    // area is read before it.
    measured.erase(measured.begin(), std::find_if(measured.begin(), measured.end(), [](const std::string &e) {
                       return e.rfind("feeder.DrvSend 0x414", 0) == 0;
                   }));
    // 13 pages of 5 calls make 65 entries. The loop slices that many without a further check, so a
    // shorter list has to stop here; calls after the last page are allowed.
    ASSERT_GE(measured.size(), 13u * 5);
    for (size_t i = 0; i < 13; ++i) {
        char page[16];
        // The page's index is in the high word and the tag in the low one: page 2 of tag 0x50e
        // reads 0x2050e. Its five calls are entries 10 to 14.
        snprintf(page, sizeof page, "0x%x", unsigned(i << 16 | ISIS_TAG_PAGE_SIZE));
        EXPECT_EQ(std::vector<std::string>(measured.begin() + i * 5, measured.begin() + i * 5 + 5),
                  (std::vector<std::string>{std::string("feeder.DrvSend 0x414 ") + page,
                                            std::string("feeder.DrvSend 0x413 ") + page, "feeder.DrvSend 0x320 0x50e",
                                            "feeder.DrvSend 0x310 0x100", "feeder.DrvSend 0x310 0x101"}))
            << "page " << i;
    }
}

// A failed Get of the stored list skips its entry; the others are kept.
TEST_F(StoredPages, AFailedGetSkipsItsEntry)
{
    // The first start stores the 13 pages; the second, after end(), reads them back and meets the
    // failing Get.
    started();
    std::vector<std::string> limited = names(tag("PageSize"));
    ASSERT_EQ(stored().size(), 13u);
    end();
    hooks.fail("pages.Get 2", 0, PIX_ERR_CMD_FAILED);
    started();
    std::vector<std::string> expected = limited;
    // The failing index counts stored pages, while this list leaves some of them out. The two
    // agree only as long as none of the first three stored pages is left out.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(names(tag("PageSize")), expected) << "no entry repeats the one before";
    hooks.clearFailures();
}

// A failing Add ends the store; the pages stored before it stay.
TEST_F(StoredPages, AFailingAddEndsTheStore)
{
    // The fourth Add fails, so three pages are stored, and the start still succeeds.
    hooks.fail("pages.Add", 4, PIX_ERR_CMD_FAILED);
    started();
    hooks.clearFailures();
    EXPECT_EQ(stored().size(), 3u);
}

} // namespace
