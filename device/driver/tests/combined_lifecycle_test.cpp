// Create, start and end of the combined driver against the simulator.
#include "combined_fixture.h"

#include "companion_hooks.h"

namespace {

const std::vector<std::string> kLibraryCalls = {"PreStartDriver", "CreateScannerCtrl", "scanner.",
                                                "AfterEndDriver"};

// The library's calls other than the message hook.
std::vector<std::string> lifecycle_calls(const std::vector<std::string> &journal)
{
    std::vector<std::string> out;
    for (const std::string &e : journal)
        if (e.compare(0, 22, "scanner.HandleMessage ") != 0)
            out.push_back(e);
    return out;
}

// The host-application library as installed, with its test hooks.
struct AppInfoLibrary {
    HMODULE module = LoadLibraryA(CompanionInstalledPath("ZOVEDAVO.dll").c_str());
    ~AppInfoLibrary()
    {
        if (module)
            FreeLibrary(module);
    }
    template <class F> F hook(const char *name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }
};

TEST_F(CombinedTest, StartCallsTheLibraryInOrder)
{
    AppInfoLibrary appInfo;
    ASSERT_NE(appInfo.module, nullptr);
    appInfo.hook<ZOVTESTRESETPROC>("ZovTestReset")();
    ASSERT_EQ(create(), 0);
    ASSERT_EQ(start(), 0);
    EXPECT_SEQUENCE(lifecycle_calls(journal(kLibraryCalls)),
                    (std::vector<std::string>{"PreStartDriver", "CreateScannerCtrl", "scanner.Init", "scanner.get_feeder",
                                              "scanner.get_flatbed", "scanner.StartDriver"}));
    EXPECT_TRUE(driver().m_scan) << "the scan control was queried";
    EXPECT_TRUE(driver().m_feeder && driver().m_flatbed);

    // The record is the scanner information, byte for byte; the cookie starts at 0.
    SCANNER_INFO profile, record;
    hooks.getProfile(&profile);
    DWORD cookie = 1;
    ASSERT_EQ(hooks.preStart(&record, &cookie), 1);
    EXPECT_EQ(record.size, 1288u);
    EXPECT_EQ(memcmp(&record.sti_name_with_flatbed, &profile.sti_name_with_flatbed,
                     sizeof record - offsetof(SCANNER_INFO, sti_name_with_flatbed)),
              0);
    EXPECT_EQ(cookie, 0u);

    // The host application was asked with the feeder scanner's name.
    auto calls = appInfo.hook<ZOVTESTCALLSPROC>("ZovTestCalls");
    char scanner[64] = {0};
    ASSERT_EQ(calls(0, nullptr, 0), 1);
    calls(0, scanner, sizeof scanner);
    EXPECT_STREQ(scanner, profile.feeder_scanner_name);
    ASSERT_NE(driver().GetApplicationInfo(), nullptr);
    EXPECT_EQ(driver().GetApplicationInfo()->size, 588u);

    int at = log_index("SDK_DRIVERC::StartDriver() start");
    EXPECT_GE(at, 0);
    for (const char *line : {"SDK_DRIVERC::PreStartDriver() start", "m_scanner->Init((IDadSDKDriverC*)m_sdk.get()) start",
                             "m_scanner->get_feeder(&m_feeder) end", "LoadCheckAppDll() end",
                             "SDK_DRIVERC::init_tags() start", "SDKDef_init() success", "Window.init() success",
                             "AutoSize.init() success", "SDK_DRIVERC::init_tags() end", "SDK_DRIVERC::StartDriver() end"}) {
        SCOPED_TRACE(line);
        int next = log_index(line, at);
        EXPECT_GT(next, at);
        at = next;
    }
}

TEST_F(CombinedTest, EndReleasesEverythingAndHandsBackTheCookie)
{
    started();
    hooks.clearJournal();
    end();
    EXPECT_SEQUENCE(lifecycle_calls(journal(kLibraryCalls)),
                    (std::vector<std::string>{"scanner.EndDriver", "scanner.Terminate", "AfterEndDriver 0x550"}));
    EXPECT_EQ(hooks.liveObjects(), 0);
    EXPECT_TRUE(logged("SDK_DRIVERC::AfterEndDriver() end"));
    EXPECT_TRUE(logged("SDK_DRIVERC::~SDK_DRIVERC() end"));
}

TEST_F(CombinedTest, StartFailuresMapToTheirStatuses)
{
    struct Row {
        const char *call;
        LONG injected;
        LONG answer;
        const char *line;
    } rows[] = {
        {"CreateScannerCtrl", LONG(E_OUTOFMEMORY), LONG(0xEE6C0000), "m_ScannerCtrlDll->CreateScannerCtrl() error 0x8007000e"},
        {"CreateScannerCtrl", LONG(E_FAIL), LONG(0xEEAF0000), "m_ScannerCtrlDll->CreateScannerCtrl() error 0x80004005"},
        {"scanner.StartDriver", -4561, LONG(0xEE2F0000), "m_scanner->StartDriver() failed -4561"},
        {"scanner.Init", -4433, LONG(0xEEAF0000), "m_scanner->Init((IDadSDKDriverC*)m_sdk.get()) error -4433"},
        {"scanner.get_flatbed", -4536, LONG(0xEE480000), "m_scanner->get_flatbed(&m_flatbed) error -4536"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.call);
        clear_log();
        hooks.reset();
        hooks.fail(r.call, 0, r.injected);
        ASSERT_EQ(create(), 0);
        EXPECT_EQ(start(), r.answer);
        int failed = log_index(r.line);
        EXPECT_GE(failed, 0);
        EXPECT_GT(log_index("SDK_DRIVERC::StartDriver() end", failed), failed) << "the raise writes the end line";
        hooks.clearJournal();
        end();
        EXPECT_EQ(journal({"AfterEndDriver"}).size(), 1u) << "the end still hands back the cookie";
        EXPECT_EQ(hooks.liveObjects(), 0);
    }
}

TEST_F(CombinedTest, WindowRangeSettingsAreKeptSane)
{
    struct Row {
        const char *high;
        const char *low;
        LONG wantHigh;
        LONG wantLow;
    } rows[] = {
        {nullptr, nullptr, 2, -2}, {"1", "1", 1, -1}, {"3", "-3", 3, -3},
        {"99", "-40", 2, -2},      {"-5", "16", 2, -16},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.high ? r.high : "-") + " " + (r.low ? r.low : "-"));
        WritePrivateProfileStringA(section.c_str(), "WindowTagHigh", r.high, "SETSCAN.INI");
        WritePrivateProfileStringA(section.c_str(), "WindowTagLow", r.low, "SETSCAN.INI");
        ASSERT_EQ(create(), 0);
        EXPECT_EQ(driver().m_Window.high, r.wantHigh);
        EXPECT_EQ(driver().m_Window.low, r.wantLow);
        end();
    }
}

// The feeder's Window range narrows the driver's (-2 to 2 on both).
TEST_F(CombinedTest, FeederNarrowsTheWindowRange)
{
    ini_set(section.c_str(), "WindowTagHigh", "5");
    ini_set(section.c_str(), "WindowTagLow", "5");
    started();
    EXPECT_EQ(driver().m_Window.high, 2);
    EXPECT_EQ(driver().m_Window.low, -2);
}

} // namespace
