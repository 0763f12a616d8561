// Tag profile files: every savable tag written to or read from a store
// through a writer or reader callback, each tag with all its versions.

#include "profile_files.h"

#include "driver_base.h"
#include "ini_file.h"
#include "raise.h"
#include "scope.h"
#include "tag_base.h"
#include "trace.h"
#include "version_iter.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr size_t kSectionSize = 128;   // sections hold at most 127 characters
constexpr size_t kUserTextSize = 129;  // at most 128 characters of a file name are traced

// The section of the plain save and restore messages, for their length, on
// the thread that runs them (two drivers may save at once on two threads).
thread_local const char *g_currentSection = nullptr;

const char *ini_section(const char *given)
{
    const char *current = g_currentSection;
    return current ? current : given;
}

const char *ini_file(LPVOID user) { return user ? static_cast<const char *>(user) : SDK_SETSCAN_INI; }

// The user value for the trace: the file name when the framework's own INI
// callback is used, else an opaque value shown as a pointer.
void describe_user(bool ownCallback, LPVOID user, char *text, size_t size)
{
    if (!user)
        SDKSafeStrCpy(text, "null", size);
    else if (ownCallback)
        SDKSafeStrCpy(text, static_cast<const char *>(user), size);
    else
        snprintf(text, size, "%p", user);
}

// A given section must be named: keys of an empty one would land before the
// file's first section. Null means the model's section.
void check_section(const char *section)
{
    if (section && !*section) {
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "profile file with an empty section; throwing PIX_ERR_BAD_PARAMETER");
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
}

} // namespace

LONG WINAPI SDKIniProfileWriter(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user)
{
    try {
        return SDKIniWriteString(ini_section(section), key, value, ini_file(user)) ? 0 : LONG(PIX_ERR_PROFILE_WRITE);
    } catch (const std::bad_alloc &) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

LONG WINAPI SDKIniProfileReader(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, LONG size, LPVOID user)
{
    if (!buffer || size <= 0)
        return 0;
    return LONG(SDKIniReadString(ini_section(section), key, defaultText, buffer, DWORD(size), ini_file(user)));
}

SDKIniSectionScopeC::SDKIniSectionScopeC(const char *section) : m_outer(g_currentSection)
{
    g_currentSection = section;
}

SDKIniSectionScopeC::~SDKIniSectionScopeC() { g_currentSection = m_outer; }

void SDKRefuseSettingsWhileScanning(const SDKDriverBaseC &driver)
{
    if (!driver.m_scanRunning)
        return;
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "settings while the scan runs: refused, throwing PIX_ERR_DEVICE_BUSY");
    SDKRaise(PIX_ERR_DEVICE_BUSY);
}

void SDKDriverBaseC::GetModelSection(char *buffer, size_t size)
{
    SDKTagBaseC *scannerId = FindTagNE(ISIS_TAG_SCANNER_ID);
    if (!scannerId)
        scannerId = FindTagByNameNE("ScannerID");
    std::string section = std::string(m_moduleName) + "-" + (scannerId ? scannerId->GetAscii() : "");
    SDKSafeStrCpy(buffer, section.c_str(), size < kSectionSize ? size : kSectionSize);
}

void SDKDriverBaseC::TagSaveFile(const char *section, const char *file)
{
    char text[kSectionSize];
    check_section(section);
    if (section)
        SDKSafeStrCpy(text, section, sizeof text);
    else
        GetModelSection(text, sizeof text);
    SDKIniSectionScopeC current(text);
    TagSaveFileEx(SDKIniProfileWriter, const_cast<char *>(file));
}

void SDKDriverBaseC::TagRestoreFile(const char *section, const char *file)
{
    char text[kSectionSize];
    check_section(section);
    if (section)
        SDKSafeStrCpy(text, section, sizeof text);
    else
        GetModelSection(text, sizeof text);
    SDKIniSectionScopeC current(text);
    TagRestoreFileEx(SDKIniProfileReader, const_cast<char *>(file));
}

namespace {

// Walks the versions of every saved tag with the model's section, the
// driver in bulk loading; `what` heads the trace line.
template <typename Step>
void walk_saved_tags(SDKDriverBaseC &d, const char *what, bool ownCallback, LPVOID user, Step step)
{
    char model[kSectionSize];
    d.GetModelSection(model, sizeof model);
    SDKBulkLoadingScopeC bulk(&d);
    char who[kUserTextSize];
    describe_user(ownCallback, user, who, sizeof who);
    const char *current = g_currentSection;
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "%s (%s) section=[%s]\n", what, who, current ? current : "null");
    for (LONG i = 0; i < d.GetTagCount(); ++i) {
        SDKTagBaseC *tag = d.GetTagEntry(i).tag;
        if (!tag->IsSaved())
            continue;
        SDKTagVersionIterC walk(tag, -1);
        step(walk, model);
    }
}

} // namespace

void SDKDriverBaseC::TagSaveFileEx(PIXPROFILEWRITER writer, LPVOID user)
{
    if (!writer)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    walk_saved_tags(*this, "TagSaveFileEx:", writer == SDKIniProfileWriter, user,
                    [&](SDKTagVersionIterC &walk, const char *model) { walk.WriteProfile(writer, model, user); });
}

void SDKDriverBaseC::TagRestoreFileEx(PIXPROFILEREADER reader, LPVOID user)
{
    if (!reader)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    walk_saved_tags(*this, "TagRestoreFileEx", reader == SDKIniProfileReader, user,
                    [&](SDKTagVersionIterC &walk, const char *model) { walk.ReadProfile(reader, model, user); });
}
