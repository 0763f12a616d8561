// CImagingProfile: Init with the reading of every window, the area rules,
// the merge of all windows, the page-scan decision, select_window and the
// getters of a record.
#include "snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr LONG kMaxWindows = 16;        // the driver's own bound of front windows
constexpr LONG kMaxWidthMud = 10224;    // the widest merged area
// Merged widths are rounded up to this step. The widest area, 10224, is itself 213 steps, so
// rounding does not push a width within the limit past it.
constexpr LONG kWidthStepMud = 48;
constexpr LONG kAutoSizeWidthMud = 10224;
constexpr IpRational kDefaultDpi = {300, 1};
constexpr IpRational kAutoSizeLength = {4200, 300}; // 14 inches
// The on part of the erase-back-page word, whose high part holds a level even when the option is
// off.
constexpr LONG kLowWord = 0xFFFF;

// Orientations of the option record.
enum : LONG { kTurnedQuarter = 1, kTurnedThreeQuarters = 3, kAutomatic = 4 };

// Merged resolutions are snapped to the steps the page scanner offers.
struct SnapRow {
    // The highest resolution the row takes, itself included.
    LONG upTo;
    LONG dpi;
};
// The first row that fits is used, so the rows must stay in rising order.
const SnapRow kSnapRows[] = {
    {75, 75}, {100, 200}, // 76 to 100 dpi gives 200, not 100
    {150, 150}, {200, 200}, {300, 300}, {400, 400}, {600, 600},
};
constexpr LONG kSnapAbove = 1200;

// 240 gives 300 and 601 gives 1200, past the last row; 0 or a negative value ends in the first row
// at 75.
LONG snap_resolution(LONG dpi)
{
    for (const SnapRow &row : kSnapRows)
        if (dpi <= row.upTo)
            return row.dpi;
    return kSnapAbove;
}

// Takes the window's value when no earlier window had one (not 0) yet.
void take_first(LONG &merged, bool &found, LONG value, bool on)
{
    // The flag is kept apart from the value because the merged field already holds the last
    // window's value. The caller also says what counts as on, since an erase-back-page word of
    // 0x10000 is off though not 0.
    if (!found && on) {
        merged = value;
        found = true;
    }
}

} // namespace

// ---- construction ----

CImagingProfile::CImagingProfile()
{
    write_log("CImagingProfile::CImagingProfile(void) start");
    write_log("CImagingProfile::CImagingProfile(void) end");
}

CImagingProfile::~CImagingProfile()
{
    write_log("CImagingProfile::~CImagingProfile(void) start");
    m_windows.clear();
    m_options.clear();
    write_log("CImagingProfile::~CImagingProfile(void) end");
}

// ---- CRotateArea ----

CRotateArea::CRotateArea(IDadSDKDriverC *d, LONG u) : driver(d), max_width_mud(0), max_length_mud(0), unit(u)
{
    write_log("CRotateArea::CRotateArea() start");
    // The reads describe the window selected at this moment; Init has selected window 1. Only the
    // numerator of the resolution is used.
    LONG xres = ip_read_rational(driver, ISIS_TAG_XRESOLUTION, kDefaultDpi).num;
    LONG xposition = ip_to_mud(ip_read_long(driver, ISIS_TAG_XPOSITION, 0), xres);
    // Stays 0 when the driver gives no maximum, and the limit is then the position alone.
    LONG widest = 0;
    ip_read_choice_max(driver, ISIS_TAG_IMAGE_WIDTH, &widest);
    // Added in 64 bits and then held to 32. A widest image of 2550 pixels at 300 dpi is 10200 mud;
    // a position of 0 leaves that as the limit.
    max_width_mud = ip_saturate(LONGLONG(ip_to_mud(widest, xres)) + xposition);
    LONG yres = ip_read_rational(driver, ISIS_TAG_YRESOLUTION, kDefaultDpi).num;
    LONG yposition = ip_to_mud(ip_read_long(driver, ISIS_TAG_YPOSITION, 0), yres);
    LONG longest = 0;
    ip_read_choice_max(driver, ISIS_TAG_IMAGE_LENGTH, &longest);
    max_length_mud = ip_saturate(LONGLONG(yposition) + ip_to_mud(longest, yres));
    write_log("xposition mud : %d", int(xposition));
    write_log("yposition mud : %d", int(yposition));
    write_log("max width mud : %d", int(max_width_mud));
    write_log("max length mud : %d", int(max_length_mud));
    write_log("CRotateArea::CRotateArea() end");
}

// ---- Init ----

// Reads every window of the driver; the Window of each side is put back as
// it was before Init, so that a set at Window 0 still reaches both sides of
// the feeder's sheet. Answers the status of the last window's feeder-side
// Window set, or the failure that stopped it.
LONG CImagingProfile::Init(IDadSDKDriverC *driver)
{
    return ip_guard([&]() -> LONG {
        // A missing driver or common interface returns before any member is changed, so an earlier
        // Init's records stay usable.
        write_log("CImagingProfile::Init() start");
        if (!driver)
            return PIX_ERR_SOFTWARE;
        HRESULT hr = S_OK;
        {
            IpRef<IDadCommonInformation> ci =
                ip_query<IDadCommonInformation>(driver, IID_IDadCommonInformation, &hr);
            if (!ci) {
                write_log("pDriver->QueryInterface(IID_IDadCommonInformation, (void**)&ci) error 0x%x",
                          unsigned(hr));
                return PIX_ERR_SOFTWARE;
            }
            m_logLevel = ci->GetLogLevel();
        }
        // Adopted before the next line is written, so that with a library level of 0 the driver's
        // level already decides whether that line is logged.
        log_adopt_level(m_logLevel);
        write_log("CImagingProfile::Init(0x%x) start", unsigned(uintptr_t(driver)));
        // Needed from here on: read, read_value and select_window all go through this member.
        m_driver = driver;

        LONG count = read(ISIS_TAG_WINDOW_COUNT_FRONT, 1);
        // Holds the count to 1 to 16, so 0 becomes 1 and 40 becomes 16. The record arrays and the
        // loop over the windows rely on it.
        if (count < 1 || count > kMaxWindows) {
            LONG bounded = std::min(std::max(count, LONG(1)), kMaxWindows);
            write_log("window_count %d is out of range, %d is used", int(count), int(bounded));
            count = bounded;
        }
        write_log("window_count is %d", int(count));
        // The feeder side's Window as the host left it: select_window below
        // moves it.
        IpRef<IDadSDKDriverC> driver2 = ip_query<IDadSDKDriverC>(m_driver, IID_IDadSDKDriverC2, &hr);
        // Has to come before select_window(1). Read any later it would be 1, and that would be
        // written back as the host's value.
        const LONG feederWindow = driver2 ? ip_side_get_window(driver2.get(), IpSide::feeder, 0) : 0;
        // On failure the feeder's Window has not been moved yet, so there is nothing to put back.
        if (LONG status = init_records(count))
            return status;
        // Points the current record at window 1 before any later return, since init_records does
        // not set it.
        select_window(1);
        if (!driver2)
            return hresult_to_error(hr);
        // The feeder's guard ends first: its Window goes back before the flatbed's.
        TagWindowGuard flatbed(driver2.get(), IpSide::flatbed);
        // Takes the value read earlier because the Window has already moved to 1. The flatbed's
        // has not been touched, so its guard reads it for itself.
        TagWindowGuard feeder(driver2.get(), IpSide::feeder, feederWindow);
        // Catches a thrown status just to log it. Other exceptions go on to ip_guard; in both
        // cases the two guards put the Windows back.
        try {
            // Read once while window 1 is selected; the same limits then serve every window.
            CRotateArea area(m_driver, m_unit);
            write_log("get information from driver start");
            LONG status = 0;
            for (LONG n = 1; n <= m_windowCount; ++n)
                status = read_window(driver2.get(), n, area);
            merge_windows();
            // Window 1 is the current record when Init ends, but the guards then restore the
            // driver's own Window, so the two may differ until the next select_window.
            select_window(1);
            write_log("CImagingProfile::Init() end");
            return status;
        } catch (LONG thrown) {
            write_log("error %d", int(thrown));
            return thrown;
        }
    });
}

// Gives both arrays count + 1 records: index 0 for the merged one and index n for window n. The
// caller must select a window afterwards, because an index from an earlier Init may lie beyond the
// new arrays.
LONG CImagingProfile::init_records(LONG count)
{
    m_windows.clear();
    m_options.clear();
    try {
        // The memory for both arrays is taken before either is filled, so the two assign calls
        // below need no more.
        m_windows.reserve(size_t(count) + 2);
        m_options.reserve(size_t(count) + 2);
    } catch (const std::bad_alloc &) {
        // Fresh vectors instead of clear, which would keep any memory already reserved.
        m_windows = std::vector<WindowInfo>();
        m_options = std::vector<OptionInfo>();
        return PIX_ERR_OUT_OF_MEMORY;
    }
    m_windows.assign(size_t(count) + 1, WindowInfo());
    m_options.assign(size_t(count) + 1, OptionInfo());
    m_windowCount = count;
    m_merged = 0;
    return 0;
}

// One window: its Window value on both sides, then its settings in mud and
// its options. Answers the status of the feeder-side Window set.
LONG CImagingProfile::read_window(IDadSDKDriverC *driver2, LONG n, const CRotateArea &area)
{
    write_log("*************window[%d]**************", int(n));
    // A failed set on either side is logged and the reading goes on; only the feeder's status
    // reaches the caller.
    LONG status = ip_side_set_window(driver2, IpSide::flatbed, n);
    if (status != 0)
        write_log("TagSetLongFlatbed(m_pDriver.GetPointer(), TAG_WINDOW, 0, %d) error %d", int(n), int(status));
    LONG feederStatus = ip_side_set_window(driver2, IpSide::feeder, n);
    if (feederStatus != 0)
        write_log("TagSetLongFeeder(Driver2.GetPointer(), TAG_WINDOW, 0, %d) error %d", int(n), int(feederStatus));
    // Must come before current() and current_option(), which would otherwise still give the
    // previous window's records. It also sets the feeder's Window once more.
    select_window(n);

    WindowInfo &w = current();
    IpRational x = ip_read_rational(m_driver, ISIS_TAG_XRESOLUTION, kDefaultDpi);
    // Only the numerator is kept; the denominator appears in the log alone.
    w.xres = x.num;
    write_log("xres is %d/%d", int(x.num), int(x.den));
    IpRational y = ip_read_rational(m_driver, ISIS_TAG_YRESOLUTION, kDefaultDpi);
    w.yres = y.num;
    write_log("yres is %d/%d", int(y.num), int(y.den));

    // The log lines of the four measures show the driver's value before its conversion. The
    // resolutions must be stored first: 150 at 300 dpi becomes 600 mud.
    LONG top = read(ISIS_TAG_YPOSITION);
    write_log("top_mud is %d", int(top));
    w.top = ip_to_mud(top, w.yres);
    LONG left = read(ISIS_TAG_XPOSITION);
    write_log("left_mud is %d", int(left));
    w.left = ip_to_mud(left, w.xres);
    // An unreadable width or length counts as 64, which is 256 mud at 300 dpi.
    LONG width = read(ISIS_TAG_IMAGE_WIDTH, 64);
    write_log("width_mud is %d", int(width));
    w.width = ip_to_mud(width, w.xres);
    LONG length = read(ISIS_TAG_IMAGE_LENGTH, 64);
    write_log("length_mud is %d", int(length));
    w.length = ip_to_mud(length, w.yres);

    w.spp = read(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
    write_log("spp is %d", int(w.spp));
    w.bps = read(ISIS_TAG_BITS_PER_SAMPLE, 1);
    write_log("bps is %d", int(w.bps));
    write_log("bpp is %d", int(w.spp * w.bps));
    w.brightness = read(ISIS_TAG_BRIGHTNESS, 128);
    write_log("brightness is %d", int(w.brightness));
    w.contrast = read(ISIS_TAG_CONTRAST, 3);
    write_log("contrast is %d", int(w.contrast));
    // read_value goes to the driver for this type; get_value would give back the very field being
    // filled.
    w.compression = read_value(IPV_COMPRESSION);
    write_log("compression is %d", int(w.compression));
    // Asked for 1-bit windows alone; any other window keeps the value its record started with.
    if (w.spp == 1 && w.bps == 1) {
        w.text_enhanced = read_value(IPV_TEXT_ENHANCED);
        write_log("text enhanced is %d", int(w.text_enhanced));
    }
    w.drop_out = read_value(IPV_DROP_OUT);
    write_log("drop_out is %d", int(w.drop_out));
    w.enhance_color = read_value(IPV_ENHANCE_COLOR);
    write_log("enhance_color is %d", int(w.enhance_color));

    OptionInfo &o = current_option();
    read_options(o);
    // Unless the page is turned by a quarter or three quarters, the position is counted from the
    // opposite edge. With a limit of 10200, a width of 2400 and a left of 600, the new left is
    // 7200. An area that would start before the edge is held at 0.
    if (o.orientation != kTurnedQuarter && o.orientation != kTurnedThreeQuarters) {
        w.left = std::max(LONG(0), ip_saturate(LONGLONG(area.max_width_mud) - w.width - w.left));
        w.top = std::max(LONG(0), ip_saturate(LONGLONG(area.max_length_mud) - w.length - w.top));
    }
    // Comes after the mirroring because it replaces the whole area: full width from the corner,
    // and the length the driver allows for automatic size.
    if (o.auto_size) {
        IpRational l = ip_read_rational(m_driver, ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, kAutoSizeLength);
        // A denominator of 0 or below cannot be divided by, so the default stands in.
        if (l.den <= 0)
            l = kAutoSizeLength;
        w.left = 0;
        w.top = 0;
        w.width = kAutoSizeWidthMud;
        // Multiplied before dividing, in 64 bits, to keep the fraction: at 1200 mud an inch,
        // 4200/300 gives 16800.
        w.length = ip_saturate(LONGLONG(m_unit) * l.num / l.den);
    }
    // Looks at the current record, so it has to follow all the reads and area rules above.
    decide_page_scan();
    write_log("*************************************");
    return feederStatus;
}

void CImagingProfile::read_options(OptionInfo &o)
{
    o.erase_back_page = read_value(IPV_ERASE_BACK_PAGE);
    o.reduce_moire = read_value(IPV_REDUCE_MOIRE);
    o.detect_page_type = read_value(IPV_DETECT_PAGE_TYPE);
    o.orientation = read_value(IPV_ORIENTATION);
    o.deskew = read_value(IPV_DESKEW);
    o.auto_size = read_value(IPV_AUTO_SIZE);
    o.remove_lamp = read_value(IPV_REMOVE_LAMP);
    o.barcode = read_value(IPV_BARCODE);
    // The types are read only for a window with barcodes on. If none is recognised the option is
    // turned off again, so a kept barcode option of 1 comes with at least one type bit.
    if (o.barcode)
        o.barcode_type = read_value(IPV_BARCODE_TYPE);
    if (o.barcode_type == 0)
        o.barcode = 0;
    o.remove_border = read_value(IPV_REMOVE_BORDER);
    o.delete_hole = read_value(IPV_DELETE_HOLE);
}

// The merged record (index 0) starts as a copy of the last window's and its
// options as a copy of the last window's options; the merged options are
// kept there as well as steering the format and the resolutions.
void CImagingProfile::merge_windows()
{
    // What the loop below does not merge, such as brightness, contrast and compression, stays the
    // last window's.
    WindowInfo m = m_windows[size_t(m_windowCount)];
    OptionInfo mo = m_options[size_t(m_windowCount)];
    // The far edges are tracked instead of the sizes, because left and top may still move. 64 bits
    // hold the sum of two LONG values.
    LONGLONG right = LONGLONG(m.left) + m.width;
    LONGLONG bottom = LONGLONG(m.top) + m.length;
    bool erase = false, pageType = false, dropOut = false, enhance = false, moire = false, turn = false,
         barcode = false;
    for (LONG n = 1; n <= m_windowCount; ++n) {
        // Moves the feeder's Window too, on each round; the guard in Init undoes that.
        select_window(n);
        const WindowInfo &w = current();
        const OptionInfo &o = current_option();
        m.spp = std::max(m.spp, w.spp);
        m.bps = std::max(m.bps, w.bps);
        m.xres = std::max(m.xres, w.xres);
        m.yres = std::max(m.yres, w.yres);
        m.left = std::min(m.left, w.left);
        m.top = std::min(m.top, w.top);
        right = std::max(right, LONGLONG(w.left) + w.width);
        bottom = std::max(bottom, LONGLONG(w.top) + w.length);
        // The lowest-numbered window with the option on decides. Words of 0x10000, 0x30001 and
        // 0x50001 merge to 0x30001; with none on, the last window's word stays.
        take_first(mo.erase_back_page, erase, o.erase_back_page, (o.erase_back_page & kLowWord) != 0);
        take_first(mo.detect_page_type, pageType, o.detect_page_type, o.detect_page_type != 0);
        take_first(m.drop_out, dropOut, w.drop_out, w.drop_out != 0);
        take_first(m.enhance_color, enhance, w.enhance_color, w.enhance_color != 0);
        take_first(mo.reduce_moire, moire, o.reduce_moire, o.reduce_moire != 0);
        take_first(mo.orientation, turn, o.orientation, o.orientation != 0);
        take_first(mo.barcode, barcode, o.barcode, o.barcode != 0);
    }
    select_window(1);

    m.length = ip_saturate(bottom - m.top);
    // Rounded up to a whole step: a span of 3601 becomes 3648, and 3600 stays as it is.
    m.width = ip_saturate((right - m.left + kWidthStepMud - 1) / kWidthStepMud * kWidthStepMud);
    // An area past the right limit is moved left and keeps its width: left 600 with width 9984
    // ends at 10584, so left becomes 240.
    if (LONGLONG(m.left) + m.width > kMaxWidthMud) {
        write_log("over maxwidth. so change offset x");
        m.left = std::max(LONG(0), kMaxWidthMud - m.width);
    }
    // The depth is the greatest of all windows, so 1 means each is 1-bit. The merged format is
    // then 8-bit grey.
    if (m.bps == 1) {
        m.spp = 1;
        m.bps = 8;
    }
    // Any one of these options makes the merged format colour, 24 bits per pixel, even when every
    // window is 1-bit.
    if ((mo.erase_back_page & kLowWord) || mo.detect_page_type || m.drop_out || m.enhance_color) {
        m.spp = 3;
        m.bps = 8;
    }
    // The least resolution the merged options ask for. Automatic orientation or barcodes raise it
    // to 300 but do not lower the 600 of moire level 1.
    LONG least = 0;
    if (mo.reduce_moire == 1)
        least = 600;
    else if (mo.reduce_moire == 2)
        least = 300;
    if (mo.orientation == kAutomatic || mo.barcode)
        least = std::max(least, LONG(300));
    // Each axis is raised and snapped by itself. A 200 dpi window with barcodes gives 300. The
    // area needs no change, being held in mud.
    m.xres = snap_resolution(std::max(m.xres, least));
    m.yres = snap_resolution(std::max(m.yres, least));
    m_windows[m_merged] = m;
    m_options[m_merged] = mo;
}

// Sticky until Uninit: the first rule that holds for the current window
// sets it.
void CImagingProfile::decide_page_scan()
{
    if (m_pageScan)
        return;
    const WindowInfo &w = current();
    const OptionInfo &o = current_option();
    // A registry value other than 0 turns page scanning on before the driver or the window's
    // settings are looked at.
    DWORD always = 0;
    if (read_registry_dword(IMAGING_PROFILE_PAGE_SCAN_VALUE, &always) && always != 0) {
        m_pageScan = true;
        return;
    }
    HRESULT hr = S_OK;
    // Without this interface the forced setting is skipped and the decision goes on with the
    // window's own options.
    IpRef<IDadCommonInformation> ci = ip_query<IDadCommonInformation>(m_driver, IID_IDadCommonInformation, &hr);
    if (!ci)
        write_log("pDriver->QueryInterface(IID_IDadCommonInformation, (void**)&ci) error 0x%x", unsigned(hr));
    else if (ci->IsPageScanForced(0) != 0) {
        m_pageScan = true;
        return;
    }
    // The erase-back-page word is tested by its low part because off is 0x10000, while the other
    // options hold 0 when off.
    if (m_windowCount > 1 || (o.erase_back_page & kLowWord) != 0 || o.detect_page_type > 0 || o.deskew > 0 ||
        o.auto_size > 0 || o.remove_lamp > 0) {
        m_pageScan = true;
        return;
    }
    // JPEG calls for a page scan, except for colour at 1200 dpi or more. That case does not end
    // the decision: the rules below can still choose a page scan.
    if (w.compression > 0) {
        if (w.xres >= 1200 && w.spp == 3) {
            write_log("1200dpi + color scan ---> block scanning!!");
        } else {
            m_pageScan = true;
            return;
        }
    }
    // This may leave the flag false, in which case the next window's read_window tries all the
    // rules again.
    m_pageScan = w.text_enhanced > 0 || o.barcode > 0 || o.delete_hole > 0 || o.remove_border > 0 ||
                 o.orientation == kTurnedQuarter || o.orientation == kTurnedThreeQuarters ||
                 o.orientation == kAutomatic;
}

// Clears just the page-scan decision; records and driver stay. Init does not clear it, so without
// this call a true decision carries over into the next Init.
LONG CImagingProfile::Uninit()
{
    write_log("CImagingProfile::Uninit() start");
    m_pageScan = false;
    write_log("CImagingProfile::Uninit() end");
    return 0;
}

// ---- select_window ----

// Before Init there is no record to select: nothing happens.
LONG CImagingProfile::select_window(LONG n)
{
    return ip_guard([&]() -> LONG {
        if (!has_records())
            return 0;
        // Window 0 goes to the driver alone. The current record and its number stay, so the
        // getters still answer for the window chosen before.
        if (n == 0)
            return set_feeder_window(0);
        // With two windows, 5 selects 2 and -3 selects 1.
        LONG number = std::min(n > 0 ? n : LONG(1), m_windowCount);
        // The three fields move together, so settings, options and the reported number describe
        // the same window. They stay changed even if the driver then refuses the Window.
        m_current = size_t(number);
        m_currentOption = size_t(number);
        m_currentWindow = number;
        return set_feeder_window(number);
    });
}

LONG CImagingProfile::set_feeder_window(LONG window)
{
    // The interface is asked for on each call and released at the end, so no reference to it is
    // held between calls.
    HRESULT hr = S_OK;
    IpRef<IDadSDKDriverC> driver2 = ip_query<IDadSDKDriverC>(m_driver, IID_IDadSDKDriverC2, &hr);
    if (!driver2) {
        write_log("error 0x%x %s %d", unsigned(hr), ".\\DadImagingProfile", __LINE__);
        return hresult_to_error(hr);
    }
    LONG status = ip_side_set_window(driver2.get(), IpSide::feeder, window);
    if (status != 0)
        write_log("TagSetLongFeeder(Driver2.GetPointer(), TAG_WINDOW, 0, current_window) error");
    return status;
}

LONG CImagingProfile::read(WORD tag, LONG fallback, WORD index, bool *ok)
{
    // The answer depends on which Window is set in the driver at the time, so callers select the
    // window before they read.
    return ip_read_long(m_driver, tag, fallback, index, ok);
}

// ---- getters ----

const WindowInfo *CImagingProfile::record(LONG which) const
{
    // The getters turn a null record into 0, both before Init and for an unknown `which`. The
    // pointer holds until the next Init rebuilds the arrays.
    if (!has_records())
        return nullptr;
    if (which == IMAGING_PROFILE_MERGED)
        return &m_windows[m_merged];
    if (which == IMAGING_PROFILE_CURRENT)
        return &m_windows[m_current];
    return nullptr;
}

namespace {

LONG field(const WindowInfo *r, LONG WindowInfo::*value) { return r ? r->*value : 0; }

// A position or size in mud, or in pixels at the record's resolution.
LONG measure(const WindowInfo *r, BOOLEAN mud, LONG WindowInfo::*value, LONG WindowInfo::*resolution)
{
    if (!r)
        return 0;
    // 2400 mud at 300 dpi is 600 pixels. For the merged record the snapped resolution applies, so
    // its pixels can differ from those of the windows.
    return mud ? r->*value : ip_from_mud(r->*value, r->*resolution);
}

} // namespace

LONG CImagingProfile::get_xres(LONG which) { return field(record(which), &WindowInfo::xres); }
LONG CImagingProfile::get_yres(LONG which) { return field(record(which), &WindowInfo::yres); }
// Horizontal measures convert with xres and vertical ones with yres, since the two resolutions may
// differ.
LONG CImagingProfile::get_left(LONG which, BOOLEAN mud)
{
    return measure(record(which), mud, &WindowInfo::left, &WindowInfo::xres);
}
LONG CImagingProfile::get_top(LONG which, BOOLEAN mud)
{
    return measure(record(which), mud, &WindowInfo::top, &WindowInfo::yres);
}
LONG CImagingProfile::get_width(LONG which, BOOLEAN mud)
{
    return measure(record(which), mud, &WindowInfo::width, &WindowInfo::xres);
}
LONG CImagingProfile::get_length(LONG which, BOOLEAN mud)
{
    return measure(record(which), mud, &WindowInfo::length, &WindowInfo::yres);
}
LONG CImagingProfile::get_spp(LONG which) { return field(record(which), &WindowInfo::spp); }
LONG CImagingProfile::get_bps(LONG which) { return field(record(which), &WindowInfo::bps); }
LONG CImagingProfile::get_bpp(LONG which)
{
    const WindowInfo *r = record(which);
    // Three samples of 8 bits give 24.
    return r ? r->spp * r->bps : 0;
}
LONG CImagingProfile::get_brightness(LONG which) { return field(record(which), &WindowInfo::brightness); }
LONG CImagingProfile::get_contrast(LONG which) { return field(record(which), &WindowInfo::contrast); }
LONG CImagingProfile::get_mud_unit() { return m_unit; }
