// Edit and static controls: an edit field that commits its text to the tag
// when it loses the focus (with an optional up-down over the choice list),
// and a static text that shows a label, a tag's value or a string resource.
#include "dialogs_private.h"
#include "sdk_control.h"

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "localize.h"
#include "pixmain.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace {

// Shared by all edits of the thread (one has the focus), set between
// EN_CHANGE and the commit.
thread_local bool g_editEdited = false;

constexpr int kEditTextSize = 256;
constexpr int kStaticTextSize = 100;
// Cuts the text of a "#n" label to 127 characters and the terminator.
constexpr size_t kStringBufferSize = 128;
// Characters allowed when a limit is asked for but the tag's type gives no number to measure.
constexpr int kDefaultLimit = 80;

// A prefix test, not a comparison of whole words: the option text runs on after the keyword, as in
// "limit:12".
bool starts_with_nocase(const char *text, const char *word)
{
    return _strnicmp(text, word, strlen(word)) == 0;
}

// Couples a child EDIT to a tag. Refresh() carries the tag's value to the edit, Commit() carries
// the typed text back, and the up-down writes to the tag first and lets Refresh() show the result.
class SDKEditC : public SDKControlC {
public:
    void Refresh() override;
    virtual void ApplyTextLimit();
    LONG IndexOfValue();
    LONG ItemCount();
    void Commit();

    bool m_limitRequested = false;
    // Below 0 means that no number was given, and the limit is then measured from the choice's
    // last value.
    LONG m_textLimit = -1;
    HWND m_updown = nullptr;
    // Set by edit_notify() just before it updates the controls. It lets the next Refresh() replace
    // the text although the edit has the focus, and that Refresh() clears it.
    bool m_changedByUpdown = false;
};

LONG SDKEditC::ItemCount() { return control_choice_count(m_tag); }

void SDKEditC::ApplyTextLimit()
{
    if (!m_tag || !m_limitRequested)
        return;
    // A given 0 also takes this path; EM_LIMITTEXT reads it as the largest length the edit can
    // hold, not as no input.
    if (m_textLimit >= 0) {
        SendMessageA(m_child, EM_LIMITTEXT, WPARAM(m_textLimit), 0);
        return;
    }
    SDKChoiceHolderC holder;
    m_tag->GetChoice(holder);
    char text[64] = {0};
    // The limit is the printed length of the last choice. A last value of 1200 allows 4
    // characters; a rational whose last numerator is 300 is printed as "300.000" and allows 7.
    // Other types leave the text empty and get the default.
    switch (m_tag->GetType()) {
    case TIFF_BYTE:
    case TIFF_SHORT:
    case TIFF_LONG:
        snprintf(text, sizeof text, "%ld", holder.Ref().GetLong(SDK_CHOICE_LAST));
        break;
    case TIFF_RATIONAL:
        snprintf(text, sizeof text, "%ld.000", holder.Ref().GetRational(SDK_CHOICE_LAST).num);
        break;
    default:
        break;
    }
    size_t n = strlen(text);
    SendMessageA(m_child, EM_LIMITTEXT, WPARAM(n ? n : kDefaultLimit), 0);
}

// A value that is not in the choice list counts as the first entry, so the up-down gets a usable
// position.
LONG SDKEditC::IndexOfValue()
{
    LONG index = control_value_index(this);
    return index < 0 ? 0 : index;
}

void SDKEditC::Refresh()
{
    control_show(this, true);
    std::string value = m_tag->GetValueText(0, LONG(m_mask));
    // Text being typed must not be overwritten by an update from elsewhere, so an edit with the
    // focus is left alone. A step of the up-down is the exception, because there the new value has
    // to appear at once.
    if (window_text(m_child, kEditTextSize) != value && (GetFocus() != m_child || m_changedByUpdown)) {
        SetWindowTextA(m_child, value.c_str());
        if (m_updown) {
            LONG n = ItemCount();
            // UDM_SETRANGE32 takes the lower bound and the upper bound as two full parameters. The
            // older message packs both into 16-bit halves with the upper bound in the low word,
            // hence the other order.
            if (FileVersionAtLeast("comctl32.dll", 4, 71))
                SendMessageA(m_updown, UDM_SETRANGE32, 0, n - 1);
            else
                SendMessageA(m_updown, UDM_SETRANGE, 0, MAKELPARAM(n - 1, 0));
            // After a step the up-down moves its position itself, because edit_notify() returns 0;
            // setting it here as well would interfere with that.
            if (!m_changedByUpdown)
                SendMessageA(m_updown, UDM_SETPOS, 0, MAKELPARAM(IndexOfValue(), 0));
        }
    }
    m_changedByUpdown = false;
    bool enable = control_may_enable(this);
    EnableWindow(m_child, enable);
    if (m_updown)
        EnableWindow(m_updown, enable);
    EnableWindow(m_container, m_tag->IsEnabled() && !m_driver->m_scanBusy.load());
}

void SDKEditC::Commit()
{
    // Cleared before the tag is set, so a loss of focus during the update finds nothing to commit
    // unless the text has changed again.
    g_editEdited = false;
    m_tag->SetValueText(window_text(m_child, kEditTextSize).c_str(), LONG(m_mask));
    m_driver->UpdateControls(0);
}

// "<limit[:n]" and "<updown" / "<spin" after the second field.
void edit_options(SDKEditC *c, HWND container, const std::string &text)
{
    const char *option = c->NextField(text.c_str(), 2, ',');
    // Options are read as long as the fields start with '<'; the first other field ends the loop.
    while (option && *option == '<') {
        const char *body = option + 1;
        if (starts_with_nocase(body, "limit")) {
            // body[5] is the character right after "limit", so "limit:12" is parsed from "12".
            // Without a colon and digit the limit stays at -1 and comes from the choice. The tests
            // run left to right and stop at the end of a short string.
            c->m_limitRequested = true;
            if (body[5] == ':' && body[6] >= '0' && body[6] <= '9')
                c->m_textLimit = SDKParseDecimal(body + 6);
        } else if ((starts_with_nocase(body, "updown") || starts_with_nocase(body, "spin")) && !c->m_updown) {
            RECT r = {};
            GetClientRect(container, &r);
            // UDS_AUTOBUDDY attaches the up-down to the window before it in the z-order, so the
            // edit has to exist already; edit_create() makes it first. UDS_SETBUDDYINT is left out
            // because the position is an index into the choice list, and edit_notify() supplies
            // the text that belongs to it.
            c->m_updown = CreateWindowExA(0, UPDOWN_CLASSA, "",
                                         WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS |
                                             UDS_NOTHOUSANDS,
                                         0, 0, 0, r.bottom, container,
                                         reinterpret_cast<HMENU>(INT_PTR(GetDlgCtrlID(container))),
                                         SDKModuleHandle(), nullptr);
        }
        option = c->NextField(body, 0, ',');
    }
}

LRESULT edit_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKEditC;
    if (control_start(window, c, wParam, lParam, [&] {
            // WS_DISABLED is taken off the child's style; whether it is enabled is decided in
            // Refresh().
            DWORD style =
                (DWORD(cs->style) & ~DWORD(WS_DISABLED)) | WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
            c->m_child = control_child(window, "EDIT", style, WS_EX_CLIENTEDGE, GetDlgCtrlID(window));
            edit_options(c, window, window_text(window, kEditTextSize));
        }) == -1)
        return -1;
    // Waits until control_start() has run, since the options that ask for a limit are read inside
    // it.
    if (c->m_limitRequested)
        c->ApplyTextLimit();
    if (c->m_tag) {
        SetWindowTextA(c->m_child, c->m_tag->GetValueText(0, LONG(c->m_mask)));
        if (c->m_updown)
            SendMessageA(c->m_updown, UDM_SETPOS, 0, MAKELPARAM(c->IndexOfValue(), 0));
    }
    return 0;
}

LRESULT edit_command(HWND window, SDKEditC *c, WPARAM wParam, LPARAM lParam)
{
    if (!c || !c->m_tag)
        return -1;
    switch (HIWORD(wParam)) {
    case EN_SETFOCUS:
        SendMessageA(c->m_child, EM_SETSEL, 0, -1);
        // Worked out anew on entry, because the choice's last value may have changed since the
        // control was created.
        c->ApplyTextLimit();
        return 0;
    case EN_CHANGE:
        g_editEdited = true;
        break;
    case EN_KILLFOCUS:
        // Without a change nothing is written, so tabbing through the field leaves the tag alone.
        if (g_editEdited)
            c->Commit();
        break;
    case EN_UPDATE:
        // With "1" as first text the tag follows the typing. The focus test keeps text that
        // Refresh() sets in an unfocused edit from being committed back. EN_CHANGE comes after
        // EN_UPDATE and sets the flag again, so leaving the field commits once more.
        if (c->m_firstText == "1" && GetFocus() == c->m_child)
            c->Commit();
        break;
    default:
        break;
    }
    return SDKControlWndProc(window, WM_COMMAND, wParam, lParam);
}

LRESULT edit_notify(HWND window, SDKEditC *c, WPARAM wParam, LPARAM lParam)
{
    const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
    if (!c || !c->m_tag || !c->m_updown || !header || header->hwndFrom != c->m_updown || header->code != UDN_DELTAPOS)
        return SDKControlWndProc(window, WM_NOTIFY, wParam, lParam);
    const NMUPDOWN *step = reinterpret_cast<const NMUPDOWN *>(lParam);
    // Added in 64 bits so that the sum cannot overflow before the range check. With 5 choices,
    // position 4 and a step of 1 give 5, which is refused with a beep.
    long long index = (long long)step->iPos + step->iDelta;
    if (index >= 0 && index < c->ItemCount()) {
        std::string text = c->m_tag->GetChoiceText(LONG(index), LONG(c->m_mask));
        c->m_tag->SetValueText(text.c_str(), LONG(c->m_mask));
        // Has to be set before UpdateControls(), or a focused edit would keep its old text.
        c->m_changedByUpdown = true;
        c->m_driver->UpdateControls(1);
    } else {
        SDKBeep();
    }
    return 0;
}

// ---- the static ----

class SDKStaticC : public SDKControlC {
public:
    bool Refreshes() override { return true; } // a label without a tag
    void Conceal() override;
    void Refresh() override;
    void ParseText(char *text) override;
    bool ShowTagCaption();
};

// Takes three forms: "#n" for a string resource, "tag?text" for a tag with a fixed text, and a
// plain tag name. With "Window?Number" the tag is Window and the label reads Number. The '?' is
// overwritten in the caller's buffer, so the text must be writable.
void SDKStaticC::ParseText(char *text)
{
    if (!text)
        return;
    if (text[0] == '#') {
        LONG n = SDKParseDecimal(text + 1);
        char buffer[kStringBufferSize] = {0};
        // Resource strings are asked for by negative number, so "#12" looks up -12. "#0" gives the
        // version string instead. Without a driver a nonzero number leaves the text empty, but it
        // still counts as a second text.
        if (n > 0)
            n = -n;
        if (n != 0 && m_driver) {
            char resource[300] = {0}; // GetString may write a run-time text
            m_driver->GetString(n, resource);
            snprintf(buffer, sizeof buffer, "%s", resource);
        } else if (n == 0) {
            snprintf(buffer, sizeof buffer, "%s", SDKGetVersionString());
        }
        m_secondText = buffer;
        m_hasSecondText = true;
        return;
    }
    if (char *question = strchr(text, '?')) {
        m_secondText = question + 1;
        m_hasSecondText = true;
        *question = 0;
    }
    m_tagName = text;
}

void static_set(SDKStaticC *c, const std::string &text)
{
    SetWindowTextA(c->m_child, text.c_str());
    SetWindowTextA(c->m_container, text.c_str());
}

// In the tag-debug mode the text names the tag, visible or not.
bool SDKStaticC::ShowTagCaption()
{
    if (!m_driver || !m_driver->m_aboutTest || !m_tag)
        return false;
    char caption[300];
    // Tags without a number are shown by name.
    if (WORD number = m_tag->GetTagID())
        snprintf(caption, sizeof caption, "Tag#%d", number);
    else
        snprintf(caption, sizeof caption, "Tag[%s]", m_tag->GetName());
    static_set(this, caption);
    return true;
}

void SDKStaticC::Conceal()
{
    if (!ShowTagCaption())
        control_show(this, false);
}

void SDKStaticC::Refresh()
{
    if (ShowTagCaption())
        return;
    SDKLocGuardC guard(m_driver);
    if (!m_tag) {
        if (m_hasSecondText)
            static_set(this, SDKLocalize(m_secondText.c_str()));
        return;
    }
    // A fixed text takes the place of the tag's value; the tag then still decides whether the
    // label is enabled.
    std::string text = m_hasSecondText ? SDKLocalize(m_secondText.c_str()) : std::string(m_tag->GetValueText(0, 0));
    if (window_text(m_child, kStaticTextSize) != text)
        static_set(this, text);
    control_enable(this, control_may_enable(this));
    control_show(this, true);
}

LRESULT static_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKStaticC;
    return control_start(window, c, wParam, lParam, [&] {
        c->m_driver = SDKCurrentDialogDriver(); // the string lookup of the parser needs it
        DWORD style = (DWORD(cs->style) & ~DWORD(WS_DISABLED)) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        c->m_child = control_child(window, "STATIC", style, 0, GetDlgCtrlID(window));
    });
}

} // namespace

LRESULT CALLBACK SDKEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returning true means the message is handled and result is the answer; false leaves it to
    // control_dispatch().
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        auto *c = static_cast<SDKEditC *>(SDKControlOf(window));
        switch (message) {
        case WM_CREATE:
            result = edit_create(window, wParam, lParam);
            return true;
        case WM_COMMAND:
            result = edit_command(window, c, wParam, lParam);
            return true;
        case WM_NOTIFY:
            result = edit_notify(window, c, wParam, lParam);
            return true;
        default:
            return false;
        }
    });
}

LRESULT CALLBACK SDKStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_class_proc(window, message, wParam, lParam, static_create, false);
}
