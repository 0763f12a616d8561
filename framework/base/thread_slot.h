// A slot of each thread for one pointer (Win32 thread-local storage), made
// and freed with its owner, a static object of the module. A thread that
// ends leaves nothing to free, and nothing keeps the module mapped for it.
#pragma once

#include <windows.h>

template <class T> class SDKThreadSlotC {
public:
    SDKThreadSlotC() : m_index(TlsAlloc()) {}
    ~SDKThreadSlotC()
    {
        if (m_index != TLS_OUT_OF_INDEXES)
            TlsFree(m_index);
    }
    SDKThreadSlotC(const SDKThreadSlotC &) = delete;
    SDKThreadSlotC &operator=(const SDKThreadSlotC &) = delete;

    // This thread's pointer (null until it sets one, or without a slot).
    T *Get() const { return m_index == TLS_OUT_OF_INDEXES ? nullptr : static_cast<T *>(TlsGetValue(m_index)); }
    void Set(T *value)
    {
        if (m_index != TLS_OUT_OF_INDEXES)
            TlsSetValue(m_index, value);
    }

private:
    DWORD m_index;
};
