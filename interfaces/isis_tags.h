// The ISIS tags that the package knows: each number once, with its TIFF
// field type, and the TIFF values that travel in the image tags. The
// framework's standard rows, the driver's roster, the scan side and the
// feeder requests all name their tags from here.
#pragma once

#include <windows.h>

// ---- TIFF field types of tags ----
enum : WORD {
    // These are the TIFF field type numbers, which start at 1. That leaves 0 free for IsisTagType
    // to answer "not in the table" without clashing with a real type. The names must keep the
    // TIFF_ prefix, because the tag table gives only the last word (LONG, ASCII, RATIONAL) and the
    // prefix is pasted on in IsisTagType. No row of the table is of type BYTE.
    TIFF_BYTE = 1,
    // A tag of this type holds text, such as DITHER (1280) or PAGE_SIZE (1294), so its value has a
    // length of its own and cannot be treated as one number.
    TIFF_ASCII = 2,
    // No row of the table uses SHORT. Tags such as BITS_PER_SAMPLE (258) and COMPRESSION (259),
    // which TIFF itself stores as SHORT, are LONG here, so a test for TIFF_SHORT on a type from
    // IsisTagType never succeeds.
    TIFF_SHORT = 3,
    // This is the usual type of the table, used for switches, counts and enumerated values alike.
    // A TIFF LONG is unsigned, while the Windows LONG that holds the image values further down is
    // signed, so keep that in mind when comparing or widening large values.
    TIFF_LONG = 4,
    // TIFF stores a RATIONAL as two 32-bit numbers, a numerator and a denominator, so 300 can be
    // written as 300/1 or 3000/10. Compare the quotients and not the pairs. In the table the
    // resolutions (282, 283, 5373) and the two AUTO_SIZE_AREA sizes in inches (1960, 1961) have
    // this type.
    TIFF_RATIONAL = 5,
};

// X(name, number, type): ISIS_TAG_<name> is the number, of field type TIFF_<type>.
#define ISIS_TAG_TABLE(X)                                                                                      \
    /* image format and geometry (TIFF numbers) */                                                             \
    X(IMAGE_WIDTH, 256, LONG)                                                                                  \
    X(IMAGE_LENGTH, 257, LONG)                                                                                 \
    X(BITS_PER_SAMPLE, 258, LONG)                                                                              \
    X(COMPRESSION, 259, LONG)                                                                                  \
    X(PHOTOMETRIC, 262, LONG)                                                                                  \
    X(FILL_ORDER, 266, LONG)                                                                                   \
    X(ORIENTATION, 274, LONG)                                                                                  \
    X(SCAN_ORIENTATION, 275, LONG)                                                                             \
    X(DATA_ORIENTATION, 276, LONG)                                                                             \
    X(SAMPLES_PER_PIXEL, 277, LONG)                                                                            \
    X(XRESOLUTION, 282, RATIONAL)                                                                              \
    X(YRESOLUTION, 283, RATIONAL)                                                                              \
    X(PLANAR, 284, LONG)                                                                                       \
    X(XPOSITION, 286, LONG)                                                                                    \
    X(YPOSITION, 287, LONG)                                                                                    \
    X(GROUP3_OPTIONS, 292, LONG)                                                                               \
    X(UNITS, 296, LONG)                                                                                        \
    X(COLOR_MAP, 320, LONG)                                                                                    \
    /* scanner settings */                                                                                     \
    X(DITHER, 1280, ASCII)                                                                                     \
    X(CONTRAST, 1281, LONG)                                                                                    \
    X(BRIGHTNESS, 1282, LONG)                                                                                  \
    X(FEEDER, 1283, LONG)                                                                                      \
    X(MAX_PAGES, 1284, LONG)                                                                                   \
    X(MAX_TIME, 1285, LONG)                                                                                    \
    X(BUFSIZE, 1287, LONG)                                                                                     \
    X(BELL, 1288, LONG)                                                                                        \
    X(SCANNER_ID, 1290, ASCII)                                                                                 \
    X(PLATEN_LENGTH, 1291, LONG)                                                                               \
    X(KFACTOR, 1292, LONG)                                                                                     \
    X(SCAN_AHEAD, 1293, LONG)                                                                                  \
    X(PAGE_SIZE, 1294, ASCII)                                                                                  \
    X(GAMMA, 1295, LONG)                                                                                       \
    X(MORE_SETTINGS, 1298, LONG)                                                                               \
    X(YIELD_PROC, 1299, LONG)                                                                                  \
    X(SCAN_TYPE, 1300, LONG)                                                                                   \
    X(SCAN_AHEAD_PAGES, 1301, LONG)                                                                            \
    X(AUTO_SIZE, 1403, LONG)                                                                                   \
    X(SCAN_AHEAD_MAX_PAGES, 1404, LONG)                                                                        \
    X(COUNTER_1, 1412, LONG)                                                                                   \
    X(DETECT_JOB_SEP, 1447, LONG)                                                                              \
    X(JOB_SEP_DETECTED, 1448, LONG)                                                                            \
    X(CONFIGURATIONS, 1536, ASCII)                                                                             \
    X(CONFIG_1, 1537, ASCII)                                                                                   \
    X(DEFAULT_PAGE_SIZE, 1538, ASCII)                                                                          \
    X(EXTENDED_DIALOG, 1680, LONG)                                                                             \
    X(PREVIEW_CALLBACK, 1681, LONG)                                                                            \
    X(WIA_DIALOG, 1682, LONG)                                                                                  \
    X(WINDOW, 1690, LONG)                                                                                      \
    X(BARCODE_TYPES, 1692, LONG)                                                                               \
    X(MANUAL_TIMEOUT, 1702, LONG)                                                                              \
    X(WINDOW_COUNT_BACK, 1707, LONG)                                                                           \
    X(WINDOW_COUNT_FRONT, 1708, LONG)                                                                          \
    X(SUB_WINDOW, 1709, LONG)                                                                                  \
    X(SUB_WINDOW_COUNT, 1711, LONG)                                                                            \
    X(BAR_DATA_TYPE, 1730, LONG)                                                                               \
    X(BAR_DATA_XPOSITION, 1731, LONG)                                                                          \
    X(BAR_DATA_YPOSITION, 1732, LONG)                                                                          \
    X(BAR_DATA_WIDTH, 1733, LONG)                                                                              \
    X(BAR_DATA_LENGTH, 1734, LONG)                                                                             \
    X(BAR_DATA_TEXT, 1735, ASCII)                                                                              \
    X(COUNTER_1_REPORTED, 1763, LONG)                                                                          \
    X(COUNTER_2, 1770, LONG)                                                                                   \
    X(COUNTER_3, 1771, LONG)                                                                                   \
    X(COUNTER_4, 1772, LONG)                                                                                   \
    X(LAST_PAGE_SIDE, 1791, LONG)                                                                              \
    X(SCANNER_BUTTON, 1818, LONG)                                                                              \
    X(FOLIO, 1831, LONG)                                                                                       \
    X(AUTO_DIRECTION, 1840, LONG)                                                                              \
    X(TEXT_ENHANCE_KIND, 1848, LONG)                                                                           \
    X(TEXT_ENHANCE_BRIGHTNESS, 1850, LONG)                                                                     \
    X(TEXT_ENHANCE_CONTRAST, 1902, LONG)                                                                       \
    X(DISABLE_TAGS, 1890, LONG)                                                                                \
    X(FEEDER_AUTOMATIC_OPTION, 1925, LONG)                                                                     \
    X(FEEDER_FIRMWARE_VERSION, 1941, ASCII)                                                                    \
    X(COVER_OPENED_SCAN, 1958, LONG)                                                                           \
    X(AUTO_SIZE_AREA_WIDTH_INCH, 1960, RATIONAL)                                                               \
    X(AUTO_SIZE_AREA_LENGTH_INCH, 1961, RATIONAL)                                                              \
    X(DAD_MANUAL_FEED, 0x085C, LONG)                                                                           \
    X(DOCUMENT_PLACE, 0x0881, LONG)                                                                            \
    X(COLOR_REDUCT_METHOD, 4159, LONG)                                                                         \
    X(THRESHOLD_METHOD, 4165, LONG)                                                                            \
    X(DESKEW, 4176, LONG)                                                                                      \
    X(SEP_MODE, 4192, LONG)                                                                                    \
    X(MANUAL_FEED, 4193, LONG)                                                                                 \
    X(TEXT_ENHANCE, 4880, LONG)                                                                                \
    X(LAST_PAGE_ENDORSER, 5086, ASCII)                                                                         \
    X(FILTER_CHAIN_OBJECT, 5135, LONG)                                                                         \
    X(OVERSCAN, 5316, LONG)                                                                                    \
    X(NOPAGE_TIMEOUT, 5361, LONG)                                                                              \
    X(TWAIN_SCAN_MODE, 5363, LONG)                                                                             \
    X(MODE_LIMIT, 5371, LONG)                                                                                  \
    X(PREVIEW_RESOLUTION, 5373, RATIONAL)                                                                      \
    X(USE_OLD_AFFECTS, 5374, LONG)                                                                             \
    X(CAPABILITY_CODE, 5375, LONG)                                                                             \
    X(FILTER_CHAIN, 5408, ASCII)                                                                               \
    X(FILTER_CHAIN_ENABLED, 5409, LONG)                                                                        \
    X(FILTER_CONFIGURE, 5410, LONG)                                                                            \
    X(PREVIEW_MODE, 5411, LONG)                                                                                \
    X(SCAN_BITS_PER_PIXEL, 5412, LONG)                                                                         \
    X(SKIP_BLANK_PAGE, 5440, LONG)                                                                             \
    X(SWITCH_5632, 5632, LONG)                                                                                 \
    X(COUNTER_MODE, 5777, LONG)                                                                                \
    X(DETECT_PAGE_TYPE, 5792, LONG)                                                                            \
    X(SCANNER_CONNECTED, 5928, LONG)                                                                           \
    /* the feeder's image options and barcodes, one value per Window */                                        \
    X(DROP_OUT, 1410, LONG)                                                                                    \
    X(BARCODE, 1691, LONG)                                                                                     \
    X(BARCODE_COUNT, 1695, LONG)                                                                               \
    X(BARCODE_ORIENTATION, 1746, LONG)                                                                         \
    X(BARCODE_AREA_LEFT, 1752, LONG)                                                                           \
    X(BARCODE_AREA_TOP, 1753, LONG)                                                                            \
    X(REMOVE_BORDER, 1821, LONG)                                                                               \
    X(ENHANCE_COLOR, 1823, LONG)                                                                               \
    X(DELETE_HOLE, 1891, LONG)                                                                                 \
    X(ERASE_BACK_PAGE, 1918, LONG)                                                                             \
    X(ERASE_BACK_PAGE_LEVEL, 1919, LONG)                                                                       \
    X(PAGE_TYPE_PARAM_LOW, 1921, LONG)                                                                         \
    X(PAGE_TYPE_PARAM_HIGH, 1922, LONG)                                                                        \
    X(REDUCE_MOIRE, 4189, LONG)                                                                                \
    X(COMPRESSION_QUALITY, 4992, LONG)                                                                         \
    X(EDGE, 5141, LONG)                                                                                        \
    X(EDGE_LEVEL, 5142, LONG)                                                                                  \
    X(BARCODE_AREA, 5338, LONG)                                                                                \
    X(BARCODE_AREA_WIDTH, 5339, LONG)                                                                          \
    X(BARCODE_AREA_LENGTH, 5340, LONG)                                                                         \
    /* the dither patterns and gamma tables that the framework's readers fill */                              \
    X(DITHER_HEIGHT_A, 1304, LONG)                                                                             \
    X(DITHER_HEIGHT_B, 1305, LONG)                                                                             \
    X(DITHER_WIDTH_A, 1336, LONG)                                                                              \
    X(DITHER_WIDTH_B, 1337, LONG)                                                                              \
    X(DITHER_PATTERN_A, 1352, LONG)                                                                            \
    X(DITHER_PATTERN_B, 1353, LONG)                                                                            \
    X(GAMMA_COUNT_RED, 1368, LONG)                                                                             \
    X(GAMMA_COUNT_GREEN, 1369, LONG)                                                                           \
    X(GAMMA_COUNT_BLUE, 1370, LONG)                                                                            \
    X(GAMMA_COUNT_MONO, 1371, LONG)                                                                            \
    X(GAMMA_TABLE_RED, 1384, LONG)                                                                             \
    X(GAMMA_TABLE_GREEN, 1385, LONG)                                                                           \
    X(GAMMA_TABLE_BLUE, 1386, LONG)                                                                            \
    X(GAMMA_TABLE_MONO, 1387, LONG)                                                                            \
    X(END_MARKER, 0x7FFF, LONG)

// The fixed WORD type makes the compiler reject a row whose number does not fit 16 bits; the
// largest one now is END_MARKER, 0x7FFF. Each enumerator gets its number explicitly, so rows may
// be moved or inserted without changing others. A repeated name fails to compile here, but a
// repeated number under a new name is accepted here and is caught only by the switch in
// IsisTagType.
enum : WORD {
// This turns one row into one enumerator: X(DESKEW, 4176, LONG) becomes "ISIS_TAG_DESKEW = 4176,".
// The type is ignored here. A row must not be called NONE, since that would produce the name
// ISIS_TAG_NONE, which is declared separately below for tags without a number.
#define ISIS_TAG_NUMBER(name, number, type) ISIS_TAG_##name = number,
    // The table calls whatever macro it is given once per row, so this one line produces the whole
    // list. The comma after the last row is allowed in an enumerator list. The helper macro is
    // needed only during this expansion and is undefined straight after it, so it does not leak
    // into the files that include this header.
    ISIS_TAG_TABLE(ISIS_TAG_NUMBER)
#undef ISIS_TAG_NUMBER
};

// The number of a tag without an ISIS number: a driver-private tag, reached
// by its name (PixMain's tag 0 is the list of the numbered tags).
constexpr WORD ISIS_TAG_NONE = 0;

// The field type of a tag number of the table, 0 for any other number. A
// number that the table held twice would not compile.
constexpr WORD IsisTagType(WORD number)
{
    // The switch has no default, so an unlisted number leaves it and reaches the final return. The
    // case labels are also what keeps the table unique: two rows with the same number give two
    // equal labels, which the language forbids. Replacing the switch with a search through an
    // array would lose that check. Since the function is constexpr, a type can also be looked up
    // at compile time, for example in a static_assert.
    switch (number) {
// A row becomes a label and a return: X(XRESOLUTION, 282, RATIONAL) gives "case
// ISIS_TAG_XRESOLUTION: return TIFF_RATIONAL;". The number is not used directly but comes through
// the enumerator, so both expansions agree. A type word without a matching TIFF_ constant does not
// compile. Each case returns at once, so none falls into the next.
#define ISIS_TAG_CASE(name, number, type)                                                                      \
    case ISIS_TAG_##name:                                                                                      \
        return TIFF_##type;
        // The same table is expanded a second time, so a new row gets its enumerator and its type
        // together and nothing has to be added here by hand. With the present rows, 4176 (DESKEW)
        // answers 4, 1280 (DITHER) answers 2 and 282 (XRESOLUTION) answers 5. The order of the
        // rows has no effect on the result.
        ISIS_TAG_TABLE(ISIS_TAG_CASE)
#undef ISIS_TAG_CASE
    }
    // Numbers without a row end here: 260 answers 0, and so does ISIS_TAG_NONE. A driver-private
    // tag therefore cannot get its type from this function. END_MARKER is a row like the others,
    // so 0x7FFF answers TIFF_LONG and not 0; a loop that stops at the marker has to test the
    // number, not the type.
    return 0;
}

// ---- values of the image tags ----
constexpr LONG TIFF_COMPRESSION_NONE = 1;
// One value covers both codings, so a decoder cannot be chosen from the compression alone:
// GROUP3_OPTIONS (292) has to be read with it. This is a fax coding for images of one bit per
// pixel.
constexpr LONG TIFF_COMPRESSION_GROUP3 = 3; // one- or two-dimensional, as Group3Options says
// Group 4 is two-dimensional throughout, so unlike Group 3 it needs no options tag to tell which
// coding was used. It too is limited to one bit per pixel.
constexpr LONG TIFF_COMPRESSION_GROUP4 = 4;
// LZW is lossless and not tied to a bit depth, so it can carry grey and colour samples as well as
// one-bit images.
constexpr LONG TIFF_COMPRESSION_LZW = 5;
// 6 is the JPEG number of TIFF 6.0. Later TIFF files commonly mark JPEG data with 7, so code that
// passes this value into a file, or compares it with one read from a file, must not assume that
// the two numbers are the same.
constexpr LONG TIFF_COMPRESSION_JPEG = 6;
// This number lies above 32767, so it must not pass through a signed 16-bit variable: 34661 would
// come back as -30875 and match nothing. It fits a LONG, and also an unsigned WORD.
constexpr LONG TIFF_COMPRESSION_JBIG = 34661;

// Sample 0 is white and the highest value is black, so in a one-bit image a set bit is a black
// dot. As 0 is a real setting here, it cannot also serve as a mark for "not set", and a variable
// cleared to zero already means this value.
constexpr LONG TIFF_PHOTOMETRIC_WHITE_IS_ZERO = 0;
// This is the reverse of the value above: 0 is black and the highest sample is white. Changing
// between the two means complementing the data as well as the tag, so that a byte 0x0F becomes
// 0xF0. Changing only one of them shows the image as a negative.
constexpr LONG TIFF_PHOTOMETRIC_BLACK_IS_ZERO = 1;
// Each pixel has a red, a green and a blue sample, with 0 as no intensity, so 8 bits per sample
// make 24 bits per pixel. This value does not tell how the samples are arranged; the planar values
// below do.
constexpr LONG TIFF_PHOTOMETRIC_RGB = 2;
// A sample is an index into a colour map and not an intensity. Complementing or scaling such data
// picks other entries instead of changing the brightness, so the conversions that suit the two
// grey forms do not apply.
constexpr LONG TIFF_PHOTOMETRIC_PALETTE = 3;

// For 8-bit RGB the bytes run red, green, blue, red, green, blue, so sample s of pixel x is at
// byte 3 * x + s of its line: the green of pixel 10 is byte 31. With one sample per pixel this and
// the separate form describe the same data.
constexpr LONG TIFF_PLANAR_CHUNKY = 1;   // the samples of a pixel together
// The whole image is stored once per sample. An 8-bit RGB image of 100 by 40 pixels without line
// padding has planes of 4000 bytes, so a complete pixel can be put together only when all three
// planes are at hand.
constexpr LONG TIFF_PLANAR_SEPARATE = 2; // one plane per sample
// TIFF defines only 1 and 2 for this tag, so data in this form must be rearranged, and the value
// replaced, before it goes into a standard TIFF file. With 100 pixels of 8 bits and no padding, a
// line is 300 bytes: red at 0 to 99, green at 100 to 199 and blue at 200 to 299. The green of
// pixel 10 is then byte 110 of its line, against byte 31 in the chunky form. Unlike separate
// planes, one line is enough to build complete pixels.
constexpr LONG TIFF_PLANAR_LINES = 5000; // each line as a red, a green and a blue plane line
