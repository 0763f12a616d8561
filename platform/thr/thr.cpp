// THR.DLL stand-in: the nine entry points of the software thresholding
// library with scriptable answers, a journal of calls and failures injected
// at the n-th call. Opening a thresholder puts working calls into the context
// (thr_image.cpp). Variants built from this file: THR_NO_PROPHNDL leaves
// ThrPropHndl out of the exports (its .def), THR_INIT_FAILS makes ThrInit
// answer 1.
#define THR_API extern "C" __declspec(dllexport)
#include "thr_private.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The nine entries, then the three calls of an open thresholder.
constexpr const char *kEntries[] = {"ThrVerLen", "ThrVerCopy", "ThrEnum",       "ThrPropNum", "ThrPropHndl",
                                    "ThrOpen",   "ThrClose",   "ThrInit",       "ThrDeInit",  "ThrSetGeneric",
                                    "ThrWrite",  "ThrRead"};
// Doubles as the "no such entry" answer of entry_index, so an index must be checked against it
// before it reaches kEntries or State::status.
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

// A failure waiting to happen once; thr_called counts it down and removes it when it fires.
struct Injected {
    size_t entry;
    LONG call; // counted from the hook's call
    LONG status;
    LONG seen;
};

struct State {
    SDKCriticalSectionC lock;
    // ---- under lock ----
    std::vector<LONG> kinds{1, 2, 3};
    std::string version = "Stand-in Thresholder 1.0";
    LONG status[kEntryCount] = {};
    std::vector<Injected> injected;
    CappedJournalT<std::string> journal;
    bool initialised = false;

    // Needs lock held by the caller. The fields are restored one by one because the lock among
    // them is in use meanwhile.
    void Reset()
    {
        kinds = {1, 2, 3};
        version = "Stand-in Thresholder 1.0";
        memset(status, 0, sizeof status);
        injected.clear();
        journal.clear();
        initialised = false;
    }
};

State &state()
{
    static State s;
    return s;
}

size_t entry_index(const char *entry)
{
    for (size_t i = 0; entry && i < kEntryCount; ++i)
        if (strcmp(entry, kEntries[i]) == 0)
            return i;
    return kEntryCount;
}

// The exports pass their position in kEntries as a plain number, so reordering that table means
// renumbering those calls.
LONG called(size_t entry, const char *arguments = "") { return thr_called(kEntries[entry], arguments); }

} // namespace

LONG thr_called(const char *entry, const std::string &arguments)
{
    State &s = state();
    size_t index = entry_index(entry);
    SDKLockGuardC g(s.lock);
    // Journalled before the status is chosen, so calls made to fail appear too.
    s.journal.push_back(std::string(entry) + "(" + arguments + ")");
    if (index == kEntryCount)
        return 0;
    for (auto it = s.injected.begin(); it != s.injected.end(); ++it) {
        // Only calls of the same entry count. With call 2 and status 7 the first call makes seen 1
        // and passes on, the second makes it 2 and answers 7. Returning at once means later
        // injections for that entry don't count this call: two with call 1 fail the next two calls
        // in turn.
        if (it->entry == index && ++it->seen == it->call) {
            LONG status = it->status;
            s.injected.erase(it);
            return status;
        }
    }
    return s.status[index];
}

THR_API LONG WINAPI ThrVerLen(LONG *length)
{
    // thr_called takes and releases the lock itself; it is taken again here for the version text.
    LONG status = called(0);
    SDKLockGuardC g(state().lock);
    if (status == 0 && length)
        *length = LONG(state().version.size() + 1);
    return status;
}

THR_API LONG WINAPI ThrVerCopy(LPSTR buffer)
{
    LONG status = called(1);
    SDKLockGuardC g(state().lock);
    // No size is passed, so the buffer must hold what ThrVerLen reports, terminator included: 25
    // bytes for the default text, at most 1024 after ThrTestSetVersion.
    if (status == 0 && buffer)
        memcpy(buffer, state().version.c_str(), state().version.size() + 1);
    return status;
}

THR_API LONG WINAPI ThrEnum(LONG *count)
{
    LONG status = called(2);
    SDKLockGuardC g(state().lock);
    if (status == 0 && count)
        *count = LONG(state().kinds.size());
    return status;
}

THR_API LONG WINAPI ThrPropNum(LONG index, THRPROPERTY *property)
{
    char text[16];
    snprintf(text, sizeof text, "%ld", index);
    LONG status = called(3, text);
    if (status != 0)
        return status;
    SDKLockGuardC g(state().lock);
    if (!property || index < 0 || size_t(index) >= state().kinds.size())
        return 2;
    property->kind = state().kinds[size_t(index)];
    // Handles run one above indexes, so 0 is never handed out; index 0 gets handle 1.
    property->handle = index + 1;
    snprintf(property->name, sizeof property->name, "Thresholder %ld", index);
    return 0;
}

#ifndef THR_NO_PROPHNDL
THR_API LONG WINAPI ThrPropHndl(LONG handle, THRPROPERTY *property)
{
    char text[16];
    snprintf(text, sizeof text, "%ld", handle);
    LONG status = called(4, text);
    // Goes through the exported entry, so looking up handle 3 journals ThrPropHndl(3) and then
    // ThrPropNum(2), and a status scripted for ThrPropNum applies here as well.
    if (status == 0 && handle > 0)
        return ThrPropNum(handle - 1, property);
    return status;
}
#endif

// Any mode opens the same thresholder.
THR_API LONG WINAPI ThrOpen(DWORD mode, THRCONTEXT *context)
{
    char text[16];
    snprintf(text, sizeof text, "0x%lx", mode);
    LONG status = called(5, text);
    // A scripted failure leaves the context untouched.
    if (status == 0 && context && !thr_image_open(context))
        return 1;
    return status;
}

THR_API LONG WINAPI ThrClose(THRCONTEXT *context)
{
    LONG status = called(6);
    // When a failure is scripted the image stays open and its calls keep working.
    if (status == 0 && context)
        thr_image_close(context);
    return status;
}

THR_API LONG WINAPI ThrInit(void)
{
#ifdef THR_INIT_FAILS
    // Called for the journal entry alone; a scripted status has no effect in this variant.
    called(7);
    return 1;
#else
    LONG status = called(7);
    SDKLockGuardC g(state().lock);
    if (status == 0)
        state().initialised = true;
    return status;
#endif
}

THR_API LONG WINAPI ThrDeInit(void)
{
    LONG status = called(8);
    SDKLockGuardC g(state().lock);
    // Cleared even when the answer is a scripted failure, whereas ThrInit sets it only on success.
    state().initialised = false;
    return status;
}

// ---- test hooks ----

extern "C" __declspec(dllexport) void WINAPI ThrTestReset(void)
{
    SDKLockGuardC g(state().lock);
    state().Reset();
}

extern "C" __declspec(dllexport) void WINAPI ThrTestSetKinds(LONG count, const LONG *kinds)
{
    SDKLockGuardC g(state().lock);
    // A null pointer or a count of 0 or less empties the list, after which ThrEnum reports 0; a
    // count of 20 keeps the first 16.
    state().kinds.assign(kinds, kinds + (kinds && count > 0 ? (count < 16 ? count : 16) : 0));
}

extern "C" __declspec(dllexport) void WINAPI ThrTestSetStatus(LPCSTR entry, LONG status)
{
    size_t i = entry_index(entry);
    SDKLockGuardC g(state().lock);
    if (i < kEntryCount)
        state().status[i] = status;
}

extern "C" __declspec(dllexport) void WINAPI ThrTestFailCall(LPCSTR entry, LONG call, LONG status)
{
    size_t i = entry_index(entry);
    SDKLockGuardC g(state().lock);
    // thr_called raises seen before comparing, so a call number below 1 could never match and is
    // dropped, as is an unknown name.
    if (i < kEntryCount && call > 0)
        state().injected.push_back({i, call, status, 0});
}

extern "C" __declspec(dllexport) void WINAPI ThrTestSetVersion(LPCSTR text)
{
    SDKLockGuardC g(state().lock);
    state().version = std::string(text ? text : "").substr(0, 1023);
}

extern "C" __declspec(dllexport) LONG WINAPI ThrTestJournal(LONG index, LPSTR buffer, LONG size)
{
    SDKLockGuardC g(state().lock);
    const auto &j = state().journal;
    if (index >= 0 && size_t(index) < j.size() && buffer && size > 0) {
        // strncpy adds no terminator when the text fills the space, hence the explicit zero;
        // longer entries are cut. An index out of range leaves the buffer as it was.
        strncpy(buffer, j[size_t(index)].c_str(), size_t(size) - 1);
        buffer[size - 1] = 0;
    }
    return LONG(j.size());
}

extern "C" __declspec(dllexport) LONG WINAPI ThrTestInitialised(void)
{
    SDKLockGuardC g(state().lock);
    return state().initialised;
}

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // On detach, reserved is null for FreeLibrary and non-null when the process is ending.
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
