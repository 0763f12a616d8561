// TitleSwap.log: the registry switch, the entries of a session, the entry
// form and the roll-over to TitleSwap.log.old.
#include "proxy_fixture.h"

#include <algorithm>
#include <regex>
#include <thread>

namespace {

// Loads nothing in SetUp, because the cases set the switch or prepare log files first and the
// attach entry is written at load.
class Log : public ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        DeleteFileA(log_path().c_str());
        // The old copy has to go as well, or one left by an earlier case could pass for a
        // roll-over.
        DeleteFileA(old_path().c_str());
    }
    void TearDown() override
    {
        // Unloading writes one more entry, which may move the log to the old name; deleting first
        // could leave that file behind.
        proxy.reset();
        DeleteFileA(old_path().c_str());
        ProxyTest::TearDown();
    }

    static std::string old_path() { return log_path() + ".old"; }

    // A load, an identity query and an unload.
    void session()
    {
        load();
        // A failed ASSERT inside load() ends only load(), and the call below needs a working
        // proxy.
        if (HasFatalFailure())
            return;
        TW_IDENTITY id = blank_identity();
        EXPECT_EQ(proxy->entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
        // Unloads here so that the detach entry is in the file before a case reads it.
        proxy.reset();
    }

    static void write_file(const std::string &path, size_t size, char fill)
    {
        // CREATE_ALWAYS cuts an existing file to nothing, so the file ends up with exactly `size`
        // bytes of the filler.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::string bytes(size, fill);
        DWORD written = 0;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }

    static LONGLONG file_size(const std::string &path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
            return -1;
        return (LONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
};

// The type decides before the value: the binary row holds the same four bytes as the DWORD 1 and
// still leaves logging off. 0x80000000 would be negative as a signed number, so the test has to be
// "not zero" and not "greater than zero".
TEST_F(Log, SwitchIsAThirtyTwoBitValueThatIsNotZero)
{
    struct Row {
        const char *name;
        DWORD type; // 0: no value
        DWORD value;
        bool on;
    } rows[] = {
        {"missing", 0, 0, false},
        {"zero", REG_DWORD, 0, false},
        {"one", REG_DWORD, 1, true},
        {"any other", REG_DWORD, 0x80000000, true},
        {"text", REG_SZ, 0x31, false}, // "1"
        {"bytes", REG_BINARY, 1, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(log_path().c_str());
        if (r.type)
            writelog.set(r.type, &r.value, r.type == REG_SZ ? 2 : sizeof r.value);
        else
            writelog.remove();
        session();
        // With the switch off the file must not even be created, so its existence is the whole
        // check.
        EXPECT_EQ(GetFileAttributesA(log_path().c_str()) != INVALID_FILE_ATTRIBUTES, r.on);
    }
}

// Covers three kinds of call in one load: a query that sets the name, a call that is only passed
// on, and a query whose library call fails.
TEST_F(Log, SessionIsLoggedEntryByEntry)
{
    writelog.set_dword(1);
    TW_IDENTITY reported = sample_identity();
    source.setIdentity(&reported);
    load();
    TW_IDENTITY app = blank_identity();
    TW_IDENTITY id = blank_identity();
    BYTE ui[8] = {0};
    ASSERT_EQ(proxy->entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    ASSERT_EQ(proxy->entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, ui), TWRC_SUCCESS);
    // Starting and ending a thread makes Windows call DllMain in the loaded DLLs, unless they
    // turned that off.
    std::thread([] {}).join(); // thread attach and detach write nothing
    // Set only now, so the first query succeeds and the second fails. E_ACCESSDENIED is the
    // 80070005 in the last entries.
    dov.fail("GetScannerInformation", 0, E_ACCESSDENIED);
    ASSERT_EQ(proxy->entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
    proxy.reset();

    // The fields are logged after the name was set, so ProductName already shows the new one,
    // while "before" in the Set Name entry keeps the source's. Numbers are in decimal: 4660 is
    // 0x1234. The failed query logs "DS_Entry res =  0" too, since that is the source's answer and
    // not the proxy's, and it ends without Set Name or any fields.
    EXPECT_SEQUENCE(log_texts(), {
                                  "DllMain DLL_PROCESS_ATTACH  g_DS.init DS_name = DE550.ds.org , res = 00000000",
                                  entry_line(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id),
                                  "DS_Entry res =  0",
                                  "GetScannerInfo start",
                                  "GetScannerInfo pPath = " + DovInstalledPath(),
                                  "GetScannerInfo end hr = 00000000",
                                  "Set Name [before = Source Name], [after = Dezode QJ-5 w/flatbed]",
                                  "pData->Id 4660",
                                  "pData->ProtocolMajor 2",
                                  "pData->ProtocolMinor 4",
                                  "pData->SupportedGroups 1073741827",
                                  "pData->Manufacturer Dezode Electronics Inc.",
                                  "pData->ProductFamily QJ Series",
                                  "pData->ProductName Dezode QJ-5 w/flatbed",
                                  "pData->Version.MajorNum 3",
                                  "pData->Version.MinorNum 7",
                                  "pData->Version.Language 13",
                                  "pData->Version.Country 1",
                                  "pData->Version.info 3.7 build 42",
                                  entry_line(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, ui),
                                  "DS_Entry res =  0",
                                  entry_line(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id),
                                  "DS_Entry res =  0",
                                  "GetScannerInfo start",
                                  "GetScannerInfo pPath = " + DovInstalledPath(),
                                  "GetScannerInfo end hr = 80070005",
                                  "GetScannerInfo hr = 80070005",
                                  "DllMain DLL_PROCESS_DETACH",
                              });
}

// Each text has to stop at the end of its own field, or the log would carry on into the
// neighbouring one. The source's texts stop after 34 bytes, the library's name after 127, and the
// new product name after 32.
TEST_F(Log, TextsWithoutTerminatorAreLoggedWithinTheirFields)
{
    writelog.set_dword(1);
    TW_IDENTITY reported;
    memset(&reported, 'S', sizeof reported); // no text of the source terminated
    source.setIdentity(&reported);
    SCANNER_INFO p;
    dov.getProfile(&p);
    // Fills two adjacent name fields in one go, so no terminator follows even after the first one;
    // reading past it would give more than 127 letters.
    memset(p.twain_name_with_flatbed, 'D', sizeof p.twain_name_with_flatbed + sizeof p.twain_name_without_flatbed);
    dov.setProfile(&p);
    load();
    TW_IDENTITY id = blank_identity();
    ASSERT_EQ(proxy->entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    proxy.reset();

    std::vector<std::string> log = log_texts();
    const std::string s34(34, 'S');
    auto has = [&](const std::string &line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    // The old name is shown with all 34 bytes of its field. The new one is shown as the library
    // reported it, before the cut to 32 that the ProductName entry shows.
    EXPECT_TRUE(has("Set Name [before = " + s34 + "], [after = " + std::string(127, 'D') + "]"));
    EXPECT_TRUE(has("pData->Manufacturer " + s34));
    EXPECT_TRUE(has("pData->ProductFamily " + s34));
    EXPECT_TRUE(has("pData->ProductName " + std::string(32, 'D')));
    EXPECT_TRUE(has("pData->Version.info " + s34));
}

// Splits the file at CR LF and matches each piece as a whole, so a stray line break or a second
// tab inside an entry fails.
TEST_F(Log, EveryEntryIsTimeProcessTabTextCrLf)
{
    writelog.set_dword(1);
    session();
    std::string text = read_file(log_path());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The process id is lowercase hexadecimal with at least four digits, so 700 would appear as
    // [02bc]; larger ids simply take more digits.
    std::regex form(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2};\d{3} \[([0-9a-f]{4,})\]\t[^\r\n\t]+)");
    size_t start = 0;
    size_t count = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(start, end - start);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), GetCurrentProcessId());
        // Skips both characters of the line end; after the last entry this equals the size of the
        // text and ends the loop.
        start = end + 2;
        ++count;
    }
    // Makes sure the loop had entries to check, rather than passing on a nearly empty log.
    EXPECT_GT(count, 3u);
}

// The size is tested before an entry is written, and only a log above 1024000 bytes moves. At
// exactly 1024000 the attach entry is still added; that puts the log over the limit, and the next
// entry, from DS_Entry, opens a new one. At 1024001 the attach entry itself causes the move, so
// the old file holds nothing but the filler.
TEST_F(Log, LogAboveTheLimitMovesToOldBeforeTheNextEntry)
{
    writelog.set_dword(1);
    struct Row {
        const char *name;
        size_t size;
        bool attachInOld; // the first entry still went to the full log
    } rows[] = {
        {"at the limit", 1024000, true},
        {"one byte above", 1024001, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        write_file(log_path(), r.size, 'x');
        // Ten other letters, so the check that the old file begins with 'x' proves it was replaced
        // and not appended to.
        write_file(old_path(), 10, 'o'); // an older copy, replaced
        load();
        BYTE data[8] = {0};
        proxy->entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, data);
        proxy.reset();

        std::string old = read_file(old_path());
        // Needed before the substr below, which throws when its start lies beyond the end of the
        // string.
        ASSERT_GE(old.size(), r.size);
        EXPECT_EQ(old.compare(0, r.size, std::string(r.size, 'x')), 0);
        // What follows the filler is what the proxy added before the move.
        std::string moved = old.substr(r.size);
        EXPECT_EQ(moved.find("DllMain DLL_PROCESS_ATTACH") != std::string::npos, r.attachInOld) << moved;
        EXPECT_EQ(moved.find("DS_Entry"), std::string::npos) << moved;

        std::vector<std::string> log = log_texts();
        ASSERT_FALSE(log.empty());
        // Position 0 means the entry begins with this text, so the new log starts with the very
        // entry that caused the move.
        EXPECT_EQ(log.front().find(r.attachInOld ? "DS_Entry [" : "DllMain DLL_PROCESS_ATTACH"), 0u)
            << log.front();
        EXPECT_EQ(log.back(), "DllMain DLL_PROCESS_DETACH");
        EXPECT_EQ(read_file(log_path()).find('x'), std::string::npos) << "a new log";
    }
}

TEST_F(Log, EntriesAreLostWhileAnotherWriterHoldsTheLog)
{
    writelog.set_dword(1);
    // Share mode 0 keeps others from opening the file until the handle is closed, so the proxy
    // cannot write during the load and the query.
    HANDLE held = CreateFileA(log_path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    load();
    TW_IDENTITY id = blank_identity();
    // A log that cannot be written must not change the answer to the caller.
    EXPECT_EQ(proxy->entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    // Has to come before the read, which the exclusive handle would block as well.
    CloseHandle(held);
    EXPECT_EQ(read_file(log_path()), "") << "entries written while held are lost";
    proxy.reset();
    // The detach entry gets through because the log is tried again for a new entry; the earlier
    // ones were not kept for later.
    EXPECT_SEQUENCE(log_texts(), {"DllMain DLL_PROCESS_DETACH"});
}

} // namespace
