// The small pictures beside the settings dialogs' sliders: painter objects
// that each subclass a STATIC window of their own over a spot of the
// template, a process-wide registry of them, and owners of the GDI pens,
// brushes and paint device context they draw with. Dialog thread, except
// the registry's lock.
#pragma once

#include <windows.h>

// ---- GDI wrappers ----

class PaintDcC;

// A GDI object; deleted when the wrapper ends, after it is selected out of
// the PaintDcC it is in. A failed deletion shows the error number.
class GdiObjectC {
public:
    explicit GdiObjectC(HGDIOBJ handle) : m_handle(handle) {}
    virtual ~GdiObjectC();
    GdiObjectC(const GdiObjectC &) = delete;
    GdiObjectC &operator=(const GdiObjectC &) = delete;

    HGDIOBJ Handle() const { return m_handle; }

    HGDIOBJ m_handle;
    PaintDcC *m_dc = nullptr;     // the device context it is selected into
    HGDIOBJ m_restore = nullptr;  // what goes back when it ends while selected
};

class GdiPenC : public GdiObjectC {
public:
    GdiPenC(int width, COLORREF colour) : GdiObjectC(CreatePen(PS_SOLID, width, colour)) {}
};

class GdiBrushC : public GdiObjectC {
public:
    explicit GdiBrushC(const LOGBRUSH &brush) : GdiObjectC(CreateBrushIndirect(&brush)) {}
    static GdiBrushC Solid(COLORREF colour) { return GdiBrushC(LOGBRUSH{BS_SOLID, colour, 0}); }
    static GdiBrushC Hollow() { return GdiBrushC(LOGBRUSH{BS_NULL, 0, 0}); }
};

class GdiBitmapC : public GdiObjectC {
public:
    explicit GdiBitmapC(HBITMAP bitmap) : GdiObjectC(bitmap) {}
};

// The painting of one window: its device context, a paint begun on it, and
// the objects selected into it; the first ones go back when it ends.
class PaintDcC {
public:
    explicit PaintDcC(HWND window);
    ~PaintDcC();
    PaintDcC(const PaintDcC &) = delete;
    PaintDcC &operator=(const PaintDcC &) = delete;

    HDC Dc() const { return m_dc; }
    void SelectPen(GdiPenC &pen);
    void SelectBrush(GdiBrushC &brush);
    void SelectPenAndBrush(GdiPenC &pen, GdiBrushC &brush);
    void SelectOther(GdiObjectC &object);
    // A box in a solid colour, its edge included.
    void FillBox(const RECT &box, COLORREF colour);

    // The wrapper leaves its slot (it ends while selected).
    void Forget(GdiObjectC *object);

private:
    void Select(GdiObjectC &object, GdiObjectC *&slot, HGDIOBJ &initial);

    HWND m_window;
    HDC m_dc;
    PAINTSTRUCT m_paint = {};
    HGDIOBJ m_initialPen = nullptr, m_initialBrush = nullptr, m_initialOther = nullptr;
    GdiObjectC *m_pen = nullptr, *m_brush = nullptr, *m_other = nullptr;
};

// ---- painters ----

// One picture over a spot. Owned by its painter window from Create on: the
// painter ends when that window is destroyed.
class IconPainterC {
public:
    IconPainterC() = default;
    virtual ~IconPainterC();
    IconPainterC(const IconPainterC &) = delete;
    IconPainterC &operator=(const IconPainterC &) = delete;

    virtual void Subclass(WNDPROC procedure);
    virtual void Unsubclass();
    // Makes the painter window over spot `spot` of `dialog`; answers 1, or
    // 0 after the painter deleted itself (no spot, no window).
    virtual BOOL Create(HWND dialog, int spot);
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void Paint(HWND window, WPARAM wParam, LPARAM lParam) = 0;
    virtual void GetDrawRect(RECT *box, RECT *second = nullptr);
    // 0, 0, the window's width + 1 and its height + 1.
    virtual void GetWindowBox(RECT *box, HWND window, RECT *second = nullptr);

    HWND m_painter = nullptr;
    HWND m_spot = nullptr;
    HWND m_dialog = nullptr;
    LONG m_spotId = -1;
    WNDPROC m_previous = nullptr;
};

// Sun pictures: type 0 bright (white disc), type 1 dim (smaller grey disc).
// The shape of the picture in a background box of W x H.
struct SunShapeC {
    LONG d, o, left, top, right, bottom, c; // square and centre
    LONG penWidth, ray, diagonal, radius;   // ray length, diagonal offset, disc radius
    static SunShapeC Of(LONG w, LONG h, int type);
};

// Half-circle pictures: type 2 high contrast, type 3 low, in a client area.
struct HalfCircleShapeC {
    LONG d, o, left, top, right, bottom, c, penWidth;
    static HalfCircleShapeC Of(LONG clientWidth, LONG clientHeight);
};

class SunIconC : public IconPainterC {
public:
    explicit SunIconC(int type) : m_type(type) {}
    void Paint(HWND window, WPARAM wParam, LPARAM lParam) override;

private:
    int m_type;
};

class BrightSunIconC : public SunIconC {
public:
    BrightSunIconC() : SunIconC(0) {}
};

class DimSunIconC : public SunIconC {
public:
    DimSunIconC() : SunIconC(1) {}
};

class HalfCircleIconC : public IconPainterC {
public:
    explicit HalfCircleIconC(int type) : m_type(type) {}
    void Paint(HWND window, WPARAM wParam, LPARAM lParam) override;

private:
    int m_type;
};

class HighContrastIconC : public HalfCircleIconC {
public:
    HighContrastIconC() : HalfCircleIconC(2) {}
};

class LowContrastIconC : public HalfCircleIconC {
public:
    LowContrastIconC() : HalfCircleIconC(3) {}
};

// An icon resource shown by the spot itself (the driver draws none).
class ResourceIconC : public IconPainterC {
public:
    ResourceIconC(HINSTANCE instance, const char *name);
    explicit ResourceIconC(HICON icon) : m_icon(icon) {}
    ~ResourceIconC() override;
    BOOL Create(HWND dialog, int spot) override;
    void Paint(HWND, WPARAM, LPARAM) override {}

private:
    HICON m_icon = nullptr;
    bool m_owned = false;
};

// ---- the registry of painters ----

class SubclassRegistry {
public:
    SubclassRegistry() = default;
    ~SubclassRegistry(); // removes every painter, from the tail
    SubclassRegistry(const SubclassRegistry &) = delete;
    SubclassRegistry &operator=(const SubclassRegistry &) = delete;

    // Appends the painter; false when no node could be had for it.
    bool Add(IconPainterC *painter);
    // Unlinks the painter's node and deletes the painter.
    void Remove(IconPainterC *painter);
    // After skipping `skip` nodes, the painter of `window`; null when none.
    IconPainterC *Find(HWND window, LONG skip);
    void Lock();
    void Unlock();
    LONG Count() const { return m_count; }
    // Test seam: the next `count` Adds fail as a failed allocation does.
    void TestFailAdds(LONG count) { m_failAdds = count; }

private:
    struct Node {
        Node *previous;
        Node *next;
        IconPainterC *painter;
    };
    Node *m_head = nullptr;
    Node *m_tail = nullptr;
    LONG m_count = 0;
    volatile LONG m_lock = 0;
    LONG m_failAdds = 0;
};

// The one registry of the module.
SubclassRegistry &IconRegistry();

// The window procedure of every painter window.
LRESULT CALLBACK IconWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
