// A test driver that each test creates and starts itself through PixMain,
// with a scripted configure dialog, the device selection keys of setscan.ini
// and the fake device layer's journal.
#pragma once

#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "dialog_services.h"
#include "ini_file.h"
#include "isisrt_hooks.h"
#include "pix_fixture.h"
#include "pixmain.h"
#include "sdk_control.h"
#include "test_driver.h"
#include "thresholder.h"

#include <memory>
#include <string>
#include <vector>

// The user of the configure dialog: what the dialog offered and what was picked.
struct DialogScript {
    int shown = 0;
    std::string name;
    DWORD flags = 0;
    LONG answer = PIX_ERR_CANCEL;
    int pick = -1; // the Config_1 entry taken before answering (-1: none)
    std::vector<std::string> offered;
};

inline DialogScript &dialog_script()
{
    static DialogScript s;
    return s;
}

// The user of the real configure dialog: reads what Config_1's combo box
// (1100) lists, picks an entry as the list does and presses OK or Cancel.
inline void dialog_user(HWND dialog, const std::string &name)
{
    DialogScript &s = dialog_script();
    ++s.shown;
    s.name = name;
    SDKDriverBaseC *driver = SDKCurrentDialogDriver();
    s.flags = driver ? driver->m_dialogFlags : 0;
    s.offered.clear();
    HWND container = GetDlgItem(dialog, 1100);
    HWND combo = container ? GetWindow(container, GW_CHILD) : nullptr;
    LRESULT count = combo ? SendMessageA(combo, CB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        char text[300] = {0};
        if (SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) < LRESULT(sizeof text))
            SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        s.offered.push_back(text);
    }
    if (s.pick >= 0 && s.pick < count) {
        SendMessageA(combo, CB_SETCURSEL, WPARAM(s.pick), 0);
        SendMessageA(container, WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), LPARAM(combo));
    }
    PressButton(dialog, s.answer == 0 ? IDOK : IDCANCEL);
}

// A key of this program's device selection section ("<none>" when absent).
inline std::string selection_key(const char *key)
{
    char text[512] = {0};
    GetPrivateProfileStringA(test_section().c_str(), key, "<none>", text, sizeof text, SDK_SETSCAN_INI);
    return text;
}

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_driver_script() = TestDriverScript();
        dialog_script() = DialogScript();
        PixTestReset();
        PixLocTestReset();
        set_selection(nullptr, nullptr);
        harness = std::make_unique<DialogHarness>(dialog_user);
    }

    void TearDown() override
    {
        if (block) {
            EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        }
        harness.reset();
        SDKThresholderTestSetFile(nullptr);
        set_selection(nullptr, nullptr);
        EXPECT_EQ(test_driver_script().live, 0);
    }

    void create()
    {
        DWORD record[4] = {0, 0, 0, 0};
        ASSERT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), 0);
        block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
        driver = static_cast<TestDriver *>(block->driver);
    }

    LONG start() { return call(PIX_DRV_SDRIVER, 0, 0); }

    // Created and started with the model and connection in setscan.ini.
    void started(const char *model = TEST_MODEL, const char *connection = "None")
    {
        set_selection(model, connection);
        create();
        ASSERT_EQ(start(), 0);
    }

    LONG call(DWORD message, LONG lParam1, LONG lParam2) { return PixMain(block, message, lParam1, lParam2); }

    std::string ascii(WORD tag)
    {
        char text[300] = {0};
        EXPECT_EQ(call(PIX_TAG_GET_ASCII, tag_arg(tag, sizeof text - 1), ptr(text)), 0);
        return text;
    }

    // The texts of a tag's choice, through the choice messages.
    std::vector<std::string> choices(WORD tag)
    {
        WORD count = 0;
        EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(tag), ptr(&count)), 0);
        std::vector<std::string> out;
        for (WORD i = 0; i < count; ++i) {
            char text[300] = {0};
            EXPECT_EQ(call(PIX_CHOICE_GET_ASCII, tag_arg(tag, i), ptr(text)), 0);
            out.push_back(text);
        }
        return out;
    }

    std::vector<std::string> &device_calls() { return test_driver_script().deviceCalls; }

    // The calls of the fake device layer from `from` on.
    std::vector<std::string> device_calls_since(size_t from)
    {
        const std::vector<std::string> &all = device_calls();
        return std::vector<std::string>(all.begin() + long(std::min(from, all.size())), all.end());
    }

    PIXHANDLEBLOCK *block = nullptr;
    TestDriver *driver = nullptr;
    std::unique_ptr<DialogHarness> harness;
};
