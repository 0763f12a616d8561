// What the parts of the PIXIP.PXN stand-in share: the module, its journal,
// the reference-counting base of its COM objects and the filter classes.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <string>
#include <utility>

#include "pixip.h"
#include "pixip_hooks.h"

// ---- module ----
HMODULE pixip_module();
void pixip_journal(const std::string &line);
// The answer injected for an element's message (PixIpTestFailMessage), after
// the wait set for its kind (PixIpTestSetDelay): true with *status when the
// message is to answer it without its work.
bool pixip_element_fault(DWORD message, LONG *status);
// Counts of live objects and server locks, for DllCanUnloadNow and the hooks.
void pixip_object_born();
void pixip_object_died();
void pixip_lock(bool on);
bool pixip_in_use();
std::string pixip_narrow(const wchar_t *text);

// The reference count of one COM object; the last Release deletes it.
class PixRefCountC {
public:
    PixRefCountC() { pixip_object_born(); }
    virtual ~PixRefCountC() { pixip_object_died(); }
    PixRefCountC(const PixRefCountC &) = delete;
    PixRefCountC &operator=(const PixRefCountC &) = delete;

    ULONG AddRefCount() { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG ReleaseCount()
    {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    LONG refs_ = 1;
};

// The IUnknown part of a class whose QueryInterface is `Find` (answers the
// interface or null).
#define PIXIP_IUNKNOWN                                                                                  \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override                                   \
    {                                                                                                            \
        if (!out)                                                                                                \
            return E_POINTER;                                                                                    \
        *out = Find(iid);                                                                                        \
        if (!*out)                                                                                               \
            return E_NOINTERFACE;                                                                                \
        AddRefCount();                                                                                           \
        return S_OK;                                                                                             \
    }                                                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }                                          \
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }

// A new object of class T that answers `iid` through `out`; the caller's
// reference is the only one.
template <class T, class... Args> HRESULT pixip_new(REFIID iid, void **out, Args &&...args)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    T *object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!object)
        return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

// Runs the body of a COM method: nothing thrown leaves it.
template <class Body> HRESULT pixip_guarded(Body body)
{
    try {
        return body();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// IDispatch's entries for objects that offer no type information.
#define PIXIP_NO_DISPATCH                                                                                        \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override                                             \
    {                                                                                                            \
        if (!count)                                                                                              \
            return E_POINTER;                                                                                    \
        *count = 0;                                                                                              \
        return S_OK;                                                                                             \
    }                                                                                                            \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override                                 \
    {                                                                                                            \
        if (info)                                                                                                \
            *info = nullptr;                                                                                     \
        return E_NOTIMPL;                                                                                        \
    }                                                                                                            \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override                   \
    {                                                                                                            \
        return DISP_E_UNKNOWNNAME;                                                                               \
    }                                                                                                            \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *)   \
        override                                                                                                 \
    {                                                                                                            \
        return DISP_E_MEMBERNOTFOUND;                                                                            \
    }

// ---- filters ----
enum class PixFilterKindE { Rotation, Plain, Barcode, Patchcode, Unlisted, Broken };

// One filter class: one row per class of the image-processing category.
struct PixFilterClassS {
    const CLSID *clsid;
    PixFilterKindE kind;
    const char *token;   // in the chain's text (null: cannot be created)
    const wchar_t *name; // its display name
};

extern const PixFilterClassS kPixFilterClasses[];
extern const size_t kPixFilterClassCount;

// The module's own filter object behind an IPixFilter; found from any of
// its interfaces by pixip_filter_of.
class PixFilterC;
PixFilterC *pixip_filter_of(IUnknown *unknown); // not AddRef'd; null for foreign objects
PixFilterKindE pixip_filter_kind(const PixFilterC *filter);
LONG pixip_filter_turns(const PixFilterC *filter);
void pixip_filter_set_turns(PixFilterC *filter, LONG turns);
std::string pixip_filter_text(const PixFilterC *filter);
// A new filter of the class `token` with its parameter ("" for none), or null.
IPixFilter *pixip_filter_from_text(const std::string &token, const std::string &parameter);
HRESULT pixip_filter_create(const PixFilterClassS &cls, REFIID iid, void **out);

// ---- other objects ----
HRESULT pixip_chain_create(REFIID iid, void **out);
HRESULT pixip_help_create(REFIID iid, void **out);
HRESULT pixip_rotation_page_create(REFIID iid, void **out);
// Quarter turns clockwise of all rotation filters of a chain (0 to 3).
LONG pixip_chain_turns(IPixFilterChain *chain);
