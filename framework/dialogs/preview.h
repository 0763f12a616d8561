// The preview of the scan-area dialogs: the "SDKPreview" container, its two
// "SDKRuler" windows and the "SDKPrevImg" image window, which paints the page
// through the application's paint callback, draws a frame per scan window and
// lets the user edit the frames. Dialog thread only.
#pragma once

#include <windows.h>

#include "sdk_control.h"
#include "values.h"

#include <string>
#include <vector>

class SDKDriverBaseC;
class SDKPreviewC;
class SDKTagBaseC;

// The record handed to the paint callback with code 5.
struct SDKPaintRecord {
    LONG size; // 40
    HDC dc;
    RECT client;
    RECT clip;
};
static_assert(sizeof(SDKPaintRecord) == 40, "paint record is 40 bytes");
static_assert(offsetof(SDKPaintRecord, dc) == 4 && offsetof(SDKPaintRecord, client) == 8 &&
                  offsetof(SDKPaintRecord, clip) == 24,
              "paint record layout");

// Codes of the paint callback.
enum : LONG {
    SDK_PAINT_CREATED = 1,
    SDK_PAINT_DESTROYED = 2,
    SDK_PAINT_PAINT = 5,
    SDK_PAINT_ASK_XRES = (282 << 16) + 3,
    SDK_PAINT_ASK_YRES = (283 << 16) + 3,
    SDK_PAINT_ASK_WIDTH = (256 << 16) + 3,
    SDK_PAINT_ASK_LENGTH = (257 << 16) + 3,
    SDK_PAINT_TELL_ZOOM = (4096 << 16) + 4,
    SDK_PAINT_TELL_4098 = (4098 << 16) + 4,
    SDK_PAINT_TELL_4099 = (4099 << 16) + 4,
};

// ---- shared helpers of the preview files ----
// A window tag's count (0 when the driver lacks the tag) and choice maxima.
LONG preview_count(SDKDriverBaseC *driver, WORD number);
LONG preview_count_max(SDKDriverBaseC *driver, WORD number);
LONG preview_long_max(SDKTagBaseC *tag);
SDKRationalC preview_rational_max(SDKTagBaseC *tag);
// A value read by tag name; `absent` when the driver lacks it.
LONG preview_named_long(SDKDriverBaseC *driver, const char *name, LONG absent = 0);
// A tag's rational value, 0 without the tag.
SDKRationalC preview_rational(SDKTagBaseC *tag);
// A divisor that is never 0.
inline long long preview_nonzero(long long v) { return v ? v : 1; }
// Sets a tag the driver may lack.
void preview_set_long(SDKTagBaseC *tag, LONG value);
// Saves Window and SubWindow (those the driver has) for its lifetime, and
// restores SubWindow then Window on every path.
class SDKWindowSaveC {
public:
    SDKWindowSaveC(SDKDriverBaseC *driver, bool active);
    ~SDKWindowSaveC();
    SDKWindowSaveC(const SDKWindowSaveC &) = delete;
    SDKWindowSaveC &operator=(const SDKWindowSaveC &) = delete;
    // Window := window, SubWindow := sub (when the driver has them).
    void Select(LONG window, LONG sub);

private:
    SDKTagBaseC *m_window = nullptr;
    SDKTagBaseC *m_sub = nullptr;
};
// The eight grab handles of a frame's client rectangle, in the order they
// are drawn and hit-tested: top-left, top-right, bottom-left, bottom-right,
// top, bottom, left, right.
void preview_handle_boxes(const RECT &frame, RECT (&boxes)[8]);
// Error boxes of painting and hit tests ("PixErr: Error %x"), one at a time.
void preview_error_box(LONG status, const char *caption);

// A page-pixel rectangle.
struct SDKFrameC {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SDKFrameC &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const SDKFrameC &o) const { return !(*this == o); }
};

// The area of the window Window selects, from XPosition, YPosition,
// ImageWidth and ImageLength, in page pixels.
SDKFrameC preview_pixel_frame(SDKDriverBaseC *driver);
// A sub-window's area (relative to its window) inside the window's extents,
// at least `leastW` x `leastH` where the window has room.
SDKFrameC preview_fit_inside(const SDKFrameC &sub, const SDKFrameC &window, LONG leastW, LONG leastH);

// ---- rulers ----

class SDKRulerC {
public:
    explicit SDKRulerC(SDKPreviewC *owner) : m_owner(owner) {}
    virtual void Refresh();
    virtual ~SDKRulerC();

    void Paint(HDC dc);
    void Track(LONG x, LONG y);
    void SetMarks(const RECT *marks); // null: none
    // The scale on any device context: Units, pixels per unit, along start..end.
    static void PaintScale(HDC dc, bool horizontal, LONG units, double perUnit, LONG start, LONG end);
    // The level of the unit's table that a scale takes.
    static int ScaleLevel(LONG units, double perUnit, LONG end);
    double PixelsPerUnit(LONG units);

    HWND m_window = nullptr;
    SDKPreviewC *m_owner;
    bool m_horizontal = false;
    LONG m_track = -1;
    LONG m_start = 0;
    LONG m_end = 0;
    RECT m_marks = {-1, -1, -1, -1};
    LONG m_units = 0;
    DWORD m_paintedW = 0;
    DWORD m_paintedH = 0;

private:
    void XorLine(LONG position);
};

// ---- the image window ----

// What a drag with the left button does in the image window.
//
//            on the current window, or dragged from it
//   DragIdle ----------------------------------------> DragMove
//    | | |     on a handle of the current window or sub-window
//    | | +-------------------------------------------> DragResize
//    | |       with Shift, while a window can be added
//    | +---------------------------------------------> DragNewWindow
//    |         on the current sub-window, or dragged from it
//    +-----------------------------------------------> DragMoveSub
//
// Back to DragIdle: DragMoveSub at the release, the others at the first
// paint after it (DragNewWindow makes its window then), and any of them
// when a move finds the button up.
enum SDKDragStateE : LONG {
    DragIdle = 0,
    DragMove = 1,
    DragResize = 2,
    DragNewWindow = 3,
    DragMoveSub = 4,
};

class SDKPrevImgC {
public:
    explicit SDKPrevImgC(SDKPreviewC *owner) : m_owner(owner) {}
    virtual void Refresh();
    virtual ~SDKPrevImgC();

    // ---- creation and painting (preview_paint.cpp) ----
    // Both answer false when a call-out ended the dialog (the object may
    // be gone then).
    bool Create(HWND window);
    bool SendScale();
    void Paint();
    void PaintWindows(HDC dc);
    void PaintFrame(HDC dc, LONG w);
    void PaintHandles(HDC dc, const RECT &r, bool marks);
    void PaintLabel(HDC dc, LONG w, const RECT &client);
    void PaintSubWindows(HDC dc, const RECT &window);
    void PaintSubFrame(HDC dc, LONG s, const RECT &window);
    std::string WindowLabel(LONG w, bool *formatted);
    // A sub-window of the current window in image client pixels.
    RECT SubClient(LONG s, const RECT &window);
    SDKFrameC GetFramePixels(LONG w, LONG s);
    RECT PageToClient(const SDKFrameC &f);
    SDKFrameC ClientToPage(const RECT &r, bool size);
    RECT Client();
    bool CallBack(LONG code, LONG parameter, LRESULT *answer = nullptr);
    LONG SubWindowCount();
    void MarkRulers(const RECT *r);

    // ---- hit testing and drags (preview_drag.cpp) ----
    LONG HitTest(POINT p, DWORD &flags);
    // The current window's sub-windows under a point (0: none).
    LONG HitTestSub(POINT p, DWORD &flags);
    LONG HitAll(POINT p, DWORD &flags); // windows, then sub-windows
    LONG HitSubBorder(POINT p, const RECT &window, DWORD &flags);
    void SetHitCursor(DWORD flags);
    void OnButtonDown(POINT p, WPARAM keys);
    void OnMouseMove(POINT p, WPARAM keys);
    void OnButtonUp(POINT p);
    void StartGesture(SDKDragStateE state, POINT p, DWORD flags, LONG window, const RECT &frame);
    void SetDragState(SDKDragStateE state); // traced as OLD->NEW
    void StartSubMove(POINT p, DWORD flags);
    void MoveStep(LONG w);
    void MoveSubStep();
    void AfterSubStep(const SDKFrameC &before, const RECT &window);
    void ResizeStep();
    void EndGesture();
    void InvalidateFrame(LONG w);
    void InvalidateMovedFrames();
    void RememberFrames();

    // ---- editing the windows, and the keys (preview_edit.cpp) ----
    void SetFramePixels(const SDKFrameC &f, LONG w, LONG s, bool holdRight);
    void WriteArea(const SDKFrameC &f, bool holdRight, LONG units, LONG snap);
    void KeepSubWindowsInside(LONG w, LONG units, LONG snap);
    RECT Band();
    void FinishNewWindow(HDC dc); // the band of a new window
    void CreateNewWindow();       // after the release: the band's window
    LONG CanAddWindow(int how); // 0: none; 1 Shift+drag, 2 Insert
    void AddWindow(LONG number);
    void InsertWindow();
    void InsertSubWindow();
    void DeleteWindow();
    void DeleteSubWindow();
    void ResetArea(LONG w);
    void Navigate(bool next, int level); // level 0 window, 1 sub-window, 2 Tab
    bool OnKey(UINT message, WPARAM key);

    HWND m_window = nullptr;
    SDKPreviewC *m_owner;
    HFONT m_font = nullptr;
    SDKFrameC m_lastFrame;
    RECT m_gesture = {};
    LONG m_current = 1;
    LONG m_currentSub = 0;
    SDKDragStateE m_state = DragIdle;
    DWORD m_grab = 0;
    LONG m_grabX = 0, m_grabY = 0;
    POINT m_previous = {-1, -1};
    POINT m_last = {-1, -1};
    bool m_released = false;
    LONG m_grabbed = 0;
    LONG m_grabbedSub = 0;
    LONG m_hitSub = 0; // the sub-window of the last hit test (0: none)
    LONG m_labelWidth = 0;
    LONG m_subLabelWidth = 0;
    HPEN m_framePen = nullptr;
    bool m_restorePoint = false;
    std::vector<SDKFrameC> m_snapFront, m_snapBack;
    LONG m_snapWindow = 0, m_snapSub = 0;
    SDKFrameC m_snapSingle;
};

// ---- the preview control ----

class SDKPreviewC : public SDKControlC {
public:
    SDKPreviewC() = default;
    bool Refreshes() override { return true; } // it has no tag
    void Refresh() override;
    ~SDKPreviewC() override;
    void ParseText(char *text) override;

    LRESULT Create(HWND window, WPARAM wParam, LPARAM lParam);
    void Layout(bool creation);
    void Place(LONG width, LONG height);
    bool HasChanged();
    void Remember();
    SDKDriverBaseC *Driver() { return m_driver; }
    bool Multi() const { return !m_single; }
    DWORD PageW() const { return m_W ? m_W : 1; }
    DWORD PageH() const { return m_H ? m_H : 1; }

    static void RegisterClasses();
    static void UnregisterClasses();
    // The first of the three classes that is not registered (null: none).
    static const char *MissingClass();

    HWND m_imageWindow = nullptr;
    HWND m_topWindow = nullptr;
    HWND m_leftWindow = nullptr;
    SDKPrevImgC *m_image = nullptr;
    SDKRulerC *m_top = nullptr;
    SDKRulerC *m_left = nullptr;
    RECT m_controlRect = {};
    RECT m_imageRect = {};
    RECT m_leftRect = {};
    RECT m_topRect = {};
    RECT m_dialogNow = {};
    RECT m_dialogAtCreation = {};
    bool m_hug = false;
    bool m_rulers = false;
    bool m_single = false;
    LONG m_thickness = 24;
    SDKRationalC m_xres, m_yres;
    DWORD m_W = 0, m_H = 0;
    WNDPROC m_oldProc = nullptr;

    // ---- what the change test compares ----
    struct State {
        std::vector<SDKFrameC> front, back; // index 1 to the count (0 unused)
        RECT dialog = {};
        LONG frontCount = 0, backCount = 0;
        LONG window = 0, sub = 0;
        LONG units = 0, snap = 0;
        LONG xn = 0, xd = 0, yn = 0, yd = 0;
        LONG widthMax = 0, lengthMax = 0;
        LONG paintValue = 0;
        bool remembered = false;
    };
    State m_remembered;

private:
    State Read();
};

LRESULT CALLBACK SDKPreviewWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKRulerWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKPrevImgWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKPreviewKeyProc(HWND, UINT, WPARAM, LPARAM);

// The preview of a container window, for tests (null when none).
SDKPreviewC *SDKPreviewOf(HWND preview);
