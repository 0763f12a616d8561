// The simulator's configuration and the hooks that set it.
#include "sim.h"

#include <atomic>
#include <cstdio>

#include "feeder_tags.h"
#include "isis.h"

// Built on first use and shared by the whole simulator. The reference comes without the lock:
// callers take c.lock themselves for as long as they use the fields.
SimConfig &sim_config()
{
    static SimConfig c;
    return c;
}

namespace {

constexpr LONG kTableRotationByFilter = 13001;

// Atomic because it is read and written without the configuration's lock. It lies outside
// SimConfig, so sim_reset_config does not touch it.
std::atomic<bool> g_driverTurnsPages{false};

} // namespace

bool sim_library_turns_pages() { return !g_driverTurnsPages; }

// Rows with another id change nothing. For this id the latest row counts: 1 makes
// sim_library_turns_pages answer false, and any other value makes it answer true again.
void sim_note_table_row(LONG id, LONG value)
{
    if (id == kTableRotationByFilter)
        g_driverTurnsPages = value == 1;
}

// The mask keeps the difference within 0 to 3, also when it is negative: from 1 to 0 is -1, which
// gives 3 turns, and from 3 to 1 is -2, which gives 2.
int sim_quarter_turns(LONG scanOrientation, LONG dataOrientation) { return int(dataOrientation - scanOrientation) & 3; }

// Restores the defaults field by field under one hold of the lock, so code that takes the lock
// sees either the old settings or the complete defaults. A field missing here would carry its
// value into the next test.
void sim_reset_config()
{
    SimConfig &c = sim_config();
    SDKLockGuardC g(c.lock);
    c.routes.clear();
    c.sdkDefs.clear();
    c.feederLongs.clear();
    c.feederChoices.clear();
    c.feederPages.clear();
    c.strings.clear();
    c.revisions.clear();
    c.feederSheets = 2;
    c.feederFed = 0;
    c.flatbedDocument = true;
    // Indexed by unit number, as in DovTestSetSheetSize. In thousandths of an inch this is 8.5 by
    // 11 inches.
    for (int u = 0; u < 3; ++u) {
        c.sheetWidthMils[u] = 8500;
        c.sheetLengthMils[u] = 11000;
    }
    c.chunkBytes = 65536;
    c.readParts = 1;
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

namespace {

// "feeder.set 1282 := 10": the value a tag set carries, as the unit got it.
void note_set_value(const char *unit, WORD message, LONG lParam1, LONG lParam2)
{
    char tag[16];
    // The low word of lParam1 is the tag and the high word an index: 0x00020502 is written as
    // "1282[2]". Index 0 is left out, and so is the high word of an ASCII set.
    WORD index = HIWORD(DWORD(lParam1));
    if (index && message != PIX_TAG_SET_ASCII)
        snprintf(tag, sizeof tag, "%u[%u]", unsigned(LOWORD(DWORD(lParam1))), unsigned(index));
    else
        snprintf(tag, sizeof tag, "%u", unsigned(LOWORD(DWORD(lParam1))));
    const void *p = reinterpret_cast<const void *>(INT_PTR(lParam2));
    // Tested before the null check, because here lParam2 is the value itself and 0 is an ordinary
    // value. For the other messages it is an address.
    if (message == PIX_TAG_SET_LONG) {
        sim_note_quiet("%s.set %s := %ld", unit, tag, long(lParam2));
    } else if (!p) {
        sim_note_quiet("%s.set %s := (null)", unit, tag);
    } else if (message == PIX_TAG_SET_RATIONAL) {
        // A rational is two LONGs in a row, numerator first: 300 and 1 are noted as "300/1".
        const LONG *r = static_cast<const LONG *>(p);
        sim_note_quiet("%s.set %s := %ld/%ld", unit, tag, long(r[0]), long(r[1]));
    } else {
        sim_note_quiet("%s.set %s := %.255s", unit, tag, static_cast<const char *>(p));
    }
}

} // namespace

bool sim_unit_call(LONG *status, const char *unit, WORD message, LONG lParam1, LONG lParam2)
{
    // The value is noted after this call and whatever its result, so an injected status does not
    // hide what the caller tried to set.
    bool injected =
        sim_call(status, "%s.DrvSend 0x%x 0x%lx", unit, unsigned(message), static_cast<unsigned long>(lParam1));
    if ((message == PIX_TAG_SET_LONG || message == PIX_TAG_SET_RATIONAL || message == PIX_TAG_SET_ASCII) &&
        sim_journal_values())
        note_set_value(unit, message, lParam1, lParam2);
    return injected;
}

extern "C" {

void WINAPI DovTestSetRoute(WORD tag, LONG route)
{
    SDKLockGuardC g(sim_config().lock);
    // The default is stored as the absence of an entry, so the map holds just the tags whose route
    // a test changed.
    if (route == DOV_ROUTE_DEFAULT)
        sim_config().routes.erase(tag);
    else
        sim_config().routes[tag] = route;
}

void WINAPI DovTestSetSDKDef(LONG id, LONG value)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().sdkDefs[id] = value;
}

void WINAPI DovTestSetFeederLong(WORD tag, LONG value)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().feederLongs[tag] = value;
}

void WINAPI DovTestSetFeederChoice(WORD tag, LONG count, const LONG *values)
{
    bool lists = sim_feeder_type(tag) == TIFF_LONG;
    SDKLockGuardC g(sim_config().lock);
    // An empty or null list withdraws the tag's choice, and so does a list for a tag whose type is
    // not TIFF_LONG.
    if (count <= 0 || !values || !lists) {
        sim_config().feederChoices.erase(tag);
        return;
    }
    SimChoice c;
    for (LONG i = 0; i < count; ++i)
        c.items.push_back(SimValue::Long(values[i]));
    // The first value doubles as the default: 200, 300, 600 gives 200. The count is above 0 here,
    // so there is a first item.
    c.def = c.items.front();
    sim_config().feederChoices[tag] = c;
}

void WINAPI DovTestSetPages(LONG feederSheets, BOOL flatbedDocument)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().feederSheets = feederSheets < 0 ? 0 : feederSheets;
    // A new stack starts unfed; otherwise sheets fed from the previous one would count against it.
    sim_config().feederFed = 0;
    sim_config().flatbedDocument = flatbedDocument != FALSE;
}

void WINAPI DovTestSetSheetSize(LONG unit, LONG widthMils, LONG lengthMils)
{
    // The unit is used as an array index below, so unknown numbers are turned away first.
    if (unit != DOV_UNIT_FEEDER && unit != DOV_UNIT_FLATBED)
        return;
    // Accepts 0.1 to 40 inches. If either side is out of range, both old dimensions stay.
    if (widthMils < 100 || lengthMils < 100 || widthMils > 40000 || lengthMils > 40000)
        return;
    SDKLockGuardC g(sim_config().lock);
    sim_config().sheetWidthMils[unit] = widthMils;
    sim_config().sheetLengthMils[unit] = lengthMils;
}

void WINAPI DovTestSetChunkSize(LONG bytes)
{
    SDKLockGuardC g(sim_config().lock);
    // Zero and negative sizes become 1, so a chunk holds at least one byte.
    sim_config().chunkBytes = bytes < 1 ? 1 : bytes;
}

void WINAPI DovTestSetReadParts(LONG parts)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().readParts = parts < 1 ? 1 : parts;
}

void WINAPI DovTestSetUnits(BOOL feeder, BOOL flatbed)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().feederPresent = feeder != FALSE;
    sim_config().flatbedPresent = flatbed != FALSE;
}

void WINAPI DovTestSetButton(LONG value)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().button = value;
}

void WINAPI DovTestSetMoreAnswer(LONG status)
{
    SDKLockGuardC g(sim_config().lock);
    sim_config().moreAnswer = status;
}

void WINAPI DovTestClaimMessage(WORD message, LONG mode, LONG status)
{
    SDKLockGuardC g(sim_config().lock);
    // Mode 0 withdraws the claim; any other mode replaces an earlier claim on the same message.
    if (mode == 0)
        sim_config().claims.erase(message);
    else
        sim_config().claims[message] = {mode, status};
}

void WINAPI DovTestClearPageList(void) { sim_clear_page_list(); }

LONG WINAPI DovTestImages(LONG index, DOV_TEST_IMAGE *image)
{
    SDKLockGuardC g(sim_config().lock);
    LONG count = LONG(sim_config().images.size());
    // Copied while the lock is held. With a null image or an index out of range nothing is
    // written, and the count is returned all the same.
    if (image && index >= 0 && index < count)
        *image = sim_config().images[size_t(index)];
    return count;
}

} // extern "C"
