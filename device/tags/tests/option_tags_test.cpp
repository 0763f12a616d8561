// The option tags of a started driver: fixed choices and texts, the unit
// reads, the enable rules, DisableTags and the tags that defaults and scan
// messages leave alone.
#include "option_fixture.h"

#include <set>

#include "scan_messages.h"

namespace {

// The application asks the driver's own tags for their TIFF types.
TEST_F(OptionTags, TypesOfTheNumberedOptionTags)
{
    for (int i = dad_row::ScanBitsPerPixel; i < kDadTagCount; ++i) {
        const DadTagRowC &row = kDadTagRows[i];
        // A tag without a number cannot be named in a message, so its row is skipped.
        const WORD number = driver().FindTagByName(row.name)->GetTagID();
        if (!number)
            continue;
        SCOPED_TRACE(row.name);
        // The route is set for each number in turn before its type is asked for.
        hooks.setRoute(number, DOV_ROUTE_FLATBED_ONLY);
        WORD type = 0;
        EXPECT_EQ(call(PIX_TAG_GET_TYPE, tag_arg(number), ptr(&type)), 0);
        // The type comes back through a WORD that starts at 0, so a call that wrote nothing fails
        // here too.
        EXPECT_EQ(type, row.type);
    }
}

// The tags whose choice is a fixed list: values, default, and the default in
// force after the start.
TEST_F(OptionTags, FixedListsAndTheirDefaults)
{
    struct Row {
        const char *name;
        std::vector<LONG> values;
        LONG def;
        // False leaves the current value out of the check, for a tag whose value comes from a unit
        // and not from its default.
        bool valueIsDefault;
    } rows[] = {
        {"Bufsize", {8192}, 8192, true},
        {"MaxTime", {10}, 10, true},
        {"Bell", {0}, 0, true},
        {"FillOrder", {1}, 1, true},
        {"UseOldAffects", {0, 1}, 1, true},
        {"PreviewSpeed", {0, 1}, 1, true},
        {"DetectJobSep", {0}, 0, true},
        {"JobSepDetected", {0, 1}, 0, true},
        {"ScannerButton", {0, 1, 2, 3}, 0, false}, // its value is the flatbed's
        {"ScannerConnected", {0, 1}, 0, true},
        {"LastPageSide", {0, 1}, 0, true},
        {"AutoDirection", {0, 1}, 0, true},
        {"AutoSize", {0, 1}, 0, true},
        {"FeederAutomaticOption", {0, 1, 2}, 0, true},
        {"ScanningSide", {3, 4}, 3, true},
        {"AutoSizeUI", {0, 1}, 0, true},
        {"AddUserPreferenceButton", {0, 1}, 0, true},
        {"CheckTwainUIOKCancel", {0, 1}, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SDKTagBaseC &t = tag(r.name);
        // A disabled tag offers its disabled value in place of its list, so the comparisons below
        // would mean nothing; the ASSERT ends the test there.
        ASSERT_TRUE(t.IsEnabled());
        ChoiceView v = view(t);
        EXPECT_EQ(v.flags, SDK_CHOICE_LIST);
        EXPECT_EQ(v.values, r.values);
        EXPECT_EQ(v.def, r.def);
        if (r.valueIsDefault) {
            EXPECT_EQ(t.GetLong(0), r.def);
        }
    }
}

// The setters of the scan options and dialog tags run the update rules
// on a change only; DisableTags and the OK/Cancel mark never do. AutoSizeUI
// sets AutoSize, which selects the largest page: three runs.
TEST_F(OptionTags, ChangesRunTheUpdateRules)
{
    SDK_DRIVERC &d = driver();
    // The rows share one driver and depend on their order. A repeated value, such as ScanningSide
    // 4 and again 4, expects one run and then none because the first row has already stored it.
    struct Row {
        SDKTagBaseC *tag;
        LONG value;
        long runs;
    } rows[] = {
        {&d.m_CoverOpenedScan, 1, 1},       {&d.m_CoverOpenedScan, 1, 0},       {&d.m_AutoDirection, 1, 1},
        {&d.m_FeederAutomaticOption, 2, 1}, {&d.m_ScanningSide, 4, 1},          {&d.m_ScanningSide, 4, 0},
        {&d.m_BrightnessUI, 200, 1},        {&d.m_ContrastUI, 6, 1},            {&d.m_ScanSideUI, 0, 1},  
        {&d.m_TwainScanModeUI, 2, 1},       {&d.m_AutoSizeUI, 1, 3},            {&d.m_AutoSizeUI, 1, 0},
        {&d.m_DisableTags, 0, 0},           {&d.m_CheckTwainUIOKCancel, 1, 0},  {&d.m_JobSepDetected, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tag->GetName()) + " " + std::to_string(r.value));
        // Each row counts from an empty log, so its number of runs does not include those of the
        // rows before.
        clear_log();
        r.tag->UserSetLong(0, r.value);
        EXPECT_EQ(updates(), r.runs);
        // Reads the stored value through the base class, so that an enable rule cannot change the
        // answer after the store.
        EXPECT_EQ(static_cast<SDKTagLongC *>(r.tag)->SDKTagLongC::GetLong(0), r.value);
    }
}

TEST_F(OptionTags, RangesAndTemplateOffers)
{
    SDKTagBaseC &brightness = driver().m_BrightnessUI, &contrast = driver().m_ContrastUI;
    {
        // While the scope lives, a disabled tag offers its full choice too, so the ranges can be
        // compared whether or not the feeder has the levels enabled.
        SDKBulkLoadingScopeC bulk(&driver()); // whatever the feeder allows
        ChoiceView b = view(brightness), c = view(contrast);
        EXPECT_EQ(b.flags, SDK_CHOICE_RANGE);
        // For a range, view() returns first, last and step: 1 to 255 in steps of 1, not three
        // separate choices.
        EXPECT_EQ(b.values, (std::vector<LONG>{1, 255, 1}));
        EXPECT_EQ(b.def, 128);
        EXPECT_EQ(c.values, (std::vector<LONG>{1, 7, 1}));
        EXPECT_EQ(c.def, 4);
    }
    // This module holds neither template.
    for (SDKTagBaseC *t : {static_cast<SDKTagBaseC *>(&driver().m_MoreSettings), static_cast<SDKTagBaseC *>(&driver().m_ExtendedDialog)}) {
        SCOPED_TRACE(t->GetName());
        ChoiceView v = view(*t);
        // With no template to offer, the list holds the single value 0, which is also the current
        // value.
        EXPECT_EQ(v.values, std::vector<LONG>{0});
        EXPECT_EQ(t->GetLong(0), 0);
    }
}

// Texts by the value at the choice index, "unknown" for any other value.
TEST_F(OptionTags, ChoiceTextsNameTheValues)
{
    SDKTagBaseC &feeder = driver().m_FeederAutomaticOption, &mode = driver().m_ModeUI,
                &twain = driver().m_TwainScanModeUI, &side = driver().m_ScanSideUI;
    EXPECT_STREQ(feeder.GetChoiceText(0, 0), "Simplex");
    EXPECT_STREQ(feeder.GetChoiceText(1, 0), "Duplex");
    EXPECT_STREQ(feeder.GetChoiceText(2, 0), "Skip blank page");
    // At place 0 TwainScanModeUI offers the modes 0, 1 and 2; at place 1 it would offer 0 alone,
    // and index 2 would have no value.
    plain_long(driver().m_DocumentPlace, 0);
    EXPECT_STREQ(twain.GetChoiceText(2, 0), "Scan Single Page");
    EXPECT_STREQ(side.GetChoiceText(0, 0), "Simplex") << "only 0 before its control collected sides";
    struct Row {
        // A position in the list of offered modes, not a mode value; the text is found through the
        // value that stands there.
        LONG index;
        const char *text;
    } modes[] = {{0, "Black and White"}, {1, "Error Diffusion"}, {4, "24-bit Color"}, {5, "Auto Color Detection"}};
    for (const Row &r : modes) {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(mode.GetChoiceText(r.index, 0), r.text) << "the modes of the automatic place";
    }
    // Without a current control ModeUI offers its current value.
    CTagCtrl *current = driver().m_ModeUI.m_cur;
    // The pointer is taken away for this check and must be put back below, since the driver goes
    // on using it.
    driver().m_ModeUI.m_cur = nullptr;
    // 9 has no text. As the current value is now the one thing offered, index 0 leads to 9 and so
    // to "unknown".
    plain_long(mode, 9);
    EXPECT_STREQ(mode.GetChoiceText(0, 0), "unknown");
    plain_long(mode, 0);
    driver().m_ModeUI.m_cur = current;
}

TEST_F(OptionTags, ScannerButtonIsTheFlatbeds)
{
    // The stored 3 differs from the button 2 set in the unit, so reading 2 shows that the unit was
    // asked and the stored value ignored.
    plain_long(driver().m_ScannerButton, 3);
    hooks.setButton(2);
    hooks.setRoute(0x071A, DOV_ROUTE_FLATBED_ONLY);
    EXPECT_EQ(driver().m_ScannerButton.GetLong(0), 2);
    EXPECT_EQ(get_long(0x071A), 2) << "through PixMain";
    // The next read of the button from the flatbed fails with -4433. The tag answers 0 and logs
    // the error once; it does not throw.
    hooks.fail("flatbed.DrvSend 0x310 0x71a", 0, -4433);
    clear_log();
    EXPECT_EQ(driver().m_ScannerButton.GetLong(0), 0);
    EXPECT_EQ(logged_errors(-4433), 1);
    hooks.clearFailures();
    {
        // The unit is moved out of the driver to leave it without a flatbed, and moved back before
        // the block ends so that the rest of the test and the teardown find it in place.
        auto flatbed = std::move(driver().m_flatbed);
        EXPECT_EQ(driver().m_ScannerButton.GetLong(0), 0) << "no flatbed unit";
        driver().m_flatbed = std::move(flatbed);
    }
    hooks.setButton(0);
}

TEST_F(OptionTags, PlatenLengthIsFourteenInchesAtYResolution)
{
    // YResolution follows XResolution on this scanner.
    auto &x = driver().m_XResolution;
    // Kept as a copy, because the loop changes the resolution and the last line sets it back.
    const SDKRationalC before = x.GetRational(0);
    struct Row {
        SDKRationalC resolution;
        LONG pixels;
    } rows[] = {{SDKRationalC(300), 4200}, {SDKRationalC(200), 2800}, {SDKRationalC(150), 2100}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.pixels);
        x.SetRational(0, r.resolution);
        // The length is worked out from YResolution while the row sets XResolution, so the test
        // stops if the one did not follow the other. At 300 dots per inch, 14 x 300 gives 4200
        // pixels; 200 gives 2800 and 150 gives 2100.
        ASSERT_EQ(driver().m_YResolution.GetRational(0), r.resolution);
        ChoiceView v = view(driver().m_PlatenLength);
        // A single choice: the length is derived, so the one value offered is also the default.
        EXPECT_EQ(v.flags, SDK_CHOICE_SINGLE);
        EXPECT_EQ(v.values, std::vector<LONG>{r.pixels});
        EXPECT_EQ(v.def, r.pixels);
    }
    x.SetRational(0, before);
}

TEST_F(OptionTags, StackMessageClearsJobSepDetected)
{
    // Set to 1 first, as a tag that was 0 from the start would pass without being cleared.
    plain_long(driver().m_JobSepDetected, 1);
    hooks.setPages(0, FALSE);
    LONG answer = -1;
    call(PIX_DRV_STACK, 0, ptr(&answer)); // no paper: the page answer does not matter here
    EXPECT_EQ(driver().m_JobSepDetected.GetLong(0), 0);
}

// Defaults keep the application's preview callback and the dialog's
// OK/Cancel mark; the endorser text goes back to empty.
TEST_F(OptionTags, WhatDefaultsLeaveAlone)
{
    driver().m_CheckTwainUIOKCancel.SetLong(0, 1);
    driver().m_PreviewCallback.SetLong(0, 0x1234);
    driver().m_LastPageEndorser.SetAscii("ENDORSED");
    // Resets all tags with one message. Each of the three was given a value other than its
    // default, so what survives was kept on purpose and not by coincidence.
    EXPECT_EQ(call(PIX_TAG_SET_DEFAULT, 0, 0), 0);
    EXPECT_EQ(driver().m_CheckTwainUIOKCancel.GetLong(0), 1);
    EXPECT_EQ(driver().m_PreviewCallback.GetLong(0), 0x1234);
    EXPECT_STREQ(driver().m_LastPageEndorser.GetAscii(), "");
    // The mark also survives when its own default method is called, not just when the message for
    // all tags passes it by.
    driver().m_CheckTwainUIOKCancel.SetDefaultOne();
    EXPECT_EQ(driver().m_CheckTwainUIOKCancel.GetLong(0), 1);
    // 0x1234 is not the address of a function, so it is taken out again before the test ends.
    driver().m_PreviewCallback.SetLong(0, 0);
}

// A value that the scan side reports is stored by a sticky tag only; the
// callback addresses never come from there.
TEST_F(OptionTags, ScanMessagesStoreStickyTagsButNoCallbackAddress)
{
    SDK_DRIVERC &d = driver();
    // The position is read first and 16 is added in the message, so the reported value is sure to
    // differ from the present one, whatever that is.
    const LONG xPosition = d.m_XPosition.GetLong(0);
    d.OnMsgTagLong(new SDKMsgTagLongC(0x06C2, 8), false);
    d.OnMsgTagLong(new SDKMsgTagLongC(0x06C5, 120), false);
    d.OnMsgTagAscii(new SDKMsgTagAsciiC(0x06C7, "4711"), false);
    // This message and the next carry addresses for the two callback tags; both must still read 0
    // below.
    d.OnMsgTagLong(new SDKMsgTagLongC(0x0513, 0x10001000), false);
    d.OnMsgTagLong(new SDKMsgTagLongC(0x0691, 0x10002000), false);
    d.OnMsgTagLong(new SDKMsgTagLongC(0x011E, xPosition + 16), false);
    EXPECT_EQ(d.m_BarDataType.GetLong(0), 8);
    EXPECT_EQ(d.m_BarDataWidth.GetLong(0), 120);
    EXPECT_STREQ(d.m_BarDataText.GetAscii(), "4711");
    EXPECT_EQ(d.m_YieldProc.GetLong(0), 0);
    // The driver keeps the yield address in a pointer of its own beside the tag's value, so both
    // are checked.
    EXPECT_EQ(d.m_lpfnYield, nullptr);
    EXPECT_EQ(d.m_PreviewCallback.GetLong(0), 0);
    EXPECT_EQ(d.m_XPosition.GetLong(0), xPosition) << "not sticky";
}

// A real function of the callback's form, whose address the next test tries to store.
LONG WINAPI test_yield() { return 0; }

// The library's tag requests on the driver's own tags cannot plant a
// function address; the application's set message can.
TEST_F(OptionTags, OnlyTheApplicationSetsCallbackAddresses)
{
    SDK_DRIVERC &d = driver();
    const LONG address = ptr(reinterpret_cast<void *>(&test_yield));
    for (WORD number : {WORD(0x0513), WORD(0x0691)}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(DadIsCallbackAddressTag(number));
        // Not sticky, which also keeps values reported by the scan side from being stored in these
        // two tags.
        EXPECT_FALSE(d.FindTag(number)->IsSticky());
        hooks.setRoute(number, DOV_ROUTE_FLATBED_ONLY);
        // The same set message that succeeds below through call() is refused when it arrives
        // through the library's DrvSend. The way in decides, not the message or the value.
        EXPECT_EQ(d.m_sdk->DrvSend(PIX_TAG_SET_LONG, number, address), PIX_ERR_BAD_PARAMETER);
        EXPECT_EQ(d.FindTag(number)->GetLong(0), 0);
        // The log writes the number in hexadecimal without a leading zero, so 0x0513 appears as
        // 0x513.
        EXPECT_TRUE(logged("tag 0x" + std::string(number == 0x0513 ? "513" : "691") + " is the application's to set"));
    }
    EXPECT_EQ(d.m_lpfnYield, nullptr);
    EXPECT_FALSE(DadIsCallbackAddressTag(0x06C2));

    // Setting the tag also sets the driver's pointer, and setting 0 clears it again, so the two
    // stay in step.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, 0x0513, address), 0);
    EXPECT_EQ(d.m_YieldProc.GetLong(0), address);
    EXPECT_EQ(reinterpret_cast<void *>(d.m_lpfnYield), reinterpret_cast<void *>(&test_yield));
    EXPECT_EQ(call(PIX_TAG_SET_LONG, 0x0513, 0), 0);
    EXPECT_EQ(d.m_lpfnYield, nullptr);
}

TEST_F(OptionTags, DisableTagsGoesToTheFeederFirst)
{
    SDK_DRIVERC &d = driver();
    hooks.clearJournal();
    clear_log();
    // 3 sets bits 0 and 1. Bit 0 disables ModeUI, as the value 2 further down, which has bit 1
    // alone, enables it again.
    d.m_DisableTags.SetLong(0, 3);
    // Exactly one matching entry in the journal: the feeder is told once per store.
    EXPECT_EQ(journal({"feeder.DrvSend 0x321 0x762"}).size(), 1u);
    EXPECT_EQ(d.m_DisableTags.GetLong(0), 3);
    EXPECT_EQ(updates(), 0) << "no update rules";
    EXPECT_FALSE(d.m_ModeUI.IsEnabled());
    // Written past the class's rules while the tag is disabled. ModeUI still reads 2 and offers 2
    // alone, so its disabled value is the stored mode and not a constant.
    plain_long(d.m_ModeUI, 2);
    EXPECT_EQ(d.m_ModeUI.GetLong(0), 2) << "the disabled value: the mode in force";
    EXPECT_EQ(view(d.m_ModeUI).values, std::vector<LONG>{2});
    ChoiceView v = view(d.m_DisableTags);
    // The tag offers whatever it holds, 3 at this point, while its default stays 0.
    EXPECT_EQ(v.flags, SDK_CHOICE_SINGLE);
    EXPECT_EQ(v.values, std::vector<LONG>{3});
    EXPECT_EQ(v.def, 0);

    d.m_DisableTags.SetLong(0, 2);
    EXPECT_TRUE(d.m_ModeUI.IsEnabled()) << "bit 1 is XResolution's";

    // From here the feeder refuses the message. The refusal is logged once, but the driver's own
    // value must still change to 0, or ModeUI could stay disabled.
    hooks.fail("feeder.DrvSend 0x321 0x762", 0, -4501);
    clear_log();
    d.m_DisableTags.SetLong(0, 0);
    EXPECT_EQ(d.m_DisableTags.GetLong(0), 0) << "stored although the feeder refused";
    EXPECT_EQ(logged_errors(-4501), 1);
    plain_long(d.m_ModeUI, 0);
}

TEST_F(OptionTags, CoverOpenedScanNeedsAutoSizeOrAShortPage)
{
    SDK_DRIVERC &d = driver();
    // The cast and the qualified calls below set the page text without the class's setter, so no
    // row brings AutoSize or another tag along.
    auto &page = static_cast<SDKTagAsciiC &>(d.m_PageSize);
    const std::string before = page.SDKTagAsciiC::GetAscii();
    std::vector<std::string> names = ascii_choices(d.m_PageSize);
    // Offered names may go on after the size, so they are matched by their beginning. An empty
    // result means that the size is not offered, and the assertions below then print the names.
    auto find = [&](const char *prefix) {
        for (const std::string &n : names)
            if (n.rfind(prefix, 0) == 0)
                return n;
        return std::string();
    };
    const std::string legal = find("Legal"), a4 = find("A4");
    ASSERT_FALSE(legal.empty()) << joined(names);
    ASSERT_FALSE(a4.empty()) << joined(names);
    struct Row {
        std::string page;
        LONG autoSize;
        bool enabled;
    } rows[] = {{legal, 0, false}, {a4, 0, true}, {legal, 1, true}, {"No such page", 0, true}};
    // Legal without AutoSize disables the tag, A4 or AutoSize enables it, and a page name that is
    // not known counts as short enough.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.page + (r.autoSize ? " with AutoSize" : ""));
        page.SDKTagAsciiC::SetAscii(r.page.c_str());
        plain_long(d.m_AutoSize, r.autoSize);
        // 1 is stored in every row, so the 0 read in the Legal row is the disabled value and the
        // stored one is untouched.
        plain_long(d.m_CoverOpenedScan, 1);
        EXPECT_EQ(d.m_CoverOpenedScan.IsEnabled(), r.enabled);
        EXPECT_EQ(d.m_CoverOpenedScan.GetLong(0), r.enabled ? 1 : 0);
    }
    plain_long(d.m_AutoSize, 0);
    plain_long(d.m_CoverOpenedScan, 0);
    page.SDKTagAsciiC::SetAscii(before.c_str());
}

TEST_F(OptionTags, EnableRulesOfTheDialogTags)
{
    SDK_DRIVERC &d = driver();
    SDKTagBaseC &button = d.m_AutoSizeAreaSettingsButton, &twain = d.m_TwainScanModeUI, &side = d.m_ScanSideUI;
    struct Row {
        // The button needs AutoSize 1 and a place other than 2. Place 1 reduces both lists to the
        // single value 0, while AutoSize has no effect on them, as the first two rows show.
        LONG place, autoSize;
        bool button;
        std::vector<LONG> twainModes, sides; // the stand-in's feeder offers every side
    } rows[] = {{0, 1, true, {0, 1, 2}, {0, 1, 2, 3}},
                {0, 0, false, {0, 1, 2}, {0, 1, 2, 3}},
                {1, 1, true, {0}, {0}},
                {2, 1, false, {0, 1, 2}, {0, 1, 2, 3}}};
    for (const Row &r : rows) {
        SCOPED_TRACE("DocumentPlace " + std::to_string(r.place) + " AutoSize " + std::to_string(r.autoSize));
        // Both inputs are stored without running the update rules, so the answers below come from
        // rules worked out when the tag is asked.
        plain_long(d.m_DocumentPlace, r.place);
        plain_long(d.m_AutoSize, r.autoSize);
        EXPECT_EQ(button.IsEnabled(), r.button);
        EXPECT_EQ(view(twain).values, r.twainModes);
        EXPECT_EQ(view(twain).def, 0);
        EXPECT_EQ(view(side).values, r.sides);
        EXPECT_EQ(view(side).def, 0);
    }
    plain_long(d.m_DocumentPlace, 0);
    plain_long(d.m_AutoSize, 0);

    // TwainScanMode 1 disables ScanSideUI; 0 enables it again.
    plain_long(d.m_TwainScanMode, 1);
    EXPECT_FALSE(side.IsEnabled());
    plain_long(d.m_TwainScanMode, 0);
    EXPECT_TRUE(side.IsEnabled());
}

// BrightnessUI and ContrastUI follow the feeder's own level.
TEST_F(OptionTags, LevelTagsFollowTheFeeder)
{
    SDK_DRIVERC &d = driver();
    ASSERT_TRUE(d.m_BrightnessUI.IsEnabled());
    ASSERT_TRUE(d.m_ContrastUI.IsEnabled());
    struct Row {
        const char *what;
        // Pairs of a feeder tag number and the value to give it, applied in order.
        std::vector<std::pair<WORD, LONG>> feeder;
        bool enabled;
    } rows[] = {
        {"the feeder fixes the level", {{1295, 1}}, false},
        {"text enhancement", {{1295, 0}, {4880, 1}, {1848, 3}}, true},
    };
    // The second row builds on the first: it starts by setting 1295 back to 0, which the first row
    // had set to 1 to disable both tags.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        for (auto &t : r.feeder)
            set_feeder(t.first, t.second);
        EXPECT_EQ(d.m_BrightnessUI.IsEnabled(), r.enabled);
        EXPECT_EQ(d.m_ContrastUI.IsEnabled(), r.enabled);
    }
    set_feeder(4880, 0);
    // When the count cannot be read the rule falls back on the one taken at the start, so a
    // failing feeder does not disable the tag.
    hooks.fail("feeder.DrvSend 0x410 0x502", 0, -4433); // the brightness choice count cannot be read
    EXPECT_TRUE(d.m_BrightnessUI.IsEnabled()) << "the start count offers more than one level";
    hooks.clearFailures();
}

TEST_F(OptionTags, DeskewFollowsTheFeeder)
{
    SDK_DRIVERC &d = driver();
    // 1831 set to 1 disables the tag, and it then shows the feeder's 4176: first 1, then 0. With
    // 1831 back at 0 the user can set it again.
    set_feeder(1831, 1);
    set_feeder(4176, 1);
    EXPECT_FALSE(d.m_DadDeskewUI.IsEnabled());
    EXPECT_EQ(d.m_DadDeskewUI.GetLong(0), 1);
    set_feeder(4176, 0);
    EXPECT_EQ(d.m_DadDeskewUI.GetLong(0), 0);
    set_feeder(1831, 0);
    ASSERT_TRUE(d.m_DadDeskewUI.IsEnabled());
    clear_log();
    d.m_DadDeskewUI.UserSetLong(0, 1);
    // The tag keeps the user's choice in a member of its own.
    EXPECT_EQ(d.m_DadDeskewUI.m_kept, 1);
    EXPECT_EQ(updates(), 1);
    d.m_DadDeskewUI.UserSetLong(0, 1);
    // The log was not cleared in between, so a total that is still 1 means that the second, equal
    // store added no run.
    EXPECT_EQ(updates(), 1) << "no change, no update";
    d.m_DadDeskewUI.UserSetLong(0, 0);
}

// In every mode the image format tags follow their enable rules and read
// their disabled values while ruled out.
TEST_F(OptionTags, ImageFormatTagsFollowTheMode)
{
    SDK_DRIVERC &d = driver();
    const LONG mode = d.m_Mode.GetLong(0);
    // The stored values 2, 9 and Pattern differ from the disabled values 1, 4 and None, so each
    // read shows whether the tag is enabled or ruled out.
    plain_long(d.m_PlanarConfiguration, 2);
    plain_long(d.m_KFactor, 9);
    d.m_Dither.SDKTagAsciiC::SetAscii("Pattern");
    std::set<LONG> samples;
    // The list of modes is taken once before the loop, so changing the mode inside it does not
    // alter what is walked.
    for (LONG m : view(d.m_Mode).values) {
        SCOPED_TRACE("Mode " + std::to_string(m));
        // The tag's own setter is used here, not plain_long, because the other format tags have to
        // follow the mode.
        d.m_Mode.SetLong(0, m);
        const LONG spp = d.m_SamplesPerPixel.GetLong(0);
        samples.insert(spp);
        // One sample of one bit. An 8-bit grey image has one sample as well, so the sample count
        // alone would not do.
        const bool bitonal = spp == 1 && d.m_BitsPerSample.GetLong(0) == 1;
        EXPECT_EQ(d.m_Dither.IsEnabled(), bitonal);
        if (!bitonal) {
            EXPECT_STREQ(d.m_Dither.GetAscii(), "None");
        }
        EXPECT_EQ(d.m_PlanarConfiguration.IsEnabled(), spp == 3);
        if (spp != 3) {
            EXPECT_EQ(d.m_PlanarConfiguration.GetLong(0), 1);
        }
        const bool group3 = d.m_Compression.GetLong(0) == 3;
        EXPECT_EQ(d.m_KFactor.IsEnabled(), group3);
        // The stored 9 shows again as soon as the compression is 3; otherwise the tag reads 4 and
        // offers nothing else.
        EXPECT_EQ(d.m_KFactor.GetLong(0), group3 ? 9 : 4);
        if (!group3) {
            EXPECT_EQ(view(d.m_KFactor).values, std::vector<LONG>{4});
        }
    }
    // Guards the loop itself: with a single kind of image, one side of the rules would never have
    // been tried.
    EXPECT_GT(samples.size(), 1u) << "the modes cover bitonal and colour images";
    d.m_Mode.SetLong(0, mode);
}

TEST_F(OptionTags, PreviewValuesOnlyForTheFastPreview)
{
    SDK_DRIVERC &d = driver();
    plain_long(d.m_PreviewSpeed, 0);
    // At speed 0 the mode offers 0 alone and the resolution the single value 0/1; the denominator
    // is 1, so the rational stays valid.
    EXPECT_EQ(view(d.m_PreviewMode).values, std::vector<LONG>{0});
    SDKChoiceHolderC resolution = d.m_PreviewResolution.Choice();
    EXPECT_EQ(resolution.Ref().GetCount(), 1);
    EXPECT_EQ(resolution.Ref().GetRational(0), SDKRationalC(0, 1));
    plain_long(d.m_PreviewSpeed, 1);
    EXPECT_STREQ(d.m_PreviewSpeed.GetChoiceText(0, 0), "Normal");
    EXPECT_STREQ(d.m_PreviewSpeed.GetChoiceText(1, 0), "Fast");
}

} // namespace
