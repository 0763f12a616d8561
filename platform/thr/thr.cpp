// THR.DLL stand-in: the nine entry points of the software thresholding
// library with scriptable answers and a journal of calls. Variants built from
// this file: THR_NO_PROPHNDL leaves ThrPropHndl out of the exports (its .def),
// THR_INIT_FAILS makes ThrInit answer 1. Opening a thresholder puts calls into
// the context that answer 1 (nothing is thresholded here).
#define THR_API extern "C" __declspec(dllexport)
#include "thr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kEntries[] = {"ThrVerLen", "ThrVerCopy", "ThrEnum", "ThrPropNum", "ThrPropHndl",
                                    "ThrOpen", "ThrClose", "ThrInit", "ThrDeInit"};
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

struct State {
    std::vector<LONG> kinds{1, 2, 3};
    std::string version = "Stand-in Thresholder 1.0";
    LONG status[kEntryCount] = {};
    std::vector<std::string> journal;
    bool initialised = false;
};

State &state()
{
    static State s;
    return s;
}

// Journals the call and answers the entry's scripted status.
LONG called(size_t entry, const char *arguments = "")
{
    State &s = state();
    s.journal.push_back(std::string(kEntries[entry]) + "(" + arguments + ")");
    return s.status[entry];
}

LONG WINAPI no_set_generic(THRCONTEXT *, const void *) { return 1; }
LONG WINAPI no_write(THRCONTEXT *, void *) { return 1; }
LONG WINAPI no_read(THRCONTEXT *, void *) { return 1; }

} // namespace

THR_API LONG WINAPI ThrVerLen(LONG *length)
{
    LONG status = called(0);
    if (status == 0 && length)
        *length = LONG(state().version.size() + 1);
    return status;
}

THR_API LONG WINAPI ThrVerCopy(LPSTR buffer)
{
    LONG status = called(1);
    if (status == 0 && buffer)
        memcpy(buffer, state().version.c_str(), state().version.size() + 1);
    return status;
}

THR_API LONG WINAPI ThrEnum(LONG *count)
{
    LONG status = called(2);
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
    if (!property || index < 0 || size_t(index) >= state().kinds.size())
        return 2;
    property->kind = state().kinds[size_t(index)];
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
    if (status == 0 && handle > 0)
        return ThrPropNum(handle - 1, property);
    return status;
}
#endif

THR_API LONG WINAPI ThrOpen(DWORD mode, THRCONTEXT *context)
{
    char text[16];
    snprintf(text, sizeof text, "0x%lx", mode);
    LONG status = called(5, text);
    if (status == 0 && context) {
        context->setGeneric = no_set_generic;
        context->write = no_write;
        context->read = no_read;
    }
    return status;
}

THR_API LONG WINAPI ThrClose(THRCONTEXT *) { return called(6); }

THR_API LONG WINAPI ThrInit(void)
{
#ifdef THR_INIT_FAILS
    called(7);
    return 1;
#else
    LONG status = called(7);
    if (status == 0)
        state().initialised = true;
    return status;
#endif
}

THR_API LONG WINAPI ThrDeInit(void)
{
    LONG status = called(8);
    state().initialised = false;
    return status;
}

// ---- test hooks ----

extern "C" __declspec(dllexport) void WINAPI ThrTestReset(void) { state() = State(); }

extern "C" __declspec(dllexport) void WINAPI ThrTestSetKinds(LONG count, const LONG *kinds)
{
    state().kinds.assign(kinds, kinds + (kinds && count > 0 ? (count < 16 ? count : 16) : 0));
}

extern "C" __declspec(dllexport) void WINAPI ThrTestSetStatus(LPCSTR entry, LONG status)
{
    for (size_t i = 0; i < kEntryCount; ++i)
        if (entry && strcmp(entry, kEntries[i]) == 0)
            state().status[i] = status;
}

extern "C" __declspec(dllexport) void WINAPI ThrTestSetVersion(LPCSTR text)
{
    state().version = std::string(text ? text : "").substr(0, 1023);
}

extern "C" __declspec(dllexport) LONG WINAPI ThrTestJournal(LONG index, LPSTR buffer, LONG size)
{
    const std::vector<std::string> &j = state().journal;
    if (index >= 0 && size_t(index) < j.size() && buffer && size > 0) {
        strncpy(buffer, j[size_t(index)].c_str(), size_t(size) - 1);
        buffer[size - 1] = 0;
    }
    return LONG(j.size());
}

extern "C" __declspec(dllexport) LONG WINAPI ThrTestInitialised(void) { return state().initialised; }
