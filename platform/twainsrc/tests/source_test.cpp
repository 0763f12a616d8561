// The stand-in TWAIN source as the proxy loads it: by its installed path.
#include <gtest/gtest.h>

#include <cstring>

#include "dsorg_hooks.h"

namespace {

// Calls the TWAIN source through its exported DS_Entry while the hooks script its answers and read
// its journal. SetUp clears the hooks and looks the export up before each test. The tests then
// send triplets through that pointer and compare return codes, written bytes and journal entries.
// A scripted reply holds until a reset, so the order of hook calls and entry calls matters.
class Source : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so nothing calls through a null
        // entry.
        ASSERT_TRUE(hooks.ok()) << "DE550.ds.org not installed at " << DsOrgInstalledPath();
        hooks.reset();
        entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(hooks.module(), "DS_Entry"));
        ASSERT_NE(entry, nullptr);
    }

    DsOrgHooks hooks;
    DSENTRYPROC entry = nullptr;
};

TEST_F(Source, ExportsDsEntryUndecoratedAtOrdinalOne)
{
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(hooks.module(), MAKEINTRESOURCEA(1))),
              reinterpret_cast<void *>(entry));
    // A decorated 32-bit stdcall name ends in its argument bytes: five arguments of 4 bytes each
    // give @20.
    EXPECT_EQ(GetProcAddress(hooks.module(), "DS_Entry@20"), nullptr);
}

TEST_F(Source, AnswersTheSessionTripletsAndFailsTheRest)
{
    struct Row {
        TW_UINT32 dg;
        TW_UINT16 dat, msg, rc;
    } rows[] = {
        {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_SUCCESS},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_SUCCESS},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, TWRC_SUCCESS},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_SUCCESS},
        {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_SUCCESS},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GET, TWRC_FAILURE},
        {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE},
    };
    BYTE data[8] = {0};
    for (const Row &r : rows) {
        SCOPED_TRACE(DsOrgJournalEntry(nullptr, r.dg, r.dat, r.msg, data));
        EXPECT_EQ(entry(nullptr, r.dg, r.dat, r.msg, data), r.rc);
    }
    // Failed calls are journaled too, so the seven rows leave seven entries.
    ASSERT_EQ(hooks.entries(), LONG(sizeof rows / sizeof rows[0]));
    EXPECT_EQ(hooks.entry(5), DsOrgJournalEntry(nullptr, DG_CONTROL, DAT_CAPABILITY, MSG_GET, data));
}

TEST_F(Source, IdentityIsWrittenByteForByte)
{
    TW_IDENTITY id;
    memset(&id, 0, sizeof id);
    ASSERT_EQ(entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, "Dezode QJ-5");
    EXPECT_EQ(id.ProtocolMajor, 2);

    TW_IDENTITY mine;
    memset(&mine, 'x', sizeof mine); // no text terminated
    mine.Id = 77;
    hooks.setIdentity(&mine);
    TW_IDENTITY got;
    memset(&got, 0, sizeof got);
    ASSERT_EQ(entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS);
    // Comparing the whole struct also catches a copy that stops at, or adds, a text terminator.
    EXPECT_EQ(memcmp(&got, &mine, sizeof got), 0);
    EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, nullptr), TWRC_FAILURE);

    // Null brings the built-in identity back; got still holds the x bytes, so the name must be
    // written anew.
    hooks.setIdentity(nullptr);
    ASSERT_EQ(entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS);
    EXPECT_STREQ(got.ProductName, "Dezode QJ-5");
}

TEST_F(Source, SetReplyWritesItsBytesAndAnswersItsCode)
{
    const BYTE reply[4] = {1, 2, 3, 4};
    hooks.setReply(DG_CONTROL, DAT_STATUS, MSG_GET, TWRC_CHECKSTATUS, reply, sizeof reply);
    // Two bytes longer than the reply, so the trailing 9s show that only four are written.
    BYTE data[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, data), TWRC_CHECKSTATUS);
    const BYTE expected[6] = {1, 2, 3, 4, 9, 9};
    EXPECT_EQ(memcmp(data, expected, sizeof data), 0);

    hooks.setReply(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, nullptr, 0);
    EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data), TWRC_FAILURE);
    hooks.reset();
    EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data), TWRC_SUCCESS);
    EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, data), TWRC_FAILURE);
    // The reset also emptied the journal: of the four calls made, only the two after it count.
    EXPECT_EQ(hooks.entries(), 2);
}

} // namespace
