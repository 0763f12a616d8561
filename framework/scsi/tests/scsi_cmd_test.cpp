// Command block descriptors: layout, defaults, field access and the dump.
#include <gtest/gtest.h>

#include "scsi_cmd.h"
#include "trace_capture.h"

#include <string>
#include <vector>

namespace {

// Copies the raw bytes, so that whole descriptors can be compared at once.
std::vector<BYTE> bytes_of(const SDKCmdC &cmd)
{
    return std::vector<BYTE>(cmd.GetBuffer(), cmd.GetBuffer() + cmd.GetSize());
}

// Building a descriptor writes the defaults of its field table, so a fresh one is ready to send.
// Both inquiry flavors must give the same bytes.
TEST(ScsiCmd, DescriptorsBuildWithTheirDefaults)
{
    struct Row {
        const char *name;
        std::vector<BYTE> built;
    };
    InquiryCDB inquiry;
    InquiryCDB aspiInquiry(SDKCmdFlavor::Aspi);
    SenseCDB sense;
    ReadCDB read;
    SendCDB send;
    const Row rows[] = {
        {"InquiryCDB", bytes_of(inquiry)},
        {"InquiryCDB", bytes_of(aspiInquiry)},
        {"SenseCDB", bytes_of(sense)},
        {"ReadCDB", bytes_of(read)},
        {"SendCDB", bytes_of(send)},
    };
    // The entries stand in the order of `rows`. 0x24 is the default allocation length of 36,
    // enough for a standard inquiry answer.
    const std::vector<BYTE> expected[] = {
        {0x12, 0, 0, 0, 0x24, 0}, {0x12, 0, 0, 0, 0x24, 0}, {3, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0}, {0x0A, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].built, expected[i]);
    }
    EXPECT_EQ(inquiry.BuildStatus(), SDK_CMD_BUILD_OK);
    EXPECT_STREQ(inquiry.GetName(), "InquiryCDB");
    EXPECT_EQ(inquiry.GetucAllocationLength(), 36u);

    InquiryData data;
    EXPECT_EQ(data.GetSize(), 111);
    // These offsets are fixed by the SCSI inquiry format. A field added to or removed from the
    // table before them would shift them.
    EXPECT_EQ(data.GetszVendorId() - data.GetBuffer(), 8);
    EXPECT_EQ(data.GetszProductId() - data.GetBuffer(), 16);
    EXPECT_EQ(data.GetszProductRevision() - data.GetBuffer(), 32);
    EXPECT_EQ(std::vector<BYTE>(111, 0), bytes_of(data));
}

// Multi-byte values are stored high byte first, whatever the processor's order. A bit field is
// shifted to its mask: LUN 2 in the top three bits of byte 1 is 2 << 5 = 0x40.
TEST(ScsiCmd, NumbersAreBigEndianAndBitsStayInTheirMask)
{
    ReadCDB read;
    read.SetTransferLength(0x012345);
    read.SetLUN(2);
    EXPECT_EQ(bytes_of(read), (std::vector<BYTE>{0x08, 0x40, 0x01, 0x23, 0x45, 0x00}));
    EXPECT_EQ(read.GetTransferLength(), 0x012345u);
    EXPECT_EQ(read.GetLUN(), 2u);

    // Only the low 24 bits of a 3-byte field are stored; the bits outside
    // the LUN mask survive a LUN change.
    read.SetTransferLength(0xAB123456);
    EXPECT_EQ(read.GetTransferLength(), 0x123456u);
    // 0x5F is LUN 2 (0x40) plus the five bits outside the mask (0x1F). LUN 0xFF is cut to 7 and
    // gives 0xE0 + 0x1F = 0xFF; LUN 0 leaves 0x1F.
    read.GetBuffer()[1] = 0x5F;
    EXPECT_EQ(read.GetLUN(), 2u);
    read.SetLUN(0xFF);
    EXPECT_EQ(read.GetBuffer()[1], 0xFF);
    read.SetLUN(0);
    EXPECT_EQ(read.GetBuffer()[1], 0x1F);

    static const BYTE vendor[8] = {'D', 'E', 'Z', 'O', 'D', 'E', ' ', ' '};
    InquiryData data;
    data.SetszVendorId(vendor);
    // The field has no terminator, so its length of 8 must be given when a string is made from it.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data.GetszVendorId()), 8), "DEZODE  ");
    // The bytes on both sides of the vendor field must stay untouched by the copy.
    EXPECT_EQ(data.GetBuffer()[7], 0);
    EXPECT_EQ(data.GetBuffer()[16], 0);
    // A null pointer clears the field instead of being read.
    data.SetszVendorId(nullptr);
    EXPECT_EQ(data.GetBuffer()[8], 0);
}

TEST(ScsiCmd, WordAndDwordFields)
{
    // A table entry holds the type, size, mask, name, default number and default bytes. CMD_END
    // closes the table; the descriptor's size is the sum of the entries, here 2 + 4 + 2 = 8.
    const SDKCmdFieldC table[] = {
        {CMD_WORD, 2, 0, "w", 0x1234, nullptr},
        {CMD_DWORD, 4, 0, "d", 0x89ABCDEF, nullptr},
        {CMD_BYTES2, 2, 0, "s", 0, reinterpret_cast<const BYTE *>("xy")},
        {CMD_END, 0, 0, nullptr, 0, nullptr},
    };
    SDKCmdC cmd("Numbers", table);
    EXPECT_EQ(bytes_of(cmd), (std::vector<BYTE>{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 'x', 'y'}));
    // GetValue takes the index of the table entry, not a byte offset.
    EXPECT_EQ(cmd.GetValue(1), 0x89ABCDEFu);
    EXPECT_EQ(cmd.GetValue(2), 0u); // byte strings have no number
    EXPECT_EQ(cmd.GetValue(7), 0u); // past the table
}

// A bits entry has size 0 and lives in the byte before it. Its mask must be one unbroken run of
// bits: 0x05 has a gap and is refused, while 0x18 is accepted and holds 3 << 3 = 0x18.
TEST(ScsiCmd, AnInvalidMaskFailsTheBuildAndLeavesItsByteAlone)
{
    const SDKCmdFieldC table[] = {
        {CMD_BITFIELD, 1, 0, "flags", 0, nullptr},
        {CMD_BITS, 0, 0x05, "broken", 1, nullptr},
        {CMD_BITS, 0, 0x18, "good", 3, nullptr},
        {CMD_END, 0, 0, nullptr, 0, nullptr},
    };
    std::vector<std::string> trace;
    trace = trace_capture("-2", [&] {
        SDKCmdC cmd("Broken", table);
        EXPECT_EQ(cmd.BuildStatus(), SDK_CMD_BUILD_BAD_MASK);
        // The build goes on after the bad entry, so the valid field behind it still gets its
        // default.
        EXPECT_EQ(cmd.GetBuffer()[0], 0x18);
        // The refused entry stays dead after the build: setting it changes nothing and reading it
        // gives 0.
        cmd.SetValue(1, 0xFF);
        EXPECT_EQ(cmd.GetBuffer()[0], 0x18);
        EXPECT_EQ(cmd.GetValue(1), 0u);
        EXPECT_EQ(cmd.GetValue(2), 3u);
    });
    EXPECT_GE(trace_find(trace, "WARNING: Problem initializing CMD Broken"), 0);

    // A bits entry with no byte before it is refused the same way.
    const SDKCmdFieldC first[] = {
        {CMD_BITS, 0, 0x01, "orphan", 1, nullptr},
        {CMD_BYTE, 1, 0, "b", 7, nullptr},
        {CMD_END, 0, 0, nullptr, 0, nullptr},
    };
    SDKCmdC orphan("Orphan", first);
    EXPECT_EQ(orphan.BuildStatus(), SDK_CMD_BUILD_BAD_MASK);
    // The refused entry takes up no space, so the byte field after it becomes byte 0.
    EXPECT_EQ(bytes_of(orphan), std::vector<BYTE>{7});
}

// The dump prints one row per table entry. A bit field's byte gets a row with its hex value, then
// one row per bits entry with its number; reserved bytes show no decimal value.
TEST(ScsiCmd, DumpShowsEveryFieldWithOffsetsValuesAndBytes)
{
    ReadCDB read;
    // 0x41 is 65 and prints as "A", so the decimal, hex and text columns can each be recognized;
    // LUN 1 becomes 0x20 in byte 1.
    read.SetTransferLength(0x41);
    read.SetLUN(1);
    auto lines = trace_capture("2", [&] { read.Dump(SDK_TRACE_SCSI_CMD); });
    const std::vector<std::string> expected = {
        "Dump of \"ReadCDB\" (6 bytes):",
        "Off Size  Name                      Decimal    Bytes       Ascii",
        "--- ----- ------------------------- ---------- ----------- -----",
        "0   byte  OperationCode             8          08          .",
        "1   btfld                                      20           ", // 0x20 shows as a blank
        "1   bit   LUN                       1          ",
        "2   3     TransferLength            65         00 00 41    ..A",
        "5   1     reserved_58                          00          .",
        "--- ----- ------------------------- ---------- ----------- -----",
    };
    ASSERT_GE(lines.size(), expected.size() + 1);
    // One captured line comes before the dump and is skipped; the size check above keeps this
    // range within the vector.
    std::vector<std::string> got(lines.begin() + 1, lines.begin() + 1 + long(expected.size()));
    EXPECT_EQ(got, expected);
}

// Sixteen bytes take four rows. Blanks print as themselves, while bytes outside printable ASCII,
// such as 1 and 0x80, print as dots.
TEST(ScsiCmd, DumpOfALongStringWrapsFourBytesALine)
{
    static const BYTE product[16] = {'D', 'E', '-', '5', '5', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 1, 0x80};
    InquiryData data;
    data.SetszProductId(product);
    auto lines = trace_capture("4", [&] { data.Dump(SDK_TRACE_SCSI_DATA); });
    int at = trace_find(lines, "szProductId");
    ASSERT_GE(at, 0);
    ASSERT_GT(lines.size(), size_t(at + 3));
    EXPECT_EQ(lines[at], "16  16    szProductId                          44 45 2d 35 DE-5");
    // Continuation rows leave the offset, size, name and decimal columns empty, which makes 47
    // characters up to the hex column.
    const std::string blanks(47, ' ');
    EXPECT_EQ(lines[at + 1], blanks + "35 30 20 20 50  ");
    EXPECT_EQ(lines[at + 2], blanks + "20 20 20 20     ");
    EXPECT_EQ(lines[at + 3], blanks + "20 20 01 80   ..");
    EXPECT_NE(lines[at + 4].find("szProductRevision"), std::string::npos);
    // Nothing is written when the category is off.
    lines = trace_capture("2", [&] { data.Dump(SDK_TRACE_SCSI_DATA); });
    EXPECT_EQ(trace_find(lines, "Dump of"), -1);
}

} // namespace
