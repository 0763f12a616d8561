// SCSI over ASPI, against the installed wnaspi32.dll stand-in.
#include <gtest/gtest.h>

#include "aspi_hooks.h"
#include "msgbox.h"
#include "scsi_aspi.h"
#include "stand_ins.h"
#include "test_driver.h"
#include "trace_capture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class F> LONG status_of(F body)
{
    try {
        body();
        return 0;
    } catch (LONG status) {
        return status;
    }
}

struct AspiHooks {
    AspiTestResetFn reset;
    AspiTestSetSupportFn setSupport;
    AspiTestAddAdapterFn addAdapter;
    AspiTestAddDeviceFn addDevice;
    AspiTestSetStatusFn setStatus;
    AspiTestSetPendingFn setPending;
    AspiTestCompleteHungFn completeHung;
    AspiTestHungCountFn hungCount;
    AspiTestJournalFn journal;
    AspiTestSetBufferLimitFn setBufferLimit;
    AspiTestBufferRequestsFn bufferRequests;
    AspiTestLiveBuffersFn liveBuffers;

    void resolve(const StandIn &s)
    {
        reset = s.hook<AspiTestResetFn>("AspiTestReset");
        setSupport = s.hook<AspiTestSetSupportFn>("AspiTestSetSupport");
        addAdapter = s.hook<AspiTestAddAdapterFn>("AspiTestAddAdapter");
        addDevice = s.hook<AspiTestAddDeviceFn>("AspiTestAddDevice");
        setStatus = s.hook<AspiTestSetStatusFn>("AspiTestSetStatus");
        setPending = s.hook<AspiTestSetPendingFn>("AspiTestSetPending");
        completeHung = s.hook<AspiTestCompleteHungFn>("AspiTestCompleteHung");
        hungCount = s.hook<AspiTestHungCountFn>("AspiTestHungCount");
        journal = s.hook<AspiTestJournalFn>("AspiTestJournal");
        setBufferLimit = s.hook<AspiTestSetBufferLimitFn>("AspiTestSetBufferLimit");
        bufferRequests = s.hook<AspiTestBufferRequestsFn>("AspiTestBufferRequests");
        liveBuffers = s.hook<AspiTestLiveBuffersFn>("AspiTestLiveBuffers");
    }
};

const BYTE kInquiry[36] = {0x06, 0, 2, 2, 0x1F, 0, 0, 0, 'D', 'E', 'Z', 'O', 'D', 'E', ' ', ' ',
                           'D', 'E', '-', '5', '5', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                           ' ', ' ', '1', '.', '0', '0'};

AspiTestAdapter adapter_of(BYTE scsiId, const char *identifier = "TESTHA", WORD alignMask = 0, DWORD pages = 0)
{
    AspiTestAdapter a = {};
    a.scsiId = scsiId;
    strncpy(a.identifier, identifier, sizeof a.identifier - 1);
    a.unique[0] = BYTE(alignMask);
    a.unique[1] = BYTE(alignMask >> 8);
    memcpy(a.unique + 8, &pages, 4);
    return a;
}

AspiTestDevice device_at(BYTE adapter, BYTE target, BYTE lun)
{
    AspiTestDevice d = {};
    d.adapter = adapter;
    d.target = target;
    d.lun = lun;
    memcpy(d.inquiry, kInquiry, sizeof kInquiry);
    for (int i = 0; i < ASPI_SENSE_LEN; ++i)
        d.sense[i] = BYTE(0x70 + i);
    return d;
}

StandIn &aspi_dll() { return aspi_stand_in(); }

class AspiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(aspi_dll().Ready("AspiTestReset")) << "wnaspi32.dll stand-in not installed in " << aspi_dll().Path();
        h.resolve(aspi_dll());
        h.reset();
        box_script() = BoxScript();
        SDKMessageBoxTestSetHook(scripted_box);
        SDKScsiAspiTestSetWaits(200, 300);
        transport.SetDriver(&driver);
    }

    void TearDown() override
    {
        transport.Uninit();
        if (h.completeHung)
            h.completeHung();
        SDKMessageBoxTestSetHook(nullptr);
        SDKScsiAspiTestSetWaits(0, 0);
    }

    // One usable adapter 0 with a scanner at target 3 (and what `more` adds), then Init.
    void init_one(DWORD flags = 0)
    {
        AspiTestAdapter a = adapter_of(7);
        h.addAdapter(&a);
        AspiTestDevice d = device_at(0, 3, 0);
        h.addDevice(&d);
        transport.Init(flags);
    }

    std::vector<AspiTestSrb> journal(BYTE command = 0xFF)
    {
        std::vector<AspiTestSrb> all;
        LONG n = h.journal(0, nullptr);
        for (LONG i = 0; i < n; ++i) {
            AspiTestSrb s;
            h.journal(i, &s);
            if (command == 0xFF || s.command == command)
                all.push_back(s);
        }
        return all;
    }

    AspiHooks h = {};
    TestDriver driver;
    SDKScsiAspiC transport;
};

TEST_F(AspiTest, InitSurveysAdaptersAndTheirAlignment)
{
    struct Row {
        WORD mask0, mask1;
        BYTE id1;
        WORD alignment;
    };
    const Row rows[] = {
        {0, 0, 7, 16},      // no alignment asked: 16
        {3, 0, 7, 4},       // mask 3: 4-byte alignment
        {3, 15, 7, 16},     // the larger mask of the two wins
        {3, 255, 0xFF, 4},  // an unusable adapter's mask is ignored
        {256, 0, 7, 257},   // the largest mask taken
        {300, 0, 7, 16},    // too large: ignored
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mask1);
        h.reset();
        AspiTestAdapter a0 = adapter_of(7, "A0", r.mask0), a1 = adapter_of(r.id1, "A1", r.mask1);
        h.addAdapter(&a0);
        h.addAdapter(&a1);
        transport.Init(0);
        EXPECT_TRUE(transport.IsAspiAvailable());
        EXPECT_EQ(transport.GetAdapterCount(), 2);
        EXPECT_EQ(transport.GetAlignment(), r.alignment);
        EXPECT_EQ(journal(SC_HA_INQUIRY).size(), 2u);
        transport.Uninit();
    }

    // The survey stops at the first adapter whose inquiry fails.
    h.reset();
    AspiTestAdapter bad = adapter_of(7), good = adapter_of(7);
    bad.inquiryStatus = SS_INVALID_HA;
    h.addAdapter(&bad);
    h.addAdapter(&good);
    AspiTestDevice d = device_at(1, 0, 0);
    h.addDevice(&d);
    transport.Init(0);
    EXPECT_EQ(journal(SC_HA_INQUIRY).size(), 1u);
    transport.IterateBegin();
    std::string name, description;
    EXPECT_FALSE(transport.IterateNext(name, description));
}

TEST_F(AspiTest, TheInquiryAreaHoldsTheLongestAnswerAtTheLargestAlignment)
{
    AspiTestAdapter a = adapter_of(7, "TESTHA", 256);
    h.addAdapter(&a);
    AspiTestDevice d = device_at(0, 3, 0);
    h.addDevice(&d);
    transport.Init(0);
    ASSERT_EQ(transport.GetAlignment(), 257);
    transport.Open("SCSI 3");
    transport.Inquire(255);
    LONG length = 0;
    const BYTE *answer = transport.GetInquiry(&length);
    EXPECT_EQ(length, 255);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(answer) % 257, 0u);
    EXPECT_EQ(memcmp(answer, kInquiry, sizeof kInquiry), 0);
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).back().bufferLength, 255u);
    EXPECT_EQ(status_of([&] { transport.Inquire(256); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(status_of([&] { transport.Inquire(-1); }), PIX_ERR_BAD_PARAMETER);
}

TEST_F(AspiTest, FailedSupportInfoMeansNoAspiUnlessShiftAndCtrlAreHeld)
{
    AspiTestAdapter a = adapter_of(7);
    h.addAdapter(&a);
    h.setSupport(SS_NO_ADAPTERS);
    transport.Init(0);
    EXPECT_FALSE(transport.IsAspiAvailable());
    EXPECT_FALSE(transport.Match("", "", 0)) << "no ASPI never matches";
    transport.Open("SCSI 0");
    EXPECT_EQ(status_of([&] { transport.Read(nullptr, 0); }), PIX_ERR_CMD_BAD_ADAPTER);
    {
        ShiftCtrlHeld keys;
        transport.Init(0);
    }
    EXPECT_TRUE(transport.IsAspiAvailable());
    EXPECT_EQ(transport.GetAdapterCount(), 0);
    transport.IterateBegin();
    std::string name, description;
    EXPECT_FALSE(transport.IterateNext(name, description));
}

TEST_F(AspiTest, ConnectionNamesSelectTheAddress)
{
    init_one();
    struct Row {
        const char *name;
        LONG status;
        BYTE adapter, target, lun;
    };
    const Row rows[] = {
        {"SCSI 1-5:0", 0, 1, 5, 0},
        {"SCSI 5", 0, 0, 5, 0},
        {"SCSI 2:3", 0, 0, 2, 3},
        {"SCSI 1-5", 0, 1, 5, 0},
        {"SCSI 0-255:255", 0, 0, 255, 255},
        {"scsi 5", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 5x", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI ", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI -5", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 1-", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 5:", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 1:2:3", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 1-2-3", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 256", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 1-256", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 1-5:256", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"SCSI 4294967301", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {"STI - 1234", PIX_ERR_BAD_PARAMETER, 0, 0, 0},
        {nullptr, PIX_ERR_BAD_PARAMETER, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name ? r.name : "(null)");
        EXPECT_EQ(status_of([&] { transport.Open(r.name); }), r.status);
        EXPECT_FALSE(transport.IsSimulated());
        if (r.status == 0) {
            EXPECT_EQ(transport.GetAdapter(), r.adapter);
            EXPECT_EQ(transport.GetTarget(), r.target);
            EXPECT_EQ(transport.GetLun(), r.lun);
        }
    }
    transport.Open("none");
    EXPECT_TRUE(transport.IsSimulated());
    EXPECT_TRUE(transport.Match("FF", "1", 36));
    BYTE data[8];
    memset(data, 0xAA, sizeof data);
    size_t before = journal().size();
    EXPECT_EQ(transport.Read(data, 8), 8);
    EXPECT_EQ(std::vector<BYTE>(data, data + 8), std::vector<BYTE>(8, 0)) << "the simulated device reads zeros";
    EXPECT_EQ(journal().size(), before) << "nothing is sent on the simulated connection";
}

TEST_F(AspiTest, TransferLimitFromTheAdapterWithANewerLibrary)
{
    struct Row {
        const char *identifier;
        DWORD pages;
        DWORD limit;
    };
    const Row rows[] = {
        {"TESTHA", 33, 32 * 4096},
        {"TESTHA", 1, 0xFFFFFFFF},
        {"ADPU160M", 33, 0xFFFFFFFF}, // adapters known to misreport keep no limit
        {"kf650x", 33, 0xFFFFFFFF},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.identifier);
        h.reset();
        AspiTestAdapter a = adapter_of(7, r.identifier, 0, r.pages);
        h.addAdapter(&a);
        AspiTestDevice d = device_at(0, 3, 0);
        h.addDevice(&d);
        transport.Init(0);
        ASSERT_TRUE(transport.IsNewerThan44());
        transport.Open("SCSI 3");
        EXPECT_EQ(transport.GetMaxTransfer(), r.limit);
        transport.Uninit();
    }

    h.reset();
    AspiTestAdapter a = adapter_of(7, "TESTHA", 0, 3);
    h.addAdapter(&a);
    AspiTestDevice d = device_at(0, 3, 0);
    h.addDevice(&d);
    transport.Init(0);
    transport.Open("SCSI 3");
    std::vector<BYTE> data(20000, 0xEE);
    EXPECT_EQ(transport.Read(data.data(), 20000), 8192);
    auto reads = journal(SC_EXEC_SCSI_CMD);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bufferLength, 8192u);
    EXPECT_EQ(reads[0].cdb[0], 0x08);
    EXPECT_EQ((reads[0].cdb[2] << 16) | (reads[0].cdb[3] << 8) | reads[0].cdb[4], 8192);
    EXPECT_EQ(reads[0].flags, SRB_DIR_IN | SRB_EVENT_NOTIFY);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[8191], BYTE(8191));
    EXPECT_EQ(data[8192], 0xEE);
}

TEST_F(AspiTest, OlderLibraryKeepsNoTransferLimit)
{
    // The 4.40 build of the stand-in replaces the installed one for this test.
    std::string installed = aspi_dll().Path();
    std::string older = program_file("wnaspi32_v440.dll");
    std::string newer = program_file("wnaspi32.dll");
    aspi_dll().Unload();
    BOOL copied = CopyFileA(older.c_str(), installed.c_str(), FALSE);
    DWORD error = GetLastError();
    aspi_dll().Load();
    ASSERT_TRUE(copied) << "copying the 4.40 build failed: " << error;
    h.resolve(aspi_dll());
    AspiTestAdapter a = adapter_of(7, "TESTHA", 0, 33);
    h.addAdapter(&a);
    transport.Init(0);
    EXPECT_TRUE(transport.IsAspiAvailable());
    EXPECT_FALSE(transport.IsNewerThan44());
    transport.Open("SCSI 3");
    EXPECT_EQ(transport.GetMaxTransfer(), 0xFFFFFFFFu);
    transport.Uninit();

    aspi_dll().Unload();
    EXPECT_TRUE(CopyFileA(newer.c_str(), installed.c_str(), FALSE)) << GetLastError();
    aspi_dll().Load();
    h.resolve(aspi_dll());
    h.reset();
}

TEST_F(AspiTest, EnumerationVisitsEveryAddressAndNamesItsDevices)
{
    AspiTestAdapter a0 = adapter_of(7), dead = adapter_of(0xFF), a2 = adapter_of(7);
    h.addAdapter(&a0);
    h.addAdapter(&dead);
    h.addAdapter(&a2);
    AspiTestDevice d1 = device_at(0, 3, 1), d2 = device_at(2, 5, 0);
    h.addDevice(&d1);
    h.addDevice(&d2);

    transport.Init(1); // per logical unit
    transport.IterateBegin();
    EXPECT_TRUE(transport.IsSimulated());
    std::vector<std::string> names;
    std::string name, description;
    while (transport.IterateNext(name, description))
        names.push_back(name + "|" + description);
    EXPECT_EQ(names, (std::vector<std::string>{"SCSI 3:1|006DEZODE  DE-550          1.00",
                                               "SCSI 2-5:0|006DEZODE  DE-550          1.00"}));
    EXPECT_FALSE(transport.IsSimulated());
    auto inquiries = journal(SC_EXEC_SCSI_CMD);
    ASSERT_EQ(inquiries.size(), 2u * 16 * 8) << "adapters 0 and 2, targets 0-15, units 0-7";
    for (size_t i = 0; i < inquiries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inquiries[i].adapter, i < 128 ? 0 : 2);
        EXPECT_EQ(inquiries[i].target, (i % 128) / 8);
        EXPECT_EQ(inquiries[i].lun, i % 8);
        EXPECT_EQ(inquiries[i].cdb[0], 0x12);
        EXPECT_EQ(inquiries[i].cdb[4], 36);
    }
    EXPECT_FALSE(transport.IterateNext(name, description)) << "stays at the end";

    // Per target: the short names.
    h.reset();
    h.addAdapter(&a0);
    h.addAdapter(&a2);
    AspiTestDevice d3 = device_at(0, 4, 0), d4 = device_at(1, 2, 0);
    h.addDevice(&d3);
    h.addDevice(&d4);
    transport.Init(0);
    transport.IterateBegin();
    names.clear();
    while (transport.IterateNext(name, description))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"SCSI 4", "SCSI 1-2"}));
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).size(), 32u);

    // Shift and Ctrl at the first step offer the simulated connection first.
    transport.IterateBegin();
    {
        ShiftCtrlHeld keys;
        ASSERT_TRUE(transport.IterateNext(name, description));
    }
    EXPECT_EQ(name, "None");
    EXPECT_EQ(description, "Simulated Connection");
    ASSERT_TRUE(transport.IterateNext(name, description));
    EXPECT_EQ(name, "SCSI 4");
}

TEST_F(AspiTest, MatchComparesMaskedInquiryBytes)
{
    init_one();
    transport.Open("SCSI 3");
    struct Row {
        const char *pattern, *mask;
        LONG length;
        bool match;
    };
    const Row rows[] = {
        {"061A", "10", 2, true},        // only the first byte is compared
        {"07", "1", 1, false},
        {"0600", "11", 2, true},
        {"0601", "11", 2, false},
        {"06", "11", 2, false},         // the pattern ends before a compared byte
        {"0", "1", 1, false},
        {"06", "", 2, true},            // an empty mask compares nothing
        {"XX06", "01", 1, true},        // the mask goes past the length
        {"0000000000000000444", "00000000111", 36, false},
        {"000000000000000044455A", "00000000111", 36, true},
        {nullptr, nullptr, 4, true},
        {"06", "1", 300, false},        // more than an inquiry can hold
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.pattern ? r.pattern : "(null)");
        EXPECT_EQ(transport.Match(r.pattern, r.mask, r.length), r.match);
    }

    // A length the cached answer covers asks nothing more.
    transport.Open("SCSI 3");
    size_t before = journal(SC_EXEC_SCSI_CMD).size();
    EXPECT_TRUE(transport.Match("06", "1", 36));
    EXPECT_TRUE(transport.Match("06", "1", 20));
    auto after = journal(SC_EXEC_SCSI_CMD);
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().cdb[4], 36);
    EXPECT_TRUE(transport.Match("06", "1", 40));
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).size(), before + 2);

    transport.Open("SCSI 4"); // nobody there
    EXPECT_FALSE(transport.Match("06", "1", 36));
}

TEST_F(AspiTest, TimeoutIsSentInWholeSecondsWhenItOrTheAddressChanges)
{
    init_one();
    transport.Open("SCSI 3");
    EXPECT_EQ(transport.SetTimeout(1500), 5000u);
    BYTE data[4];
    transport.Read(data, 4);
    transport.Read(data, 4);
    auto sets = journal(SC_GETSET_TIMEOUTS);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].timeout, 2u);
    EXPECT_EQ(sets[0].target, 3);
    EXPECT_EQ(sets[0].flags, SRB_DIR_OUT);

    EXPECT_EQ(transport.SetTimeout(25000), 1500u);
    transport.Read(data, 4);
    transport.Open("SCSI 1-3");
    EXPECT_NE(status_of([&] { transport.Read(data, 4); }), 0);
    sets = journal(SC_GETSET_TIMEOUTS);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].timeout, 25u);
    EXPECT_EQ(sets[2].adapter, 1);
}

TEST_F(AspiTest, RequestAndTargetStatusesMapToIsisStatuses)
{
    init_one();
    transport.Open("SCSI 3");
    struct Row {
        BYTE srb, ha, target;
        LONG status;
    };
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
        EXPECT_EQ(status_of([&] { transport.ExecCdb(testUnitReady, nullptr, 0, 0); }), r.status);
    }
}

TEST_F(AspiTest, SenseBytesOfACheckConditionCanBeCopied)
{
    init_one();
    transport.Open("SCSI 3");
    h.setStatus(0, SS_COMP, 0, STATUS_CHKCOND);
    const BYTE testUnitReady[6] = {0};
    EXPECT_EQ(status_of([&] { transport.ExecCdb(testUnitReady, nullptr, 0, 0); }), PIX_ERR_CMD_FAILED);
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).back().senseLength, ASPI_SENSE_LEN);
    BYTE sense[40];
    memset(sense, 0xEE, sizeof sense);
    EXPECT_EQ(transport.GetSenseData(sense, sizeof sense), LONG(ASPI_SENSE_LEN + 2));
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[ASPI_SENSE_LEN - 1], 0x70 + ASPI_SENSE_LEN - 1);
    EXPECT_EQ(sense[ASPI_SENSE_LEN + 2], 0xEE) << "never more than the request block holds";
    EXPECT_EQ(transport.GetSenseData(sense, 2), 2);
}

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
        EXPECT_EQ(status_of([&] { transport.Exec(cdb, r.length, nullptr, 0, 0); }), r.status);
        auto after = journal(SC_EXEC_SCSI_CMD);
        ASSERT_EQ(after.size(), before + (r.status == 0 ? 1 : 0));
        if (r.status == 0) {
            EXPECT_EQ(after.back().cdbLength, r.sent);
        }
    }
    EXPECT_EQ(status_of([&] { transport.Exec(nullptr, 6, nullptr, 0, 0); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(status_of([&] { transport.Exec(cdb, 6, nullptr, 5, SRB_DIR_IN); }), PIX_ERR_BAD_PARAMETER);
}

TEST_F(AspiTest, APendingCommandIsWaitedFor)
{
    init_one();
    transport.Open("SCSI 3");
    h.setPending(0x08, 100, -1);
    BYTE data[16] = {0};
    EXPECT_EQ(transport.Read(data, 16), 16);
    EXPECT_EQ(data[15], 15);
    EXPECT_EQ(box_script().shown, 0);
}

TEST_F(AspiTest, AHungCommandAsksOnceAndRecoversWhenTheAbortLands)
{
    init_one();
    transport.Open("SCSI 3");
    transport.SetTimeout(100);
    h.setPending(0x08, -1, 100); // aborted 100 ms after the abort request
    box_script().answer = IDRETRY;
    BYTE data[16];
    std::vector<std::string> trace;
    trace = trace_capture("-1", [&] { EXPECT_EQ(status_of([&] { transport.Read(data, 16); }), PIX_ERR_COMMAND_HUNG); });
    EXPECT_EQ(box_script().shown, 1);
    EXPECT_EQ(box_script().caption, "SCSI Command Hung");
    EXPECT_EQ(box_script().type, UINT(MB_RETRYCANCEL | MB_ICONWARNING));
    EXPECT_EQ(box_script().text.rfind("Retry means wait for command to abort, Cancel means exit loop.", 0), 0u);
    auto aborts = journal(SC_ABORT_SRB);
    ASSERT_EQ(aborts.size(), 1u);
    auto reads = journal(SC_EXEC_SCSI_CMD);
    EXPECT_EQ(aborts[0].aborted, reads.back().request);
    int at = trace_find(trace, "timed out command; SHOULD NEVER HAPPEN.  about to abort");
    EXPECT_GE(at, 0);
    EXPECT_GT(trace_find(trace, "User answered try again.", size_t(at)), at);
    EXPECT_EQ(h.hungCount(), 0);

    // The same request block serves the next command.
    h.reset();
    init_one();
    transport.Open("SCSI 3");
    EXPECT_EQ(transport.Read(data, 16), 16);
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).back().request, aborts[0].aborted);
}

TEST_F(AspiTest, CancellingAHungCommandLeavesItsBlockToAspi)
{
    init_one();
    transport.Open("SCSI 3");
    transport.SetTimeout(100);
    h.setPending(0x08, -1, -1); // never comes back
    box_script().answer = IDCANCEL;
    BYTE data[16];
    std::vector<std::string> trace;
    trace = trace_capture("-1", [&] { EXPECT_EQ(status_of([&] { transport.Read(data, 16); }), PIX_ERR_COMMAND_HUNG); });
    EXPECT_EQ(box_script().shown, 1);
    EXPECT_GE(trace_find(trace, "User answered cancel; this may not be safe."), 0);
    const void *hungBlock = journal(SC_EXEC_SCSI_CMD).back().request;
    EXPECT_EQ(h.hungCount(), 1);

    // The next command gets a block of its own; ASPI finishing the old one
    // later writes into memory that is still the old block's.
    h.setPending(0x08, 0, -1);
    memset(data, 0xEE, sizeof data);
    EXPECT_EQ(transport.Read(data, 16), 16);
    EXPECT_EQ(data[15], 15);
    EXPECT_NE(journal(SC_EXEC_SCSI_CMD).back().request, hungBlock);
    EXPECT_EQ(h.completeHung(), 1);
    EXPECT_EQ(transport.Read(data, 16), 16);

    // A hung inquiry while matching answers no match.
    box_script().shown = 0;
    h.setPending(0x12, -1, -1);
    transport.Open("SCSI 3");
    EXPECT_FALSE(transport.Match("06", "1", 36));
    EXPECT_EQ(box_script().shown, 1);
    EXPECT_EQ(h.completeHung(), 1);
}

TEST_F(AspiTest, AllocateBufferStepsDownUntilASizeIsGiven)
{
    init_one();
    h.setBufferLimit(0x7C000);
    EXPECT_TRUE(transport.AllocateBuffer(0));
    std::vector<DWORD> asked;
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
    EXPECT_TRUE(transport.AllocateBuffer(0x1000)) << "a second allocation returns the first";
    EXPECT_EQ(h.liveBuffers(), 1);
    transport.Uninit();
    EXPECT_EQ(h.liveBuffers(), 0);

    h.reset();
    init_one();
    EXPECT_FALSE(transport.AllocateBuffer(0x100000));
    EXPECT_EQ(h.bufferRequests(0, nullptr), 0x80000 / 8192) << "from 0x80000 down to 8192";
}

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
    EXPECT_EQ(trace[at + 1], "Dump of \"SendCDB\" (6 bytes):");
    EXPECT_GT(trace_find(trace, "** Attempting to write 4 bytes", size_t(at)), at);
    EXPECT_GT(trace_find(trace, "Description: Write Data, Len 4", size_t(at)), at);
    EXPECT_GE(trace_find(trace, "About to set new timeout to 5000ms or 5 seconds (why not half-seconds]"), 0);
    EXPECT_GE(trace_find(trace, "Command done; status == 0x1(srb), 0x0(ha), 0x0(targ)"), 0);
    EXPECT_GE(trace_find(trace, "About to run Inquiry on 0-3.0"), 0);
    EXPECT_GE(trace_find(trace, "reserved_521"), 0) << "ASPI's own copy of the descriptor";
    EXPECT_GE(trace_find(trace, "Dump of \"InquiryData\" (111 bytes):"), 0);
    auto sent = journal(SC_EXEC_SCSI_CMD);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].cdb[0], 0x0A);
    EXPECT_EQ(sent[0].flags, SRB_DIR_OUT | SRB_EVENT_NOTIFY);
    EXPECT_EQ(sent[0].bufferLength, 4u);
}

} // namespace
