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
constexpr LONG kWidthStepMud = 48;
constexpr LONG kAutoSizeWidthMud = 10224;
constexpr IpRational kDefaultDpi = {300, 1};
constexpr IpRational kAutoSizeLength = {4200, 300}; // 14 inches
constexpr LONG kLowWord = 0xFFFF;

// Orientations of the option record.
enum : LONG { kTurnedQuarter = 1, kTurnedThreeQuarters = 3, kAutomatic = 4 };

// Merged resolutions are snapped to the steps the page scanner offers.
struct SnapRow {
    LONG upTo;
    LONG dpi;
};
const SnapRow kSnapRows[] = {
    {75, 75}, {100, 200}, // 76 to 100 dpi gives 200, not 100
    {150, 150}, {200, 200}, {300, 300}, {400, 400}, {600, 600},
};
constexpr LONG kSnapAbove = 1200;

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
    windows_.clear();
    options_.clear();
    write_log("CImagingProfile::~CImagingProfile(void) end");
}

// ---- CRotateArea ----

CRotateArea::CRotateArea(IDadSDKDriverC *d, LONG u) : driver(d), max_width_mud(0), max_length_mud(0), unit(u)
{
    write_log("CRotateArea::CRotateArea() start");
    LONG xres = ip_read_rational(driver, IP_TAG_XRESOLUTION, kDefaultDpi).num;
    LONG xposition = ip_to_mud(ip_read_long(driver, IP_TAG_XPOSITION, 0), xres);
    LONG widest = 0;
    ip_read_choice_max(driver, IP_TAG_IMAGE_WIDTH, &widest);
    max_width_mud = ip_to_mud(widest, xres) + xposition;
    LONG yres = ip_read_rational(driver, IP_TAG_YRESOLUTION, kDefaultDpi).num;
    LONG yposition = ip_to_mud(ip_read_long(driver, IP_TAG_YPOSITION, 0), yres);
    LONG longest = 0;
    ip_read_choice_max(driver, IP_TAG_IMAGE_LENGTH, &longest);
    max_length_mud = yposition + ip_to_mud(longest, yres);
    write_log("xposition mud : %d", int(xposition));
    write_log("yposition mud : %d", int(yposition));
    write_log("max width mud : %d", int(max_width_mud));
    write_log("max length mud : %d", int(max_length_mud));
    write_log("CRotateArea::CRotateArea() end");
}

// ---- Init ----

// Reads every window of the driver; the flatbed side's Window is put back
// as it was and the feeder side's left at 1. Answers the status of the last
// window's feeder-side Window set, or the failure that stopped it.
LONG CImagingProfile::Init(IDadSDKDriverC *driver)
{
    return ip_guard([&]() -> LONG {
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
            log_level_ = ci->GetLogLevel();
        }
        log_adopt_level(log_level_);
        write_log("CImagingProfile::Init(0x%x) start", unsigned(uintptr_t(driver)));
        driver_ = driver;

        LONG count = read(IP_TAG_WINDOW_COUNT_FRONT, 1);
        if (count < 1 || count > kMaxWindows) {
            LONG bounded = std::min(std::max(count, LONG(1)), kMaxWindows);
            write_log("window_count %d is out of range, %d is used", int(count), int(bounded));
            count = bounded;
        }
        write_log("window_count is %d", int(count));
        if (LONG status = init_records(count))
            return status;
        select_window(1);

        IpRef<IDadSDKDriverC> driver2 = ip_query<IDadSDKDriverC>(driver_, IID_IDadSDKDriverC2, &hr);
        if (!driver2)
            return hresult_to_error(hr);
        // The feeder's guard ends first: its Window goes back before the flatbed's.
        TagWindowGuard flatbed(driver2.get(), IpSide::flatbed);
        TagWindowGuard feeder(driver2.get(), IpSide::feeder);
        try {
            CRotateArea area(driver_, unit_);
            write_log("get information from driver start");
            LONG status = 0;
            for (LONG n = 1; n <= window_count_; ++n)
                status = read_window(driver2.get(), n, area);
            merge_windows();
            select_window(1);
            write_log("CImagingProfile::Init() end");
            return status;
        } catch (LONG thrown) {
            write_log("error %d", int(thrown));
            return thrown;
        }
    });
}

LONG CImagingProfile::init_records(LONG count)
{
    windows_.clear();
    options_.clear();
    try {
        windows_.reserve(size_t(count) + 2);
        options_.reserve(size_t(count) + 2);
    } catch (const std::bad_alloc &) {
        windows_ = std::vector<WindowInfo>();
        options_ = std::vector<OptionInfo>();
        return PIX_ERR_OUT_OF_MEMORY;
    }
    windows_.assign(size_t(count) + 1, WindowInfo());
    options_.assign(size_t(count) + 1, OptionInfo());
    window_count_ = count;
    merged_ = 0;
    return 0;
}

// One window: its Window value on both sides, then its settings in mud and
// its options. Answers the status of the feeder-side Window set.
LONG CImagingProfile::read_window(IDadSDKDriverC *driver2, LONG n, const CRotateArea &area)
{
    write_log("*************window[%d]**************", int(n));
    LONG status = ip_side_set_window(driver2, IpSide::flatbed, n);
    if (status != 0)
        write_log("TagSetLongFlatbed(m_pDriver.GetPointer(), TAG_WINDOW, 0, %d) error %d", int(n), int(status));
    LONG feederStatus = ip_side_set_window(driver2, IpSide::feeder, n);
    if (feederStatus != 0)
        write_log("TagSetLongFeeder(Driver2.GetPointer(), TAG_WINDOW, 0, %d) error %d", int(n), int(feederStatus));
    select_window(n);

    WindowInfo &w = current();
    IpRational x = ip_read_rational(driver_, IP_TAG_XRESOLUTION, kDefaultDpi);
    w.xres = x.num;
    write_log("xres is %d/%d", int(x.num), int(x.den));
    IpRational y = ip_read_rational(driver_, IP_TAG_YRESOLUTION, kDefaultDpi);
    w.yres = y.num;
    write_log("yres is %d/%d", int(y.num), int(y.den));

    LONG top = read(IP_TAG_YPOSITION);
    write_log("top_mud is %d", int(top));
    w.top = ip_to_mud(top, w.yres);
    LONG left = read(IP_TAG_XPOSITION);
    write_log("left_mud is %d", int(left));
    w.left = ip_to_mud(left, w.xres);
    LONG width = read(IP_TAG_IMAGE_WIDTH, 64);
    write_log("width_mud is %d", int(width));
    w.width = ip_to_mud(width, w.xres);
    LONG length = read(IP_TAG_IMAGE_LENGTH, 64);
    write_log("length_mud is %d", int(length));
    w.length = ip_to_mud(length, w.yres);

    w.spp = read(IP_TAG_SAMPLES_PER_PIXEL, 1);
    write_log("spp is %d", int(w.spp));
    w.bps = read(IP_TAG_BITS_PER_SAMPLE, 1);
    write_log("bps is %d", int(w.bps));
    write_log("bpp is %d", int(w.spp * w.bps));
    w.brightness = read(IP_TAG_BRIGHTNESS, 128);
    write_log("brightness is %d", int(w.brightness));
    w.contrast = read(IP_TAG_CONTRAST, 3);
    write_log("contrast is %d", int(w.contrast));
    w.compression = get_compression();
    write_log("compression is %d", int(w.compression));
    if (w.spp == 1 && w.bps == 1) {
        w.text_enhanced = get_text_enhanced();
        write_log("text enhanced is %d", int(w.text_enhanced));
    }
    w.drop_out = get_drop_out();
    write_log("drop_out is %d", int(w.drop_out));
    w.enhance_color = get_enhance_color();
    write_log("enhance_color is %d", int(w.enhance_color));

    OptionInfo &o = current_option();
    read_options(o);
    if (o.orientation != kTurnedQuarter && o.orientation != kTurnedThreeQuarters) {
        w.left = std::max(LONG(0), area.max_width_mud - w.width - w.left);
        w.top = std::max(LONG(0), area.max_length_mud - w.length - w.top);
    }
    if (o.auto_size) {
        IpRational l = ip_read_rational(driver_, IP_TAG_AUTO_SIZE_AREA_LENGTH, kAutoSizeLength);
        if (l.den <= 0)
            l = kAutoSizeLength;
        w.left = 0;
        w.top = 0;
        w.width = kAutoSizeWidthMud;
        w.length = LONG(LONGLONG(unit_) * l.num / l.den);
    }
    decide_page_scan();
    write_log("*************************************");
    return feederStatus;
}

void CImagingProfile::read_options(OptionInfo &o)
{
    o.erase_back_page = get_erase_back_page();
    o.reduce_moire = get_reduce_moire();
    o.detect_page_type = get_detect_page_type();
    o.orientation = get_orientation();
    o.deskew = get_deskew();
    o.auto_size = get_auto_size();
    o.remove_lamp = get_remove_lamp();
    o.barcode = get_barcode();
    if (o.barcode)
        o.barcode_type = get_barcode_type();
    if (o.barcode_type == 0)
        o.barcode = 0;
    o.remove_border = get_remove_border();
    o.delete_hole = get_delete_hole();
}

// The merged record (index 0) starts as a copy of the last window's and its
// options as a copy of the last window's options; the merged options are
// kept there as well as steering the format and the resolutions.
void CImagingProfile::merge_windows()
{
    WindowInfo m = windows_[size_t(window_count_)];
    OptionInfo mo = options_[size_t(window_count_)];
    LONG right = m.left + m.width;
    LONG bottom = m.top + m.length;
    bool erase = false, pageType = false, dropOut = false, enhance = false, moire = false, turn = false,
         barcode = false;
    for (LONG n = 1; n <= window_count_; ++n) {
        select_window(n);
        const WindowInfo &w = current();
        const OptionInfo &o = current_option();
        m.spp = std::max(m.spp, w.spp);
        m.bps = std::max(m.bps, w.bps);
        m.xres = std::max(m.xres, w.xres);
        m.yres = std::max(m.yres, w.yres);
        m.left = std::min(m.left, w.left);
        m.top = std::min(m.top, w.top);
        right = std::max(right, w.left + w.width);
        bottom = std::max(bottom, w.top + w.length);
        take_first(mo.erase_back_page, erase, o.erase_back_page, (o.erase_back_page & kLowWord) != 0);
        take_first(mo.detect_page_type, pageType, o.detect_page_type, o.detect_page_type != 0);
        take_first(m.drop_out, dropOut, w.drop_out, w.drop_out != 0);
        take_first(m.enhance_color, enhance, w.enhance_color, w.enhance_color != 0);
        take_first(mo.reduce_moire, moire, o.reduce_moire, o.reduce_moire != 0);
        take_first(mo.orientation, turn, o.orientation, o.orientation != 0);
        take_first(mo.barcode, barcode, o.barcode, o.barcode != 0);
    }
    select_window(1);

    m.width = right - m.left;
    m.length = bottom - m.top;
    m.width = LONG((LONGLONG(m.width) + kWidthStepMud - 1) / kWidthStepMud * kWidthStepMud);
    if (LONGLONG(m.left) + m.width > kMaxWidthMud) {
        write_log("over maxwidth. so change offset x");
        m.left = std::max(LONG(0), kMaxWidthMud - m.width);
    }
    if (m.bps == 1) {
        m.spp = 1;
        m.bps = 8;
    }
    if ((mo.erase_back_page & kLowWord) || mo.detect_page_type || m.drop_out || m.enhance_color) {
        m.spp = 3;
        m.bps = 8;
    }
    LONG least = 0;
    if (mo.reduce_moire == 1)
        least = 600;
    else if (mo.reduce_moire == 2)
        least = 300;
    if (mo.orientation == kAutomatic || mo.barcode)
        least = std::max(least, LONG(300));
    m.xres = snap_resolution(std::max(m.xres, least));
    m.yres = snap_resolution(std::max(m.yres, least));
    windows_[merged_] = m;
    options_[merged_] = mo;
}

// Sticky until Uninit: the first rule that holds for the current window
// sets it.
void CImagingProfile::decide_page_scan()
{
    if (page_scan_)
        return;
    const WindowInfo &w = current();
    const OptionInfo &o = current_option();
    DWORD always = 0;
    if (read_registry_dword(IMAGING_PROFILE_PAGE_SCAN_VALUE, &always) && always != 0) {
        page_scan_ = true;
        return;
    }
    HRESULT hr = S_OK;
    IpRef<IDadCommonInformation> ci = ip_query<IDadCommonInformation>(driver_, IID_IDadCommonInformation, &hr);
    if (!ci)
        write_log("pDriver->QueryInterface(IID_IDadCommonInformation, (void**)&ci) error 0x%x", unsigned(hr));
    else if (ci->IsPageScanForced(0) != 0) {
        page_scan_ = true;
        return;
    }
    if (window_count_ > 1 || (o.erase_back_page & kLowWord) != 0 || o.detect_page_type > 0 || o.deskew > 0 ||
        o.auto_size > 0 || o.remove_lamp > 0) {
        page_scan_ = true;
        return;
    }
    if (w.compression > 0) {
        if (w.xres >= 1200 && w.spp == 3) {
            write_log("1200dpi + color scan ---> block scanning!!");
        } else {
            page_scan_ = true;
            return;
        }
    }
    page_scan_ = w.text_enhanced > 0 || o.barcode > 0 || o.delete_hole > 0 || o.remove_border > 0 ||
                 o.orientation == kTurnedQuarter || o.orientation == kTurnedThreeQuarters ||
                 o.orientation == kAutomatic;
}

LONG CImagingProfile::Uninit()
{
    write_log("CImagingProfile::Uninit() start");
    page_scan_ = false;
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
        if (n == 0)
            return set_feeder_window(0);
        LONG number = std::min(n > 0 ? n : LONG(1), window_count_);
        current_ = size_t(number);
        current_option_ = size_t(number);
        current_window_ = number;
        return set_feeder_window(number);
    });
}

LONG CImagingProfile::set_feeder_window(LONG window)
{
    HRESULT hr = S_OK;
    IpRef<IDadSDKDriverC> driver2 = ip_query<IDadSDKDriverC>(driver_, IID_IDadSDKDriverC2, &hr);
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
    return ip_read_long(driver_, tag, fallback, index, ok);
}

// ---- getters ----

const WindowInfo *CImagingProfile::record(LONG which) const
{
    if (!has_records())
        return nullptr;
    if (which == IMAGING_PROFILE_MERGED)
        return &windows_[merged_];
    if (which == IMAGING_PROFILE_CURRENT)
        return &windows_[current_];
    return nullptr;
}

namespace {

LONG field(const WindowInfo *r, LONG WindowInfo::*value) { return r ? r->*value : 0; }

// A position or size in mud, or in pixels at the record's resolution.
LONG measure(const WindowInfo *r, BOOLEAN mud, LONG WindowInfo::*value, LONG WindowInfo::*resolution)
{
    if (!r)
        return 0;
    return mud ? r->*value : ip_from_mud(r->*value, r->*resolution);
}

} // namespace

LONG CImagingProfile::get_xres(LONG which) { return field(record(which), &WindowInfo::xres); }
LONG CImagingProfile::get_yres(LONG which) { return field(record(which), &WindowInfo::yres); }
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
    return r ? r->spp * r->bps : 0;
}
LONG CImagingProfile::get_brightness(LONG which) { return field(record(which), &WindowInfo::brightness); }
LONG CImagingProfile::get_contrast(LONG which) { return field(record(which), &WindowInfo::contrast); }
LONG CImagingProfile::get_mud_unit() { return unit_; }
