// The roster of the driver's 106 tags: one row per tag, in declaration
// order. The tag members of SDK_DRIVERC, their registration in the driver's
// tag table and so their construction and destruction order, and the
// answers of GetTagID, IsSaved, IsSticky and GetTwainInfo all follow from it.
//
// Columns: X(position, name, type, ISIS number (ISIS_TAG_<number>; NONE for
// a driver-private tag), number rule, framework class, saved, sticky, TWAIN
// word, answers).
// - number rule: always, or the condition under which the row's framework
//   class answers the number (else 0), and so the class answers it:
//   scan_type_manual (scan-type bits 0x1000 and 0x10000 both set),
//   scan_type_window (any of 0x80, 0x100, 0x200), group3 (a Group 3 coding
//   is offered).
// - sticky: a value that the scan side reports in a tag message is stored.
//   The callback addresses PreviewCallback and YieldProc are not sticky:
//   only the application's own set messages store an address.
// - framework class: std when the framework has a standard class of the
//   tag (SDKTag<name>C), none when the tag stands on its typed layer.
// - answers: set when a read answers the value last set, restored or
//   defaulted; kept when defaults leave the value as it is; own when a read
//   answers a value of the tag's own making (the feeder's Feeder value, the
//   pages queued ahead, the built-in palette, the joined automatic switch
//   and level of Brightness and Contrast, XResolution for a YResolution that
//   follows it, the flatbed's button, the end of a rescan); renamed as set,
//   and applications reach the tag under ManualFeed's number, which the
//   routing renames.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "isis.h"
#include "text_forms.h"

#define DAD_TAG_ROSTER(X) \
    X(  1, Configurations,             ASCII,    CONFIGURATIONS,             always,           std,  no,  yes, 0,       set) \
    X(  2, Config_1,                   ASCII,    CONFIG_1,                   always,           std,  no,  yes, 0,       set) \
    X(  3, ScannerID,                  ASCII,    SCANNER_ID,                 always,           std,  no,  yes, 0,       set) \
    X(  4, DocumentPlace,              LONG,     DOCUMENT_PLACE,             always,           none, yes, yes, 0x8062,  set) \
    X(  5, Rescan,                     LONG,     NONE,                       always,           std,  no,  yes, 0,       own) \
    X(  6, DefaultPageSize,            ASCII,    DEFAULT_PAGE_SIZE,          always,           std,  no,  yes, 0,       set) \
    X(  7, Feeder,                     LONG,     FEEDER,                     always,           std,  no,  yes, 0,       own) \
    X(  8, ScanType,                   LONG,     SCAN_TYPE,                  always,           std,  no,  yes, 0,       set) \
    X(  9, TwainScanMode,              LONG,     TWAIN_SCAN_MODE,            always,           std,  yes, yes, 0,       set) \
    X( 10, DadManualFeed,              LONG,     DAD_MANUAL_FEED,            always,           none, yes, yes, 0x8003,  renamed) \
    X( 11, ManualTimeout,              LONG,     MANUAL_TIMEOUT,             scan_type_manual, std,  no,  yes, 0,       set) \
    X( 12, NopageTimeout,              LONG,     NOPAGE_TIMEOUT,             always,           std,  no,  yes, 0,       set) \
    X( 13, MaxPages,                   LONG,     MAX_PAGES,                  always,           std,  no,  yes, 0,       set) \
    X( 14, ScanAhead,                  LONG,     SCAN_AHEAD,                 always,           std,  yes, yes, 0,       set) \
    X( 15, ScanAheadMaxPages,          LONG,     SCAN_AHEAD_MAX_PAGES,       always,           std,  no,  yes, 0,       set) \
    X( 16, ScanAheadPages,             LONG,     SCAN_AHEAD_PAGES,           always,           std,  no,  yes, 0,       own) \
    X( 17, Window,                     LONG,     WINDOW,                     scan_type_window, std,  no,  yes, 0x8034,  set) \
    X( 18, SubWindow,                  LONG,     SUB_WINDOW,                 always,           std,  no,  yes, 0,       set) \
    X( 19, SubWindowCount,             LONG,     SUB_WINDOW_COUNT,           always,           std,  no,  yes, 0,       set) \
    X( 20, WindowCountFront,           LONG,     WINDOW_COUNT_FRONT,         always,           std,  yes, yes, 0x8049,  set) \
    X( 21, WindowCountBack,            LONG,     WINDOW_COUNT_BACK,          always,           std,  yes, yes, 0x804A,  set) \
    X( 22, PageSize,                   ASCII,    PAGE_SIZE,                  always,           std,  yes, no,  0,       set) \
    X( 23, XResolution,                RATIONAL, XRESOLUTION,                always,           std,  yes, no,  0,       set) \
    X( 24, YResolution,                RATIONAL, YRESOLUTION,                always,           std,  yes, no,  0,       own) \
    X( 25, ScanOrientation,            LONG,     SCAN_ORIENTATION,           always,           std,  yes, no,  0,       set) \
    X( 26, DataOrientation,            LONG,     DATA_ORIENTATION,           always,           std,  yes, no,  0,       set) \
    X( 27, PageOrientation,            LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 28, FeedOrientation,            LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 29, TotalOrientation,           LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 30, SnapCoords,                 LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 31, Units,                      LONG,     UNITS,                      always,           std,  yes, yes, 0,       set) \
    X( 32, XPositionInch,              RATIONAL, NONE,                       always,           std,  yes, no,  0,       set) \
    X( 33, YPositionInch,              RATIONAL, NONE,                       always,           std,  yes, no,  0,       set) \
    X( 34, ImageWidthInch,             RATIONAL, NONE,                       always,           std,  yes, no,  0,       set) \
    X( 35, ImageLengthInch,            RATIONAL, NONE,                       always,           std,  yes, no,  0,       set) \
    X( 36, XPosition,                  LONG,     XPOSITION,                  always,           std,  no,  no,  0,       set) \
    X( 37, YPosition,                  LONG,     YPOSITION,                  always,           std,  no,  no,  0,       set) \
    X( 38, ImageWidth,                 LONG,     IMAGE_WIDTH,                always,           std,  no,  no,  0,       set) \
    X( 39, ImageLength,                LONG,     IMAGE_LENGTH,               always,           std,  no,  no,  0,       set) \
    X( 40, Mode,                       LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 41, SamplesPerPixel,            LONG,     SAMPLES_PER_PIXEL,          always,           std,  no,  yes, 0,       set) \
    X( 42, BitsPerSample,              LONG,     BITS_PER_SAMPLE,            always,           std,  no,  yes, 0,       set) \
    X( 43, PhotoMetric,                LONG,     PHOTOMETRIC,                always,           std,  no,  yes, 0,       set) \
    X( 44, ScanBitsPerPixel,           LONG,     SCAN_BITS_PER_PIXEL,        always,           std,  no,  yes, 0,       set) \
    X( 45, ModeLimit,                  LONG,     MODE_LIMIT,                 always,           std,  no,  yes, 0,       set) \
    X( 46, Compression,                LONG,     COMPRESSION,                always,           std,  no,  yes, 0,       set) \
    X( 47, Group3Options,              LONG,     GROUP3_OPTIONS,             group3,           std,  no,  yes, 0,       set) \
    X( 48, KFactor,                    LONG,     KFACTOR,                    always,           std,  no,  yes, 0,       set) \
    X( 49, PlanarConfiguration,        LONG,     PLANAR,                     always,           std,  no,  yes, 0,       set) \
    X( 50, FillOrder,                  LONG,     FILL_ORDER,                 always,           std,  no,  yes, 0,       set) \
    X( 51, Dither,                     ASCII,    DITHER,                     always,           std,  no,  yes, 0,       set) \
    X( 52, ColorReductMethod,          LONG,     COLOR_REDUCT_METHOD,        always,           std,  no,  yes, 0,       set) \
    X( 53, ColorMap,                   LONG,     COLOR_MAP,                  always,           std,  no,  yes, 0,       own) \
    X( 54, BrightnessAuto,             LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 55, BrightnessManual,           LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 56, Brightness,                 LONG,     BRIGHTNESS,                 always,           std,  no,  yes, 0,       own) \
    X( 57, ContrastAuto,               LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 58, ContrastManual,             LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 59, Contrast,                   LONG,     CONTRAST,                   always,           std,  no,  yes, 0,       own) \
    X( 60, PreviewResolution,          RATIONAL, PREVIEW_RESOLUTION,         always,           std,  no,  yes, 0,       set) \
    X( 61, PreviewMode,                LONG,     PREVIEW_MODE,               always,           std,  no,  yes, 0,       set) \
    X( 62, PreviewSpeed,               LONG,     NONE,                       always,           std,  no,  yes, 0,       set) \
    X( 63, PreviewCallback,            LONG,     PREVIEW_CALLBACK,           always,           std,  no,  no,  0,       kept) \
    X( 64, MoreSettings,               LONG,     MORE_SETTINGS,              always,           std,  no,  yes, 0,       set) \
    X( 65, ExtendedDialog,             LONG,     EXTENDED_DIALOG,            always,           std,  no,  yes, 0,       set) \
    X( 66, YieldProc,                  LONG,     YIELD_PROC,                 always,           std,  no,  no,  0,       set) \
    X( 67, UseOldAffects,              LONG,     USE_OLD_AFFECTS,            always,           std,  no,  yes, 0,       set) \
    X( 68, Bufsize,                    LONG,     BUFSIZE,                    always,           std,  no,  yes, 0,       set) \
    X( 69, MaxTime,                    LONG,     MAX_TIME,                   always,           std,  no,  yes, 0,       set) \
    X( 70, Bell,                       LONG,     BELL,                       always,           std,  no,  yes, 0,       set) \
    X( 71, BarDataType,                LONG,     BAR_DATA_TYPE,              always,           none, no,  yes, 0,       set) \
    X( 72, BarDataXPosition,           LONG,     BAR_DATA_XPOSITION,         always,           none, no,  yes, 0,       set) \
    X( 73, BarDataYPosition,           LONG,     BAR_DATA_YPOSITION,         always,           none, no,  yes, 0,       set) \
    X( 74, BarDataWidth,               LONG,     BAR_DATA_WIDTH,             always,           none, no,  yes, 0,       set) \
    X( 75, BarDataLength,              LONG,     BAR_DATA_LENGTH,            always,           none, no,  yes, 0,       set) \
    X( 76, BarDataText,                ASCII,    BAR_DATA_TEXT,              always,           none, no,  yes, 0,       set) \
    X( 77, JobSepDetected,             LONG,     JOB_SEP_DETECTED,           always,           std,  no,  yes, 0,       set) \
    X( 78, DetectJobSep,               LONG,     DETECT_JOB_SEP,             always,           std,  yes, yes, 0,       set) \
    X( 79, CoverOpenedScan,            LONG,     COVER_OPENED_SCAN,          always,           none, yes, yes, 0x809C,  set) \
    X( 80, AutoDirection,              LONG,     AUTO_DIRECTION,             always,           none, yes, yes, 0x803B,  set) \
    X( 81, AutoSize,                   LONG,     AUTO_SIZE,                  always,           none, yes, yes, 0x18000, set) \
    X( 82, AutoSizeAreaWidthInch,      RATIONAL, AUTO_SIZE_AREA_WIDTH_INCH,  always,           none, yes, yes, 0x809E,  set) \
    X( 83, AutoSizeAreaLengthInch,     RATIONAL, AUTO_SIZE_AREA_LENGTH_INCH, always,           none, yes, yes, 0x1809F, set) \
    X( 84, ScannerButton,              LONG,     SCANNER_BUTTON,             always,           none, no,  yes, 0x1802A, own) \
    X( 85, FeederAutomaticOption,      LONG,     FEEDER_AUTOMATIC_OPTION,    always,           none, yes, yes, 0x807B,  set) \
    X( 86, ScannerConnected,           LONG,     SCANNER_CONNECTED,          always,           none, no,  yes, 0,       set) \
    X( 87, PlatenLength,               LONG,     PLATEN_LENGTH,              always,           none, no,  yes, 0,       set) \
    X( 88, LastPageSide,               LONG,     LAST_PAGE_SIDE,             always,           none, no,  yes, 0,       set) \
    X( 89, LastPageEndorser,           ASCII,    LAST_PAGE_ENDORSER,         always,           none, no,  yes, 0,       set) \
    X( 90, ScanningSide,               LONG,     NONE,                       always,           none, yes, yes, 0,       set) \
    X( 91, UserPreference,             ASCII,    NONE,                       always,           none, no,  yes, 0,       set) \
    X( 92, AddUserPreferenceButton,    LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X( 93, DeleteUserPreferenceButton, LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X( 94, ModeUI,                     LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X( 95, PageSizeUI,                 ASCII,    NONE,                       always,           none, no,  yes, 0,       set) \
    X( 96, BrightnessUI,               LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X( 97, ContrastUI,                 LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X( 98, ScanSideUI,                 LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X( 99, DadDeskewUI,                LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X(100, TwainScanModeUI,            LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X(101, AutoSizeAreaUI1,            LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X(102, AutoSizeAreaUI2,            LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X(103, AutoSizeAreaSettingsButton, LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X(104, AutoSizeUI,                 LONG,     NONE,                       always,           none, no,  yes, 0,       set) \
    X(105, DisableTags,                LONG,     DISABLE_TAGS,               always,           none, no,  yes, 0x8064,  set) \
    X(106, CheckTwainUIOKCancel,       LONG,     NONE,                       always,           none, no,  yes, 0,       kept)

// How a row's number depends on what the scanner can do.
enum class DadNumberRuleC : BYTE {
    always,
    scan_type_manual,
    scan_type_window,
    group3,
};

// What a read of the tag answers (the answers column).
enum class DadAnswersC : BYTE {
    set,
    kept,
    own,
    renamed,
};

struct DadTagRowC {
    int position;            // 1 to 106
    const char *name;        // the tag's name
    const char *flatbedName; // the name while a settings file is saved or restored
    WORD type;               // TIFF_ASCII, TIFF_LONG or TIFF_RATIONAL
    WORD number;             // ISIS tag number, 0 for a driver-private tag
    DadNumberRuleC rule;
    bool framework;          // a standard class of the framework serves the tag
    bool saved;
    bool sticky;
    DWORD twain;             // TWAIN word answered to PIX_TAG_GET_TWAININFO
    DadAnswersC answers;
};

#define DAD_ROSTER_TYPE_ASCII TIFF_ASCII
#define DAD_ROSTER_TYPE_LONG TIFF_LONG
#define DAD_ROSTER_TYPE_RATIONAL TIFF_RATIONAL
#define DAD_ROSTER_BOOL_yes true
#define DAD_ROSTER_BOOL_no false
#define DAD_ROSTER_FRAMEWORK_std true
#define DAD_ROSTER_FRAMEWORK_none false

// Row indexes by tag name: dad_row::PageSize is the PageSize row.
namespace dad_row {
enum : int {
#define DAD_ROSTER_INDEX(pos, name, ...) name,
    DAD_TAG_ROSTER(DAD_ROSTER_INDEX)
#undef DAD_ROSTER_INDEX
    count
};
} // namespace dad_row

inline constexpr DadTagRowC kDadTagRows[] = {
#define DAD_ROSTER_ROW(pos, name, type, number, rule, framework, saved, sticky, twain, answers)                \
    {pos,                                                                                                      \
     #name,                                                                                                    \
     #name "_flatbed",                                                                                         \
     DAD_ROSTER_TYPE_##type,                                                                                   \
     ISIS_TAG_##number,                                                                                        \
     DadNumberRuleC::rule,                                                                                     \
     DAD_ROSTER_FRAMEWORK_##framework,                                                                         \
     DAD_ROSTER_BOOL_##saved,                                                                                  \
     DAD_ROSTER_BOOL_##sticky,                                                                                 \
     twain,                                                                                                    \
     DadAnswersC::answers},
    DAD_TAG_ROSTER(DAD_ROSTER_ROW)
#undef DAD_ROSTER_ROW
};

constexpr int kDadTagCount = dad_row::count;
static_assert(kDadTagCount == 106, "the driver declares 106 tags");
static_assert(sizeof kDadTagRows / sizeof kDadTagRows[0] == size_t(kDadTagCount), "one row per tag");

// Names compare without regard to case, as the lookup by name does.
constexpr bool dad_same_name(const char *a, const char *b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    while (*a && lower(*a) == lower(*b))
        ++a, ++b;
    return lower(*a) == lower(*b);
}

static_assert(
    [] {
        for (int i = 0; i < kDadTagCount; ++i)
            for (int j = i + 1; j < kDadTagCount; ++j)
                if (dad_same_name(kDadTagRows[i].name, kDadTagRows[j].name) ||
                    (kDadTagRows[i].number != ISIS_TAG_NONE && kDadTagRows[i].number == kDadTagRows[j].number))
                    return false;
        return true;
    }(),
    "names and numbers are the rows' own");
static_assert(
    [] {
        for (const DadTagRowC &row : kDadTagRows)
            if (row.number == ISIS_TAG_NONE && row.rule != DadNumberRuleC::always)
                return false;
        return true;
    }(),
    "a number under a rule is a number");
static_assert(
    [] {
        for (const DadTagRowC &row : kDadTagRows)
            if (row.twain != 0 && (row.twain & 0xFFFF) < 0x8000)
                return false;
        return true;
    }(),
    "a TWAIN word names a custom capability");

// A numbered row has the field type of its number.
#define DAD_ROSTER_TYPE_CHECK(pos, name, type, number, ...)                                                    \
    static_assert(ISIS_TAG_##number == ISIS_TAG_NONE || IsisTagType(ISIS_TAG_##number) == DAD_ROSTER_TYPE_##type, \
                  #name ": the field type of its number");
DAD_TAG_ROSTER(DAD_ROSTER_TYPE_CHECK)
#undef DAD_ROSTER_TYPE_CHECK

// The number under which the feeder and the flatbed know the tag of a row:
// the row's own.
constexpr WORD DadUnitTag(int row) { return kDadTagRows[row].number; }

// ---- fixed lists ----

constexpr LONG kDadListMax = 4;

// The fixed LONG list of a row whose class offers one (DadListC).
struct DadListRowC {
    int row;
    LONG count;
    LONG values[kDadListMax];
    LONG defaultValue;
};

// A list row; more than four values, a value listed twice or a default
// outside the list do not compile.
constexpr DadListRowC DadList(int row, std::initializer_list<LONG> values, LONG def)
{
    DadListRowC r{row, 0, {}, def};
    bool listed = false;
    for (LONG v : values) {
        if (r.count == kDadListMax)
            throw "a fixed list holds at most four values";
        for (LONG i = 0; i < r.count; ++i)
            if (r.values[i] == v)
                throw "a value is listed once";
        r.values[r.count++] = v;
        listed = listed || v == def;
    }
    if (!listed)
        throw "the default is one of the values";
    return r;
}

inline constexpr DadListRowC kDadListRows[] = {
    DadList(dad_row::DocumentPlace, {0, 1, 2}, 0), // auto, flatbed, main scanner
    DadList(dad_row::ScanType, {0, 2, 3, 4}, 0),
    DadList(dad_row::DataOrientation, {1, 2, 3, 4}, 1),
    DadList(dad_row::Units, {SDK_UNIT_PIXELS, SDK_UNIT_INCHES, SDK_UNIT_CENTIMETRES}, SDK_UNIT_CENTIMETRES),
    DadList(dad_row::JobSepDetected, {0, 1}, 0),
    DadList(dad_row::CoverOpenedScan, {0, 1}, 0),
    DadList(dad_row::AutoDirection, {0, 1}, 0),
    DadList(dad_row::AutoSize, {0, 1}, 0),
    DadList(dad_row::ScannerButton, {0, 1, 2, 3}, 0),
    DadList(dad_row::FeederAutomaticOption, {0, 1, 2}, 0), // simplex, duplex, skip blank pages
    DadList(dad_row::ScannerConnected, {0, 1}, 0),
    DadList(dad_row::LastPageSide, {0, 1}, 0),
    DadList(dad_row::ScanningSide, {3, 4}, 3),
    DadList(dad_row::AddUserPreferenceButton, {0, 1}, 0),
    DadList(dad_row::DeleteUserPreferenceButton, {0, 1}, 0),
    DadList(dad_row::DadDeskewUI, {0, 1}, 0),
    DadList(dad_row::AutoSizeAreaSettingsButton, {0, 1}, 0),
    DadList(dad_row::AutoSizeUI, {0, 1}, 0),
    DadList(dad_row::CheckTwainUIOKCancel, {0, 1}, 0),
};

// The fixed list of a row, or null.
constexpr const DadListRowC *DadFindList(int row)
{
    for (const DadListRowC &list : kDadListRows)
        if (list.row == row)
            return &list;
    return nullptr;
}

static_assert(
    [] {
        for (const DadListRowC &list : kDadListRows)
            if (DadFindList(list.row) != &list || kDadTagRows[list.row].type != TIFF_LONG)
                return false;
        return true;
    }(),
    "a LONG row has at most one fixed list");

// The row of a tag name (exact), or null.
const DadTagRowC *DadFindTagRow(const char *name);
