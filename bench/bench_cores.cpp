/*
 * Chooses two logical processors for the benchmark process, confines it to them and later undoes
 * that. cores_pick fills the BenchCores that the other functions read, so it has to succeed first.
 * cores_pin_others reaches only threads that exist when it is called, so it has to be repeated
 * once new ones have started. cores_release changes the calling thread's mask, so it belongs on
 * the thread that called cores_hold.
 */
#include "bench_cores.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// An affinity mask has one bit per logical processor: 32 in a 32-bit build, 64 in a 64-bit one.
constexpr int kMaskBits = int(sizeof(DWORD_PTR) * 8);

// Each core's siblings on its physical core (itself included); a core the
// system does not describe stands alone.
std::vector<DWORD_PTR> physical_siblings()
{
    std::vector<DWORD_PTR> siblings(kMaskBits);
    for (int i = 0; i < kMaskBits; ++i)
        siblings[size_t(i)] = DWORD_PTR(1) << i;
    DWORD bytes = 0;
    // With no buffer the call fails but leaves the size it needs in bytes.
    GetLogicalProcessorInformation(nullptr, &bytes);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    if (!bytes || !GetLogicalProcessorInformation(info.data(), &bytes))
        return siblings;
    // The second call sets bytes to the length it wrote, so the spare element is not read.
    for (size_t n = 0; n < bytes / sizeof(info[0]); ++n) {
        if (info[n].Relationship != RelationProcessorCore)
            continue;
        // A core with the mask 0xC, for example, stores 0xC for both processor 2 and processor 3.
        for (int i = 0; i < kMaskBits; ++i)
            if (info[n].ProcessorMask & (DWORD_PTR(1) << i))
                siblings[size_t(i)] = info[n].ProcessorMask;
    }
    return siblings;
}

} // namespace

bool cores_pick(const char *wanted, BenchCores *cores)
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        printf("scan_bench: no affinity mask (error %lu)\n", GetLastError());
        return false;
    }
    cores->process = process;
    if (wanted) {
        char *end = nullptr;
        const long a = strtol(wanted, &end, 10);
        const long b = *end == ',' ? strtol(end + 1, &end, 10) : -1;
        // The range tests stand before the shifts, since shifting by the mask's width or more is
        // undefined. Without a comma b is -1 and is refused here.
        if (*end || a < 0 || b < 0 || a == b || a >= kMaskBits || b >= kMaskBits ||
            !(process & (DWORD_PTR(1) << a)) || !(process & (DWORD_PTR(1) << b))) {
            printf("scan_bench: --cores %s: two different cores of the mask 0x%lx\n", wanted, (unsigned long)process);
            return false;
        }
        cores->app = int(a);
        cores->device = int(b);
        return true;
    }
    // Core 0 takes most of the interrupts: the last choice.
    std::vector<int> order;
    for (int i = 1; i < kMaskBits; ++i)
        if (process & (DWORD_PTR(1) << i))
            order.push_back(i);
    if (process & 1)
        order.push_back(0);
    if (order.size() < 2) {
        printf("scan_bench: two cores needed, the process has the mask 0x%lx\n", (unsigned long)process);
        return false;
    }
    const std::vector<DWORD_PTR> siblings = physical_siblings();
    cores->app = order[0];
    cores->device = order[1];
    // With the mask 0xF and sibling pairs 0-1 and 2-3, the order is 1, 2, 3, 0: app gets 1, whose
    // siblings are 0x3, and device gets 2. If every candidate is a sibling, order[1] stays.
    for (size_t i = 1; i < order.size(); ++i)
        if (!(siblings[size_t(order[0])] & (DWORD_PTR(1) << order[i]))) {
            cores->device = order[i];
            break;
        }
    return true;
}

bool cores_hold(const BenchCores &cores)
{
    if (!SetProcessAffinityMask(GetCurrentProcess(), cores.AppMask() | cores.DeviceMask()) ||
        !SetThreadAffinityMask(GetCurrentThread(), cores.AppMask())) {
        printf("scan_bench: cannot hold the cores %d and %d (error %lu)\n", cores.app, cores.device, GetLastError());
        return false;
    }
    return true;
}

void cores_pin_others(const BenchCores &cores)
{
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // test in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
    THREADENTRY32 entry;
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self)
            continue;
        HANDLE thread = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue; // ended meanwhile
        SetThreadAffinityMask(thread, cores.DeviceMask());
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

void cores_release(const BenchCores &cores)
{
    // The process's mask is widened first, because a thread's mask must lie within it.
    SetProcessAffinityMask(GetCurrentProcess(), cores.process);
    SetThreadAffinityMask(GetCurrentThread(), cores.process);
}
