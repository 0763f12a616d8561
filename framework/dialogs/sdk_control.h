// SDKControlC: the base of every custom dialog control. A control is a
// container window of a registered class (made by the dialog manager from the
// template), a standard child window filling it, and this object, stored as
// the container's user data and listed in the driver's live controls
// (newest first). The window text binds the control to a tag by name.
// Update is the one refresh frame; each class fills in Refresh (and Conceal
// where it hides its windows its own way).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class SDKDriverBaseC;
class SDKTagBaseC;

class SDKControlC {
public:
    SDKControlC() = default;
    SDKControlC(const SDKControlC &) = delete;
    SDKControlC &operator=(const SDKControlC &) = delete;

    // ---- the virtual operations, in slot order ----
    // Refreshes the windows from the tag: nothing while Refreshes() is false,
    // Conceal() while the tag is not visible, else Refresh(). A thrown status
    // is reported for the driver; nothing leaves.
    virtual void Update();
    virtual ~SDKControlC() = default;
    // Splits a window text (modified in place) into tag name, filters, mask and texts.
    virtual void ParseText(char *text);
    // Whether the tag's current choice allows the value that the text names.
    virtual bool IsValueValid(const char *text);
    virtual void OnCommand() {}
    virtual bool HandlesEnter() { return false; }
    // The version of comctl32 (read once per process); false for 0.0.
    virtual bool GetFileVersion(const char *file, DWORD *major, DWORD *minor);
    virtual bool FileVersionAtLeast(const char *file, DWORD major, DWORD minor);
    // After skipping `count` fields ending in `separator`: the next '<', or null.
    virtual const char *NextField(const char *text, int count, char separator);

    // ---- what the driver's control list asks ----
    virtual HWND GetWindow() { return m_child; }
    virtual WORD GetTagID();

    // ---- the parts of Update ----
    // Whether Update does anything: by default only with a tag.
    virtual bool Refreshes() { return m_tag != nullptr; }
    // Hides the control for a tag that is not visible: by default the child
    // and the container, disabled.
    virtual void Conceal();
    // The class's refresh for a visible tag (or without a tag, where the
    // class refreshes without one); nothing by default (the timer, the
    // preview button).
    virtual void Refresh() {}

    // ---- fields ----
    HFONT m_font = nullptr;
    HWND m_container = nullptr; // the window of the control's class
    HWND m_child = nullptr;     // the standard window filling it
    std::string m_tagName;
    std::string m_firstText;
    std::string m_secondText;
    bool m_hasFirstText = false;
    bool m_hasSecondText = false;
    DWORD m_mask = 0;
    LONG m_filter1 = -1;
    LONG m_filter2 = -1;
    bool m_firstUpdate = true; // until the first Update has run
    bool m_hidden = false; // hidden by its refresh (control_show)
    SDKTagBaseC *m_tag = nullptr;
    SDKDriverBaseC *m_driver = nullptr;
};

// The shared window procedure of every control class.
LRESULT CALLBACK SDKControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The control object of a container window (null when none is stored).
SDKControlC *SDKControlOf(HWND container);

// The registry of the control window classes: constructing registers the 21
// classes for the driver module, destroying unregisters them.
class SDKControlClasses {
public:
    SDKControlClasses();
    ~SDKControlClasses();
    SDKControlClasses(const SDKControlClasses &) = delete;
    SDKControlClasses &operator=(const SDKControlClasses &) = delete;
};

// Test seam: while `names` is set, every class the engine registers is
// appended to it, in the order of registration (null stops recording).
void SDKControlClassesTestRecord(std::vector<std::string> *names);

// The frame animation window class: WM_USER+60 sets its frames (wParam the
// count, lParam the list of packed bitmaps, which must outlive the window).
constexpr const char *SDK_ANIMATE_CLASS = "PixAnimateCtrlNew";
// The frame an animation window shows (-1 for another window).
LONG PixAnimateTestFrame(HWND animation);

// The driver whose dialog is being made on this thread (null when none):
// new controls take it, since the dialog's own window data is not set yet
// when they are created. Each runner and each nested open makes its own
// driver the current one for its scope and puts the one before it back,
// so that a dialog binds to the driver that opened it, whatever dialog
// another driver ran in between. The scope also keeps the first status that
// failed the creation of one of the dialog's controls: why the dialog
// could not be made.
SDKDriverBaseC *SDKCurrentDialogDriver();
class SDKDialogDriverScopeC {
public:
    explicit SDKDialogDriverScopeC(SDKDriverBaseC *driver);
    ~SDKDialogDriverScopeC();
    SDKDialogDriverScopeC(const SDKDialogDriverScopeC &) = delete;
    SDKDialogDriverScopeC &operator=(const SDKDialogDriverScopeC &) = delete;

    SDKDriverBaseC *Driver() const { return m_driver; }
    LONG Failure() const { return m_failure; }
    // Notes the status that fails a control's creation in the innermost
    // scope of this thread (nothing outside a scope).
    static void NoteFailure(LONG status);

private:
    SDKDriverBaseC *m_driver;
    SDKDialogDriverScopeC *m_previous;
    LONG m_failure = 0;
};

// Number parsing of the window texts: an optional '-' and at most 1000
// digits (decimal), at most 1000 hexadecimal digits; no overflow (the value
// stops growing at the limit of 32 bits).
LONG SDKParseDecimal(const char *text);
DWORD SDKParseHex(const char *text);

// Whether a key is held (both bits 0x8001 of the asynchronous key state).
// Tests replace the key-state reader.
typedef SHORT(WINAPI *SDKKeyStateReader)(int key);
bool SDKKeyHeld(int key);
SDKKeyStateReader SDKSetKeyStateReader(SDKKeyStateReader reader);

// Beeps of the controls; tests replace the beeper.
typedef BOOL(WINAPI *SDKBeeper)(UINT type);
void SDKBeep();
SDKBeeper SDKSetBeeper(SDKBeeper beeper);

// Test seams of the action controls: the timer's step while a scan runs
// (0: the normal 10000 ms), its process-wide flags cleared, and the shell
// "open" of a hot link (null: the shell's).
UINT SDKTimerTestSetBusyInterval(UINT milliseconds);
void SDKTimerTestReset();
typedef void (*SDKShellOpener)(const char *target);
SDKShellOpener SDKHotLinkTestSetOpener(SDKShellOpener opener);
