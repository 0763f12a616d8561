// Stand-in for LX1.dll, the maker's localisation library: it answers the
// locale number that the driver hands to the ISIS run time. The scanner's
// own software loads it (here the simulated scanner-control library does);
// the driver only looks for it in the process.
#include "companion_hooks.h"
#include "module_runtime.h"

#include <atomic>

namespace {

std::atomic<LONG> g_locale{1033};

} // namespace

extern "C" {

LONG WINAPI PixLocalizeGetLocale(void) { return g_locale.load(); }

void WINAPI LxTestSetLocale(LONG locale) { g_locale.store(locale); }

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
