/*
 * Binds the thresholding DLL at run time and keeps one thresholder context open in it. Load finds
 * the DLL and its entry points, Open starts the library, collects the driver modes it offers and
 * opens the context, and Close undoes both. The calls must come in that order, because each works
 * through the pointers the one before left bound. A failed Load or Open ends unbound.
 */
#include "thresholder.h"

#include "driver_base.h"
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
    // An unlisted kind gives 0, which Open takes as no mode and leaves out of the list.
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

// Takes effect at the next Load; null brings the default name back.
void SDKSetThresholderFileForTest(const char *fileName) { library_file() = fileName ? fileName : kLibraryFile; }

void SDKThrResetSettings(THRSETTINGS &settings)
{
    settings.word0 = 0;
    settings.word1 = 1;
    settings.word2 = 31;
}

SDKThresholderC::SDKThresholderC()
{
    memset(&context, 0, sizeof context);
    SDKThrResetSettings(context.settings);
    memset(&params, 0, sizeof params);
    version[0] = 0;
}

void SDKThresholderC::Unbind()
{
    // The pointers lead into the DLL, so they are cleared together with its release.
    ThrVerLen = nullptr;
    ThrVerCopy = nullptr;
    ThrEnum = nullptr;
    ThrPropNum = nullptr;
    ThrPropHndl = nullptr;
    ThrOpen = nullptr;
    ThrClose = nullptr;
    ThrInit = nullptr;
    ThrDeInit = nullptr;
    library.Reset();
}

void SDKThresholderC::Reset(const char *text)
{
    // Makes no ThrClose or ThrDeInit call, so an open context has to go through Close first.
    Unbind();
    modes.clear();
    layerType = -1;
    SDKSafeStrCpy(version, text, sizeof version);
}

bool SDKThresholderC::Load()
{
    Unbind();
    const char *file = library_file().c_str();
    library = SDKLibraryC::LoadBeside(SDKModuleHandle(), file);
    if (!library)
        library = SDKLibraryC::LoadSystem(file);
    SDKPrintf("After LoadLibrary of THR.DLL\n");
    if (!library)
        return false;
    ThrVerLen = library.Proc<THRVERLENPROC>("ThrVerLen");
    ThrVerCopy = library.Proc<THRVERCOPYPROC>("ThrVerCopy");
    ThrEnum = library.Proc<THRENUMPROC>("ThrEnum");
    ThrPropNum = library.Proc<THRPROPNUMPROC>("ThrPropNum");
    ThrPropHndl = library.Proc<THRPROPHNDLPROC>("ThrPropHndl");
    ThrOpen = library.Proc<THROPENPROC>("ThrOpen");
    ThrClose = library.Proc<THRCLOSEPROC>("ThrClose");
    ThrInit = library.Proc<THRINITPROC>("ThrInit");
    ThrDeInit = library.Proc<THRDEINITPROC>("ThrDeInit");
    // All nine or none: later code calls these pointers without testing them one by one.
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
    SDKThrResetSettings(context.settings);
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
            // Runs from the last index down, so kinds 1, 2, 3 give modes 4, 5, 3. A failed query
            // ends the loop but keeps the modes found so far, and the open still goes ahead.
            for (LONG i = count - 1; i >= 0; --i) {
                THRPROPERTY property = {};
                property.size = sizeof property;
                if (ThrPropNum(i, &property) != 0)
                    break;
                if (LONG mode = mode_of_kind(property.kind))
                    modes.push_back(mode);
            }
            openType = kOpenType;
            status = ThrOpen(THR_OPEN_HIGHEST_SPEED, &context);
            if (status != 0)
                SDKPrintf("need thresholder, but can't open HIGHEST_SPEED thresholder\n");
        }
    }
    if (status != 0) {
        // ThrDeInit only answers a ThrInit that succeeded, and must run before Unbind clears its
        // pointer.
        if (initialised)
            ThrDeInit();
        modes.clear();
        Unbind();
        return;
    }
    LONG length = 0;
    // ThrVerCopy is given no buffer size, so the length is checked first, leaving room for the
    // terminator. A failure here only empties the version text; the thresholder stays open.
    if (ThrVerLen(&length) != 0 || length < 0 || length >= LONG(SDK_THR_VERSION_SIZE) ||
        ThrVerCopy(version) != 0) {
        version[0] = 0;
        return;
    }
    version[SDK_THR_VERSION_SIZE - 1] = 0;
}

void SDKThresholderC::Close()
{
    if (!IsLoaded())
        return;
    // Context first, then library, then DLL; modes and version outlast the close.
    ThrClose(&context);
    ThrDeInit();
    Unbind();
}
