// SDKThresholderC: the driver's binding of the software thresholding library
// THR.DLL. The driver start loads, initialises and opens it when the model
// asks for software thresholding; the driver end closes and frees it. The
// scan side's thresholding layer calls it through the context while a scan
// runs. The PixMain message's thread (driver_life.h), except for the layer's
// calls on the scan side.
#pragma once

#include <windows.h>

#include <vector>

#include "fixup_layers.h"
#include "isis.h"
#include "thr.h"
#include "win_handles.h"

constexpr size_t SDK_THR_VERSION_SIZE = 512;

class SDKThresholderC : public SDKThrBindingC {
public:
    SDKThresholderC();
    SDKThresholderC(const SDKThresholderC &) = delete;
    SDKThresholderC &operator=(const SDKThresholderC &) = delete;

    // No library and no entry points; the version text becomes `text`.
    void Reset(const char *text);
    // Loads THR.DLL by full path from the driver's own folder, else from the
    // system folder, and binds its nine entries; a library that lacks one is
    // freed. Answers whether it is bound.
    bool Load();
    // Initialises the library, lists its thresholders into `modes`, opens
    // the highest-speed one and reads the version text. A failing call is
    // traced and leaves the library freed (nothing is raised).
    void Open();
    // Closes, deinitialises and frees a bound library.
    void Close();
    bool IsLoaded() const override { return bool(m_library); }
    // ---- the thresholding layer's calls (scan side, while a scan runs) ----
    THRCONTEXT &Context() override { return m_context; }
    LONG LayerClose() override { return ThrClose ? ThrClose(&m_context) : PIX_ERR_SOFTWARE; }
    LONG LayerOpen(DWORD mode) override { return ThrOpen ? ThrOpen(mode, &m_context) : PIX_ERR_SOFTWARE; }

    // ---- the binding ----
    SDKLibraryC m_library;
    THRCONTEXT m_context;             // first argument of the library's calls
    THRPARAMS m_params;
    LONG m_openType = 0;              // the type the driver start opened (5)
    char m_version[SDK_THR_VERSION_SIZE];
    THRVERLENPROC ThrVerLen = nullptr;
    THRVERCOPYPROC ThrVerCopy = nullptr;
    THRENUMPROC ThrEnum = nullptr;
    THRPROPNUMPROC ThrPropNum = nullptr;
    THRPROPHNDLPROC ThrPropHndl = nullptr;
    THROPENPROC ThrOpen = nullptr;
    THRCLOSEPROC ThrClose = nullptr;
    THRINITPROC ThrInit = nullptr;
    THRDEINITPROC ThrDeInit = nullptr;
    // Thresholding modes offered (3, 5 or 4 per thresholder, last one first).
    std::vector<LONG> m_modes;

private:
    void Unbind();
};

// The context's first three words as the library expects them before ThrInit.
void SDKThrResetSettings(THRSETTINGS &settings);

// Test seam: the file name loaded in place of "THR.DLL" (null: THR.DLL).
// The product never calls it.
void SDKThresholderTestSetFile(const char *fileName);
