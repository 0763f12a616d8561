// Test hooks of the simulated scanner-control library DOV.dll. The driver
// never calls these; tests configure the simulator and read its journal.
//
// Tests reach the very module the driver loads: DovHooks loads DOV.dll by
// its installed path (the maker's folder under "ProgramFilesDir") and keeps
// it loaded, so the simulator's state lives as long as the DovHooks object.
#pragma once

#include <windows.h>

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
// feeder presets, default-table overrides, stored page list; empty journal,
// no failures, no images.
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
typedef void(WINAPI *DOVTESTCLEARFAILURESPROC)(void);
// Objects of the library (scanner control, units, page lists) still alive.
typedef LONG(WINAPI *DOVTESTLIVEOBJECTSPROC)(void);
// Routing answer of a tag (DOV_ROUTE_* bits; DOV_ROUTE_DEFAULT restores the
// built-in policy).
typedef void(WINAPI *DOVTESTSETROUTEPROC)(WORD tag, LONG route);
// GetSDKDef writes `value` for the row `id` (a text row takes an address).
typedef void(WINAPI *DOVTESTSETSDKDEFPROC)(LONG id, LONG value);
// Value that every feeder unit made afterwards starts with (a LONG tag).
typedef void(WINAPI *DOVTESTSETFEEDERLONGPROC)(WORD tag, LONG value);
// LONG list choice that feeder units made afterwards offer for a tag
// (default: the first value); count 0 restores the built-in choice.
typedef void(WINAPI *DOVTESTSETFEEDERCHOICEPROC)(WORD tag, LONG count, const LONG *values);
// Sheets in the feeder's tray (each scanned sheet takes one) and whether a
// document lies on the flatbed's glass.
typedef void(WINAPI *DOVTESTSETPAGESPROC)(LONG feederSheets, BOOL flatbedDocument);
// Physical size of the sheets of a unit (DOV_UNIT_FEEDER or _FLATBED), in
// thousandths of an inch (8500 x 11000 by default).
typedef void(WINAPI *DOVTESTSETSHEETSIZEPROC)(LONG unit, LONG widthMils, LONG lengthMils);
// Largest chunk of image bytes per ScanReadData (whole rows; at least one).
typedef void(WINAPI *DOVTESTSETCHUNKSIZEPROC)(LONG bytes);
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
        bind(liveObjects, "DovTestLiveObjects");
        bind(setRoute, "DovTestSetRoute");
        bind(setSDKDef, "DovTestSetSDKDef");
        bind(setFeederLong, "DovTestSetFeederLong");
        bind(setFeederChoice, "DovTestSetFeederChoice");
        bind(setPages, "DovTestSetPages");
        bind(setSheetSize, "DovTestSetSheetSize");
        bind(setChunkSize, "DovTestSetChunkSize");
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

    DOVTESTRESETPROC reset = nullptr;
    DOVTESTSETPROFILEPROC setProfile = nullptr;
    DOVTESTGETPROFILEPROC getProfile = nullptr;
    DOVTESTJOURNALPROC journal = nullptr;
    DOVTESTCLEARJOURNALPROC clearJournal = nullptr;
    DOVTESTFAILPROC fail = nullptr;
    DOVTESTCLEARFAILURESPROC clearFailures = nullptr;
    DOVTESTLIVEOBJECTSPROC liveObjects = nullptr;
    DOVTESTSETROUTEPROC setRoute = nullptr;
    DOVTESTSETSDKDEFPROC setSDKDef = nullptr;
    DOVTESTSETFEEDERLONGPROC setFeederLong = nullptr;
    DOVTESTSETFEEDERCHOICEPROC setFeederChoice = nullptr;
    DOVTESTSETPAGESPROC setPages = nullptr;
    DOVTESTSETSHEETSIZEPROC setSheetSize = nullptr;
    DOVTESTSETCHUNKSIZEPROC setChunkSize = nullptr;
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
