// DovScannerInformation: the scanner-control library's description of the
// feeder and flatbed combination (SCANNER_INFO), fetched once by the driver,
// and the names it offers to the rest of the driver. It keeps its own
// reference to DOV.dll for its whole life.
#pragma once

#include <windows.h>

#include <memory>

#include "library_binding.h"
#include "scanner_info.h"

class DovScannerInformation {
public:
    DovScannerInformation() = default;
    virtual ~DovScannerInformation();
    DovScannerInformation(const DovScannerInformation &) = delete;
    DovScannerInformation &operator=(const DovScannerInformation &) = delete;

    // Loads the library and reads the record. Answers 0, -4500 when memory
    // runs out, -4514 when the library cannot be loaded or lacks one of its
    // utility exports. A failing GetScannerInformation is only logged: the
    // record then keeps what the library wrote (zeros elsewhere).
    LONG init();

    // ---- names (empty texts while no record is held) ----
    const char *sti_name_with_flatbed() const;
    const char *sti_name_without_flatbed() const;
    const char *model_name_with_flatbed() const;
    const char *model_name_without_flatbed() const;
    const char *feeder_usb_name() const;
    const char *twain_name_with_flatbed() const;
    const char *twain_name_without_flatbed() const;
    const char *feeder_scanner_name() const;
    const char *feeder_scanner_name_2() const;
    const char *sti_device_name() const;
    const WCHAR *sti_device_name_w() const;

    // Copies the model name with flatbed ("Dezode QJ w/flatbed" without a
    // record) into the buffer, at most `size` bytes with the terminator and
    // without splitting a double-byte character; answers the buffer.
    char *GetModelName(char *buffer, size_t size) const;

    // A record is held and names a flatbed STI device.
    bool IsStiDevicePresent() const;

    // Copies the whole 1288-byte record; without one `destination` is left as it is.
    void CopyRecord(SCANNER_INFO *destination) const;

    // The cookie that the library's PreStartDriver answered.
    DWORD GetCookie() const { return m_cookie; }
    void SetCookie(DWORD cookie) { m_cookie = cookie; }

private:
    std::unique_ptr<SCANNER_INFO> m_info;
    std::unique_ptr<QJUtilLibC> m_library;
    DWORD m_cookie = 0;
};
