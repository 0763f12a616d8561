// Run-time support of a DLL that is loaded and unloaded while the process
// goes on (framework/base/module_runtime.cpp, linked in by
// de550_module_runtime): the C and C++ run times keep memory, a TLS index
// and a lock per load that they free only when asked, so such a DLL asks at
// its detach and a load and unload leaves nothing behind.
//
// Per-thread storage of such a DLL is a thread_local of a type without a
// destructor (a text buffer, a flag): the emulated thread-local storage
// here makes a thread's copy at its first use and frees it when the thread
// ends or at the unload, whichever comes first, and nothing of it holds the
// module or runs after the unload.
#pragma once

#include <windows.h>

// From DllMain's DLL_PROCESS_DETACH, last; `processExit` (DllMain's
// reserved argument set): the process ends, and nothing needs freeing.
// The release itself runs once the module's exit code (its static
// destructors, which still use the run time) has run.
void ModuleRuntimeRelease(bool processExit);
