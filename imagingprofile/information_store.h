// CInformationStore: interface pointers kept under 32-bit keys, so that
// cooperating components can hand objects to each other. The store holds
// one reference on every object it keeps and releases them all, in key
// order, when it is destroyed. No lock: one thread at a time uses a store;
// only the reference count is interlocked.
#pragma once

#include <windows.h>

#include <map>

#include "profile_private.h"

class CInformationStore final
    : public IpObject<CInformationStore, IDadInformationStore, IID_IDadInformationStore> {
public:
    CInformationStore() = default;
    ~CInformationStore();
    CInformationStore(const CInformationStore &) = delete;
    CInformationStore &operator=(const CInformationStore &) = delete;

    // ---- IDadInformationStore ----
    LONG STDMETHODCALLTYPE get_object(LONG key, IUnknown **object) override;
    LONG STDMETHODCALLTYPE put_object(LONG key, IUnknown *object) override;
    LONG STDMETHODCALLTYPE reserved5(LONG a, LONG b) override;
    LONG STDMETHODCALLTYPE reserved6(LONG a, LONG b) override;
    LONG STDMETHODCALLTYPE reserved7(LONG a, LONG b) override;
    LONG STDMETHODCALLTYPE reserved8(LONG a, LONG b) override;

private:
    std::map<LONG, IUnknown *> m_objects; // one reference held on each non-null entry
};
