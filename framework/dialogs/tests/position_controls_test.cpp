// Scroll bars, the slider and the list box over the test driver's tags.
#include "dialog_fixture.h"

namespace {

// One scroll notification and the value it must lead to. The steps run in order on one open
// dialog, so each starts from the value the step before it left.
struct ScrollStep {
    WORD code;
    const char *value; // Brightness after the step (0..255, from 128)
};

// SETDIALOG's scroll bar on Brightness (256 choices: page 25), and the
// static that shows the value.
TEST_F(DialogTest, ScrollBarStepsThroughTheChoices)
{
    start_driver();
    // From 128 a line right gives 129 and a line left 128 again; a page right gives 128 + 25 = 153
    // and a page left 128. At 0 and at 255 a further line step in the same direction changes
    // nothing, and SB_ENDSCROLL keeps the value.
    const ScrollStep steps[] = {
        {SB_LINERIGHT, "129"}, {SB_LINELEFT, "128"}, {SB_PAGERIGHT, "153"}, {SB_PAGELEFT, "128"},
        {SB_LEFT, "0"},        {SB_LINELEFT, "0"},   {SB_RIGHT, "255"},    {SB_LINERIGHT, "255"},
        {SB_ENDSCROLL, "255"},
    };
    std::vector<std::string> values, shown;
    std::vector<int> positions;
    script([&](HWND dialog, const std::string &) {
        for (const ScrollStep &s : steps) {
            scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, s.code);
            values.push_back(value("Brightness"));
            shown.push_back(text_of(ControlChild(dialog, IDT_BRIGHTNESS_VALUE)));
            // The tag, the static's text and the bar's own position are recorded separately, since
            // any of them could lag behind the others after a step.
            positions.push_back(GetScrollPos(GetWindow(GetDlgItem(dialog, IDT_BRIGHTNESS), GW_CHILD), SB_CTL));
        }
        // The choices start at 0 and go up by 1, so thumb position 40 is also the value 40.
        scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, SB_THUMBTRACK, 40);
        values.push_back(value("Brightness"));
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    // One value more than there are steps: the last comes from the thumb drag. The check also
    // stops the loop below from reading past the end when the script did not run through.
    ASSERT_EQ(values.size(), sizeof steps / sizeof steps[0] + 1);
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i], steps[i].value);
        EXPECT_EQ(shown[i], steps[i].value);
        EXPECT_EQ(positions[i], atoi(steps[i].value));
    }
    EXPECT_EQ(values.back(), "40") << "the value follows the dragged thumb";
}

// One choice: shown, disabled, unchanged. A value outside the choices:
// position 0, and no notification changes it.
TEST_F(DialogTest, ScrollBarWithoutAChoiceToMove)
{
    start_driver();
    FixtureLongTag &brightness = long_tag("Brightness");
    std::vector<std::string> values;
    BOOL enabled = TRUE, visible = FALSE;
    int position = -1;
    script([&](HWND dialog, const std::string &) {
        HWND container = GetDlgItem(dialog, IDT_BRIGHTNESS);
        // A range from 128 to 128 leaves the current value as its only choice. The tag is changed
        // while the dialog is open, so the controls must be refreshed before the bar's state is
        // read.
        brightness.choice = FixtureChoice::MakeRange(128, 128, 1, 128);
        driver->UpdateControls(1);
        enabled = IsWindowEnabled(container);
        visible = IsWindowVisible(container);
        scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, SB_LINERIGHT);
        scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, SB_THUMBPOSITION, 3);
        // Read before Cancel, which puts the values back and would hide an unwanted change.
        values.push_back(value("Brightness"));
        // The value is still 128, which is not in this list. If the bar moved from its position 0,
        // a line right would set 20 and SB_RIGHT would set 30; the value must stay 128 instead.
        brightness.choice = FixtureChoice::MakeList({10, 20, 30}, 10);
        driver->UpdateControls(1);
        position = GetScrollPos(GetWindow(container, GW_CHILD), SB_CTL);
        scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, SB_LINERIGHT);
        scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, SB_RIGHT);
        values.push_back(value("Brightness"));
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(visible);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(values, (std::vector<std::string>{"128", "128"}));
}

// A refused value: the box, and the bar back on the unchanged value.
TEST_F(DialogTest, ScrollBarRefusedValueIsReported)
{
    start_driver();
    int position = -1;
    script([&](HWND dialog, const std::string &) {
        // The tag refuses values for this one step only. It accepts them again before Cancel
        // restores the saved ones, so the single box expected below belongs to the scroll step.
        long_tag("Brightness").failAlways = true;
        scroll(dialog, IDT_BRIGHTNESS, WM_HSCROLL, SB_LINERIGHT);
        long_tag("Brightness").failAlways = false;
        position = GetScrollPos(GetWindow(GetDlgItem(dialog, IDT_BRIGHTNESS), GW_CHILD), SB_CTL);
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    // The refused step would have led to 129; the bar must not stay there.
    EXPECT_EQ(position, 128);
    ASSERT_EQ(harness->boxes.size(), 1u);
    EXPECT_EQ(harness->boxes[0].caption, "RIZEZ Error");
}

// MOREDIALOG's vertical bar and slider on the same tag.
TEST_F(DialogTest, VerticalBarAndSliderMoveTheValue)
{
    start_driver();
    std::vector<std::string> values;
    LRESULT page = 0, rangeMax = 0;
    script([&](HWND dialog, const std::string &) {
        HWND slider = ControlChild(dialog, IDT_SLIDER);
        page = SendMessageA(slider, TBM_GETPAGESIZE, 0, 0);
        rangeMax = SendMessageA(slider, TBM_GETRANGEMAX, 0, 0);
        // Both controls work on Brightness, so the steps add up: 128 + 1 = 129 from the vertical
        // bar, then 129 + 25 = 154 from the slider, then 0 from SB_LEFT.
        scroll(dialog, IDT_VSCROLL, WM_VSCROLL, SB_LINEDOWN);
        values.push_back(value("Brightness"));
        scroll(dialog, IDT_SLIDER, WM_HSCROLL, SB_PAGERIGHT);
        values.push_back(value("Brightness"));
        scroll(dialog, IDT_SLIDER, WM_HSCROLL, SB_LEFT);
        values.push_back(value("Brightness"));
        // The slider's own position goes into the same list as text, which accounts for the second
        // "0" expected.
        values.push_back(std::to_string(SendMessageA(slider, TBM_GETPOS, 0, 0)));
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_EQ(rangeMax, 255);
    // Brightness has 256 choices, and 255 / 10 is 25 in whole numbers.
    EXPECT_EQ(page, 25) << "a page step of 0 takes (n - 1) / 10";
    EXPECT_EQ(values, (std::vector<std::string>{"129", "154", "0", "0"}));
}

// "%1200%XResolution": first, last and the divisors of 1200;
// "XResolution%100": first, last and the multiples of 100. A new first
// choice rebuilds the list at the next refresh although the count stays.
TEST_F(DialogTest, ListBoxListsTheFilteredChoices)
{
    start_driver();
    std::vector<std::string> divisors, multiples, rebuilt;
    std::string picked;
    script([&](HWND dialog, const std::string &) {
        divisors = list_items(GetWindow(GetDlgItem(dialog, IDT_DIVISORS), GW_CHILD));
        multiples = list_items(GetWindow(GetDlgItem(dialog, IDT_MULTIPLES), GW_CHILD));
        pick_list(dialog, IDT_MULTIPLES, "700");
        picked = value("XResolution");
        // Both ranges have 47 choices: (1200 - 50) / 25 + 1 and (1225 - 75) / 25 + 1. A refresh
        // that compared only the counts would keep the old list. The picked 700 is valid in both.
        driver->TagAs<FixtureRationalTag>("XResolution").choice = FixtureChoice::MakeRange(75, 1225, 25, 700);
        driver->UpdateControls(1);
        rebuilt = list_items(GetWindow(GetDlgItem(dialog, IDT_MULTIPLES), GW_CHILD));
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    // 50 and 1200 would be listed in any case as first and last. 800 is missing because 1200 / 800
    // is not whole. In the second list 50 stays as the first choice although it is no multiple of
    // 100.
    EXPECT_EQ(divisors, (std::vector<std::string>{"50", "75", "100", "150", "200", "300", "400", "600", "1200"}));
    EXPECT_EQ(multiples, (std::vector<std::string>{"50", "100", "200", "300", "400", "500", "600", "700", "800",
                                                   "900", "1000", "1100", "1200"}));
    EXPECT_EQ(picked, "700");
    ASSERT_FALSE(rebuilt.empty());
    EXPECT_EQ(rebuilt.front(), "75");
    EXPECT_EQ(rebuilt.back(), "1225");
}

// The high bit of a Windows key state means that the key is down; other keys read as up.
SHORT WINAPI shift_and_ctrl(int key) { return key == VK_SHIFT || key == VK_CONTROL ? SHORT(0x8001) : 0; }

// In tag-debug mode the lines carry the tag's number; a pick sets the text after "] ".
TEST_F(DialogTest, ListBoxInTagDebugMode)
{
    start_driver();
    // No script is set yet, so the default one cancels the About dialog. The reader is taken out
    // right after it, and the mode stays on for the next dialog.
    SDKSetKeyStateReader(shift_and_ctrl);
    call(PIX_DRV_ABOUT_DIALOG, 0, 0); // Shift and Ctrl held: tag-debug captions from now on
    SDKSetKeyStateReader(nullptr);
    std::vector<std::string> lines;
    script([&](HWND dialog, const std::string &) {
        lines = list_items(GetWindow(GetDlgItem(dialog, IDT_DIVISORS), GW_CHILD));
        // The pick looks for the exact line, so it has to include the tag prefix.
        pick_list(dialog, IDT_DIVISORS, "[tag#282] 600");
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[tag#282] 50");
    // OK kept the pick, so the value can be read after the dialog has closed. It is "600" without
    // the prefix, and no error box came up.
    EXPECT_EQ(value("XResolution"), "600");
    EXPECT_TRUE(harness->boxes.empty());
}

} // namespace
