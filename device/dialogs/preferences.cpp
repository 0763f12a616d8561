// The user-preference store: one registry key per named preference under
// the driver's model section, with a "flatbed" subkey of the driver's own
// saved tags and a "feeder" subkey of what the feeder's driver saves. Both
// devices write and read their entries through the two profile callbacks
// below, which reach the key being saved or restored through g_pAccess.
//
// The PixMain message's or the dialog's thread; one save or restore at a
// time on a thread (each driver's on the thread that runs its message).
#include "sdk_driver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver_log.h"
#include "raise.h"
#include "registry_access.h"
#include "scope.h"
#include "unit_messages.h"

namespace {

// The file name the profile interfaces take; nothing is written there.
constexpr const char *kProfileFile = "c:\\do not use.txt";

// Of the calling thread: the callbacks run on the thread of the save or restore.
thread_local RegistryAccess *g_pAccess = nullptr; // the key of the running save or restore
thread_local WORD g_pendingError = 0;              // last failed write of the running save (Win32 code)

WORD win32_error(HRESULT code) { return WORD(DWORD(code) & 0xFFFF); }

// A name without a backslash: anything else would name another key (an
// empty name the list key itself).
bool valid_name(const char *name) { return name && *name && !strchr(name, '\\'); }

// The path of a preference's key, or of one of its device subkeys.
void preference_path(SDK_DRIVERC &d, const char *name, const char *device, char *buffer, size_t size)
{
    char list[MAX_PATH + 64] = {0};
    driver_tags::UserPreferenceC::ListKeyPath(d, list, sizeof list);
    snprintf(buffer, size, "%s\\%s\\%s", list, name, device);
}

// g_pAccess for the length of one device's save or restore.
class AccessScopeC {
public:
    explicit AccessScopeC(RegistryAccess &key)
    {
        g_pAccess = &key;
        g_pendingError = 0;
    }
    ~AccessScopeC() { g_pAccess = nullptr; }
    AccessScopeC(const AccessScopeC &) = delete;
    AccessScopeC &operator=(const AccessScopeC &) = delete;
};

} // namespace

// Section and file are ignored. A failed write is kept for the end of the
// device's save; the writer goes on with the next entry.
extern "C" LONG WINAPI PrefWriteProfileString(LPCSTR, LPCSTR key, LPCSTR text, LPVOID)
{
    if (!g_pAccess || !key)
        return 0;
    if (HRESULT code = g_pAccess->setstring(key, text ? text : ""))
        g_pendingError = win32_error(code);
    return 0;
}

// Section and file are ignored; answers the length of the text left in the
// buffer. A missing value leaves the default. A text longer than the buffer
// is cut to size - 1 characters, as the profile functions do, so that the
// reader asks again with a larger buffer.
extern "C" LONG WINAPI PrefGetProfileString(LPCSTR, LPCSTR key, LPCSTR fallback, LPSTR buffer, LONG size, LPVOID)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!g_pAccess || !key) {
        lstrcpynA(buffer, fallback ? fallback : "", int(size));
        return LONG(strlen(buffer));
    }
    HRESULT code = g_pAccess->getstring(key, buffer, DWORD(size), fallback ? fallback : "");
    if (code && code != RegistryAccess::code(ERROR_MORE_DATA))
        WriteDriverLog("g_pAccess->getstring() error 0x%lx", static_cast<unsigned long>(code));
    buffer[size - 1] = 0;
    return LONG(strlen(buffer));
}

namespace {

// The reader of the driver's own side: a value that is missing or not a
// text reads as empty whatever default the caller gives, so that the tag
// keeps its value, DocumentPlace and DadManualFeed as every other.
LONG WINAPI own_profile_string(LPCSTR section, LPCSTR key, LPCSTR, LPSTR buffer, LONG size, LPVOID file)
{
    return PrefGetProfileString(section, key, "", buffer, size, file);
}

} // namespace

namespace {

// Both halves of a restore, the flatbed side first (DocumentPlace and
// DadManualFeed lead), then the feeder's, then the update rules. Answers
// the first failure: a key's Win32 code (`atStore` set), the feeder's
// answer, or what the driver's own reader raised.
LONG restore_halves(SDK_DRIVERC &d, const char *name, bool &atStore)
{
    char path[2 * MAX_PATH] = {0};
    for (const char *device : {"flatbed", "feeder"}) {
        preference_path(d, name, device, path, sizeof path);
        RegistryAccess key;
        if (HRESULT code = key.open(HKEY_CURRENT_USER, KEY_READ, path, false)) {
            WriteDriverLog("SDK_DRIVERC::RestorePreference() %s 0x%lx", device, static_cast<unsigned long>(code));
            atStore = true;
            return win32_error(code);
        }
        AccessScopeC access(key);
        if (strcmp(device, "flatbed") == 0) {
            d.TagRestoreFileEx(own_profile_string, const_cast<char *>(kProfileFile));
        } else if (LONG status = DadUnit::TagRestoreFileEx(d.m_feeder.Get(), PrefGetProfileString,
                                                           const_cast<char *>(kProfileFile))) {
            DAD_LOG_ERROR(status);
            return status;
        }
    }
    DAD_LOG_FAILED(d.update(nullptr));
    return 0;
}

} // namespace

// Whole or nothing: every tag of both devices is kept on its save stack
// first (as the dialog runners keep them), and a half that fails or raises
// puts both back, so that the settings in force are those before. Answers
// 0, a key's Win32 code or the failing device's answer (any but 0), and
// says in *byDevice which of the two it is; -4437, an ISIS status as a
// device's, with nothing read while a scan runs. Nothing while a save or
// restore runs.
LONG SDK_DRIVERC::RestorePreference(const char *name, bool *byDevice)
{
    DadLogScopeC log("SDK_DRIVERC::RestorePreference()", "SDK_DRIVERC::RestorePreference(%s) start",
                     name ? name : "(null)");
    bool unasked = false;
    bool &device = byDevice ? *byDevice : unasked;
    device = false;
    if (!name || strcmp(name, " ") == 0 || g_pAccess) {
        log.End();
        return 0;
    }
    if (!valid_name(name))
        return ERROR_INVALID_NAME;
    if (LONG busy = driver_tags::UserPreferenceC::Busy(*this, false)) {
        device = true;
        return busy;
    }
    // Without the feeder's values kept nothing could be put back.
    if (LONG status = DAD_LOG_FAILED(DadUnit::TagSaveValue(m_feeder.Get(), 0))) {
        device = true;
        return status;
    }
    TagSaveValue(0);
    bool atStore = false;
    if (LONG status = SDKGuard([&] { return restore_halves(*this, name, atStore); })) {
        TagRestoreValue(0);
        DAD_LOG_FAILED(DadUnit::TagRestoreValue(m_feeder.Get(), 0));
        log.End("SDK_DRIVERC::RestorePreference() end %ld, put back", long(status));
        device = !atStore;
        return status;
    }
    TagFlushValue(0);
    DAD_LOG_FAILED(DadUnit::TagFlushValue(m_feeder.Get(), 0));
    log.End();
    return 0;
}

// The feeder side first, then the flatbed's. Both keys are opened (made
// when missing) before anything is written, and what they held is kept: a
// failed write, or a device's save that fails part-way, ends the save with
// its code or status and puts the stored preference back as it was (a new
// one goes again). Values that a save does not write stay under the keys.
// Answers 0, a key's Win32 code or the failing device's own answer; -4437
// with nothing written while a scan runs.
LONG SDK_DRIVERC::SavePreference(const char *name)
{
    DadLogScopeC log("SDK_DRIVERC::SavePreference()", "SDK_DRIVERC::SavePreference(%s) start", name ? name : "(null)");
    if (!valid_name(name))
        return ERROR_INVALID_NAME;
    if (g_pAccess)
        return ERROR_BUSY;
    if (LONG busy = driver_tags::UserPreferenceC::Busy(*this, false))
        return busy;
    char list[MAX_PATH + 64] = {0};
    driver_tags::UserPreferenceC::ListKeyPath(*this, list, sizeof list);
    const std::string preference = std::string(list) + "\\" + name;
    bool existed = false;
    {
        RegistryAccess probe;
        existed = probe.open(HKEY_CURRENT_USER, KEY_READ, preference.c_str(), false) == 0;
    }
    struct DeviceKeyC {
        const char *device;
        RegistryAccess key;
        bool created;
        std::vector<RegistryAccess::Value> before;
    };
    DeviceKeyC keys[] = {{"feeder", {}, false, {}}, {"flatbed", {}, false, {}}};
    // Back as it was: a new preference goes, a new device key goes, a kept
    // one takes its old values again.
    auto put_back = [&] {
        for (DeviceKeyC &k : keys)
            if (k.key.is_open() && !k.created)
                DAD_LOG_FAILED(LONG(k.key.replace_values(k.before)));
        for (DeviceKeyC &k : keys)
            k.key.close();
        RegistryAccess parent;
        const std::string &from = existed ? preference : std::string(list);
        if (parent.open(HKEY_CURRENT_USER, KEY_READ | KEY_WRITE, from.c_str(), true) != 0)
            return;
        if (!existed)
            DAD_LOG_FAILED(LONG(parent.delete_tree(name)));
        else
            for (DeviceKeyC &k : keys)
                if (k.created)
                    DAD_LOG_FAILED(LONG(parent.delete_tree(k.device)));
    };
    for (DeviceKeyC &k : keys) {
        const std::string path = preference + "\\" + k.device;
        HRESULT code = k.key.open(HKEY_CURRENT_USER, KEY_READ | KEY_WRITE, path.c_str(), true, &k.created);
        if (!code && !k.created)
            code = k.key.values(&k.before);
        if (code) {
            put_back();
            return win32_error(code);
        }
    }
    for (DeviceKeyC &k : keys) {
        LONG status = 0, error = 0;
        {
            AccessScopeC access(k.key);
            if (strcmp(k.device, "feeder") == 0)
                status =
                    DadUnit::TagSaveFileEx(m_feeder.Get(), PrefWriteProfileString, const_cast<char *>(kProfileFile));
            else
                status = SDKGuard([&] {
                    TagSaveFileEx(PrefWriteProfileString, const_cast<char *>(kProfileFile));
                    return LONG(0);
                });
            error = g_pendingError;
            g_pendingError = 0;
        }
        // A device that answers anything but 0 (an ISIS status, an HRESULT
        // or a positive answer) did not write all its values: it fails the
        // save as a write that failed does.
        if (status)
            DAD_LOG_ERROR(status);
        if (!error)
            error = status;
        if (error) {
            put_back();
            return error;
        }
    }
    log.End();
    return 0;
}

// Answers 0 or a Win32 code; -4437 with nothing deleted while a scan runs.
LONG SDK_DRIVERC::DeletePreference(const char *name)
{
    DadLogScopeC log("SDK_DRIVERC::DeletePreference()", "SDK_DRIVERC::DeletePreference(%s) start",
                     name ? name : "(null)");
    if (!valid_name(name))
        return ERROR_INVALID_NAME;
    if (LONG busy = driver_tags::UserPreferenceC::Busy(*this, false))
        return busy;
    char path[MAX_PATH + 64] = {0};
    driver_tags::UserPreferenceC::ListKeyPath(*this, path, sizeof path);
    RegistryAccess list;
    if (HRESULT code = list.open(HKEY_CURRENT_USER, KEY_WRITE, path, true))
        return win32_error(code);
    if (HRESULT code = list.delete_tree(name))
        return win32_error(code);
    log.End();
    return 0;
}
