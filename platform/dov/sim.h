// Private parts of the simulated scanner-control library: the call journal
// with its failure injection, the live-object count, and the scanner profile.
#pragma once

#include <windows.h>

#include <new>
#include <string>

#include "dov.h"
#include "isis.h"

// Runs the body of a call that the driver makes into the library: no
// exception leaves it, each becomes a status.
template <class F> LONG sim_guard(F body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return PIX_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return PIX_ERR_SOFTWARE;
    }
}

// Writes one entry to the journal (printf form) and answers true when a
// test injected a failure for this call; *status then holds the status to
// answer instead of doing the call's work. Any thread.
bool sim_call(LONG *status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Journal entry without failure injection (for calls that cannot fail).
void sim_note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Objects handed out (COM objects of the library) that are still alive.
void sim_object_created();
void sim_object_destroyed();

// Current scanner profile (what GetScannerInformation reports).
SCANNER_INFO sim_profile();
void sim_set_profile(const SCANNER_INFO *profile);
void sim_default_profile(SCANNER_INFO *profile);

// Back to the state after loading: journal, failures, profile.
void sim_reset_journal();

// Whether the library turns each page to the data orientation itself, as a
// device does whose driver does not turn pages by filter: the driver's
// default table as GetSDKDef last left it decides (row 13001 at 1, the
// driver turns them). Not reset by DovTestReset: the driver reads its table
// once per process.
bool sim_library_turns_pages();
void sim_note_table_row(LONG id, LONG value);
// The library's routing answer for `tag` (ForFlatbedOnly), asked of the
// driver as the driver's own question is; no journal entry.
bool sim_routed_to_flatbed(WORD tag, IDadSDKDriverC *driver);
// Clockwise quarter turns from the scan orientation to the data
// orientation (ISIS orientations 1 to 4), as the driver's filter would turn.
int sim_quarter_turns(LONG scanOrientation, LONG dataOrientation);

// Bounded, always terminated copy into a fixed field.
template <size_t N> void sim_copy(char (&dst)[N], const char *src)
{
    lstrcpynA(dst, src ? src : "", int(N));
}

// ---- configuration set by the test hooks (process-wide) ----

#include <map>
#include <vector>

#include "capped_journal.h"
#include "lock.h"
#include "dov_hooks.h"
#include "pages.h"
#include "tag_driver.h"

struct SimConfig {
    SDKCriticalSectionC lock; // guards every field below
    std::map<WORD, LONG> routes;
    std::map<LONG, LONG> sdkDefs;
    std::map<WORD, LONG> feederLongs;
    std::map<WORD, SimChoice> feederChoices;   // in place of the table's
    std::vector<SimPageSize> feederPages;      // empty: the built-in pages
    std::map<std::pair<LONG, LONG>, std::string> strings; // {unit, code} -> text
    std::map<LONG, std::string> revisions;     // unit -> its 20 bytes
    LONG feederSheets = 2;
    LONG feederFed = 0; // sheets fed since the tray was filled: the number printed on the next is one more
    bool flatbedDocument = true;
    LONG sheetWidthMils[3] = {8500, 8500, 8500};   // by unit
    LONG sheetLengthMils[3] = {11000, 11000, 11000};
    LONG chunkBytes = 65536;
    LONG readParts = 1; // SetData calls per read
    bool feederPresent = true;
    bool flatbedPresent = true;
    LONG button = 0;
    LONG moreAnswer = 0;
    std::map<WORD, std::pair<LONG, LONG>> claims; // message -> {mode, status}
    CappedJournalT<DOV_TEST_IMAGE> images;
    LONG preStartCalls = 0;     // PreStartDriver: calls, the last record and cookie on entry
    SCANNER_INFO preStartRecord = {};
    DWORD preStartCookie = 0;
};

SimConfig &sim_config();
void sim_reset_config();

// Journal entry and failure injection of a unit message; a set's value
// follows as an entry of its own while values are journalled.
bool sim_unit_call(LONG *status, const char *unit, WORD message, LONG lParam1, LONG lParam2);

// Journal entry that no injected failure counts (the values of sets).
void sim_note_quiet(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool sim_journal_values();

// ---- objects of the library ----

// Reference counting shared by the library's objects; each counts itself
// in the live-object count for the test hooks.
class SimRefCounted {
public:
    SimRefCounted() { sim_object_created(); }
    virtual ~SimRefCounted() { sim_object_destroyed(); }
    SimRefCounted(const SimRefCounted &) = delete;
    SimRefCounted &operator=(const SimRefCounted &) = delete;

    ULONG add_ref() { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG release()
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return ULONG(n);
    }

private:
    LONG refs_ = 1;
};

class SimFeederUnit;
class SimFlatbedUnit;

// New units (reference count 1).
SimFeederUnit *sim_new_feeder();
SimFlatbedUnit *sim_new_flatbed();
IUnitDriver *sim_unit_interface(SimFeederUnit *unit);
IUnitDriver *sim_unit_interface(SimFlatbedUnit *unit);

// The stored page-size list (reference count 1).
IPageSizeList *sim_new_page_list();
void sim_clear_page_list();

// The scanner-control object of CreateScannerCtrl (reference count 1).
IScannerCtrl *sim_new_scanner_ctrl();
