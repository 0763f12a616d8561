// The roster of the driver's 106 tags: one row per tag, in declaration
// order. The tag members of SDK_DRIVERC, their registration in the driver's
// tag table and so their construction and destruction order, and the
// answers of GetTagID, IsSaved, IsSticky and GetTwainInfo all follow from it.
//
// Columns: X(position, name, type, ISIS number (0: none), number rule,
// framework class, saved, sticky, TWAIN word).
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
#pragma once

#include <windows.h>

#include "isis.h"

#define DAD_TAG_ROSTER(X) \
    X(  1, Configurations,             ASCII,    0x0600, always,           std,  no,  yes, 0) \
    X(  2, Config_1,                   ASCII,    0x0601, always,           std,  no,  yes, 0) \
    X(  3, ScannerID,                  ASCII,    0x050A, always,           std,  no,  yes, 0) \
    X(  4, DocumentPlace,              LONG,     0x0881, always,           none, yes, yes, 0x8062) \
    X(  5, Rescan,                     LONG,     0,      always,           std,  no,  yes, 0) \
    X(  6, DefaultPageSize,            ASCII,    0x0602, always,           std,  no,  yes, 0) \
    X(  7, Feeder,                     LONG,     0x0503, always,           std,  no,  yes, 0) \
    X(  8, ScanType,                   LONG,     0x0514, always,           std,  no,  yes, 0) \
    X(  9, TwainScanMode,              LONG,     0x14F3, always,           std,  yes, yes, 0) \
    X( 10, DadManualFeed,              LONG,     0x085C, always,           none, yes, yes, 0x8003) \
    X( 11, ManualTimeout,              LONG,     0x06A6, scan_type_manual, std,  no,  yes, 0) \
    X( 12, NopageTimeout,              LONG,     0x14F1, always,           std,  no,  yes, 0) \
    X( 13, MaxPages,                   LONG,     0x0504, always,           std,  no,  yes, 0) \
    X( 14, ScanAhead,                  LONG,     0x050D, always,           std,  yes, yes, 0) \
    X( 15, ScanAheadMaxPages,          LONG,     0x057C, always,           std,  no,  yes, 0) \
    X( 16, ScanAheadPages,             LONG,     0x0515, always,           std,  no,  yes, 0) \
    X( 17, Window,                     LONG,     0x069A, scan_type_window, std,  no,  yes, 0x8034) \
    X( 18, SubWindow,                  LONG,     0x06AD, always,           std,  no,  yes, 0) \
    X( 19, SubWindowCount,             LONG,     0x06AF, always,           std,  no,  yes, 0) \
    X( 20, WindowCountFront,           LONG,     0x06AC, always,           std,  yes, yes, 0x8049) \
    X( 21, WindowCountBack,            LONG,     0x06AB, always,           std,  yes, yes, 0x804A) \
    X( 22, PageSize,                   ASCII,    0x050E, always,           std,  yes, no,  0) \
    X( 23, XResolution,                RATIONAL, 0x011A, always,           std,  yes, no,  0) \
    X( 24, YResolution,                RATIONAL, 0x011B, always,           std,  yes, no,  0) \
    X( 25, ScanOrientation,            LONG,     0x0113, always,           std,  no,  no,  0) \
    X( 26, DataOrientation,            LONG,     0x0114, always,           std,  yes, no,  0) \
    X( 27, PageOrientation,            LONG,     0,      always,           std,  no,  yes, 0) \
    X( 28, FeedOrientation,            LONG,     0,      always,           std,  no,  yes, 0) \
    X( 29, TotalOrientation,           LONG,     0,      always,           std,  no,  yes, 0) \
    X( 30, SnapCoords,                 LONG,     0,      always,           std,  no,  yes, 0) \
    X( 31, Units,                      LONG,     0x0128, always,           std,  yes, yes, 0) \
    X( 32, XPositionInch,              RATIONAL, 0,      always,           std,  yes, no,  0) \
    X( 33, YPositionInch,              RATIONAL, 0,      always,           std,  yes, no,  0) \
    X( 34, ImageWidthInch,             RATIONAL, 0,      always,           std,  yes, no,  0) \
    X( 35, ImageLengthInch,            RATIONAL, 0,      always,           std,  yes, no,  0) \
    X( 36, XPosition,                  LONG,     0x011E, always,           std,  no,  no,  0) \
    X( 37, YPosition,                  LONG,     0x011F, always,           std,  no,  no,  0) \
    X( 38, ImageWidth,                 LONG,     0x0100, always,           std,  no,  no,  0) \
    X( 39, ImageLength,                LONG,     0x0101, always,           std,  no,  no,  0) \
    X( 40, Mode,                       LONG,     0,      always,           std,  no,  yes, 0) \
    X( 41, SamplesPerPixel,            LONG,     0x0115, always,           std,  no,  yes, 0) \
    X( 42, BitsPerSample,              LONG,     0x0102, always,           std,  no,  yes, 0) \
    X( 43, PhotoMetric,                LONG,     0x0106, always,           std,  no,  yes, 0) \
    X( 44, ScanBitsPerPixel,           LONG,     0x1524, always,           std,  no,  yes, 0) \
    X( 45, ModeLimit,                  LONG,     0x14FB, always,           std,  no,  yes, 0) \
    X( 46, Compression,                LONG,     0x0103, always,           std,  no,  yes, 0) \
    X( 47, Group3Options,              LONG,     0x0124, group3,           std,  no,  yes, 0) \
    X( 48, KFactor,                    LONG,     0x050C, always,           std,  no,  yes, 0) \
    X( 49, PlanarConfiguration,        LONG,     0x011C, always,           std,  no,  yes, 0) \
    X( 50, FillOrder,                  LONG,     0x010A, always,           std,  no,  yes, 0) \
    X( 51, Dither,                     ASCII,    0x0500, always,           std,  no,  yes, 0) \
    X( 52, ColorReductMethod,          LONG,     0x103F, always,           std,  no,  yes, 0) \
    X( 53, ColorMap,                   LONG,     0x0140, always,           std,  no,  yes, 0) \
    X( 54, BrightnessAuto,             LONG,     0,      always,           std,  no,  yes, 0) \
    X( 55, BrightnessManual,           LONG,     0,      always,           std,  no,  yes, 0) \
    X( 56, Brightness,                 LONG,     0x0502, always,           std,  no,  yes, 0) \
    X( 57, ContrastAuto,               LONG,     0,      always,           std,  no,  yes, 0) \
    X( 58, ContrastManual,             LONG,     0,      always,           std,  no,  yes, 0) \
    X( 59, Contrast,                   LONG,     0x0501, always,           std,  no,  yes, 0) \
    X( 60, PreviewResolution,          RATIONAL, 0x14FD, always,           std,  no,  yes, 0) \
    X( 61, PreviewMode,                LONG,     0x1523, always,           std,  no,  yes, 0) \
    X( 62, PreviewSpeed,               LONG,     0,      always,           std,  no,  yes, 0) \
    X( 63, PreviewCallback,            LONG,     0x0691, always,           std,  no,  no,  0) \
    X( 64, MoreSettings,               LONG,     0x0512, always,           std,  no,  yes, 0) \
    X( 65, ExtendedDialog,             LONG,     0x0690, always,           std,  no,  yes, 0) \
    X( 66, YieldProc,                  LONG,     0x0513, always,           std,  no,  no,  0) \
    X( 67, UseOldAffects,              LONG,     0x14FE, always,           std,  no,  yes, 0) \
    X( 68, Bufsize,                    LONG,     0x0507, always,           std,  no,  yes, 0) \
    X( 69, MaxTime,                    LONG,     0x0505, always,           std,  no,  yes, 0) \
    X( 70, Bell,                       LONG,     0x0508, always,           std,  no,  yes, 0) \
    X( 71, BarDataType,                LONG,     0x06C2, always,           none, no,  yes, 0) \
    X( 72, BarDataXPosition,           LONG,     0x06C3, always,           none, no,  yes, 0) \
    X( 73, BarDataYPosition,           LONG,     0x06C4, always,           none, no,  yes, 0) \
    X( 74, BarDataWidth,               LONG,     0x06C5, always,           none, no,  yes, 0) \
    X( 75, BarDataLength,              LONG,     0x06C6, always,           none, no,  yes, 0) \
    X( 76, BarDataText,                ASCII,    0x06C7, always,           none, no,  yes, 0) \
    X( 77, JobSepDetected,             LONG,     0x05A8, always,           std,  no,  yes, 0) \
    X( 78, DetectJobSep,               LONG,     0x05A7, always,           std,  yes, yes, 0) \
    X( 79, CoverOpenedScan,            LONG,     0x07A6, always,           none, yes, yes, 0x809C) \
    X( 80, AutoDirection,              LONG,     0x0730, always,           none, yes, yes, 0x803B) \
    X( 81, AutoSize,                   LONG,     0x057B, always,           none, yes, yes, 0x18000) \
    X( 82, AutoSizeAreaWidthInch,      RATIONAL, 0x07A8, always,           none, yes, yes, 0x809E) \
    X( 83, AutoSizeAreaLengthInch,     RATIONAL, 0x07A9, always,           none, yes, yes, 0x1809F) \
    X( 84, ScannerButton,              LONG,     0x071A, always,           none, no,  yes, 0x1802A) \
    X( 85, FeederAutomaticOption,      LONG,     0x0785, always,           none, yes, yes, 0x807B) \
    X( 86, ScannerConnected,           LONG,     0x1728, always,           none, no,  yes, 0) \
    X( 87, PlatenLength,               LONG,     0x050B, always,           none, no,  yes, 0) \
    X( 88, LastPageSide,               LONG,     0x06FF, always,           none, no,  yes, 0) \
    X( 89, LastPageEndorser,           ASCII,    0x13DE, always,           none, no,  yes, 0) \
    X( 90, ScanningSide,               LONG,     0,      always,           none, yes, yes, 0) \
    X( 91, UserPreference,             ASCII,    0,      always,           none, no,  yes, 0) \
    X( 92, AddUserPreferenceButton,    LONG,     0,      always,           none, no,  yes, 0) \
    X( 93, DeleteUserPreferenceButton, LONG,     0,      always,           none, no,  yes, 0) \
    X( 94, ModeUI,                     LONG,     0,      always,           none, no,  yes, 0) \
    X( 95, PageSizeUI,                 ASCII,    0,      always,           none, no,  yes, 0) \
    X( 96, BrightnessUI,               LONG,     0,      always,           none, no,  yes, 0) \
    X( 97, ContrastUI,                 LONG,     0,      always,           none, no,  yes, 0) \
    X( 98, ScanSideUI,                 LONG,     0,      always,           none, no,  yes, 0) \
    X( 99, DadDeskewUI,                LONG,     0,      always,           none, no,  yes, 0) \
    X(100, TwainScanModeUI,            LONG,     0,      always,           none, no,  yes, 0) \
    X(101, AutoSizeAreaUI1,            LONG,     0,      always,           none, no,  yes, 0) \
    X(102, AutoSizeAreaUI2,            LONG,     0,      always,           none, no,  yes, 0) \
    X(103, AutoSizeAreaSettingsButton, LONG,     0,      always,           none, no,  yes, 0) \
    X(104, AutoSizeUI,                 LONG,     0,      always,           none, no,  yes, 0) \
    X(105, DisableTags,                LONG,     0x0762, always,           none, no,  yes, 0x8064) \
    X(106, CheckTwainUIOKCancel,       LONG,     0,      always,           none, no,  yes, 0)

// How a row's number depends on what the scanner can do.
enum class DadNumberRuleC : BYTE {
    always,
    scan_type_manual,
    scan_type_window,
    group3,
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
#define DAD_ROSTER_ROW(pos, name, type, number, rule, framework, saved, sticky, twain)                         \
    {pos,                                                                                                      \
     #name,                                                                                                    \
     #name "_flatbed",                                                                                         \
     DAD_ROSTER_TYPE_##type,                                                                                   \
     number,                                                                                                   \
     DadNumberRuleC::rule,                                                                                     \
     DAD_ROSTER_FRAMEWORK_##framework,                                                                         \
     DAD_ROSTER_BOOL_##saved,                                                                                  \
     DAD_ROSTER_BOOL_##sticky,                                                                                 \
     twain},
    DAD_TAG_ROSTER(DAD_ROSTER_ROW)
#undef DAD_ROSTER_ROW
};

constexpr int kDadTagCount = dad_row::count;
static_assert(kDadTagCount == 106, "the driver declares 106 tags");
static_assert(sizeof kDadTagRows / sizeof kDadTagRows[0] == size_t(kDadTagCount), "one row per tag");

// The row of a tag name (exact), or null.
const DadTagRowC *DadFindTagRow(const char *name);
