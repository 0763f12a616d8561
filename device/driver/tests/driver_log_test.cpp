// The driver log: file, entry format, level switch and message trace.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "driver_log.h"
#include "ini_fixture.h"
#include "isis.h"
#include "library_binding.h"
#include "raise.h"

namespace {

// Drives the log writer through its public calls, then reads the log file back to compare what was
// written. The level and the file are shared by the whole process, so each test starts at level 1
// with no file and ends at level 0 with the file deleted. texts() splits the file into entries,
// checks the prefix of each and returns what follows it. Tests of the off state look for the
// file's absence instead.
class DriverLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = DriverLogPath();
        ASSERT_FALSE(path.empty());
        DeleteFileA(path.c_str());
        SetDriverLogLevel(1);
    }
    void TearDown() override
    {
        SetDriverLogLevel(0);
        DeleteFileA(path.c_str());
    }
    // The entries' texts, without the prefix; every entry must carry it.
    std::vector<std::string> texts()
    {
        std::string content = read_file(path);
        std::vector<std::string> out;
        static const std::regex prefix(
            R"(\d{4}/[ \d]\d/[ \d]\d [ \d]\d:\d\d:\d\d\.\d\d\d   Thread ID\([ 0-9A-F]{8}\) : )");
        size_t pos = 0;
        EXPECT_EQ(content.compare(0, 2, "\r\n"), 0) << "the file starts with a line break";
        // A break stands before each entry, not after it. With "\r\nAB\r\nC" the first pass has
        // pos 0 and next 4 and takes 4 - 0 - 2 = 2 characters, AB; the search goes on from 2,
        // finds 4, and takes the rest, C.
        while ((pos = content.find("\r\n", pos)) != std::string::npos) {
            size_t next = content.find("\r\n", pos + 2);
            std::string entry = content.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            std::smatch m;
            EXPECT_TRUE(std::regex_search(entry, m, prefix) && m.position(0) == 0) << entry;
            out.push_back(m.empty() ? entry : m.suffix().str());
            pos = pos + 2;
        }
        return out;
    }
    std::string path;
};

TEST_F(DriverLog, LivesInTheTemporaryFolder)
{
    EXPECT_EQ(path, temp_path("DE550_Driver.log"));
}

TEST_F(DriverLog, OffWritesNothingAndCreatesNoFile)
{
    SetDriverLogLevel(0);
    EXPECT_EQ(WriteDriverLog("hidden %d", 1), 0);
    DriverLogMessageIn(nullptr, PIX_TAG_GET_LONG, 0x500, 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DriverLog, EntriesCarryThePrefixAndAppend)
{
    // The answer is a size in steps of 1024, not the length of the text: 11 characters give 1024
    // here, and the 3001 characters of the long entry below give 3072.
    EXPECT_EQ(WriteDriverLog("first %s", "entry"), 1024);
    SetDriverLogLevel(2); // any level other than 0 writes the same
    WriteDriverLog("second");
    auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "first entry");
    EXPECT_EQ(t[1], "second");
    std::string content = read_file(path);
    EXPECT_NE(content.substr(content.size() - 6), "\r\n") << "no line break after the last entry";
}

TEST_F(DriverLog, LongEntryIsWrittenWhole)
{
    std::string text(3000, 'x');
    EXPECT_EQ(WriteDriverLog("%s!", text.c_str()), 3072);
    auto t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], text + "!");
}

TEST_F(DriverLog, KeepsTheThreadsLastError)
{
    // File calls can change the thread's last error even when they succeed, so the writer has to
    // keep the old value. Otherwise a log line between a failing call and GetLastError would hide
    // the reason for the failure.
    SetLastError(1234);
    WriteDriverLog("entry");
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(DriverLog, BannerOpensTheLog)
{
    WriteDriverLogBanner();
    auto t = texts();
    ASSERT_EQ(t.size(), 5u);
    // At tab stops of four columns the 16 characters of the title take the room of four tabs, so 4
    // + 4 + 12 equals these 20 and the right edges line up.
    std::string tabs(20, '\t');
    EXPECT_EQ(t[0], std::string(81, '/'));
    EXPECT_EQ(t[1], "//" + tabs + "//");
    EXPECT_EQ(t[2], "//" + std::string(4, '\t') + "Driver Log Trace" + std::string(12, '\t') + "//");
    EXPECT_EQ(t[3], t[1]);
    EXPECT_EQ(t[4], t[0]);
}

TEST_F(DriverLog, WriteLogInTheDriversSectionSwitchesIt)
{
    ASSERT_EQ(g_PixProfileLib.acquire(), S_OK);
    ini_set("LogTest", "WriteLog", "0");
    EXPECT_EQ(StartDriverLog("LogTest"), 0);
    WriteDriverLog("hidden");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "no log file is made";

    ini_set("LogTest", "WriteLog", "1");
    EXPECT_EQ(StartDriverLog("LogTest"), 1);
    WriteDriverLog("SDK_DRIVERC::SDK_DRIVERC() start");
    auto t = texts();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], std::string(81, '/')) << "the file starts with the banner";
    EXPECT_EQ(t[5], "SDK_DRIVERC::SDK_DRIVERC() start");
    g_PixProfileLib.release();
    WritePrivateProfileStringA("LogTest", nullptr, nullptr, "SETSCAN.INI");
}

TEST_F(DriverLog, WithoutTheProfileLibraryTheLogStaysOff)
{
    // The stored 1 is not what is answered: no test code here holds the profile library, so the
    // switch falls back to 0.
    ini_set("LogTest", "WriteLog", "1");
    EXPECT_EQ(StartDriverLog("LogTest"), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    WritePrivateProfileStringA("LogTest", nullptr, nullptr, "SETSCAN.INI");
}

TEST_F(DriverLog, MessageTraceNamesTheMessageAndItsValues)
{
    // For this message the second parameter carries an address, and the trace reads the variable
    // behind it at the time of the call: 0 on the way in, 7 on the way out. 0x10500 splits into
    // tag 0x500 in the low word and index 1 in the high word.
    LONG value = 0;
    DriverLogMessageIn(reinterpret_cast<LPVOID>(0x1234), PIX_TAG_GET_LONG, 0x10500,
                       LONG(reinterpret_cast<INT_PTR>(&value)));
    value = 7;
    DriverLogMessageOut(PIX_TAG_GET_LONG, 0x10500, LONG(reinterpret_cast<INT_PTR>(&value)), 0);
    auto t = texts();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].rfind("[Handle Message] in PIX_TAG_GET_LONG 0x10500 0x", 0), 0u) << t[0];
    EXPECT_NE(t[0].find("pix handle is 0x1234"), std::string::npos) << t[0];
    EXPECT_EQ(t[1], "[Handle Message] tag is 0x500, index is 1 value is 0");
    EXPECT_EQ(t[2].rfind("[Handle Message] out PIX_TAG_GET_LONG 0x10500 0x", 0), 0u) << t[2];
    EXPECT_NE(t[2].find("return 0 0"), std::string::npos);
    EXPECT_EQ(t[3], "[Handle Message] tag is 0x500, index is 1 value is 7");
}

TEST_F(DriverLog, StatusIsWrittenAsItsTwoHalves)
{
    // Both halves are printed as signed 16-bit numbers: the high word 0xEEAE is 61102 - 65536 =
    // -4434, and the low word is 3.
    DriverLogMessageOut(PIX_TAG_SET_LONG, 0x11a, 5, LONG(0xEEAE0003));
    auto t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "[Handle Message] out PIX_TAG_SET_LONG 0x11a 0x5 return -4434 3");
}

TEST_F(DriverLog, UnknownMessageGivesItsNumber)
{
    // The parameters of an unknown message are printed as plain numbers, with no second line of
    // values. The status -4433 is 0xFFFFEEAF, so its high half reads as -1 and its low half as
    // -4433.
    DriverLogMessageIn(nullptr, 0x777, 1, 2);
    DriverLogMessageOut(0x777, 1, 2, -4433);
    auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "[Handle Message] in unknown message(0x777), 0x1, 0x2");
    EXPECT_EQ(t[1], "[Handle Message] out unknown message(0x777), 0x1, 0x2 return -1 -4433");
}

TEST_F(DriverLog, TableAnswersTheFirstRowOfANumber)
{
    struct Row {
        DWORD message;
        const char *name;
    } rows[] = {
        {0x322, "PIX_TAG_SET_RATIONAL"}, {0x534, "PIX_DRV_SPAGE"},      {0x104, "PIX_DRV_PERMS"},
        {0x60a, "PIX_DRV_READDITHERFILE"}, {0x1000, "PIX_DRV_SENDPERMANENT"}, {0x510, "PIX_DRV_NDRIVER"},
        {0x344, nullptr}, // flush has no row
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        const char *name = DriverLogMessageName(r.message);
        if (r.name)
            EXPECT_STREQ(name, r.name);
        else
            EXPECT_EQ(name, nullptr);
    }
}

TEST_F(DriverLog, AsciiBufferIsReadOnlyWhenFilled)
{
    char buffer[16];
    memset(buffer, 'Z', sizeof buffer); // unfilled and unterminated
    // The high word is the room in the buffer, 16, and the low word is the tag, giving 0x10050e;
    // the trace prints that room as the index.
    LONG l1 = LONG((sizeof buffer << 16) | 0x50e);
    LONG l2 = LONG(reinterpret_cast<INT_PTR>(buffer));
    DriverLogMessageIn(nullptr, PIX_TAG_GET_ASCII, l1, l2);
    DriverLogMessageOut(PIX_TAG_GET_ASCII, l1, l2, -4502);
    strcpy(buffer, "Letter");
    DriverLogMessageOut(PIX_TAG_GET_ASCII, l1, l2, 0);
    char text[] = "A4 - 210 x 297 mm";
    DriverLogMessageIn(nullptr, PIX_TAG_SET_ASCII, 0x50e, LONG(reinterpret_cast<INT_PTR>(text)));
    DriverLogMessageIn(nullptr, PIX_TAG_SET_ASCII, 0x50e, 0);
    auto t = texts();
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[1], "[Handle Message] tag is 0x50e, index is 16 value is ");
    EXPECT_EQ(t[3], "[Handle Message] tag is 0x50e, index is 16 value is ") << "a failed get prints no text";
    EXPECT_EQ(t[5], "[Handle Message] tag is 0x50e, index is 16 value is Letter");
    EXPECT_EQ(t[7], "[Handle Message] tag is 0x50e, index is 0 value is A4 - 210 x 297 mm");
    EXPECT_EQ(t[9], "[Handle Message] tag is 0x50e, index is 0 value is 0x0") << "a null text is not read";
}

TEST_F(DriverLog, DialogMessagesListTheirFlags)
{
    // 0x14 has two bits set, 0x10 and 0x4, and gives two names. A separator follows the last name
    // too, so the expected text ends with a bar and a blank.
    DriverLogMessageIn(nullptr, PIX_DRV_SET_DIALOG, 0, 0x14);
    DWORD record[5] = {0x100, 1, 0x2, 0x2000, 0x3000};
    DriverLogMessageIn(nullptr, PIX_DRV_EXTENDED_DIALOG, 0, LONG(reinterpret_cast<INT_PTR>(record)));
    DriverLogMessageIn(nullptr, PIX_DRV_SETNEXT, 0, 5);
    auto t = texts();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[1], "[Handle Message]  PIX_DRV_SET_DIALOG_RETURN | PIX_DRV_SET_DIALOG_STDFMTS | ");
    EXPECT_EQ(t[3], "[Handle Message]  PIX_DRV_SET_DIALOG_AREA | , hWndDlg is 0x100, bSettingsOnly is TRUE, "
                    "lpfnExtDlgOK is 0x2000, lpfnExtDlgCancel is 0x3000");
    EXPECT_EQ(t[5], "[Handle Message] lPram1 is 0x0, lParam2 is 0x5");
}

TEST_F(DriverLog, ErrorLineNamesTheSourceFile)
{
    DAD_LOG_ERROR(-4501);
    auto t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].rfind("error -4501 driver_log_test.cpp ", 0), 0u) << t[0];
}

TEST_F(DriverLog, FailureLinesEndWithTheirSourceLine)
{
    // The expected numbers count from the line right below this one: the two DAD_LOG_AT calls are
    // 0 and 1, the DAD_LOG_FAILED that writes is 3, and the last entry is 4. Putting a line in or
    // taking one out between here and that entry breaks the test.
    const int first = __LINE__ + 1;
    DAD_LOG_AT("out of memory");
    DAD_LOG_AT("load error 0x%lx", 0x80004005ul);
    EXPECT_EQ(DAD_LOG_FAILED(0), 0) << "nothing failed: no line";
    EXPECT_EQ(DAD_LOG_FAILED(-4433), -4433);
    WriteDriverLog("in %s %d; error %d", DAD_SOURCE, -4501);
    auto line = [&](int n) { return " driver_log_test.cpp " + std::to_string(first + n); };
    EXPECT_EQ(texts(), (std::vector<std::string>{"out of memory" + line(0), "load error 0x80004005" + line(1),
                                                 "error -4433" + line(3), "in" + line(4) + "; error -4501"}));
}

// A scope's end line on each way out: its own text, the plain end line when
// a raise leaves it, nothing more after a plain return without an end.
TEST_F(DriverLog, ScopesWriteTheirEndLine)
{
    {
        DadLogScopeC log("Plain()");
        log.End();
    }
    {
        DadLogScopeC log("Counted()", "Counted(%d) start", 3);
        log.End("Counted() end(%d)", 2);
    }
    try {
        // The raise destroys the inner scope before the outer one, so the end lines come in the
        // reverse order of the starts.
        DadLogScopeC outer("Outer()");
        DadLogScopeC inner("Inner()");
        SDKRaise(PIX_ERR_SOFTWARE);
    } catch (LONG) {
    }
    try {
        DadLogScopeC log("Ended()");
        log.End("Ended() end(1)");
        SDKRaise(PIX_ERR_SOFTWARE);
    } catch (LONG) {
    }
    {
        DadLogScopeC log("Returned()");
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"Plain() start", "Plain() end", "Counted(3) start", "Counted() end(2)",
                                                 "Outer() start", "Inner() start", "Inner() end", "Outer() end",
                                                 "Ended() start", "Ended() end(1)", "Returned() start"}));
}

// A scope that begins while a raise unwinds (in a destructor) ends as usual.
TEST_F(DriverLog, AScopeInsideAnUnwindEndsAsUsual)
{
    // The raise is already under way when this scope begins, so an exception in flight does not by
    // itself mean that the scope is left by one. Without an End of its own it writes just the
    // start line; a simpler check would add "Cleanup() end".
    struct Cleanup {
        ~Cleanup()
        {
            DadLogScopeC log("Cleanup()");
        }
    };
    try {
        Cleanup cleanup;
        SDKRaise(PIX_ERR_SOFTWARE);
    } catch (LONG) {
    }
    EXPECT_EQ(texts(), std::vector<std::string>{"Cleanup() start"});
}

} // namespace
