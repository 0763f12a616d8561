// The framework trace log: categories, line form, cutting and dumps.
#include <gtest/gtest.h>

#include "ini_fixture.h"
#include "log_lines.h"
#include "trace.h"

#include <regex>

namespace {

// Runs each test against a trace file of its own. The trace reads its settings at the first
// message after a restart, so they must be written before that message.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { path = temp_path("sdk_trace_test.log"); }
    void TearDown() override
    {
        ini_set("Scanner", "SDKDebug", nullptr);
        ini_set("Scanner", "SDKDebugFile", nullptr);
        // Closes the file and makes the next message read the settings again, now without this
        // test's values.
        SDKTraceTestRestart();
    }

    // Starts the trace with `mask`, runs `body`, ends the trace and reads its lines.
    template <class F> std::vector<std::string> traced(const char *mask, F body)
    {
        // With mask 0 the trace opens no file, so lines left by an earlier test would be read as
        // this one's.
        DeleteFileA(path.c_str());
        ini_set("Scanner", "SDKDebug", mask);
        ini_set("Scanner", "SDKDebugFile", path.c_str());
        SDKTraceTestRestart();
        body();
        // Ends the trace before the file is read: this writes the unload line. A body that logs n
        // selected lines therefore gives n + 2.
        SDKTraceTestRestart();
        return read_lines(path);
    }

    std::string path;
};

TEST_F(TraceTest, MaskSelectsCategoriesAndLoadLinesBelongToAll)
{
    // Of the three messages only the ISIS_MSG one shares a bit with mask 8; SDKPrintf logs under
    // UNKNOWN.
    auto lines = traced("8", [] {
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "message %d\n", 1);
        SDKPrintf("unknown line");
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "scan line");
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Driver loaded on "), std::string::npos);
    EXPECT_EQ(trace_message(lines[1]), "message 1");
    // Names are padded to nine characters and followed by a blank, so this eight-letter one has
    // two blanks behind it.
    EXPECT_NE(lines[1].find(" ISIS_MSG  "), std::string::npos);
    EXPECT_NE(lines[2].find("Driver unloaded on "), std::string::npos);
}

TEST_F(TraceTest, LinePrefixHasTimeThreadAndCategory)
{
    auto lines = traced("-1", [] { SDKPrintfCat(SDK_TRACE_TWAIN, "x"); });
    ASSERT_EQ(lines.size(), 3u);
    std::regex form(R"(^ *\d+\.\d{3} t[0-9a-f]+ +TWAIN +x$)");
    EXPECT_TRUE(std::regex_match(lines[1], form)) << lines[1];
    char thread[16];
    snprintf(thread, sizeof thread, "t%-5lx", GetCurrentThreadId());
    // The time takes nine characters: four for seconds, the point, three for milliseconds and a
    // blank. The next six are the t and the thread id padded to five.
    EXPECT_EQ(lines[1].substr(9, 6), thread);
    // Any category value that is not a single known bit is written as UNKNOWN.
    lines = traced("-1", [] { SDKPrintfCat(3, "y"); });
    // 3 has two bits set: the mask selects it, but no single category name fits.
    EXPECT_NE(lines[1].find(" UNKNOWN   y"), std::string::npos) << lines[1];
}

// Not even the load and unload lines are written, and no file is made.
TEST_F(TraceTest, MaskZeroWritesNothing)
{
    auto lines = traced("0", [] { SDKPrintfCat(SDK_TRACE_ALL, "all"); });
    EXPECT_TRUE(lines.empty());
}

TEST_F(TraceTest, FlushMaskWritesEveryCategory)
{
    auto lines = traced("-2", [this] {
        // The file is read while the trace still holds it open, which works because the trace
        // opens it with read sharing.
        SDKPrintfCat(SDK_TRACE_FILT_THRD, "flushed");
        // Each line is on disk at once.
        EXPECT_NE(read_file(path).find("flushed"), std::string::npos);
    });
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(TraceTest, LongMessagesAreCutAndKeepTheirLineEnd)
{
    std::string longText(300, 'a');
    auto lines = traced("-1", [&] { SDKPrintf("%s\n", longText.c_str()); });
    ASSERT_EQ(lines.size(), 3u);
    // The cut at 257 characters also drops the message's own line end; the one in the file is
    // added by the trace.
    EXPECT_EQ(trace_message(lines[1]), std::string(257, 'a'));
    EXPECT_NE(read_file(path).find(std::string(257, 'a') + "\r\n"), std::string::npos);
}

TEST_F(TraceTest, DumpShowsRowsAndCutsLongBuffers)
{
    // 600 bytes are over the dump's limit of 512, so only the first 64 are shown, in four rows
    // that start at 0, 16, 32 and 48.
    std::vector<BYTE> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i);
    auto lines = traced("4", [&] { SDKTraceDump(SDK_TRACE_SCSI_DATA, "buffer", data.data(), LONG(data.size())); });
    // load, description, dashes, 4 rows, etc, dashes, unload
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(trace_message(lines[1]), "Description: buffer, Len 600");
    EXPECT_EQ(trace_message(lines[3]).substr(0, 12), "  0 - 00 01 ");
    EXPECT_EQ(trace_message(lines[6]).substr(0, 6), " 48 - ");
    EXPECT_EQ(trace_message(lines[7]), "      ...etc...");

    const char text[] = "AB\x01";
    // The length 3 leaves out the literal's terminator.
    lines = traced("4", [&] { SDKTraceDump(SDK_TRACE_SCSI_DATA, "short", text, 3); });
    ASSERT_EQ(lines.size(), 6u);
    std::string row = trace_message(lines[3]);
    // The 13 absent bytes are filled with three blanks each, which keeps the text column in place;
    // byte 01 is shown as a dot.
    EXPECT_EQ(row, "  0 - 41 42 01 " + std::string(13 * 3, ' ') + "AB.");
}

} // namespace

namespace {

// A relative trace file name goes under the temporary folder, never into
// the current folder; names that would leave it, or that are relative to a
// drive, open no file.
TEST_F(TraceTest, RelativeFileNamesGoUnderTheTemporaryFolder)
{
    char saved[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, saved);
    // A current folder made for this test shows at once whether a file was opened relative to it.
    const std::string here = temp_path("sdk_trace_cwd");
    CreateDirectoryA(here.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA(here.c_str()));
    // One plain name that is accepted, then names that climb out at the start or in the middle,
    // name a drive without a root, or start at the root.
    struct Row {
        const char *name;
        const char *created; // under the temporary folder, or null for no file
    } rows[] = {
        {"sdk_trace_rel.log", "sdk_trace_rel.log"},
        {"..\\sdk_trace_up.log", nullptr},
        {"sub\\..\\..\\sdk_trace_up2.log", nullptr},
        {"C:sdk_trace_drive.log", nullptr},
        {"\\sdk_trace_root.log", nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string inTemp = temp_path(r.created ? r.created : "sdk_trace_none.log");
        DeleteFileA(inTemp.c_str());
        ini_set("Scanner", "SDKDebug", "8");
        ini_set("Scanner", "SDKDebugFile", r.name);
        SDKTraceTestRestart();
        // Without a message the settings would not be read and no file would be tried.
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "line");
        SDKTraceTestRestart();
        const std::string bare = strrchr(r.name, '\\') ? strrchr(r.name, '\\') + 1 : r.name;
        EXPECT_EQ(GetFileAttributesA((here + "\\" + bare).c_str()), INVALID_FILE_ATTRIBUTES) << "none in the current folder";
        // The drive row has no backslash, so its bare name keeps the C: and this looks in that
        // drive's current folder.
        EXPECT_EQ(GetFileAttributesA(bare.c_str()), INVALID_FILE_ATTRIBUTES);
        if (r.created) {
            EXPECT_EQ(read_lines(inTemp).size(), 3u);
            DeleteFileA(inTemp.c_str());
        } else {
            // A refused name must not turn up in the temporary folder with its directories
            // stripped either.
            EXPECT_EQ(GetFileAttributesA(temp_path(bare.c_str()).c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
    // Windows does not remove a folder that is a process's current one, so this comes before the
    // removal.
    SetCurrentDirectoryA(saved);
    RemoveDirectoryA(here.c_str());
}

} // namespace
