// SDKTagHostC: what the tag model asks of the driver that holds its tags.
// The driver base is the one host (SDKDriverBaseC derives from it), so the
// driver layer may turn a host back into its driver; the tag model itself
// sees nothing else of the driver.
#pragma once

#include <windows.h>

#include <atomic>

#include "localize.h"

class SDKTagBaseC;

constexpr size_t SDK_TEMP_BUFFER_SIZE = 132; // one rotating text buffer

class SDKTagHostC : public virtual SDKLocContextC {
public:
    // The tag of that name, compared without regard to case; -4502 when absent.
    virtual SDKTagBaseC *FindTagByName(const char *name) = 0;
    // The Window tag, the index of per-window values; null when the driver has none.
    virtual SDKTagBaseC *GetWindowTag() = 0;
    // The calling thread is the scan thread.
    virtual bool IsScanThread() const = 0;
    // A scan thread runs (cross-thread).
    virtual bool IsScanRunning() const = 0;

    // One of the calling thread's four text buffers of SDK_TEMP_BUFFER_SIZE
    // bytes, taken in rotation: a text stays valid until the same thread has
    // taken four further buffers.
    static char *GetTempBuffer();

    // Check access treats every tag as enabled while set (cross-thread).
    std::atomic<bool> m_bulkLoading{false};
    // The thread that asks a version's own choice (0: none): its check reads
    // at Window 0 read version 0 itself (cross-thread).
    std::atomic<DWORD> m_versionChoiceThread{0};

protected:
    SDKTagHostC() = default;
    ~SDKTagHostC() = default;
    SDKTagHostC(const SDKTagHostC &) = delete;
    SDKTagHostC &operator=(const SDKTagHostC &) = delete;
};

// Sets the driver's bulk-loading flag for a scope and puts the old value
// back when it ends (also by an error). A null driver does nothing.
class SDKBulkLoadingScopeC {
public:
    explicit SDKBulkLoadingScopeC(SDKTagHostC *driver);
    ~SDKBulkLoadingScopeC();
    SDKBulkLoadingScopeC(const SDKBulkLoadingScopeC &) = delete;
    SDKBulkLoadingScopeC &operator=(const SDKBulkLoadingScopeC &) = delete;

private:
    SDKTagHostC *m_driver;
    bool m_old = false;
};
