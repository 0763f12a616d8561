// Private parts of ImagingProfile.dll: the library's log and registry
// values, the status mapping, the holder of interface references, the tag
// numbers it reads and the reads through the driver's callback object.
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
    IpRef(IpRef &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    IpRef &operator=(IpRef &&other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    IpRef(const IpRef &) = delete;
    IpRef &operator=(const IpRef &) = delete;

    I *get() const { return p_; }
    I *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // For QueryInterface: the old reference is released first.
    void **out()
    {
        reset();
        return reinterpret_cast<void **>(&p_);
    }

private:
    I *p_ = nullptr;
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
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete static_cast<Derived *>(this);
        return ULONG(n);
    }

protected:
    IpObject() = default;
    ~IpObject() = default;

private:
    volatile LONG refs_ = 1;
};

// ---- tag numbers read through the driver ------------------------------------

enum : WORD {
    IP_TAG_IMAGE_WIDTH = 256,
    IP_TAG_IMAGE_LENGTH = 257,
    IP_TAG_BITS_PER_SAMPLE = 258,
    IP_TAG_COMPRESSION = 259,
    IP_TAG_DATA_ORIENTATION = 276,
    IP_TAG_SAMPLES_PER_PIXEL = 277,
    IP_TAG_XRESOLUTION = 282,
    IP_TAG_YRESOLUTION = 283,
    IP_TAG_XPOSITION = 286,
    IP_TAG_YPOSITION = 287,
    IP_TAG_DITHER = 1280,
    IP_TAG_CONTRAST = 1281,
    IP_TAG_BRIGHTNESS = 1282,
    IP_TAG_GAMMA = 1295,
    IP_TAG_GAMMA_RED = 1384,
    IP_TAG_GAMMA_GREEN = 1385,
    IP_TAG_GAMMA_BLUE = 1386,
    IP_TAG_GAMMA_MONO = 1387,
    IP_TAG_AUTO_SIZE = 1403,
    IP_TAG_DROP_OUT = 1410,
    IP_TAG_WINDOW = 1690,
    IP_TAG_BARCODE = 1691,
    IP_TAG_BARCODE_TYPES = 1692,
    IP_TAG_BARCODE_COUNT = 1695,
    IP_TAG_WINDOW_COUNT_FRONT = 1708,
    IP_TAG_BARCODE_ORIENTATION = 1746,
    IP_TAG_BARCODE_AREA_LEFT = 1752,
    IP_TAG_BARCODE_AREA_TOP = 1753,
    IP_TAG_REMOVE_BORDER = 1821,
    IP_TAG_ENHANCE_COLOR = 1823,
    IP_TAG_AUTO_DIRECTION = 1840,
    IP_TAG_TEXT_ENHANCE_KIND = 1848,
    IP_TAG_TEXT_ENHANCE_BRIGHTNESS = 1850,
    IP_TAG_DELETE_HOLE = 1891,
    IP_TAG_TEXT_ENHANCE_CONTRAST = 1902,
    IP_TAG_ERASE_BACK_PAGE = 1918,
    IP_TAG_ERASE_BACK_PAGE_LEVEL = 1919,
    IP_TAG_PAGE_TYPE_PARAM_LOW = 1921,
    IP_TAG_PAGE_TYPE_PARAM_HIGH = 1922,
    IP_TAG_COVER_OPENED_SCAN = 1958,
    IP_TAG_AUTO_SIZE_AREA_LENGTH = 1961,
    IP_TAG_DESKEW = 4176,
    IP_TAG_REDUCE_MOIRE = 4189,
    IP_TAG_TEXT_ENHANCE = 4880,
    IP_TAG_COMPRESSION_QUALITY = 4992,
    IP_TAG_EDGE = 5141,
    IP_TAG_EDGE_LEVEL = 5142,
    IP_TAG_BARCODE_AREA = 5338,
    IP_TAG_BARCODE_AREA_WIDTH = 5339,
    IP_TAG_BARCODE_AREA_LENGTH = 5340,
    IP_TAG_DETECT_PAGE_TYPE = 5792,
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
class TagWindowGuard {
public:
    TagWindowGuard(IDadSDKDriverC *driver2, IpSide side);
    ~TagWindowGuard();
    TagWindowGuard(const TagWindowGuard &) = delete;
    TagWindowGuard &operator=(const TagWindowGuard &) = delete;

private:
    LONG saved_;
    IpSide side_;
    IDadSDKDriverC *driver2_;
};

// Units: 1200 mud per inch. A resolution of 0 or below counts as 300 dpi.
LONG ip_resolution_divisor(LONG resolution);
// 1200 * value / resolution, truncated toward zero.
LONG ip_to_mud(LONG value, LONG resolution);
// value * resolution / 1200, truncated toward zero.
LONG ip_from_mud(LONG mud, LONG resolution);
