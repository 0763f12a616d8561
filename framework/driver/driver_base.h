// SDKDriverBaseC: the framework's driver, the object behind one driver handle
// block. It holds the driver's tag table, the state that the ISIS messages
// work on, and a wide table of virtual operations (slots) that the device
// layer's driver class overrides. The device base SDKDeviceC is virtual, so
// that the device layer's transports share one device with the driver. The
// tag model and the transports see the driver only through SDKTagHostC and
// SDKDeviceHostC, which it answers. Two libraries above the driver define
// operations declared here: the scan pipeline's thread side
// (framework/scan/threads) defines the scan and filter slots, the page flow,
// the drain, the filter chain and the gamma and dither readers; the dialog
// engine (framework/dialogs) the runners and the walks of the control list.
//
// Threads: the thread rule, who holds the driver and who runs its end, is
// in driver_life.h. The flags marked "cross-thread" are atomics, read
// without a lock by the scan and filter threads; the scan thread's tag
// reads are served from the tags' scan copy.
#pragma once

#include <windows.h>

#include <atomic>
#include <new>
#include <vector>

#include "capabilities.h"
#include "device.h"
#include "driver_life.h"
#include "isis.h"
#include "isis_runtime.h"
#include "module_file.h"
#include "safe_str.h"
#include "scan_side.h"
#include "tag_host.h"
#include "scope.h"
#include "thresholder.h"
#include "values.h"
#include "win_handles.h"

class SDKTagBaseC;
class SDKControlC;
class SDKLocGuardC;
struct SDKModelessDialogInfo;
struct SDKDefaultValueRowC;
struct IPixFilterChain;
struct IUnknown;

constexpr LONG SDK_PIPE_LEVELS = 4;          // next-element records, one per pipe level

// Modes of SDKDriverBaseC::LoadPixip.
enum : LONG { SDK_PIXIP_RESET = 0, SDK_PIXIP_LOAD = 1, SDK_PIXIP_UNLOAD = 2 };

// One entry of the tag table: the tag and the ISIS number it answers to (0
// until the driver numbers it; a 0 entry is never found by another number).
struct SDKTagEntryC {
    SDKTagBaseC *tag;
    WORD number;
};

class SDKDriverBaseC : public virtual SDKDeviceC,
                       public SDKScanSideC,
                       public SDKTagHostC,
                       public SDKDeviceHostC {
public:
    SDKDriverBaseC();
    ~SDKDriverBaseC() override;
    SDKDriverBaseC(const SDKDriverBaseC &) = delete;
    SDKDriverBaseC &operator=(const SDKDriverBaseC &) = delete;

    // ==== slots, in slot order (the destructor is the first) ====
    // The message slot: the dispatcher. The device layer routes first and
    // calls this last with the same arguments. Answers the ISIS status.
    virtual LONG HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
    // Lifecycle of the create-, start- and end-driver messages.
    virtual void NewDriver();
    virtual void StartDriver();
    virtual void EndDriver();
    // Device-accept hook of the device selection (text of default key 12001).
    virtual bool AcceptDevice(const char *pattern);
    // Capability bit of a value: bit 2 (value 4).
    virtual bool CapabilityBit(LONG value);
    // Scan requests read by the scan loop between its steps.
    virtual void SetScanCancel();
    virtual void SetScanStop();
    // ---- the scan loop and its slots (scan thread; see scan_slots.cpp for
    // the contract a device layer follows) ----
    virtual void ScanPages(LONG pagesToScan, DWORD flags);
    virtual void ScanBatchStart(DWORD flags);
    virtual void ScanBatchFinish(DWORD flags);
    virtual bool ScanPageLoaded(DWORD flags);
    virtual void ScanPageStart(DWORD flags);
    virtual void ScanPageFinish(DWORD flags);
    virtual void ScanErrorHook(LONG status); // the PixMain message's thread
    virtual void ScanReadData(SDKMsgDataC **data, DWORD flags);
    virtual void ScanReadFirstData(SDKMsgDataC **data, DWORD flags);
    virtual void ScanCancel(DWORD flags);
    virtual void ScanStop(DWORD flags);
    virtual void ScanForwardTags(DWORD flags);
    virtual void HandleBatchSep();
    virtual LONG SimulateBatchSep();
    virtual void QueueSeparatorPage();
    virtual void PrepareScan(); // the PixMain message's thread, before the scan thread starts
    // Filter threads and the image-processing module.
    virtual void FilterPages();
    virtual void CustomFilterPages();
    virtual void PostFilterPages();
    virtual const char *GetFilterChain(); // empty: no filter thread runs
    // The image-processing module: SDK_PIXIP_RESET, _LOAD or _UNLOAD.
    virtual void LoadPixip(LONG mode);
    // The filter chooser for the chain (0 after OK, -4526 after Cancel), or
    // the chain's own dialog without the chooser's template (0).
    virtual LONG ShowPixipDialog(IPixFilterChain *chain, HWND owner, LONG mode);
    // A value of -1 becomes 0.
    virtual void FixValue(LONG *value);
    virtual void ScanInitHook(); // first on the scan thread
    virtual void ScanExitHook(); // last on the scan thread
    // Gamma tables and dither patterns.
    virtual LONG ReadGammaTable(SDKTagBaseC *table, SDKTagBaseC *count, HWND window);
    virtual LONG ReadGammaFile(WORD number, HWND window);
    virtual LONG SendGammaTag(SDKTagBaseC *tag);
    virtual LONG SendGamma(WORD number);
    virtual LONG ReadDitherPattern(SDKTagBaseC *pattern, SDKTagBaseC *height, SDKTagBaseC *width, HWND window);
    virtual LONG ReadDitherFile(WORD number, HWND window);
    virtual LONG SendDitherTag(SDKTagBaseC *tag);
    virtual LONG SendDither(WORD number);
    // Raises -4501 unless the tag is none or its choice lists the value.
    void CheckLegalValue(SDKTagBaseC *tag, LONG value);
    // Tag profiles through a writer or reader callback (every savable tag,
    // in table order, with the bulk-loading flag set).
    virtual void TagSaveFileEx(PIXPROFILEWRITER writer, LPVOID user);
    virtual void TagRestoreFileEx(PIXPROFILEREADER reader, LPVOID user);
    // Page counters as comma-separated text.
    virtual void GetCounterTags(LONG length, char *buffer);
    virtual void SetCounterTags(const char *text);
    // The device layer's default-value table (null: every lookup answers its default).
    virtual const SDKDefaultValueRowC *GetDefaultValues();
    // The capability probe of the driver start.
    virtual void ProbeCapabilities();
    // Window geometry (axis 1 is X, axis 0 is Y).
    virtual bool FitsTurned();
    virtual void AxisLimits(LONG axis, SDKRationalC &minimum, SDKRationalC &maximum);
    virtual void PixelLimits(LONG axis, LONG &minPixels, LONG &maxPixels, LONG &step, LONG &alignment);
    virtual LONG WindowPixels(LONG axis, bool extent);
    virtual LONG OrientedWindowPixels(LONG axis, bool extent);
    // Where a run ends for the application side: Window back to 0 (both
    // sides) when the driver has the Window tag.
    virtual void ScanEndHook();

    // ---- device operations the driver base answers itself ----
    bool MatchSTI(const char *stiName) override;
    SDKDriverBaseC *GetDriver() override;
    HWND GetOwnerWindow() override { return m_ownerWindow; }

    // ==== tag table ====
    // Appends {tag, 0}; -4500 when the table cannot grow (it stays as it was).
    void RegisterTag(SDKTagBaseC *tag);
    SDKTagBaseC *FindTag(WORD number);    // -4502 when absent
    SDKTagBaseC *FindTagNE(WORD number);  // null when absent
    SDKTagBaseC *FindTagByName(const char *name) override; // any case; -4502 when absent
    SDKTagBaseC *FindTagByNameNE(const char *name); // null when absent
    LONG GetTagCount() const { return LONG(m_tags.size()); }
    const SDKTagEntryC &GetTagEntry(LONG i) const { return m_tags[size_t(i)]; }
    // The entry takes its tag's current number (GetTagID).
    void TakeTagNumber(LONG entry);
    // Every entry takes its tag's current number again.
    void RenumberTags();
    LONG GetNumberedTagCount() const { return m_numberedTags; }

    // ==== tags and the scan thread ====
    bool IsScanThread() const override;
    bool IsScanRunning() const override { return m_scanRunning; }
    // A scan thread that has not ended (one that a drain gave up on).
    bool ScanThreadAlive() const;
    SDKTagBaseC *GetWindowTag() override { return m_tagWindow; }
    void BeginScanSnapshot();
    void EndScanSnapshot();
    void EnableTagCaching();
    void DisableTagCaching();
    void ResetAreaTags();

    // ==== dialog support ====
    // TagSetDefault of every bound control below `window` (parent or grandparent).
    void SetDialogDefaults(HWND window);
    // Updates every bound control with the cause set.
    void UpdateControls(LONG cause);
    bool IsDialogPalette();
    bool IsDialogBin();
    bool IsDialogStdFmts();
    // Calls the dialog's "<name>_exitcancel" export, if the module has one.
    void CallExitCancel(const char *dialog);
    // OnCommand of the newest live control with that id in that dialog.
    void DispatchControlCommand(LONG id, HWND dialog);
    // That control's HandlesEnter (false when none); the control through `found`.
    bool ControlHandlesEnter(LONG id, HWND dialog, SDKControlC **found);

    // ==== capability results and window geometry ====
    // The page-size list of the model (run by the capability probe).
    void GetPageSizeList();
    // 1, 2, 4, 8 or 16, from BitsPerSample.
    LONG GetBitsPerPixel();
    // (bits per pixel x ImageWidth + 7) / 8.
    LONG GetBytesPerLine();
    // The delivered image lies a quarter turned from the page as it lies on
    // the device: the relative orientation is 2 or 4.
    bool IsQuarterTurned();
    // The axis runs across the scanner's width: X unless the image lies a
    // quarter turned, then Y.
    bool IsAxisTurned(LONG axis);
    // Width and length of the selected page as the delivered image has
    // them: exchanged where the image lies a quarter turned; 0 by 0 without
    // a PageSize tag or a listed page.
    void DeliveredPage(SDKRationalC &width, SDKRationalC &length);
    // Offset alignment and pixel step of an axis, in pixels (at least 1).
    void GetAxisAlignment(LONG axis, LONG &alignment, LONG &step);

    // ==== image kind and orientation ====
    LONG GetImageKind(); // 0 bitonal, 1 gray, 2 colour
    bool IsImageKind(LONG kind);
    LONG GetRelativeOrientation(); // 1 to 4
    bool IsPaletteOutputPossible();

    // ==== tag API (the ISIS tag and choice messages) ====
    LONG TagGetLong(WORD number, WORD index);
    LONG TagGetLongNE(WORD number, WORD index, LONG fallback);
    void TagSetLong(WORD number, WORD index, LONG value);
    SDKRationalC TagGetRational(WORD number, WORD index);
    void TagSetRational(WORD number, WORD index, LONG numerator, LONG denominator);
    void TagGetAscii(WORD number, WORD length, char *buffer);
    void TagSetAscii(WORD number, const char *text);
    LONG TagGetLength(WORD number);
    void TagSetLength(WORD number, LONG count);
    void TagSetDefault(WORD number);
    LONG TagGetLongDefault(WORD number, WORD index);
    SDKRationalC TagGetRationalDefault(WORD number, WORD index);
    void TagGetAsciiDefault(WORD number, WORD length, char *buffer);
    LONG TagGetLengthDefault(WORD number);
    WORD GetType(WORD number);
    DWORD TagGetTwainInfo(WORD number);
    WORD GetChoiceCount(WORD number);
    LONG GetChoiceFlags(WORD number);
    LONG GetChoiceLong(WORD number, WORD index);
    SDKRationalC GetChoiceRational(WORD number, WORD index);
    const char *GetChoiceAscii(WORD number, WORD index); // the tag's text buffer
    WORD GetChoiceAsciiLen(WORD number, WORD index);
    static WORD TagGetAffectCount(WORD number);
    static WORD TagGetAffect(WORD number, WORD index);
    void TagSaveValue(WORD number);    // 0: every tag
    void TagRestoreValue(WORD number); // 0: every tag
    void TagFlushValue(WORD number);   // 0: every tag
    // Tag messages of the scan side; each takes the message and deletes it.
    void OnMsgTagLong(SDKMsgTagLongC *message, bool sendOn);
    void OnMsgTagRat(SDKMsgTagRatC *message, bool sendOn);
    void OnMsgTagAscii(SDKMsgTagAsciiC *message, bool sendOn);

    // ==== tag profile files ====
    // Every savable tag into (from) a section of an INI file: the given
    // section, else the model section; "SETSCAN.INI" when no file is given.
    void TagSaveFile(const char *section, const char *file);
    void TagRestoreFile(const char *section, const char *file);
    // The module base name, "-" and the model text (ScannerID).
    void GetModelSection(char *buffer, size_t size);

    // ==== services of the scan pipeline (the PixMain message's thread) ====
    // Pipe records, one per pipe level.
    void SetNext(const PIXNEXTELEMENT *next);
    void GetNext(PIXNEXTELEMENT *next);
    PIXNEXTELEMENT &CurrentNext(); // the current pipe level's record
    LONG GetString(LONG code, char *buffer);
    LONG NStack(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
    LONG EStack(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
    LONG NewData(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
    // The page and batch flow of the ISIS messages.
    void StartPage(bool start);
    LONG PageLoaded(LONG lParam1);
    void Forward(LONG lParam1);
    LONG PutData(void *buffer, WORD count, WORD high);
    LONG ScanAheadClear();
    // The drain: cancels a running scan, discards what it queued and waits
    // for its threads to end. Raises nothing.
    void ScanAheadClearInternal();
    // The drain of one queue (a filter stage's input).
    void ScanAheadClearInternal(SDKQueueC &queue);
    // Thread entries (the argument is the driver).
    static DWORD WINAPI ScanPagesThread(LPVOID driver);

    // ==== services of the dialog engine ====
    LONG RunSetDialog(HWND owner, DWORD flags);
    LONG RunAboutDialog(HWND owner);
    LONG RunConfigureDialog(HWND owner);
    LONG RunMoreDialog(HWND owner);
    LONG RunAreaDialog(HWND owner, DWORD flags);
    LONG RunExtendedDialog(HWND owner, LPVOID application);
    LONG RunWiaDialog(HWND owner, LPVOID application);
    // The modal runner: tag values saved around the dialog, Cancel answered
    // as 0 unless the flags hold RETURN.
    LONG RunDialog(HWND owner, const char *name, DWORD flags);
    // The modeless runner; always 0 (the record gets the window, or null).
    LONG RunModelessDialog(HWND owner, const char *name, LPVOID application);

    // ==== the driver's life (driver_life.h) ====
    SDKDriverLifeC m_life{*this};
    // The global allocation; for the test seam SDKDriverTestKeepFreed, a
    // deleted driver's block may be filled with a pattern and kept, so that
    // a later write into it shows.
    static void *operator new(size_t size);
    static void *operator new(size_t size, const std::nothrow_t &) noexcept;
    static void operator delete(void *block, size_t size);
    static void operator delete(void *block, const std::nothrow_t &) noexcept;

    // ==== lifecycle helpers ====
    void DriverPerms(const char *model, DWORD permissions);
    // The driver module's file name without folder and extension; -4433
    // when it cannot be read.
    void GetModuleBaseName(char *buffer, size_t size);
    // Every numbered tag but Config_1 with its value, to the debugger output.
    void DumpTags();

    // ==== the image-processing filter chain (COM initialised by the caller) ====
    // A chain loaded from the FilterChain tag; null when the chain's class
    // cannot be made.
    SDKComPtrC<IPixFilterChain> CreateFilterChain();
    // The chain's text into FilterChain, and 1 into FilterChainEnabled when it
    // holds a filter (else 0).
    void StoreFilterChain(IPixFilterChain *chain);
    // The last filter of the chain with the patch-code (bar-code) interface
    // and its 1-based position; null and 0 when there is none.
    SDKComPtrC<IUnknown> GetPatchcodeFilter(IPixFilterChain *chain, LONG *position);
    SDKComPtrC<IUnknown> GetBarcodeFilter(IPixFilterChain *chain, LONG *position);
    // The code filters that their enable tags ask for, at the chain's end
    // when it lacks them (COM errors ignored); taken out again; every filter out.
    void AddBarcodeFilter(IPixFilterChain *chain);
    void AddPatchcodeFilter(IPixFilterChain *chain);
    void RemoveCodeFilters(IPixFilterChain *chain);
    void ClearFilterChain(IPixFilterChain *chain);
    void AddCodeFilter(IPixFilterChain *chain, SDKTagBaseC *enabled, REFCLSID cls, bool barcode);
    // The filter configuration of the FilterConfigure tag: the chain of the
    // filter tags with its code filters in the chooser (mode 2), stored back
    // into the tags afterwards. Answers the chooser's result.
    LONG ConfigureFilters(HWND parent);
    // Whether <Windows folder>\ISIS\<name> exists.
    bool IsisFileExists(const char *name);
    // FilterChainEnabled, BarcodeEnabled or PatchcodeEnabled is set.
    bool FiltersWanted();

    // ==== the filter stages (filter_thread.cpp) ====
    static DWORD WINAPI FilterPagesThread(LPVOID driver);
    static DWORD WINAPI CustomFilterPagesThread(LPVOID driver);
    static DWORD WINAPI PostFilterPagesThread(LPVOID driver);
    // The PixMain message's thread, while a run starts: the stages that run (the
    // filter thread for a chain text, the pass-through stages asked for) are
    // chained behind m_qScan, AppQueue becomes the last one's output and
    // their threads start (-4433 when one cannot); the stop lets started
    // stages go when the scan thread could not start.
    void StartFilterStages(const char *chain);
    bool StopFilterStages();
    // The drain of a run whose AppQueue is a stage's output (drain.cpp):
    // that output read to the run's end within `limit` ms from `start` (a
    // tick count); -4410 when the run has not ended by then.
    void DrainFilterRun(DWORD start, DWORD limit, const SDKYieldC &yield);
    std::unique_ptr<SDKMsgErrorC> m_spareFilterEnd; // the filter thread's last message without memory

    // After the configure dialog: close the device and open it again with
    // the "Connection" of the module's section of setscan.ini.
    void ReconnectDevice();

    // ==== state ====
    // ---- handle block and messages ----
    PIXHANDLEBLOCK *m_handleBlock = nullptr;
    WORD m_errorId = 0;          // low word of every error status (PIX_DRV_SET_ERROR)
    DWORD m_messageTime = 0;     // arrival of the current message (tick count)
    DWORD m_lastScanTime = 0;    // end of the last scan message (tick count)
    PIXNEXTELEMENT m_next[SDK_PIPE_LEVELS] = {};
    LONG m_pipeLevel = 0;
    LPVOID m_paintCallback = nullptr;
    LONG m_paintValue = 0;

    // ---- dialogs ----
    HWND m_ownerWindow = nullptr; // application window owning the running dialog
    BOOL m_dialogRunning = FALSE; // 1 while a SET, MORE or AREA dialog runs
    DWORD m_dialogFlags = 0;      // PIX_DRV_SET_DIALOG_* of the running dialog
    HWND m_dialogWindow = nullptr; // the innermost open dialog
    SDKModelessDialogInfo *m_modeless = nullptr;   // made on first use
    SDKLocGuardC *m_modelessScope = nullptr;       // while the modeless dialog is open
    std::vector<SDKControlC *> m_controls; // live dialog controls, newest first (not owned)
    BYTE m_updateCause = 0;                // set while UpdateControls runs
    bool m_aboutTest = false;              // tag-debug captions
    bool m_previewChanged = false;         // the preview button ran the application's preview

    // ---- driver state ----
    LONG m_modelIndex = -1;                 // string-resource id of the model (150 up)
    LONG m_pageListModel = -2;              // the model GetPageSizeList last read (-2: none)
    DWORD m_modeMask = 0;                   // image modes offered (capability probe)
    bool m_deviceConnected = false;
    bool m_deviceInitialised = false;
    bool m_twoSided = false;

    // ---- capability results (capability probe) ----
    SDKCapabilitiesC m_caps;
    bool m_colour3Bit = false;
    bool m_colour6Bit = false;
    DWORD m_paletteBits = 0;
    // The software thresholder (loaded by the driver start when the model asks for it).
    SDKThresholderC m_thresholder;

    // ---- scan side (cross-thread: read by the scan and filter threads) ----
    std::atomic<bool> m_scanRunning{false};
    std::atomic<DWORD> m_scanThreadId{0};
    std::atomic<LONG> m_scanState{0};
    DWORD m_lastEmptyFeederTime = 0;
    LONG m_scanCounters[4] = {}; // last values reported for the four counters

    // ---- cached tags (null when the driver has none; StartDriver fills them
    // from the table in lifecycle.cpp) ----
    std::atomic<SDKTagBaseC *> m_tagWindow{nullptr};    // cross-thread
    // Window as the application had it at the run's start or set it since:
    // what its sets address while the run lives (the application's thread).
    LONG m_applicationWindow = 0;
    std::atomic<SDKTagBaseC *> m_tagSubWindow{nullptr}; // cross-thread
    SDKTagBaseC *m_tagWindowCountFront = nullptr;
    SDKTagBaseC *m_tagWindowCountBack = nullptr;
    SDKTagBaseC *m_tagScanType = nullptr;
    SDKTagBaseC *m_tagScanOrientation = nullptr;
    SDKTagBaseC *m_tagDataOrientation = nullptr;
    SDKTagBaseC *m_tagFilterChain = nullptr;
    SDKTagBaseC *m_tagFilterChainEnabled = nullptr;
    SDKTagBaseC *m_tagBarcodeEnabled = nullptr;
    SDKTagBaseC *m_tagAnyFilterConfigureDlg = nullptr;
    SDKTagBaseC *m_tagAnyFilterEnabled = nullptr;
    SDKTagBaseC *m_tagBarcodeTypes = nullptr;
    SDKTagBaseC *m_tagBarcodeParameters = nullptr;
    SDKTagBaseC *m_tagPatchcodeEnabled = nullptr;
    SDKTagBaseC *m_tagPatchcodeParameters = nullptr;
    SDKTagBaseC *m_tagPreviewSpeed = nullptr;
    SDKTagBaseC *m_tagSamplesPerPixel = nullptr;
    SDKTagBaseC *m_tagBitsPerSample = nullptr;
    SDKTagBaseC *m_tagMode = nullptr;
    SDKTagBaseC *m_tagCompression = nullptr;
    SDKTagBaseC *m_tagGroup3Options = nullptr;
    SDKTagBaseC *m_tagPhotoMetric = nullptr;
    SDKTagBaseC *m_tagColorReductMethod = nullptr;
    SDKTagBaseC *m_tagScanBitsPerPixel = nullptr;
    SDKTagBaseC *m_tagModeLimit = nullptr;
    SDKTagBaseC *m_tagXResolution = nullptr;
    SDKTagBaseC *m_tagYResolution = nullptr;
    SDKTagBaseC *m_tagUseOldAffects = nullptr;
    SDKTagBaseC *m_tagNopageTimeout = nullptr;
    SDKTagBaseC *m_tagJobSepDetected = nullptr;
    SDKTagBaseC *m_tagDetectJobSep = nullptr;
    SDKTagBaseC *m_tagUnits = nullptr;
    SDKTagBaseC *m_tagPageSize = nullptr;
    SDKTagBaseC *m_tagXPosition = nullptr;
    SDKTagBaseC *m_tagYPosition = nullptr;
    SDKTagBaseC *m_tagImageWidth = nullptr;
    SDKTagBaseC *m_tagImageLength = nullptr;
    SDKTagBaseC *m_tagXPositionInch = nullptr;
    SDKTagBaseC *m_tagYPositionInch = nullptr;
    SDKTagBaseC *m_tagImageWidthInch = nullptr;
    SDKTagBaseC *m_tagImageLengthInch = nullptr;
    SDKTagBaseC *m_tagBrightness = nullptr;
    SDKTagBaseC *m_tagBrightnessAuto = nullptr;
    SDKTagBaseC *m_tagBrightnessManual = nullptr;
    SDKTagBaseC *m_tagContrast = nullptr;
    SDKTagBaseC *m_tagContrastAuto = nullptr;
    SDKTagBaseC *m_tagContrastManual = nullptr;
    SDKTagBaseC *m_tag5632 = nullptr;
    SDKTagBaseC *m_tagWiaHandle = nullptr;        // set by NewDriver
    SDKTagBaseC *m_tagCounterEnable = nullptr;
    SDKTagBaseC *m_tagCounter1412 = nullptr;
    SDKTagBaseC *m_tagCounter1770 = nullptr;
    SDKTagBaseC *m_tagCounter1771 = nullptr;
    SDKTagBaseC *m_tagCounter1772 = nullptr;

    // ---- localisation (the message thread, driver_life.h; the context and
    // its guard count are the SDKLocContextC base's) ----
    char m_moduleName[MAX_PATH] = {0};  // module base name as it stands

private:
    // ---- the scan loop's steps (scan thread) ----
    void ChooseScanSource(DWORD flags, bool &triedFlatbed);
    void NextWindow();
    void ReplayEndOfPageTags();
    // ---- the application side's steps ----
    void StartRun(bool &start);
    std::unique_ptr<SDKMsgC> ReadAppQueue();
    std::unique_ptr<SDKMsgC> ReadPastTags(bool sendOn, const char *who = nullptr);
    [[noreturn]] void UnknownScanMessage(std::unique_ptr<SDKMsgC> message, const char *who);
    void SetScanState(LONG state);
    void HandleTagMessage(std::unique_ptr<SDKMsgC> message, bool sendOn);
    // ---- the drain (drain.cpp) ----
    // The drain with a time-out of `limit` ms.
    void DrainRun(DWORD limit);
    // The run given up (its threads let go, the run's end unread); raises -4410.
    [[noreturn]] void DrainHung(const char *what);
    // The run's threads awaited within the drain's time-out (or `limit` ms
    // from `start`) and closed, with the application's yield function (a
    // stop asked there is answered as AnswerStop answers it); -4410 when one
    // has not ended.
    void EndScanThread();
    void EndScanThread(DWORD start, DWORD limit, const SDKYieldC &yield);
    // The application's stop of a wait: the run is drained for a short
    // while, else given up to end by itself; the caller raises the stop.
    void AnswerStop();

    std::vector<SDKTagEntryC> m_tags;
    LONG m_numberedTags = 0; // entries whose number is not 0
};

// While a run lives, a set the application makes addresses the windows as
// the application set them (or had them at the run's start), not the side
// that a page of the run announced in Window; Window reads as announced
// again once the scope ends. Nothing changes on the scan thread, outside a
// run, or for a set of Window itself.
class SDKApplicationWindowScopeC {
public:
    SDKApplicationWindowScopeC(SDKDriverBaseC &driver, WORD number);
    ~SDKApplicationWindowScopeC();
    SDKApplicationWindowScopeC(const SDKApplicationWindowScopeC &) = delete;
    SDKApplicationWindowScopeC &operator=(const SDKApplicationWindowScopeC &) = delete;

private:
    SDKTagBaseC *m_window = nullptr; // set while the scope changed Window
    LONG m_announced = 0;
};

// Test seams of the driver's end: while kept, every deleted driver's block
// is filled with SDK_FREED_FILL and kept instead of freed; turning it off
// frees the kept blocks. The count is of kept blocks in which a byte no
// longer holds the fill (a write after the delete).
constexpr BYTE SDK_FREED_FILL = 0xDD;
void SDKDriverTestKeepFreed(bool keep);
LONG SDKDriverTestFreedWrites();
