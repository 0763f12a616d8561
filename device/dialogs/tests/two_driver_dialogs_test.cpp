// Two drivers of the installed DE550.pxn in one process, each as an
// application keeps it: started on the simulated scanner with its extended
// (modeless) dialog open. The dialog engine's window classes are the
// module's: one driver's end, or a settings dialog it opens and cancels,
// leaves them to the other, and they go only once the last dialog of the
// last driver has closed. Every dialog, nested ones too, binds to the driver
// that opened it: the other's Area... and About... show its own values,
// whatever the first ran in between, and its page is its own.
#include "module_fixture.h"

#include "dialog_ids.h"
#include "dialog_records.h"
#include "host_scan.h"
#include "isis_tags.h"
#include "window_text.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kModule = "DE550.pxn";
constexpr LONG kDpi = 100;
constexpr LONG kFlatbed = 1; // DocumentPlace
constexpr LONG kInches = 1;  // Units
constexpr size_t kEngineClasses = 22; // 21 control classes and the animation's
constexpr const char *kVersionText = "Platen Module 550 ISIS Driver Version 1.0";

// One driver of the application with its extended dialog's record.
struct AppDriver {
    const char *name;
    LONG width; // ImageWidth at kDpi
    const char *widthText; // as the area dialog shows it
    HostDriver host;
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
};

// What a nested dialog showed.
struct Seen {
    std::vector<std::string> opened;
    std::string width, length;     // EXTENDEDAREADIALOG's fields
    std::string version, flatbed;  // ABOUTDIALOG's texts
};

// What the first driver does while the second's extended dialog is open.
enum class Other { kEnds, kSettingsDialog };

struct Row {
    const char *name;
    bool otherModeless; // the first driver's own extended dialog is open
    Other other;
};

class TwoDriverDialogs : public InstalledModule {
protected:
    void SetUp() override
    {
        InstalledModule::SetUp();
        hooks.setPages(5, TRUE);
        ASSERT_NO_FATAL_FAILURE(start(*a));
        ASSERT_NO_FATAL_FAILURE(start(*b));
        module = GetModuleHandleA(kModule);
        ASSERT_NE(module, nullptr);
        harness.SetScript([this](HWND dialog, const std::string &name) { user(dialog, name); });
    }
    void TearDown() override
    {
        for (AppDriver *d : {a.get(), b.get()})
            if (d->record.window)
                SendMessageA(d->record.window, WM_COMMAND, IDCANCEL, 0);
        a.reset();
        b.reset();
        InstalledModule::TearDown();
    }

    // Started on the flatbed at kDpi in inches, with its own width.
    void start(AppDriver &d)
    {
        std::string error;
        ASSERT_TRUE(d.host.Load(host_installed_driver(), &error)) << error;
        ASSERT_EQ(d.host.Create(), 0);
        ASSERT_EQ(d.host.Start(), 0);
        ASSERT_EQ(d.host.SetLong(ISIS_TAG_DOCUMENT_PLACE, kFlatbed), 0);
        ASSERT_EQ(d.host.SetRational(ISIS_TAG_XRESOLUTION, kDpi, 1), 0);
        ASSERT_EQ(d.host.SetLong(ISIS_TAG_UNITS, kInches), 0);
        ASSERT_EQ(d.host.SetLong(ISIS_TAG_IMAGE_WIDTH, d.width), 0);
        LONG width = 0;
        ASSERT_EQ(d.host.GetLong(ISIS_TAG_IMAGE_WIDTH, &width), 0);
        ASSERT_EQ(width, d.width) << d.name;
    }

    // The user of the dialogs: the extended dialogs stay open, the settings
    // dialog is cancelled, the nested dialogs are read and closed.
    void user(HWND dialog, const std::string &name)
    {
        seen.opened.push_back(name);
        if (name == "EXTENDEDAREADIALOG") {
            seen.width = text_of(ControlChild(dialog, IDC_AREA_WIDTH));
            seen.length = text_of(ControlChild(dialog, IDC_AREA_LENGTH));
            PressButton(dialog, IDCANCEL);
        } else if (name == "ABOUTDIALOG") {
            seen.version = text_of(ControlChild(dialog, IDC_ABOUT_VERSION));
            seen.flatbed = text_of(GetDlgItem(dialog, IDC_ABOUT_FLATBED_PRODUCT));
            PressButton(dialog, IDOK);
        } else if (name != "EXTENDEDDIALOG") {
            PressButton(dialog, IDCANCEL);
        }
    }

    void open_extended(AppDriver &d)
    {
        ASSERT_EQ(d.host.Call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&d.record)), 0) << d.name;
        ASSERT_NE(d.record.window, nullptr) << d.name << "'s extended dialog";
        harness.KeepOpen(d.record.window);
        DialogHarness::Pump(200);
    }
    void close_extended(AppDriver &d)
    {
        const HWND window = d.record.window;
        SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_FALSE(IsWindow(window)) << d.name << "'s extended dialog";
        EXPECT_EQ(d.record.window, nullptr) << d.name;
    }

    // The driver's Area... and About... in its extended dialog open and
    // show its own values; nothing else is shown; its page is its own.
    void expect_own_nested_dialogs(AppDriver &d)
    {
        SCOPED_TRACE(std::string(d.name) + "'s nested dialogs");
        ASSERT_NE(d.record.window, nullptr);
        seen = Seen();
        SendMessageA(ControlChild(d.record.window, IDC_SET_AREA), BM_CLICK, 0, 0);
        SendMessageA(ControlChild(d.record.window, IDC_SET_ABOUT), BM_CLICK, 0, 0);
        EXPECT_EQ(seen.opened, (std::vector<std::string>{"EXTENDEDAREADIALOG", "ABOUTDIALOG"}));
        EXPECT_EQ(seen.width, d.widthText) << "the area dialog's width";
        EXPECT_EQ(seen.length, "11\"") << "the area dialog's length";
        EXPECT_EQ(seen.version, kVersionText);
        std::string model;
        EXPECT_EQ(d.host.GetAscii(ISIS_TAG_SCANNER_ID, &model), 0);
        EXPECT_EQ(seen.flatbed, model) << "the flatbed's name in the About box";
        for (const HarnessBox &box : harness.boxes)
            ADD_FAILURE() << "box " << box.caption << ": " << box.text;
        harness.boxes.clear();
        expect_page(d);
    }

    // A page scanned now is the driver's own width.
    HostPage expect_page(AppDriver &d)
    {
        HostSettings settings;
        settings.pages = 1;
        HostPipe pipe;
        pipe.keepBytes = false;
        HostScanFailure failure;
        HostPage page;
        const LONG status = host_scan(
            d.host, settings, pipe,
            [&](const HostPage &p) {
                page = p;
                return true;
            },
            &failure);
        EXPECT_EQ(status, 0) << host_message_name(failure.message) << " failed with " << failure.status;
        EXPECT_EQ(page.width, d.width) << d.name << "'s page";
        return page;
    }

    void expect_classes(size_t count, const char *when)
    {
        const std::vector<std::string> classes = RegisteredEngineClasses(module);
        std::string names;
        for (const std::string &c : classes)
            names += c + " ";
        EXPECT_EQ(classes.size(), count) << when << ": " << names;
    }

    // The second driver's extended dialog open, the first's too when the
    // row says so (the first opened last: its runner ran last); the first
    // ends or opens and cancels its settings dialog. The second's classes
    // and nested dialogs stay its own, until its own dialog closes.
    void run(const Row &row)
    {
        SCOPED_TRACE(row.name);
        expect_classes(0, "before any dialog");
        ASSERT_NO_FATAL_FAILURE(open_extended(*b));
        if (row.otherModeless) {
            ASSERT_NO_FATAL_FAILURE(open_extended(*a));
        }
        expect_classes(kEngineClasses, "the dialogs open");

        if (row.other == Other::kEnds) {
            const HWND window = a->record.window;
            EXPECT_EQ(a->host.End(), 0);
            EXPECT_FALSE(window && IsWindow(window)) << "the first's extended dialog after its end";
            a->record.window = nullptr;
        } else {
            seen = Seen();
            EXPECT_EQ(a->host.Call(PIX_DRV_SET_DIALOG, 0, 0), 0);
            EXPECT_EQ(seen.opened, std::vector<std::string>{"SETDIALOG"});
        }
        expect_classes(kEngineClasses, "after the first driver's end or settings dialog");
        expect_own_nested_dialogs(*b);
        if (a->record.window) {
            expect_own_nested_dialogs(*a);
            close_extended(*a);
            expect_classes(kEngineClasses, "the second's dialog still open");
            expect_own_nested_dialogs(*b);
        }
        if (a->host.Created()) {
            expect_page(*a);
        }
        close_extended(*b);
        expect_classes(0, "after the last dialog closed");
    }

    std::unique_ptr<AppDriver> a{new AppDriver{"the first driver", 850, "8 1/2\"", {}}};
    std::unique_ptr<AppDriver> b{new AppDriver{"the second driver", 425, "4 1/4\"", {}}};
    HMODULE module = nullptr;
    Seen seen;
};

TEST_F(TwoDriverDialogs, OneEndsWithItsDialogOpen)
{
    run({"the first ends with its extended dialog open", true, Other::kEnds});
}

TEST_F(TwoDriverDialogs, OneCancelsItsSettingsDialog)
{
    run({"the first, without a dialog of its own, opens and cancels its settings dialog", false,
         Other::kSettingsDialog});
}

TEST_F(TwoDriverDialogs, OneWithItsDialogOpenCancelsItsSettingsDialog)
{
    run({"the first, with its extended dialog open, opens and cancels its settings dialog", true,
         Other::kSettingsDialog});
}

// Each extended dialog ends as its own: after the first driver's Cancel,
// the second's dialog destroyed by the application still has its end
// (its values kept, the feeder's too), so that a Cancel in its next
// extended dialog puts the feeder back: PixMain reads the resolution of
// before and the page is scanned at it.
TEST_F(TwoDriverDialogs, EachDialogEndsAsItsOwn)
{
    constexpr LONG kOnFeeder = 2; // DocumentPlace
    ASSERT_EQ(b->host.SetLong(ISIS_TAG_DOCUMENT_PLACE, kOnFeeder), 0);
    ASSERT_EQ(b->host.SetRational(ISIS_TAG_XRESOLUTION, kDpi, 1), 0);
    ASSERT_EQ(b->host.GetLong(ISIS_TAG_IMAGE_WIDTH, &b->width), 0); // the feeder's page
    ASSERT_NO_FATAL_FAILURE(open_extended(*b));
    ASSERT_NO_FATAL_FAILURE(open_extended(*a));
    close_extended(*a);
    const HWND window = b->record.window;
    DestroyWindow(window);
    EXPECT_EQ(b->record.window, nullptr) << "the second's record after the application destroyed its dialog";

    ASSERT_NO_FATAL_FAILURE(open_extended(*b));
    EXPECT_TRUE(PickComboText(b->record.window, IDC_SET_RESOLUTION, "200 dpi"));
    close_extended(*b);
    LONG numerator = 0, denominator = 0;
    EXPECT_EQ(b->host.GetRational(ISIS_TAG_XRESOLUTION, &numerator, &denominator), 0);
    EXPECT_EQ(numerator, kDpi * denominator) << "the resolution after Cancel in the next extended dialog";
    EXPECT_EQ(expect_page(*b).xres, kDpi) << "the page's resolution";
    for (const HarnessBox &box : harness.boxes)
        ADD_FAILURE() << "box " << box.caption << ": " << box.text;
}

// A text without its line end.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The system's text of a Windows error.
std::string system_text(DWORD error)
{
    char text[512] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    return trimmed(text);
}

// A nested dialog that cannot be made says why: with the preview's class
// taken away by someone else, Area... shows the "Dialog Error" box with the
// Windows error of the window that could not be made, and the dialog that
// holds the button goes on (its About... opens).
TEST_F(TwoDriverDialogs, AnAreaDialogThatCannotBeMadeSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(open_extended(*b));
    ASSERT_TRUE(UnregisterClassA("SDKPreview", module)) << "no window of the preview's class is open";
    seen = Seen();
    SendMessageA(ControlChild(b->record.window, IDC_SET_AREA), BM_CLICK, 0, 0);
    EXPECT_TRUE(seen.opened.empty());
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0].caption, "Dialog Error");
    const std::string text = trimmed(harness.boxes[0].text);
    EXPECT_EQ(text, system_text(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_NE(text, system_text(ERROR_SUCCESS));
    harness.boxes.clear();
    SendMessageA(ControlChild(b->record.window, IDC_SET_ABOUT), BM_CLICK, 0, 0);
    EXPECT_EQ(seen.opened, std::vector<std::string>{"ABOUTDIALOG"});
    EXPECT_EQ(seen.version, kVersionText);
    EXPECT_TRUE(harness.boxes.empty());
    close_extended(*b);
    expect_classes(0, "after the dialog closed");
}

} // namespace
