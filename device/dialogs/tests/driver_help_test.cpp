// Help from the installed module's dialogs: the maker's help library, and
// Windows Help without it.
#include "driver_dialogs_fixture.h"

namespace {

// ---- help ----

// WinHelpA of the installed module replaced in its import table for the
// guard's life, so that no Windows Help starts.
class WinHelpSeam {
public:
    explicit WinHelpSeam(HMODULE module)
    {
        g_calls.clear();
        // Stays null when the module does not import WinHelpA by name. Nothing is then replaced or
        // put back, and ok() lets the test stop before it could start the real Windows Help.
        m_slot = find_slot(module);
        if (m_slot)
            swap(reinterpret_cast<void *>(&record));
    }
    ~WinHelpSeam()
    {
        if (m_slot)
            swap(m_original);
    }
    bool ok() const { return m_slot != nullptr; }
    // Shared by all guards, because the replacement is called by the module without any object to
    // write to. The constructor empties it, so entries of an earlier guard do not remain.
    static std::vector<std::string> g_calls;

private:
    // The module calls this through its import slot as if it were WinHelpA, so the parameters and
    // WINAPI must match exactly, and it has to be static: a member function would expect a this
    // pointer.
    static BOOL WINAPI record(HWND window, LPCSTR file, UINT command, ULONG_PTR data)
    {
        g_calls.push_back(hex(window) + " " + (file ? file : "(null)") + " " + std::to_string(command) + " " +
                          std::to_string(data));
        return TRUE;
    }
    void swap(void *target)
    {
        DWORD old = 0;
        // The import table may lie in read-only memory, so the page is made writable for the one
        // store and then gets its former protection back.
        VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &old);
        void *previous = *m_slot;
        *m_slot = target;
        VirtualProtect(m_slot, sizeof *m_slot, old, &old);
        // Only the first swap keeps the previous pointer. The destructor's swap passes m_original
        // itself, and by then it is set and stays as it is.
        if (!m_original)
            m_original = previous;
    }
    static void **find_slot(HMODULE module)
    {
        auto base = reinterpret_cast<BYTE *>(module);
        auto nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The list of imported DLLs has no count; a descriptor whose Name is 0 ends it.
        for (auto d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); d->Name; ++d) {
            if (_stricmp(reinterpret_cast<const char *>(base + d->Name), "user32.dll") != 0)
                continue;
            // Two parallel tables: the loader overwrites FirstThunk with the functions' addresses,
            // while OriginalFirstThunk still leads to their names. The index found in the first is
            // therefore the slot to patch in the second.
            auto names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + d->OriginalFirstThunk);
            auto slots = reinterpret_cast<void **>(base + d->FirstThunk);
            for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
                // An import by ordinal holds a number where the others hold an RVA; taken as an
                // address it would lead to a random place.
                if (IMAGE_SNAP_BY_ORDINAL32(names[i].u1.Ordinal))
                    continue;
                auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names[i].u1.AddressOfData);
                if (strcmp(reinterpret_cast<const char *>(byName->Name), "WinHelpA") == 0)
                    return &slots[i];
            }
        }
        return nullptr;
    }
    void **m_slot = nullptr;
    void *m_original = nullptr;
};
std::vector<std::string> WinHelpSeam::g_calls;

// Each Help button reaches nekhelp.dll with the module, the run time's
// language, the file DE550, HELP_CONTEXT and its dialog's context.
TEST_F(DriverDialogs, HelpButtonsReachTheHelpLibrary)
{
    // The test holds its own reference, so the library and its list of calls stay loaded while the
    // list is read, whatever the driver does with it.
    HMODULE nek = LoadLibraryA(CompanionInstalledPath("nekhelp.dll").c_str());
    ASSERT_NE(nek, nullptr);
    auto reset = reinterpret_cast<NEKTESTRESETPROC>(reinterpret_cast<void *>(GetProcAddress(nek, "NekTestReset")));
    auto calls = reinterpret_cast<NEKTESTCALLSPROC>(reinterpret_cast<void *>(GetProcAddress(nek, "NekTestCalls")));
    ASSERT_TRUE(reset && calls);
    // Set before the driver starts; the same number must come back in the DadSetLanguageID entry
    // of each row.
    PixLocTestSetLanguageId(1031);
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    const struct {
        const char *dialog;
        int button;
        int context;
    } rows[] = {{"SETDIALOG", IDC_SET_HELP, 101},
                {"AREADIALOG", IDC_AREA_HELP, 102},
                {"EXTENDEDDIALOG", IDC_SET_HELP, 101},
                {"EXTENDEDAREADIALOG", IDC_AREA_HELP, 102},
                {"MOREDIALOG", IDC_MORE_HELP, 103}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dialog);
        reset();
        fresh();
        HWND container = nullptr;
        auto press = [&](HWND dialog) {
            // Kept before the click, since the dialog is gone by the time the entries are
            // compared. The help library is given this control's handle, not the dialog's.
            container = GetDlgItem(dialog, row.button);
            click(dialog, row.button);
        };
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name == row.dialog)
                press(dialog);
            // The extended dialog is modeless and stays open for the code below, which may first
            // open the area dialog from it.
            if (name != "EXTENDEDDIALOG")
                PressButton(dialog, IDCANCEL);
        });
        std::string name = row.dialog;
        if (name == "EXTENDEDDIALOG" || name == "EXTENDEDAREADIALOG") {
            ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
            ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
            ASSERT_NE(record.window, nullptr);
            DialogHarness::Pump(200);
            if (name == "EXTENDEDAREADIALOG")
                click(record.window, IDC_SET_AREA);
            SendMessageA(record.window, WM_COMMAND, IDCANCEL, 0);
        } else {
            s.call(name == "SETDIALOG" ? PIX_DRV_SET_DIALOG : name == "AREADIALOG" ? PIX_DRV_AREA_DIALOG
                                                                                    : PIX_DRV_SET_MORE,
                   0, 0);
        }
        ASSERT_NE(container, nullptr);
        std::vector<std::string> seen;
        // Without a buffer the function gives the number of entries; with one it copies the entry
        // of that index.
        for (LONG i = 0, n = calls(0, nullptr, 0); i < n; ++i) {
            char entry[512] = {0};
            calls(i, entry, sizeof entry);
            seen.push_back(entry);
        }
        // Exactly these three entries, in this order: the module and the language are set before
        // help is asked for. For the More dialog the last one ends in "DE550 1 103", where 1 is
        // HELP_CONTEXT.
        EXPECT_EQ(seen, (std::vector<std::string>{"DadSetModuleHandle " + hex(s.m.handle()), "DadSetLanguageID 1031",
                                                  "DadHelpA " + hex(container) + " DE550 1 " +
                                                      std::to_string(row.context)}));
        expect_no_boxes();
    }
    reset();
    FreeLibrary(nek);
}

// Without the help library anywhere, the same context goes to Windows Help.
TEST_F(DriverDialogs, HelpWithoutTheLibraryGoesToWindowsHelp)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // Declared after the driver and so destroyed before it: the import slot is put back while the
    // module is still loaded.
    WinHelpSeam seam(s.m.handle());
    ASSERT_TRUE(seam.ok());
    const std::string nowhere = temp_folder() + "no such folder";
    RegistryValueGuard library(kSharedKey, "nekhelp.dll"), folder(kSharedKey, nullptr),
        programs(kWindowsKey, "ProgramFilesDir"), common(kWindowsKey, "CommonFilesDir");
    HWND container = nullptr;
    harness.SetScript([&](HWND dialog, const std::string &) {
        // The values change only once the dialog is open, just before the click, so the dialog
        // starts with the real settings and the search for the library meets the changed ones.
        library.remove();
        folder.set(nowhere);
        programs.set(nowhere);
        common.set(nowhere);
        container = GetDlgItem(dialog, IDC_AREA_HELP);
        click(dialog, IDC_AREA_HELP);
        PressButton(dialog, IDCANCEL);
    });
    s.call(PIX_DRV_AREA_DIALOG, 0, 0);
    ASSERT_NE(container, nullptr);
    // One call only, with the Help control's handle, the file DE550, command 1 (HELP_CONTEXT) and
    // 102, the context that the help library gets from the same dialog.
    EXPECT_EQ(WinHelpSeam::g_calls, std::vector<std::string>{hex(container) + " DE550 1 102"});
    EXPECT_TRUE(logged("ISISAreaHelpFunc() start"));
    EXPECT_TRUE(logged("ISISAreaHelpFunc() end"));
    expect_no_boxes();
}

} // namespace
