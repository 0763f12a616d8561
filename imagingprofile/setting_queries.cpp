// The queries by number: get_value answers one of 43 value types, from the
// records that Init filled or read from the driver now; get_string points
// at a gamma table or the barcode-area block. Before Init (no records) only
// the object's window count, current window and block-scan answer hold
// values (1, 1, 1); every other query answers 0 or null.
#include "snapshot.h"

// One value type of get_value: where the answer is kept, if it is, and how
// it is read from the driver: one tag and a mapping of its value, or a
// reader of its own. Init keeps the window and option values through the
// same rows, so that a kept value and one read now agree.
struct IpValueRow {
    LONG type;
    // ---- where the answer is kept (at most one) ----
    LONG CImagingProfile::*object;
    LONG WindowInfo::*window;
    LONG OptionInfo::*option;
    // ---- how it is read: one tag ... ----
    WORD tag;
    LONG fallback;              // the value of a tag that cannot be read
    LONG (*map)(LONG value);
    const char *name;           // the reader's name in its start and end lines; none when null
    // ---- ... or a reader ----
    LONG (CImagingProfile::*reader)();

    constexpr IpValueRow window_kept(LONG WindowInfo::*field) const
    {
        IpValueRow row = *this;
        row.window = field;
        return row;
    }
    constexpr IpValueRow option_kept(LONG OptionInfo::*field) const
    {
        IpValueRow row = *this;
        row.option = field;
        return row;
    }
};

namespace {

LONG as_read(LONG value) { return value; }
LONG on_off(LONG value) { return value != 0 ? 1 : 0; }
// 1, 2 and 3 as they are, anything else 0.
LONG one_to_three(LONG value) { return value >= 1 && value <= 3 ? value : 0; }
LONG moire_level(LONG value) { return value == 2 ? 2 : (value == 3 ? 1 : 0); }
LONG is_jpeg(LONG value) { return value == TIFF_COMPRESSION_JPEG ? 1 : 0; }

constexpr IpValueRow object_value(LONG type, LONG CImagingProfile::*field)
{
    return {type, field, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
}
constexpr IpValueRow tag_value(LONG type, const char *name, WORD tag, LONG (*map)(LONG), LONG fallback = 0)
{
    return {type, nullptr, nullptr, nullptr, tag, fallback, map, name, nullptr};
}
constexpr IpValueRow reader_value(LONG type, LONG (CImagingProfile::*reader)())
{
    return {type, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, reader};
}

} // namespace

// In value-type order; the barcode options (27 to 40) have a reader of
// their own that takes the type.
const IpValueRow CImagingProfile::kValueRows[] = {
    object_value(IPV_LOG_LEVEL, &CImagingProfile::m_logLevel),
    reader_value(IPV_DITHER, &CImagingProfile::get_dither),
    reader_value(IPV_EDGE, &CImagingProfile::get_edge),
    tag_value(IPV_REDUCE_MOIRE, "get_reduce_moire", ISIS_TAG_REDUCE_MOIRE, moire_level)
        .option_kept(&OptionInfo::reduce_moire),
    reader_value(IPV_ERASE_BACK_PAGE, &CImagingProfile::get_erase_back_page)
        .option_kept(&OptionInfo::erase_back_page),
    tag_value(IPV_DETECT_PAGE_TYPE, "get_detect_page_type", ISIS_TAG_DETECT_PAGE_TYPE, on_off)
        .option_kept(&OptionInfo::detect_page_type),
    reader_value(IPV_DETECT_PAGE_TYPE_PARAM, &CImagingProfile::get_detect_page_type_param),
    tag_value(IPV_REMOVE_LAMP, "get_remove_lamp", ISIS_TAG_COVER_OPENED_SCAN, on_off)
        .option_kept(&OptionInfo::remove_lamp),
    tag_value(IPV_AUTO_SIZE, "get_auto_size", ISIS_TAG_AUTO_SIZE, on_off).option_kept(&OptionInfo::auto_size),
    tag_value(IPV_DELETE_HOLE, "get_delete_hole", ISIS_TAG_DELETE_HOLE, on_off)
        .option_kept(&OptionInfo::delete_hole),
    tag_value(IPV_DESKEW, "get_deskew", ISIS_TAG_DESKEW, on_off).option_kept(&OptionInfo::deskew),
    reader_value(IPV_GAMMA, &CImagingProfile::get_gamma),
    reader_value(IPV_TEXT_ENHANCED, &CImagingProfile::get_text_enhanced).window_kept(&WindowInfo::text_enhanced),
    reader_value(IPV_TEXT_ENHANCED_PARAM, &CImagingProfile::get_text_enhanced_param),
    tag_value(IPV_REMOVE_BORDER, "get_remove_border", ISIS_TAG_REMOVE_BORDER, on_off)
        .option_kept(&OptionInfo::remove_border),
    tag_value(IPV_DROP_OUT, "get_drop_out", ISIS_TAG_DROP_OUT, one_to_three).window_kept(&WindowInfo::drop_out),
    tag_value(IPV_ENHANCE_COLOR, "get_enhance_color", ISIS_TAG_ENHANCE_COLOR, one_to_three)
        .window_kept(&WindowInfo::enhance_color),
    reader_value(IPV_ORIENTATION, &CImagingProfile::get_orientation).option_kept(&OptionInfo::orientation),
    tag_value(IPV_BARCODE, "get_barcode", ISIS_TAG_BARCODE, on_off).option_kept(&OptionInfo::barcode),
    reader_value(IPV_BARCODE_TYPE, &CImagingProfile::get_barcode_type).option_kept(&OptionInfo::barcode_type),
    object_value(IPV_WINDOW_COUNT, &CImagingProfile::m_windowCount),
    object_value(IPV_CURRENT_WINDOW, &CImagingProfile::m_currentWindow),
    reader_value(IPV_BLOCK_SCAN, &CImagingProfile::get_block_scan),
    tag_value(IPV_COMPRESSION, nullptr, ISIS_TAG_COMPRESSION, is_jpeg).window_kept(&WindowInfo::compression),
    tag_value(IPV_BARCODE_AREA, "get_barcode_area", ISIS_TAG_BARCODE_AREA, as_read),
    reader_value(IPV_BARCODE_ORIENTATION, &CImagingProfile::get_barcode_orientation),
    reader_value(IPV_BARCODE_COUNT, &CImagingProfile::get_barcode_count),
    reader_value(IPV_DETECT_PAGE_TYPE_BINARY_MODE, &CImagingProfile::get_detect_page_type_binary_mode),
    tag_value(IPV_COMPRESSION_QUALITY, nullptr, ISIS_TAG_COMPRESSION_QUALITY, as_read, 75),
    {IPV_LAST + 1, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr},
};

namespace {

const IpValueRow *value_row(const IpValueRow *rows, LONG type)
{
    for (const IpValueRow *row = rows; row->type <= IPV_LAST; ++row)
        if (row->type == type)
            return row;
    return nullptr;
}

} // namespace

LONG CImagingProfile::read_value(LONG type)
{
    const IpValueRow *row = value_row(kValueRows, type);
    if (!row)
        return 0;
    if (row->reader)
        return (this->*row->reader)();
    if (row->object)
        return this->*row->object;
    auto body = [&] { return row->map(read(row->tag, row->fallback)); };
    return row->name ? ip_named(row->name, body) : body();
}

LONG CImagingProfile::get_value(LONG target, LONG type)
{
    try {
        if (target == IMAGING_PROFILE_TARGET_SCANNER) {
            write_log("get_value(SCANNER) so return 0.");
            return 0;
        }
        if (type < 0 || type > IPV_LAST)
            return 0;
        if (!has_records()) {
            // The object's own fields hold their values from its creation on.
            if (type == IPV_WINDOW_COUNT || type == IPV_CURRENT_WINDOW || type == IPV_BLOCK_SCAN)
                return read_value(type);
            write_log("get_value(%d) before Init so return 0.", int(type));
            return 0;
        }
        if (type >= IPV_BARCODE_OPTION_FIRST && type <= IPV_BARCODE_OPTION_LAST)
            return get_barcode_option(type);
        const IpValueRow *row = value_row(kValueRows, type);
        if (!row)
            return 0;
        if (row->window)
            return current().*row->window;
        if (row->option)
            return current_option().*row->option;
        return read_value(type);
    } catch (LONG status) {
        write_log("CImagingProfile::get_value() throw err %d", int(status));
        return 0;
    } catch (const std::bad_alloc &) {
        write_log("CImagingProfile::get_value() throw err %d", int(PIX_ERR_OUT_OF_MEMORY));
        return 0;
    } catch (...) {
        write_log("CImagingProfile::get_value() throw err %d", int(PIX_ERR_SOFTWARE));
        return 0;
    }
}

// The target is not looked at.
const BYTE *CImagingProfile::get_string(LONG, LONG type)
{
    try {
        if (!has_records())
            return nullptr;
        switch (type) {
        case IPS_GAMMA:
        case IPS_GAMMA_RED:
            return current_option().gamma[0];
        case IPS_GAMMA_GREEN:
            return current_option().gamma[1];
        case IPS_GAMMA_BLUE:
            return current_option().gamma[2];
        case IPS_BARCODE_AREA:
            return read_barcode_area_block();
        default:
            return nullptr;
        }
    } catch (LONG status) {
        write_log("CImagingProfile::get_string() throw err %d", int(status));
        return nullptr;
    } catch (const std::bad_alloc &) {
        write_log("CImagingProfile::get_string() throw err %d", int(PIX_ERR_OUT_OF_MEMORY));
        return nullptr;
    } catch (...) {
        write_log("CImagingProfile::get_string() throw err %d", int(PIX_ERR_SOFTWARE));
        return nullptr;
    }
}
