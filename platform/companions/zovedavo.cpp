// Stand-in for ZOVEDAVO.dll, the maker's host-application library: fills
// the 588-byte host-application record with the running program's name and
// the words a test configured (by default all 0: nothing forced off).
#include "companion_hooks.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr LONG kBadParameter = -4501;

struct State {
    SDKCriticalSectionC lock;
    std::map<LONG, DWORD> words;
    LONG status = 0;
    CappedJournalT<std::string> scanners;
};

State &state()
{
    static State s;
    return s;
}

void host_name(char *buffer, size_t size)
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    lstrcpynA(buffer, name, int(size));
}

} // namespace

extern "C" {

LONG WINAPI GetApplicationInformationExA(LPCSTR scannerName, APPLICATION_INFO *info)
{
    SDKLockGuardC g(state().lock);
    try {
        state().scanners.push_back(scannerName ? scannerName : "");
    } catch (...) {
        // the journal misses this call; the record is filled all the same
    }
    if (!info || info->size != sizeof(APPLICATION_INFO))
        return kBadParameter;
    if (state().status != 0)
        return state().status;
    host_name(info->application, sizeof info->application);
    lstrcpynA(info->scanner, scannerName ? scannerName : "", sizeof info->scanner);
    for (const auto &w : state().words)
        memcpy(reinterpret_cast<BYTE *>(info) + w.first, &w.second, sizeof w.second);
    return 0;
}

void WINAPI ZovTestReset(void)
{
    SDKLockGuardC g(state().lock);
    state().words.clear();
    state().status = 0;
    state().scanners.clear();
}

void WINAPI ZovTestSetWord(LONG offset, DWORD value)
{
    if (offset < LONG(sizeof(DWORD)) || offset > LONG(sizeof(APPLICATION_INFO) - sizeof(DWORD)))
        return;
    SDKLockGuardC g(state().lock);
    state().words[offset] = value;
}

void WINAPI ZovTestSetStatus(LONG status)
{
    SDKLockGuardC g(state().lock);
    state().status = status;
}

LONG WINAPI ZovTestCalls(LONG index, LPSTR scanner, LONG size)
{
    SDKLockGuardC g(state().lock);
    LONG count = LONG(state().scanners.size());
    if (scanner && size > 0) {
        scanner[0] = 0;
        if (index >= 0 && index < count)
            lstrcpynA(scanner, state().scanners[size_t(index)].c_str(), size);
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
