// Test seams of DE550.pxn, exported as DE550TestHook* (DE550.def lists them
// apart): no ISIS application calls them. The tests of the installed module
// reach the driver through PixMain; these cover what PixMain has no message
// for: the driver object that the module's exported button functions and
// dialog callbacks take as their first argument (opaque to the caller, who
// only hands it back), and the driver's own tags that have no number (or
// whose number PixMain routes to a unit), by name. Each answers 0 or an ISIS
// status, and lets nothing escape.
#include <windows.h>

#include "driver_base.h"
#include "isis.h"
#include "msgbox.h"
#include "raise.h"
#include "safe_str.h"
#include "scan_queues.h"
#include "scan_test_seams.h"
#include "tag_base.h"
#include "test_hooks.h"

namespace {

SDKDriverBaseC *driver_of(LPVOID handle)
{
    PIXHANDLEBLOCK *block = static_cast<PIXHANDLEBLOCK *>(handle);
    return block ? static_cast<SDKDriverBaseC *>(block->driver) : nullptr;
}

// Runs `body` on the named tag of the handle's driver.
template <class Body> LONG on_tag(LPVOID handle, LPCSTR name, Body body)
{
    return SDKGuard([&]() -> LONG {
        SDKDriverBaseC *driver = driver_of(handle);
        if (!driver || !name)
            return PIX_ERR_BAD_PARAMETER;
        SDKTagBaseC *tag = driver->FindTagByNameNE(name);
        if (!tag)
            return PIX_ERR_TAG_NOT_FOUND;
        return body(*tag);
    });
}

LONG copy_text(const char *text, LPSTR out, LONG size)
{
    if (!out || size <= 0)
        return PIX_ERR_BAD_PARAMETER;
    SDKSafeStrCpy(out, text ? text : "", size_t(size));
    return 0;
}

} // namespace

// The driver object of a PixMain handle; null for a handle without one.
extern "C" SDKDriverBaseC *WINAPI DE550TestHookDriver(LPVOID handle)
{
    return driver_of(handle);
}

// A tag's value as its dialogs show it (GetValueText of element 0).
extern "C" LONG WINAPI DE550TestHookTagText(LPVOID handle, LPCSTR name, LPSTR text, LONG size)
{
    return on_tag(handle, name, [&](SDKTagBaseC &tag) { return copy_text(tag.GetValueText(0, 0), text, size); });
}

// A text tag's value as the user's side reads it (GetAsciiCheck).
extern "C" LONG WINAPI DE550TestHookTagAscii(LPVOID handle, LPCSTR name, LPSTR text, LONG size)
{
    return on_tag(handle, name, [&](SDKTagBaseC &tag) { return copy_text(tag.GetAsciiCheck(false), text, size); });
}

// A text tag set as a dialog's control sets it (SetAsciiCheck); -4501 when
// the tag refuses the text.
extern "C" LONG WINAPI DE550TestHookSetTagAscii(LPVOID handle, LPCSTR name, LPCSTR text)
{
    return on_tag(handle, name, [&](SDKTagBaseC &tag) -> LONG {
        return text && tag.SetAsciiCheck(text) ? 0 : LONG(PIX_ERR_BAD_PARAMETER);
    });
}

// Element 0 of a LONG tag (GetLong).
extern "C" LONG WINAPI DE550TestHookTagLong(LPVOID handle, LPCSTR name, LONG *value)
{
    return on_tag(handle, name, [&](SDKTagBaseC &tag) -> LONG {
        if (!value)
            return PIX_ERR_BAD_PARAMETER;
        *value = tag.GetLong(0);
        return 0;
    });
}

// The drain's time-out for the threads of a scan to end, for every driver
// of the module (0: the built-in 30 s).
extern "C" LONG WINAPI DE550TestHookSetDrainTimeout(DWORD ms)
{
    SDKScanTestSetDrainTimeout(ms);
    return 0;
}

// The scan pipeline's threads of every driver of the module start `starts`
// more times, then cannot start (-1: they always start).
extern "C" LONG WINAPI DE550TestHookFailThreads(LONG starts)
{
    SDKScanTestFailThreadsAfter(starts);
    return 0;
}

// The module's message boxes answered by `hook` instead of a window (null:
// shown again).
extern "C" LONG WINAPI DE550TestHookSetMessageBox(SDKMessageBoxHook hook)
{
    SDKMessageBoxTestSetHook(hook);
    return 0;
}

// While `keep` is not 0, a deleted driver's block is filled with a pattern
// and kept; 0 frees the kept blocks.
extern "C" LONG WINAPI DE550TestHookKeepFreedDrivers(LONG keep)
{
    SDKDriverTestKeepFreed(keep != 0);
    return 0;
}

// The kept driver blocks that were written after their delete.
extern "C" LONG WINAPI DE550TestHookFreedDriverWrites() { return SDKDriverTestFreedWrites(); }

// While `hold` is not 0, nothing wakes a scan or filter thread that a queue
// of any driver of the module holds back (the drain's reads included).
extern "C" LONG WINAPI DE550TestHookHoldWakes(LONG hold)
{
    SDKScanTestHoldWakes(hold != 0);
    return 0;
}
