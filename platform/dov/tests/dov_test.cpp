// The simulated scanner-control library as the driver loads it: by its
// installed path, through its exports.
#include <gtest/gtest.h>

#include <cstring>

#include "dov_hooks.h"

namespace {

// Calls the installed library's exports and checks the records they fill, the errors they answer
// and the journal they leave. SetUp resets the hooks first, because settings stay in the module
// while it is loaded, then looks up GetScannerInformation for the tests to call through info. The
// hooks supply the profile and the injected failures, and read back the journal.
class Dov : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        hooks.reset();
        info = hooks.proc<GETSCANNERINFORMATIONPROC>("GetScannerInformation");
        ASSERT_NE(info, nullptr);
    }

    // Zeroing makes each text field an empty string, so a test can tell an untouched record from a
    // filled one; the size must be set because the call checks it.
    static SCANNER_INFO fresh()
    {
        SCANNER_INFO r;
        memset(&r, 0, sizeof r);
        r.size = SCANNER_INFO_SIZE;
        return r;
    }

    DovHooks hooks;
    GETSCANNERINFORMATIONPROC info = nullptr;
};

TEST_F(Dov, ExportsEveryNameUndecorated)
{
    const char *names[] = {"GetScannerInformation", "IgnoreUpdate", "ForFlatbedOnly", "ForFeederOnly",
                           "GetSDKDef", "CreateScannerCtrl", "PreStartDriver", "AfterEndDriver",
                           "ChangeFeederDriverMoreUIStart", "ChangeFeederDriverMoreUIEnd"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(GetProcAddress(hooks.module(), name), nullptr);
        // Name decoration for 32-bit stdcall begins with an underscore, so this lookup must fail.
        EXPECT_EQ(GetProcAddress(hooks.module(), (std::string("_") + name).c_str()), nullptr);
    }
}

TEST_F(Dov, ScannerInformationFillsTheBuiltInProfile)
{
    SCANNER_INFO r = fresh();
    ASSERT_EQ(info(&r), S_OK);
    EXPECT_EQ(r.size, SCANNER_INFO_SIZE);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_STREQ(r.model_name_with_flatbed, "Dezode QJ w/flatbed");
    EXPECT_STREQ(r.model_name_without_flatbed, "Dezode QJ");
    EXPECT_STRNE(r.sti_name_with_flatbed, "");
    EXPECT_STRNE(r.twain_name_with_flatbed, "");
    EXPECT_LE(strlen(r.twain_name_with_flatbed), 32u) << "fits a TWAIN product name";
    EXPECT_STRNE(r.feeder_scanner_name, "");
    EXPECT_STRNE(r.sti_device_name, "");
    char wide[130] = {0};
    // The length -1 converts up to and including the terminator, so the wide name can be compared
    // with the narrow one as a whole string.
    WideCharToMultiByte(CP_ACP, 0, r.sti_device_name_w, -1, wide, sizeof wide, nullptr, nullptr);
    EXPECT_STREQ(wide, r.sti_device_name);
    EXPECT_EQ(hooks.entry(0), "GetScannerInformation");
}

TEST_F(Dov, ScannerInformationFollowsTheConfiguredProfile)
{
    SCANNER_INFO p = fresh();
    strcpy(p.model_name_with_flatbed, "M");
    strcpy(p.twain_name_with_flatbed, "T");
    p.size = 7; // ignored: the record keeps the caller's size word
    hooks.setProfile(&p);

    SCANNER_INFO r = fresh();
    // The filler shows that the empty profile field is really copied; a zeroed field would pass
    // even if the call skipped it.
    memset(r.sti_name_with_flatbed, 'x', sizeof r.sti_name_with_flatbed);
    ASSERT_EQ(info(&r), S_OK);
    EXPECT_EQ(r.size, SCANNER_INFO_SIZE);
    EXPECT_STREQ(r.model_name_with_flatbed, "M");
    EXPECT_STREQ(r.twain_name_with_flatbed, "T");
    EXPECT_STREQ(r.sti_name_with_flatbed, "") << "fields empty in the profile are emptied";
    EXPECT_EQ(r.sti_device_name[0], 0) << "no flatbed device";

    hooks.setProfile(nullptr);
    ASSERT_EQ(info(&r), S_OK);
    EXPECT_STREQ(r.model_name_with_flatbed, "Dezode QJ w/flatbed");
}

TEST_F(Dov, ScannerInformationChecksItsRecord)
{
    EXPECT_EQ(info(nullptr), E_POINTER);
    SCANNER_INFO r = fresh();
    r.size = 1287;
    EXPECT_EQ(info(&r), E_INVALIDARG);
    EXPECT_STREQ(r.model_name_with_flatbed, "") << "a short record is not written";
}

TEST_F(Dov, InjectedFailureAnswersInPlaceOfTheCall)
{
    // The number picks the failing call: 2 fails the second only, and 0 further down fails each
    // call until clearFailures.
    hooks.fail("GetScannerInformation", 2, E_FAIL);
    SCANNER_INFO r = fresh();
    EXPECT_EQ(info(&r), S_OK);
    SCANNER_INFO second = fresh();
    EXPECT_EQ(info(&second), E_FAIL);
    EXPECT_STREQ(second.model_name_with_flatbed, "") << "a failed call writes nothing";
    EXPECT_EQ(info(&r), S_OK) << "only the second call fails";
    // The call that failed is journalled too, so three calls leave three entries.
    EXPECT_EQ(hooks.entries(), 3);

    hooks.fail("GetScannerInformation", 0, E_OUTOFMEMORY);
    EXPECT_EQ(info(&r), E_OUTOFMEMORY);
    EXPECT_EQ(info(&r), E_OUTOFMEMORY);
    hooks.clearFailures();
    EXPECT_EQ(info(&r), S_OK);
}

// The More dialog's notifications: the start with its record's size and
// interface pointer.
TEST_F(Dov, MoreDialogNotificationsAreJournalledWithTheRecord)
{
    auto start = hooks.proc<CHANGEFEEDERDRIVERMOREUISTARTPROC>("ChangeFeederDriverMoreUIStart");
    auto end = hooks.proc<CHANGEFEEDERDRIVERMOREUIENDPROC>("ChangeFeederDriverMoreUIEnd");
    ASSERT_TRUE(start && end);
    // The address is made up and serves to be recognised in the journal text, so the library must
    // not dereference it.
    DOV_MOREUI_RECORD record = {8, reinterpret_cast<IDadCommonInformation *>(0x12345678)};
    EXPECT_EQ(start(&record), S_OK);
    EXPECT_EQ(end(), S_OK);
    record.size = 7;
    EXPECT_EQ(start(&record), E_INVALIDARG);
    EXPECT_EQ(start(nullptr), E_INVALIDARG);
    const char *expected[] = {"ChangeFeederDriverMoreUIStart 8 0x12345678", "ChangeFeederDriverMoreUIEnd",
                              "ChangeFeederDriverMoreUIStart 7 0x12345678", "ChangeFeederDriverMoreUIStart (null)"};
    // Refused calls leave entries as well: the size of 7 and the null record have one each.
    ASSERT_EQ(hooks.entries(), 4);
    for (LONG i = 0; i < 4; ++i)
        EXPECT_EQ(hooks.entry(i), expected[i]);
    hooks.fail("ChangeFeederDriverMoreUIStart", 0, E_FAIL);
    record.size = 8;
    EXPECT_EQ(start(&record), E_FAIL);
}

TEST_F(Dov, ProfileSurvivesWhileTheModuleStaysLoaded)
{
    SCANNER_INFO p = fresh();
    strcpy(p.model_name_with_flatbed, "Kept");
    hooks.setProfile(&p);
    {
        // Loading a DLL that is already loaded returns the same handle and raises its reference
        // count, so releasing this object leaves the module and its profile in place.
        DovHooks second; // the driver's own reference, loaded and released
        ASSERT_EQ(second.module(), hooks.module());
    }
    SCANNER_INFO r = fresh();
    ASSERT_EQ(info(&r), S_OK);
    EXPECT_STREQ(r.model_name_with_flatbed, "Kept");
}

} // namespace
