// Picture controls: an icon chosen by the tag's value (a click steps the
// tag), the About box's certification mark and an empty animation, and the
// frame animation window PixAnimateCtrlNew that the last two use.
#include "dialogs_private.h"
#include "sdk_control.h"

#include "cert_stamp.h"
#include "driver_base.h"
#include "error_text.h"
#include "tag_base.h"

#include <cmath>
#include <cstring>

namespace {

constexpr size_t kImageNameSize = 31;
constexpr int kValueTextSize = 63;
// wParam carries the number of frames, lParam an array of that many pointers to packed bitmaps
// (header, colour table, pixels). The window keeps the array pointer without copying, so the array
// and its frames must stay valid while they are set.
constexpr UINT kSetFrames = WM_USER + 60;
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 500;

// Short enough for the About box's fixed box in the dialog's font.
const char kUncertifiedNotice[] = "Written to be compatible with ISIS; not certified.";

// ---- the certified logo: four frames of our own drawing ----

constexpr int kLogoWidth = 130;
constexpr int kLogoHeight = 79;
// Bitmap rows are padded to a multiple of four bytes: (130 + 3) & ~3 = 132, so two bytes at the
// end of each row stay unused.
constexpr int kLogoStride = (kLogoWidth + 3) & ~3;
// Header, full colour table and pixels in one block: 40 + 1024 + 132 * 79 = 11492.
constexpr size_t kLogoFrameSize = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + kLogoStride * kLogoHeight;
static_assert(kLogoFrameSize == 11492, "a logo frame is 11,492 bytes");
constexpr int kLogoFrames = 4;

// A ring of eight dots around a check mark; each frame lights the dots one
// step further round. Colours: 0 white, 1..127 a blue ramp, 200 dark grey.
struct LogoFrames {
    BYTE data[kLogoFrames][kLogoFrameSize];
    const BYTE *frames[kLogoFrames];

    // Builds each frame as a packed 8-bit bitmap. The positive biHeight makes the rows run
    // bottom-up, so a growing y moves up the picture and the dots are numbered counterclockwise
    // from the right.
    LogoFrames()
    {
        for (int f = 0; f < kLogoFrames; ++f) {
            BYTE *frame = data[f];
            memset(frame, 0, kLogoFrameSize);
            auto *header = reinterpret_cast<BITMAPINFOHEADER *>(frame);
            header->biSize = sizeof *header;
            header->biWidth = kLogoWidth;
            header->biHeight = kLogoHeight;
            header->biPlanes = 1;
            header->biBitCount = 8;
            header->biCompression = BI_RGB;
            header->biSizeImage = kLogoStride * kLogoHeight;
            header->biClrUsed = 256;
            auto *colours = reinterpret_cast<RGBQUAD *>(frame + sizeof *header);
            // The whole table starts white, so index 0, which the background pixels keep, is
            // white, and so is an index that gets no colour of its own.
            for (int i = 0; i < 256; ++i)
                colours[i] = RGBQUAD{BYTE(255), BYTE(255), BYTE(255), 0};
            // RGBQUAD lists blue, green, red: the ramp runs from dark blue (129, 2, 0) at 1 to a
            // light cyan (255, 254, 63) at 127.
            for (int i = 1; i < 128; ++i)
                colours[i] = RGBQUAD{BYTE(128 + i), BYTE(2 * i), BYTE(i / 2), 0};
            colours[200] = RGBQUAD{64, 64, 64, 0};
            BYTE *pixels = frame + sizeof *header + 256 * sizeof(RGBQUAD);
            const int cx = kLogoWidth / 2, cy = kLogoHeight / 2;
            for (int y = 0; y < kLogoHeight; ++y)
                for (int x = 0; x < kLogoWidth; ++x) {
                    BYTE colour = 0;
                    for (int dot = 0; dot < 8; ++dot) {
                        double angle = dot * 3.14159265358979 / 4;
                        // Dot centres lie 32 pixels from the middle and the dots have radius 6, so
                        // the ring reaches 38 pixels out and fits the 79 rows around cy = 39.
                        int dx = x - cx - int(32 * std::cos(angle)), dy = y - cy - int(32 * std::sin(angle));
                        // The shades run from 10 to 115, inside the ramp. Each frame shifts them
                        // by two dots: the shade 10 sits on dot 0 in frame 0, on dot 2 in frame 1
                        // and on dot 6 in frame 3, so that the step back to frame 0 closes the
                        // circle evenly.
                        if (dx * dx + dy * dy <= 36)
                            colour = BYTE(((dot + 8 - 2 * f) % 8) * 15 + 10);
                    }
                    // the check mark: two strokes
                    int a = x - cx + 14, b = y - cy;
                    // The short stroke falls from b = 4 to -5 while a runs from 0 to 9. The long
                    // one goes on from b = -6 at a = 10 and rises to 13 at a = 29. The tolerance
                    // of 2 makes both five pixels high in each column.
                    if ((a >= 0 && a < 10 && std::abs(b - (-a + 4)) <= 2) ||
                        (a >= 10 && a < 30 && std::abs(b - (a - 16)) <= 2))
                        colour = 200;
                    pixels[y * kLogoStride + x] = colour;
                }
            // These pointers lead into the object itself, so a copied LogoFrames would still point
            // at the frames of its source.
            frames[f] = frame;
        }
    }
};

const BYTE *const *logo_frames()
{
    // Drawn once, on the first call, and kept from then on: the animation window holds on to the
    // pointers after the message that set them.
    static LogoFrames logo;
    return logo.frames;
}

// ---- SDKIcon ----

class SDKIconC : public SDKControlC {
public:
    ~SDKIconC() override
    {
        // The static control does not delete a bitmap it was given. Setting a null image hands the
        // current one back, and it is deleted here.
        if (m_child)
            if (HGDIOBJ image = HGDIOBJ(SendMessageA(m_child, STM_SETIMAGE, IMAGE_BITMAP, 0)))
                DeleteObject(image);
    }
    void Conceal() override;
    void Refresh() override;
    void OnCommand() override;

    // The name last asked for, even if its load failed: a missing picture is not looked up again
    // until the name changes.
    std::string m_imageName;
};

// The image name: prefix and value text in capitals, without blanks.
std::string icon_name(const std::string &prefix, const char *value)
{
    // The prefix "Lamp " with the value "on 2" gives "LAMPON2". Only a to z are raised; other
    // characters pass unchanged, and the result is cut at 31 characters.
    std::string name;
    for (const std::string &part : {prefix, std::string(value)})
        for (char c : part) {
            if (c == ' ')
                continue;
            name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
    return name.substr(0, kImageNameSize);
}

// The container stays shown: only the picture goes.
void SDKIconC::Conceal()
{
    // The child is hidden but keeps its bitmap, so Refresh can show it again without loading when
    // the name is the same.
    control_enable(this, false);
    ShowWindow(m_child, SW_HIDE);
}

// Shows the child again and swaps the bitmap when the name made from the tag's value differs from
// the last one.
void SDKIconC::Refresh()
{
    ShowWindow(m_child, SW_SHOW);
    std::string name = icon_name(m_firstText, m_tag->GetValueText(0, LONG(m_mask)));
    if (name != m_imageName) {
        // If no bitmap has this name, image is null and the control is left empty rather than
        // showing the picture of the former value.
        HANDLE image = LoadImageA(SDKModuleHandle(), name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS);
        HGDIOBJ old = HGDIOBJ(SendMessageA(m_child, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(image)));
        // The control returns the bitmap it held before, which nobody else frees. It is deleted
        // only after the new one has taken its place.
        if (old && old != image)
            DeleteObject(old);
        m_imageName = name;
    }
    control_enable(this, control_may_enable(this));
}

// The next choice after the value (the first after the last).
void SDKIconC::OnCommand()
{
    std::string value(m_tag->GetValueText(0, LONG(m_mask)), 0, kValueTextSize);
    LONG n = control_choice_count(m_tag);
    // With three choices, a match at i = 2 gives (2 + 1) % 3 = 0, the first. If no choice equals
    // the value, or there are none, the click changes nothing.
    for (LONG i = 0; i < n; ++i)
        if (value == m_tag->GetChoiceText(i, LONG(m_mask))) {
            std::string next = m_tag->GetChoiceText((i + 1) % n, LONG(m_mask));
            m_tag->SetValueText(next.c_str(), LONG(m_mask));
            m_driver->UpdateControls(0);
            return;
        }
}

LRESULT icon_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    auto *c = new (std::nothrow) SDKIconC;
    LRESULT result = control_start(window, c, wParam, lParam, [&] {
        // SS_NOTIFY makes the static control report clicks to its parent as WM_COMMAND, which
        // SDKIconProc waits for; without it the icon would not step.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_REALSIZEIMAGE | SS_CENTERIMAGE | SS_NOTIFY | SS_BITMAP;
        c->m_child = control_child(window, "STATIC", style, 0, GetDlgCtrlID(window));
    });
    // The pointers are compared before c is used: Update runs only if the window still has this
    // very control after control_start.
    if (c && SDKControlOf(window) == c)
        c->Update();
    return result;
}

// ---- SDKCertified and SDKAnimate ----

class SDKPictureC : public SDKControlC {
public:
    explicit SDKPictureC(bool animate) : m_animate(animate) {}
    // Only an animation follows its tag, and only by showing its child.
    void Conceal() override
    {
        if (m_animate && m_child)
            ShowWindow(m_child, SW_HIDE);
    }
    void Refresh() override
    {
        if (m_animate && m_child)
            ShowWindow(m_child, SW_SHOW);
    }
    // The animation ignores its text; the certification mark leaves it to the base class.
    void ParseText(char *text) override
    {
        if (!m_animate)
            SDKControlC::ParseText(text);
    }

    bool m_animate;
    // A valid array to hand over with a count of 0. It lives in the control because the animation
    // window keeps its address.
    const BYTE *m_noFrames[1] = {nullptr};
};

HWND animation_child(HWND window, const CREATESTRUCTA *cs)
{
    // Only the child, visible and group bits are taken over from the container; a border or tab
    // stop of the container is not repeated on the child inside it.
    DWORD style = (DWORD(cs->style) & (WS_CHILD | WS_VISIBLE | WS_GROUP)) | WS_CHILD;
    return control_child(window, SDK_ANIMATE_CLASS, style, 0, GetDlgCtrlID(window));
}

// Reads the stamp from the file this module was loaded from. The answer is true only for a valid
// stamp whose text begins with '1'.
bool driver_certified()
{
    char path[MAX_PATH + 1] = {0};
    DWORD n = GetModuleFileNameA(SDKModuleHandle(), path, MAX_PATH);
    // A path that does not fit is cut and reported with the full buffer size, so n == MAX_PATH
    // means a shortened name and counts as not certified.
    if (n == 0 || n >= MAX_PATH)
        return false;
    SDKCertStampC stamp;
    stamp.Read(path);
    const char *text = stamp.GetText();
    return stamp.GetStatus() == SDK_STAMP_VALID && text && text[0] == '1';
}

LRESULT certified_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKPictureC(false);
    bool certified = false;
    if (control_start(window, c, wParam, lParam, [&] {
            // Decides which child is made: the animation window for a certified driver, otherwise
            // a group box with the notice in it.
            certified = driver_certified();
            if (certified) {
                c->m_child = animation_child(window, cs);
                return;
            }
            TEXTMETRICA metrics = {};
            HDC dc = GetDC(window);
            GetTextMetricsA(dc, &metrics);
            ReleaseDC(window, dc);
            // With h = 16 and w = 8 the group box starts at y = -8, and the notice at (12, 8) with
            // size cx - 24 by cy - 24. It thus ends 8 pixels above the box's lower edge.
            LONG h = metrics.tmHeight, w = metrics.tmAveCharWidth;
            CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_GROUPBOX, 0, -(4 * h / 8), cs->cx,
                            cs->cy, window, nullptr, SDKModuleHandle(), nullptr);
            DWORD style = (DWORD(cs->style) & (WS_CHILD | WS_VISIBLE | WS_GROUP)) | WS_CHILD;
            c->m_child = CreateWindowExA(0, "STATIC", kUncertifiedNotice, style, 6 * w / 4, h - 4 * h / 8,
                                         cs->cx - 12 * w / 4, cs->cy - h - 4 * h / 8, window, nullptr,
                                         SDKModuleHandle(), nullptr);
        }) < 0)
        return -1;
    if (certified)
        SendMessageA(c->m_child, kSetFrames, kLogoFrames, LPARAM(logo_frames()));
    return 0;
}

LRESULT animate_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKPictureC(true);
    if (control_start(window, c, wParam, lParam, [&] { c->m_child = animation_child(window, cs); }) < 0)
        return -1;
    // A count of 0 starts no timer and paints nothing.
    SendMessageA(c->m_child, kSetFrames, 0, LPARAM(c->m_noFrames));
    c->Update();
    return 0;
}

// ---- PixAnimateCtrlNew ----

struct AnimationState {
    // Stays below count whenever count is above 0, as animation_paint indexes frames with it
    // unchecked.
    LONG index = 0;
    LONG count = 0;
    UINT_PTR timer = 0;
    const BYTE *const *frames = nullptr; // the sender's, outliving the window
};

AnimationState *animation_of(HWND window)
{
    // Null before WM_CREATE has stored the state and after WM_DESTROY has freed it, so callers
    // test it.
    return reinterpret_cast<AnimationState *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void animation_stop(HWND window, AnimationState *state)
{
    // The field serves as a flag that a timer runs; the timer itself is known to the window by
    // kFrameTimer.
    if (state->timer)
        KillTimer(window, kFrameTimer);
    state->timer = 0;
}

void animation_paint(HWND window, AnimationState *state)
{
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even without a frame: they validate the window, and otherwise
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    const BYTE *frame = state && state->frames && state->count > 0 ? state->frames[state->index] : nullptr;
    if (frame) {
        const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(frame);
        DWORD colours = 0;
        switch (header->biBitCount) {
        case 1:
            colours = 2;
            break;
        case 2:
            colours = 4;
            break;
        case 4:
            colours = 16;
            break;
        case 8:
            colours = 256;
            break;
        default:
            break;
        }
        // The table size follows from the bit depth and not from biClrUsed, so a frame of 8 bits
        // or fewer must carry its full table. For the logo the pixels begin at 40 + 256 * 4 =
        // 1064.
        const BYTE *pixels = frame + header->biSize + colours * sizeof(RGBQUAD);
        // A negative height marks a top-down bitmap; the number of rows is its absolute value.
        LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        SetDIBitsToDevice(dc, 0, 0, DWORD(header->biWidth), DWORD(height), 0, 0, 0, UINT(height), pixels,
                          reinterpret_cast<const BITMAPINFO *>(frame), DIB_RGB_COLORS);
    }
    EndPaint(window, &paint);
}

} // namespace

LRESULT CALLBACK SDKIconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        auto *c = static_cast<SDKIconC *>(SDKControlOf(window));
        if (message == WM_CREATE) {
            result = icon_create(window, wParam, lParam);
            return true;
        }
        // The second of two quick clicks arrives as STN_DBLCLK; without that case fast clicking
        // would skip steps.
        if (message != WM_COMMAND || (HIWORD(wParam) != STN_CLICKED && HIWORD(wParam) != STN_DBLCLK))
            return false;
        result = -1;
        if (c && c->m_tag) {
            c->OnCommand();
            result = 0;
        }
        return true;
    });
}

LRESULT CALLBACK SDKCertifiedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_class_proc(window, message, wParam, lParam, certified_create, false);
}

LRESULT CALLBACK SDKAnimateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_class_proc(window, message, wParam, lParam, animate_create, false);
}

LRESULT CALLBACK PixAnimateCtrlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AnimationState *state = animation_of(window);
    switch (message) {
    case WM_CREATE: {
        auto *fresh = new (std::nothrow) AnimationState;
        if (!fresh)
            return -1;
        SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(fresh));
        break;
    }
    case kSetFrames:
        if (!state)
            return 0;
        // The old timer stops and the index returns to 0 before the new count applies, so an index
        // from a longer sequence cannot reach past the new array.
        animation_stop(window, state);
        state->index = 0;
        state->count = LONG(wParam);
        state->frames = reinterpret_cast<const BYTE *const *>(lParam);
        // A single frame is a still picture and needs no timer.
        if (state->count > 1)
            state->timer = SetTimer(window, kFrameTimer, kFrameMs, nullptr);
        // The background is not erased: the next frame is drawn straight over the last, without
        // flicker.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        // The test of count also keeps the modulo from dividing by zero. Four frames at 500 ms
        // make a round of two seconds.
        if (state && state->count > 0) {
            state->index = (state->index + 1) % state->count;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_PAINT:
        animation_paint(window, state);
        return 0;
    case WM_DESTROY:
        if (state) {
            animation_stop(window, state);
            // The slot is cleared before the state is deleted, since messages such as WM_NCDESTROY
            // still follow and would find a dangling pointer.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            delete state;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LONG PixAnimateTestFrame(HWND animation)
{
    AnimationState *state = animation_of(animation);
    // -1 means the window has no animation state; 0 can also mean that no frames are set.
    return state ? state->index : -1;
}
