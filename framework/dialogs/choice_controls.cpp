// Choice controls: the check box, the radio button and the push button set
// one value of their tag; the combo box offers the tag's choice list.
#include "dialogs_private.h"
#include "sdk_control.h"

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "localize.h"
#include "raise.h"
#include "scope.h"
#include "tag_base.h"

#include <cstdio>
#include <cstring>

namespace {

// The kind decides the child's style, whether a click moves the focus, whether a click can clear
// the value again, and who deals with a status thrown while setting it.
enum ButtonKind { kCheckBox, kRadio, kPushButton };

// One control object for the three value buttons.
class SDKValueButtonC : public SDKControlC {
public:
    explicit SDKValueButtonC(ButtonKind kind) : m_kind(kind) {}
    void Refresh() override;
    void OnCommand() override;
    bool HandlesEnter() override { return m_kind == kPushButton; }

    ButtonKind m_kind;
};

// Needs a tag; value_button_create tests for one first. A tag number of 0 makes the caption fall
// back to the tag's name. The first text appears as written, not localized: number 256 with first
// text "2" gives "Tag#256  Val=2". snprintf cuts the caption to 299 characters.
std::string debug_caption(SDKControlC *c)
{
    char text[300];
    WORD number = c->m_tag->GetTagID();
    if (number)
        snprintf(text, sizeof text, "Tag#%d  Val=%s", number, c->m_firstText.c_str());
    else
        snprintf(text, sizeof text, "[%s]  Val=%s", c->m_tag->GetName(), c->m_firstText.c_str());
    return text;
}

// The mark is derived from the tag at each refresh: the button is checked when the localized first
// text equals the text of the tag's value. Nothing about the state is kept in the object, so a
// value changed elsewhere shows here too.
void SDKValueButtonC::Refresh()
{
    SDKLocGuardC guard(m_driver);
    control_show(this, true);
    std::string first = SDKLocalize(m_firstText.c_str());
    // A value that the tag's present choice does not allow leaves the button visible but disabled.
    bool valid = IsValueValid(first.c_str());
    bool checked = first == m_tag->GetValueText(0, LONG(m_mask));
    bool now = SendMessageA(m_child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != now)
        SendMessageA(m_child, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    control_enable(this, valid && control_may_enable(this));
    // The tab stop follows the mark, so that the Tab key enters a group of radio buttons at the
    // checked one. It is set on the container, because that is the window the dialog itself holds.
    if (m_kind == kRadio) {
        LONG style = GetWindowLongA(m_container, GWL_STYLE);
        SetWindowLongA(m_container, GWL_STYLE, checked ? style | WS_TABSTOP : style & ~WS_TABSTOP);
    }
}

// A click sets the first text, except on a check box that is already checked, where it moves the
// tag to another choice. The mark itself is left to Refresh.
void SDKValueButtonC::OnCommand()
{
    if (!m_tag)
        return;
    SDKLocGuardC guard(m_driver);
    // A click on a check box leaves the focus as Windows set it; the other two kinds claim it for
    // the child before the value changes.
    if (m_kind != kCheckBox)
        SetFocus(m_child);
    std::string first = SDKLocalize(m_firstText.c_str());
    try {
        // A BS_CHECKBOX button does not toggle itself, so its state here is still the one from
        // before the click. A radio button has already checked itself when the click arrives and
        // must not be asked. A push button has no check state and reports unchecked, so it goes on
        // to set its value.
        bool checked = m_kind != kRadio && SendMessageA(m_child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (checked) {
            // Unchecking needs some other value: the first choice whose text differs from the
            // first text is taken. With choices "0" and "1" and the first text "1", clearing the
            // box sets "0". When no choice differs, the tag stays as it is and no update is run.
            LONG n = control_choice_count(m_tag);
            for (LONG i = 0; i < n; ++i) {
                std::string text = m_tag->GetChoiceText(i, LONG(m_mask));
                if (text != first) {
                    m_tag->SetValueText(text.c_str(), LONG(m_mask));
                    m_driver->UpdateControls(0);
                    return;
                }
            }
            return;
        }
        m_tag->SetValueText(first.c_str(), LONG(m_mask));
    } catch (LONG status) {
        // A check box passes the status on to its caller. The other kinds report it here and still
        // reach UpdateControls, which matters for a radio button: it has marked itself although
        // the tag refused the value.
        if (m_kind == kCheckBox)
            throw;
        SDKReportError(m_driver, control_combined_status(m_driver, status));
    }
    m_driver->UpdateControls(0);
}

// Builds the child, labels it and then disables what cannot be used. The labels come before the
// test of the result, so a control whose creation failed but whose object is still attached gets
// its text as well.
LRESULT value_button_create(HWND window, ButtonKind kind, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    DWORD templ = DWORD(cs->style);
    DWORD style = WS_CHILD;
    switch (kind) {
    case kCheckBox:
        // BS_CHECKBOX is the kind without automatic toggling; OnCommand relies on that to read the
        // state from before the click.
        style = templ | WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX;
        break;
    case kRadio:
        // Each button is alone in its own container, so Windows finds no sibling to uncheck when
        // this one is clicked. The other buttons of a group lose their marks in their own Refresh.
        style = (templ & (WS_VISIBLE | WS_GROUP | WS_TABSTOP)) | WS_CHILD | BS_AUTORADIOBUTTON | (templ & 0xBF20);
        break;
    case kPushButton:
        style = (templ & (WS_VISIBLE | WS_GROUP | WS_TABSTOP)) | WS_CHILD;
        break;
    }
    auto *c = new (std::nothrow) SDKValueButtonC(kind);
    LRESULT result = control_start(window, c, wParam, lParam, [&] {
        // WS_DISABLED is taken off the child, so it starts enabled whatever the template says; the
        // tests further down and Refresh decide afterwards. The child takes the same control id as
        // its container.
        c->m_child = control_child(window, "BUTTON", style & ~DWORD(WS_DISABLED), 0, GetDlgCtrlID(window));
    });
    c = static_cast<SDKValueButtonC *>(SDKControlOf(window)); // labelled even when the creation failed
    if (!c)
        return -1;
    {
        SDKLocGuardC guard(c->m_driver);
        if (c->m_driver && c->m_driver->m_aboutTest && c->m_tag) {
            std::string caption = debug_caption(c);
            SetWindowTextA(c->m_child, caption.c_str());
            if (kind == kRadio)
                SetWindowTextA(window, caption.c_str());
        } else if (c->m_hasSecondText) {
            // The second text is the label and the first text the value: "Resolution,300,300 dpi"
            // shows "300 dpi" and sets 300. The container's own text held that specification,
            // which has been parsed by now, so the check box and the radio button can overwrite
            // it.
            std::string label = SDKLocalize(c->m_secondText.c_str());
            SetWindowTextA(c->m_child, label.c_str());
            if (kind != kPushButton)
                SetWindowTextA(window, label.c_str());
        } else {
            std::string label = SDKLocalize(c->m_firstText.c_str());
            SetWindowTextA(c->m_child, label.c_str());
            if (kind == kCheckBox)
                SetWindowTextA(window, "");
            else if (kind == kRadio)
                SetWindowTextA(window, label.c_str());
        }
    }
    if (result == -1)
        return -1;
    if (c->m_tag) {
        // With fewer than two choices a check box has nothing to switch to and a push button
        // nothing to change. A radio button is left out of this test.
        if (kind != kRadio && control_choice_count(c->m_tag) < 2) {
            if (kind == kCheckBox)
                EnableWindow(c->m_child, FALSE);
            EnableWindow(window, FALSE);
        }
        SDKLocGuardC guard(c->m_driver);
        if (!c->IsValueValid(SDKLocalize(c->m_firstText.c_str()).c_str())) {
            if (kind != kPushButton)
                EnableWindow(c->m_child, FALSE);
            EnableWindow(window, FALSE);
        }
    }
    return result;
}

// The lambda returns true when it has settled the message and its result, and false to let the
// common handling go on.
LRESULT value_button_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, ButtonKind kind)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        SDKControlC *c = SDKControlOf(window);
        switch (message) {
        case WM_CREATE:
            result = value_button_create(window, kind, wParam, lParam);
            return true;
        case WM_COMMAND:
            // A button without a tag has no value to set, so its commands are answered with -1.
            if (!c || !c->m_tag) {
                result = -1;
                return true;
            }
            // Other notifications, and clicks that come from a window other than the control's own
            // child, do not change the tag.
            if (HIWORD(wParam) == BN_CLICKED && HWND(lParam) == c->m_child)
                c->OnCommand();
            return kind == kRadio;
        // Lets a check box be operated by message, with the same effect as a click: 1 when
        // OnCommand ran, -1 when there is no object or no tag.
        case WM_USER + 5:
            if (kind != kCheckBox)
                return false;
            result = -1;
            if (c && c->m_tag) {
                c->OnCommand();
                result = 1;
            }
            return true;
        default:
            return false;
        }
    });
}

// ---- the combo box ----

thread_local bool g_comboEdited = false;   // shared by all combo boxes of the thread
thread_local bool g_comboResizing = false; // WM_SIZE reentrancy

// Includes the terminator, so window_text returns at most 79 characters with it.
constexpr int kComboTextSize = 80;
// The height of a drop-down combo box covers its list as well as the closed box, hence far more
// than one line.
constexpr int kDroppedHeight = 150;

// Fill rewrites the list from the tag's choice, and Refresh decides whether that is needed.
// Entries are found again by their text, because filters can leave choices out and a list index is
// then not a choice index.
class SDKComboBoxC : public SDKControlC {
public:
    // Not while its list is dropped down.
    bool Refreshes() override { return m_refreshAllowed && m_tag; }
    void Conceal() override;
    void Refresh() override;
    void Fill();
    // The value -1 stands for a filter that was not given.
    bool HasFilter() const { return m_filter1 != -1 || m_filter2 != -1; }
    std::string ItemText(const char *text) { return control_item_text(this, text); }

    // False from CBN_DROPDOWN until the list is closed or an entry taken, so that an update in
    // between does not rebuild the list under the user.
    bool m_refreshAllowed = true;
    // The whole parts of the first and last choice as the last refresh saw them. They reveal a
    // changed range whose number of entries stayed the same.
    LONG m_firstItem = -1;
    LONG m_lastItem = -1;
    // Set when the window text has no '%'. Such a box offers its list alone, while one with
    // filters can also be typed into.
    bool m_listOnly = true;
    LRESULT m_picked = CB_ERR; // the entry CBN_SELENDOK set while the list was down
};

// Catches a thrown status and reports it, so callers carry on with whatever the list holds by
// then.
void SDKComboBoxC::Fill()
{
    try {
        SDKChoiceHolderC holder;
        m_tag->GetChoice(holder);
        SDKChoiceAnyC &choice = holder.Ref();
        LONG n = choice.GetCount();
        SendMessageA(m_child, CB_RESETCONTENT, 0, 0);
        for (LONG i = 0; i < n; ++i)
            if (control_listed(this, choice, i, n))
                SendMessageA(m_child, CB_ADDSTRING, 0, LPARAM(ItemText(m_tag->GetChoiceText(i, LONG(m_mask))).c_str()));
        std::string value = ItemText(m_tag->GetValueText(0, LONG(m_mask)));
        // Searching from -1 covers the whole list. A value that a filter left out is not found,
        // and then its text is put into the edit field instead of selecting an entry.
        LRESULT found = SendMessageA(m_child, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.c_str()));
        if (found != CB_ERR)
            SendMessageA(m_child, CB_SETCURSEL, WPARAM(found), 0);
        else
            SetWindowTextA(m_child, value.c_str());
    } catch (LONG status) {
        SDKReportError(m_driver, status);
    }
}

// Hidden once, at the first refresh or while it shows.
void SDKComboBoxC::Conceal()
{
    if (IsWindowVisible(m_child) || m_firstUpdate)
        control_show(this, false);
}

// Works out whether the list is out of date, refills it if so, then sets the selection and the
// enabled state. The focus is read first, before showing the window.
void SDKComboBoxC::Refresh()
{
    HWND focus = GetFocus();
    SDKChoiceHolderC holder;
    m_tag->GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    LONG n = choice.GetCount();
    LONG entries = LONG(SendMessageA(m_child, CB_GETCOUNT, 0, 0));
    bool rebuild = false;
    if (!IsWindowVisible(m_child)) {
        control_show(this, true);
        rebuild = entries != n;
    }
    // With update cause 0, a box that has the focus keeps its contents, so that text being typed
    // is not replaced by the tag's value.
    if (m_driver->m_updateCause == 0 && focus && (focus == m_child || IsChild(m_child, focus)))
        return;
    if (bool(IsWindowEnabled(m_child)) != m_tag->IsEnabled())
        rebuild = true;
    WORD type = m_tag->GetType();
    // Comparing the ends catches a range that moved without changing its count: 1 to 5 becoming 2
    // to 6 still has five entries, but the first differs.
    if (type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG || type == TIFF_RATIONAL) {
        LONG first = control_whole_item(m_tag, choice, SDK_CHOICE_FIRST);
        LONG last = control_whole_item(m_tag, choice, SDK_CHOICE_LAST);
        if (first != m_firstItem || last != m_lastItem)
            rebuild = true;
        m_firstItem = first;
        m_lastItem = last;
    }
    std::string value = ItemText(m_tag->GetValueText(0, LONG(m_mask)));
    LRESULT found = SendMessageA(m_child, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.c_str()));
    LRESULT selection = SendMessageA(m_child, CB_GETCURSEL, 0, 0);
    if (found == CB_ERR || rebuild) {
        // A typed value may be missing from the list. If the box already shows it and the list is
        // otherwise current, refilling would gain nothing.
        bool keep = window_text(m_child, kComboTextSize) == value && !rebuild && entries == n;
        if (!keep) {
            Fill();
            found = SendMessageA(m_child, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.c_str()));
        }
    }
    if (found != CB_ERR && found != selection)
        SendMessageA(m_child, CB_SETCURSEL, WPARAM(found), 0);
    bool enable = control_may_enable(this);
    // A first text beginning with '1' asks a list-only box to be disabled when it offers fewer
    // than two entries: "Name,1" with a single entry is shown but cannot be opened.
    if (m_listOnly && !m_firstText.empty() && m_firstText[0] == '1' && SendMessageA(m_child, CB_GETCOUNT, 0, 0) < 2)
        enable = false;
    control_enable(this, enable);
    if (found != CB_ERR)
        SendMessageA(m_child, CB_SETCURSEL, WPARAM(found), 0);
}

LRESULT combo_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKComboBoxC;
    if (control_start(window, c, wParam, lParam, [&] {
            // The combo style has to be fixed when the child is created, so the raw window text is
            // searched for '%' here.
            std::string text = window_text(window, kComboTextSize);
            c->m_listOnly = text.find('%') == std::string::npos;
            // The two lowest style bits select the kind of combo box. They are cleared first, as a
            // template's own choice would otherwise mix with the one made here.
            DWORD style = (DWORD(cs->style) & ~DWORD(WS_DISABLED | 0x3)) | WS_CHILD | WS_VISIBLE | WS_VSCROLL |
                          WS_TABSTOP | (c->m_listOnly ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
            c->m_child = CreateWindowExA(0, "COMBOBOX", "", style, 0, 0, cs->cx + 3, cs->cy, window, nullptr,
                                         SDKModuleHandle(), nullptr);
        }) == -1)
        return -1;
    c->Fill();
    if (c->m_tag) {
        SetWindowTextA(c->m_child, c->ItemText(c->m_tag->GetValueText(0, LONG(c->m_mask))).c_str());
        if (!c->m_tag->IsVisible())
            control_show(c, false);
    }
    // Set again so that the next Update counts as the first one, in which Conceal hides the
    // control even if its child is not visible.
    c->m_firstUpdate = true;
    return 0;
}

// The selected entry's text (after "] " in the tag-debug form) into the tag.
// One pick sends CBN_SELENDOK and then CBN_CLOSEUP: the entry that the first
// set is not set again, so that a pick applies its value once.
void combo_take_selection(SDKComboBoxC *c, WORD code)
{
    c->m_refreshAllowed = true;
    LRESULT index = SendMessageA(c->m_child, CB_GETCURSEL, 0, 0);
    // Picking entry 3 sends CBN_SELENDOK, which sets the value and stores 3; CBN_CLOSEUP then
    // finds 3 again and skips it. The stored index is cleared at the close, so it does not carry
    // over to a later pick.
    bool again = code == CBN_CLOSEUP && index != CB_ERR && index == c->m_picked;
    c->m_picked = code == CBN_SELENDOK ? index : CB_ERR;
    if (index != CB_ERR && !again) {
        LRESULT length = SendMessageA(c->m_child, CB_GETLBTEXTLEN, WPARAM(index), 0);
        if (length >= 0 && length < 1024) {
            // CB_GETLBTEXT also writes a terminator, so the buffer is one character longer than
            // the text and is cut back afterwards.
            std::string text(size_t(length) + 1, '\0');
            SendMessageA(c->m_child, CB_GETLBTEXT, WPARAM(index), LPARAM(&text[0]));
            text.resize(size_t(length));
            c->m_tag->SetValueText(control_item_value(c, text).c_str(), LONG(c->m_mask));
        }
    }
    c->m_driver->UpdateControls(0);
}

LRESULT combo_command(HWND window, SDKComboBoxC *c, WPARAM wParam, LPARAM lParam)
{
    if (!c || !c->m_tag)
        return -1;
    switch (HIWORD(wParam)) {
    case CBN_SETFOCUS:
        g_comboEdited = false;
        break;
    case CBN_EDITCHANGE:
        g_comboEdited = true;
        break;
    case CBN_KILLFOCUS:
        // Typed text is applied when the focus leaves, and just if it was edited since the focus
        // came. The flag is cleared before the value is set, so a failure or a second loss of
        // focus does not apply the same text twice.
        if (g_comboEdited && c->HasFilter()) {
            g_comboEdited = false;
            c->m_tag->SetValueText(window_text(c->m_child, kComboTextSize).c_str(), 0);
            c->m_refreshAllowed = true;
            c->m_driver->UpdateControls(0);
        }
        break;
    // The list is refilled before refreshes are held off, so it opens with the tag's present
    // choices. Forgetting the last pick lets the same entry be chosen again.
    case CBN_DROPDOWN:
        c->Fill();
        c->m_refreshAllowed = false;
        c->m_picked = CB_ERR;
        return 0;
    case CBN_CLOSEUP:
    case CBN_SELENDOK:
        combo_take_selection(c, HIWORD(wParam));
        return 0;
    default:
        break;
    }
    return SDKControlWndProc(window, WM_COMMAND, wParam, lParam);
}

// Takes the size from the child's screen rectangle and keeps the container's position. A combo box
// settles its closed height itself from its font, so the container has to follow the child here.
void fit_container(HWND window, HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace

LRESULT CALLBACK SDKCheckBoxProc(HWND w, UINT m, WPARAM a, LPARAM b) { return value_button_proc(w, m, a, b, kCheckBox); }
LRESULT CALLBACK SDKRadioProc(HWND w, UINT m, WPARAM a, LPARAM b) { return value_button_proc(w, m, a, b, kRadio); }
LRESULT CALLBACK SDKPushButtonProc(HWND w, UINT m, WPARAM a, LPARAM b)
{
    return value_button_proc(w, m, a, b, kPushButton);
}

LRESULT CALLBACK SDKComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *c = static_cast<SDKComboBoxC *>(SDKControlOf(window));
    SDKFlagScopeC<bool> resizing(g_comboResizing); // a throw leaves it as it was
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        switch (message) {
        case WM_CREATE:
            result = combo_create(window, wParam, lParam);
            return true;
        case WM_COMMAND:
            result = combo_command(window, c, wParam, lParam);
            return true;
        // A start of -1 removes the selection, which a combo box tends to put over its edit text
        // when it is resized.
        case WM_WINDOWPOSCHANGED:
            if (c && c->HasFilter())
                SendMessageA(c->m_child, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
            return false;
        case WM_SETFONT:
            // The base procedure has to pass the font to the child first, since the new font
            // changes the child's height.
            result = SDKControlWndProc(window, message, wParam, lParam);
            if (c && c->m_child)
                fit_container(window, c->m_child);
            return true;
        case WM_SIZE:
            if (wParam != SIZE_RESTORED || !c || !c->m_child)
                return false;
            // fit_container resizes this window and so sends WM_SIZE here again. The flag stops
            // that inner message from moving the child once more.
            if (!g_comboResizing) {
                g_comboResizing = true;
                MoveWindow(c->m_child, 0, 0, LOWORD(lParam), kDroppedHeight, TRUE);
                fit_container(window, c->m_child);
                g_comboResizing = false;
            }
            return true;
        default:
            return false;
        }
    });
}
