// The driver's default-value table, which the scanner-control library may
// rewrite once per process.
#include "sdk_driver.h"

#include <atomic>

#include "dad_private.h"
#include "default_values.h"
#include "isis_runtime.h"

namespace {

// The group row built from this number stands first in the table, so the loop in GetDefaultValues
// offers it to the library before the entries. It is one of the 142 rows counted below.
constexpr LONG kModelGroup = 150;

// Resolution rows 5000 to 5017 (bitonal), repeated at 6000 (gray) and 7000 (colour).
#define DAD_RESOLUTION_ROWS(base)                                                                              \
    SDKDefaultNumber(base + 0, 1), SDKDefaultNumber(base + 1, 100), SDKDefaultNumber(base + 2, 600),          \
        SDKDefaultNumber(base + 3, 1), SDKDefaultNumber(base + 4, 300), SDKDefaultNumber(base + 10, 100),     \
        SDKDefaultNumber(base + 11, 150), SDKDefaultNumber(base + 12, 200), SDKDefaultNumber(base + 13, 240), \
        SDKDefaultNumber(base + 14, 300), SDKDefaultNumber(base + 15, 400), SDKDefaultNumber(base + 16, 600), \
        SDKDefaultNumber(base + 17, 1200)

// Process-wide; GetSDKDef may overwrite any row's value (a text row takes
// another text's address).
SDKDefaultValueRowC g_sdkDef[] = {
    SDKDefaultGroup(kModelGroup),
    SDKDefaultNumber(1000, 1), SDKDefaultNumber(1001, 1), SDKDefaultNumber(1002, 1), SDKDefaultNumber(1003, 0),
    SDKDefaultNumber(1004, 1), SDKDefaultNumber(1007, 0), SDKDefaultNumber(1008, 0),
    SDKDefaultText(1050, "None"), SDKDefaultText(1051, "Error Diffusion"),
    SDKDefaultNumber(1100, 1), SDKDefaultNumber(1101, 1), SDKDefaultNumber(1102, 1), SDKDefaultNumber(1103, 1),
    SDKDefaultNumber(1104, 1), SDKDefaultNumber(1105, 128), SDKDefaultNumber(1107, 0), SDKDefaultNumber(1108, 0),
    SDKDefaultNumber(1200, 1), SDKDefaultNumber(1201, 1), SDKDefaultNumber(1202, 1), SDKDefaultNumber(1203, 1),
    SDKDefaultNumber(1204, 1), SDKDefaultNumber(1205, 128), SDKDefaultNumber(1206, 1), SDKDefaultNumber(1207, 0),
    SDKDefaultNumber(1208, 0),
    SDKDefaultText(3000, "Letter - 8.5 x 11 in,8.5in, 11in"),
    SDKDefaultText(3001, "A4 - 210 x 297 mm,21.0cm,29.7cm"),
    SDKDefaultText(3002, "A5 - 148 x 210 mm,14.8cm,21.0cm"),
    SDKDefaultText(3003, "A5R - 210 x 148 mm,21.0cm,14.8cm"),
    SDKDefaultText(3004, "A6 - 105 x 148 mm,10.5cm,14.8cm"),
    SDKDefaultText(3005, "A6R - 148 x 105 mm,14.8cm,10.5cm"),
    SDKDefaultText(3006, "B5 (JIS) - 182 x 257 mm,18.2cm,25.7cm"),
    SDKDefaultText(3007, "B6 (JIS) - 128 x 182 mm,12.8cm,18.2cm"),
    SDKDefaultText(3008, "B6R (JIS) - 182 x 128 mm,18.2cm,12.8cm"),
    SDKDefaultText(3009, "Legal - 8.5 x 14 in,8.5in, 14in"),
    SDKDefaultText(3010, "Letter - 8.5 x 11 in,8.5in, 11in"),
    SDKDefaultText(3100, "0"), SDKDefaultNumber(3101, 64), SDKDefaultText(3102, "8 1/2"), SDKDefaultNumber(3103, 0),
    SDKDefaultText(3104, "0"), SDKDefaultNumber(3105, 64), SDKDefaultText(3106, "14"), SDKDefaultNumber(3107, 0),
    SDKDefaultNumber(3200, 1), SDKDefaultNumber(3201, 1), SDKDefaultNumber(3202, 1), SDKDefaultNumber(3203, 1),
    SDKDefaultNumber(3300, 1), SDKDefaultNumber(3301, 1), SDKDefaultNumber(3302, 1), SDKDefaultNumber(3303, 0),
    SDKDefaultNumber(4000, 256), SDKDefaultNumber(4001, 148), SDKDefaultNumber(4002, 128), SDKDefaultNumber(4003, 108),
    SDKDefaultNumber(4005, 0),
    SDKDefaultNumber(4100, 7), SDKDefaultNumber(4101, 0),
    DAD_RESOLUTION_ROWS(5000),
    DAD_RESOLUTION_ROWS(6000),
    DAD_RESOLUTION_ROWS(7000),
    SDKDefaultNumber(8000, 2), SDKDefaultNumber(8001, 100), SDKDefaultNumber(8002, 600), SDKDefaultNumber(8003, 10),
    SDKDefaultNumber(8004, 200), SDKDefaultNumber(8010, 200),
    SDKDefaultNumber(9000, 2), SDKDefaultNumber(9001, 100), SDKDefaultNumber(9002, 1200), SDKDefaultNumber(9003, 100),
    SDKDefaultNumber(9004, 200), SDKDefaultNumber(9010, 200),
    SDKDefaultNumber(10000, 2), SDKDefaultNumber(10001, 100), SDKDefaultNumber(10002, 1200),
    SDKDefaultNumber(10003, 100), SDKDefaultNumber(10004, 200), SDKDefaultNumber(10010, 200),
    SDKDefaultNumber(11000, 5), SDKDefaultNumber(11001, 2048), SDKDefaultNumber(11002, 0),
    SDKDefaultNumber(11100, 7357), SDKDefaultNumber(11101, 500), SDKDefaultNumber(11102, 1),
    SDKDefaultNumber(11103, 30), SDKDefaultNumber(11104, 10),
    SDKDefaultNumber(12000, 36),
    SDKDefaultText(12001, "202020202020202020202020202020202020202020202020202020202020202020202020"),
    SDKDefaultText(12002, "100000001111111111111111111111110000"),
    SDKDefaultNumber(12003, 1000), SDKDefaultNumber(12004, 25000),
    SDKDefaultNumber(13000, 1), SDKDefaultNumber(13001, 0), SDKDefaultNumber(13002, 0), SDKDefaultNumber(13100, 0),
    SDKDefaultNumber(13200, 1), SDKDefaultNumber(13300, 0), SDKDefaultNumber(13500, 0),
    SDKDefaultNumber(14000, 3), SDKDefaultText(14001, "Dezode Electronics.Inc"),
    SDKDefaultNumber(999, 65535),
    SDKDefaultEnd(),
};
// A row dropped or doubled by an edit stops the build here, so whoever adds an entry must raise
// 142 as well. Each use of the resolution macro counts as 13 rows (base + 0 to 4 and base + 10 to
// 17), which makes 39 of the 140 entries. Only the number of rows is checked: a wrong id or value
// still compiles.
static_assert(sizeof g_sdkDef / sizeof g_sdkDef[0] == 142, "one group row, 140 entries, the end row");

#undef DAD_RESOLUTION_ROWS

// True until a driver with a loaded library claims the rewrite. It is shared by all drivers of the
// process, and nothing sets it back, so binding the library again later does not rewrite the
// table.
std::atomic<bool> g_sdkDefPending{true};

} // namespace

// The library rewrites the table for the first driver that asks with the
// library bound; later drivers get the table as it left it.
const SDKDefaultValueRowC *SDK_DRIVERC::GetDefaultValues()
{
    // The exchange must stay the last test: it uses up the one rewrite, and && reaches it only
    // when the library is loaded. Say driver A has no library: the flag stays true and A gets the
    // built-in values. Driver B has one: the exchange answers true and B runs the loop. Driver C
    // then finds false and skips it. With the exchange first, A would have spent the rewrite and
    // B's library would never be asked.
    if (m_QJUtilDll && m_QJUtilDll->IsLoaded() && g_sdkDefPending.exchange(false)) {
        // The walk stops at the end row's id without passing that row on, so the table must keep
        // its end row. The library gets the address of the value inside the row and writes in
        // place; a row it leaves alone keeps its built-in value. A text row holds just an address,
        // so a text put there must stay valid as long as the table is read.
        for (SDKDefaultValueRowC *row = g_sdkDef; row->id != SDK_DEFAULT_END; ++row)
            m_QJUtilDll->GetSDKDef(row->id, reinterpret_cast<LONG *>(&row->value));
    }
    // This is the shared table itself, not a copy: the caller must not free it, and a pointer
    // taken before the rewrite shows the new values after it.
    return g_sdkDef;
}
