// The Help buttons of the driver's dialogs: the maker's help library
// nekhelp.dll from the shared-files search, else Windows Help, on the
// topic of the dialog.
#include "dialog_exports.h"

#include "companions.h"
#include "isis_runtime.h"
#include "library_binding.h"
#include "module_file.h"
#include "win_handles.h"

namespace {

enum : LONG {
    kHelpIsisMain = 0,
    kHelpIsisArea = 1,
    kHelpTwainMain = 2,
    kHelpTwainArea = 3,
    kHelpIsisMore = 4,
};

} // namespace

LONG HelpContextOf(LONG kind)
{
    // The ISIS and TWAIN variants of a dialog share a topic: kinds 0 and 2 both give 101, kinds 1
    // and 3 both give 102. Only the More dialog's kind 4 stands alone.
    switch (kind) {
    case kHelpIsisMain:
    case kHelpTwainMain:
        return 101;
    case kHelpIsisArea:
    case kHelpTwainArea:
        return 102;
    case kHelpIsisMore:
        return 103;
    default:
        return 0;
    }
}

// The library is loaded and freed within the call; answers 0.
LONG ShowHelp(SDKDriverBaseC *, HWND window, LONG kind)
{
    SDKLibraryC library(LoadSharedLibrary("nekhelp.dll"));
    if (library) {
        // Both set-up calls come before the help call, and each is skipped when the library lacks
        // that export.
        if (auto setModule = library.Proc<DADSETMODULEHANDLEPROC>("DadSetModuleHandle"))
            setModule(DadModuleInstance());
        if (auto setLanguage = library.Proc<DADSETLANGUAGEIDPROC>("DadSetLanguageID"))
            setLanguage(WORD(PixLocLanguageId()));
    }
    // A kind outside 0 to 4 is not refused here: it goes on as context 0.
    ULONG_PTR context = ULONG_PTR(HelpContextOf(kind));
    char file[MAX_PATH] = {0};
    SDKModuleBaseName(DadModuleInstance(), file, sizeof file);
    // Windows Help is used only when the library did not load. A library that loads but has no
    // DadHelpA shows nothing, and the answer is still 0.
    if (!library)
        WinHelpA(window, file, HELP_CONTEXT, context);
    else if (auto help = library.Proc<DADHELPAPROC>("DadHelpA"))
        help(window, file, HELP_CONTEXT, context);
    return 0;
}

namespace {

LONG help_button(SDKDriverBaseC *driver, HWND window, const char *name, LONG kind)
{
    // The final true lets the body run with a null driver, which ShowHelp can take because it
    // ignores that argument. The lambda may capture by reference since DadDialogExport runs it
    // before returning.
    return DadDialogExport(
        driver, name,
        [&](SDK_DRIVERC *d) {
            ShowHelp(d, window, kind);
            return 0;
        },
        true);
}

} // namespace

extern "C" LONG WINAPI ISISMainHelpFunc(SDKDriverBaseC *driver, HWND window)
{
    return help_button(driver, window, "ISISMainHelpFunc()", kHelpIsisMain);
}

extern "C" LONG WINAPI ISISAreaHelpFunc(SDKDriverBaseC *driver, HWND window)
{
    return help_button(driver, window, "ISISAreaHelpFunc()", kHelpIsisArea);
}

extern "C" LONG WINAPI TwainMainHelpFunc(SDKDriverBaseC *driver, HWND window)
{
    return help_button(driver, window, "TwainMainHelpFunc()", kHelpTwainMain);
}

extern "C" LONG WINAPI TwainAreaHelpFunc(SDKDriverBaseC *driver, HWND window)
{
    return help_button(driver, window, "TwainAreaHelpFunc()", kHelpTwainArea);
}

extern "C" LONG WINAPI ISISMoreHelpFunc(SDKDriverBaseC *driver, HWND window)
{
    return help_button(driver, window, "ISISMoreHelpFunc()", kHelpIsisMore);
}
