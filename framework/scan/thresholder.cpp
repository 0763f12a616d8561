/*
 * Binds the thresholding library's entry points at run time and runs it through its life: Load,
 * then Open, then Close. The three share m_library and the entry pointers, which are set and
 * cleared together, so Open and Close test only IsLoaded before they call through them. A failing
 * initialisation, listing or open undoes the binding, so IsLoaded after Open tells whether
 * thresholding can be used.
 */
#include "thresholder.h"

#include "module_file.h"
#include "safe_str.h"
#include "trace.h"

#include <cstring>
#include <string>

namespace {

constexpr const char *kLibraryFile = "THR.DLL";
constexpr LONG kOpenType = 5;

std::string &library_file()
{
    static std::string name = kLibraryFile;
    return name;
}

// Thresholder kinds of the library and the driver's thresholding modes.
LONG mode_of_kind(LONG kind)
{
    // 0 stands for a kind without a driver mode; Open leaves such a thresholder out of m_modes.
    switch (kind) {
    case 1:
        return 3;
    case 2:
        return 5;
    case 3:
        return 4;
    default:
        return 0;
    }
}

} // namespace

void SDKThresholderTestSetFile(const char *fileName) { library_file() = fileName ? fileName : kLibraryFile; }

void SDKThrResetSettings(THRSETTINGS &settings)
{
    settings.word0 = 0;
    settings.word1 = 1;
    settings.word2 = 31;
}

SDKThresholderC::SDKThresholderC()
{
    // The context is cleared first, because the memset would wipe the nonzero words that
    // SDKThrResetSettings stores.
    memset(&m_context, 0, sizeof m_context);
    SDKThrResetSettings(m_context.settings);
    memset(&m_params, 0, sizeof m_params);
    m_version[0] = 0;
}

void SDKThresholderC::Unbind()
{
    // The pointers go before the library does: LayerOpen and LayerClose test them and answer
    // PIX_ERR_SOFTWARE once they are null. The library is not closed or deinitialised here; the
    // caller does that first where it is due.
    ThrVerLen = nullptr;
    ThrVerCopy = nullptr;
    ThrEnum = nullptr;
    ThrPropNum = nullptr;
    ThrPropHndl = nullptr;
    ThrOpen = nullptr;
    ThrClose = nullptr;
    ThrInit = nullptr;
    ThrDeInit = nullptr;
    m_library.Reset();
}

void SDKThresholderC::Reset(const char *text)
{
    Unbind();
    m_modes.clear();
    m_layerType = -1;
    SDKSafeStrCpy(m_version, text, sizeof m_version);
}

bool SDKThresholderC::Load()
{
    Unbind();
    const char *file = library_file().c_str();
    m_library = SDKLibraryC::LoadBeside(SDKModuleHandle(), file);
    if (!m_library)
        m_library = SDKLibraryC::LoadSystem(file);
    SDKPrintf("After LoadLibrary of THR.DLL\n");
    if (!m_library)
        return false;
    ThrVerLen = m_library.Proc<THRVERLENPROC>("ThrVerLen");
    ThrVerCopy = m_library.Proc<THRVERCOPYPROC>("ThrVerCopy");
    ThrEnum = m_library.Proc<THRENUMPROC>("ThrEnum");
    ThrPropNum = m_library.Proc<THRPROPNUMPROC>("ThrPropNum");
    ThrPropHndl = m_library.Proc<THRPROPHNDLPROC>("ThrPropHndl");
    ThrOpen = m_library.Proc<THROPENPROC>("ThrOpen");
    ThrClose = m_library.Proc<THRCLOSEPROC>("ThrClose");
    ThrInit = m_library.Proc<THRINITPROC>("ThrInit");
    ThrDeInit = m_library.Proc<THRDEINITPROC>("ThrDeInit");
    if (!ThrVerLen || !ThrVerCopy || !ThrEnum || !ThrPropNum || !ThrPropHndl || !ThrOpen || !ThrClose || !ThrInit ||
        !ThrDeInit) {
        SDKPrintf("THR.DLL lacks an entry point; freed\n");
        Unbind();
        return false;
    }
    return true;
}

void SDKThresholderC::Open()
{
    if (!IsLoaded())
        return;
    SDKThrResetSettings(m_context.settings);
    // Tells the failure path below whether ThrInit succeeded and so needs its ThrDeInit.
    bool initialised = false;
    LONG status = ThrInit();
    if (status != 0) {
        SDKPrintf("need thresholder, but can't initialize thresholder\n");
    } else {
        initialised = true;
        LONG count = 0;
        status = ThrEnum(&count);
        if (status != 0) {
            SDKPrintf("need thresholder, but can't get thresholder properties\n");
        } else {
            // Runs from the last thresholder to the first: kinds 1, 2, 3 give the modes 4, 5, 3. A
            // failing ThrPropNum ends the list but keeps the modes found so far, and the open
            // still goes ahead.
            for (LONG i = count - 1; i >= 0; --i) {
                THRPROPERTY property = {};
                property.size = sizeof property;
                if (ThrPropNum(i, &property) != 0)
                    break;
                if (LONG mode = mode_of_kind(property.kind))
                    m_modes.push_back(mode);
            }
            m_openType = kOpenType;
            status = ThrOpen(THR_OPEN_HIGHEST_SPEED, &m_context);
            if (status != 0)
                SDKPrintf("need thresholder, but can't open HIGHEST_SPEED thresholder\n");
        }
    }
    if (status != 0) {
        if (initialised)
            ThrDeInit();
        m_modes.clear();
        Unbind();
        return;
    }
    LONG length = 0;
    // ThrVerCopy is given no buffer size, so the length is checked first; 511 is the longest that
    // leaves room for the terminator. Without a version text the library stays open.
    if (ThrVerLen(&length) != 0 || length < 0 || length >= LONG(SDK_THR_VERSION_SIZE) ||
        ThrVerCopy(m_version) != 0) {
        m_version[0] = 0;
        return;
    }
    m_version[SDK_THR_VERSION_SIZE - 1] = 0;
}

void SDKThresholderC::Close()
{
    if (!IsLoaded())
        return;
    ThrClose(&m_context);
    ThrDeInit();
    Unbind();
}
