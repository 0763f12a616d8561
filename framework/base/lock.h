// The package's one lock: a Win32 critical section, and the guard that holds
// it for a scope.
#pragma once

#include <windows.h>

// A critical section, made and deleted with its owner. Recursive: the
// thread that holds it may enter it again.
class SDKCriticalSectionC {
public:
    SDKCriticalSectionC() { InitializeCriticalSection(&m_cs); }
    // With a spin count, for a lock held only for a few instructions.
    explicit SDKCriticalSectionC(DWORD spins) { InitializeCriticalSectionAndSpinCount(&m_cs, spins); }
    ~SDKCriticalSectionC() { DeleteCriticalSection(&m_cs); }
    SDKCriticalSectionC(const SDKCriticalSectionC &) = delete;
    SDKCriticalSectionC &operator=(const SDKCriticalSectionC &) = delete;

    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a critical section from construction to the end of the scope, also
// when the scope ends by a raised status. A null section guards nothing
// (an owner whose section could not be made).
class SDKLockGuardC {
public:
    explicit SDKLockGuardC(SDKCriticalSectionC &cs) : m_cs(&cs) { m_cs->Enter(); }
    explicit SDKLockGuardC(SDKCriticalSectionC *cs) : m_cs(cs)
    {
        if (m_cs)
            m_cs->Enter();
    }
    ~SDKLockGuardC()
    {
        if (m_cs)
            m_cs->Leave();
    }
    SDKLockGuardC(const SDKLockGuardC &) = delete;
    SDKLockGuardC &operator=(const SDKLockGuardC &) = delete;

private:
    SDKCriticalSectionC *m_cs;
};
