// Private parts of DE550.ds, the TWAIN identity proxy: its trace log, its
// settings and paths, and the call into the scanner-control library.
#pragma once

#include <windows.h>

#include <cstring>

#include "scanner_info.h"
#include "twain.h"

// ---- texts ----------------------------------------------------------------

// Bounded copy of a fixed field that need not be terminated: at most N
// bytes of `src`, always terminated in `dst` (which has room for M - 1).
template <size_t M, size_t N> void text_copy(char (&dst)[M], const char (&src)[N])
{
    size_t n = strnlen(src, N);
    if (n > M - 1)
        n = M - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// ---- trace log (trace.cpp) ------------------------------------------------

// One trace entry (at most 1024 characters): always to the debugger output,
// and appended to TitleSwap.log in the temporary folder while the log is on.
// Failures are silent. Any thread.
void write_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The file log switch. Called from DllMain only (attach and detach).
bool trace_log_is_on();
void trace_log_on();
void trace_log_off();

// ---- settings and paths (settings.cpp) ------------------------------------

// The held settings key HKCU "Software\Dezode Electronics Inc.\TitleSwap",
// opened read-only; empty when absent. Closed by its destructor (close_key).
class SettingsKey {
public:
    SettingsKey() = default;
    explicit SettingsKey(HKEY key) : m_key(key) {}
    ~SettingsKey() { close_key(); }
    SettingsKey(SettingsKey &&other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    SettingsKey &operator=(SettingsKey &&other) noexcept;
    SettingsKey(const SettingsKey &) = delete;
    SettingsKey &operator=(const SettingsKey &) = delete;

    HKEY get() const { return m_key; }
    void close_key();

private:
    HKEY m_key = nullptr;
};

SettingsKey open_settings_key();
// The 32-bit value "writelog"; 0 when the key or the value is missing or
// is not a 32-bit value.
DWORD read_writelog(const SettingsKey &key);

// "ProgramFilesDir" of HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion"
// into `buffer` (*size bytes in, the text's length out). Answers 0 or a
// Windows error: the key or value missing, a value that is not REG_SZ, or
// one that does not fit.
LONG get_program_files_dir(char *buffer, DWORD *size);

// The maker's folder: the program files folder + "\Dezode Electronics\".
LONG get_maker_folder(char (&path)[MAX_PATH]);

// A file below the maker's folder (`relative` such as "DE550\DOV.dll").
// Answers 0 or a Windows error; a path that would not fit MAX_PATH answers
// ERROR_FILENAME_EXCED_RANGE and leaves `path` empty.
LONG get_maker_file(char (&path)[MAX_PATH], const char *relative);

// HRESULT of a Windows error; E_FAIL when a failed call left no error.
HRESULT hresult_from_error(DWORD error);

// The "Dov_Simulation" switch of section "DE550" in setscan.ini.
bool simulation_switch();

// Fills `info` (size word preset) through GetScannerInformation of the
// installed DOV.dll. Answers its HRESULT, or the HRESULT of the Windows
// error when the library or the export cannot be found. The library stays
// loaded, with one reference however many calls there are, until
// release_scanner_library.
HRESULT GetScannerInfo(SCANNER_INFO *info);
// Drops that reference (`exiting`: the loader frees the library itself).
void release_scanner_library(bool exiting);
