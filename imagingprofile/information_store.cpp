// The keyed object store of the library.
#include "information_store.h"

CInformationStore::~CInformationStore()
{
    for (auto &entry : m_objects)
        if (entry.second)
            entry.second->Release();
}

// A new key gets an empty entry, as a lookup in the map makes one.
LONG CInformationStore::get_object(LONG key, IUnknown **object)
{
    return ip_guard([&]() -> LONG {
        if (!object)
            return PIX_ERR_BAD_PARAMETER;
        *object = nullptr;
        IUnknown *held = m_objects[key];
        if (!held)
            return PIX_ERR_LIBRARY_NOT_FOUND;
        held->AddRef();
        *object = held;
        return 0;
    });
}

// The entry takes the new object before the old one is released, so that
// putting the object a key already holds keeps it alive.
LONG CInformationStore::put_object(LONG key, IUnknown *object)
{
    return ip_guard([&]() -> LONG {
        IUnknown *&entry = m_objects[key];
        if (object)
            object->AddRef();
        IUnknown *old = entry;
        entry = object;
        if (old)
            old->Release();
        return 0;
    });
}

LONG CInformationStore::reserved5(LONG, LONG) { return PIX_ERR_SOFTWARE; }
LONG CInformationStore::reserved6(LONG, LONG) { return PIX_ERR_SOFTWARE; }
LONG CInformationStore::reserved7(LONG, LONG) { return PIX_ERR_SOFTWARE; }
LONG CInformationStore::reserved8(LONG, LONG) { return PIX_ERR_SOFTWARE; }
