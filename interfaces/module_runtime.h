// The C++ run time that each DLL links in keeps a pool for exceptions that
// it frees only when asked; a DLL unloaded while the process goes on asks
// at its detach, so that a load and unload leaves nothing behind.
#pragma once

#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept; // the run time's own release of that pool
}

// From DllMain's DLL_PROCESS_DETACH, last; `processExit` (DllMain's
// reserved argument set): the process ends, and nothing needs freeing.
inline void ModuleRuntimeRelease(bool processExit)
{
    if (!processExit)
        __gnu_cxx::__freeres();
}
