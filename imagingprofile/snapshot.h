// CImagingProfile: the snapshot of the scan settings of every window of a
// started driver, in mud (1/1200 inch), with the merged record of all
// windows, the page-scan decision and the queries by number.
//
// The object has no lock: one thread at a time uses it; only the reference
// count is interlocked. It keeps the driver's pointer without a reference.
// No exception and no status leaves a slot: each answers its failure value.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "profile_private.h"

// The settings of one window (record 0: the merge of all windows).
struct WindowInfo {
    LONG xres;          // dpi, numerator of the rational tag
    LONG yres;
    LONG left;          // mud
    LONG top;
    LONG width;
    LONG length;
    LONG spp;
    LONG bps;
    LONG brightness;
    LONG contrast;
    LONG compression;   // 1 for JPEG
    LONG drop_out;      // 0 to 3
    LONG enhance_color; // 0 to 3
    LONG text_enhanced; // 1 for an adaptive text enhancement of a black-and-white window
};
static_assert(sizeof(WindowInfo) == 56, "14 values");
static_assert(offsetof(WindowInfo, spp) == 24 && offsetof(WindowInfo, text_enhanced) == 52, "layout");

constexpr size_t kGammaTableSize = 256;

// The options of one window, with the gamma tables of value query 11.
struct OptionInfo {
    LONG erase_back_page; // level in the high 16 bits, on/off in the low 16 bits
    LONG reduce_moire;    // 0, 1 or 2
    LONG detect_page_type;
    LONG auto_size;
    LONG orientation;     // 0 to 4 (4 automatic)
    LONG deskew;
    LONG remove_lamp;
    LONG barcode;
    LONG barcode_type;    // bit set of barcode kinds
    LONG delete_hole;
    LONG remove_border;
    BYTE gamma[3][kGammaTableSize]; // red (or mono), green, blue
};
static_assert(sizeof(OptionInfo) == 44 + 3 * 256, "11 values and three tables");
static_assert(offsetof(OptionInfo, gamma) == 44, "layout");

// The largest area at the current position, in mud (lives for one Init).
struct CRotateArea {
    CRotateArea(IDadSDKDriverC *driver, LONG unit);
    IDadSDKDriverC *driver;
    LONG max_width_mud;
    LONG max_length_mud;
    LONG unit;
};

struct IpValueRow;

class CImagingProfile final : public IpObject<CImagingProfile, IDadImagingProfile, IID_IDadImagingProfile> {
public:
    CImagingProfile();
    ~CImagingProfile();
    CImagingProfile(const CImagingProfile &) = delete;
    CImagingProfile &operator=(const CImagingProfile &) = delete;

    // ---- snapshot (snapshot.cpp) ----
    LONG STDMETHODCALLTYPE Init(IDadSDKDriverC *driver) override;
    LONG STDMETHODCALLTYPE Uninit() override;
    LONG STDMETHODCALLTYPE select_window(LONG n) override;

    // ---- getters of a record (snapshot.cpp) ----
    LONG STDMETHODCALLTYPE get_xres(LONG which) override;
    LONG STDMETHODCALLTYPE get_yres(LONG which) override;
    LONG STDMETHODCALLTYPE get_left(LONG which, BOOLEAN mud) override;
    LONG STDMETHODCALLTYPE get_top(LONG which, BOOLEAN mud) override;
    LONG STDMETHODCALLTYPE get_width(LONG which, BOOLEAN mud) override;
    LONG STDMETHODCALLTYPE get_length(LONG which, BOOLEAN mud) override;
    LONG STDMETHODCALLTYPE get_spp(LONG which) override;
    LONG STDMETHODCALLTYPE get_bps(LONG which) override;
    LONG STDMETHODCALLTYPE get_bpp(LONG which) override;
    LONG STDMETHODCALLTYPE get_brightness(LONG which) override;
    LONG STDMETHODCALLTYPE get_contrast(LONG which) override;
    LONG STDMETHODCALLTYPE get_mud_unit() override;

    // ---- queries by number (setting_queries.cpp) ----
    LONG STDMETHODCALLTYPE get_value(LONG target, LONG type) override;
    const BYTE *STDMETHODCALLTYPE get_string(LONG target, LONG type) override;

private:
    // ---- Init's steps (snapshot.cpp) ----
    LONG init_records(LONG count);
    LONG read_window(IDadSDKDriverC *driver2, LONG n, const CRotateArea &area);
    void read_options(OptionInfo &o);
    void merge_windows();
    void decide_page_scan();
    LONG set_feeder_window(LONG window);
    bool has_records() const { return !m_windows.empty(); }
    // The record that `which` names, or null (before Init, or another value).
    const WindowInfo *record(LONG which) const;
    WindowInfo &current() { return m_windows[m_current]; }
    OptionInfo &current_option() { return m_options[m_currentOption]; }

    // ---- the value types' table (setting_queries.cpp) ----
    // The value of a type as it is now: read from the driver by its row,
    // or the object's own (Init keeps some of them in the records); 0 for a
    // type without a row.
    LONG read_value(LONG type);
    static const IpValueRow kValueRows[];

    // ---- readers of more than one tag (setting_readers.cpp) ----
    LONG get_dither();
    LONG get_edge();
    LONG get_erase_back_page();
    LONG get_orientation();
    LONG get_text_enhanced();
    LONG get_text_enhanced_param();
    LONG get_detect_page_type_binary_mode();
    LONG get_detect_page_type_param();
    LONG get_barcode_type();
    LONG get_barcode_count();
    LONG get_barcode_orientation();
    LONG get_barcode_option(LONG type);
    LONG get_gamma();
    const BYTE *read_barcode_area_block();
    LONG get_block_scan() { return m_pageScan ? 0 : 1; }
    LONG read(WORD tag, LONG fallback = 0, WORD index = 0, bool *ok = nullptr);

    std::vector<WindowInfo> m_windows; // 0 merged, 1 to window count the windows
    size_t m_merged = 0;               // index of the merged record
    size_t m_current = 0;              // index of the current window's record
    std::vector<OptionInfo> m_options; // same indexes as m_windows
    size_t m_currentOption = 0;
    bool m_pageScan = false;          // sticky until Uninit
    LONG m_barcodeArea[4] = {0, 0, 0, 0};
    LONG m_unit = IMAGING_PROFILE_MUD_PER_INCH;
    LONG m_windowCount = 1;
    LONG m_currentWindow = 1;
    IDadSDKDriverC *m_driver = nullptr; // not reference-counted
    LONG m_logLevel = 0;
};
