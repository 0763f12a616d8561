// SCSI commands over ASPI, against the installed wnaspi32.dll stand-in:
// timeouts, statuses and sense bytes, command lengths, pending, hung and
// cancelled commands, buffers, rescans and the trace.
#include "scsi_aspi_fixture.h"

namespace {

// The timeout request goes out with the next command, not from SetTimeout itself, and only when
// the timeout or the address differs from what was last sent. Milliseconds are rounded up to whole
// seconds, so 1500 becomes 2 and 25000 becomes 25.
TEST_F(AspiTest, TimeoutIsSentInWholeSecondsWhenItOrTheAddressChanges)
{
    init_one();
    transport.Open("SCSI 3");
    // SetTimeout returns the value it replaces, in milliseconds; 5000 is what a transport holds
    // before the first call.
    EXPECT_EQ(transport.SetTimeout(1500), 5000u);
    BYTE data[4];
    transport.Read(data, 4);
    transport.Read(data, 4);
    auto sets = journal(SC_GETSET_TIMEOUTS);
    // Two reads, one timeout request: the second read finds the same value and the same address.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].timeout, 2u);
    EXPECT_EQ(sets[0].target, 3);
    EXPECT_EQ(sets[0].flags, SRB_DIR_OUT);

    EXPECT_EQ(transport.SetTimeout(25000), 1500u);
    transport.Read(data, 4);
    transport.Open("SCSI 1-3");
    // No adapter 1 was added, so the read raises, but its timeout request has already gone out and
    // is the third one in the journal.
    EXPECT_NE(raised([&] { transport.Read(data, 4); }), 0);
    sets = journal(SC_GETSET_TIMEOUTS);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].timeout, 25u);
    EXPECT_EQ(sets[2].adapter, 1);
}

// Runs one command per row with a scripted outcome. The request status decides first; for SS_COMP
// the adapter and target statuses must be good as well. A status of 0 in the last column means
// that nothing is raised.
TEST_F(AspiTest, RequestAndTargetStatusesMapToIsisStatuses)
{
    init_one();
    transport.Open("SCSI 3");
    struct Row {
        BYTE srb, ha, target;
        LONG status;
    };
    // Codes without an error of their own end in PIX_ERR_CMD_FAILED: target status 0x22, request
    // status 0xE0, and adapter status 0x11 even though the target reports STATUS_GOOD.
    const Row rows[] = {
        {SS_COMP, 0, STATUS_GOOD, 0},
        {SS_COMP, 0, STATUS_BUSY, PIX_ERR_DEVICE_BUSY},
        {SS_COMP, 0, STATUS_RESCONF, PIX_ERR_CMD_RESERVED},
        {SS_COMP, 0, STATUS_CHKCOND, PIX_ERR_CMD_FAILED},
        {SS_COMP, 0, 0x22, PIX_ERR_CMD_FAILED},
        {SS_COMP, 0x11, STATUS_GOOD, PIX_ERR_CMD_FAILED},
        {SS_PENDING, 0, 0, PIX_ERR_CMD_PENDING},
        {SS_ABORTED, 0, 0, PIX_ERR_CMD_ABORTED},
        {SS_INVALID_CMD, 0, 0, PIX_ERR_CMD_INVALID},
        {SS_INVALID_HA, 0, 0, PIX_ERR_CMD_BAD_ADAPTER},
        {SS_NO_DEVICE, 0, 0, PIX_ERR_CMD_NO_DEVICE},
        {SS_ERR, 0, 0, PIX_ERR_CMD_FAILED},
        {0xE0, 0, 0, PIX_ERR_CMD_FAILED},
    };
    const BYTE testUnitReady[6] = {0, 0, 0, 0, 0, 0};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.srb) << "/" << int(r.ha) << "/" << int(r.target));
        h.setStatus(0, r.srb, r.ha, r.target);
        EXPECT_EQ(raised([&] { transport.ExecCdb(testUnitReady, nullptr, 0, 0); }), r.status);
    }
}

// After a check condition the sense bytes stay readable until the caller fetches them, although
// the command itself has raised. The expected values come from device_at, which fills byte i with
// 0x70 + i.
TEST_F(AspiTest, SenseBytesOfACheckConditionCanBeCopied)
{
    init_one();
    transport.Open("SCSI 3");
    h.setStatus(0, SS_COMP, 0, STATUS_CHKCOND);
    const BYTE testUnitReady[6] = {0};
    EXPECT_EQ(raised([&] { transport.ExecCdb(testUnitReady, nullptr, 0, 0); }), PIX_ERR_CMD_FAILED);
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).back().senseLength, ASPI_SENSE_LEN);
    BYTE sense[40];
    // The 0xEE filler shows how far GetSenseData writes: 40 bytes are offered, ASPI_SENSE_LEN + 2
    // are filled, and the byte after them must still be 0xEE.
    memset(sense, 0xEE, sizeof sense);
    EXPECT_EQ(transport.GetSenseData(sense, sizeof sense), LONG(ASPI_SENSE_LEN + 2));
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[ASPI_SENSE_LEN - 1], 0x70 + ASPI_SENSE_LEN - 1);
    EXPECT_EQ(sense[ASPI_SENSE_LEN + 2], 0xEE) << "never more than the request block holds";
    // A smaller buffer limits the copy, and the return value is the number of bytes copied.
    EXPECT_EQ(transport.GetSenseData(sense, 2), 2);
}

// Length 0 lets the transport derive the command length from the top three bits of the opcode; any
// other length is taken as given if it lies within 1 to 16. A refused command raises before
// anything reaches ASPI.
TEST_F(AspiTest, CommandLengthComesFromTheOpcodeAndMustFitTheBlock)
{
    init_one();
    transport.Open("SCSI 3");
    BYTE cdb[20] = {0};
    struct Row {
        BYTE opcode;
        LONG length;
        LONG status;
        BYTE sent;
    };
    // Worked cases: 0x28 >> 5 is group 1, so 10 bytes; 0xA8 is group 5, so 12. Groups 3 (0x60) and
    // 4 (0x80) have no derived length and are refused with 0, yet 0x60 with an explicit 8 is sent.
    // 16 is the longest that fits and 17 is refused.
    const Row rows[] = {
        {0x00, 0, 0, 6},  {0x28, 0, 0, 10}, {0x55, 0, 0, 10}, {0xA8, 0, 0, 12},
        {0xC0, 0, 0, 6},  {0xE0, 0, 0, 10}, {0x60, 0, PIX_ERR_BAD_PARAMETER, 0},
        {0x80, 0, PIX_ERR_BAD_PARAMETER, 0}, {0x60, 8, 0, 8}, {0x00, 16, 0, 16},
        {0x00, 17, PIX_ERR_BAD_PARAMETER, 0}, {0x00, -1, PIX_ERR_BAD_PARAMETER, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(r.opcode) << " length " << r.length);
        cdb[0] = r.opcode;
        size_t before = journal(SC_EXEC_SCSI_CMD).size();
        EXPECT_EQ(raised([&] { transport.Exec(cdb, r.length, nullptr, 0, 0); }), r.status);
        auto after = journal(SC_EXEC_SCSI_CMD);
        // The journal grows by one for an accepted row and not at all for a refused one.
        ASSERT_EQ(after.size(), before + (r.status == 0 ? 1 : 0));
        if (r.status == 0) {
            EXPECT_EQ(after.back().cdbLength, r.sent);
        }
    }
    EXPECT_EQ(raised([&] { transport.Exec(nullptr, 6, nullptr, 0, 0); }), PIX_ERR_BAD_PARAMETER);
    // A null buffer is accepted with length 0, as in the rows above, but not with a length of 5.
    EXPECT_EQ(raised([&] { transport.Exec(cdb, 6, nullptr, 5, SRB_DIR_IN); }), PIX_ERR_BAD_PARAMETER);
}

// A command that ASPI first reports as pending must look like an ordinary one to the caller: the
// read returns its full count and no message box appears.
TEST_F(AspiTest, APendingCommandIsWaitedFor)
{
    init_one();
    transport.Open("SCSI 3");
    // The arguments are the opcode, the milliseconds until completion and the milliseconds until
    // an abort takes effect; -1 means it doesn't happen.
    h.setPending(0x08, 100, -1);
    BYTE data[16] = {0};
    EXPECT_EQ(transport.Read(data, 16), 16);
    EXPECT_EQ(data[15], 15);
    EXPECT_EQ(box_script().shown, 0);
}

// The read never completes by itself, so the transport sends an abort and asks the user. With
// Retry it waits for the abort to land, gets its request block back and still raises
// PIX_ERR_COMMAND_HUNG, since no data was read.
TEST_F(AspiTest, AHungCommandAsksOnceAndRecoversWhenTheAbortLands)
{
    init_one();
    transport.Open("SCSI 3");
    transport.SetTimeout(100);
    h.setPending(0x08, -1, 100); // aborted 100 ms after the abort request
    box_script().answer = IDRETRY;
    BYTE data[16];
    std::vector<std::string> trace;
    trace = trace_capture("-1", [&] { EXPECT_EQ(raised([&] { transport.Read(data, 16); }), PIX_ERR_COMMAND_HUNG); });
    EXPECT_EQ(box_script().shown, 1);
    EXPECT_EQ(box_script().caption, "SCSI Command Hung");
    EXPECT_EQ(box_script().type, UINT(MB_RETRYCANCEL | MB_ICONWARNING));
    EXPECT_EQ(box_script().text.rfind("Retry means wait for command to abort, Cancel means exit loop.", 0), 0u);
    auto aborts = journal(SC_ABORT_SRB);
    ASSERT_EQ(aborts.size(), 1u);
    auto reads = journal(SC_EXEC_SCSI_CMD);
    // The abort must name the very block of the hung read, or ASPI would abort something else.
    EXPECT_EQ(aborts[0].aborted, reads.back().request);
    int at = trace_find(trace, "timed out command; SHOULD NEVER HAPPEN.  about to abort");
    EXPECT_GE(at, 0);
    // Searching from `at` checks the order as well: the answer is traced after the timeout.
    EXPECT_GT(trace_find(trace, "User answered try again.", size_t(at)), at);
    EXPECT_EQ(h.hungCount(), 0);

    // The same request block serves the next command.
    h.reset();
    init_one();
    transport.Open("SCSI 3");
    EXPECT_EQ(transport.Read(data, 16), 16);
    // Once the abort has landed ASPI no longer owns the block, so it can be used again; the
    // address is the same as before.
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).back().request, aborts[0].aborted);
}

// With Cancel the transport stops waiting while ASPI still holds the request block. That block
// must be neither reused nor freed, because a late completion writes into it.
TEST_F(AspiTest, CancellingAHungCommandLeavesItsBlockToAspi)
{
    init_one();
    transport.Open("SCSI 3");
    transport.SetTimeout(100);
    h.setPending(0x08, -1, -1); // never comes back
    box_script().answer = IDCANCEL;
    BYTE data[16];
    std::vector<std::string> trace;
    trace = trace_capture("-1", [&] { EXPECT_EQ(raised([&] { transport.Read(data, 16); }), PIX_ERR_COMMAND_HUNG); });
    EXPECT_EQ(box_script().shown, 1);
    EXPECT_GE(trace_find(trace, "User answered cancel; this may not be safe."), 0);
    // Only the address is kept, for comparison with the block of the next command.
    const void *hungBlock = journal(SC_EXEC_SCSI_CMD).back().request;
    EXPECT_EQ(h.hungCount(), 1);

    // The next command gets a block of its own; ASPI finishing the old one
    // later writes into memory that is still the old block's.
    h.setPending(0x08, 0, -1);
    memset(data, 0xEE, sizeof data);
    EXPECT_EQ(transport.Read(data, 16), 16);
    EXPECT_EQ(data[15], 15);
    EXPECT_NE(journal(SC_EXEC_SCSI_CMD).back().request, hungBlock);
    // The old command finishes after a newer one has already run, and the read that follows must
    // be undisturbed by it.
    EXPECT_EQ(h.completeHung(), 1);
    EXPECT_EQ(transport.Read(data, 16), 16);

    // A hung inquiry while matching answers no match.
    box_script().shown = 0;
    h.setPending(0x12, -1, -1);
    transport.Open("SCSI 3");
    // Match turns the error of its inquiry into false instead of raising, but the user is still
    // asked once.
    EXPECT_FALSE(transport.Match("06", "1", 36));
    EXPECT_EQ(box_script().shown, 1);
    EXPECT_EQ(h.completeHung(), 1);
}

// Size 0 starts at the largest size, 0x80000, and each refusal lowers the request by 0x2000 until
// ASPI grants one. With a limit of 0x7C000 the third request succeeds.
TEST_F(AspiTest, AllocateBufferStepsDownUntilASizeIsGiven)
{
    init_one();
    h.setBufferLimit(0x7C000);
    EXPECT_TRUE(transport.AllocateBuffer(0));
    std::vector<DWORD> asked;
    // Called with a null pointer, bufferRequests just returns how many requests were recorded.
    LONG n = h.bufferRequests(0, nullptr);
    for (LONG i = 0; i < n; ++i) {
        DWORD s = 0;
        h.bufferRequests(i, &s);
        asked.push_back(s);
    }
    EXPECT_EQ(asked, (std::vector<DWORD>{0x80000, 0x7E000, 0x7C000}));
    EXPECT_EQ(transport.GetTransferLength(), 0x7C000u);
    EXPECT_NE(transport.GetTransferBuffer(), nullptr);
    EXPECT_EQ(h.liveBuffers(), 1);
    // The size asked for is ignored while a buffer exists, so a caller must read the real size
    // from GetTransferLength.
    EXPECT_TRUE(transport.AllocateBuffer(0x1000)) << "a second allocation returns the first";
    EXPECT_EQ(h.liveBuffers(), 1);
    transport.Uninit();
    EXPECT_EQ(h.liveBuffers(), 0);

    h.reset();
    init_one();
    EXPECT_FALSE(transport.AllocateBuffer(0x100000));
    // The request for 0x100000 is cut to 0x80000 first. Every size is then refused, which gives 64
    // attempts, the last one for 8192 bytes.
    EXPECT_EQ(h.bufferRequests(0, nullptr), 0x80000 / 8192) << "from 0x80000 down to 8192";
}

// An adapter with SCSI id 0xFF counts as unusable and is skipped, but the others keep their
// numbers: the second rescan goes to adapter 2, not 1.
TEST_F(AspiTest, RescanAsksEveryUsableAdapter)
{
    AspiTestAdapter a0 = adapter_of(7), dead = adapter_of(0xFF), a2 = adapter_of(7);
    h.addAdapter(&a0);
    h.addAdapter(&dead);
    h.addAdapter(&a2);
    transport.Init(0);
    transport.Rescan();
    auto rescans = journal(SC_RESCAN_SCSI_BUS);
    ASSERT_EQ(rescans.size(), 2u);
    EXPECT_EQ(rescans[0].adapter, 0);
    EXPECT_EQ(rescans[1].adapter, 2);
}

TEST_F(AspiTest, CommandsAreTracedWithTheirDumps)
{
    init_one();
    transport.Open("SCSI 3");
    BYTE data[4] = {1, 2, 3, 4};
    auto trace = trace_capture("-1", [&] {
        transport.Send(data, 4);
        transport.Inquire(36);
    });
    int at = trace_find(trace, "Write Command:");
    ASSERT_GE(at, 0);
    // The dump must follow its heading directly, so this line is compared by position; the later
    // ones may have other lines between them.
    EXPECT_EQ(trace[at + 1], "Dump of \"SendCDB\" (6 bytes):");
    EXPECT_GT(trace_find(trace, "** Attempting to write 4 bytes", size_t(at)), at);
    EXPECT_GT(trace_find(trace, "Description: Write Data, Len 4", size_t(at)), at);
    EXPECT_GE(trace_find(trace, "About to set new timeout to 5000ms or 5 seconds (why not half-seconds]"), 0);
    EXPECT_GE(trace_find(trace, "Command done; status == 0x1(srb), 0x0(ha), 0x0(targ)"), 0);
    EXPECT_GE(trace_find(trace, "About to run Inquiry on 0-3.0"), 0);
    EXPECT_GE(trace_find(trace, "reserved_521"), 0) << "ASPI's own copy of the descriptor";
    // The dump covers the whole 111-byte structure, although the inquiry asked for 36 bytes.
    EXPECT_GE(trace_find(trace, "Dump of \"InquiryData\" (111 bytes):"), 0);
    auto sent = journal(SC_EXEC_SCSI_CMD);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].cdb[0], 0x0A);
    EXPECT_EQ(sent[0].flags, SRB_DIR_OUT | SRB_EVENT_NOTIFY);
    EXPECT_EQ(sent[0].bufferLength, 4u);
}

} // namespace
