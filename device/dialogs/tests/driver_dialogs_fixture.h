// The driver's own dialogs in the installed module: real dialogs opened
// through PixMain on the started driver over the simulated scanner, the
// feeder's snapshot messages in the simulator's journal and the callbacks'
// lines in the driver log; the installed module with its test seams.
#pragma once

#include "companion_hooks.h"
#include "dialog_harness.h"
#include "dialog_ids.h"
#include "dialog_functions.h"
#include "dialog_records.h"
#include "driver_log.h"
#include "log_lines.h"
#include "values.h"
#include "window_text.h"
#include "module_fixture.h"
#include "registry_guard.h"
#include "sti_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char *kSharedKey = "SOFTWARE\\Dezode Electronics Inc.\\Shared Files";

// Feeder journal entries of the snapshot messages.
const std::string kSaveAll = "feeder.DrvSend 0x343 0x0";
const std::string kFlushAll = "feeder.DrvSend 0x344 0x0";
const std::string kRestoreAll = "feeder.DrvSend 0x345 0x0";
// The area dialogs' own: every tag too, since a page or unit picked there
// reaches the feeder at once.
const std::string kSaveArea = kSaveAll;
const std::string kFlushArea = kFlushAll;
const std::string kRestoreArea = kRestoreAll;

inline std::string item_text(HWND dialog, int id) { return text_of(GetDlgItem(dialog, id)); }

// A click on the button inside an SDK control (runs nested dialogs inline).
inline void click(HWND dialog, int id)
{
    HWND button = ControlChild(dialog, id);
    EXPECT_NE(button, nullptr) << "control " << id;
    EXPECT_TRUE(IsWindowEnabled(button)) << "control " << id;
    SendMessageA(button, BM_CLICK, 0, 0);
}

inline bool checked(HWND dialog, int id) { return SendMessageA(ControlChild(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

inline std::string hex(const void *p)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(p)));
    return text;
}

// Every save of a tag is matched by one flush or restore of it, never
// before the save, so that the feeder's save stack ends where it began.
inline void expect_balanced(const std::vector<std::string> &snapshots)
{
    std::map<std::string, int> depth;
    for (const std::string &e : snapshots) {
        std::string tag = e.substr(e.rfind(' ') + 1);
        if (e.find(" 0x343 ") != std::string::npos)
            ++depth[tag];
        else if (e.find(" 0x340 ") == std::string::npos && --depth[tag] < 0)
            ADD_FAILURE() << "no save before " << e;
    }
    for (const auto &d : depth)
        EXPECT_EQ(d.second, 0) << "tag " << d.first;
}

// The installed module loaded afresh with a created (and started) driver
// and the module's test seams on it.
struct StartedDriver : StartedModule {
    explicit StartedDriver(bool start = true) : StartedModule(installed_driver(), start), seams(m, d)
    {
        ok = ok && seams.ok();
    }
    // The driver object, for the module's exported functions.
    SDKDriverBaseC *driver() const { return seams.driver(); }
    TestHooks seams;
};

class DriverDialogs : public InstalledModule {
protected:
    void SetUp() override
    {
        InstalledModule::SetUp();
        PixLocTestReset();
        ini_set("DE550", "WriteLog", "1");
        DeleteFileA(DriverLogPath());
    }
    void TearDown() override
    {
        PixLocTestReset();
        InstalledModule::TearDown();
    }
    // The snapshot messages of the dialogs' callbacks; the colour probe's
    // own save and restore of the format tags (258, 277), which the start's
    // mode refresh and the update rules bracket by themselves, only balanced.
    std::vector<std::string> snapshots() const
    {
        std::vector<std::string> out, probe;
        for (const std::string &e : journal("feeder.DrvSend 0x34"))
            for (const char *m : {" 0x340 ", " 0x343 ", " 0x344 ", " 0x345 "})
                if (e.find(m) != std::string::npos) {
                    bool format = e.size() > 6 && (e.compare(e.size() - 6, 6, " 0x102") == 0 ||
                                                   e.compare(e.size() - 6, 6, " 0x115") == 0);
                    (format ? probe : out).push_back(e);
                }
        expect_balanced(probe);
        return out;
    }
    std::vector<std::string> log() const { return DriverLogLines(DriverLogPath()); }
    bool logged(const std::string &line) const { return index_of(log(), line) >= 0; }
    void fresh()
    {
        hooks.clearJournal();
        DeleteFileA(DriverLogPath());
        harness.opened.clear();
    }
    void expect_no_boxes()
    {
        for (const HarnessBox &box : harness.boxes)
            ADD_FAILURE() << box.caption << ": " << box.text;
        harness.boxes.clear();
    }
};
