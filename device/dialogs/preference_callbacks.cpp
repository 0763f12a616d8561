// The buttons "Save..." and "Delete" of the settings dialogs and the
// callbacks of PREFERENCEDIALOG, which asks for the name to save under.
// Dialog thread; nothing is thrown out of an export. While a scan runs
// each refuses at once (-4437) and the driver's box says so.
#include "sdk_driver.h"

#include <cstring>
#include <string>

#include "dialog_ids.h"
#include "driver_log.h"
#include "isis.h"
#include "localize.h"
#include "msgbox.h"
#include "standard.h"

namespace {

constexpr int kNameLength = 32;
constexpr const char *kSaveCaption = "Save User Preference";

// Runs one export; a raised status is logged and answered as 0.
template <class Body> LONG preference_export(SDKDriverBaseC *driver, const char *name, Body body)
{
    try {
        DadLogScopeC scope(name);
        LONG status = driver ? body(*static_cast<SDK_DRIVERC *>(driver)) : 0;
        scope.End();
        return status;
    } catch (LONG status) {
        WriteDriverLog("%s error %ld", name, long(status));
    } catch (...) {
        WriteDriverLog("%s error %ld", name, long(PIX_ERR_SOFTWARE));
    }
    return 0;
}

// A space or control character in the system default locale.
bool is_blank(char c)
{
    WORD type = 0;
    if (!GetStringTypeExA(LOCALE_SYSTEM_DEFAULT, CT_CTYPE1, &c, 1, &type))
        return false;
    return (type & (C1_SPACE | C1_CNTRL)) != 0;
}

std::string trimmed(const char *text)
{
    std::string s(text);
    size_t first = 0, last = s.size();
    while (first < last && is_blank(s[first]))
        ++first;
    while (last > first && is_blank(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

// Whether `name` equals an entry of the list, case and width ignored.
bool listed(SDK_DRIVERC &d, const std::string &name)
{
    for (const SDKChoiceAsciiItemC &item : d.m_UserPreference.m_names)
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH, item.text.Get(), -1, name.c_str(),
                           -1) == CSTR_EQUAL)
            return true;
    return false;
}

// A box with a localised text of one directive; answers the button.
template <class Arg>
int format_box(SDK_DRIVERC &d, HWND owner, const char *caption, UINT type, const char *english, Arg arg)
{
    char text[512] = {0};
    SDKStdFormatText(&d.m_UserPreference, text, sizeof text, english, arg);
    return SDKMessageBox(owner, text, caption, type);
}

// A scan that began while the dialog was open: the box says why nothing
// is saved, and the dialog closes as after a failed save.
LONG preference_exit(SDK_DRIVERC &d, HWND dialog)
{
    if (driver_tags::UserPreferenceC::Busy(d, true))
        return 0;
    char typed[kNameLength + 1] = {0};
    GetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, typed, sizeof typed);
    std::string name = trimmed(typed);
    std::string caption, invalid;
    {
        SDKLocGuardC scope(&d);
        caption = SDKLocalize(kSaveCaption);
        invalid = SDKLocalize("Invalid name.");
    }
    if (name.empty() || name.find('\\') != std::string::npos) {
        SDKMessageBox(GetActiveWindow(), invalid.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return PIX_ERR_CANCEL;
    }
    if (listed(d, name) &&
        format_box(d, GetActiveWindow(), caption.c_str(), MB_YESNO | MB_ICONWARNING,
                   "The '%s' setting already exists.\n\nDo you want to overwrite it?", name.c_str()) != IDYES)
        return PIX_ERR_CANCEL;
    if (LONG error = d.m_UserPreference.AddPreference(name.c_str()))
        format_box(d, GetActiveWindow(), caption.c_str(), MB_OK | MB_ICONWARNING,
                   "Could not save user preference. (Code %d)", int(error));
    return 0;
}

// Whether `name` is one of the names of the list (the blank is none).
bool listed_name(SDK_DRIVERC &d, const std::string &name)
{
    if (name == driver_tags::UserPreferenceC::kBlank)
        return false;
    for (const SDKChoiceAsciiItemC &item : d.m_UserPreference.m_names)
        if (name == item.text.Get())
            return true;
    return false;
}

// Only a listed name is deleted: the value names a registry key, and the
// blank or a name no longer listed is none of the preferences.
LONG delete_selected(SDK_DRIVERC &d, HWND button)
{
    const char *current = d.m_UserPreference.GetAscii();
    std::string name = current ? current : "";
    if (LONG busy = driver_tags::UserPreferenceC::Busy(d, true))
        return busy;
    if (!listed_name(d, name)) {
        WriteDriverLog("SDKDeletePreference: '%s' is not a listed name", name.c_str());
        return 0;
    }
    std::string caption;
    {
        SDKLocGuardC scope(&d);
        caption = SDKLocalize("Confirm User Preference Deletion");
    }
    if (format_box(d, button, caption.c_str(), MB_YESNO | MB_ICONWARNING, "Are you sure you want to delete '%s'?",
                   name.c_str()) != IDYES)
        return 0;
    if (LONG error = d.m_UserPreference.RemovePreference(name.c_str()))
        format_box(d, GetActiveWindow(), nullptr, MB_OK | MB_ICONWARNING,
                   "Could not delete the specified setting. (Code %d)", int(error));
    return 0;
}

} // namespace

extern "C" LONG WINAPI SDKAddPreference(SDKDriverBaseC *driver, HWND)
{
    return preference_export(driver, "SDKAddPreference()", [](SDK_DRIVERC &d) {
        if (LONG busy = driver_tags::UserPreferenceC::Busy(d, true))
            return busy;
        d.RunDialog(d.m_dialogWindow, "PREFERENCEDIALOG", d.m_dialogFlags);
        return LONG(0);
    });
}

extern "C" LONG WINAPI SDKDeletePreference(SDKDriverBaseC *driver, HWND button)
{
    return preference_export(driver, "SDKDeletePreference()",
                             [button](SDK_DRIVERC &d) { return delete_selected(d, button); });
}

extern "C" LONG WINAPI PREFERENCEDIALOG_start(SDKDriverBaseC *driver, HWND dialog)
{
    return preference_export(driver, "PREFERENCEDIALOG_start()", [dialog](SDK_DRIVERC &) {
        SendDlgItemMessageA(dialog, IDC_PREFERENCE_NAME, EM_LIMITTEXT, kNameLength, 0);
        SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "");
        return LONG(0);
    });
}

// -4526 keeps the dialog open.
extern "C" LONG WINAPI PREFERENCEDIALOG_exit(SDKDriverBaseC *driver, HWND dialog)
{
    return preference_export(driver, "PREFERENCEDIALOG_exit()",
                             [dialog](SDK_DRIVERC &d) { return preference_exit(d, dialog); });
}

extern "C" LONG WINAPI PREFERENCEDIALOG_exitcancel(SDKDriverBaseC *, HWND) { return 0; }
