// Private parts of ImagingProfile.dll: the library's log and registry
// values, the status mapping, the holder of interface references and the
// reads through the driver's callback object (tag numbers from isis_tags.h).
#pragma once

#include <windows.h>

#include <new>
#include <utility>

#include "imaging_profile.h"
#include "isis.h"

// Statuses of this library besides the ISIS ones of isis.h.
enum : LONG {
    IP_ERR_DISK_FULL = -4509,
    IP_ERR_UNKNOWN = -4523,
};

// ---- library state and log (library.cpp) ---------------------------------

// One log entry (printf form) appended to ImagingProfile.log while the log
// level is not 0. Never fails towards the caller and keeps the thread's last
// error. Any thread.
void write_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// How a named reader writes its answer in its end line.
enum class IpEndForm { hex, decimal };

// Runs a named reader between its lines "CImagingProfile::<name>() start"
// and "... end <answer>".
template <class F> LONG ip_named(const char *name, F body, IpEndForm form = IpEndForm::hex)
{
    write_log("CImagingProfile::%s() start", name);
    LONG answer = body();
    if (form == IpEndForm::hex)
        write_log("CImagingProfile::%s() end 0x%x", name, unsigned(answer));
    else
        write_log("CImagingProfile::%s() end %d", name, int(answer));
    return answer;
}

// The driver's log level becomes the library's while the library's is 0.
void log_adopt_level(LONG level);

// A REG_DWORD value of HKEY_CURRENT_USER IMAGING_PROFILE_KEY, opened
// read-only; false when the key or the value is missing or not a REG_DWORD.
bool read_registry_dword(const char *name, DWORD *value);

// The ISIS status of a failed HRESULT.
LONG hresult_to_error(HRESULT hr);

// ---- errors ------------------------------------------------------------------

// Runs the body of a slot or an export: a thrown status is the answer, any
// other exception a software error; nothing leaves.
template <class F> LONG ip_guard(F body) noexcept
{
    try {
        return body();
    } catch (LONG status) {
        return status;
    } catch (const std::bad_alloc &) {
        return PIX_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return PIX_ERR_SOFTWARE;
    }
}

// ---- interface references ------------------------------------------------

// Owns one reference on an interface; released when the holder ends.
template <class I> class IpRef {
public:
    IpRef() = default;
    ~IpRef() { reset(); }
    IpRef(IpRef &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    IpRef &operator=(IpRef &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    IpRef(const IpRef &) = delete;
    IpRef &operator=(const IpRef &) = delete;

    I *get() const { return m_p; }
    I *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    // For QueryInterface: the old reference is released first.
    void **out()
    {
        reset();
        return reinterpret_cast<void **>(&m_p);
    }

private:
    I *m_p = nullptr;
};

// The interface `iid` of the driver; the HRESULT of the query in *hr.
template <class I> IpRef<I> ip_query(IUnknown *driver, REFIID iid, HRESULT *hr)
{
    IpRef<I> ref;
    *hr = driver ? driver->QueryInterface(iid, ref.out()) : E_POINTER;
    if (SUCCEEDED(*hr) && !ref)
        *hr = E_NOINTERFACE;
    return ref;
}

// ---- the library's objects ----------------------------------------------

// IUnknown of an object with one interface `I` whose IID is `iid`: an
// interlocked count, 1 after creation, that deletes the object at 0. The
// derived class has no virtual destructor; it is deleted as itself.
template <class Derived, class I, const GUID &iid> class IpObject : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(asked, IID_IUnknown) && !IsEqualGUID(asked, iid))
            return E_NOINTERFACE;
        *out = static_cast<I *>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete static_cast<Derived *>(this);
        return ULONG(n);
    }

protected:
    IpObject() = default;
    ~IpObject() = default;

private:
    volatile LONG m_refs = 1;
};

// ---- reads through the callback object (driver_reads.cpp) -----------------

struct IpRational {
    LONG num;
    LONG den;
};

// Message 0x310 through DrvSend: the value, or `fallback` after the log line
// "TagGetLong error %d" (-4433 without a driver). `ok` (may be null) tells
// whether the read succeeded.
LONG ip_read_long(IDadSDKDriverC *driver, WORD tag, LONG fallback, WORD index = 0, bool *ok = nullptr);
// Message 0x311: the pair, or `fallback` after "TagGetRational error %d".
IpRational ip_read_rational(IDadSDKDriverC *driver, WORD tag, IpRational fallback);
// Message 0x314: the element count, or 0 after "TagGetLength error %d".
LONG ip_read_length(IDadSDKDriverC *driver, WORD tag);
// Message 0x312 with `size` in the high word: the text, bounded and always
// terminated in `buffer`; the empty text after "TagGetAscii error %d".
void ip_read_ascii(IDadSDKDriverC *driver, WORD tag, char *buffer, WORD size);
// Message 0x411 at index 0xFFFE: the choice's maximum; false when unreadable.
bool ip_read_choice_max(IDadSDKDriverC *driver, WORD tag, LONG *max);

// The Window tag of one side of the driver: the feeder's (FeederDrvSend) or
// the flatbed's (FlatbedDrvSend).
enum class IpSide { feeder, flatbed };
LONG ip_side_get_window(IDadSDKDriverC *driver2, IpSide side, LONG fallback);
LONG ip_side_set_window(IDadSDKDriverC *driver2, IpSide side, LONG window);

// Keeps the Window value of one side for one operation and writes it back
// when it ends (a failed write is logged). `driver2` outlives the guard.
// The second form writes back a value read before the guard was made.
class TagWindowGuard {
public:
    TagWindowGuard(IDadSDKDriverC *driver2, IpSide side);
    TagWindowGuard(IDadSDKDriverC *driver2, IpSide side, LONG saved);
    ~TagWindowGuard();
    TagWindowGuard(const TagWindowGuard &) = delete;
    TagWindowGuard &operator=(const TagWindowGuard &) = delete;

private:
    LONG m_saved;
    IpSide m_side;
    IDadSDKDriverC *m_driver2;
};

// Units: 1200 mud per inch. A resolution of 0 or below counts as 300 dpi.
LONG ip_resolution_divisor(LONG resolution);
// A measure held in 32 bits: one beyond them is held at their end.
LONG ip_saturate(LONGLONG value);
// 1200 * value / resolution, truncated toward zero, saturated.
LONG ip_to_mud(LONG value, LONG resolution);
// value * resolution / 1200, truncated toward zero, saturated.
LONG ip_from_mud(LONG mud, LONG resolution);
