// Stand-in for nekhelp.dll, the maker's help library. It shows no window:
// it journals each call so that tests see which help was asked for.
#include "companion_hooks.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct State {
    SDKCriticalSectionC lock;
    CappedJournalT<std::string> calls;
};

State &state()
{
    static State s;
    return s;
}

void journal(const char *entry) noexcept
{
    SDKLockGuardC g(state().lock);
    try {
        state().calls.push_back(entry);
    } catch (...) {
        // a journal without memory records nothing
    }
}

unsigned long handle_value(const void *handle) { return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)); }

} // namespace

extern "C" {

// Each entry holds the call's arguments: handles as their values in hex.
BOOL WINAPI DadSetModuleHandle(HINSTANCE module)
{
    char entry[48];
    snprintf(entry, sizeof entry, "DadSetModuleHandle 0x%08lx", handle_value(module));
    journal(entry);
    return TRUE;
}

BOOL WINAPI DadSetLanguageID(WORD language)
{
    char entry[32];
    snprintf(entry, sizeof entry, "DadSetLanguageID %u", unsigned(language));
    journal(entry);
    return TRUE;
}

BOOL WINAPI DadHelpA(HWND window, LPCSTR file, UINT command, ULONG_PTR data)
{
    char entry[320];
    snprintf(entry, sizeof entry, "DadHelpA 0x%08lx %.256s %u %lu", handle_value(window), file ? file : "(null)",
             command, static_cast<unsigned long>(data));
    journal(entry);
    return TRUE;
}

void WINAPI NekTestReset(void)
{
    SDKLockGuardC g(state().lock);
    state().calls.clear();
}

LONG WINAPI NekTestCalls(LONG index, LPSTR entry, LONG size)
{
    SDKLockGuardC g(state().lock);
    LONG count = LONG(state().calls.size());
    if (entry && size > 0) {
        entry[0] = 0;
        if (index >= 0 && index < count)
            lstrcpynA(entry, state().calls[size_t(index)].c_str(), size);
    }
    return count;
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
