// DovScannerInformation over the simulated scanner-control library.
#include <gtest/gtest.h>

#include <cstring>

#include "dov_hooks.h"
#include "driver_log.h"
#include "ini_fixture.h"
#include "isis.h"
#include "registry_guard.h"
#include "scanner_information.h"

namespace {

// Checks what DovScannerInformation answers from the record that the library's
// GetScannerInformation fills. The hooks are reset on both sides of each fixture test, so a record
// or failure planted by one does not reach the next. A test plants these before it calls init,
// because the names read afterwards come from that call. The last test stands outside the fixture,
// so it holds no hooks object while it looks for a library that cannot be found.
class ScannerInformation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok());
        hooks.reset();
    }
    void TearDown() override { hooks.reset(); }

    // The whole record is zeroed first, so a field not set here reads as an empty string. The
    // copies are unbounded, so model and device must fit their fields. The length of -1 converts
    // the terminator too, within the 129 wide characters allowed.
    static SCANNER_INFO profile(const char *model, const char *device)
    {
        SCANNER_INFO p;
        memset(&p, 0, sizeof p);
        p.size = SCANNER_INFO_SIZE;
        strcpy(p.sti_name_with_flatbed, "STI with");
        strcpy(p.sti_name_without_flatbed, "STI without");
        strcpy(p.model_name_with_flatbed, model);
        strcpy(p.feeder_usb_name, "USB");
        strcpy(p.twain_name_with_flatbed, "TWAIN with");
        strcpy(p.feeder_scanner_name, "Feeder");
        strcpy(p.feeder_scanner_name_2, "Feeder 2");
        strcpy(p.sti_device_name, device);
        MultiByteToWideChar(CP_ACP, 0, device, -1, p.sti_device_name_w, 129);
        return p;
    }

    DovHooks hooks;
};

TEST_F(ScannerInformation, OffersTheLibrarysNames)
{
    SCANNER_INFO p = profile("Model", "Platen");
    hooks.setProfile(&p);
    DovScannerInformation info;
    ASSERT_EQ(info.init(), 0);
    EXPECT_STREQ(info.sti_name_with_flatbed(), "STI with");
    EXPECT_STREQ(info.sti_name_without_flatbed(), "STI without");
    EXPECT_STREQ(info.model_name_with_flatbed(), "Model");
    EXPECT_STREQ(info.feeder_usb_name(), "USB");
    EXPECT_STREQ(info.twain_name_with_flatbed(), "TWAIN with");
    EXPECT_STREQ(info.feeder_scanner_name(), "Feeder");
    EXPECT_STREQ(info.feeder_scanner_name_2(), "Feeder 2");
    EXPECT_STREQ(info.sti_device_name(), "Platen");
    EXPECT_EQ(std::wstring(info.sti_device_name_w()), L"Platen");
    EXPECT_TRUE(info.IsStiDevicePresent());
    char model[128];
    EXPECT_STREQ(info.GetModelName(model, sizeof model), "Model");
}

TEST_F(ScannerInformation, RecordCopyEqualsWhatTheLibraryFilled)
{
    DovScannerInformation info;
    ASSERT_EQ(info.init(), 0);
    SCANNER_INFO direct;
    memset(&direct, 0, sizeof direct);
    direct.size = SCANNER_INFO_SIZE;
    auto get = hooks.proc<GETSCANNERINFORMATIONPROC>("GetScannerInformation");
    ASSERT_EQ(get(&direct), S_OK);
    SCANNER_INFO copy;
    // A fill unlike the zeroed record above makes a byte that CopyRecord leaves unwritten show up
    // in the comparison.
    memset(&copy, 0xCC, sizeof copy);
    info.CopyRecord(&copy);
    EXPECT_EQ(memcmp(&copy, &direct, sizeof copy), 0);
    EXPECT_EQ(copy.size, SCANNER_INFO_SIZE);
}

TEST_F(ScannerInformation, FailingLibraryCallGivesEmptyNames)
{
    hooks.fail("GetScannerInformation", 0, E_FAIL);
    DovScannerInformation info;
    EXPECT_EQ(info.init(), 0) << "the driver can still be created";
    EXPECT_STREQ(info.model_name_with_flatbed(), "");
    EXPECT_STREQ(info.feeder_scanner_name(), "");
    EXPECT_FALSE(info.IsStiDevicePresent());
    // Starts non-empty, so a returned buffer that was never written would read "x" and fail the
    // check.
    char model[128] = "x";
    EXPECT_STREQ(info.GetModelName(model, sizeof model), "");
}

TEST_F(ScannerInformation, WithoutARecordAnswersDefaults)
{
    DovScannerInformation info;
    EXPECT_STREQ(info.sti_name_with_flatbed(), "");
    EXPECT_EQ(std::wstring(info.sti_device_name_w()), L"");
    EXPECT_FALSE(info.IsStiDevicePresent());
    char model[128];
    // Without init the model name falls back to this default, while the plain accessors give empty
    // strings. After an init whose library call failed, the same method gives an empty string
    // instead.
    EXPECT_STREQ(info.GetModelName(model, sizeof model), "Dezode QJ w/flatbed");
    SCANNER_INFO untouched;
    memset(&untouched, 0x5A, sizeof untouched);
    info.CopyRecord(&untouched);
    // Four bytes of 0x5A read as one DWORD, which shows that CopyRecord left the size alone.
    EXPECT_EQ(untouched.size, 0x5A5A5A5Au);
    info.SetCookie(0x550);
    EXPECT_EQ(info.GetCookie(), 0x550u);
}

TEST_F(ScannerInformation, ModelNameIsBoundedAndTerminated)
{
    DovScannerInformation info;
    ASSERT_EQ(info.init(), 0);
    char small[6];
    memset(small, 'x', sizeof small);
    // Six bytes hold five characters and the terminator, which GetModelName must write itself
    // because the buffer was filled with 'x'.
    EXPECT_STREQ(info.GetModelName(small, sizeof small), "Dezod");
}

TEST_F(ScannerInformation, UnterminatedFieldsAreCutInsideTheirField)
{
    SCANNER_INFO p = profile("M", "D");
    // Overwrites the whole field, terminator included, so an unbounded read would run on into what
    // follows. The 31 and 127 characters expected below leave one byte each for a terminator.
    memset(p.feeder_scanner_name, 'F', sizeof p.feeder_scanner_name);
    memset(p.model_name_with_flatbed, 'M', sizeof p.model_name_with_flatbed);
    hooks.setProfile(&p);
    DovScannerInformation info;
    ASSERT_EQ(info.init(), 0);
    EXPECT_EQ(strlen(info.feeder_scanner_name()), 31u);
    EXPECT_EQ(strlen(info.model_name_with_flatbed()), 127u);
}

TEST_F(ScannerInformation, LogsTheNames)
{
    std::string log = DriverLogPath();
    // An older log could already hold the expected lines and let the test pass without any
    // logging.
    DeleteFileA(log.c_str());
    SetDriverLogLevel(1);
    {
        DovScannerInformation info;
        ASSERT_EQ(info.init(), 0);
    }
    SetDriverLogLevel(0);
    std::string content = read_file(log);
    DeleteFileA(log.c_str());
    const char *lines[] = {"sti_name_with_flatbed Dezode", "model_name_with_flatbed Dezode QJ w/flatbed",
                           "feeder_scanner_name_2 "};
    for (const char *line : lines)
        EXPECT_NE(content.find(line), std::string::npos) << line;
}

TEST_F(ScannerInformation, KeepsTheLibraryLoadedForItsLife)
{
    std::string path = DovInstalledPath();
    {
        DovHooks none; // nothing else of this test holds it afterwards
    }
    auto info = std::make_unique<DovScannerInformation>();
    ASSERT_EQ(info->init(), 0);
    // GetModuleHandleA adds no reference, so looking the library up does not itself keep it
    // loaded.
    HMODULE m = GetModuleHandleA(path.c_str());
    EXPECT_NE(m, nullptr);
    info.reset();
    EXPECT_EQ(GetModuleHandleA(path.c_str()), hooks.module()) << "only the test's own reference is left";
}

TEST(ScannerInformationAlone, WithoutTheLibraryAnswersLibraryNotFound)
{
    // The guard has to read the value before it is removed. Its destructor writes the value back
    // even when an assertion ends the test early, so later tests find the library again.
    RegistryValueGuard programs("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    programs.remove();
    DovScannerInformation info;
    EXPECT_EQ(info.init(), PIX_ERR_LIBRARY_NOT_FOUND);
}

} // namespace
