// Test hooks and class identifiers of the PIXIP.PXN stand-in. The driver
// never calls the hooks; tests load the module by its full path in the ISIS
// folder (the path its COM registration names) and find them by name.
//
// The chain's text lists its filters in order, separated by "|", each by its
// token: "ROTATE" (a comma and 0 to 3 quarter turns clockwise may follow:
// "ROTATE,1"), "PLAIN", "BARCODE", "PATCHCODE", "UNLISTED". An empty text is
// an empty chain; an unknown token or a bad parameter fails the whole load.
#pragma once

#include <windows.h>

// The rotation page's edit control (quarter turns, 0 to 3).
#define PIXIP_PAGE_TURNS_ID 101

#ifndef RC_INVOKED
// {46052F16-3D7A-430E-B549-AC1811858D2D}: the rotation filter, "Rotation"; its
// property page sets its quarter turns.
static const GUID CLSID_PixRotationFilter = {0x46052F16, 0x3D7A, 0x430E, {0xB5, 0x49, 0xAC, 0x18, 0x11, 0x85, 0x8D, 0x2D}};
// {8EC12841-B65E-4BDB-BB95-E6EB65A64AEB}: "Plain Filter", which has no property pages.
static const GUID CLSID_PixPlainFilter = {0x8EC12841, 0xB65E, 0x4BDB, {0xBB, 0x95, 0xE6, 0xEB, 0x65, 0xA6, 0x4A, 0xEB}};
// {C38CBA8E-B91F-415E-926B-6CF5B5E49480}: a filter of the category that cannot be created.
static const GUID CLSID_PixBrokenFilter = {0xC38CBA8E, 0xB91F, 0x415E, {0x92, 0x6B, 0x6C, 0xF5, 0xB5, 0xE4, 0x94, 0x80}};
// {B58C91FC-B706-453A-B897-38FFC1A60A47}: the rotation filter's property page.
static const GUID CLSID_PixRotationPage = {0xB58C91FC, 0xB706, 0x453A, {0xB8, 0x97, 0x38, 0xFF, 0xC1, 0xA6, 0x0A, 0x47}};

// Back to the state after loading: empty journal.
typedef void(WINAPI *PixIpTestResetProc)(void);
// Number of journalled lines; copies line `index` into the buffer when it is
// below the count. Lines: "PixMain2(768)", "HelpFile(<name>)",
// "LoadText(<text>)", "Configure", "PIXIP turns <n>" (tag 5135 read),
// "<element> page <width>x<rows>x<bits> turns <n>" (a page sent on).
typedef LONG(WINAPI *PixIpTestJournalProc)(LONG index, LPSTR buffer, LONG size);
// COM objects of the module alive now.
typedef LONG(WINAPI *PixIpTestLiveObjectsProc)(void);
// The call-th message of a kind (its low 16 bits: PIX_DRV_DATA,
// PIX_DRV_EPAGE, PIX_TAG_SET_LONG, PIX_DRV_GETNEXT, ...) that an element
// ("PIXROT" or "PIXIP") receives from now answers `status` without doing its
// work; call 0 fails every such message; status 0 removes the failure. The
// reset removes them all.
typedef void(WINAPI *PixIpTestFailMessageProc)(LONG message, LONG call, LONG status);
// Every message of that kind to an element waits `ms` first (0 removes the wait).
typedef void(WINAPI *PixIpTestSetDelayProc)(LONG message, LONG ms);
// The journal keeps its first 65536 lines since the last reset and counts
// the later ones: the number not kept.
typedef LONG(WINAPI *PixIpTestJournalDroppedProc)(void);
#endif
