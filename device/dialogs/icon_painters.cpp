// The painters, their registry and the GDI wrappers (icon_painters.h).
#include "icon_painters.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "msgbox.h"

// ---- GDI wrappers ----

GdiObjectC::~GdiObjectC()
{
    // m_dc is set only while the object is selected. The DC must drop its pointer to this object
    // and get its initial one back first, because GDI does not delete a pen or brush that is still
    // selected.
    if (m_dc) {
        m_dc->Forget(this);
        SelectObject(m_dc->Dc(), m_restore);
    }
    if (m_handle && !DeleteObject(m_handle)) {
        char text[16];
        snprintf(text, sizeof text, "%lu", GetLastError());
        SDKMessageBox(nullptr, text, nullptr, MB_OK | MB_TOPMOST);
    }
}

PaintDcC::PaintDcC(HWND window) : m_window(window), m_dc(GetDC(window))
{
    // BeginPaint validates the update region; without it WM_PAINT would keep coming. The drawing
    // itself goes through the DC from GetDC.
    BeginPaint(window, &m_paint);
}

PaintDcC::~PaintDcC()
{
    if (!m_dc)
        return;
    // Objects that outlive the DC are detached, so that their destructors do not select into a
    // released handle.
    for (GdiObjectC *object : {m_pen, m_brush, m_other})
        if (object)
            object->m_dc = nullptr;
    for (HGDIOBJ initial : {m_initialPen, m_initialBrush, m_initialOther})
        if (initial)
            SelectObject(m_dc, initial);
    EndPaint(m_window, &m_paint);
    ReleaseDC(m_window, m_dc);
}

// The slot's first selection records the DC's initial object, and later ones keep it. With pen A
// and then pen B selected, B restores the initial pen and not A, while A is detached and its
// destructor leaves B selected.
void PaintDcC::Select(GdiObjectC &object, GdiObjectC *&slot, HGDIOBJ &initial)
{
    if (slot)
        slot->m_dc = nullptr;
    HGDIOBJ old = SelectObject(m_dc, object.Handle());
    if (!initial)
        initial = old;
    object.m_dc = this;
    object.m_restore = initial;
    slot = &object;
}

void PaintDcC::SelectPen(GdiPenC &pen) { Select(pen, m_pen, m_initialPen); }
void PaintDcC::SelectBrush(GdiBrushC &brush) { Select(brush, m_brush, m_initialBrush); }
void PaintDcC::SelectOther(GdiObjectC &object) { Select(object, m_other, m_initialOther); }

void PaintDcC::SelectPenAndBrush(GdiPenC &pen, GdiBrushC &brush)
{
    SelectPen(pen);
    SelectBrush(brush);
}

void PaintDcC::Forget(GdiObjectC *object)
{
    for (GdiObjectC **slot : {&m_pen, &m_brush, &m_other})
        if (*slot == object)
            *slot = nullptr;
}

void PaintDcC::FillBox(const RECT &box, COLORREF colour)
{
    GdiPenC pen(1, colour);
    GdiBrushC brush = GdiBrushC::Solid(colour);
    SelectPenAndBrush(pen, brush);
    // Rectangle leaves out the right and bottom edges, hence the added 1. When pen and brush go
    // out of scope the DC returns to its initial objects, not to the caller's, so callers select
    // their own after this call.
    Rectangle(m_dc, box.left, box.top, box.right + 1, box.bottom + 1);
}

// ---- the registry ----

SubclassRegistry &IconRegistry()
{
    static SubclassRegistry registry;
    return registry;
}

SubclassRegistry::~SubclassRegistry()
{
    // Remove unlinks the node and deletes its painter, so the tail moves back by one each time
    // until it is null.
    while (m_tail)
        Remove(m_tail->painter);
}

void SubclassRegistry::Lock()
{
    // The lock is not recursive: a thread that takes it twice waits forever. Remove deletes the
    // painter while holding it, so a painter's destructor must not call Add or Remove.
    while (InterlockedExchange(&m_lock, 1) == 1)
        Sleep(1);
}

void SubclassRegistry::Unlock() { InterlockedExchange(&m_lock, 0); }

bool SubclassRegistry::Add(IconPainterC *painter)
{
    // A positive m_failAdds makes that many calls fail without allocating: with 2, the first two
    // calls answer false and the third adds.
    Node *node = m_failAdds > 0 ? nullptr : new (std::nothrow) Node{m_tail, nullptr, painter};
    if (m_failAdds > 0)
        --m_failAdds;
    if (!node)
        return false;
    Lock();
    // The tail is read again under the lock, as another thread may have appended since the node
    // was built.
    node->previous = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    Unlock();
    return true;
}

// Passes over the first `skip` nodes from the head, then matches on the painter's own child
// window, not on the spot beneath it.
IconPainterC *SubclassRegistry::Find(HWND window, LONG skip)
{
    Node *node = m_head;
    for (; node && skip > 0; --skip)
        node = node->next;
    for (; node; node = node->next)
        if (node->painter->m_painter == window)
            return node->painter;
    return nullptr;
}

void SubclassRegistry::Remove(IconPainterC *painter)
{
    Lock();
    Node *node = m_head;
    while (node && node->painter != painter)
        node = node->next;
    // A missing neighbour means the node was at an end, so the head or tail is updated instead;
    // removing the sole node leaves both null.
    if (node) {
        (node->previous ? node->previous->next : m_head) = node->next;
        (node->next ? node->next->previous : m_tail) = node->previous;
        --m_count;
        delete node;
    }
    // The painter is deleted even when no node was found for it, so the pointer is dead once this
    // returns.
    delete painter;
    Unlock();
}

// ---- painters ----

IconPainterC::~IconPainterC()
{
    // A painter removed while its window lives (the module unloading) gives
    // the window its own procedure back.
    if (m_painter && m_previous && IsWindow(m_painter))
        Unsubclass();
}

void IconPainterC::Subclass(WNDPROC procedure)
{
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(m_painter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

void IconPainterC::Unsubclass()
{
    if (m_previous)
        SetWindowLongPtrA(m_painter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    // Cleared so that a second call, or the destructor after WM_DESTROY, does nothing more.
    m_previous = nullptr;
}

// The painter must come from new, since it owns itself: on FALSE it has already been deleted, and
// on TRUE it lives in the registry until its window is destroyed. Callers must not use the pointer
// after a FALSE.
BOOL IconPainterC::Create(HWND dialog, int spot)
{
    m_dialog = dialog;
    m_spotId = spot;
    m_spot = GetDlgItem(dialog, spot);
    if (!m_spot) {
        delete this;
        return FALSE;
    }
    char text[256] = {0};
    GetWindowTextA(m_spot, text, sizeof text);
    RECT client = {};
    GetClientRect(m_spot, &client);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    // Being a child of the spot, the window covers its client area and is destroyed along with it,
    // which in turn ends the painter.
    m_painter = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left,
                                client.bottom - client.top, m_spot, nullptr, instance, nullptr);
    // Only a registered painter subclasses its window: the shared procedure
    // finds its painter by the registry, and a window without one would
    // never paint. An unregistered one leaves the spot as the template has it.
    if (!m_painter || !IconRegistry().Add(this)) {
        // The window is not subclassed yet, so its WM_DESTROY does not reach this painter. The
        // handle is then cleared so that the destructor leaves it alone.
        if (m_painter)
            DestroyWindow(m_painter);
        m_painter = nullptr;
        delete this;
        return FALSE;
    }
    Subclass(IconWndProc);
    return TRUE;
}

LRESULT IconPainterC::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: {
        // Copied to a local because Remove deletes this object; after that call only locals and
        // parameters may be used.
        WNDPROC previous = m_previous;
        Unsubclass();
        IconRegistry().Remove(this); // the painter ends here
        return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                        : DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_PAINT:
        Paint(window, wParam, lParam);
        return 0;
    default:
        return m_previous ? CallWindowProcA(m_previous, window, message, wParam, lParam)
                          : DefWindowProcA(window, message, wParam, lParam);
    }
}

void IconPainterC::GetDrawRect(RECT *box, RECT *second) { GetWindowBox(box, m_painter, second); }

void IconPainterC::GetWindowBox(RECT *box, HWND window, RECT *second)
{
    RECT r = {};
    GetWindowRect(window, &r);
    // The box starts at the origin and is one larger than the window each way: a 20 by 20 window
    // gives {0, 0, 21, 21}.
    RECT out = {0, 0, r.right - r.left + 1, r.bottom - r.top + 1};
    if (box)
        *box = out;
    if (second)
        *second = out;
}

LRESULT CALLBACK IconWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    IconPainterC *painter = IconRegistry().Find(window, 0);
    if (!painter)
        return 0;
    // No exception may pass into the system's message dispatch; the message is answered with 0.
    try {
        return painter->WindowProc(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// ---- the pictures ----

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kDarkGrey = RGB(0x80, 0x80, 0x80);

} // namespace

SunShapeC SunShapeC::Of(LONG w, LONG h, int type)
{
    SunShapeC s = {};
    LONG side = std::min(w, h);
    // The diameter is forced odd so that the centre is a whole pixel. A side of 21 with type 0
    // gives 22 * 15 / 16 = 20, made 21, with offset 0, centre 10, ray 4, diagonal 3 and radius 5;
    // type 1 gives diameter 19, offset 1, the same centre and radius 3.
    s.d = (((side + 1) * (type == 0 ? 15 : 14)) / 16) | 1;
    s.o = (side - s.d) / 2;
    s.left = s.top = s.o;
    s.right = s.bottom = s.o + s.d;
    s.c = s.o + s.d / 2;
    s.penWidth = (s.d + 31) / 32;
    s.ray = s.d / 5;
    s.diagonal = s.d / 6;
    s.radius = type == 0 ? s.d / 4 : s.d / 6;
    return s;
}

HalfCircleShapeC HalfCircleShapeC::Of(LONG clientWidth, LONG clientHeight)
{
    HalfCircleShapeC s = {};
    LONG side = std::min(clientWidth, clientHeight);
    // Three quarters of the side: 20 gives diameter 15, offset 2, right edge 17 and centre 2 + 8 =
    // 10.
    s.d = (side * 12) / 16;
    s.o = (side - s.d) / 2;
    s.left = s.top = s.o;
    s.right = s.bottom = s.o + s.d;
    s.c = s.o + (s.d + 1) / 2;
    s.penWidth = (s.d + 31) / 32;
    return s;
}

void SunIconC::Paint(HWND window, WPARAM, LPARAM)
{
    PaintDcC dc(window);
    RECT box = {};
    GetDrawRect(&box);
    dc.FillBox(box, GetSysColor(COLOR_BTNFACE));
    const SunShapeC s = SunShapeC::Of(box.right - box.left, box.bottom - box.top, m_type);
    GdiPenC pen(s.penWidth, kBlack);
    dc.SelectPen(pen);
    const LONG a = s.ray, b = s.diagonal, c = s.c, r = s.right - 1, u = s.bottom - 1;
    // Each row is a start point and the offset to the ray's end, pointing inwards. With side 21
    // and type 0 the top ray runs from (10, 0) to (10, 4) and the upper right one from (17, 3) to
    // (14, 6).
    const LONG rays[8][4] = {{c, 0, 0, a},     {c, u, 0, -a},         {0, c, a, 0},      {r, c, -a, 0},
                             {r - b, b, -b, b}, {r - b, u - b, -b, -b}, {b, u - b, b, -b}, {b, b, b, b}};
    for (const auto &ray : rays) {
        MoveToEx(dc.Dc(), ray[0], ray[1], nullptr);
        LineTo(dc.Dc(), ray[0] + ray[2], ray[1] + ray[3]);
    }
    GdiBrushC disc = GdiBrushC::Solid(m_type == 0 ? kWhite : kDarkGrey);
    dc.SelectBrush(disc);
    // Drawn after the rays so that the disc lies on top. Ellipse leaves out its right and bottom
    // edges, so the added 1 keeps it centred: radius 5 around 10 covers 5 to 15.
    Ellipse(dc.Dc(), c - s.radius, c - s.radius, c + s.radius + 1, c + s.radius + 1);
}

void HalfCircleIconC::Paint(HWND window, WPARAM, LPARAM)
{
    PaintDcC dc(window);
    RECT box = {};
    GetDrawRect(&box);
    dc.FillBox(box, GetSysColor(COLOR_BTNFACE));
    RECT client = {};
    GetClientRect(window, &client);
    const HalfCircleShapeC s = HalfCircleShapeC::Of(client.right - client.left, client.bottom - client.top);
    const bool high = m_type == 2;
    {
        // The inner blocks end each pen and brush before the next pair is selected.
        GdiPenC pen(high ? s.penWidth : 1, high ? kBlack : kLightGrey);
        GdiBrushC brush = GdiBrushC::Solid(high ? kWhite : kLightGrey);
        dc.SelectPenAndBrush(pen, brush);
        Ellipse(dc.Dc(), s.left, s.top, s.right, s.bottom);
    }
    {
        GdiPenC pen(high ? s.penWidth : 1, high ? kBlack : kDarkGrey);
        GdiBrushC brush = GdiBrushC::Solid(high ? kBlack : kDarkGrey);
        dc.SelectPenAndBrush(pen, brush);
        // From the bottom point to the top one, in GDI's default counterclockwise direction, the
        // chord fills the right half.
        Chord(dc.Dc(), s.left, s.top, s.right, s.bottom, s.c, s.bottom, s.c, s.top);
    }
    // The outline comes last with a hollow brush, so both halves stay visible inside it; it is the
    // low-contrast picture's only black edge.
    GdiPenC outline(s.penWidth, kBlack);
    GdiBrushC hollow = GdiBrushC::Hollow();
    dc.SelectPenAndBrush(outline, hollow);
    Ellipse(dc.Dc(), s.left, s.top, s.right, s.bottom);
}

ResourceIconC::ResourceIconC(HINSTANCE instance, const char *name)
    : m_icon(LoadIconA(instance, name)), m_owned(m_icon != nullptr)
{
}

ResourceIconC::~ResourceIconC()
{
    if (m_owned)
        DestroyIcon(m_icon);
}

BOOL ResourceIconC::Create(HWND dialog, int spot)
{
    HICON icon = m_icon;
    // On FALSE this object is already gone, so no member may be touched on that path.
    if (!IconPainterC::Create(dialog, spot))
        return FALSE;
    // The spot shows the icon itself, so the child is only hidden: its WM_DESTROY is still what
    // ends this painter.
    ShowWindow(m_painter, SW_HIDE);
    SendMessageA(m_spot, STM_SETICON, WPARAM(icon), 0);
    return TRUE;
}
