// What the tests of a page run through the installed PIXIP.PXN share: the
// driver's error box answered and a yield function that asks to stop.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "dov_hooks.h"
#include "ini_fixture.h"
#include "isis.h"
#include "isisrt_hooks.h"
#include "loaded_module.h"
#include "pixip_hooks.h"

// The driver's error box (a failed creation of the pipe shows one), answered.
inline int WINAPI answered_box(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// Asks to stop (a cancel) from the tick g_yieldFrom on.
inline LONG g_yieldFrom = 0;
inline LONG WINAPI stopping_yield() { return LONG(GetTickCount()) - g_yieldFrom >= 0 ? LONG(PIX_ERR_CANCEL) : 0; }


// A test's start with the installed stand-ins fresh: DOV.dll turning pages
// by the filter chain, PIXIP.PXN and the run time reset, the flatbed model
// selected without a connection, and `module` not yet loaded.
inline void pixip_run_fresh(DovHooks &hooks, LoadedModule &pixip, IniSectionGuard &selection, const char *module)
{
    ASSERT_TRUE(hooks.ok() && hooks.setSDKDef && hooks.delay) << "DOV.dll not installed at " << DovInstalledPath();
    ASSERT_TRUE(pixip) << "PIXIP.PXN not installed in the ISIS folder";
    ASSERT_EQ(GetModuleHandleA(module), nullptr) << module << " is held by the test program";
    hooks.reset();
    hooks.setSDKDef(13001, 1); // rotation by filter
    PixTestReset();
    pixip.proc<PixIpTestResetProc>("PixIpTestReset")();
    selection.set("Model", "Dezode QJ w/flatbed");
    selection.set("Connection", "None");
}
