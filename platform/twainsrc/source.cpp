// DE550.ds.org stand-in: the scanner's own TWAIN data source as far as the
// proxy in front of it is concerned. It answers its identity and the
// triplets of a TWAIN session from a table, and journals every DS_Entry
// call with its arguments so that tests can see what reached it.
#include <windows.h>

#include <cstring>
#include <vector>

#include "dsorg_hooks.h"
#include "lock.h"
#include "module_runtime.h"

namespace {

// One answer: bytes written into pData, then the return code.
struct Reply {
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    TW_UINT16 rc;
    std::vector<BYTE> bytes;
};

constexpr size_t kJournalMax = 65536; // entries kept; later calls are not journalled

void copy_text(TW_STR32 &dst, const char *src) { lstrcpynA(dst, src, int(sizeof dst)); }

TW_IDENTITY builtin_identity()
{
    TW_IDENTITY id;
    memset(&id, 0, sizeof id);
    id.Id = 0;
    id.Version.MajorNum = 2;
    id.Version.MinorNum = 1;
    id.Version.Language = TWLG_ENGLISH_USA;
    id.Version.Country = TWCY_USA;
    copy_text(id.Version.Info, "2.1.0 simulated");
    id.ProtocolMajor = 2;
    id.ProtocolMinor = 1;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copy_text(id.Manufacturer, "Dezode Electronics Inc.");
    copy_text(id.ProductFamily, "QJ Series");
    copy_text(id.ProductName, "Dezode QJ-5");
    return id;
}

// The session triplets a source accepts; everything else fails.
std::vector<Reply> builtin_replies()
{
    TW_IDENTITY id = builtin_identity();
    const BYTE *raw = reinterpret_cast<const BYTE *>(&id);
    return {
        {DG_CONTROL, DAT_IDENTITY, MSG_GET, TWRC_SUCCESS, std::vector<BYTE>(raw, raw + sizeof id)},
        {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_SUCCESS, {}},
        {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_SUCCESS, {}},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_SUCCESS, {}},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, TWRC_SUCCESS, {}},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_SUCCESS, {}},
    };
}

struct Source {
    // Guarded by lock: a Win32 one, as the stand-in is loaded and unloaded
    // with the proxy and links no winpthreads.
    SDKCriticalSectionC lock;
    std::vector<Reply> replies = builtin_replies();
    std::vector<std::string> journal;

    Reply *find(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg)
    {
        for (Reply &r : replies)
            if (r.dg == dg && r.dat == dat && r.msg == msg)
                return &r;
        return nullptr;
    }
    // Adds or replaces the answer of a triplet. Needs lock.
    void set(Reply reply)
    {
        if (Reply *r = find(reply.dg, reply.dat, reply.msg))
            *r = std::move(reply);
        else
            replies.push_back(std::move(reply));
    }
};

Source &source()
{
    static Source s;
    return s;
}

} // namespace

extern "C" {

TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    try {
        Source &s = source();
        SDKLockGuardC g(s.lock);
        if (s.journal.size() < kJournalMax)
            s.journal.push_back(DsOrgJournalEntry(origin, dg, dat, msg, data));
        const Reply *r = s.find(dg, dat, msg);
        if (!r)
            return TWRC_FAILURE;
        if (!r->bytes.empty()) {
            if (!data)
                return TWRC_FAILURE;
            memcpy(data, r->bytes.data(), r->bytes.size());
        }
        return r->rc;
    } catch (...) {
        return TWRC_FAILURE;
    }
}

void WINAPI DsOrgTestReset(void)
{
    Source &s = source();
    SDKLockGuardC g(s.lock);
    s.replies = builtin_replies();
    s.journal.clear();
}

void WINAPI DsOrgTestSetIdentity(const TW_IDENTITY *identity)
{
    TW_IDENTITY id = identity ? *identity : builtin_identity();
    const BYTE *raw = reinterpret_cast<const BYTE *>(&id);
    Source &s = source();
    SDKLockGuardC g(s.lock);
    s.set({DG_CONTROL, DAT_IDENTITY, MSG_GET, TWRC_SUCCESS, std::vector<BYTE>(raw, raw + sizeof id)});
}

void WINAPI DsOrgTestSetReply(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc, const void *bytes,
                              LONG size)
{
    const BYTE *raw = static_cast<const BYTE *>(bytes);
    Reply reply{dg, dat, msg, rc, {}};
    if (raw && size > 0)
        reply.bytes.assign(raw, raw + size);
    Source &s = source();
    SDKLockGuardC g(s.lock);
    s.set(std::move(reply));
}

LONG WINAPI DsOrgTestJournal(LONG index, LPSTR buffer, LONG size)
{
    Source &s = source();
    SDKLockGuardC g(s.lock);
    if (buffer && size > 0) {
        const char *text = index >= 0 && size_t(index) < s.journal.size() ? s.journal[index].c_str() : "";
        lstrcpynA(buffer, text, size);
    }
    return LONG(s.journal.size());
}

void WINAPI DsOrgTestClearJournal(void)
{
    Source &s = source();
    SDKLockGuardC g(s.lock);
    s.journal.clear();
}

} // extern "C"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
