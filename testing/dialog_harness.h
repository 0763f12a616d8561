// The user of the dialogs under test: a script that runs inside the modal
// loop (a thread timer) once each dialog is up, a watchdog that cancels a
// dialog left open, the message boxes of the driver recorded and answered,
// beeps counted, and each dialog saved as a PNG into build/screenshots.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct HarnessBox {
    std::string caption;
    std::string text;
};

class DialogHarness {
public:
    typedef std::function<void(HWND dialog, const std::string &name)> Script;

    // Installs the hooks on this thread; `script` runs once per dialog.
    explicit DialogHarness(Script script);
    ~DialogHarness();
    DialogHarness(const DialogHarness &) = delete;
    DialogHarness &operator=(const DialogHarness &) = delete;

    void SetScript(Script script) { m_script = std::move(script); }
    Script script() const { return m_script; }

    // Pumps messages for a while (for modeless dialogs).
    static void Pump(DWORD milliseconds);
    // Runs `step` from the dialog's own message loop after `milliseconds`,
    // so that posted keys have passed the dialog manager first.
    void Later(DWORD milliseconds, std::function<void()> step);
    // A dialog the test keeps open on purpose (a modeless one it closes
    // itself): the watchdog leaves it alone.
    void KeepOpen(HWND dialog);
    // Runs `step` from the dialogs' loop once `ready` answers true, asking
    // every 200 ms, at most `tries` times (then `step` runs all the same).
    void When(std::function<bool()> ready, std::function<void()> step, int tries = 50);

    std::vector<std::string> opened; // template names, in order
    std::vector<HarnessBox> boxes;   // message boxes shown
    int leftOpen = 0;                // dialogs the watchdog cancelled
    int beeps = 0;
    // The button that answers a message box (null: OK).
    std::function<int(const HarnessBox &box)> answer;

private:
    Script m_script;
};

// The active harness (null when none).
DialogHarness *CurrentHarness();

// Presses a dialog button the way a user's click does.
void PressButton(HWND dialog, int id);
// The template name of one of the driver's dialogs ("" when unknown).
std::string DialogName(HWND dialog);
// Saves a picture of a dialog as build/screenshots/<test>-<name>.png.
void SaveDialogPng(HWND dialog, const std::string &name);
// The container's child of a control with that id.
HWND ControlChild(HWND dialog, int id);
// The entry of a combo control (SDKComboBox) that shows `text`, picked as a
// user picks it; false when the combo has no such entry.
bool PickComboText(HWND dialog, int id, const std::string &text);
// The text of the entry that a combo control shows ("" for none).
std::string ComboText(HWND dialog, int id);

// The dialog engine's window classes (its 21 control classes and the
// animation class), each tried by creating a window of it for `module`:
// the names of those that could be created (the window is destroyed again).
std::vector<std::string> CreatableEngineClasses(HINSTANCE module);
// The same classes that are registered for `module`, asked by name only (no
// window is made, so it may be asked also of a module that is gone).
std::vector<std::string> RegisteredEngineClasses(HINSTANCE module);

// Sets the folder the pictures go to (answers true); "" saves none. The
// harness is built once for every program, so a program built with
// de550_test's SCREENSHOTS (which defines DE550_SCREENSHOT_DIR for the
// program's own files) names its folder here, before its first test, from
// each file that includes this.
bool DialogHarnessScreenshotsTo(const char *folder);
#ifdef DE550_SCREENSHOT_DIR
[[maybe_unused]] static const bool g_dialogHarnessFolderSet = DialogHarnessScreenshotsTo(DE550_SCREENSHOT_DIR);
#endif
