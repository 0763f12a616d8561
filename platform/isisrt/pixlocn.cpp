// Stand-in for PIXLOCN.dll, the ISIS localisation library. Texts are
// translated from a table that tests fill or that a language file loads;
// without a translation the lookup answers null and the caller keeps English.
//
// A label ending in "~" and a model word has a built-in entry without that
// ending, as the run time offers it.
//
// Language file format (ordinal 62): one "english<TAB>translation" pair per
// line, "#" starts a comment line. Relative names are taken from the folder
// of this library.

#define PIXRT_API
#define PIXRT_HOOK_API
#include "isis_runtime.h"
#include "isisrt_hooks.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <map>
#include <string>
#include <vector>

namespace {

struct State {
    SDKCriticalSectionC lock;
    std::map<std::string, std::string> translations;
    std::map<std::string, std::string> wideTexts; // untranslated wide texts, kept for copying
    std::map<std::string, std::string> builtIn;   // model-word labels without their ending
    LONG languageId = 1033;
    LONG locale = 0;
    LONG lookups = 0;
    CappedJournalT<std::string> contexts;
    std::string loadedFile;
};

State &state()
{
    static State s;
    return s;
}

HMODULE self_module()
{
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&self_module), &m);
    return m;
}

// The whole file through the system's own reads (the module links no
// C++ streams).
bool read_file(const std::string &path, std::string &text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return ok;
}

std::string resolve_path(const char *file)
{
    std::string name(file);
    bool absolute = name.size() > 1 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
    if (absolute)
        return name;
    char dir[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(self_module(), dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return name;
    std::string folder(dir, n);
    size_t slash = folder.find_last_of("\\/");
    return folder.substr(0, slash + 1) + name;
}

void copy_text(const std::string &text, LPSTR buffer, LONG size)
{
    if (!buffer || size <= 0)
        return;
    size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

LPVOID lookup(const std::string &english, LONG *length)
{
    SDKLockGuardC g(state().lock);
    ++state().lookups;
    auto it = state().translations.find(english);
    if (it == state().translations.end()) {
        // A label that ends in "~" and a model word ("&Mode :~DE550") has a
        // built-in entry: the label without that ending.
        size_t tilde = english.rfind('~');
        if (tilde != std::string::npos && tilde + 1 < english.size() &&
            english.find_first_of(" \t", tilde) == std::string::npos) {
            std::string &entry = state().builtIn[english];
            entry = english.substr(0, tilde);
            if (length)
                *length = LONG(entry.size() + 1);
            return &entry;
        }
        if (length)
            *length = LONG(english.size() + 1);
        return nullptr;
    }
    if (length)
        *length = LONG(it->second.size() + 1);
    return const_cast<std::string *>(&it->second);
}

} // namespace

extern "C" {

LONG WINAPI PixLocSetLocale(LONG locale)
{
    SDKLockGuardC g(state().lock);
    state().locale = locale;
    return 0;
}

LONG WINAPI PixLocLanguageId(void)
{
    SDKLockGuardC g(state().lock);
    return state().languageId;
}

LONG WINAPI PixLocLoadFile(LPCSTR file)
{
    if (!file || !*file)
        return -4501;
    std::string path = resolve_path(file);
    {
        SDKLockGuardC g(state().lock);
        state().loadedFile = file;
    }
    std::string text;
    if (!read_file(path, text))
        return -4433;
    SDKLockGuardC g(state().lock);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        state().translations[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return 0;
}

LPVOID WINAPI PixLocLookup(LPCSTR english, LONG *length)
{
    if (!english) {
        if (length)
            *length = 1;
        return nullptr;
    }
    return lookup(english, length);
}

LPVOID WINAPI PixLocLookupWide(LPCWSTR english, LONG *length)
{
    if (!english) {
        if (length)
            *length = 1;
        return nullptr;
    }
    int n = WideCharToMultiByte(CP_ACP, 0, english, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, english, -1, &narrow[0], n, nullptr, nullptr);
    narrow.resize(strlen(narrow.c_str()));
    LPVOID ref = lookup(narrow, length);
    if (ref)
        return ref;
    // The wide text has no translation: answer its narrow form so the caller
    // can still copy it out.
    SDKLockGuardC g(state().lock);
    auto &kept = state().wideTexts[narrow];
    kept = narrow;
    if (length)
        *length = LONG(kept.size() + 1);
    return &kept;
}

LONG WINAPI PixLocCopy(LPSTR dest, LPVOID reference, LONG length)
{
    if (!dest || !reference || length <= 0)
        return -4501;
    SDKLockGuardC g(state().lock);
    copy_text(*static_cast<std::string *>(reference), dest, length);
    return 0;
}

LONG WINAPI PixLocDialog(HWND dialog)
{
    if (!dialog)
        return -4501;
    char text[512];
    auto translate = [](HWND w, char *buf, int size) {
        if (GetWindowTextA(w, buf, size) <= 0)
            return;
        LONG len = 0;
        LPVOID ref = PixLocLookup(buf, &len);
        if (!ref)
            return;
        std::string out(size_t(len), '\0');
        PixLocCopy(&out[0], ref, len);
        SetWindowTextA(w, out.c_str());
    };
    translate(dialog, text, sizeof text);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        translate(child, text, sizeof text);
    return 0;
}

LONG WINAPI PixLocSetContext(LPCSTR context)
{
    SDKLockGuardC g(state().lock);
    state().contexts.push_back(context ? context : "");
    return 0;
}

// ---- test hooks ----

void WINAPI PixLocTestReset(void)
{
    SDKLockGuardC g(state().lock);
    state().translations.clear();
    state().wideTexts.clear();
    state().languageId = 1033;
    state().locale = 0;
    state().lookups = 0;
    state().contexts.clear();
    state().loadedFile.clear();
}

void WINAPI PixLocTestSetTranslation(LPCSTR english, LPCSTR translated)
{
    if (!english)
        return;
    SDKLockGuardC g(state().lock);
    if (translated)
        state().translations[english] = translated;
    else
        state().translations.erase(english);
}

void WINAPI PixLocTestSetLanguageId(LONG id)
{
    SDKLockGuardC g(state().lock);
    state().languageId = id;
}

LONG WINAPI PixLocTestContexts(LONG index, LPSTR buffer, LONG size)
{
    SDKLockGuardC g(state().lock);
    LONG count = LONG(state().contexts.size());
    if (index >= 0 && index < count)
        copy_text(state().contexts[size_t(index)], buffer, size);
    return count;
}

LONG WINAPI PixLocTestContextsDropped(void)
{
    SDKLockGuardC g(state().lock);
    return LONG(state().contexts.dropped());
}

LONG WINAPI PixLocTestLookups(void)
{
    SDKLockGuardC g(state().lock);
    return state().lookups;
}

LONG WINAPI PixLocTestLocale(void)
{
    SDKLockGuardC g(state().lock);
    return state().locale;
}

LONG WINAPI PixLocTestLoadedFile(LPSTR buffer, LONG size)
{
    SDKLockGuardC g(state().lock);
    copy_text(state().loadedFile, buffer, size);
    return LONG(state().loadedFile.size());
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
