// The pipe of the PIXDFLTN.dll stand-in through its ordinals: element handle
// blocks, chains from a chain text, pages, the default handler's linking and
// passing on, the journal and injected failures.
#include "isis.h"
#include "pix_args.h"
#include "isis_runtime.h"
#include "isisrt_hooks.h"
#include "tests/hook_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines g_seen; // "<element name> <message> <lParam1>" of the test elements

// A handle points at its element block. Elements from PixPipeElementCreate have an empty name
// there and show up as "mini"; chain elements carry the name from the chain text.
std::string name_of(LPVOID handle)
{
    const char *name = static_cast<PIXELEMENTBLOCK *>(handle)->name;
    return *name ? name : "mini";
}

// lParam2 is left out because it often holds an address, which would differ from run to run.
void note(LPVOID handle, DWORD message, LONG lParam1)
{
    char line[64];
    snprintf(line, sizeof line, "%s 0x%lx %ld", name_of(handle).c_str(), message, lParam1);
    g_seen.push_back(line);
}

// An element that notes a page's messages and leaves everything to the default handler.
LONG WINAPI passing(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    // Link messages are not noted, or each call of next() would add lines to g_seen and upset the
    // expected lists.
    if (message != PIX_DRV_SETNEXT && message != PIX_DRV_GETNEXT)
        note(handle, message, lParam1);
    return PixDefaultMessage(handle, message, lParam1, lParam2);
}

// The last element: notes and answers 0, or -4433 for data when asked.
LONG g_sinkData = 0;
// Link messages still go to the default handler so that the element can be linked and asked for
// its successor. Everything else ends here, which makes this the end of a page's path.
LONG WINAPI sink(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    if (message == PIX_DRV_SETNEXT || message == PIX_DRV_GETNEXT)
        return PixDefaultMessage(handle, message, lParam1, lParam2);
    note(handle, message, lParam1);
    return message == PIX_DRV_DATA ? g_sinkData : 0;
}

// Each test drives the pipe through its ordinals and compares three records: g_seen for what the
// elements were told, journal() for the pipe calls made, and the live counts for what was left
// behind. The counts are measured against a baseline, because a reset keeps live elements and
// pages.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it also removes registered test elements; PASS and SINK
        // registered before it would be lost.
        PixTestReset();
        PixTestSetElement("PASS", passing);
        PixTestSetElement("SINK", sink);
        g_seen.clear();
        g_sinkData = 0;
        live = PixTestLivePipe(&pages);
    }
    void TearDown() override
    {
        // A test has to close whatever it opened, or it fails here itself instead of disturbing
        // the next one.
        LONG open = 0;
        EXPECT_EQ(PixTestLivePipe(&open), live) << "elements left";
        EXPECT_EQ(open, pages) << "pages left";
        PixTestReset();
    }

    static Lines journal() { return hook_journal(PixTestPipeJournal); }
    static PIXELEMENTBLOCK *block(const PIXNEXTELEMENT &e) { return static_cast<PIXELEMENTBLOCK *>(e.handle); }
    static PIXNEXTELEMENT next(const PIXNEXTELEMENT &e)
    {
        PIXNEXTELEMENT n;
        // The fill makes a null entry meaningful: it shows that the handler wrote the end of the
        // chain, not that the memory happened to be zero.
        memset(&n, 0xCC, sizeof n);
        EXPECT_EQ(e.entry(e.handle, PIX_DRV_GETNEXT, 0, ptr(&n)), 0);
        return n;
    }

    LONG live = 0, pages = 0;
};

// What the framework's mini-driver reads: the private data at the offset of
// byte 16, and at byte 80 a block whose private data starts with the owner.
TEST_F(PipeTest, AnElementBlockCarriesItsPrivateDataAndItsStarter)
{
    PIXNEXTELEMENT mini;
    ASSERT_EQ(PixPipeElementCreate(0, sink, &mini, 1), 0);
    EXPECT_EQ(mini.entry, sink);
    const BYTE *raw = static_cast<const BYTE *>(mini.handle);
    DWORD offset = *reinterpret_cast<const DWORD *>(raw + 16);
    EXPECT_GE(offset, 96u);
    EXPECT_EQ(block(mini)->privateSize, DWORD(PIXELEMENT_PRIVATE_SIZE));
    // Before the start the private data begins with zero and the pointer at byte 80 is null;
    // starting fills that pointer.
    EXPECT_EQ(*reinterpret_cast<const DWORD *>(raw + offset), 0u);
    EXPECT_EQ(*reinterpret_cast<const void *const *>(raw + 80), nullptr);

    int owner = 0;
    ASSERT_EQ(PixPipeElementStart(&mini, 0, &owner), 0);
    EXPECT_EQ(g_seen, (Lines{"mini 0x520 0"}));
    const BYTE *started = *reinterpret_cast<const BYTE *const *>(raw + 80);
    ASSERT_NE(started, nullptr);
    DWORD startedOffset = *reinterpret_cast<const DWORD *>(started + 16);
    // The started block is read the same way as the element: the offset at its byte 16 leads to
    // its private data, whose first pointer is the owner passed to the start.
    EXPECT_EQ(*reinterpret_cast<void *const *>(started + startedOffset), &owner);

    EXPECT_EQ(PixPipeElementClose(&mini), 0);
    EXPECT_EQ(g_seen.back(), "mini 0x530 0");
    // Compared before the refused calls below, because refused calls are journalled too.
    EXPECT_EQ(journal(), (Lines{"29", "70", "72"}));
    EXPECT_EQ(PixPipeElementClose(&mini), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(PixPipeElementCreate(0, nullptr, &mini, 1), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(mini.entry, nullptr);
    EXPECT_EQ(PixPipeElementStart(nullptr, 0, &owner), PIX_ERR_BAD_PARAMETER);
}

TEST_F(PipeTest, AChainHasOneElementPerNameInOrder)
{
    // A bar separates elements, and a comma separates a name from its parameters. Spaces stay in
    // the parameters, as "a b" shows.
    PIXNEXTELEMENT head;
    ASSERT_EQ(PixPipeChainCreate(0, "PASS,1|PASS|SINK,a b", &head, 0), 0);
    EXPECT_EQ(PixTestLivePipe(nullptr), live + 3);
    struct Row {
        const char *name;
        const char *parameters;
    } rows[] = {{"PASS", "1"}, {"PASS", ""}, {"SINK", "a b"}};
    PIXNEXTELEMENT e = head;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(e.entry, nullptr);
        EXPECT_EQ(e.handle, block(e));
        EXPECT_STREQ(block(e)->name, r.name);
        EXPECT_STREQ(block(e)->parameters, r.parameters);
        e = next(e);
    }
    EXPECT_EQ(e.entry, nullptr);
    // Closing the head closes the whole chain from front to back, so one call answers for all
    // three elements.
    EXPECT_EQ(PixPipeElementClose(&head), 0);
    EXPECT_EQ(g_seen, (Lines{"PASS 0x530 0", "PASS 0x530 0", "SINK 0x530 0"}));
}

TEST_F(PipeTest, AChainTextWithAnUnknownOrBadNameBuildsNothing)
{
    struct Row {
        const char *text;
        LONG status;
    } rows[] = {
        {"PASS|G42RUN", PIX_ERR_BAD_PARAMETER},
        {"G42RUN|RUN2RAS|PIXIP", PIX_ERR_BAD_PARAMETER},
        {"PASS||SINK", PIX_ERR_BAD_PARAMETER},
        {"PASS|", PIX_ERR_BAD_PARAMETER},
        {"", PIX_ERR_BAD_PARAMETER},
        {",1", PIX_ERR_BAD_PARAMETER},
        {"pass", PIX_ERR_BAD_PARAMETER},
        {"PASSPASSPASSPASS", PIX_ERR_BAD_PARAMETER},
        {"PASS,123456789012345678901234", PIX_ERR_BAD_PARAMETER},
    };
    // The filled head must come back cleared after a failure, and the live count must not move.
    // "PASS|G42RUN" is the telling row: its first name is known, yet no element of it may remain.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        PIXNEXTELEMENT head;
        memset(&head, 0xCC, sizeof head);
        EXPECT_EQ(PixPipeChainCreate(0, r.text, &head, 0), r.status);
        EXPECT_EQ(head.entry, nullptr);
        EXPECT_EQ(head.handle, nullptr);
        EXPECT_EQ(PixTestLivePipe(nullptr), live);
    }
    EXPECT_TRUE(g_seen.empty()) << "an element that was not kept was told nothing";
    // The call is journalled with its full text even though it built nothing.
    EXPECT_EQ(journal().front(), "71 PASS|G42RUN");
}

// A page: SPAGE on opening, its tags straight to the head's record, writes
// of at most 16384 bytes as PIX_DRV_DATA, EPAGE on closing.
TEST_F(PipeTest, APageIsOpenedWrittenAndClosedOnTheHead)
{
    PIXNEXTELEMENT head;
    ASSERT_EQ(PixPipeChainCreate(0, "SINK", &head, 0), 0);
    LPVOID page = nullptr;
    ASSERT_EQ(PixPageOpen(&head, &page), 0);
    ASSERT_NE(page, nullptr);
    PIXNEXTELEMENT *tags = PixPageRecord(page);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(memcmp(tags, &head, sizeof head), 0);
    // The tag goes through the entry in the page's record, not through a pipe ordinal, so it
    // appears in g_seen but not in the journal.
    EXPECT_EQ(tags->entry(tags->handle, PIX_TAG_SET_LONG, ISIS_TAG_IMAGE_WIDTH, 100), 0);
    // One byte more than a write may carry, so that the refused length still lies within the
    // buffer.
    std::vector<BYTE> data(16385, 7);
    EXPECT_EQ(PixPageWrite(page, data.data(), 16384, 0), 0);
    EXPECT_EQ(PixPageWrite(page, data.data(), 1, 0), 0);
    // A write of nothing answers 0 and never reaches the sink: g_seen has no data line with 0.
    EXPECT_EQ(PixPageWrite(page, data.data(), 0, 0), 0);
    EXPECT_EQ(PixPageWrite(page, data.data(), 16385, 0), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(PixPageWrite(page, nullptr, 5, 0), PIX_ERR_BAD_PARAMETER);
    // An error from the sink becomes the write's answer but does not end the page, which still
    // closes with 0 below.
    g_sinkData = PIX_ERR_SOFTWARE;
    EXPECT_EQ(PixPageWrite(page, data.data(), 2, 0), PIX_ERR_SOFTWARE);
    EXPECT_EQ(PixPageClose(page), 0);
    EXPECT_EQ(g_seen, (Lines{"SINK 0x522 0", "SINK 0x321 256", "SINK 0x602 16384", "SINK 0x602 1", "SINK 0x602 2",
                             "SINK 0x532 0"}));
    // The closed page is now used only as a value to be recognised and refused, by the record, the
    // write and the close alike.
    EXPECT_EQ(PixPageRecord(page), nullptr);
    EXPECT_EQ(PixPageWrite(page, data.data(), 1, 0), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(PixPageClose(page), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(PixPageOpen(nullptr, &page), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(PixPipeElementClose(&head), 0);
    EXPECT_EQ(journal(), (Lines{"71 SINK", "88", "87", "89 16384", "89 1", "89 0", "89 16385", "89 5", "89 2", "90",
                                "87", "89 1", "90", "88", "72"}));
}

// The default handler links elements (SETNEXT/GETNEXT) and passes a page's
// messages on; data in pieces of at most the piece size.
TEST_F(PipeTest, TheDefaultHandlerPassesAPageOnInPieces)
{
    PIXNEXTELEMENT head, mini;
    ASSERT_EQ(PixPipeChainCreate(0, "PASS|PASS", &head, 0), 0);
    ASSERT_EQ(PixPipeElementCreate(0, sink, &mini, 1), 0);
    PIXNEXTELEMENT last = next(head);
    // SETNEXT takes the address of the element to link in lParam1. The second PASS now leads to
    // mini, which was created apart from the chain.
    ASSERT_EQ(last.entry(last.handle, PIX_DRV_SETNEXT, ptr(&mini), 0), 0);
    PIXNEXTELEMENT linked = next(last);
    EXPECT_EQ(memcmp(&linked, &mini, sizeof mini), 0);

    struct Row {
        LONG piece;
        Lines mini;
    } rows[] = {
        {0, {"mini 0x602 16384", "mini 0x602 16384", "mini 0x602 7232"}},
        {10240, {"mini 0x602 10240", "mini 0x602 10240", "mini 0x602 10240", "mini 0x602 9280"}},
        {100000, {"mini 0x602 40000"}},
    };
    // With piece size 0 the pieces are at most 16384 bytes: 16384 + 16384 + 7232 = 40000. With
    // 10240 there are three full pieces and 9280 left; 100000 exceeds the data, so it goes in one
    // piece.
    std::vector<BYTE> data(40000);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.piece);
        PixTestSetPieceSize(r.piece);
        g_seen.clear();
        // Calling the default handler directly skips the PASS entry, so only the pieces that reach
        // mini are noted.
        ASSERT_EQ(PixDefaultMessage(last.handle, PIX_DRV_DATA, 40000, ptr(data.data())), 0);
        EXPECT_EQ(g_seen, r.mini);
    }
    g_seen.clear();
    int pair[2] = {300, 1};
    // These enter at the head's entry, so each PASS notes the message before passing it on, and
    // one call leaves three lines.
    EXPECT_EQ(head.entry(head.handle, PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, ptr(pair)), 0);
    EXPECT_EQ(head.entry(head.handle, PIX_DRV_NEXTPAGE, 0, 0), 0);
    EXPECT_EQ(head.entry(head.handle, PIX_DRV_GET_STRING, 0, 0), 0); // not a page message: stays
    EXPECT_EQ(g_seen, (Lines{"PASS 0x322 282", "PASS 0x322 282", "mini 0x322 282", "PASS 0x534 0", "PASS 0x534 0",
                             "mini 0x534 0", "PASS 0x220 0"}));

    // A null SETNEXT cuts the link again, after which the chain and mini are closed separately.
    ASSERT_EQ(last.entry(last.handle, PIX_DRV_SETNEXT, 0, 0), 0);
    EXPECT_EQ(next(last).entry, nullptr);
    EXPECT_EQ(PixPipeElementClose(&head), 0);
    EXPECT_EQ(PixPipeElementClose(&mini), 0);
}

// Closing an element unlinks it, and a page whose pipe is gone takes no more.
TEST_F(PipeTest, NothingReachesAClosedElement)
{
    PIXNEXTELEMENT head, mini;
    ASSERT_EQ(PixPipeChainCreate(0, "PASS", &head, 0), 0);
    ASSERT_EQ(PixPipeElementCreate(0, sink, &mini, 1), 0);
    ASSERT_EQ(head.entry(head.handle, PIX_DRV_SETNEXT, ptr(&mini), 0), 0);
    EXPECT_EQ(PixPipeElementClose(&mini), 0);
    // Closing mini also cleared the link in the element before it, so the page opened next stops
    // at PASS.
    EXPECT_EQ(next(head).entry, nullptr);
    LPVOID page = nullptr;
    ASSERT_EQ(PixPageOpen(&head, &page), 0);
    EXPECT_EQ(PixPipeElementClose(&head), 0);
    BYTE data[2] = {0};
    // Closing the head took its open page along: write and close are both refused, and g_seen
    // shows no end-of-page message.
    EXPECT_EQ(PixPageWrite(page, data, 2, 0), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(PixPageClose(page), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(g_seen, (Lines{"mini 0x530 0", "PASS 0x522 0", "PASS 0x530 0"}));
}

// The head's answer to a page's data, whatever it is, is the write's answer.
TEST_F(PipeTest, TheHeadsAnswerIsTheWritesAnswer)
{
    PIXNEXTELEMENT head;
    ASSERT_EQ(PixPipeChainCreate(0, "SINK", &head, 0), 0);
    LPVOID page = nullptr;
    ASSERT_EQ(PixPageOpen(&head, &page), 0);
    BYTE data[2] = {0};
    // Positive answers and 0x80004005 are included to show that the value comes back unchanged,
    // neither mapped to an ISIS code nor turned into 0.
    for (LONG answer : {LONG(PIX_ERR_SOFTWARE), 1L, 7L, LONG(0x80004005), 0L}) {
        SCOPED_TRACE(answer);
        g_sinkData = answer;
        EXPECT_EQ(PixPageWrite(page, data, 2, 0), answer);
    }
    EXPECT_EQ(PixPageClose(page), 0);
    EXPECT_EQ(PixPipeElementClose(&head), 0);
}

// The journal keeps its first 65536 calls since the reset and counts the rest.
TEST_F(PipeTest, TheJournalIsBoundedAndCountsWhatItDrops)
{
    constexpr LONG kKept = 65536;
    // A null page is refused but still journalled, which makes this a cheap way to fill the
    // journal: of 65636 calls 65536 are kept and 100 counted as dropped.
    for (LONG i = 0; i < kKept + 100; ++i)
        PixPageRecord(nullptr);
    EXPECT_EQ(PixTestPipeJournal(0, nullptr, 0), kKept);
    EXPECT_EQ(PixTestJournalDropped(PIX_TEST_JOURNAL_PIPE), 100);
    char line[16] = {0};
    PixTestPipeJournal(kKept - 1, line, sizeof line);
    EXPECT_STREQ(line, "87");
    // A null handle is no pipe element, so these calls take the scripted status and fill the other
    // journal, with 3 over the limit.
    for (LONG i = 0; i < kKept + 3; ++i)
        PixDefaultMessage(nullptr, PIX_DRV_GET_STRING, 0, 0);
    EXPECT_EQ(PixTestDefaultCalls(0, nullptr), kKept);
    EXPECT_EQ(PixTestJournalDropped(PIX_TEST_JOURNAL_DEFAULT_CALLS), 3);
    PixTestReset();
    EXPECT_EQ(PixTestPipeJournal(0, nullptr, 0), 0);
    EXPECT_EQ(PixTestJournalDropped(PIX_TEST_JOURNAL_PIPE), 0);
    EXPECT_EQ(PixTestJournalDropped(PIX_TEST_JOURNAL_DEFAULT_CALLS), 0);
}

TEST_F(PipeTest, AFailureIsInjectedAtTheNthCall)
{
    // Call counts from 1 and hits that call alone: {89, 2} lets the first write pass and fails the
    // second. Call 0 fails each one, as the last row shows for both writes. When 71 or 88 fails
    // there is no page, so the later calls answer -4501.
    struct Row {
        LONG ordinal;
        LONG call;
        Lines answers; // of 71, 88, 89, 89, 90 in turn, "-" for 0
    } rows[] = {
        {71, 1, {"-4514", "-4501", "-4501", "-4501", "-4501"}},
        {88, 1, {"0", "-4433", "-4501", "-4501", "-4501"}},
        {89, 2, {"0", "0", "0", "-4433", "0"}},
        {90, 1, {"0", "0", "0", "0", "-4433"}},
        {89, 0, {"0", "0", "-4433", "-4433", "0"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ordinal * 10 + r.call);
        PixTestSetPipeFailure(r.ordinal, r.call, r.ordinal == 71 ? PIX_ERR_LIBRARY_NOT_FOUND : PIX_ERR_SOFTWARE);
        PIXNEXTELEMENT head;
        LPVOID page = nullptr;
        BYTE data[4] = {0};
        // A braced list is evaluated from left to right, so the five calls run in the order
        // written. Function arguments would not promise that.
        Lines answers = {std::to_string(PixPipeChainCreate(0, "SINK", &head, 0)),
                         std::to_string(PixPageOpen(&head, &page)), std::to_string(PixPageWrite(page, data, 4, 0)),
                         std::to_string(PixPageWrite(page, data, 4, 0)), std::to_string(PixPageClose(page))};
        EXPECT_EQ(answers, r.answers);
        EXPECT_EQ(PixPageRecord(page), nullptr) << "a failed close frees the page too";
        // A failed chain leaves a null entry and nothing to close.
        if (head.entry) {
            EXPECT_EQ(PixPipeElementClose(&head), 0);
        }
        // Call 0 with status 0 takes the failure away again, so it does not carry over into the
        // next row.
        PixTestSetPipeFailure(r.ordinal, 0, 0);
    }
}

} // namespace
