// The trackbars and painted pictures over the real SETDIALOG of the driver,
// opened through PixMain's driver; the script lays them on as the dialog's
// start callback does.
#include "combined_fixture.h"

#include <commctrl.h>

#include <map>

#include "dialog_decor.h"
#include "dialog_ids.h"
#include "icon_painters.h"
#include "raise.h"
#include "sdk_control.h"
#include "window_text.h"

namespace {


// GetWindowRect answers in screen coordinates; MapWindowPoints with a count of 2 takes the RECT as
// its two corner points and moves both into the dialog's client coordinates, so that rectangles of
// windows with different parents can be compared.
RECT rect_in(HWND window, HWND dialog)
{
    RECT r = {};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The container carries its trackbar's handle as a window property. A container without that
// property answers null, which the tests assert against before they use the handle.
HWND trackbar_of(HWND container) { return static_cast<HWND>(GetPropA(container, "SliderWindows")); }

std::vector<LONG> ticks(HWND trackbar)
{
    std::vector<LONG> out;
    // The tick count includes the two ends, but the array read next holds only the ticks between
    // them. A trackbar that counts no ticks gives -2 here, and the loop below does not run.
    LONG n = LONG(SendMessageA(trackbar, TBM_GETNUMTICS, 0, 0)) - 2; // without the two ends
    auto *p = reinterpret_cast<const DWORD *>(SendMessageA(trackbar, TBM_GETPTICS, 0, 0));
    // The array belongs to the trackbar, so the values are copied out; a null array gives an empty
    // list.
    for (LONG i = 0; p && i < n; ++i)
        out.push_back(LONG(p[i]));
    return out;
}

// A snapshot of one trackbar, so that a test can compare its state after later messages have
// changed the control. seen() fills it by position: the order of the fields must match the order
// of its messages.
struct TrackbarSeen {
    LONG min, max, page, line, pos;
    std::vector<LONG> ticks;
};

TrackbarSeen seen(HWND trackbar)
{
    return {LONG(SendMessageA(trackbar, TBM_GETRANGEMIN, 0, 0)), LONG(SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0)),
            LONG(SendMessageA(trackbar, TBM_GETPAGESIZE, 0, 0)), LONG(SendMessageA(trackbar, TBM_GETLINESIZE, 0, 0)),
            LONG(SendMessageA(trackbar, TBM_GETPOS, 0, 0)),      ticks(trackbar)};
}

int trackbar_count(HWND dialog)
{
    int n = 0;
    // Walks the direct children only. That is enough because a trackbar is made as a sibling of
    // the container it stands for, not inside it.
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[64] = {0};
        GetClassNameA(w, name, sizeof name);
        n += strcmp(name, TRACKBAR_CLASSA) == 0;
    }
    return n;
}

// A LONG tag of a range whose answers the test sets.
class ScriptedTag : public SDKTagBaseC {
public:
    SDKTagHostC *GetDriver() override { return host; }
    WORD GetType() override { return TIFF_LONG; }
    bool IsEnabled() override { return enabled; }
    // The range is built from the fields at each call, so a minimum, maximum or value that a test
    // changes is what the next caller gets.
    void GetChoice(SDKChoiceHolderC &holder) override
    {
        holder.Attach(new SDKChoiceRangeC(SDKRationalC(minimum, 1), SDKRationalC(maximum, 1), SDKRationalC(1, 1),
                                          SDKRationalC(value, 1)));
    }
    LONG GetLong(LONG) override { return value; }
    void SetLong(LONG, LONG v) override
    {
        // Counted before the refusal, so that a refused set counts too. The value is assigned only
        // after the raise, so a refused set leaves it as it was.
        ++sets;
        if (refusal)
            SDKRaise(refusal);
        value = v;
    }
    // Borrowed, not owned. A test sets it to the open driver before it hands the tag to a control.
    SDKTagHostC *host = nullptr;
    // The defaults give the range 1 to 255 with the value in the middle. A refusal other than 0 is
    // the status that SetLong raises.
    LONG minimum = 1, maximum = 255, value = 128, refusal = 0, sets = 0;
    bool enabled = true;
};

class Decor : public CombinedTest {
protected:
    // Runs `inside` in the open SETDIALOG, then cancels it.
    void in_set_dialog(std::function<void(HWND)> inside)
    {
        // Without this flag a dialog that never opened would pass, since none of the expectations
        // in `inside` would have run.
        bool ran = false;
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name == "SETDIALOG") {
                ran = true;
                inside(dialog);
            }
            // Pressed for whatever dialog the script is called with, so that the modal call below
            // can return. A failed ASSERT in `inside` leaves only that function, so the button is
            // still pressed.
            PressButton(dialog, IDCANCEL);
        });
        EXPECT_EQ(driver().RunSetDialog(nullptr, 0), 0);
        EXPECT_TRUE(ran);
    }
    // The driver's dialog procedures must not see a box of an error.
    void no_boxes()
    {
        for (const HarnessBox &box : harness.boxes)
            ADD_FAILURE() << box.caption << ": " << box.text;
    }
};

// Wine's trackbar follows a style changed through SetWindowLong (the
// synchronisation gives it the scroll bar's style that way).
TEST_F(Decor, WineTrackbarTakesAStyleSetThroughSetWindowLong)
{
    // Plain windows without the driver: this checks the behaviour of the platform's control that
    // the trackbar code relies on.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(parent, nullptr);
    HWND trackbar = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 40, parent, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(trackbar, nullptr);
    RECT flat = {}, vertical = {};
    SendMessageA(trackbar, TBM_GETCHANNELRECT, 0, LPARAM(&flat));
    SetWindowLongA(trackbar, GWL_STYLE, GetWindowLongA(trackbar, GWL_STYLE) | TBS_VERT);
    // Width and height change places along with the style, from 200 by 40 to 40 by 200, before the
    // channel is read again.
    SetWindowPos(trackbar, nullptr, 10, 10, 40, 200, SWP_NOZORDER);
    SendMessageA(trackbar, TBM_GETCHANNELRECT, 0, LPARAM(&vertical));
    EXPECT_FALSE(EqualRect(&flat, &vertical)) << "the channel follows the style";
    // One call clears the vertical bit and sets two others. The window counts as disabled through
    // the WS_DISABLED bit alone, without a call of EnableWindow.
    SetWindowLongA(trackbar, GWL_STYLE, (GetWindowLongA(trackbar, GWL_STYLE) & ~TBS_VERT) | TBS_TOP | WS_DISABLED);
    EXPECT_FALSE(IsWindowEnabled(trackbar));
    EXPECT_EQ(GetWindowLongA(trackbar, GWL_STYLE) & (TBS_TOP | TBS_VERT), TBS_TOP);
    DestroyWindow(parent);
}

TEST_F(Decor, TrackbarsTakeThePlacesOfTheScrollBars)
{
    started();
    SDK_DRIVERC &d = driver();
    in_set_dialog([&](HWND dialog) {
        HWND brightness = GetDlgItem(dialog, IDC_SET_BRIGHTNESS), contrast = GetDlgItem(dialog, IDC_SET_CONTRAST);
        // Must be read before the trackbars are attached: attaching moves the container, and the
        // scroll bar inside it, out of the dialog's visible area.
        const RECT bar = rect_in(GetWindow(brightness, GW_CHILD), dialog);
        AttachTrackbars(&d, dialog);
        SaveDialogPng(dialog, "trackbars");
        HWND bt = trackbar_of(brightness), ct = trackbar_of(contrast);
        ASSERT_NE(bt, nullptr);
        ASSERT_NE(ct, nullptr);
        // The link back: the trackbar names the container it stands for, as the container names
        // the trackbar.
        EXPECT_EQ(GetPropA(bt, "SliderPixel"), brightness);
        const RECT placed = rect_in(bt, dialog);
        EXPECT_TRUE(EqualRect(&placed, &bar)) << "over the scroll bar";
        // The order of sibling windows is also the dialog's tab order, so the trackbar has to
        // follow its container directly.
        EXPECT_EQ(GetWindow(brightness, GW_HWNDNEXT), bt) << "in the container's place of the tab order";
        for (HWND c : {brightness, contrast}) {
            const RECT r = rect_in(c, dialog);
            // The container stays alive, since its control and scroll bar are still in use, but
            // lies outside the dialog at 10 by 10 pixels. Without WS_TABSTOP the Tab key cannot
            // put the focus on something the user does not see.
            EXPECT_EQ(r.left, -1000);
            EXPECT_EQ(r.top, -1000);
            EXPECT_EQ(r.right - r.left, 10);
            EXPECT_EQ(r.bottom - r.top, 10);
            EXPECT_EQ(GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP, 0);
        }
        TrackbarSeen b = seen(bt);
        EXPECT_EQ(b.min, 1);
        EXPECT_EQ(b.max, 255);
        EXPECT_EQ(b.page, 25);
        EXPECT_EQ(b.line, 1);
        // The nine ticks fit 1 + i * 25.5 cut to a whole number: i = 1 gives 26, i = 2 gives 52
        // and i = 9 gives 230. A tenth would be 256, past the maximum of 255.
        EXPECT_EQ(b.ticks, (std::vector<LONG>{26, 52, 77, 103, 128, 154, 179, 205, 230}));
        EXPECT_EQ(b.pos, d.m_BrightnessUI.GetLong(0));
        TrackbarSeen c = seen(ct);
        EXPECT_EQ(c.min, 1);
        EXPECT_EQ(c.max, 7);
        EXPECT_EQ(c.page, 1);
        // With only seven values each one above the minimum has its tick, the maximum included.
        EXPECT_EQ(c.ticks, (std::vector<LONG>{2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(c.pos, d.m_ContrastUI.GetLong(0));

        // Once more: nothing new, nothing subclassed twice.
        auto procs = [&] {
            HWND s = GetWindow(brightness, GW_CHILD);
            // The current window procedures together with the saved original ones. A second
            // subclassing would show as a changed entry; if it saved the subclass procedure as the
            // original, that procedure would end up calling itself.
            return std::vector<LONG_PTR>{GetWindowLongPtrA(s, GWLP_WNDPROC), GetWindowLongPtrA(brightness, GWLP_WNDPROC),
                                         GetWindowLongPtrA(dialog, GWLP_WNDPROC),
                                         LONG_PTR(GetPropA(s, "SliderOriginalProc")),
                                         LONG_PTR(GetPropA(dialog, "SliderOriginalProc"))};
        };
        const auto first = procs();
        AttachTrackbars(&d, dialog);
        // One for brightness and one for contrast, as after the first call.
        EXPECT_EQ(trackbar_count(dialog), 2);
        EXPECT_EQ(trackbar_of(brightness), bt);
        EXPECT_EQ(procs(), first);
    });
    no_boxes();
}

// Every notification of the trackbar sets BrightnessUI, and the value text
// beside it follows; a change through the hidden scroll bar shows on it.
TEST_F(Decor, MovingTheTrackbarSetsTheTag)
{
    started();
    SDK_DRIVERC &d = driver();
    in_set_dialog([&](HWND dialog) {
        AttachTrackbars(&d, dialog);
        HWND brightness = GetDlgItem(dialog, IDC_SET_BRIGHTNESS), bt = trackbar_of(brightness);
        ASSERT_NE(bt, nullptr);
        SetFocus(bt);
        std::vector<std::string> texts;
        // With a line of 1 and a page of 25 the thumb goes to 1, 2, 27, 255 and then 254. The keys
        // are sent, not posted, so the tag and the text can be read straight after each one.
        for (WPARAM key : {WPARAM(VK_HOME), WPARAM(VK_RIGHT), WPARAM(VK_NEXT), WPARAM(VK_END), WPARAM(VK_LEFT)}) {
            SendMessageA(bt, WM_KEYDOWN, key, 0);
            SendMessageA(bt, WM_KEYUP, key, 0);
            LONG pos = LONG(SendMessageA(bt, TBM_GETPOS, 0, 0));
            SCOPED_TRACE(pos);
            EXPECT_EQ(d.m_BrightnessUI.GetLong(0), pos);
            texts.push_back(text_of(GetDlgItem(dialog, IDC_SET_BRIGHTNESS_VALUE)));
            EXPECT_EQ(texts.back(), d.m_BrightnessUI.GetValueText(0, 0));
        }
        EXPECT_EQ(d.m_BrightnessUI.GetLong(0), 254);
        // The first three positions must give different texts; otherwise a value text that never
        // changed could go unnoticed.
        EXPECT_NE(texts[0], texts[1]);
        EXPECT_NE(texts[1], texts[2]);
        HWND bar = GetWindow(brightness, GW_CHILD);
        // Sent to the container because a scroll bar notifies its parent. SB_LEFT asks for the
        // minimum, so the tag and the trackbar must both arrive at 1.
        SendMessageA(brightness, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), LPARAM(bar));
        EXPECT_EQ(SendMessageA(bt, TBM_GETPOS, 0, 0), d.m_BrightnessUI.GetLong(0));
        EXPECT_EQ(d.m_BrightnessUI.GetLong(0), 1);
    });
    no_boxes();
}

// A tag's refusal is shown and the trackbar goes back to the tag's value;
// a disabled tag has no ticks and the thumb at the minimum; a step after a
// comma of the control's text and a new range are taken at the next call.
TEST_F(Decor, TrackbarFollowsTheTagsStateAndRefusals)
{
    started();
    SDK_DRIVERC &d = driver();
    // Declared outside the dialog's script so that it outlives every use the control makes of it.
    ScriptedTag tag;
    tag.host = &d;
    in_set_dialog([&](HWND dialog) {
        HWND brightness = GetDlgItem(dialog, IDC_SET_BRIGHTNESS);
        SDKControlC *control = SDKControlOf(brightness);
        ASSERT_NE(control, nullptr);
        SDKTagBaseC *own = control->m_tag;
        // Replaced before the trackbars are attached, so that the first range, ticks and position
        // already come from the scripted tag.
        control->m_tag = &tag;
        AttachTrackbars(&d, dialog);
        HWND bt = trackbar_of(brightness);
        tag.refusal = PIX_ERR_BAD_PARAMETER;
        // The key asks for 129. The tag refuses it and keeps 128, and the thumb has to return
        // there without setting the tag a second time.
        SendMessageA(bt, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(tag.sets, 1);
        // A box is expected here, which is why this test does not end with no_boxes().
        EXPECT_EQ(harness.boxes.size(), 1u) << "the refusal shown";
        EXPECT_EQ(SendMessageA(bt, TBM_GETPOS, 0, 0), 128) << "back at the tag's value";
        tag.refusal = 0;

        // The refresh disables the scroll bar, and the trackbar follows it.
        tag.enabled = false;
        d.UpdateControls(1);
        HWND bar = GetWindow(brightness, GW_CHILD);
        EXPECT_FALSE(IsWindowEnabled(bar));
        EXPECT_FALSE(IsWindowEnabled(bt)) << "cannot be moved";
        // The refresh passes on only the enabled state in this check; the ticks and the thumb are
        // looked at after another attach, which reads the tag again.
        AttachTrackbars(&d, dialog);
        TrackbarSeen off = seen(bt);
        EXPECT_TRUE(off.ticks.empty());
        // The tag still holds 128: the thumb's place at the minimum is display only.
        EXPECT_EQ(off.pos, 1);
        EXPECT_EQ(GetWindowLongA(bt, GWL_STYLE), GetWindowLongA(bar, GWL_STYLE) | TBS_TOP) << "the scroll bar's state";

        tag.enabled = true;
        d.UpdateControls(1);
        EXPECT_TRUE(IsWindowEnabled(bt));
        // Maximum and value change together, so that the value stays inside the new range of 1 to
        // 7.
        tag.maximum = 7;
        tag.value = 3;
        AttachTrackbars(&d, dialog);
        EXPECT_EQ(seen(bt).ticks, (std::vector<LONG>{2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(seen(bt).pos, 3);
        tag.maximum = 255;
        AttachTrackbars(&d, dialog);
        TrackbarSeen wide = seen(bt);
        EXPECT_EQ(wide.max, 255);
        EXPECT_EQ(wide.page, 25);
        EXPECT_EQ(wide.ticks.size(), 9u);

        // The number after the comma takes the place of the tenth of the range as page and tick
        // distance. From 1 in steps of 16 the ticks run 17, 33 and so on to 241, fifteen in all;
        // the next would be 257, past 255.
        SetWindowTextA(brightness, "BrightnessUI,16");
        AttachTrackbars(&d, dialog);
        TrackbarSeen stepped = seen(bt);
        EXPECT_EQ(stepped.page, 16);
        ASSERT_FALSE(stepped.ticks.empty());
        EXPECT_EQ(stepped.ticks.front(), 17);
        EXPECT_EQ(stepped.ticks.back(), 241);
        EXPECT_EQ(stepped.ticks.size(), 15u);
        // The control gets its own tag back while the dialog is still open, so that closing it
        // works on the driver's tag again.
        control->m_tag = own;
    });
}

// ---- painted pictures ----

COLORREF pixel(HWND window, int x, int y)
{
    // Reads what is on the window now, so the caller has to force the painting first. The device
    // context must be released after each reading.
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

TEST_F(Decor, EachSpotGetsItsPicture)
{
    started();
    // Counts are compared with this starting value, so the test does not depend on the registry
    // being empty.
    const LONG before = IconRegistry().Count();
    in_set_dialog([&](HWND dialog) {
        const std::pair<int, int> spots[] = {{IDC_SET_BRIGHTNESS_BRIGHT, 0},
                                             {IDC_SET_BRIGHTNESS_DIM, 1},
                                             {IDC_SET_CONTRAST_HIGH, 2},
                                             {IDC_SET_CONTRAST_LOW, 3}};
        for (const auto &s : spots)
            CreateIconControl(&driver(), dialog, s.first, s.second);
        // This and the next call must add nothing: the count below goes up by the four valid
        // pictures only, and the spot used here must still have a single child.
        CreateIconControl(&driver(), dialog, IDC_SET_BRIGHTNESS_BRIGHT, 4); // no such picture
        CreateIconControl(&driver(), dialog, 4711, 0); // no such spot
        EXPECT_EQ(IconRegistry().Count(), before + 4);
        SaveDialogPng(dialog, "pictures");
        const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
        for (const auto &s : spots) {
            SCOPED_TRACE(s.first);
            HWND spot = GetDlgItem(dialog, s.first);
            HWND painter = GetWindow(spot, GW_CHILD);
            ASSERT_NE(painter, nullptr);
            EXPECT_EQ(GetWindow(painter, GW_HWNDNEXT), nullptr) << "one painter window";
            // Paints at once instead of waiting for the message loop, so that the pixels read
            // below are the painter's.
            RedrawWindow(painter, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            RECT client = {};
            GetClientRect(painter, &client);
            // The lower left corner lies outside every one of the four pictures, so it shows the
            // button face.
            EXPECT_EQ(pixel(painter, 0, client.bottom - 1), face) << "the background";
            if (s.second < 2) {
                // The sun is measured from the client size plus one, the half circle further down
                // from the client size itself. The expected shapes have to be asked for with the
                // same sizes that the painter uses.
                const SunShapeC sun = SunShapeC::Of(client.right + 1, client.bottom + 1, s.second);
                EXPECT_EQ(pixel(painter, sun.c, sun.c), s.second == 0 ? RGB(255, 255, 255) : RGB(0x80, 0x80, 0x80));
                EXPECT_EQ(pixel(painter, sun.c, 0), RGB(0, 0, 0)) << "the upper ray";
            } else {
                const HalfCircleShapeC half = HalfCircleShapeC::Of(client.right, client.bottom);
                const int quarter = half.d / 4;
                EXPECT_EQ(pixel(painter, half.c - quarter, half.c),
                          s.second == 2 ? RGB(255, 255, 255) : RGB(0xC0, 0xC0, 0xC0));
                EXPECT_EQ(pixel(painter, half.c + quarter, half.c),
                          s.second == 2 ? RGB(0, 0, 0) : RGB(0x80, 0x80, 0x80));
            }
        }
    });
    // Checked after the dialog has closed, because the painters leave the registry when their
    // windows are destroyed.
    EXPECT_EQ(IconRegistry().Count(), before) << "each painter ends with its window";
    no_boxes();
}

// A painter that the registry cannot take subclasses nothing: its window
// goes again and the spot stays as the template draws it, with nothing left
// to paint; the next painter over the same spot paints.
TEST_F(Decor, APainterTheRegistryCannotTakeLeavesTheSpot)
{
    started();
    const LONG before = IconRegistry().Count();
    in_set_dialog([&](HWND dialog) {
        HWND spot = GetDlgItem(dialog, IDC_SET_BRIGHTNESS_BRIGHT);
        // Makes one add fail: the call that follows is refused, and the later one over the same
        // spot is taken.
        IconRegistry().TestFailAdds(1);
        CreateIconControl(&driver(), dialog, IDC_SET_BRIGHTNESS_BRIGHT, 0);
        EXPECT_EQ(GetWindow(spot, GW_CHILD), nullptr) << "no painter window";
        EXPECT_EQ(IconRegistry().Count(), before);
        // Lets pending painting happen first, so that an update region still left on the spot
        // would mean that nobody paints it.
        UpdateWindow(dialog);
        EXPECT_FALSE(GetUpdateRect(spot, nullptr, FALSE)) << "nothing waits to be painted";
        CreateIconControl(&driver(), dialog, IDC_SET_BRIGHTNESS_BRIGHT, 0);
        HWND painter = GetWindow(spot, GW_CHILD);
        ASSERT_NE(painter, nullptr);
        EXPECT_EQ(IconRegistry().Count(), before + 1);
        RedrawWindow(painter, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_FALSE(GetUpdateRect(painter, nullptr, FALSE)) << "painted";
        RECT client = {};
        GetClientRect(painter, &client);
        const SunShapeC sun = SunShapeC::Of(client.right + 1, client.bottom + 1, 0);
        EXPECT_EQ(pixel(painter, sun.c, sun.c), RGB(255, 255, 255)) << "the bright disc";
    });
    EXPECT_EQ(IconRegistry().Count(), before);
    no_boxes();
}

// A GDI object that cannot be deleted shows the error number in a box of
// its own; one selected into a paint is selected out first.
TEST_F(Decor, GdiObjectsLeaveThePaintAndReportAFailedDeletion)
{
    {
        // The object ends with this block, and the deletion of the made-up handle fails there, so
        // the box is already recorded when the next line looks.
        GdiObjectC bogus(reinterpret_cast<HGDIOBJ>(INT_PTR(0x0BAD0BAD)));
    }
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0].caption, "");
    const std::string number = harness.boxes[0].text;
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;

    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    {
        PaintDcC dc(window);
        // Kept to compare with later: the pen that the device context held before any was
        // selected.
        HGDIOBJ initial = GetCurrentObject(dc.Dc(), OBJ_PEN);
        {
            // The inner block ends the pen while the paint is still running. GDI does not properly
            // release a pen that is still selected, so it has to be selected out before it is
            // deleted.
            GdiPenC pen(1, RGB(1, 2, 3));
            dc.SelectPen(pen);
            EXPECT_EQ(GetCurrentObject(dc.Dc(), OBJ_PEN), pen.Handle());
        }
        EXPECT_EQ(GetCurrentObject(dc.Dc(), OBJ_PEN), initial) << "selected out as it ended";
        // Still selected when the outer block ends. Locals end in reverse order, so this pen goes
        // before the device context does.
        GdiPenC kept(2, RGB(4, 5, 6));
        dc.SelectPen(kept);
    }
    DestroyWindow(window);
    // Still only the box of the made-up handle, so deleting the two pens reported nothing.
    EXPECT_EQ(harness.boxes.size(), 1u) << "every other deletion succeeded";
}

// The pictures of a 16-pixel square spot, read back from the painter's
// pixels: the bright sun's rays 3 long end a pixel short of its white disc
// of radius 4; the dim sun's grey disc of radius 2 leaves a wider gap; the
// half circle of 12 is light on the left, dark on the right, and the face
// shows around it.
TEST_F(Decor, PicturesOfASixteenPixelSpot)
{
    started();
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF, black = RGB(0, 0, 0), white = RGB(255, 255, 255),
                   dark = RGB(0x80, 0x80, 0x80), light = RGB(0xC0, 0xC0, 0xC0);
    // Each row is one point of one picture. For the bright sun the ray covers y 0 to 2, y 3 is the
    // gap, and the disc of radius 4 around 8 starts at 4. The half circle of 12 around 8 reaches
    // from 2 to 14, so x 0 and x 15 show the face.
    const struct {
        int type;
        int x, y;
        COLORREF colour;
        const char *what;
    } rows[] = {
        {0, 8, 8, white, "bright disc"},       {0, 8, 0, black, "upper ray"},
        {0, 8, 2, black, "upper ray's end"},   {0, 8, 3, face, "gap above the disc"},
        {0, 0, 8, black, "left ray"},          {0, 15, 8, black, "right ray"},
        {0, 8, 15, black, "lower ray"},        {0, 2, 2, black, "upper left diagonal"},
        {0, 14, 2, black, "upper right diagonal"}, {0, 0, 0, face, "corner"},
        {1, 8, 8, dark, "dim disc"},           {1, 8, 1, black, "upper ray"},
        {1, 8, 4, face, "gap above the disc"}, {1, 0, 0, face, "corner"},
        {2, 5, 8, white, "light half"},        {2, 11, 8, black, "dark half"},
        {2, 0, 8, face, "left of the circle"}, {2, 1, 1, face, "corner"},
        {3, 5, 8, light, "light half"},        {3, 11, 8, dark, "dark half"},
        {3, 15, 8, face, "right of the circle"},
    };
    in_set_dialog([&](HWND dialog) {
        const std::pair<int, int> spots[] = {{IDC_SET_BRIGHTNESS_BRIGHT, 0}, {IDC_SET_BRIGHTNESS_DIM, 1},
                                             {IDC_SET_CONTRAST_HIGH, 2}, {IDC_SET_CONTRAST_LOW, 3}};
        // Keyed by the picture's type, which is how the rows find the window to read.
        std::map<int, HWND> painters;
        for (const auto &s : spots) {
            CreateIconControl(&driver(), dialog, s.first, s.second);
            HWND painter = GetWindow(GetDlgItem(dialog, s.first), GW_CHILD);
            ASSERT_NE(painter, nullptr) << s.first;
            // The spot's own size comes from the template; a fixed 16 by 16 makes the coordinates
            // in the table hold. The two asserts below make sure that no border takes part of it.
            SetWindowPos(painter, nullptr, 0, 0, 16, 16, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
            RECT client = {};
            GetClientRect(painter, &client);
            ASSERT_EQ(client.right, 16);
            ASSERT_EQ(client.bottom, 16);
            // Needed after the change of size, or the pixels could still be those painted for the
            // earlier one.
            RedrawWindow(painter, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            painters[s.second] = painter;
        }
        // Saved before the rows are checked, so that a picture is there to look at when one of
        // them fails.
        SaveDialogPng(dialog, "sixteen");
        for (const auto &r : rows) {
            SCOPED_TRACE(std::to_string(r.type) + " " + r.what);
            EXPECT_EQ(pixel(painters[r.type], r.x, r.y), r.colour) << "at " << r.x << "," << r.y;
        }
    });
    no_boxes();
}

} // namespace
