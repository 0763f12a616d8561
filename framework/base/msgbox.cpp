/*
 * Sends a box to the installed hook, or to MessageBoxA when there is none.
 */
#include "msgbox.h"

#include <atomic>

namespace {
std::atomic<SDKMessageBoxHook> g_hook{nullptr};
}

int SDKMessageBox(HWND owner, const char *text, const char *caption, UINT type)
{
    // One load serves both the test and the call, so an exchange on another thread cannot null the
    // pointer in between.
    SDKMessageBoxHook hook = g_hook.load();
    if (hook)
        return hook(owner, text ? text : "", caption ? caption : "", type);
    return MessageBoxA(owner, text ? text : "", caption ? caption : "", type);
}

SDKMessageBoxHook SDKMessageBoxTestSetHook(SDKMessageBoxHook hook) { return g_hook.exchange(hook); }
