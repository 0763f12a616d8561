// DE550.ds as a source manager sees it: its exports, every call passed to
// DE550.ds.org unchanged with its answer, and the tracked TWAIN state.
#include "proxy_fixture.h"

namespace {

// Every case starts with the proxy loaded and its state at 0.
class Forward : public ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the load would run on a half-prepared fixture.
        if (!HasFatalFailure())
            load();
    }

    TW_IDENTITY app = sample_identity(); // the calling application
};

TEST_F(Forward, ExportsTwoEntriesAtOrdinalsOneAndFifty)
{
    HMODULE m = proxy->module();
    // Both lookups, by ordinal and through the fixture's pointers, must end at the same address.
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(m, MAKEINTRESOURCEA(1))),
              reinterpret_cast<void *>(proxy->entry));
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(m, MAKEINTRESOURCEA(50))),
              reinterpret_cast<void *>(proxy->state));
    for (WORD ordinal = 2; ordinal < 50; ++ordinal) {
        SCOPED_TRACE(ordinal);
        EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)), nullptr);
    }
    // The export name must be plain. A 32-bit __stdcall function with these five arguments takes 5
    // * 4 = 20 bytes of stack, so a build without a module definition for the name would export a
    // form with "@20".
    EXPECT_EQ(GetProcAddress(m, "DS_Entry@20"), nullptr);
    EXPECT_EQ(GetProcAddress(m, "_DS_Entry@20"), nullptr);

    // 50 slots from ordinal 1, two of them named.
    auto *base = reinterpret_cast<const BYTE *>(m);
    // A module handle is the address the image is mapped at, so the relative addresses in its
    // headers can be added to it directly.
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    // The 32-bit header layout is assumed; in a 64-bit image the data directories lie at other
    // offsets.
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    EXPECT_EQ(exports->Base, 1u);
    // Counts the slots of the address table, gaps included: ordinals 1 to 50 need 50 slots
    // although 48 of them are empty.
    EXPECT_EQ(exports->NumberOfFunctions, 50u);
    EXPECT_EQ(exports->NumberOfNames, 2u);
}

// One call of a session: what the source answers, and the state after it.
struct Call {
    // Used as the trace label, so a failure names the step of the session.
    const char *name;
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    TW_UINT16 rc;              // the source's answer
    std::vector<BYTE> written; // what the source writes into pData
    LONG state;                // GetCurrentState after the call
};

// The rows form one session on one loaded module, so their order matters: a row that expects an
// unchanged state relies on the row before it. "status", for example, expects 4 only because "open
// source" set it. Inserting or moving a row can change the states expected after it.
TEST_F(Forward, SessionReachesTheSourceUnchangedAndItsAnswersComeBack)
{
    const std::vector<Call> session = {
        {"open source", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_SUCCESS, {}, 4},
        {"status", DG_CONTROL, DAT_STATUS, MSG_GET, TWRC_SUCCESS, {0, 0, 0, 0}, 4},
        {"get capability", DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, TWRC_SUCCESS, {0x15, 0x11, 5, 0, 1, 2}, 4},
        {"set capability", DG_CONTROL, DAT_CAPABILITY, MSG_SET, TWRC_CHECKSTATUS, {}, 4},
        {"parent", DG_CONTROL, DAT_PARENT, MSG_OPENDSM, TWRC_SUCCESS, {}, 3},
        {"open again", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_SUCCESS, {}, 4},
        {"enable", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_SUCCESS, {}, 5},
        {"event", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_NOTDSEVENT, {0, 0, 0, 0, 0, 0}, 5},
        {"transfer ready", DG_CONTROL, DAT_EVENT, MSG_XFERREADY, TWRC_DSEVENT, {0x01, 0x01}, 5},
        {"image info", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, TWRC_SUCCESS, std::vector<BYTE>(42, 0x5A), 5},
        {"native transfer", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_XFERDONE, {0x78, 0x56, 0x34, 0x12}, 5},
        {"end transfer", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWRC_SUCCESS, {0, 0, 0, 0, 0, 0}, 5},
        {"cancel", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, TWRC_CANCEL, {}, 5},
        {"disable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_SUCCESS, {}, 4},
        {"close source", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_SUCCESS, {}, 3},
        {"close manager", DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, TWRC_SUCCESS, {}, 2},
    };
    EXPECT_EQ(proxy->state(), 0) << "before any call";

    std::vector<std::string> expected;
    for (const Call &c : session) {
        SCOPED_TRACE(c.name);
        // The reply is set for this exact triple just before the call, so a proxy that altered a
        // code would miss it.
        source.setReply(c.dg, c.dat, c.msg, c.rc, c.written.data(), LONG(c.written.size()));
        BYTE data[64];
        // A filler that shows every byte written by mistake: "status" writes 4 bytes, so bytes 4
        // to 63 must still be 0xCC afterwards.
        memset(data, 0xCC, sizeof data);
        TW_IDENTITY before = app;

        EXPECT_EQ(proxy->entry(&app, c.dg, c.dat, c.msg, data), c.rc);
        // Built from the same pointers the call was given, so the journal comparison at the end
        // also covers the origin and pData arguments.
        expected.push_back(DsOrgJournalEntry(&app, c.dg, c.dat, c.msg, data));
        EXPECT_EQ(memcmp(data, c.written.data(), c.written.size()), 0) << "pData as the source left it";
        for (size_t i = c.written.size(); i < sizeof data; ++i)
            ASSERT_EQ(data[i], 0xCC) << "byte " << i;
        EXPECT_EQ(memcmp(&before, &app, sizeof app), 0) << "the origin is not touched";
        EXPECT_EQ(proxy->state(), c.state);
    }
    // Compared once for the whole session, which also catches calls that were repeated, dropped or
    // reordered on the way.
    EXPECT_SEQUENCE(source_journal(), expected);
    EXPECT_EQ(dov.entries(), 0) << "only the identity query asks the scanner-control library";
}

// Picks values a careless proxy would narrow, filter or translate. Cut to 16 bits, the data group
// 0x80000001 would arrive as 1; an answer such as 0xBEEF has no TWAIN meaning and must still come
// back.
TEST_F(Forward, AnyArgumentAndAnyAnswerPassUnchanged)
{
    struct Row {
        const char *name;
        bool origin;
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
        bool data;
        TW_UINT16 rc;
    } rows[] = {
        {"no origin, no data", false, DG_CONTROL, DAT_STATUS, MSG_GET, false, TWRC_SUCCESS},
        {"high data group bits", true, 0x80000001, DAT_CAPABILITY, MSG_GET, true, TWRC_SUCCESS},
        {"audio group", true, DG_AUDIO, 0x0201, MSG_GET, true, TWRC_XFERDONE},
        {"custom argument type", true, DG_CONTROL, 0x8001, MSG_GET, true, TWRC_FAILURE},
        {"custom message", true, DG_IMAGE, DAT_IMAGELAYOUT, 0x8123, true, TWRC_ENDOFLIST},
        {"unknown answer", true, DG_CONTROL, DAT_XFERGROUP, MSG_GET, true, 0xBEEF},
        {"top codes", true, 0xFFFFFFFF, 0xFFFF, 0xFFFF, true, 0xFFFF},
    };
    std::vector<std::string> expected;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // No bytes to write, so the same reply also suits the row that passes no data.
        source.setReply(r.dg, r.dat, r.msg, r.rc, nullptr, 0);
        BYTE data[8] = {0};
        // Null pointers have to arrive as null; the journal entry is built from the same values.
        pTW_IDENTITY origin = r.origin ? &app : nullptr;
        void *pData = r.data ? data : nullptr;
        EXPECT_EQ(proxy->entry(origin, r.dg, r.dat, r.msg, pData), r.rc);
        expected.push_back(DsOrgJournalEntry(origin, r.dg, r.dat, r.msg, pData));
        EXPECT_EQ(proxy->state(), 0) << "none of these changes the state";
    }
    EXPECT_SEQUENCE(source_journal(), expected);
}

// The state is set by the message and not counted up or down: MSG_OPENDSM gives 3, MSG_OPENDS 4,
// MSG_ENABLEDS and MSG_ENABLEDSUIONLY 5, MSG_DISABLEDS 4, MSG_CLOSEDS 3 and MSG_CLOSEDSM 2. Other
// messages keep it. The refused enable in the second row therefore goes straight from 0 to 5. The
// rows run on one module, so each starts from the state the previous one left.
TEST_F(Forward, StateFollowsTheMessageCodeAlone)
{
    struct Row {
        const char *name;
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
        TW_UINT16 rc; // the source's answer, which does not matter
        LONG state;
    } rows[] = {
        {"capability", DG_CONTROL, DAT_CAPABILITY, MSG_GET, TWRC_SUCCESS, 0},
        {"enable refused", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, 5},
        {"open code in the image group", DG_IMAGE, DAT_IMAGEINFO, MSG_OPENDS, TWRC_FAILURE, 4},
        {"manager open", DG_CONTROL, DAT_PARENT, MSG_OPENDSM, TWRC_SUCCESS, 3},
        {"manager close refused", DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, TWRC_FAILURE, 2},
        {"enable without UI", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, TWRC_SUCCESS, 5},
        {"user select", DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, TWRC_SUCCESS, 5},
        {"close request", DG_CONTROL, DAT_EVENT, MSG_CLOSEDSREQ, TWRC_SUCCESS, 5},
        {"disable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_SUCCESS, 4},
        {"close with any argument type", DG_AUDIO, DAT_STATUS, MSG_CLOSEDS, TWRC_FAILURE, 3},
        {"end transfer", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWRC_SUCCESS, 3},
        {"identity", DG_CONTROL, DAT_IDENTITY, MSG_GET, TWRC_SUCCESS, 3},
    };
    ASSERT_EQ(proxy->state(), 0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        source.setReply(r.dg, r.dat, r.msg, r.rc, nullptr, 0);
        // A full identity and not a few bytes, because the last row is the identity query, for
        // which the proxy writes a product name into pData.
        TW_IDENTITY data = blank_identity();
        EXPECT_EQ(proxy->entry(&app, r.dg, r.dat, r.msg, &data), r.rc);
        EXPECT_EQ(proxy->state(), r.state);
    }
}

TEST_F(Forward, StateLastsAsLongAsTheModuleIsLoaded)
{
    BYTE data[8] = {0};
    // Brings the state to a value other than 0, so that a kept state can be told from a fresh one.
    ASSERT_EQ(proxy->entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data), TWRC_SUCCESS);
    EXPECT_EQ(proxy->state(), 5);
    {
        // Loading a DLL that is already loaded returns the same module and adds a reference, so
        // both objects read the same state.
        Proxy second; // another reference to the same module
        ASSERT_TRUE(second.ok());
        ASSERT_EQ(second.module(), proxy->module());
        EXPECT_EQ(second.state(), 5);
    }
    EXPECT_EQ(proxy->state(), 5) << "releasing one reference keeps the module";

    // Dropped by hand so that the next load maps the module anew; a reference left over anywhere
    // would keep the old state and spoil the last check.
    proxy->unload();
    ASSERT_EQ(GetModuleHandleA(ProxyInstalledPath().c_str()), nullptr) << "the last reference unloads it";
    load();
    EXPECT_EQ(proxy->state(), 0) << "a new load starts at 0";
}

// Outside the fixture, so that nothing else holds the underlying source.
TEST(ProxyModule, HoldsTheUnderlyingSourceWhileLoaded)
{
    std::string path = DsOrgInstalledPath();
    // The result means something only if nobody holds the source beforehand; otherwise it would
    // seem loaded whatever the proxy did.
    ASSERT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    {
        Proxy proxy;
        ASSERT_TRUE(proxy.ok()) << proxy.error();
        EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
    }
    // The proxy must give back the reference it took at load. The inner block has ended, so its
    // module is already released.
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

} // namespace
