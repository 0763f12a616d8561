// The plain helpers' bodies: folders and files, logs, registry guards,
// window texts, module loading and sequences.
#include "ini_fixture.h"
#include "loaded_module.h"
#include "log_lines.h"
#include "pix_args.h"
#include "pixip.h"
#include "registry_guard.h"
#include "sequence.h"
#include "window_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

// ---- folders and files ----

std::string temp_folder()
{
    char dir[MAX_PATH] = {0};
    // GetTempPathA leaves a trailing backslash, so a file name can be appended directly;
    // program_folder's result has none.
    GetTempPathA(MAX_PATH, dir);
    return dir;
}

std::string program_folder()
{
    // A null module means the running program itself.
    std::string path = module_path(nullptr);
    // Cuts at the last separator of either kind and drops it. A path without one comes back whole,
    // because substr then gets npos.
    return path.substr(0, path.find_last_of("\\/"));
}

std::string system_path(const char *file)
{
    char folder[MAX_PATH] = {0};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + file;
}

std::string module_path(HMODULE module)
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

std::string read_file(const std::string &path)
{
    // Binary mode keeps each CR LF pair intact, which DriverLogLines searches for. A file that
    // can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        // The file was read in binary, so getline leaves the CR of a CR LF ending on the line;
        // lines that end in LF alone pass unchanged.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::map<std::string, std::string> ini_entries(const std::string &path)
{
    std::map<std::string, std::string> entries;
    std::string section;
    for (const std::string &line : read_lines(path)) {
        if (!line.empty() && line[0] == '[') {
            // For "[Scan]" the bracket is at 5, so four characters from position 1 give "Scan".
            // Without a closing bracket the rest of the line is taken.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // Only the first equals sign splits: "Path=a=b" under [Scan] becomes "Scan/Path" with the
        // text "a=b". Nothing is trimmed, and a repeated key keeps its last text.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            entries[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

// ---- logs ----

std::vector<std::string> DriverLogLines(const std::string &path)
{
    // Matches the time stamp and thread number that lead an entry, so logs of different runs
    // compare equal. Static, so the pattern is compiled once.
    static const std::regex header(
        R"(^\d{4}/[ \d]\d/[ \d]\d [ \d]\d:\d\d:\d\d\.\d\d\d   Thread ID\([ 0-9A-F]{8}\) : )");
    std::vector<std::string> out;
    std::string content = read_file(path);
    size_t pos = 0;
    // A line break opens an entry here rather than closing it. "\r\nA\r\nB" gives "A" and "B";
    // text before the first break is dropped, and a break at the very end adds an empty entry.
    while ((pos = content.find("\r\n", pos)) != std::string::npos) {
        size_t next = content.find("\r\n", pos + 2);
        std::string entry = content.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        out.push_back(std::regex_replace(entry, header, ""));
        // Steps over this break only, so that the next search finds the one that ended the entry.
        pos += 2;
    }
    return out;
}

std::vector<std::string> trace_lines(const std::string &path)
{
    std::vector<std::string> out;
    for (const std::string &line : read_lines(path))
        out.push_back(trace_message(line));
    return out;
}

int find_containing(const std::vector<std::string> &entries, const std::string &text, size_t from)
{
    // A start at or past the end skips the loop and gives -1.
    for (size_t i = from; i < entries.size(); ++i)
        if (entries[i].find(text) != std::string::npos)
            return int(i);
    return -1;
}

int index_of(const std::vector<std::string> &entries, const std::string &text, int from)
{
    // A negative start counts as 0, so a search can start from one more than an earlier result
    // even when that was -1. Unlike find_containing, the whole entry must be equal.
    for (int i = std::max(from, 0); i < int(entries.size()); ++i)
        if (entries[size_t(i)] == text)
            return i;
    return -1;
}

// ---- registry ----

RegistryValueGuard::RegistryValueGuard(HKEY root, const char *key, const char *value)
    : m_root(root), m_key(key), m_name(value ? value : ""), m_hasName(value)
{
    HKEY h = nullptr;
    // No key means no value to save, so the constructor stops here.
    if (RegOpenKeyExA(m_root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    // The first query only asks for the size; the second fills the buffer, and m_existed is true
    // only when that one succeeds too.
    if (RegQueryValueExA(h, name(), nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
        m_data.resize(size);
        m_existed = RegQueryValueExA(h, name(), nullptr, &m_type, m_data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(h);
}

// Puts back the saved bytes under their saved type, or deletes the value if there was none. A key
// that write() had to create stays behind.
RegistryValueGuard::~RegistryValueGuard()
{
    if (m_existed)
        write(m_type, m_data.data(), DWORD(m_data.size()));
    else
        remove();
}

void RegistryValueGuard::write(DWORD type, const BYTE *data, DWORD size) const
{
    HKEY h = nullptr;
    // Creates the key when it is missing, so a test can set a value under a key that doesn't exist
    // yet. A failure is silent and leaves the registry as it was.
    if (RegCreateKeyExA(m_root, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
        return;
    RegSetValueExA(h, name(), 0, type, data, size);
    RegCloseKey(h);
}

void RegistryValueGuard::set(const std::string &text, DWORD type) const
{
    // The size includes the terminating zero, as registry strings expect: "ab" is written as 3
    // bytes.
    write(type, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
}

void RegistryValueGuard::set_dword(DWORD value) const
{
    write(REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

void RegistryValueGuard::remove() const
{
    HKEY h = nullptr;
    // Opens rather than creates, so removing a value never adds its key.
    if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_WRITE, &h))
        return;
    RegDeleteValueA(h, name());
    RegCloseKey(h);
}

// ---- windows ----

std::string text_of(HWND window)
{
    // Holds 4095 characters and the zero; longer window texts are cut.
    char text[4096] = {0};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// ---- the installed module ----

std::string installed_file(const char *name)
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\twain_32\\DE550\\" + name;
}

std::string isis_file(const char *name)
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" PIXIP_FOLDER "\\" + name;
}

LONG ModuleDriver::create()
{
    // The first slot passes the entry point's address in a DWORD, and the third receives the
    // driver's block.
    DWORD record[4] = {DWORD(reinterpret_cast<UINT_PTR>(pixMain)), 0, 0, 0};
    LONG status = pixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record));
    // The block stays null after a failure, so end() then sends nothing.
    block = status == 0 ? reinterpret_cast<LPVOID>(record[2]) : nullptr;
    return status;
}

void ModuleDriver::end()
{
    if (block)
        pixMain(block, PIX_DRV_EDRIVER, 0, 0);
    // Cleared so that a second end() does not end the same driver twice.
    block = nullptr;
}

LONG StartedModule::get_long(WORD tag)
{
    // Preset to -1, which is returned when the call fails without writing; the test goes on after
    // the failed expectation.
    LONG value = -1;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag, ptr(&value)), 0) << "tag " << tag;
    return value;
}

std::pair<LONG, LONG> StartedModule::get_rational(WORD tag)
{
    // Returned as the two stored numbers, undivided, so a test compares them exactly.
    LONG pair[2] = {0, 0};
    EXPECT_EQ(call(PIX_TAG_GET_RATIONAL, tag, ptr(pair)), 0) << "tag " << tag;
    return {pair[0], pair[1]};
}

std::string StartedModule::get_ascii(WORD tag)
{
    char text[256] = {0};
    // Passes 255 as the length, which keeps the last byte of the buffer zero.
    EXPECT_EQ(call(PIX_TAG_GET_ASCII, tag_arg(tag, sizeof text - 1), ptr(text)), 0) << "tag " << tag;
    return text;
}

void StartedModule::set_long(WORD tag, LONG value)
{
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag, value), 0) << "tag " << tag;
}

// ---- sequences ----

std::string joined(const std::vector<std::string> &entries)
{
    std::string s;
    for (const std::string &e : entries)
        s += "  " + e + "\n";
    return s;
}

::testing::AssertionResult same_sequence(const std::vector<std::string> &actual,
                                         const std::vector<std::string> &expected)
{
    // Order and repeats count, not just the set of entries.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual:\n" << joined(actual) << "expected:\n" << joined(expected);
}
