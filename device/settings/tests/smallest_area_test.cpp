// The smallest scan area is one physical size, the feeder's smallest (2 in),
// at every resolution and on every document place. Areas near it are set by
// value (the pixel tags through PixMain), by measure (the inch fields of the
// area dialog that the settings dialog's Area... button opens) and by the
// preview's frame in that dialog; what PixMain offers and reads, what the
// area dialog shows and the page scanned right after agree with what was
// asked. One driver per place; the resolutions and areas are its rows.
#include "one_truth_fixture.h"

#include <algorithm>
#include <cstdio>

namespace {

const std::vector<LONG> kResolutions = {100, 150, 200, 240, 300, 400, 600};

struct Place {
    LONG place;
    LONG unit; // that delivers the page
    const char *name;
    // The rows of the dialogs, a few per place, all seven together.
    std::vector<LONG> dialogResolutions;
};
const Place kOnTheFlatbed = {kOnFlatbed, kFlatbed, "Flatbed", {100, 240, 400}};
const Place kOnTheMainScanner = {kOnFeeder, kFeeder, "Main Scanner", {150, 300, 600}};
const Place kOnAuto = {kAuto, kFeeder, "Auto", {100, 200, 600}};

// An area in eighths of an inch: whole pixels at every resolution, and on
// the eighths the preview snaps to with inches as the unit.
struct Area {
    LONG width, length;
};
const Area kAreas[] = {{16, 16}, {28, 16}, {24, 24}}; // 2 x 2 in, 3.5 x 2 in, 3 x 3 in
constexpr LONG kSmallest = 16;                       // 2 in
constexpr LONG kInches = 1;                          // Units

LONG pixels(LONG eighths, LONG res) { return eighths * res / 8; }

// The decimal a user types: 3.5.
std::string typed(LONG eighths)
{
    char text[32];
    snprintf(text, sizeof text, "%g", eighths / 8.0);
    return text;
}

std::string row_name(const Place &p, LONG res, const Area &a)
{
    return std::string(p.name) + ", " + std::to_string(res) + " dpi, " + typed(a.width) + " x " + typed(a.length) +
           " in";
}

void mouse(HWND window, UINT message, POINT p, WPARAM keys = 0)
{
    SendMessageA(window, message, keys, MAKELPARAM(p.x, p.y));
}

class SmallestArea : public OneTruth {
protected:
    using SetArea = std::function<void(LONG res, const Area &a)>;

    // Every area at each of `resolutions` on the place, set by `how`; the
    // area dialog opened on its own shows the area after the rows of
    // `shownAt`.
    void table(const Place &p, const std::vector<LONG> &resolutions, const SetArea &how,
               const std::vector<LONG> &shownAt = {})
    {
        ASSERT_NO_FATAL_FAILURE(restart());
        set(ISIS_TAG_DOCUMENT_PLACE, p.place);
        set(ISIS_TAG_UNITS, kInches);
        for (LONG res : resolutions) {
            set_dpi(res);
            for (const Area &a : kAreas) {
                SCOPED_TRACE(row_name(p, res, a));
                how(res, a);
                agree(p, res, a, std::find(shownAt.begin(), shownAt.end(), res) != shownAt.end());
            }
        }
    }

    // PixMain reads the area asked at the resolution and offers 2 in as
    // the smallest, the area dialog shows it (when asked), and the page
    // scanned right after is it, from the place's unit.
    void agree(const Place &p, LONG res, const Area &a, bool shown)
    {
        const LONG w = pixels(a.width, res), l = pixels(a.length, res);
        EXPECT_EQ(dpi(ISIS_TAG_XRESOLUTION), res);
        EXPECT_EQ(dpi(ISIS_TAG_YRESOLUTION), res);
        EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), w) << "PixMain's ImageWidth";
        EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), l) << "PixMain's ImageLength";
        offers(ISIS_TAG_IMAGE_WIDTH, res, w);
        offers(ISIS_TAG_IMAGE_LENGTH, res, l);
        if (shown) {
            const AreaFields f = area_dialog(IDCANCEL);
            EXPECT_EQ(f.width, inch_text(a.width)) << "the area dialog's width";
            EXPECT_EQ(f.length, inch_text(a.length)) << "the area dialog's length";
            EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), w) << "after the area dialog was cancelled";
            EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), l) << "after the area dialog was cancelled";
        }
        const Scanned g = scan();
        EXPECT_EQ(g.image.unit, p.unit) << "the unit that delivered the page";
        EXPECT_EQ(g.page.width, w) << "the page's width";
        EXPECT_EQ(g.page.length, l) << "the page's length";
        EXPECT_EQ(LONG(g.page.xres), res);
        EXPECT_EQ(LONG(g.page.yres), res);
        EXPECT_EQ(g.image.width, g.page.width) << "the image the unit delivered";
        EXPECT_EQ(g.image.length, g.page.length) << "the image the unit delivered";
    }

    // What PixMain offers for a size tag: a range from 2 in that holds `asked`.
    void offers(WORD tag, LONG res, LONG asked)
    {
        SCOPED_TRACE(tag == ISIS_TAG_IMAGE_WIDTH ? "ImageWidth's choice" : "ImageLength's choice");
        LONG flags = 0, smallest = -1, largest = -1;
        EXPECT_EQ(driver.ChoiceFlags(tag, &flags), 0);
        EXPECT_EQ(flags & PIX_CHOICE_RANGE, PIX_CHOICE_RANGE);
        EXPECT_EQ(driver.ChoiceLong(tag, PIX_CHOICE_FIRST, &smallest), 0);
        EXPECT_EQ(driver.ChoiceLong(tag, PIX_CHOICE_LAST, &largest), 0);
        EXPECT_EQ(smallest, pixels(kSmallest, res)) << "the smallest offered is 2 in";
        EXPECT_GE(largest, asked);
    }

    // Runs `step` in the area dialog that the settings dialog's Area...
    // button opens; the fields it shows then must be the area's. Both
    // dialogs close with OK.
    void in_settings_area(const Area &a, const std::function<void(HWND)> &step)
    {
        const AreaFields f = OneTruth::in_settings_area(step);
        EXPECT_EQ(f.width, inch_text(a.width)) << "the area dialog's width";
        EXPECT_EQ(f.length, inch_text(a.length)) << "the area dialog's length";
    }

    // A measure typed into an inch field; the field commits it when the
    // focus leaves.
    static void type(HWND dialog, int id, const std::string &text)
    {
        HWND edit = ControlChild(dialog, id);
        SetFocus(edit);
        SetWindowTextA(edit, text.c_str());
        SendMessageA(GetDlgItem(dialog, id), WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), LPARAM(edit));
    }

    void by_value(const Place &p)
    {
        table(
            p, kResolutions,
            [this](LONG res, const Area &a) {
                EXPECT_EQ(driver.SetLong(ISIS_TAG_IMAGE_WIDTH, pixels(a.width, res)), 0);
                EXPECT_EQ(driver.SetLong(ISIS_TAG_IMAGE_LENGTH, pixels(a.length, res)), 0);
            },
            p.dialogResolutions);
    }

    void by_measure(const Place &p)
    {
        table(p, p.dialogResolutions, [this](LONG, const Area &a) {
            in_settings_area(a, [&](HWND d) {
                type(d, IDC_AREA_WIDTH, typed(a.width));
                type(d, IDC_AREA_LENGTH, typed(a.length));
                SetFocus(ControlChild(d, IDC_AREA_X)); // commits the length
            });
        });
    }

    // The frame of the current window is dragged by its bottom-right handle
    // to the area's corner (the positions stay 0). The preview shows the
    // Letter page at the resolution; the frame lies where PixMain's area,
    // read before the dialog opened, puts it; the preview snaps the area to
    // eighths of an inch.
    void by_frame(const Place &p)
    {
        table(p, p.dialogResolutions, [this](LONG res, const Area &a) {
            const LONG widthBefore = get(ISIS_TAG_IMAGE_WIDTH), lengthBefore = get(ISIS_TAG_IMAGE_LENGTH);
            in_settings_area(a, [&](HWND d) {
                HWND image = image_in(d);
                ASSERT_NE(image, nullptr) << "the live preview";
                RECT c = {};
                GetClientRect(image, &c);
                const long long W = 85 * res / 10, H = 11 * res;
                auto cx = [&](long long v) { return LONG((v * c.right + W / 2) / W); };
                auto cy = [&](long long v) { return LONG((v * c.bottom + H / 2) / H); };
                const POINT handle = {cx(widthBefore) - 1, cy(lengthBefore) - 1};
                const POINT corner = {cx(pixels(a.width, res)), cy(pixels(a.length, res))};
                mouse(image, WM_LBUTTONDOWN, handle);
                mouse(image, WM_MOUSEMOVE, corner, MK_LBUTTON);
                mouse(image, WM_LBUTTONUP, corner);
                UpdateWindow(image);
            });
        });
    }
};

TEST_F(SmallestArea, ByValueOnTheFlatbed) { by_value(kOnTheFlatbed); }
TEST_F(SmallestArea, ByValueOnTheMainScanner) { by_value(kOnTheMainScanner); }
TEST_F(SmallestArea, ByValueOnAuto) { by_value(kOnAuto); }

TEST_F(SmallestArea, ByMeasureOnTheFlatbed) { by_measure(kOnTheFlatbed); }
TEST_F(SmallestArea, ByMeasureOnTheMainScanner) { by_measure(kOnTheMainScanner); }
TEST_F(SmallestArea, ByMeasureOnAuto) { by_measure(kOnAuto); }

TEST_F(SmallestArea, ByThePreviewsFrameOnTheFlatbed) { by_frame(kOnTheFlatbed); }
TEST_F(SmallestArea, ByThePreviewsFrameOnTheMainScanner) { by_frame(kOnTheMainScanner); }
TEST_F(SmallestArea, ByThePreviewsFrameOnAuto) { by_frame(kOnAuto); }

// A size below 2 in is brought into the choice at every resolution and
// place, to 2 in, and read back and delivered so.
TEST_F(SmallestArea, BelowTheSmallestIsBroughtToIt)
{
    for (const Place *p : {&kOnTheFlatbed, &kOnTheMainScanner, &kOnAuto}) {
        ASSERT_NO_FATAL_FAILURE(restart());
        set(ISIS_TAG_DOCUMENT_PLACE, p->place);
        for (LONG res : kResolutions) {
            SCOPED_TRACE(std::string(p->name) + ", " + std::to_string(res) + " dpi");
            set_dpi(res);
            const LONG smallest = pixels(kSmallest, res);
            set(ISIS_TAG_IMAGE_WIDTH, smallest - 1);
            set(ISIS_TAG_IMAGE_LENGTH, smallest - 1);
            EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), smallest);
            EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), smallest);
            const Scanned g = scan();
            EXPECT_EQ(g.image.unit, p->unit) << "the unit that delivered the page";
            EXPECT_EQ(g.page.width, smallest) << "the page's width";
            EXPECT_EQ(g.page.length, smallest) << "the page's length";
        }
    }
}

} // namespace
