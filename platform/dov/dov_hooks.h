// Test hooks of the simulated scanner-control library DOV.dll. The driver
// never calls these; tests configure the simulator and read its journal.
//
// Tests reach the very module the driver loads: DovHooks loads DOV.dll by
// its installed path (the maker's folder under "ProgramFilesDir") and keeps
// it loaded, so the simulator's state lives as long as the DovHooks object.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "dov.h"

// One image the simulator delivered (DovTestImages).
struct DOV_TEST_IMAGE {
    LONG unit;        // DOV_UNIT_FEEDER or DOV_UNIT_FLATBED
    LONG sheet;       // 1 for the first sheet of the batch
    LONG back;        // 1 for the back side
    LONG window;      // the driver's Window value
    LONG width;       // pixels, as announced with the image
    LONG length;
    LONG samples;     // SamplesPerPixel
    LONG bits;        // BitsPerSample
    LONG photometric;
    LONG xres;        // dots per inch (whole part)
    LONG yres;
    LONG bytes;       // image bytes delivered through the sink
};

// One value of a feeder choice (DovTestSetFeederChoiceEx), read as the
// tag's type: a LONG takes `value`, a RATIONAL value/denominator, an ASCII
// tag `text`.
struct DOV_TEST_VALUE {
    LONG value;
    LONG denominator;
    LPCSTR text;
};

enum : LONG {
    DOV_CHOICE_LIST = 0,
    DOV_CHOICE_RANGE = 1, // LONG and RATIONAL tags only
};

// A choice of a feeder tag: a list of `count` entries (0: an empty list) or
// a range, and its default (which need not lie in it).
struct DOV_TEST_CHOICE {
    LONG kind;                     // DOV_CHOICE_*
    LONG count;                    // list entries
    const DOV_TEST_VALUE *items;
    DOV_TEST_VALUE min, max, step; // a range
    DOV_TEST_VALUE def;
};

// One page of the feeder's PageSize choice (DovTestSetFeederPages); sizes
// in inches packed as DovPackInches does.
struct DOV_TEST_PAGE {
    LPCSTR name;
    DWORD width;
    DWORD length;
};

// Bits of a routing rule (DovTestSetRoute).
enum : LONG {
    DOV_ROUTE_DEFAULT = -1,      // back to the built-in policy for the tag
    DOV_ROUTE_SHARED = 0,
    DOV_ROUTE_FLATBED_ONLY = 1,
    DOV_ROUTE_FEEDER_ONLY = 2,
    DOV_ROUTE_IGNORE_UPDATE = 4,
    DOV_ROUTE_PLACE = 8,         // flatbed-only while the driver's DocumentPlace is 1 (Flatbed)
};

extern "C" {
// Back to the state after loading: default profile, routing, page source,
// feeder presets, choices and pages (units alive keep what they took), unit
// strings and revisions, default-table overrides, stored page list; empty
// journal without values, no failures, no images.
typedef void(WINAPI *DOVTESTRESETPROC)(void);
// What GetScannerInformation reports (its size word is ignored); null
// restores the built-in profile.
typedef void(WINAPI *DOVTESTSETPROFILEPROC)(const SCANNER_INFO *profile);
typedef void(WINAPI *DOVTESTGETPROFILEPROC)(SCANNER_INFO *profile);
// Number of journal entries; copies entry `index` into buffer ("" when absent).
typedef LONG(WINAPI *DOVTESTJOURNALPROC)(LONG index, LPSTR buffer, LONG size);
typedef void(WINAPI *DOVTESTCLEARJOURNALPROC)(void);
// The calls whose journal entry starts with `prefix` answer `status`: only
// the occurrence-th such call, or every one for occurrence 0.
typedef void(WINAPI *DOVTESTFAILPROC)(LPCSTR prefix, LONG occurrence, LONG status);
// Clears the failures and the delays.
typedef void(WINAPI *DOVTESTCLEARFAILURESPROC)(void);
// The calls whose journal entry starts with `prefix` ("scan.ScanReadData")
// wait `ms` before they do anything, as a device that does not answer: only
// the occurrence-th such call, or every one for occurrence 0. A cancel does
// not shorten the wait. The reset removes the delays.
typedef void(WINAPI *DOVTESTDELAYPROC)(LPCSTR prefix, LONG occurrence, LONG ms);
// Objects of the library (scanner control, units, page lists) still alive.
typedef LONG(WINAPI *DOVTESTLIVEOBJECTSPROC)(void);
// Routing answer of a tag (DOV_ROUTE_* bits; DOV_ROUTE_DEFAULT restores the
// built-in policy).
typedef void(WINAPI *DOVTESTSETROUTEPROC)(WORD tag, LONG route);
// GetSDKDef writes `value` for the row `id` (a text row takes an address).
typedef void(WINAPI *DOVTESTSETSDKDEFPROC)(LONG id, LONG value);
// Value that every feeder unit made afterwards starts with (a LONG tag).
typedef void(WINAPI *DOVTESTSETFEEDERLONGPROC)(WORD tag, LONG value);
// LONG list choice that feeder units made afterwards offer for a LONG tag
// (default: the first value); count 0 restores the built-in choice.
typedef void(WINAPI *DOVTESTSETFEEDERCHOICEPROC)(WORD tag, LONG count, const LONG *values);
// Choice of a feeder tag of any type, for the live feeder units and those
// made afterwards: the tag then reads the choice's default in every window.
// Null restores the built-in choice. Answers 0, -4502 for a tag the feeder
// lacks, -4501 for a choice the tag's type cannot hold (a range of texts, a
// denominator of 0, a range whose minimum lies above its maximum).
typedef LONG(WINAPI *DOVTESTSETFEEDERCHOICEEXPROC)(WORD tag, const DOV_TEST_CHOICE *choice);
// The feeder's pages, in the order of its PageSize choice, for the live
// feeder units and those made afterwards: PageSize reads the first, and a
// page's area follows its size. Count 0 restores the built-in 13 pages.
// Answers 0, or -4501 for a missing or empty name, one of 256 characters
// or more, or a size of 0.
typedef LONG(WINAPI *DOVTESTSETFEEDERPAGESPROC)(LONG count, const DOV_TEST_PAGE *pages);
// Text a unit (DOV_UNIT_FEEDER or _FLATBED) answers to PIX_DRV_GET_STRING
// for a string code (-128 for 0xFF800000, -129 for 0xFF7F0000); null
// restores the built-in text. The answer fills at most 256 bytes: a text
// of 256 characters or more arrives cut and unterminated.
typedef void(WINAPI *DOVTESTSETSTRINGPROC)(LONG unit, LONG code, LPCSTR text);
// The 20 text bytes of a unit's revision record: `length` bytes (at most
// 20) then zeros, so that 20 bytes leave it unterminated; null restores
// the built-in text.
typedef void(WINAPI *DOVTESTSETREVISIONPROC)(LONG unit, const char *text, LONG length);
// Whether the journal also records the value of every tag set a unit
// receives ("feeder.set 1282 := 10", "feeder.set 282 := 600/1", "feeder.set
// 1294 := A4 - 210 x 297 mm", an element other than 0 as "1282[2]"), each
// right after the call's own entry. Off after a reset.
typedef void(WINAPI *DOVTESTJOURNALVALUESPROC)(BOOL on);
// Sheets in the feeder's tray (each scanned sheet takes one) and whether a
// document lies on the flatbed's glass.
typedef void(WINAPI *DOVTESTSETPAGESPROC)(LONG feederSheets, BOOL flatbedDocument);
// Physical size of the sheets of a unit (DOV_UNIT_FEEDER or _FLATBED), in
// thousandths of an inch (8500 x 11000 by default).
typedef void(WINAPI *DOVTESTSETSHEETSIZEPROC)(LONG unit, LONG widthMils, LONG lengthMils);
// Largest chunk of image bytes per ScanReadData (whole rows; at least one).
typedef void(WINAPI *DOVTESTSETCHUNKSIZEPROC)(LONG bytes);
// SetData calls in which each ScanReadData hands over its rows (whole rows
// each, as evenly as they go; 1 by default).
typedef void(WINAPI *DOVTESTSETREADPARTSPROC)(LONG parts);
// Whether get_feeder and get_flatbed hand out their unit (-4804 otherwise).
typedef void(WINAPI *DOVTESTSETUNITSPROC)(BOOL feeder, BOOL flatbed);
// Value of the flatbed's button tag 1818.
typedef void(WINAPI *DOVTESTSETBUTTONPROC)(LONG value);
// Answer of the feeder's own More dialog (PIX_DRV_SET_MORE): 0 OK.
typedef void(WINAPI *DOVTESTSETMOREANSWERPROC)(LONG status);
// IScannerCtrl::HandleMessage claims `message`: mode 1 answers `status`,
// mode 2 lets the framework handle it first (through the callback) and
// answers that; mode 0 stops claiming it.
typedef void(WINAPI *DOVTESTCLAIMMESSAGEPROC)(WORD message, LONG mode, LONG status);
// Empties the stored page-size list (kept in the registry across runs).
typedef void(WINAPI *DOVTESTCLEARPAGELISTPROC)(void);
// Number of images delivered since the last reset; fills *image.
typedef LONG(WINAPI *DOVTESTIMAGESPROC)(LONG index, DOV_TEST_IMAGE *image);
// Number of PreStartDriver calls since the last reset; copies the record
// and the cookie that the last call received.
typedef LONG(WINAPI *DOVTESTPRESTARTPROC)(SCANNER_INFO *record, DWORD *cookieOnEntry);
// The driver's callback object that the live scanner control received in
// Init, with a reference the caller releases; -4433 (and null) when none.
typedef LONG(WINAPI *DOVTESTINITDRIVERPROC)(IDadSDKDriverC **driver);
}

// The installed library's path: ProgramFilesDir + "\Dezode Electronics\DE550\DOV.dll".
inline std::string DovInstalledPath()
{
    char dir[MAX_PATH] = {0};
    DWORD size = sizeof dir - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key))
        return std::string();
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE *>(dir), &size);
    RegCloseKey(key);
    if (rc || type != REG_SZ)
        return std::string();
    return std::string(dir) + "\\Dezode Electronics\\" + DOV_RELATIVE_PATH;
}

class DovHooks {
public:
    DovHooks() : module_(LoadLibraryA(DovInstalledPath().c_str()))
    {
        bind(reset, "DovTestReset");
        bind(setProfile, "DovTestSetProfile");
        bind(getProfile, "DovTestGetProfile");
        bind(journal, "DovTestJournal");
        bind(clearJournal, "DovTestClearJournal");
        bind(fail, "DovTestFail");
        bind(clearFailures, "DovTestClearFailures");
        bind(delay, "DovTestDelay");
        bind(liveObjects, "DovTestLiveObjects");
        bind(setRoute, "DovTestSetRoute");
        bind(setSDKDef, "DovTestSetSDKDef");
        bind(setFeederLong, "DovTestSetFeederLong");
        bind(setFeederChoice, "DovTestSetFeederChoice");
        bind(setFeederChoiceEx, "DovTestSetFeederChoiceEx");
        bind(setFeederPages, "DovTestSetFeederPages");
        bind(setString, "DovTestSetString");
        bind(setRevision, "DovTestSetRevision");
        bind(journalValues, "DovTestJournalValues");
        bind(setPages, "DovTestSetPages");
        bind(setSheetSize, "DovTestSetSheetSize");
        bind(setChunkSize, "DovTestSetChunkSize");
        bind(setReadParts, "DovTestSetReadParts");
        bind(setUnits, "DovTestSetUnits");
        bind(setButton, "DovTestSetButton");
        bind(setMoreAnswer, "DovTestSetMoreAnswer");
        bind(claimMessage, "DovTestClaimMessage");
        bind(clearPageList, "DovTestClearPageList");
        bind(images, "DovTestImages");
        bind(preStart, "DovTestPreStart");
        bind(initDriver, "DovTestInitDriver");
    }
    ~DovHooks()
    {
        if (module_)
            FreeLibrary(module_);
    }
    DovHooks(const DovHooks &) = delete;
    DovHooks &operator=(const DovHooks &) = delete;

    bool ok() const { return module_ && reset && journal && images; }
    HMODULE module() const { return module_; }
    template <class F> F proc(const char *name) const
    {
        return module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    }

    // Journal entry `index` as a string.
    std::string entry(LONG index) const
    {
        char text[512] = {0};
        journal(index, text, sizeof text);
        return text;
    }
    LONG entries() const { return journal(0, nullptr, 0); }

    // ---- choices built for setFeederChoiceEx ----
    static DOV_TEST_VALUE value(LONG v, LONG denominator = 1) { return {v, denominator, nullptr}; }
    static DOV_TEST_VALUE text(LPCSTR t) { return {0, 1, t}; }
    LONG setFeederList(WORD tag, std::initializer_list<DOV_TEST_VALUE> items, DOV_TEST_VALUE def) const
    {
        DOV_TEST_CHOICE c = {DOV_CHOICE_LIST, LONG(items.size()), items.begin(), {}, {}, {}, def};
        return setFeederChoiceEx(tag, &c);
    }
    LONG setFeederRange(WORD tag, DOV_TEST_VALUE min, DOV_TEST_VALUE max, DOV_TEST_VALUE step,
                        DOV_TEST_VALUE def) const
    {
        DOV_TEST_CHOICE c = {DOV_CHOICE_RANGE, 0, nullptr, min, max, step, def};
        return setFeederChoiceEx(tag, &c);
    }
    // The ranges of the feeder's WindowCountFront (1708) and WindowCountBack
    // (1707), each defaulting to its minimum; the driver reads them when it
    // starts.
    LONG setWindowCounts(LONG frontMin, LONG frontMax, LONG backMin, LONG backMax) const
    {
        LONG status = setFeederRange(1708, value(frontMin), value(frontMax), value(1), value(frontMin));
        return status ? status : setFeederRange(1707, value(backMin), value(backMax), value(1), value(backMin));
    }
    // The feeder's read-only firmware version, tag 1941 (null: the built-in one).
    LONG setFirmwareVersion(LPCSTR version) const
    {
        return version ? setFeederList(1941, {text(version)}, text(version)) : setFeederChoiceEx(1941, nullptr);
    }

    DOVTESTRESETPROC reset = nullptr;
    DOVTESTSETPROFILEPROC setProfile = nullptr;
    DOVTESTGETPROFILEPROC getProfile = nullptr;
    DOVTESTJOURNALPROC journal = nullptr;
    DOVTESTCLEARJOURNALPROC clearJournal = nullptr;
    DOVTESTFAILPROC fail = nullptr;
    DOVTESTCLEARFAILURESPROC clearFailures = nullptr;
    DOVTESTDELAYPROC delay = nullptr;
    DOVTESTLIVEOBJECTSPROC liveObjects = nullptr;
    DOVTESTSETROUTEPROC setRoute = nullptr;
    DOVTESTSETSDKDEFPROC setSDKDef = nullptr;
    DOVTESTSETFEEDERLONGPROC setFeederLong = nullptr;
    DOVTESTSETFEEDERCHOICEPROC setFeederChoice = nullptr;
    DOVTESTSETFEEDERCHOICEEXPROC setFeederChoiceEx = nullptr;
    DOVTESTSETFEEDERPAGESPROC setFeederPages = nullptr;
    DOVTESTSETSTRINGPROC setString = nullptr;
    DOVTESTSETREVISIONPROC setRevision = nullptr;
    DOVTESTJOURNALVALUESPROC journalValues = nullptr;
    DOVTESTSETPAGESPROC setPages = nullptr;
    DOVTESTSETSHEETSIZEPROC setSheetSize = nullptr;
    DOVTESTSETCHUNKSIZEPROC setChunkSize = nullptr;
    DOVTESTSETREADPARTSPROC setReadParts = nullptr;
    DOVTESTSETUNITSPROC setUnits = nullptr;
    DOVTESTSETBUTTONPROC setButton = nullptr;
    DOVTESTSETMOREANSWERPROC setMoreAnswer = nullptr;
    DOVTESTCLAIMMESSAGEPROC claimMessage = nullptr;
    DOVTESTCLEARPAGELISTPROC clearPageList = nullptr;
    DOVTESTIMAGESPROC images = nullptr;
    DOVTESTPRESTARTPROC preStart = nullptr;
    DOVTESTINITDRIVERPROC initDriver = nullptr;

private:
    template <class F> void bind(F &f, const char *name) { f = proc<F>(name); }
    HMODULE module_;
};
