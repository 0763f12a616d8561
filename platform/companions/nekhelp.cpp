// Stand-in for nekhelp.dll, the maker's help library. It shows no window:
// it journals each call so that tests see which help was asked for.
#include "companion_hooks.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct State {
    std::mutex lock;
    std::vector<std::string> calls;
};

State &state()
{
    static State s;
    return s;
}

void journal(const char *entry) noexcept
{
    std::lock_guard<std::mutex> g(state().lock);
    try {
        state().calls.push_back(entry);
    } catch (...) {
        // a journal without memory records nothing
    }
}

} // namespace

extern "C" {

BOOL WINAPI DadSetModuleHandle(HINSTANCE module)
{
    journal(module ? "DadSetModuleHandle" : "DadSetModuleHandle null");
    return TRUE;
}

BOOL WINAPI DadSetLanguageID(WORD language)
{
    char entry[32];
    snprintf(entry, sizeof entry, "DadSetLanguageID %u", unsigned(language));
    journal(entry);
    return TRUE;
}

BOOL WINAPI DadHelpA(HWND, LPCSTR file, UINT command, ULONG_PTR data)
{
    char entry[300];
    snprintf(entry, sizeof entry, "DadHelpA %.256s %u %lu", file ? file : "(null)", command,
             static_cast<unsigned long>(data));
    journal(entry);
    return TRUE;
}

void WINAPI NekTestReset(void)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().calls.clear();
}

LONG WINAPI NekTestCalls(LONG index, LPSTR entry, LONG size)
{
    std::lock_guard<std::mutex> g(state().lock);
    LONG count = LONG(state().calls.size());
    if (entry && size > 0) {
        entry[0] = 0;
        if (index >= 0 && index < count)
            lstrcpynA(entry, state().calls[size_t(index)].c_str(), size);
    }
    return count;
}

} // extern "C"
