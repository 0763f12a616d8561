// The installed PIXIP.PXN of the ISIS folder (the file its COM registration
// names) with its hooks, COM on the test thread, and pictures of windows.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaded_module.h"
#include "pixip.h"
#include "pixip_hooks.h"
#include "tests/hook_journal.h"

using Lines = std::vector<std::string>;

inline std::string pixip_path()
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" PIXIP_FOLDER "\\" PIXIP_MODULE;
}

class PixipModule : public LoadedModule {
public:
    PixipModule() : LoadedModule(pixip_path()) {}

    void reset() const { proc<PixIpTestResetProc>("PixIpTestReset")(); }
    LONG live() const { return proc<PixIpTestLiveObjectsProc>("PixIpTestLiveObjects")(); }
    Lines journal() const { return hook_journal(proc<PixIpTestJournalProc>("PixIpTestJournal")); }
};

// COM on the calling thread for the life of the object.
class ComScope {
public:
    ComScope() : hr_(CoInitialize(nullptr)) {}
    ~ComScope()
    {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT hr_;
};

// Saves a picture of a window as a PNG file in the program's "dialogs" folder.
bool save_window_png(HWND window, const std::string &name);
