// The readers that turn the driver's tags into the values of the snapshot's
// records and queries. Most of the tags are the feeder scanner's own: this
// library only forwards their numbers and maps the values. A read that
// fails gives 0 unless a reader says otherwise.
#include <algorithm>
#include <cstring>
#include <memory>

#include "snapshot.h"

namespace {

// The type is WORD because ip_read_ascii takes the size as one: it travels in the high word of the
// message.
constexpr WORD kDitherSize = 1024;
constexpr size_t kNoneSize = 128;
constexpr LONG kMaxElements = 0x10000; // element indexes travel in 16 bits
constexpr LONG kFeederWindowBoth = 2;
constexpr const char *kValueSource = ".\\DadImagingProfile_value";

// A level in the high 16 bits (at least 1) with "on" in the low 16 bits.
LONG level_on(LONG level) { return LONG((DWORD(std::max(level, LONG(1))) << 16) | 1); }

// The bits of one barcode kind in the barcode-type set.
DWORD barcode_bits(LONG kind)
{
    // Several kinds can share a bit: 3 and 28 both give 0x4, 12 and 27 both give 0x10. Kind 23
    // sets all 32 bits at once. The row with no bits ends the table, so a new kind has to stand
    // before it and needs at least one bit.
    static const struct {
        LONG kind;
        DWORD bits;
    } kBits[] = {
        {1, 0x1},    {2, 0x2},    {3, 0x4},    {28, 0x4},   {4, 0x8},         {12, 0x10}, {27, 0x10},
        {13, 0x20},  {15, 0x40},  {18, 0x80},  {21, 0x100}, {22, 0x200},      {23, 0xFFFFFFFF},
        {0, 0},
    };
    for (auto *row = kBits; row->bits; ++row)
        if (row->kind == kind)
            return row->bits;
    return 0;
}

// The driver's kind number is the index here, so the order is fixed. An entry put in before the
// adaptive ones would also move kFirstAdaptiveKind.
const char *const kTextEnhanceKinds[] = {
    "TAG_DAD_TEXTENHANCE_IMAGETRUST",   "TAG_DAD_TEXTENHANCE_TABLEOUT",
    "TAG_DAD_TEXTENHANCE_FAST",         "TAG_DAD_TEXTENHANCE_ADAPTREGION",
    "TAG_DAD_TEXTENHANCE_HARDWARE_ADAPTREGION",
};
constexpr LONG kFirstAdaptiveKind = 3;

// The feeder's barcode-option tags, by the option types that read them.
enum : WORD {
    kType31A = 5343,
    kType31B = 5344,
    kType35On = 5346,
    kType35Extra = 5347,
    kType33On = 5348,
    kType33Extra = 5349,
    kType32A = 5352,
    kType32B = 5353,
    kType32Level = 5354,
    kType32C = 5355,
    kType30A = 5357,
    kType30B = 5358,
    kType30C = 5359,
    kCommonLevel = 5365,
    kType28Level = 5366,
};
// No single kind in the table of barcode_bits has this bit. It enters the set through kind 23,
// whose row sets every bit, and then adds 0x40 to the answer for option type 30.
constexpr DWORD kBarcodeKindExtended = 0x1000;

} // namespace

// ---- dither and text enhancement ----

// 1 when the Dither text differs from the localised "None"; an unreadable
// text counts as different. Throws -4500 when the buffer cannot be had.
LONG CImagingProfile::get_dither()
{
    write_log("CImagingProfile::get_dither() start");
    // Allocated with nothrow so that a failure becomes a thrown status, which get_value catches
    // and answers with 0.
    std::unique_ptr<char[]> text(new (std::nothrow) char[kDitherSize]);
    if (!text)
        throw LONG(PIX_ERR_OUT_OF_MEMORY);
    ip_read_ascii(m_driver, ISIS_TAG_DITHER, text.get(), kDitherSize);
    HRESULT hr = S_OK;
    IpRef<IDadCommonInformation> ci = ip_query<IDadCommonInformation>(m_driver, IID_IDadCommonInformation, &hr);
    LONG answer = 0;
    if (!ci) {
        write_log("m_pDriver->QueryInterface error 0x%x, %s, %d", unsigned(hr), kValueSource, __LINE__);
    } else {
        // Localize works in place: the English word goes in and the driver's wording for it comes
        // out, to be compared with a text in the same language.
        char none[kNoneSize] = "None";
        ci->Localize(none, LONG(sizeof none));
        // Whatever Localize wrote, the last byte ends the text, so strcmp stays inside the buffer.
        none[kNoneSize - 1] = 0;
        answer = strcmp(text.get(), none) != 0 ? 1 : 0;
    }
    write_log("CImagingProfile::get_dither() end %d", int(answer));
    return answer;
}

// Two steps: the enhancement must be on, and its kind must be an adaptive one. Kinds 0 to 2 are
// logged by name but answer 0; kinds 3 and 4 answer 1.
LONG CImagingProfile::get_text_enhanced()
{
    return ip_named("get_text_enhanced", [&]() -> LONG {
        bool ok = false;
        if (read(ISIS_TAG_TEXT_ENHANCE, 0, 0, &ok) == 0 || !ok)
            return 0;
        LONG kind = read(ISIS_TAG_TEXT_ENHANCE_KIND);
        // The kind comes from the driver and is used as an array index, so both ends are checked
        // first.
        if (kind < 0 || kind >= LONG(sizeof kTextEnhanceKinds / sizeof kTextEnhanceKinds[0])) {
            write_log("type is %d", int(kind));
            return 0;
        }
        write_log("%s", kTextEnhanceKinds[kind]);
        return kind >= kFirstAdaptiveKind ? 1 : 0;
    });
}

// Brightness in the low 16 bits and contrast in the high 16 bits, each 1 to
// 255. With page-type detection on they are the feeder's Window 2 values.
LONG CImagingProfile::get_text_enhanced_param()
{
    return ip_named("get_text_enhanced_param", [&]() -> LONG {
        auto clamp = [](LONG v) { return std::min(std::max(v, LONG(1)), LONG(255)); };
        LONG brightness = 0, contrast = 0;
        // The option kept by Init decides here, not a new read of the tag.
        if (current_option().detect_page_type) {
            HRESULT hr = S_OK;
            IpRef<IDadSDKDriverC> driver2 = ip_query<IDadSDKDriverC>(m_driver, IID_IDadSDKDriverC2, &hr);
            // Without the second interface the Window cannot be moved, so the middle values are
            // answered: 0x80 is 128 for both brightness and contrast.
            if (!driver2)
                return 0x800080;
            // Declared after driver2 so that it ends first: the old Window is written back while
            // the reference is still held.
            TagWindowGuard guard(driver2.get(), IpSide::feeder);
            ip_side_set_window(driver2.get(), IpSide::feeder, kFeederWindowBoth);
            brightness = read(ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS);
            contrast = read(ISIS_TAG_TEXT_ENHANCE_CONTRAST);
        } else {
            brightness = read(ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS);
            contrast = read(ISIS_TAG_TEXT_ENHANCE_CONTRAST);
        }
        // A tag that cannot be read came back as 0 and becomes 1 here. Brightness 300 with
        // contrast 0 is held at 255 and 1, which packs to 0x100FF.
        brightness = clamp(brightness);
        contrast = clamp(contrast);
        write_log("brightness is %d, contrast is %d", int(brightness), int(contrast));
        return (contrast << 16) | brightness;
    });
}

// ---- image options ----

LONG CImagingProfile::get_edge()
{
    return ip_named("get_edge", [&]() -> LONG {
        bool ok = false;
        if (read(ISIS_TAG_EDGE, 0, 0, &ok) == 0 || !ok)
            return 0x30001;
        LONG level = read(ISIS_TAG_EDGE_LEVEL, 0, 0, &ok);
        if (!ok)
            return 0x10001;
        // level_on raises 0 to 1, so level 0 gives 0x10001 and level 4 gives 0x40001. A level of 6
        // or more is answered as level 3.
        return level > 5 ? 0x30001 : level_on(level);
    });
}

// The answer packs the level and the on flag into one word. Off is 0x10000, which is not 0, so a
// caller has to test the low 16 bits to learn whether the option is on, as merge_windows and
// decide_page_scan do.
LONG CImagingProfile::get_erase_back_page()
{
    return ip_named("get_erase_back_page", [&]() -> LONG {
        bool ok = false;
        if (read(ISIS_TAG_ERASE_BACK_PAGE, 0, 0, &ok) == 0 || !ok)
            return 0x10000;
        LONG level = read(ISIS_TAG_ERASE_BACK_PAGE_LEVEL, 0, 0, &ok);
        if (!ok)
            return 0x10001;
        // Levels are held at 7: level 5 gives 0x50001, while 8 and above give 0x70001.
        return level >= 8 ? 0x70001 : level_on(level);
    });
}

// Automatic direction wins over a fixed one and answers 4. Otherwise the tag's 2, 3 and 4 become
// 3, 2 and 1. The area and page-scan rules of Init test these mapped numbers, not the tag's.
LONG CImagingProfile::get_orientation()
{
    return ip_named("get_orientation", [&]() -> LONG {
        LONG data = read(ISIS_TAG_DATA_ORIENTATION);
        if (read(ISIS_TAG_AUTO_DIRECTION) != 0)
            return 4;
        switch (data) {
        case 2:
            return 3;
        case 3:
            return 2;
        case 4:
            return 1;
        default:
            return 0;
        }
    });
}

// ---- page-type detection ----

// On the feeder's Window 2: 1 for a dithered black-and-white side, 2 for an
// adaptive text enhancement, else 0.
LONG CImagingProfile::get_detect_page_type_binary_mode()
{
    return ip_named("get_detect_page_type_binary_mode", [&]() -> LONG {
        HRESULT hr = S_OK;
        IpRef<IDadSDKDriverC> driver2 = ip_query<IDadSDKDriverC>(m_driver, IID_IDadSDKDriverC2, &hr);
        if (!driver2) {
            write_log("error 0x%x %s %d", unsigned(hr), kValueSource, __LINE__);
            return 0;
        }
        // Every return below, and a status thrown by get_dither, passes through this guard, so the
        // feeder's Window is put back on each path.
        TagWindowGuard guard(driver2.get(), IpSide::feeder);
        // If the Window did not move, the reads below would describe another window, so the answer
        // is 0.
        LONG status = ip_side_set_window(driver2.get(), IpSide::feeder, kFeederWindowBoth);
        if (status != 0) {
            write_log("error %d %s %d", int(status), kValueSource, __LINE__);
            return 0;
        }
        // Dither is asked first, so a window that has both dither and an adaptive enhancement
        // answers 1.
        if (get_dither() == 1)
            return 1;
        return get_text_enhanced() == 1 ? 2 : 0;
    });
}

LONG CImagingProfile::get_detect_page_type_param()
{
    return ip_named("get_detect_page_type_param", [&]() -> LONG {
        // Each value is cut to one byte and held unsigned, so that a high value of 0x80 or more
        // can be shifted into the top byte. Low 2 and high 5 give 0x05020000.
        DWORD low = DWORD(read(ISIS_TAG_PAGE_TYPE_PARAM_LOW)) & 0xFF;
        DWORD high = DWORD(read(ISIS_TAG_PAGE_TYPE_PARAM_HIGH)) & 0xFF;
        DWORD answer = (low << 16) | (high << 24);
        // Bit 0 reports that the low parameter's choice ends at 3 or below, making the example
        // 0x05020001. When the maximum cannot be read the bit stays 0.
        LONG max = 0;
        if (ip_read_choice_max(m_driver, ISIS_TAG_PAGE_TYPE_PARAM_LOW, &max) && max <= 3)
            answer |= 1;
        return LONG(answer);
    });
}

// ---- barcodes ----

LONG CImagingProfile::get_barcode_type()
{
    return ip_named("get_barcode_type", [&]() -> LONG {
        // The cap keeps WORD(i) from wrapping back to element 0. A failed length read gives 0, so
        // the loop does not run and the set is empty.
        LONG count = std::min(ip_read_length(m_driver, ISIS_TAG_BARCODE_TYPES), kMaxElements);
        DWORD bits = 0;
        for (LONG i = 0; i < count; ++i) {
            bool ok = false;
            LONG kind = read(ISIS_TAG_BARCODE_TYPES, 0, WORD(i), &ok);
            // An element that fails is passed over and the others still count. Kinds 1, 4 and 12
            // give 0x1, 0x8 and 0x10, together 0x19.
            if (ok)
                bits |= barcode_bits(kind);
        }
        return LONG(bits);
    });
}

LONG CImagingProfile::get_barcode_count()
{
    return ip_named("get_barcode_count", [&]() -> LONG {
        bool ok = false;
        LONG count = read(ISIS_TAG_BARCODE_COUNT, 1, 0, &ok);
        // A readable count is held within 1 to 4, so 0 gives 1 and 9 gives 4.
        return ok ? std::min(std::max(count, LONG(1)), LONG(4)) : 1;
    });
}

LONG CImagingProfile::get_barcode_orientation()
{
    return ip_named("get_barcode_orientation", [&]() -> LONG {
        LONG count = std::min(ip_read_length(m_driver, ISIS_TAG_BARCODE_ORIENTATION), kMaxElements);
        LONG bits = 0;
        for (LONG i = 0; i < count; ++i) {
            // The values 1 and 2 serve as bits: a list with both gives 3, repeats change nothing,
            // and other values or failed reads add nothing.
            LONG v = read(ISIS_TAG_BARCODE_ORIENTATION, 0, WORD(i));
            if (v == 1 || v == 2)
                bits |= v;
        }
        return bits;
    });
}

// The option word of one barcode option type (value types 27 to 40).
LONG CImagingProfile::get_barcode_option(LONG type)
{
    // The lines are written by hand instead of through ip_named because the start line carries the
    // type.
    write_log("CImagingProfile::get_barcode_option(%d) start", int(type));
    // A flag counts when the tag is exactly 1; any other value, not just 0, leaves its bits out.
    auto flag = [&](WORD tag, DWORD bits) -> DWORD { return read(tag) == 1 ? bits : 0; };
    // 0 (also unreadable) gives 0, 2 gives 0x83, any other value 3.
    auto level = [&](WORD tag) -> DWORD {
        bool ok = false;
        LONG v = read(tag, 0, 0, &ok);
        if (!ok || v == 0)
            return 0;
        return v == 2 ? 0x83 : 3;
    };
    DWORD answer = 0;
    switch (type) {
    case 28:
    case 29:
        answer = level(kType28Level);
        break;
    case 30:
        // With the first and third tags at 1 this gives 0x14. The extended bit below comes from
        // the kept barcode types, which read_options stores during Init.
        answer = flag(kType30A, 0x4) | flag(kType30B, 0x8) | flag(kType30C, 0x10);
        if (DWORD(current_option().barcode_type) & kBarcodeKindExtended)
            answer |= 0x40;
        break;
    case 31:
        answer = flag(kType31A, 0x4) | flag(kType31B, 0x8);
        break;
    case 32: {
        answer = flag(kType32A, 0x4) | flag(kType32B, 0x8) | flag(kType32C, 0x10);
        bool ok = false;
        // An unreadable level counts as 0. With the first flag set, level 0 gives 0x40004 and
        // level 1 gives 0x70004; other levels add nothing to the flags.
        LONG v = read(kType32Level, 0, 0, &ok);
        if (!ok || v == 0)
            answer |= 0x40000;
        else if (v == 1)
            answer |= 0x70000;
        break;
    }
    case 33:
        // With the flag on and the common level at 2 the answer is 0x28 with 0x83, that is 0xAB.
        // Type 35 shares this level tag.
        answer = flag(kType33On, 0x28);
        read(kType33Extra);
        answer |= level(kCommonLevel);
        break;
    case 35:
        answer = flag(kType35On, 0x28);
        read(kType35Extra);
        answer |= level(kCommonLevel);
        break;
    default: // 27, 34, 36 to 40
        break;
    }
    write_log("CImagingProfile::get_barcode_option() end 0x%x", unsigned(answer));
    return LONG(answer);
}

// ---- gamma and the barcode area ----

// With the Gamma tag at 1 the tables are filled: red, green and blue for a
// colour window, else the mono table into the first. Answers 1 then.
LONG CImagingProfile::get_gamma()
{
    return ip_named("get_gamma", [&]() -> LONG {
        // At any other value the tables are left as they are. get_string hands out the same tables
        // without reading the driver, so a caller who wants current ones asks for IPV_GAMMA first.
        if (read(ISIS_TAG_GAMMA) != 1)
            return 0;
        OptionInfo &o = current_option();
        // One driver message per entry; an entry that cannot be read becomes 0.
        auto fill = [&](BYTE *table, WORD tag) {
            for (size_t i = 0; i < kGammaTableSize; ++i)
                table[i] = BYTE(read(tag, 0, WORD(i)) & 0xFF);
        };
        // The kept samples per pixel choose the tables. For a mono window the second and third
        // tables are not touched.
        if (current().spp == 3) {
            fill(o.gamma[0], ISIS_TAG_GAMMA_TABLE_RED);
            fill(o.gamma[1], ISIS_TAG_GAMMA_TABLE_GREEN);
            fill(o.gamma[2], ISIS_TAG_GAMMA_TABLE_BLUE);
        } else {
            fill(o.gamma[0], ISIS_TAG_GAMMA_TABLE_MONO);
        }
        return 1;
    });
}

// The answer points into the object itself: the next call overwrites the values, and the caller
// must not free it. The order is left, top, width, length, with 0 for one that cannot be read.
const BYTE *CImagingProfile::read_barcode_area_block()
{
    m_barcodeArea[0] = read(ISIS_TAG_BARCODE_AREA_LEFT);
    m_barcodeArea[1] = read(ISIS_TAG_BARCODE_AREA_TOP);
    m_barcodeArea[2] = read(ISIS_TAG_BARCODE_AREA_WIDTH);
    m_barcodeArea[3] = read(ISIS_TAG_BARCODE_AREA_LENGTH);
    return reinterpret_cast<const BYTE *>(m_barcodeArea);
}
