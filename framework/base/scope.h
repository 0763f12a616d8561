// Work that must be undone where a scope ends, also when it ends by a raised
// status: one guard that runs an undo step, one scope that gives a flag a
// value and puts the old one back.
#pragma once

#include <atomic>
#include <utility>

// Runs `undo` when the scope ends, unless Dismiss() kept what it would undo.
// The undo step must not raise (it runs while a raised status unwinds).
template <class Undo> class SDKScopeGuardC {
public:
    explicit SDKScopeGuardC(Undo undo) : m_undo(std::move(undo)) {}
    ~SDKScopeGuardC()
    {
        if (m_armed)
            m_undo();
    }
    SDKScopeGuardC(const SDKScopeGuardC &) = delete;
    SDKScopeGuardC &operator=(const SDKScopeGuardC &) = delete;

    // The work succeeded: nothing is undone.
    void Dismiss() { m_armed = false; }

private:
    Undo m_undo;
    bool m_armed = true;
};

template <class T> struct SDKFlagValueT {
    using type = T;
};
template <class T> struct SDKFlagValueT<std::atomic<T>> {
    using type = T;
};

// Gives a flag (a plain or an atomic variable) a value for the scope and
// puts its old value back when the scope ends. The one-argument form keeps
// the value: whatever the scope stores, the old value comes back. A null
// flag does nothing.
template <class Flag> class SDKFlagScopeC {
public:
    using Value = typename SDKFlagValueT<Flag>::type;

    SDKFlagScopeC(Flag &flag, Value value) : m_flag(&flag), m_old(flag) { flag = value; }
    SDKFlagScopeC(Flag *flag, Value value) : m_flag(flag), m_old(flag ? Value(*flag) : Value())
    {
        if (flag)
            *flag = value;
    }
    explicit SDKFlagScopeC(Flag &flag) : m_flag(&flag), m_old(flag) {}
    ~SDKFlagScopeC()
    {
        if (m_flag)
            *m_flag = m_old;
    }
    SDKFlagScopeC(const SDKFlagScopeC &) = delete;
    SDKFlagScopeC &operator=(const SDKFlagScopeC &) = delete;

private:
    Flag *m_flag;
    Value m_old;
};
