// Stand-in for ZOVEDAVO.dll, the maker's host-application library: fills
// the 588-byte host-application record with the running program's name and
// the words a test configured (by default all 0: nothing forced off).
#include "companion_hooks.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr LONG kBadParameter = -4501;

struct State {
    std::mutex lock;
    std::map<LONG, DWORD> words;
    LONG status = 0;
    std::vector<std::string> scanners;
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
    std::lock_guard<std::mutex> g(state().lock);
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
    std::lock_guard<std::mutex> g(state().lock);
    state().words.clear();
    state().status = 0;
    state().scanners.clear();
}

void WINAPI ZovTestSetWord(LONG offset, DWORD value)
{
    if (offset < LONG(sizeof(DWORD)) || offset > LONG(sizeof(APPLICATION_INFO) - sizeof(DWORD)))
        return;
    std::lock_guard<std::mutex> g(state().lock);
    state().words[offset] = value;
}

void WINAPI ZovTestSetStatus(LONG status)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().status = status;
}

LONG WINAPI ZovTestCalls(LONG index, LPSTR scanner, LONG size)
{
    std::lock_guard<std::mutex> g(state().lock);
    LONG count = LONG(state().scanners.size());
    if (scanner && size > 0) {
        scanner[0] = 0;
        if (index >= 0 && index < count)
            lstrcpynA(scanner, state().scanners[size_t(index)].c_str(), size);
    }
    return count;
}

} // extern "C"
