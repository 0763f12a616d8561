// SCSI over ASPI, against the installed wnaspi32.dll stand-in: the survey
// of adapters, connection names, transfer limits, enumeration and matching
// (the commands themselves: scsi_aspi_command_test.cpp).
#include "scsi_aspi_fixture.h"

namespace {

// The alignment is the largest accepted mask plus one, or 16 if no usable adapter gives a mask
// from 1 to 256.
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
        // The unusable adapter is asked as well; its id is known only from the answer.
        EXPECT_EQ(journal(SC_HA_INQUIRY).size(), 2u);
        transport.Uninit();
    }

    // The survey stops at the first adapter whose inquiry fails.
    h.reset();
    AspiTestAdapter bad = adapter_of(7), good = adapter_of(7);
    // A failed inquiry ends the survey, so adapter 1 is never asked and the device behind it can't
    // be enumerated, although both exist.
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

// 257 is the largest alignment and 255 the longest answer, as the allocation length is a single
// byte. The area must have room for 255 bytes after its start has been moved up to a multiple of
// 257.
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
    // The device supplies 36 bytes, so only these are compared; the reported length is still the
    // 255 asked for.
    EXPECT_EQ(memcmp(answer, kInquiry, sizeof kInquiry), 0);
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).back().bufferLength, 255u);
    // 256 wouldn't fit the one-byte length field, and it is refused rather than cut to 0.
    EXPECT_EQ(raised([&] { transport.Inquire(256); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { transport.Inquire(-1); }), PIX_ERR_BAD_PARAMETER);
}

TEST_F(AspiTest, FailedSupportInfoMeansNoAspiUnlessShiftAndCtrlAreHeld)
{
    AspiTestAdapter a = adapter_of(7);
    h.addAdapter(&a);
    h.setSupport(SS_NO_ADAPTERS);
    transport.Init(0);
    EXPECT_FALSE(transport.IsAspiAvailable());
    // Length 0 leaves nothing to compare and would match otherwise, so the false comes from the
    // missing ASPI alone.
    EXPECT_FALSE(transport.Match("", "", 0)) << "no ASPI never matches";
    transport.Open("SCSI 0");
    // Open accepts the name without ASPI; the error comes with the first command, even one that
    // moves no bytes.
    EXPECT_EQ(raised([&] { transport.Read(nullptr, 0); }), PIX_ERR_CMD_BAD_ADAPTER);
    {
        // The keys need to be held only during Init, which reads them; the results below are
        // checked after their release.
        ShiftCtrlHeld keys;
        transport.Init(0);
    }
    EXPECT_TRUE(transport.IsAspiAvailable());
    // The override makes ASPI count as available but finds no adapters, so the enumeration is
    // empty.
    EXPECT_EQ(transport.GetAdapterCount(), 0);
    transport.IterateBegin();
    std::string name, description;
    EXPECT_FALSE(transport.IterateNext(name, description));
}

// The form is "SCSI ", an optional adapter and "-", the target, then an optional ":" and unit.
// Omitted parts are 0 and each number goes up to 255. Open checks only the form: adapter 1 is
// accepted although just adapter 0 exists.
TEST_F(AspiTest, ConnectionNamesSelectTheAddress)
{
    init_one();
    struct Row {
        const char *name;
        LONG status;
        BYTE adapter, target, lun;
    };
    // 4294967301 is 2^32 + 5 and would wrap to a valid 5 in 32 bits, so the range must be checked
    // before overflow. The prefix is case-sensitive, and nothing may follow the last number.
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
        EXPECT_EQ(raised([&] { transport.Open(r.name); }), r.status);
        EXPECT_FALSE(transport.IsSimulated());
        if (r.status == 0) {
            EXPECT_EQ(transport.GetAdapter(), r.adapter);
            EXPECT_EQ(transport.GetTarget(), r.target);
            EXPECT_EQ(transport.GetLun(), r.lun);
        }
    }
    transport.Open("none");
    EXPECT_TRUE(transport.IsSimulated());
    // The simulated device matches any pattern: "FF" differs from the type byte 06 of the scanner
    // that init_one added.
    EXPECT_TRUE(transport.Match("FF", "1", 36));
    BYTE data[8];
    // The filler makes sure that the zeros come from Read and not from the buffer's earlier
    // content.
    memset(data, 0xAA, sizeof data);
    size_t before = journal().size();
    EXPECT_EQ(transport.Read(data, 8), 8);
    EXPECT_EQ(std::vector<BYTE>(data, data + 8), std::vector<BYTE>(8, 0)) << "the simulated device reads zeros";
    EXPECT_EQ(journal().size(), before) << "nothing is sent on the simulated connection";
}

// The limit is one page less than the adapter reports, times 4096: 33 pages give 32 * 4096 =
// 131072. One page would leave 0, which is taken as no limit (0xFFFFFFFF).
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
        // The limit belongs to the adapter of the open connection, so Open comes before
        // GetMaxTransfer.
        transport.Open("SCSI 3");
        EXPECT_EQ(transport.GetMaxTransfer(), r.limit);
        transport.Uninit();
    }

    h.reset();
    // Three pages give a limit of 2 * 4096 = 8192 bytes for the long read below.
    AspiTestAdapter a = adapter_of(7, "TESTHA", 0, 3);
    h.addAdapter(&a);
    AspiTestDevice d = device_at(0, 3, 0);
    h.addDevice(&d);
    transport.Init(0);
    transport.Open("SCSI 3");
    std::vector<BYTE> data(20000, 0xEE);
    // A read above the limit is cut, not split: one command is sent and its count returned, so the
    // caller has to ask again for the rest.
    EXPECT_EQ(transport.Read(data.data(), 20000), 8192);
    auto reads = journal(SC_EXEC_SCSI_CMD);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bufferLength, 8192u);
    EXPECT_EQ(reads[0].cdb[0], 0x08);
    // The length sits in bytes 2 to 4 of the command, high byte first: 8192 is 00 20 00.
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
    // Windows doesn't let the file of a loaded library be overwritten, so it is unloaded before
    // the copy.
    aspi_dll().Unload();
    BOOL copied = CopyFileA(older.c_str(), installed.c_str(), FALSE);
    // The error code is saved at once, because loading the library again can change it.
    DWORD error = GetLastError();
    aspi_dll().Load();
    ASSERT_TRUE(copied) << "copying the 4.40 build failed: " << error;
    // The earlier hooks pointed into the unloaded library.
    h.resolve(aspi_dll());
    AspiTestAdapter a = adapter_of(7, "TESTHA", 0, 33);
    h.addAdapter(&a);
    transport.Init(0);
    EXPECT_TRUE(transport.IsAspiAvailable());
    EXPECT_FALSE(transport.IsNewerThan44());
    transport.Open("SCSI 3");
    // The adapter reports 33 pages, which would mean 131072 with the newer library; here the
    // report isn't used.
    EXPECT_EQ(transport.GetMaxTransfer(), 0xFFFFFFFFu);
    // The transport is shut down before the library it works with is unloaded and its file
    // replaced.
    transport.Uninit();

    aspi_dll().Unload();
    // The installed file is shared by all tests, so the newer build has to be put back; EXPECT
    // lets the reload below run even if the copy fails.
    EXPECT_TRUE(CopyFileA(newer.c_str(), installed.c_str(), FALSE)) << GetLastError();
    aspi_dll().Load();
    h.resolve(aspi_dll());
    h.reset();
}

// The walk sends one inquiry to each address and returns those that answer. Names leave out
// adapter 0, and the unit appears only when units are walked. The description is the device type
// in three digits, followed by the vendor, product and revision bytes.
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
    // IterateBegin puts the transport on the simulated connection; walking the addresses leaves
    // it.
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
    // The unit runs fastest, then the target, then the adapter. Inquiry 25 goes to target 3, unit
    // 1, where the first device answers; inquiry 131 goes to adapter 2, target 0, unit 3.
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
    // Two adapters with 16 targets each, one inquiry per target and none per unit.
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).size(), 32u);

    // Shift and Ctrl at the first step offer the simulated connection first.
    transport.IterateBegin();
    {
        // The keys matter at the first step only. The second step, without them, goes on to the
        // first real device.
        ShiftCtrlHeld keys;
        ASSERT_TRUE(transport.IterateNext(name, description));
    }
    EXPECT_EQ(name, "None");
    EXPECT_EQ(description, "Simulated Connection");
    ASSERT_TRUE(transport.IterateNext(name, description));
    EXPECT_EQ(name, "SCSI 4");
}

// The pattern has two hex digits per byte, the mask one character per byte, where "1" means
// compare. Bytes beyond the mask or the length aren't compared, and null works like empty.
TEST_F(AspiTest, MatchComparesMaskedInquiryBytes)
{
    init_one();
    transport.Open("SCSI 3");
    struct Row {
        const char *pattern, *mask;
        LONG length;
        bool match;
    };
    // In the two long rows the mask selects bytes 8 to 10, "DEZ" or 44 45 5A. The shorter pattern
    // ends in the middle of byte 9 and fails. "XX06" matches because its first byte isn't compared
    // and its second lies beyond length 1.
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
    // The match over 36 bytes sends the inquiry and the one over 20 uses its answer. 40 is more
    // than the cache covers and costs a second inquiry.
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().cdb[4], 36);
    EXPECT_TRUE(transport.Match("06", "1", 40));
    EXPECT_EQ(journal(SC_EXEC_SCSI_CMD).size(), before + 2);

    transport.Open("SCSI 4"); // nobody there
    // The failed inquiry is answered with false and not raised, so callers can try addresses
    // without handling errors.
    EXPECT_FALSE(transport.Match("06", "1", 36));
}

} // namespace
