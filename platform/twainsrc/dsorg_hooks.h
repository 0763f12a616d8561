// Test hooks of DE550.ds.org, the stand-in for the scanner's own TWAIN data
// source. The proxy never calls these; tests set the source's answers and
// read its journal of DS_Entry calls through them.
//
// DsOrgHooks loads the source by full path (by default its installed path
// in the maker's folder, the file DE550.ds loads) and keeps it loaded, so
// that its answers and journal live as long as the DsOrgHooks object.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dov_hooks.h"
#include "twain.h"

// The installed source: beside the scanner-control library in the maker's folder.
inline std::string DsOrgInstalledPath()
{
    std::string dov = DovInstalledPath();
    if (dov.empty())
        return dov;
    return dov.substr(0, dov.size() - strlen(DOV_MODULE_NAME)) + DSORG_MODULE_NAME;
}

extern "C" {
// Back to the state after loading: built-in identity and answers, empty journal.
typedef void(WINAPI *DSORGTESTRESETPROC)(void);
// The identity that DG_CONTROL/DAT_IDENTITY/MSG_GET writes, copied byte for
// byte (its texts need not be terminated); null restores the built-in one.
typedef void(WINAPI *DSORGTESTSETIDENTITYPROC)(const TW_IDENTITY *identity);
// Answer of one triplet: `size` bytes copied into pData (when pData is not
// null), then `rc` returned. Replaces a built-in or earlier answer.
typedef void(WINAPI *DSORGTESTSETREPLYPROC)(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc,
                                             const void *bytes, LONG size);
// Number of journal entries; copies entry `index` into buffer ("" when absent).
typedef LONG(WINAPI *DSORGTESTJOURNALPROC)(LONG index, LPSTR buffer, LONG size);
typedef void(WINAPI *DSORGTESTCLEARJOURNALPROC)(void);
}

// The journal entry of one DS_Entry call: its five arguments as they arrived.
inline std::string DsOrgJournalEntry(const void *origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                     const void *data)
{
    char text[128];
    snprintf(text, sizeof text, "DS_Entry origin=%p DG=0x%lx DAT=0x%04x MSG=0x%04x data=%p", origin,
             static_cast<unsigned long>(dg), unsigned(dat), unsigned(msg), data);
    return text;
}

class DsOrgHooks {
public:
    explicit DsOrgHooks(const std::string &path = DsOrgInstalledPath()) : module_(LoadLibraryA(path.c_str()))
    {
        bind(reset, "DsOrgTestReset");
        bind(setIdentity, "DsOrgTestSetIdentity");
        bind(setReply, "DsOrgTestSetReply");
        bind(journal, "DsOrgTestJournal");
        bind(clearJournal, "DsOrgTestClearJournal");
    }
    ~DsOrgHooks()
    {
        if (module_)
            FreeLibrary(module_);
    }
    DsOrgHooks(const DsOrgHooks &) = delete;
    DsOrgHooks &operator=(const DsOrgHooks &) = delete;

    bool ok() const { return module_ && reset && setIdentity && setReply && journal && clearJournal; }
    HMODULE module() const { return module_; }

    std::string entry(LONG index) const
    {
        char text[256] = {0};
        journal(index, text, sizeof text);
        return text;
    }
    LONG entries() const { return journal(0, nullptr, 0); }

    DSORGTESTRESETPROC reset = nullptr;
    DSORGTESTSETIDENTITYPROC setIdentity = nullptr;
    DSORGTESTSETREPLYPROC setReply = nullptr;
    DSORGTESTJOURNALPROC journal = nullptr;
    DSORGTESTCLEARJOURNALPROC clearJournal = nullptr;

private:
    template <class F> void bind(F &f, const char *name)
    {
        f = module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    }
    HMODULE module_;
};
