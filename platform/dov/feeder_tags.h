// The feeder scanner's own tags: numbers, and the table its unit is built on.
#pragma once

#include <vector>

#include "page_image.h"
#include "tag_driver.h"

// Tag numbers of the feeder (standard ISIS numbers and the feeder's own).
enum : WORD {
    FT_IMAGE_WIDTH = 256,
    FT_IMAGE_LENGTH = 257,
    FT_BITS_PER_SAMPLE = 258,
    FT_COMPRESSION = 259,
    FT_PHOTOMETRIC = 262,
    FT_FILL_ORDER = 266,
    FT_SCAN_ORIENTATION = 275,
    FT_DATA_ORIENTATION = 276,
    FT_SAMPLES_PER_PIXEL = 277,
    FT_XRESOLUTION = 282,
    FT_YRESOLUTION = 283,
    FT_PLANAR_CONFIGURATION = 284,
    FT_XPOSITION = 286,
    FT_YPOSITION = 287,
    FT_UNITS = 296,
    FT_DITHER = 1280,
    FT_CONTRAST = 1281,
    FT_BRIGHTNESS = 1282,
    FT_FEEDER = 1283,
    FT_SCAN_AHEAD = 1293,
    FT_PAGE_SIZE = 1294,
    FT_GAMMA = 1295,
    FT_SCAN_TYPE = 1300,
    FT_AUTO_SIZE = 1403,
    FT_SCAN_AHEAD_MAX_PAGES = 1404,
    FT_DETECT_JOB_SEP = 1447,
    FT_WINDOW = SIM_TAG_WINDOW,
    FT_WINDOW_COUNT_BACK = 1707,
    FT_WINDOW_COUNT_FRONT = 1708,
    FT_SUB_WINDOW = 1709,
    FT_FOLIO = 1831,
    FT_AUTO_DIRECTION = 1840,
    FT_TEXT_ENHANCE_KIND = 1848,
    FT_TEXT_ENHANCE_BRIGHTNESS = 1850,
    FT_DISABLE_TAGS = 1890,
    FT_TEXT_ENHANCE_CONTRAST = 1902,
    FT_FIRMWARE_VERSION = 1941,
    FT_DESKEW = 4176,
    FT_MANUAL_FEED = 4193,
    FT_TEXT_ENHANCE = 4880,
    FT_OVERSCAN = 5316,
    FT_TWAIN_SCAN_MODE = 5363,
    FT_MODE_LIMIT = 5371,
    FT_SKIP_BLANK = 5440,
    FT_IMPRINTER_TEXT = 5610,
    FT_DETECT_PAGE_TYPE = 5792,
    // Image options and barcodes, one value per Window (feeder only).
    FT_GAMMA_RED = 1384,
    FT_GAMMA_GREEN = 1385,
    FT_GAMMA_BLUE = 1386,
    FT_GAMMA_MONO = 1387,
    FT_COLOR_DROP_OUT = 1410,
    FT_BARCODE = 1691,
    FT_BARCODE_TYPES = 1692,
    FT_BARCODE_COUNT = 1695,
    FT_BARCODE_ORIENTATION = 1746,
    FT_BARCODE_AREA_LEFT = 1752,
    FT_BARCODE_AREA_TOP = 1753,
    FT_REMOVE_BORDER = 1821,
    FT_COLOR_ENHANCE = 1823,
    FT_DELETE_HOLE = 1891,
    FT_ERASE_BACK_PAGE = 1918,
    FT_ERASE_BACK_PAGE_LEVEL = 1919,
    FT_PAGE_TYPE_LEVEL = 1921,
    FT_PAGE_TYPE_SENSITIVITY = 1922,
    FT_MOIRE_REDUCTION = 4189,
    FT_COMPRESSION_QUALITY = 4992,
    FT_EDGE_EMPHASIS = 5141,
    FT_EDGE_EMPHASIS_LEVEL = 5142,
    FT_BARCODE_AREA = 5338,
    FT_BARCODE_AREA_WIDTH = 5339,
    FT_BARCODE_AREA_LENGTH = 5340,
    FT_BARCODE_OPTION_FIRST = 5343, // 5343 to 5366: the barcode options
    FT_BARCODE_OPTION_LAST = 5366,
};

// The Feeder value: a feeder that can tell whether paper is loaded and
// accepts a stop request.
constexpr LONG kFeederCapabilities = 0x8010001;

// A fresh copy of the feeder's table (units may change their copy).
std::vector<SimTagRow> sim_feeder_rows();

// The route policy of a feeder tag (DOV_ROUTE_* bits) or -1 when the feeder
// has no such tag.
LONG sim_feeder_route(WORD tag);
// The type of a feeder tag (TIFF_*), or 0 when the feeder has no such tag.
WORD sim_feeder_type(WORD tag);

// How the feeder scans a window now: its resolution, area, image format and
// turn for that Window value (0 reads the front's settings). The area is
// the delivered image's (its tags are); sim_unturn_setup gives the sheet's.
SimScanSetup sim_feeder_image(const SimTagDriver &tags, LONG window);
