// The About box's start callback: the acknowledgements, the driver's
// version from the maker's version file, the names and revisions of both
// units and the hidden certification statement.
#include "dialog_exports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dad_private.h"
#include "dialog_ids.h"
#include "isis_runtime.h"
#include "isis_tags.h"
#include "library_binding.h"
#include "localize.h"

namespace {

// Fills the About box once, when the dialog starts. ABOUTDIALOG_start runs the sections in turn:
// the acknowledgement needs no driver, while the version, flatbed, feeder and certification
// sections run only with one. A single `asked` flag, computed there, decides whether the two
// device sections query their units or show substitutes. Texts from units and lookups are bounded
// and terminated before they reach a control.
constexpr LONG kStringDriverVersion = LONG(0xFF800000); // string code -128
constexpr LONG kStringProduct = LONG(0xFF7F0000);       // string code -129
// Buffers for unit texts are one byte larger than this, so a text that fills all 256 bytes still
// gets its zero.
constexpr size_t kDeviceTextSize = 256;
constexpr size_t kParagraphSize = 1024;
constexpr LONG kLookupLimit = 0x10000; // the longest localised text taken
constexpr size_t kVersionSize = 256;

const wchar_t kNoticeLine[] = L"Copyright \u00A9 the authors of the ISIS driver framework";
const char kAcknowledgementFormat[] =
    "This software is based in part on the work of the authors of the image library it uses.\r\n\r\n"
    "%s All rights reserved.\r\n\r\n"
    "ISIS is a trademark of its owner. All other names are trademarks of their respective owners.";
const char kCertificationStatement[] =
    "This driver has been certified by the authors of the ISIS driver framework.";

std::string localized(SDK_DRIVERC *d, const char *english)
{
    // The guard stays alive until the result has been copied into the returned string.
    SDKLocGuardC guard(d);
    return SDKLocalize(english);
}

// The notice line through the run time's wide-text lookup, as a narrow text.
std::string notice_line()
{
    // The caller must hold the localization guard, as show_acknowledgement does. A missing, empty
    // or overlong lookup result falls through to the built-in line, converted to the ANSI code
    // page.
    LONG length = 0;
    LPVOID ref = PixLocLookupWide(kNoticeLine, &length);
    if (ref && length > 0 && length <= kLookupLimit) {
        std::string text(size_t(length) + 1, '\0');
        PixLocCopy(&text[0], ref, length);
        text.resize(strnlen(text.c_str(), size_t(length)));
        return text;
    }
    char narrow[kParagraphSize] = {0};
    // One byte is held back from the conversion, so the zero-filled buffer keeps a final zero.
    WideCharToMultiByte(CP_ACP, 0, kNoticeLine, -1, narrow, int(sizeof narrow - 1), nullptr, nullptr);
    return narrow;
}

void show_acknowledgement(SDK_DRIVERC *d, HWND dialog)
{
    std::string notice;
    {
        SDKLocGuardC guard(d);
        notice = notice_line();
    }
    char paragraph[kParagraphSize] = {0};
    // The notice may be far longer than the paragraph; snprintf then cuts the whole at 1023
    // characters, and the lines after the notice are lost first.
    snprintf(paragraph, sizeof paragraph, kAcknowledgementFormat, notice.c_str());
    SetDlgItemTextA(dialog, IDC_ABOUT_ACKNOWLEDGEMENT, paragraph);
}

// "CSDVersion" of the maker's version file; hidden when the maker's
// folder cannot be read.
void show_driver_version(SDK_DRIVERC *d, HWND dialog)
{
    HWND control = GetDlgItem(dialog, IDC_ABOUT_DRIVER_VERSION);
    if (!control)
        return;
    // Hidden before anything is read, so each early return below leaves the control invisible.
    ShowWindow(control, SW_HIDE);
    char root[MAX_PATH] = {0};
    if (GetMakerFolder(DAD_FOLDER_ROOT, root, sizeof root) != ERROR_SUCCESS)
        return;
    char path[MAX_PATH] = {0};
    // The format puts no separator between folder and module name, so the folder has to end in a
    // backslash. A path that does not fit is refused, since a cut one would name a different file.
    int written = snprintf(path, sizeof path, "%s%s\\version.ini", root, d->m_moduleName);
    if (written <= 0 || written >= int(sizeof path))
        return;
    char version[kVersionSize] = {0};
    // The section name is the driver's localization context. If the key is missing the text is
    // empty, and the control is still shown.
    GetPrivateProfileStringA(d->m_locContext, "CSDVersion", "", version, sizeof version, path);
    SetWindowTextA(control, version);
    ShowWindow(control, SW_SHOWNA);
}

// A unit's string (PIX_DRV_GET_STRING) bounded and terminated, cut before
// "Driver" when asked; `fallback` when the unit has none.
std::string unit_string(IUnitDriver *unit, LONG code, bool cutDriver, const std::string &fallback)
{
    char text[kDeviceTextSize + 1] = {0};
    if (DAD_LOG_FAILED(DadUnit::Send(unit, PIX_DRV_GET_STRING, code, DadValue(text))) != 0)
        return fallback;
    text[kDeviceTextSize] = 0;
    // The search is case-sensitive and keeps what stands before the first match: "Model X Driver"
    // becomes "Model X " with its space. A text that begins with the word becomes empty, not
    // `fallback`.
    if (cutDriver)
        if (char *driver = strstr(text, "Driver"))
            *driver = 0;
    return text;
}

// The unit's 20-byte revision text, terminated; `fallback` on failure.
std::string unit_revision(IUnitDriver *unit, const std::string &fallback)
{
    DOV_REVISION record;
    memset(&record, 0, sizeof record);
    // The size is set after the clearing, which would otherwise wipe it, and before the call that
    // receives the record.
    record.size = sizeof record;
    if (!unit || DAD_LOG_FAILED(unit->GetRevision(&record)) != 0)
        return fallback;
    // The text may fill its field without a zero, so the length is bounded by the field.
    return std::string(record.text, strnlen(record.text, sizeof record.text));
}

void show_flatbed(SDK_DRIVERC *d, HWND dialog, bool asked, const std::string &unknown)
{
    std::string product = unknown, revision = unknown;
    if (asked) {
        product = unit_string(d->m_flatbed.Get(), kStringProduct, true, unknown);
        revision = unit_revision(d->m_flatbed.Get(), unknown);
    } else if (d->m_deviceConnected) {
        char model[512] = {0};
        d->GetString(-d->m_modelIndex, model);
        model[sizeof model - 1] = 0;
        product = model;
    }
    SetDlgItemTextA(dialog, IDC_ABOUT_FLATBED_PRODUCT, product.c_str());
    SetDlgItemTextA(dialog, IDC_ABOUT_FLATBED_REVISION, revision.c_str());
}

void show_feeder(SDK_DRIVERC *d, HWND dialog, bool asked, const std::string &unknown)
{
    IUnitDriver *feeder = d->m_feeder.Get();
    // The temporary string lives until the end of the full expression, so its c_str() is valid
    // throughout the SetWindowTextA call. A missing control is logged and the next one is still
    // filled.
    if (HWND version = GetDlgItem(dialog, IDC_ABOUT_FEEDER_VERSION))
        SetWindowTextA(version, asked ? unit_string(feeder, kStringDriverVersion, false, unknown).c_str()
                                      : unknown.c_str());
    else
        WriteDriverLog("GetDlgItem(hWnd, IDC_FEEDER_DRIVER_VERSION) return NULL %d", int(GetLastError()));
    if (HWND product = GetDlgItem(dialog, IDC_ABOUT_FEEDER_PRODUCT))
        SetWindowTextA(product, asked ? unit_string(feeder, kStringProduct, true, unknown).c_str() : unknown.c_str());
    else
        WriteDriverLog("GetDlgItem(hWnd, IDC_PRODUCTINFO2) return NULL %d", int(GetLastError()));
    HWND revision = GetDlgItem(dialog, IDC_ABOUT_FEEDER_REVISION);
    if (!revision) {
        WriteDriverLog("GetDlgItem(hWnd, IDC_REVISION_NUMBER2) return NULL %d", int(GetLastError()));
        return;
    }
    char firmware[kDeviceTextSize + 1] = {0};
    // Without a real device the revision is blank but its label stays visible; only an empty
    // answer from an asked feeder hides both.
    if (!asked) {
        WriteDriverLog("Kestrel does not read FeederScanner Version");
        SetWindowTextA(revision, "");
        return;
    }
    WriteDriverLog("Read FeederFirmVersion start");
    // A failed read is turned into an empty text, which leads to the hiding below.
    if (DAD_LOG_FAILED(DadUnit::TagGetAscii(feeder, ISIS_TAG_FEEDER_FIRMWARE_VERSION, WORD(kDeviceTextSize),
                                            firmware)) != 0)
        firmware[0] = 0;
    firmware[kDeviceTextSize] = 0;
    WriteDriverLog("Read FeederFirmVersion end %s", firmware);
    SetWindowTextA(revision, firmware);
    if (!firmware[0]) {
        ShowWindow(revision, SW_HIDE);
        if (HWND label = GetDlgItem(dialog, IDC_ABOUT_FEEDER_REVISION_LABEL))
            ShowWindow(label, SW_HIDE);
    }
}

// The statement behind the certification mark: hidden, or gone when the
// driver is not certified.
void show_certification(SDK_DRIVERC *d, HWND dialog)
{
    HWND control = GetDlgItem(dialog, IDC_ABOUT_CERTIFICATION);
    if (!control)
        return;
    if (!d->IsCertified()) {
        DestroyWindow(control);
        return;
    }
    ShowWindow(control, SW_HIDE);
    // Hidden and shrunk to nothing, the control takes no space, yet it still holds the statement
    // as its window text.
    MoveWindow(control, 0, 0, 0, 0, FALSE);
    SetWindowTextA(control, localized(d, kCertificationStatement).c_str());
}

} // namespace

extern "C" LONG WINAPI ABOUTDIALOG_start(SDKDriverBaseC *driver, HWND dialog)
{
    return DadDialogExport(
        driver, "ABOUTDIALOG_start",
        [dialog](SDK_DRIVERC *d) {
            DadLoggedStep([&] { show_acknowledgement(d, dialog); });
            // The driver may be null here; the sections below dereference it, so only the
            // acknowledgement is shown then.
            if (!d)
                return 0;
            // The devices are asked only on a started driver with a real connection.
            bool asked = d->m_deviceConnected && !d->IsSimulated();
            // Localized once, as both device sections use it for what they cannot read.
            const std::string unknown = localized(d, "Unknown");
            DadLoggedStep([&] { show_driver_version(d, dialog); });
            DadLoggedStep([&] { show_flatbed(d, dialog, asked, unknown); });
            DadLoggedStep([&] { show_feeder(d, dialog, asked, unknown); });
            DadLoggedStep([&] { show_certification(d, dialog); });
            return 0;
        },
        true);
}
