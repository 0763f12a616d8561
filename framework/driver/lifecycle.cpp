// The framework's driver lifecycle: creation (the configuration tags), start
// (device selection from setscan.ini, automatic selection or the configure
// dialog; then numbers, cached tags, values and defaults of every other tag,
// and the software thresholder) and end. On the thread of the driver's
// PixMain message, any thread of the application; the end-driver message's
// thread or the driver's last holder runs the end (driver_life.h).
//
// Start's device selection:
//
//   +--> configured? (Model, Connection, a catalogue model, Open, Match)
//   |        | yes                            | no
//   |        v                                v
//   |     selected               one device listed? --yes--> Config_1 takes it,
//   |                                 | no                   ScannerID its model
//   |                                 v                      (at most 10 times)
//   |                  dialog shown before? --yes--> -4536        |
//   |                                 | no                        |
//   +--------------------- configure dialog <---------------------+ (both loop)
#include "driver_base.h"

#include "default_values.h"
#include "device_selection.h"
#include "ini_file.h"
#include "localize.h"
#include "lock.h"
#include "model_catalogue.h"
#include "raise.h"
#include "scope.h"
#include "tag_base.h"
#include "trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The tags NewDriver numbers and defaults, and StartDriver leaves alone.
const char *const kConfigurationNames[] = {"ScannerID", "Configurations", "Rescan",          "Config_1", "Config_2",
                                           "Config_3",  "Config_4",       "DefaultPageSize", "WiaHandle"};

constexpr DWORD kModelSize = 128;     // "Model": at most 127 characters
constexpr DWORD kConnectionSize = 64; // "Connection": at most 63 characters
constexpr LONG kMaxAutoSelections = 10;
constexpr DWORD kOneHour = 3600000;
constexpr const char *kNoDevices = "No Devices Found";
constexpr const char *kThresholderNotUsed = "Picture Elements Thresholder Not Used";

// Keys of the default-value table; the time-outs are read in model 150's group.
constexpr LONG kMatchLength = 12000, kMatchPattern = 12001, kMatchMask = 12002;
// The first time-out is in force from Init until a device is selected, and the working one from
// then on; both are read through model150.
constexpr LONG kFirstTimeout = 12003, kWorkingTimeout = 12004;

// Tags that keep the values the selection gave them: ScannerID, the five
// numbers of the configuration tags from Configurations on, the end marker.
constexpr WORD kLastConfigurationTag = ISIS_TAG_CONFIGURATIONS + 4;

// Exact, case-sensitive comparison; a null name answers false. NewDriver and StartDriver both
// split the tag table with this test, so a tag is initialised and numbered by one of them and
// skipped by the other.
bool is_configuration_name(const char *name)
{
    for (const char *n : kConfigurationNames)
        if (name && strcmp(name, n) == 0)
            return true;
    return false;
}

// Tested by number as well as by name, so it gives a useful answer only once the tags have taken
// their numbers. It is not the same set as kConfigurationNames: a tag listed there but matched by
// none of these tests gets its default again in StartDriver.
bool keeps_selection_value(WORD number, const char *name)
{
    return number == ISIS_TAG_SCANNER_ID ||
           (number >= ISIS_TAG_CONFIGURATIONS && number <= kLastConfigurationTag) || number == ISIS_TAG_END_MARKER ||
           (name && strcmp(name, "Rescan") == 0);
}

// Reads the group of SDK_FIRST_MODEL whatever m_modelIndex says, so the time-outs do not change
// with the selected model. The fallback is used when the table has no such key.
LONG model150(SDKDriverBaseC &d, LONG key, LONG fallback)
{
    return SDKDefaultValuesC(d.GetDefaultValues(), SDK_FIRST_MODEL).GetLong(key, fallback);
}

// ---- cached tags: one row each ----

struct CachedTagRowC {
    // A pointer to member, so that one loop in cache_tags can fill differently named fields of the
    // driver.
    SDKTagBaseC *SDKDriverBaseC::*member;
    const char *name; // found by name when set, else by number
    WORD number;
    bool required;    // -4502 when the driver lacks it
};

// A row with a name carries ISIS_TAG_NONE, which is then not looked at; a row without one is found
// by its number. The fields of rows marked false may stay null, so their users must test them
// before use.
const CachedTagRowC kCachedTags[] = {
    {&SDKDriverBaseC::m_tagWindowCountFront, "WindowCountFront", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagWindowCountBack, "WindowCountBack", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagScanType, nullptr, ISIS_TAG_SCAN_TYPE, false},
    {&SDKDriverBaseC::m_tagScanOrientation, nullptr, ISIS_TAG_SCAN_ORIENTATION, false},
    {&SDKDriverBaseC::m_tagDataOrientation, nullptr, ISIS_TAG_DATA_ORIENTATION, false},
    {&SDKDriverBaseC::m_tagFilterChain, nullptr, ISIS_TAG_FILTER_CHAIN, false},
    {&SDKDriverBaseC::m_tagFilterChainEnabled, nullptr, ISIS_TAG_FILTER_CHAIN_ENABLED, false},
    {&SDKDriverBaseC::m_tagBarcodeEnabled, "BarcodeEnabled", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagAnyFilterConfigureDlg, "AnyFilterConfigureDlg", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagAnyFilterEnabled, "AnyFilterEnabled", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagBarcodeTypes, nullptr, ISIS_TAG_BARCODE_TYPES, false},
    {&SDKDriverBaseC::m_tagBarcodeParameters, "BarcodeParameters", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagPatchcodeEnabled, "PatchcodeEnabled", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagPatchcodeParameters, "PatchcodeParameters", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagPreviewSpeed, "PreviewSpeed", ISIS_TAG_NONE, false},
    {&SDKDriverBaseC::m_tagSamplesPerPixel, nullptr, ISIS_TAG_SAMPLES_PER_PIXEL, true},
    {&SDKDriverBaseC::m_tagBitsPerSample, nullptr, ISIS_TAG_BITS_PER_SAMPLE, true},
    {&SDKDriverBaseC::m_tagMode, "Mode", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagCompression, nullptr, ISIS_TAG_COMPRESSION, true},
    {&SDKDriverBaseC::m_tagGroup3Options, nullptr, ISIS_TAG_GROUP3_OPTIONS, false},
    {&SDKDriverBaseC::m_tagPhotoMetric, nullptr, ISIS_TAG_PHOTOMETRIC, true},
    {&SDKDriverBaseC::m_tagColorReductMethod, nullptr, ISIS_TAG_COLOR_REDUCT_METHOD, false},
    {&SDKDriverBaseC::m_tagScanBitsPerPixel, nullptr, ISIS_TAG_SCAN_BITS_PER_PIXEL, false},
    {&SDKDriverBaseC::m_tagModeLimit, nullptr, ISIS_TAG_MODE_LIMIT, false},
    {&SDKDriverBaseC::m_tagXResolution, nullptr, ISIS_TAG_XRESOLUTION, true},
    {&SDKDriverBaseC::m_tagYResolution, nullptr, ISIS_TAG_YRESOLUTION, true},
    {&SDKDriverBaseC::m_tagUseOldAffects, nullptr, ISIS_TAG_USE_OLD_AFFECTS, false},
    {&SDKDriverBaseC::m_tagNopageTimeout, nullptr, ISIS_TAG_NOPAGE_TIMEOUT, false},
    {&SDKDriverBaseC::m_tagJobSepDetected, nullptr, ISIS_TAG_JOB_SEP_DETECTED, false},
    {&SDKDriverBaseC::m_tagDetectJobSep, nullptr, ISIS_TAG_DETECT_JOB_SEP, false},
    {&SDKDriverBaseC::m_tagUnits, "Units", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagPageSize, nullptr, ISIS_TAG_PAGE_SIZE, true},
    {&SDKDriverBaseC::m_tagXPosition, nullptr, ISIS_TAG_XPOSITION, true},
    {&SDKDriverBaseC::m_tagYPosition, nullptr, ISIS_TAG_YPOSITION, true},
    {&SDKDriverBaseC::m_tagImageWidth, nullptr, ISIS_TAG_IMAGE_WIDTH, true},
    {&SDKDriverBaseC::m_tagImageLength, nullptr, ISIS_TAG_IMAGE_LENGTH, true},
    {&SDKDriverBaseC::m_tagXPositionInch, "XPositionInch", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagYPositionInch, "YPositionInch", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagImageWidthInch, "ImageWidthInch", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagImageLengthInch, "ImageLengthInch", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagBrightness, nullptr, ISIS_TAG_BRIGHTNESS, true},
    {&SDKDriverBaseC::m_tagBrightnessAuto, "BrightnessAuto", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagBrightnessManual, "BrightnessManual", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagContrast, nullptr, ISIS_TAG_CONTRAST, true},
    {&SDKDriverBaseC::m_tagContrastAuto, "ContrastAuto", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tagContrastManual, "ContrastManual", ISIS_TAG_NONE, true},
    {&SDKDriverBaseC::m_tag5632, nullptr, ISIS_TAG_SWITCH_5632, false},
    {&SDKDriverBaseC::m_tagCounterEnable, nullptr, ISIS_TAG_COUNTER_MODE, false},
    {&SDKDriverBaseC::m_tagCounter1412, nullptr, ISIS_TAG_COUNTER_1, false},
    {&SDKDriverBaseC::m_tagCounter1770, nullptr, ISIS_TAG_COUNTER_2, false},
    {&SDKDriverBaseC::m_tagCounter1771, nullptr, ISIS_TAG_COUNTER_3, false},
    {&SDKDriverBaseC::m_tagCounter1772, nullptr, ISIS_TAG_COUNTER_4, false},
};

// The name wins over the number. The NE finders answer null for a tag the driver lacks, while the
// plain ones raise, which ends the start.
SDKTagBaseC *find_cached(SDKDriverBaseC &d, const char *name, WORD number, bool required)
{
    if (name)
        return required ? d.FindTagByName(name) : d.FindTagByNameNE(name);
    return required ? d.FindTag(number) : d.FindTagNE(number);
}

// Needs the numbering loop of StartDriver to have run, because the rows without a name are looked
// up by number.
void cache_tags(SDKDriverBaseC &d)
{
    d.m_tagWindow = d.FindTagByName("Window");
    d.m_tagSubWindow = d.FindTagByName("SubWindow");
    for (const CachedTagRowC &row : kCachedTags)
        d.*row.member = find_cached(d, row.name, row.number, row.required);
}

// ---- device selection ----

// Steps of a configured selection: the model and connection of setscan.ini
// (the model from ScannerID when it has one), a catalogue model, the device
// opened and matched. False sends the start to the configure step; only an
// error of Open is taken as "not configured", all others pass on.
bool select_configured(SDKDriverBaseC &d, std::string &model)
{
    // ScannerID comes before setscan.ini. This is how a model chosen by select_automatically in
    // one pass of the loop is used in the next, whatever "Model" says in the file.
    SDKTagBaseC *scannerId = d.FindTagNE(ISIS_TAG_SCANNER_ID);
    model = scannerId ? scannerId->GetAscii() : "";
    char buffer[kModelSize] = {0};
    if (model.empty()) {
        SDKIniReadString(d.m_moduleName, "Model", "", buffer, kModelSize, SDK_SETSCAN_INI);
        model = buffer;
    }
    char connection[kConnectionSize] = {0};
    SDKIniReadString(d.m_moduleName, "Connection", "", connection, kConnectionSize, SDK_SETSCAN_INI);
    // Both checks, this one and the catalogue lookup, come before the device is touched, so an
    // incomplete or unknown configuration costs no Init or Open.
    if (model.empty() || !*connection)
        return false;
    LONG id = SDKFindModel(model.c_str());
    if (!id)
        return false;
    d.m_modelIndex = id;
    // Done once per driver, although the selection loop may come here many times: later passes
    // find the flag set and go straight to Open. EndDriver calls Uninit only when the flag is set.
    if (!d.m_deviceInitialised) {
        d.Init(0);
        d.SetTimeout(DWORD(model150(d, kFirstTimeout, 1000)));
        d.m_deviceInitialised = true;
    }
    try {
        d.Open(connection);
    } catch (LONG status) {
        SDKPrintf("Open(%s) failed; error %ld\n", connection, status);
        return false;
    }
    // The match data belongs to the selected model's own group, unlike the time-outs. Without
    // entries the pattern and mask are empty and the length is 36.
    const SDKDefaultValuesC v(d.GetDefaultValues(), id);
    const char *pattern = v.GetString(kMatchPattern, "");
    // The order matters: AcceptDevice is asked only after Match has succeeded, and a simulated
    // device is never asked. On success the device stays open for the rest of the start.
    if (d.Match(pattern, v.GetString(kMatchMask, ""), v.GetLong(kMatchLength, 36)) &&
        (d.IsSimulated() || d.AcceptDevice(pattern)))
        return true;
    // The device was opened but is the wrong one. It is closed here because the next pass of the
    // loop calls Open again, perhaps with another connection.
    d.Close();
    return false;
}

// One listed device whose text starts with a catalogue model is taken
// without asking: Config_1 writes it to setscan.ini and ScannerID holds the
// model. Answers whether it was.
bool select_automatically(SDKDriverBaseC &d, LONG &selections)
{
    SDKLocGuardC guard(&d);
    SDKTagConfig_1C *config = SDKConfig1Of(&d);
    if (!config)
        return false;
    // The flag is cleared before the choice is taken and put back only when a device is selected.
    // Otherwise it stays false, together with m_bListBuilt, for the configure dialog that
    // select_device runs next.
    bool currentOnly = config->m_bCurrentOnly;
    config->m_bCurrentOnly = false;
    // The holder is kept in a variable of its own because the reference below is used until the
    // end of the selection.
    SDKChoiceHolderC holder = config->Choice();
    SDKChoiceAnyC &choice = holder.Ref();
    // A count of one is not enough: the single row can be the localized "No Devices Found" text,
    // which must not be taken for a device.
    if (choice.GetCount() == 1 && SDKLocalize(kNoDevices) != choice.GetAscii(0)) {
        // Copied before Config_1 is written, so that the model search below does not depend on the
        // choice's text staying unchanged.
        const std::string entry = choice.GetAscii(0);
        config->SetAscii(entry.c_str());
        std::string model;
        // The entry has more text than the model alone, hence the prefix search; it puts the
        // catalogue's model name into `model` and answers 0 when none fits.
        if (LONG id = SDKFindModelPrefix(entry.c_str(), model)) {
            // A device that is listed but then fails to open or match would be picked again on
            // every pass, and this count ends that loop. It is raised before the test: selections
            // 1 to 10 pass, and the 11th (11 > 10) raises.
            if (++selections > kMaxAutoSelections)
                SDKRaise(PIX_ERR_NOT_CONFIGURED);
            d.TagSetAscii(ISIS_TAG_SCANNER_ID, model.c_str());
            d.m_modelIndex = id;
            config->m_bCurrentOnly = currentOnly;
            return true;
        }
    }
    config->m_bListBuilt = false;
    config->m_bCurrentOnly = false;
    return false;
}

// The active window, else a capture or an Acrobat Exchange main window.
HWND configure_owner()
{
    // GetActiveWindow sees only windows of the calling thread's message queue, so it answers null
    // when the message comes on a thread without a window. The searches below then look at the
    // whole desktop, first by window class, then by title. The answer may still be null, and the
    // dialog then gets no owner.
    HWND owner = GetActiveWindow();
    if (!owner) {
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "No parent window found, probably capture, trying to locate Capture dialog");
        owner = FindWindowA("CaptureMain", nullptr);
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "FindWindow returned %04x", unsigned(UINT_PTR(owner)));
    }
    if (!owner) {
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "No parent window found, probably exchange, trying to locate Exchange dialog");
        owner = FindWindowA(nullptr, "Acrobat Exchange");
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "FindWindow returned %04x", unsigned(UINT_PTR(owner)));
    }
    return owner;
}

// The selected model's text; -4536 when no device can be selected.
std::string select_device(SDKDriverBaseC &d)
{
    // Both live outside the loop, so the dialog is shown at most once and the automatic selections
    // are counted over the whole start, before and after the dialog.
    bool dialogShown = false;
    LONG selections = 0;
    for (;;) {
        std::string model;
        if (select_configured(d, model))
            return model;
        // An automatic selection is not final: it only fills in the configuration, and the next
        // pass must still open and match the device. With one good device and nothing configured,
        // the first pass selects it and the second returns its model.
        if (select_automatically(d, selections))
            continue;
        if (dialogShown)
            SDKRaise(PIX_ERR_NOT_CONFIGURED);
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "Driver needs to be configured - preparing to display configure dialog.");
        // The dialog's outcome is not looked at here. The next pass tries the configuration again,
        // and if neither selection works then, the start fails with the error above.
        d.RunConfigureDialog(configure_owner());
        dialogShown = true;
    }
}

// A missing thresholder does not fail the start; it is only traced. EndDriver closes the
// thresholder in either case.
void load_thresholder(SDKDriverBaseC &d)
{
    if (!d.m_caps.softwareThresholding)
        return;
    SDKPrintf("Software thresholding enabled.  trying to load THR.DLL");
    if (!d.m_thresholder.Load()) {
        SDKPrintf("need thresholder, but not loaded");
        return;
    }
    d.m_thresholder.Open();
}

} // namespace

// ---- lifecycle ----

void SDKDriverBaseC::NewDriver()
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "NewDriver\n");
    SDKLocGuardC guard(this);
    const std::string languageFile = std::string(m_moduleName) + ".loc";
    // The file is named after the module: a module "abc" loads "abc.loc". It is loaded before the
    // tags are initialised and given their defaults.
    PixLocLoadFile(languageFile.c_str());
    for (LONG i = 0; i < GetTagCount(); ++i) {
        SDKTagBaseC *tag = GetTagEntry(i).tag;
        if (!is_configuration_name(tag->GetName()))
            continue;
        tag->Initialize();
        // Numbers are taken by table index, not by tag pointer. Here a tag is initialised first
        // and numbered after, whereas StartDriver numbers all its tags before it initialises any.
        TakeTagNumber(i);
        tag->SetDefault();
    }
    // An optional tag: the field is null in a driver without it.
    m_tagWiaHandle = FindTagByNameNE("WiaHandle");
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "Done w/NewDriver\n");
    m_thresholder.Reset(kThresholderNotUsed);
    m_deviceConnected = false;
    m_aboutTest = false;
}

// Each loop below goes over the whole table before the next one starts: numbers, cached pointers,
// initial values, defaults. A tag's Initialize or SetDefault can therefore rely on the numbers and
// cached pointers of all the others. Merging the loops would break that.
void SDKDriverBaseC::StartDriver()
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "StartDriver\n");
    // Puts the last empty feeder one hour in the past. DWORD arithmetic wraps when the system has
    // run for less: at tick 1,000,000 the result is 4,292,367,296, and an unsigned "now minus
    // last" still gives 3,600,000.
    m_lastEmptyFeederTime = GetTickCount() - kOneHour;

    const std::string model = select_device(*this);
    // Needed when the model came from setscan.ini, since ScannerID was empty then.
    TagSetAscii(ISIS_TAG_SCANNER_ID, model.c_str());
    // Replaces the time-out set before Open, whose fallback is only 1000.
    SetTimeout(DWORD(model150(*this, kWorkingTimeout, 25000)));
    ProbeCapabilities();

    for (LONG i = 0; i < GetTagCount(); ++i) {
        SDKTagBaseC *tag = GetTagEntry(i).tag;
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "tagid = 0x%x, name = \"%s\"\n", tag->GetTagID(), tag->GetName());
        if (!is_configuration_name(tag->GetName()))
            TakeTagNumber(i);
    }
    cache_tags(*this);
    {
        // The scope covers the Initialize calls alone; the closing brace ends it before any
        // default is set.
        SDKBulkLoadingScopeC bulk(this);
        for (LONG i = 0; i < GetTagCount(); ++i)
            if (!is_configuration_name(GetTagEntry(i).tag->GetName()))
                GetTagEntry(i).tag->Initialize();
    }
    for (LONG i = 0; i < GetTagCount(); ++i) {
        const SDKTagEntryC &e = GetTagEntry(i);
        // Setting defaults on these tags would undo the device selection just made.
        if (!keeps_selection_value(e.number, e.tag->GetName()))
            e.tag->SetDefault();
    }
    // One entry in the Window tag's choice means one side; two or more make the driver two-sided.
    SDKTagBaseC *window = m_tagWindow;
    m_twoSided = window && window->Choice().Ref().GetCount() > 1;
    load_thresholder(*this);
    // Set as the last step, so that a start that raises anywhere above leaves it false, as
    // NewDriver set it.
    m_deviceConnected = true;
}

// The thresholder is freed whatever the device answers.
void SDKDriverBaseC::EndDriver()
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "EndDriver\n");
    // A scope guard rather than a call at the end, because Uninit or the scan clearing may raise
    // and would skip it.
    SDKScopeGuardC closeThresholder([this] { m_thresholder.Close(); });
    // False when the start never got as far as Init, and after a first end, so the device is left
    // alone in both cases.
    if (m_deviceInitialised) {
        // The running scan is cleared while the device is still initialised; Uninit must come
        // after it.
        if (m_scanRunning)
            ScanAheadClearInternal();
        Uninit();
        m_deviceInitialised = false;
    }
}

namespace {

// The size is kept because the later check has to compare every byte of the block with the fill.
struct KeptBlockC {
    BYTE *block;
    size_t size;
};

// ---- guarded by kept_lock() ----
bool g_keepFreed = false;
// Null until keeping is first turned on, and null again once it is turned off.
std::vector<KeptBlockC> *g_kept = nullptr;

// A local static is built on first use, in a thread-safe way, so the lock is ready whenever the
// first driver is deleted, even before main.
SDKCriticalSectionC &kept_lock()
{
    static SDKCriticalSectionC lock;
    return lock;
}

} // namespace

// An operator new declared in a class hides the global ones, so the plain and the nothrow forms
// must both be defined for both kinds of new expression to compile.
void *SDKDriverBaseC::operator new(size_t size) { return ::operator new(size); }
void *SDKDriverBaseC::operator new(size_t size, const std::nothrow_t &) noexcept
{
    return ::operator new(size, std::nothrow);
}
// The constructor of a driver made with the nothrow form failed.
void SDKDriverBaseC::operator delete(void *block, const std::nothrow_t &) noexcept { ::operator delete(block); }

// A block that cannot be listed is freed as usual.
void SDKDriverBaseC::operator delete(void *block, size_t size)
{
    if (block) {
        // Held only inside this block, so an ordinary free below runs without it.
        SDKLockGuardC lock(kept_lock());
        if (g_keepFreed && g_kept) {
            // The destructor has already run, so any byte that differs from the fill later was
            // written through a stale pointer. The block is not given back to the heap, which
            // keeps others from reusing it.
            memset(block, SDK_FREED_FILL, size);
            // Growing the list can fail for lack of memory. An operator delete must not throw, so
            // the exception ends here and the block goes to the ordinary free.
            try {
                g_kept->push_back({static_cast<BYTE *>(block), size});
                return;
            } catch (...) {
            }
        }
    }
    ::operator delete(block);
}

// Turning it on twice keeps the blocks already listed. Turning it off frees them and the list, so
// SDKDriverTestFreedWrites must be asked before that.
void SDKDriverTestKeepFreed(bool keep)
{
    SDKLockGuardC lock(kept_lock());
    g_keepFreed = keep;
    if (keep && !g_kept)
        g_kept = new std::vector<KeptBlockC>;
    if (keep || !g_kept)
        return;
    for (const KeptBlockC &kept : *g_kept)
        ::operator delete(kept.block);
    delete g_kept;
    g_kept = nullptr;
}

// Counts blocks, not bytes: any_of gives 0 or 1, so a block with three changed bytes adds 1.
// Blocks are not filled again, so a changed one is counted on each call. A write of the fill value
// itself does not show.
LONG SDKDriverTestFreedWrites()
{
    SDKLockGuardC lock(kept_lock());
    LONG written = 0;
    if (g_kept)
        for (const KeptBlockC &kept : *g_kept)
            written += std::any_of(kept.block, kept.block + kept.size, [](BYTE b) { return b != SDK_FREED_FILL; });
    return written;
}

void SDKDriverBaseC::DriverPerms(const char *model, DWORD permissions)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "DriverPerms(model=%s  dwDrvPerm=0x%lx)", model ? model : "null", permissions);
    if (!model || !*model)
        return;
    // With ScannerID set, select_configured takes this model instead of the one in setscan.ini. A
    // null or empty model leaves the tag as it is.
    if (SDKTagBaseC *scannerId = FindTagNE(ISIS_TAG_SCANNER_ID))
        scannerId->SetAscii(model);
}

void SDKDriverBaseC::GetModuleBaseName(char *buffer, size_t size) { SDKModuleBaseName(SDKModuleHandle(), buffer, size); }

void SDKDriverBaseC::DumpTags()
{
    static const char kDashes[] = "----------------------------------\n";
    OutputDebugStringA(kDashes);
    OutputDebugStringA("Begin list of tags.\n");
    for (LONG i = 0; i < GetTagCount(); ++i) {
        const SDKTagEntryC &e = GetTagEntry(i);
        if (e.number == 0 || e.number == ISIS_TAG_CONFIG_1)
            continue;
        char line[512];
        // snprintf cuts a line longer than 511 characters and still terminates it; the closing
        // newline is lost then.
        snprintf(line, sizeof line, "Tag %-30s (0x%04X, %5ld) - Value = %s\n", e.tag->GetName(), unsigned(e.number),
                 LONG(e.number), e.tag->GetValueText(0, 0));
        OutputDebugStringA(line);
    }
    OutputDebugStringA("End list of tags.\n");
    OutputDebugStringA(kDashes);
}
