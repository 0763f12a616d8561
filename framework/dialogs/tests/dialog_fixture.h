// The engine's tests: a started test driver whose dialogs a script drives
// (set per test), the templates of dialog_templates.rc, and the button
// functions this program exports.
#pragma once

#include "selection_fixture.h"

#include "dialog_records.h"
#include "sdk_control.h"
#include "template_ids.h"
#include "window_text.h"

#include <commctrl.h>

#include <string>
#include <vector>

// What the exported button functions of this program saw.
struct ButtonCalls {
    std::vector<std::string> calls; // "plain" / "decorated" / "failing"
    SDKDriverBaseC *driver = nullptr;
    HWND button = nullptr;
};
ButtonCalls &button_calls();
// The exitcancel exports of this program that ran, by name.
std::vector<std::string> &exit_cancels();

class DialogTest : public SelectionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Started with the test model; XResolution offers 50..1200 step 25.
    void start_driver();
    // Every dialog that opens runs `script`, then nothing more happens to it.
    void script(DialogHarness::Script s) { harness->SetScript(std::move(s)); }

    std::string value(const char *tag) { return driver->Tag(tag).GetValueText(0, 0); }
    FixtureLongTag &long_tag(const char *name) { return driver->TagAs<FixtureLongTag>(name); }
};

// Texts of lists (text_of a window: window_text.h).
std::vector<std::string> combo_items(HWND combo);
std::vector<std::string> list_items(HWND list);
// A user's pick in a combo box / list box of a control (id), as the list sends it.
void pick_combo(HWND dialog, int id, const std::string &item);
void pick_list(HWND dialog, int id, const std::string &item);
// A scroll notification to a control's container.
void scroll(HWND dialog, int id, UINT message, WORD code, WORD position = 0);
