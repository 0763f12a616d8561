// The simulator's configuration and the hooks that set it.
#include "sim.h"

#include <cstdio>

#include "isis.h"

SimConfig &sim_config()
{
    static SimConfig c;
    return c;
}

void sim_reset_config()
{
    SimConfig &c = sim_config();
    std::lock_guard<std::mutex> g(c.lock);
    c.routes.clear();
    c.sdkDefs.clear();
    c.feederLongs.clear();
    c.feederChoices.clear();
    c.feederSheets = 2;
    c.feederFed = 0;
    c.flatbedDocument = true;
    for (int u = 0; u < 3; ++u) {
        c.sheetWidthMils[u] = 8500;
        c.sheetLengthMils[u] = 11000;
    }
    c.chunkBytes = 65536;
    c.feederPresent = true;
    c.flatbedPresent = true;
    c.button = 0;
    c.moreAnswer = 0;
    c.claims.clear();
    c.images.clear();
    c.preStartCalls = 0;
    c.preStartRecord = SCANNER_INFO();
    c.preStartCookie = 0;
}

bool sim_unit_call(LONG *status, const char *unit, WORD message, LONG lParam1)
{
    return sim_call(status, "%s.DrvSend 0x%x 0x%lx", unit, unsigned(message), static_cast<unsigned long>(lParam1));
}

extern "C" {

void WINAPI DovTestSetRoute(WORD tag, LONG route)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    if (route == DOV_ROUTE_DEFAULT)
        sim_config().routes.erase(tag);
    else
        sim_config().routes[tag] = route;
}

void WINAPI DovTestSetSDKDef(LONG id, LONG value)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().sdkDefs[id] = value;
}

void WINAPI DovTestSetFeederLong(WORD tag, LONG value)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().feederLongs[tag] = value;
}

void WINAPI DovTestSetFeederChoice(WORD tag, LONG count, const LONG *values)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    if (count <= 0 || !values) {
        sim_config().feederChoices.erase(tag);
        return;
    }
    sim_config().feederChoices[tag] = std::vector<LONG>(values, values + count);
}

void WINAPI DovTestSetPages(LONG feederSheets, BOOL flatbedDocument)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().feederSheets = feederSheets < 0 ? 0 : feederSheets;
    sim_config().feederFed = 0;
    sim_config().flatbedDocument = flatbedDocument != FALSE;
}

void WINAPI DovTestSetSheetSize(LONG unit, LONG widthMils, LONG lengthMils)
{
    if (unit != DOV_UNIT_FEEDER && unit != DOV_UNIT_FLATBED)
        return;
    if (widthMils < 100 || lengthMils < 100 || widthMils > 40000 || lengthMils > 40000)
        return;
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().sheetWidthMils[unit] = widthMils;
    sim_config().sheetLengthMils[unit] = lengthMils;
}

void WINAPI DovTestSetChunkSize(LONG bytes)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().chunkBytes = bytes < 1 ? 1 : bytes;
}

void WINAPI DovTestSetUnits(BOOL feeder, BOOL flatbed)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().feederPresent = feeder != FALSE;
    sim_config().flatbedPresent = flatbed != FALSE;
}

void WINAPI DovTestSetButton(LONG value)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().button = value;
}

void WINAPI DovTestSetMoreAnswer(LONG status)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    sim_config().moreAnswer = status;
}

void WINAPI DovTestClaimMessage(WORD message, LONG mode, LONG status)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    if (mode == 0)
        sim_config().claims.erase(message);
    else
        sim_config().claims[message] = {mode, status};
}

void WINAPI DovTestClearPageList(void) { sim_clear_page_list(); }

LONG WINAPI DovTestImages(LONG index, DOV_TEST_IMAGE *image)
{
    std::lock_guard<std::mutex> g(sim_config().lock);
    LONG count = LONG(sim_config().images.size());
    if (image && index >= 0 && index < count)
        *image = sim_config().images[size_t(index)];
    return count;
}

} // extern "C"
