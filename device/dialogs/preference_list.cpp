// The named user preferences' list (UserPreferenceC, option_tags.h): the
// names read from the registry under the driver's model section, the pick
// that applies one, and the list again after a save or a delete.
#include "option_tags.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dad_private.h"
#include "driver_log.h"
#include "error_text.h"
#include "localize.h"
#include "msgbox.h"
#include "profile_files.h"
#include "raise.h"
#include "registry_access.h"
#include "standard.h"

namespace {

constexpr const char *kPreferenceListKey = "Software\\Dezode Electronics Inc.\\%s\\UserPreference";
constexpr DWORD kPreferenceNameSize = 34; // longer subkey names are skipped

// A pick that could not restore its preference whole, while a dialog shows
// the settings: the user hears of it and every control shows what is in
// force now.
void tell_not_restored(DadTagDriverC &d, SDKTagBaseC *tag, LONG error)
{
    char text[512] = {0};
    {
        SDKLocGuardC scope(&d);
        SDKStdFormatText(tag, text, sizeof text, "Could not restore user preference. (Code %d)", int(error));
    }
    SDKMessageBox(d.m_dialogWindow, text, nullptr, MB_OK | MB_ICONWARNING);
    d.UpdateControls(1);
}

// The status an application's pick answers: a device's answer in the ISIS
// form the scan path gives the library's answers (an ISIS status as it is,
// anything else -4433 or its nearest code), a key of the store that could
// not be read (a Win32 code) as a store that cannot be opened.
LONG not_restored_status(LONG error, bool byDevice)
{
    return byDevice ? DadLibraryStatus("SDK_DRIVERC::RestorePreference()", error) : LONG(PIX_ERR_FILE_OPEN);
}

} // namespace

namespace driver_tags {

LONG UserPreferenceC::init()
{
    DadTagDriverC &d = DadDriverOf(this);
    uninit();
    m_limit = d.GetDriverProfileInt("UserPreferenceMaxCount", kDefaultLimit);

    char path[MAX_PATH + 64] = {0};
    ListKeyPath(d, path, sizeof path);
    RegistryAccess list;
    if (HRESULT code = list.open(HKEY_CURRENT_USER, KEY_READ, path, true)) {
        WriteDriverLog("da.open error 0x%lx", static_cast<unsigned long>(code));
        return PIX_ERR_SOFTWARE;
    }
    DWORD count = list.subkey_count();
    try {
        m_names.reserve(size_t(count) + 1);
        m_names.emplace_back(kBlank);
        for (DWORD i = 0; i < count; ++i) {
            char name[kPreferenceNameSize] = {0};
            if (HRESULT code = list.enum_key(i, name, kPreferenceNameSize)) {
                WriteDriverLog("da.enum_key(i, keyname, keynamelen) error 0x%lx", static_cast<unsigned long>(code));
                continue;
            }
            if (!*name) {
                WriteDriverLog("empty string");
                continue;
            }
            m_names.emplace_back(name);
        }
    } catch (const std::bad_alloc &) {
        m_names.clear();
        return PIX_ERR_OUT_OF_MEMORY;
    }
    return 0;
}

void UserPreferenceC::ListKeyPath(DadTagDriverC &driver, char *buffer, size_t size)
{
    char section[MAX_PATH] = {0};
    driver.GetModelSection(section, sizeof section);
    snprintf(buffer, size, kPreferenceListKey, section);
}

// After a save or a delete: the list again, and the name (or the blank
// when it is gone) picked as a user picks it.
void UserPreferenceC::Reselect(const char *name)
{
    if (LONG status = init())
        DAD_LOG_ERROR(status);
    const char *pick = kBlank;
    for (const SDKChoiceAsciiItemC &item : m_names)
        if (strcmp(item.text.Get(), name) == 0)
            pick = item.text.Get();
    std::string chosen = pick;
    SetAscii(chosen.c_str());
}

LONG UserPreferenceC::AddPreference(const char *name)
{
    if (LONG error = DadDriverOf(this).SavePreference(name))
        return error;
    Reselect(name);
    return 0;
}

LONG UserPreferenceC::RemovePreference(const char *name)
{
    LONG error = DadDriverOf(this).DeletePreference(name);
    if (error != 0 && error != ERROR_FILE_NOT_FOUND)
        return error;
    Reselect(name);
    return 0;
}

LONG UserPreferenceC::Busy(DadTagDriverC &driver, bool tell)
{
    const LONG status = SDKGuard([&]() -> LONG {
        SDKRefuseSettingsWhileScanning(driver);
        return 0;
    });
    if (status != 0 && tell && driver.m_dialogWindow)
        SDKReportError(&driver, status);
    return status;
}

bool UserPreferenceC::IsEnabled() { return (DadDriverOf(this).m_dialogFlags & kDadDialogNoPreference) == 0; }

void UserPreferenceC::GetChoice(SDKChoiceHolderC &holder)
{
    static const SDKChoiceAsciiItemC kBlankItem(kBlank);
    if (m_names.empty())
        holder.Attach(new SDKChoiceAsciiListC(1, &kBlankItem, kBlankItem));
    else
        holder.Attach(new SDKChoiceAsciiListC(LONG(m_names.size()), m_names.data(), m_names[0]));
}

bool UserPreferenceC::Holds(const char *name) const
{
    if (!name)
        return false;
    if (strcmp(name, kBlank) == 0)
        return true;
    for (const SDKChoiceAsciiItemC &item : m_names)
        if (lstrcmpiA(item.text.Get(), name) == 0)
            return true;
    return false;
}

// The name reaches the registry as a key name: only the names read from
// there are applied, in the spelling read.
void UserPreferenceC::SetAscii(const char *text)
{
    if (!text || strchr(text, '\\') || !Holds(text)) {
        WriteDriverLog("UserPreferenceC::SetAscii(%s) refused: not a held name", text ? text : "(null)");
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
    std::string name = text;
    for (const SDKChoiceAsciiItemC &item : m_names)
        if (lstrcmpiA(item.text.Get(), text) == 0)
            name = item.text.Get();
    // A preference that did not come back whole left the settings as they
    // were: a dialog shows the blank and says so, an application's set
    // answers the failure and the tag keeps its value. One refused as busy
    // changed nothing: the tag keeps its value there too.
    if (name != kBlank) {
        DadTagDriverC &d = DadDriverOf(this);
        if (LONG busy = Busy(d, true)) {
            if (!d.m_dialogWindow)
                SDKRaise(busy);
            return;
        }
        bool byDevice = false;
        if (LONG status = d.RestorePreference(name.c_str(), &byDevice)) {
            DAD_LOG_ERROR(status);
            if (!d.m_dialogWindow)
                SDKRaise(not_restored_status(status, byDevice));
            Base::SetAscii(kBlank);
            tell_not_restored(d, this, status);
            return;
        }
    }
    Base::SetAscii(name.c_str());
}

} // namespace driver_tags
