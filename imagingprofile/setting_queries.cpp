// The queries by number: get_value answers one of 43 value types, from the
// records that Init filled or read from the driver now; get_string points
// at a gamma table or the barcode-area block. Before Init (no records) both
// answer nothing: 0 and null.
#include "snapshot.h"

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
            write_log("get_value(%d) before Init so return 0.", int(type));
            return 0;
        }
        const WindowInfo &w = current();
        const OptionInfo &o = current_option();
        if (type >= IPV_BARCODE_OPTION_FIRST && type <= IPV_BARCODE_OPTION_LAST)
            return get_barcode_option(type);
        switch (type) {
        // ---- the object and the records ----
        case IPV_LOG_LEVEL:
            return log_level_;
        case IPV_WINDOW_COUNT:
            return window_count_;
        case IPV_CURRENT_WINDOW:
            return current_window_;
        case IPV_BLOCK_SCAN:
            return page_scan_ ? 0 : 1;
        case IPV_REDUCE_MOIRE:
            return o.reduce_moire;
        case IPV_ERASE_BACK_PAGE:
            return o.erase_back_page;
        case IPV_DETECT_PAGE_TYPE:
            return o.detect_page_type;
        case IPV_REMOVE_LAMP:
            return o.remove_lamp;
        case IPV_AUTO_SIZE:
            return o.auto_size;
        case IPV_DELETE_HOLE:
            return o.delete_hole;
        case IPV_DESKEW:
            return o.deskew;
        case IPV_REMOVE_BORDER:
            return o.remove_border;
        case IPV_ORIENTATION:
            return o.orientation;
        case IPV_BARCODE:
            return o.barcode;
        case IPV_BARCODE_TYPE:
            return o.barcode_type;
        case IPV_TEXT_ENHANCED:
            return w.text_enhanced;
        case IPV_DROP_OUT:
            return w.drop_out;
        case IPV_ENHANCE_COLOR:
            return w.enhance_color;
        case IPV_COMPRESSION:
            return w.compression;
        // ---- read now ----
        case IPV_DITHER:
            return get_dither();
        case IPV_EDGE:
            return get_edge();
        case IPV_DETECT_PAGE_TYPE_PARAM:
            return get_detect_page_type_param();
        case IPV_GAMMA:
            return get_gamma();
        case IPV_TEXT_ENHANCED_PARAM:
            return get_text_enhanced_param();
        case IPV_BARCODE_AREA:
            return get_barcode_area();
        case IPV_BARCODE_ORIENTATION:
            return get_barcode_orientation();
        case IPV_BARCODE_COUNT:
            return get_barcode_count();
        case IPV_DETECT_PAGE_TYPE_BINARY_MODE:
            return get_detect_page_type_binary_mode();
        case IPV_COMPRESSION_QUALITY:
            return get_compression_quality();
        default:
            return 0;
        }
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
