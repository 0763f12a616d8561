// The built module loaded from its installed folder: exports, lifecycle and
// the default table.
#include "companions.h"
#include "dialog_harness.h"
#include "dialog_ids.h"
#include "dialog_records.h"
#include "module_fixture.h"
#include "registry_guard.h"

namespace {

// Drives the driver module through its exported entries and checks the answers, the dialogs that
// open and the calls that reach the simulator or the default handler. The first two tests load the
// module by its bare name without a fixture; the others use the installed driver under
// InstalledModule, which resets the hooks and sets the device selection before each test. Tests
// that need a running driver create it first and then start it. Dialogs are closed from inside by
// the harness, whose script runs while the call that opened the dialog is still under way.
typedef LONG(WINAPI *MINIDRVPROC)(LPVOID handle, WORD message, LONG lParam1, LONG lParam2);

TEST(Module, ExportsItsEntriesByName)
{
    LoadedModule m("DE550.pxn");
    ASSERT_NE(m.handle(), nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(m.handle(), "PixMain"), nullptr);
    EXPECT_NE(GetProcAddress(m.handle(), "SDKMiniDrv"), nullptr);
    // A 32-bit WINAPI function with four 4-byte arguments gets the suffix @16. GetProcAddress
    // matches names exactly, so a host asking for the plain name finds it only if the export is
    // undecorated.
    EXPECT_EQ(GetProcAddress(m.handle(), "_PixMain@16"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle(), "PixMain@16"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle(), "SDKMiniDrv@16"), nullptr);
    EXPECT_NE(GetProcAddress(m.handle(), "SDKDialogFunc"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle(), "SDKDialogFunc@16"), nullptr);
}

TEST(Module, CreatesAndEndsADriver)
{
    LoadedModule m("DE550.pxn");
    ASSERT_NE(m.handle(), nullptr);
    auto pixMain = m.proc<PIXMAINPROC>("PixMain");
    ASSERT_NE(pixMain, nullptr);
    DWORD record[4] = {0, 0x22222222, 0, 0x44444444};
    ASSERT_EQ(pixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), 0);
    // The new driver's block comes back in the third element of the record, and later messages
    // pass it as their handle.
    auto *block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 540);
    EXPECT_NE(block->driver, nullptr);
    EXPECT_EQ(pixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
}

TEST_F(InstalledModule, MiniDriverAnswersTheInstanceAndPassesTheRest)
{
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr) << installed_driver();
    auto mini = m.proc<MINIDRVPROC>("SDKMiniDrv");
    ASSERT_NE(mini, nullptr);
    HMODULE instance = nullptr;
    EXPECT_EQ(mini(reinterpret_cast<LPVOID>(0x55), PIX_DRV_GETINST, 0, ptr(&instance)), 0);
    EXPECT_EQ(instance, m.handle());
    EXPECT_EQ(mini(nullptr, PIX_DRV_GETINST, 0, 0), PIX_ERR_BAD_PARAMETER) << "no place for the answer";
    EXPECT_EQ(PixTestDefaultCalls(0, nullptr), 0) << "neither reached the default handler";

    // An unusual status, so that getting it back shows that the default handler's answer is
    // returned unchanged. The handle 0x55 points to no driver block; it must arrive as the same
    // value, like the message and both parameters.
    PixTestSetDefaultStatus(-4501);
    EXPECT_EQ(mini(reinterpret_cast<LPVOID>(0x55), PIX_TAG_GET_LONG, 0x10500, 0x1234), -4501);
    ASSERT_EQ(PixTestDefaultCalls(0, nullptr), 1);
    PixTestDefaultCall c = {};
    PixTestDefaultCalls(0, &c);
    EXPECT_EQ(c.handle, reinterpret_cast<LPVOID>(0x55));
    EXPECT_EQ(c.message, DWORD(PIX_TAG_GET_LONG));
    EXPECT_EQ(c.lParam1, 0x10500);
    EXPECT_EQ(c.lParam2, 0x1234);
}

// The library may rewrite the default table once, for the first driver of
// the loaded module that asks.
TEST_F(InstalledModule, DefaultTableIsOfferedToTheLibraryOnce)
{
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr);
    {
        ModuleDriver first(m);
        ASSERT_EQ(first.create(), 0);
        ASSERT_EQ(first.start(), 0);
    }
    // The order is that of the requests, not numeric: -1, then 1000, with 999 as the last of 141.
    auto asked = journal("GetSDKDef ");
    ASSERT_EQ(asked.size(), 141u);
    EXPECT_EQ(asked.front(), "GetSDKDef -1") << "the group row first";
    EXPECT_EQ(asked[1], "GetSDKDef 1000");
    EXPECT_EQ(asked.back(), "GetSDKDef 999");
    // Drops the first driver's requests, so that any entry found below comes from the second one.
    // The module stays loaded in between, because the table is offered once per load and not once
    // per driver.
    hooks.clearJournal();
    ModuleDriver second(m);
    ASSERT_EQ(second.create(), 0);
    ASSERT_EQ(second.start(), 0);
    EXPECT_TRUE(journal("GetSDKDef ").empty());
}

TEST_F(InstalledModule, StartFailsWithoutTheHostApplicationLibrary)
{
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr);
    ModuleDriver d(m);
    ASSERT_EQ(d.create(), 0);
    {
        // The driver is created before these values change, so only its start meets them. The
        // library's own entry, the key's default value and both program folders are all
        // redirected, leaving none of them to lead to an installed copy. The driver is also ended
        // before the guards go out of scope.
        const char *windows = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
        RegistryValueGuard named(DAD_SHARED_FILES_KEY, "ZOVEDAVO.dll");
        RegistryValueGuard folder(DAD_SHARED_FILES_KEY, nullptr);
        RegistryValueGuard programs(windows, "ProgramFilesDir");
        RegistryValueGuard common(windows, "CommonFilesDir");
        named.set("C:\\nowhere\\ZOVEDAVO.dll");
        folder.set("C:\\nowhere");
        programs.set("C:\\nowhere");
        common.set("C:\\nowhere");
        EXPECT_EQ(d.start(), LONG(0xEEAF0000));
        d.end();
    }
}

} // namespace

// Each dialog message opens its template in the installed driver; the
// harness saves it and cancels it.
TEST_F(InstalledModule, DialogMessagesOpenTheirTemplates)
{
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr);
    ModuleDriver d(m);
    ASSERT_EQ(d.create(), 0);
    ASSERT_EQ(d.start(), 0);
    const struct {
        DWORD message;
        const char *name;
    } rows[] = {
        {PIX_DRV_SET_DIALOG, "SETDIALOG"}, {PIX_DRV_ABOUT_DIALOG, "ABOUTDIALOG"},
        {PIX_DRV_CONFIGURE, "CONFIGUREDIALOG"}, {PIX_DRV_SET_MORE, "MOREDIALOG"},
        {PIX_DRV_AREA_DIALOG, "AREADIALOG"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Emptied for each row, since the comparison below expects exactly one template and would
        // also see those of earlier rows.
        harness.opened.clear();
        harness.boxes.clear();
        d.pixMain(d.block, r.message, 0, 0);
        EXPECT_EQ(harness.opened, std::vector<std::string>{r.name});
        for (const HarnessBox &box : harness.boxes)
            ADD_FAILURE() << box.caption << ": " << box.text;
    }
    // The modeless dialog stays open until its Cancel.
    ExtendedDialogRecord record = {};
    harness.opened.clear();
    // This call returns with the dialog still open, and the record's window is cleared when it
    // closes, so the record has to outlive the dialog.
    EXPECT_EQ(d.pixMain(d.block, PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    ASSERT_NE(record.window, nullptr);
    EXPECT_TRUE(IsWindowVisible(record.window));
    // Messages have to be dispatched here for the harness's Cancel to take effect, which is why
    // visibility is checked before this call and the cleared window after it.
    DialogHarness::Pump(500);
    EXPECT_EQ(harness.opened, std::vector<std::string>{"EXTENDEDDIALOG"});
    EXPECT_EQ(record.window, nullptr); // the harness pressed Cancel; the callback is missing (0)
}

namespace {

LONG tag_long(ModuleDriver &d, WORD tag)
{
    // A value that no check here expects, so an answer that was never written cannot pass for a
    // count of 0 or 1.
    LONG value = -99;
    EXPECT_EQ(d.pixMain(d.block, PIX_TAG_GET_LONG, LONG(tag), ptr(&value)), 0);
    return value;
}

HWND image_in(HWND dialog)
{
    // Null when the preview control has no child window of this class, which is how the test tells
    // an empty preview from a live one.
    return FindWindowExA(GetDlgItem(dialog, IDC_AREA_PREVIEW), nullptr, "SDKPrevImg", nullptr);
}

} // namespace

// The installed driver's area dialog: without the preview flag it ends at
// the preview's left edge and the preview stays empty; with it the image is
// live, and a window count raised while it is open (as the preview adds a
// window) is back as it was after Cancel, in the feeder too.
TEST_F(InstalledModule, AreaPreviewAndACancelledNewWindow)
{
    ASSERT_EQ(hooks.setWindowCounts(1, 2, 0, 2), 0);
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr);
    ModuleDriver d(m);
    ASSERT_EQ(d.create(), 0);
    ASSERT_EQ(d.start(), 0);
    // These start values would fail the checks below: 0 differs from -1, and the image handle is
    // not null. The checks therefore pass only if the script ran and overwrote them.
    LONG right = 0, left = -1;
    HWND emptyImage = HWND(1);
    // The script writes to the test's locals by reference and must press Cancel itself, since it
    // takes the place of the fixture's cancelling script. Both rectangles are in screen
    // coordinates, so their edges compare directly.
    harness.SetScript([&](HWND dialog, const std::string &) {
        RECT r = {}, p = {};
        GetWindowRect(dialog, &r);
        GetWindowRect(GetDlgItem(dialog, IDC_AREA_PREVIEW), &p);
        right = r.right;
        left = p.left;
        emptyImage = image_in(dialog);
        PressButton(dialog, IDCANCEL);
    });
    d.pixMain(d.block, PIX_DRV_AREA_DIALOG, 0, 0);
    EXPECT_EQ(right, left);
    EXPECT_EQ(emptyImage, nullptr);

    LONG during = -1;
    HWND liveImage = nullptr;
    harness.SetScript([&](HWND dialog, const std::string &) {
        liveImage = image_in(dialog);
        // Raises tag 1707 while the dialog is open and reads it back before Cancel: it is 1 here
        // and must be 0 again once the dialog call has returned. Reading it only afterwards could
        // not tell a restored count from one that was never set.
        EXPECT_EQ(d.pixMain(d.block, PIX_TAG_SET_LONG, 1707, 1), 0);
        during = tag_long(d, 1707);
        PressButton(dialog, IDCANCEL);
    });
    d.pixMain(d.block, PIX_DRV_AREA_DIALOG, 0, PIX_DRV_SET_DIALOG_AREAPREVIEW);
    EXPECT_NE(liveImage, nullptr);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(tag_long(d, 1707), 0);
    EXPECT_EQ(tag_long(d, 1708), 1);
}
