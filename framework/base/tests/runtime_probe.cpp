// A DLL that links the module run time and uses what makes its locks: a
// raised and caught exception (the exception pool's lock, which the run
// time closes itself at the unload) and a function-local static (the guard
// lock, which it never closes).
#include <windows.h>

#include <string>

#include "module_runtime.h"

namespace {

const std::string &name()
{
    static const std::string n("runtime probe");
    return n;
}

} // namespace

extern "C" LONG WINAPI RuntimeProbeUse(LONG value)
{
    try {
        if (value >= 0)
            throw value;
    } catch (LONG raised) {
        return raised + LONG(name().size());
    }
    return value;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
