// Position controls: the scroll bars and the slider show the index of the
// tag's value among its choices, the list box lists the choice texts. A
// move or a selection sets the tag to the choice's text and refreshes
// every control of the driver.
#include "dialogs_private.h"
#include "sdk_control.h"

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "tag_base.h"
#include "trace.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace {

// Size given to window_text when Refresh compares the list box's window text with the tag's value.
constexpr int kListTextSize = 256;

// Fixed at construction. kSlider selects the trackbar messages in the accessors below, the other
// two the scroll bar calls; kVScroll also has its own rules for hiding, message number and refused
// values.
enum PositionKind { kHScroll, kVScroll, kSlider };

class SDKPositionC : public SDKControlC {
public:
    explicit SDKPositionC(PositionKind kind) : m_kind(kind) {}
    void Conceal() override;
    void Refresh() override;
    void ParseText(char *text) override;

    LONG RangeMin() const;
    LONG RangeMax() const;
    void SetRange(LONG high, BOOL redraw);
    LONG Position() const;
    void SetPosition(LONG position);
    void SetLive(bool live);

    PositionKind m_kind;
    LONG m_pageStep = 0;  // slider: 0 = one tenth of the highest index
    LONG m_tickFreq = 0;  // slider: 0 = none set
    LONG m_thumbLength = 0; // slider: 0 = the trackbar's own
};

LONG SDKPositionC::RangeMin() const
{
    if (m_kind == kSlider)
        return LONG(SendMessageA(m_child, TBM_GETRANGEMIN, 0, 0));
    int lo = 0, hi = 0;
    GetScrollRange(m_child, SB_CTL, &lo, &hi);
    return lo;
}

LONG SDKPositionC::RangeMax() const
{
    if (m_kind == kSlider)
        return LONG(SendMessageA(m_child, TBM_GETRANGEMAX, 0, 0));
    int lo = 0, hi = 0;
    GetScrollRange(m_child, SB_CTL, &lo, &hi);
    return hi;
}

// Positions are choice indexes, so the low end is 0 and callers pass the count minus 1 as high.
// The trackbar takes its ends in two messages, of which just the second may redraw, so the range
// is not painted half set.
void SDKPositionC::SetRange(LONG high, BOOL redraw)
{
    if (m_kind == kSlider) {
        SendMessageA(m_child, TBM_SETRANGEMIN, FALSE, 0);
        SendMessageA(m_child, TBM_SETRANGEMAX, redraw, high);
    } else {
        SetScrollRange(m_child, SB_CTL, 0, high, redraw);
    }
}

LONG SDKPositionC::Position() const
{
    if (m_kind == kSlider)
        return LONG(SendMessageA(m_child, TBM_GETPOS, 0, 0));
    return GetScrollPos(m_child, SB_CTL);
}

// Setting the position from code sends no scroll message, so Refresh can call this without
// starting position_scroll again.
void SDKPositionC::SetPosition(LONG position)
{
    if (m_kind == kSlider)
        SendMessageA(m_child, TBM_SETPOS, TRUE, position);
    else
        SetScrollPos(m_child, SB_CTL, position, TRUE);
}

// Not symmetric: turning on enables the container, turning off disables the child and leaves the
// container as it was. A scroll bar's two arrows are switched as well.
void SDKPositionC::SetLive(bool live)
{
    if (m_kind != kSlider)
        EnableScrollBar(m_child, SB_CTL, live ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    EnableWindow(live ? m_container : m_child, live);
}

// The slider's text: tag name, page step, tick frequency, thumb length.
void SDKPositionC::ParseText(char *text)
{
    if (m_kind != kSlider) {
        SDKControlC::ParseText(text);
        return;
    }
    // Cleared first because 0 tells slider_create to use its default, so a field that is absent
    // leaves the default in force.
    m_pageStep = m_tickFreq = m_thumbLength = 0;
    char *fields[4];
    if (!control_fields(text, fields, 4))
        return;
    // fields[0] is the tag name, so number i comes from field i + 1.
    LONG *numbers[3] = {&m_pageStep, &m_tickFreq, &m_thumbLength};
    for (int i = 0; i < 3; ++i)
        if (fields[i + 1])
            *numbers[i] = SDKParseDecimal(fields[i + 1]);
    m_tagName = fields[0];
}

// A vertical scroll bar hides only its child.
void SDKPositionC::Conceal()
{
    if (m_kind == kVScroll) {
        EnableWindow(m_child, FALSE);
        ShowWindow(m_child, SW_HIDE);
    } else {
        control_show(this, false);
    }
}

// Shows the control, then settles three cases: fewer than two choices (container disabled), a tag
// that may be edited (range and thumb brought up to date), and one that may not (range collapsed,
// control turned off).
void SDKPositionC::Refresh()
{
    ShowWindow(m_child, SW_SHOW);
    if (m_kind != kVScroll) {
        ShowWindow(m_container, SW_SHOW);
        m_hidden = false;
    }
    LONG n = control_choice_count(m_tag);
    // With no choice or a single one there is nothing to move to, so range and thumb are left as
    // they are.
    if (n < 2) {
        if (m_kind != kHScroll || IsWindowEnabled(m_child))
            EnableWindow(m_container, FALSE);
        return;
    }
    if (m_kind == kSlider && !IsWindowEnabled(m_child))
        EnableWindow(m_container, TRUE);
    // A value that matches none of the choices has a negative index; the thumb then stands at the
    // first choice.
    LONG position = std::max<LONG>(control_value_index(this), 0);
    if (control_may_enable(this)) {
        if (!IsWindowEnabled(m_child)) {
            EnableWindow(m_container, TRUE);
            SetLive(true);
        }
        // Twelve choices give the range 0 to 11. It is written only when it differs, and without a
        // redraw.
        if (RangeMin() != 0 || RangeMax() != n - 1)
            SetRange(n - 1, FALSE);
        // While the user drags the thumb, position_scroll has already set the tag to the tracked
        // index. Leaving here when the two agree keeps the refresh from moving the thumb under the
        // mouse.
        if (m_kind == kVScroll) {
            SCROLLINFO info = {sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            if (GetScrollInfo(m_child, SB_CTL, &info) && info.nTrackPos == position)
                return;
        }
        if (Position() != position)
            SetPosition(position);
    } else if (IsWindowEnabled(m_child)) {
        // Done once, on the change from enabled to disabled, since SetLive(false) disables the
        // child tested above.
        SetRange(0, TRUE);
        SetLive(false);
    }
}

// A scroll notification: the new index by the code, limited to the choices.
LRESULT position_scroll(SDKPositionC *c, WPARAM wParam)
{
    if (!c || !c->m_tag)
        return -1;
    LONG n = control_choice_count(c->m_tag);
    LONG p = control_value_index(c);
    // Steps are relative to the current index, so a value outside the choices gives no starting
    // point and the message is dropped.
    if (p < 0)
        return 0;
    // For the scroll bars a page is a tenth of the choices, at least 1: 35 choices give 3, 7 give
    // 1. The slider's step was made nonzero by slider_create unless the control's text gave one.
    LONG page = c->m_kind == kSlider ? c->m_pageStep : std::max<LONG>(n / 10, 1);
    WORD code = LOWORD(wParam);
    LONG q = p;
    // The trackbar's TB_ codes have the same values as these SB_ codes, and so do the vertical
    // names such as SB_LINEUP, so one switch serves the three kinds. Other codes, such as the end
    // of scrolling, keep q at p.
    switch (code) {
    case SB_LINELEFT:
        q = p - 1;
        break;
    case SB_LINERIGHT:
        q = p + 1;
        break;
    case SB_PAGELEFT:
        q = p - page;
        break;
    case SB_PAGERIGHT:
        q = p + page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb position travels in the high 16 bits of wParam, so a dragged index is at most
        // 65535.
        q = HIWORD(wParam);
        break;
    case SB_LEFT:
        q = c->m_kind == kSlider ? c->RangeMin() : 0;
        break;
    case SB_RIGHT:
        q = c->m_kind == kSlider ? c->RangeMax() : n;
        break;
    default:
        break;
    }
    // Brings every case into 0 to n - 1: with 10 choices, a step right from index 9 gives 10 and
    // returns to 9, and SB_RIGHT's n becomes the last index.
    q = std::min(std::max<LONG>(q, 0), n - 1);
    // A released thumb goes on even when the index is unchanged: tracking has usually set the tag
    // already, but the thumb itself still has to be placed.
    if (q == p && code != SB_THUMBPOSITION)
        return 0;
    // During tracking the system draws the thumb itself, so it is positioned only for the other
    // codes.
    if (code != SB_THUMBTRACK)
        c->SetPosition(q);
    std::string text = c->m_tag->GetChoiceText(q, LONG(c->m_mask));
    if (c->m_kind == kVScroll) {
        c->m_tag->SetValueText(text.c_str(), LONG(c->m_mask)); // a refusal ends the message
    } else {
        // Here a refused value is reported and the controls are still refreshed below, which takes
        // the thumb back to the tag's actual value. The vertical bar lets the status pass out and
        // skips that refresh.
        try {
            c->m_tag->SetValueText(text.c_str(), LONG(c->m_mask));
        } catch (LONG status) {
            SDKReportError(c->m_driver, control_combined_status(c->m_driver, status));
        }
    }
    c->m_driver->UpdateControls(0);
    return 0;
}

LRESULT scroll_create(HWND window, PositionKind kind, WPARAM wParam, LPARAM lParam)
{
    auto *c = new (std::nothrow) SDKPositionC(kind);
    if (control_start(window, c, wParam, lParam, [&] {
            DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (kind == kVScroll ? SBS_VERT : SBS_HORZ);
            c->m_child = control_child(window, "SCROLLBAR", style, 0, 0);
        }) < 0)
        return -1;
    // The same limit as in Refresh: a bar with fewer than two choices starts disabled.
    EnableWindow(window, c->m_tag && control_choice_count(c->m_tag) > 1);
    return 0;
}

LRESULT slider_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    // The slider is horizontal whatever the dialog template says, in keeping with position_proc,
    // which takes only WM_HSCROLL for it.
    DWORD containerStyle = DWORD(cs->style) & ~DWORD(TBS_VERT);
    auto *c = new (std::nothrow) SDKPositionC(kSlider);
    if (control_start(window, c, wParam, lParam, [&] {
            // WS_DISABLED is left to the container, so the child starts enabled. The trackbar
            // obeys TBM_SETTHUMBLENGTH below only with TBS_FIXEDLENGTH.
            DWORD style = (containerStyle & ~DWORD(WS_DISABLED)) | WS_CHILD | WS_VISIBLE | TBS_FIXEDLENGTH;
            c->m_child = control_child(window, TRACKBAR_CLASSA, style, DWORD(cs->dwExStyle), GetDlgCtrlID(window));
        }) < 0)
        return -1;
    LONG n = c->m_tag ? control_choice_count(c->m_tag) : 0;
    // 35 choices give the range 0 to 34 and a default page of 34 / 10 = 3; without a tag the range
    // is 0 to 0 and the page 1.
    c->SetRange(std::max<LONG>(n - 1, 0), TRUE);
    if (c->m_pageStep == 0)
        c->m_pageStep = std::max<LONG>((n - 1) / 10, 1);
    SendMessageA(c->m_child, TBM_SETPAGESIZE, 0, c->m_pageStep);
    // A trackbar applies a tick frequency only with TBS_AUTOTICKS.
    if (c->m_tickFreq != 0 && (containerStyle & TBS_AUTOTICKS))
        SendMessageA(c->m_child, TBM_SETTICFREQ, WPARAM(c->m_tickFreq), 0);
    if (c->m_thumbLength != 0)
        SendMessageA(c->m_child, TBM_SETTHUMBLENGTH, WPARAM(c->m_thumbLength), 0);
    return 0;
}

LRESULT position_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, PositionKind kind)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        auto *c = static_cast<SDKPositionC *>(SDKControlOf(window));
        if (message == WM_CREATE) {
            result = kind == kSlider ? slider_create(window, wParam, lParam)
                                     : scroll_create(window, kind, wParam, lParam);
            return true;
        }
        // The child sends its scroll messages to its parent, which is this container window.
        if (message != (kind == kVScroll ? WM_VSCROLL : WM_HSCROLL))
            return false;
        if (kind != kSlider) {
            result = position_scroll(c, wParam);
            return true;
        }
        try {
            result = position_scroll(c, wParam);
        } catch (LONG status) {
            SDKPrintfCat(1, "SDKHSlider: status %ld\n", status);
            throw;
        }
        return true;
    });
}

// ---- the list box ----

class SDKListBoxC : public SDKControlC {
public:
    void Conceal() override;
    void Refresh() override;
    void Fill();
    void Fingerprint(SDKChoiceAnyC &choice, LONG n, LONG out[2]);

    // Fingerprint of the choices at the last Refresh, compared there to detect a changed list. The
    // starting pair is also what Fingerprint gives for an empty list.
    LONG m_print[2] = {-1, -1};
};

// The first and last values (integer quotients of rationals), or for text
// choices the sum of all their characters.
void SDKListBoxC::Fingerprint(SDKChoiceAnyC &choice, LONG n, LONG out[2])
{
    out[0] = out[1] = -1;
    if (n <= 0)
        return;
    WORD type = m_tag->GetType();
    if (type == TIFF_ASCII) {
        // The choices "A" and "B" give 65 + 66 = 131. The cast makes characters above 127 count as
        // negative whatever the compiler's plain char is.
        LONG sum = 0;
        for (LONG i = 0; i < n; ++i)
            for (const char *t = m_tag->GetChoiceText(i, LONG(m_mask)); *t; ++t)
                sum += static_cast<signed char>(*t);
        out[0] = sum;
    } else if (type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG || type == TIFF_RATIONAL) {
        out[0] = control_whole_item(m_tag, choice, 0);
        out[1] = control_whole_item(m_tag, choice, n - 1);
    }
}

// Rebuilds all lines, then selects by text rather than by index: control_listed may leave choices
// out, so a line's number need not be its choice's number.
void SDKListBoxC::Fill()
{
    SDKChoiceHolderC holder;
    m_tag->GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    LONG n = choice.GetCount();
    SendMessageA(m_child, LB_RESETCONTENT, 0, 0);
    for (LONG i = 0; i < n; ++i)
        if (control_listed(this, choice, i, n))
            SendMessageA(m_child, LB_ADDSTRING, 0,
                         LPARAM(control_item_text(this, m_tag->GetChoiceText(i, LONG(m_mask))).c_str()));
    std::string value = control_item_text(this, m_tag->GetValueText(0, LONG(m_mask)));
    // Start index -1 searches the whole list. Selecting with LB_SETCURSEL sends no LBN_SELCHANGE,
    // so filling never sets the tag.
    LRESULT found = SendMessageA(m_child, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.c_str()));
    if (found != LB_ERR)
        SendMessageA(m_child, LB_SETCURSEL, WPARAM(found), 0);
}

void SDKListBoxC::Conceal()
{
    if (IsWindowVisible(m_child))
        control_show(this, false);
}

void SDKListBoxC::Refresh()
{
    if (!IsWindowVisible(m_child))
        control_show(this, true);
    SDKChoiceHolderC holder;
    m_tag->GetChoice(holder);
    LONG n = holder.Ref().GetCount();
    LONG lines = LONG(SendMessageA(m_child, LB_GETCOUNT, 0, 0));
    LONG print[2];
    Fingerprint(holder.Ref(), n, print);
    // The lines are out of date when the count, the enabled state or the fingerprint differs. The
    // count also differs whenever Fill left some choices out.
    bool stale = lines != n || bool(IsWindowEnabled(m_child)) != m_tag->IsEnabled() || print[0] != m_print[0] ||
                 print[1] != m_print[1];
    m_print[0] = print[0];
    m_print[1] = print[1];
    std::string value = control_item_text(this, m_tag->GetValueText(0, LONG(m_mask)));
    LRESULT found = SendMessageA(m_child, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.c_str()));
    // A value with no line of its own calls for a refill only if it differs from the window text,
    // which list_create set to the value at that time. If the line exists and nothing is stale,
    // just the selection moves.
    if (found == LB_ERR || stale) {
        if (window_text(m_child, kListTextSize) != value || stale || lines != n)
            Fill();
    } else if (SendMessageA(m_child, LB_GETCURSEL, 0, 0) != found) {
        SendMessageA(m_child, LB_SETCURSEL, WPARAM(found), 0);
    }
    control_enable(this, control_may_enable(this));
}

LRESULT list_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKListBoxC;
    if (control_start(window, c, wParam, lParam, [&] {
            // LBS_NOTIFY makes the list box send the LBN_SELCHANGE that SDKListBoxProc waits for.
            // Visibility follows the container's own style.
            DWORD style = (DWORD(cs->style) & ~DWORD(WS_DISABLED)) | WS_CHILD | WS_VSCROLL | LBS_NOTIFY;
            c->m_child = CreateWindowExA(DWORD(cs->dwExStyle) | WS_EX_CLIENTEDGE, "LISTBOX", "", style, 0, 0,
                                         cs->cx + 3, cs->cy, window, nullptr, SDKModuleHandle(), nullptr);
        }) < 0)
        return -1;
    if (!c->m_tag)
        return 0;
    c->Fill();
    SetWindowTextA(c->m_child, control_item_text(c, c->m_tag->GetValueText(0, LONG(c->m_mask))).c_str());
    if (!c->m_tag->IsVisible())
        control_show(c, false);
    return 0;
}

// The selected line into the tag (a line past the choices is ignored).
void list_selection(SDKListBoxC *c)
{
    LRESULT index = SendMessageA(c->m_child, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR || index >= control_choice_count(c->m_tag))
        return;
    LRESULT length = SendMessageA(c->m_child, LB_GETTEXTLEN, WPARAM(index), 0);
    // Also covers LB_ERR, which is negative, before the length is used as a size.
    if (length < 0 || length >= 1024)
        return;
    // LB_GETTEXT writes a terminating null, hence one character more, cut off again afterwards.
    std::string line(size_t(length) + 1, '\0');
    SendMessageA(c->m_child, LB_GETTEXT, WPARAM(index), LPARAM(&line[0]));
    line.resize(size_t(length));
    // The line's text, turned back into a value, sets the tag, so the result does not depend on
    // line and choice numbers agreeing.
    c->m_tag->SetValueText(control_item_value(c, line).c_str(), LONG(c->m_mask));
    c->m_driver->UpdateControls(0);
}

} // namespace

LRESULT CALLBACK SDKHScrollProc(HWND w, UINT m, WPARAM a, LPARAM b) { return position_proc(w, m, a, b, kHScroll); }
LRESULT CALLBACK SDKVScrollProc(HWND w, UINT m, WPARAM a, LPARAM b) { return position_proc(w, m, a, b, kVScroll); }
LRESULT CALLBACK SDKHSliderProc(HWND w, UINT m, WPARAM a, LPARAM b) { return position_proc(w, m, a, b, kSlider); }

LRESULT CALLBACK SDKListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        auto *c = static_cast<SDKListBoxC *>(SDKControlOf(window));
        if (message == WM_CREATE) {
            result = list_create(window, wParam, lParam);
            return true;
        }
        // Checked against the child's handle and for a tag, which list_selection uses without
        // testing. The answer stays false, so the message continues through the common handling.
        if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE && c && c->m_tag &&
            HWND(lParam) == c->m_child)
            list_selection(c);
        return false;
    });
}
