// Driver creation, start and end through PixMain: the configuration tags,
// device selection from setscan.ini, automatic selection and the configure
// dialog, numbering and defaults of the other tags, and the device's calls.
#include "selection_fixture.h"

#include "trace_capture.h"

namespace {

using Calls = std::vector<std::string>;

using LifecycleTest = SelectionTest;

// Creating a driver gets only as far as the configuration tags. The Config_1 text is put together
// from the stored model and connection, while ScannerID stays empty and no device call is made
// until the start message comes.
TEST_F(LifecycleTest, NewDriverNumbersAndDefaultsOnlyTheConfigurationTags)
{
    set_selection(TEST_MODEL, "SCSI 0-1:0");
    create();
    EXPECT_EQ(driver->GetNumberedTagCount(), 2); // ScannerID and Config_1; Rescan has no number
    EXPECT_NE(driver->FindTagNE(ISIS_TAG_SCANNER_ID), nullptr);
    EXPECT_EQ(driver->FindTagNE(TEST_TAG_COMMENT), nullptr);
    EXPECT_EQ(ascii(ISIS_TAG_CONFIG_1), std::string(TEST_MODEL) + " on SCSI 0-1:0");
    EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), "");
    char file[64] = {0};
    PixLocTestLoadedFile(file, sizeof file);
    EXPECT_STREQ(file, "framework_driver_tests.loc");
    EXPECT_STREQ(driver->m_thresholder.m_version, "Picture Elements Thresholder Not Used");
    EXPECT_FALSE(driver->m_deviceConnected);
    EXPECT_TRUE(device_calls().empty());
}

TEST_F(LifecycleTest, ConfiguredModelStartsWithoutDialog)
{
    // The model is found without regard to case and kept as written.
    for (const char *model : {TEST_MODEL, "test SCANNER 550"}) {
        SCOPED_TRACE(model);
        // The script is shared by both passes. A fresh one also empties the call log, which is
        // compared as a whole below.
        test_driver_script() = TestDriverScript();
        set_selection(model, "None");
        create();
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(dialog_script().shown, 0);
        EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), model);
        EXPECT_EQ(ascii(ISIS_TAG_CONFIG_1), std::string(model) + " on None");
        // The order matters: a short timeout of 1500 holds while the device is opened and matched,
        // and the long one of 20000 is set only after the match.
        EXPECT_EQ(device_calls(), (Calls{"Init(0)", "SetTimeout(1500)", "Open(None)", "Match(PAT-150,,36)", "SetTimeout(20000)"}));
        EXPECT_EQ(driver->m_modelIndex, 150);
        EXPECT_TRUE(driver->m_deviceConnected);
        EXPECT_TRUE(driver->m_deviceInitialised);
        EXPECT_TRUE(driver->m_twoSided); // Window offers -1, 0 and 1
        // The start puts this time an hour back: 3600000 ms are 60 minutes, and the upper limit
        // leaves one minute for a slow run. The unsigned subtraction stays right when the tick
        // count wraps round.
        DWORD past = GetTickCount() - driver->m_lastEmptyFeederTime;
        EXPECT_GE(past, 3600000u);
        EXPECT_LT(past, 3660000u);
        // Every other tag is numbered and defaulted; the cached ones are found.
        for (LONG i = 0; i < driver->GetTagCount(); ++i)
            EXPECT_EQ(driver->GetTagEntry(i).number, driver->GetTagEntry(i).tag->GetTagID());
        EXPECT_EQ(driver->FindTag(TEST_TAG_BRIGHTNESS)->GetLong(0), 128);
        EXPECT_EQ(driver->m_tagXResolution, driver->FindTagNE(TEST_TAG_XRESOLUTION));
        EXPECT_EQ(driver->m_tagUnits, driver->FindTagByNameNE("Units"));
        EXPECT_EQ(driver->m_tagScanType, nullptr);
        driver->DumpTags();
        ASSERT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        // The end message has disposed of the block, so the old pointer must not be used again by
        // a later call.
        block = nullptr;
        EXPECT_EQ(device_calls().back(), "Uninit()");
    }
}

TEST_F(LifecycleTest, UnknownModelWithoutDevicesAsksOnceAndFails)
{
    set_selection("No Such Scanner", "None");
    test_driver_script().devices.clear();
    create();
    // The high word 0xEE48 is the code -4536 as a signed 16-bit number; the low word is 0.
    EXPECT_EQ(start(), LONG(0xEE480000));
    EXPECT_EQ(dialog_script().shown, 1);
    EXPECT_EQ(dialog_script().name, "CONFIGUREDIALOG");
    EXPECT_EQ(dialog_script().flags, DWORD(PIX_DRV_SET_DIALOG_NOSAVE));
    // An empty device list still shows one line, which is a notice and not a device to choose.
    EXPECT_EQ(dialog_script().offered, (Calls{"No Devices Found"}));
    EXPECT_FALSE(driver->m_deviceConnected);
}

TEST_F(LifecycleTest, OneMatchingDeviceIsTakenWithoutDialog)
{
    // Both model names are prefixes of the entry: the longer one is taken.
    test_driver_script().devices = {{"SCSI 0-3:0", {"PAT-151"}}};
    create();
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(dialog_script().shown, 0);
    // The automatic choice is written back as the stored selection, just as a choice made in the
    // dialog is.
    EXPECT_EQ(selection_key("Model"), TEST_MODEL_DUPLEX);
    EXPECT_EQ(selection_key("Connection"), "SCSI 0-3:0");
    EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), TEST_MODEL_DUPLEX);
    EXPECT_EQ(driver->m_modelIndex, 151);
    EXPECT_TRUE(driver->config1.m_bCurrentOnly);
}

TEST_F(LifecycleTest, TheDialogsChoiceIsUsed)
{
    // The pick is an index from 0 into the offered entries, so 2 takes the third,
    // TEST_MODEL_OTHER, and the model index becomes 152.
    dialog_script().pick = 2;
    dialog_script().answer = 0;
    create();
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(dialog_script().shown, 1);
    EXPECT_EQ(dialog_script().offered, (Calls{std::string(TEST_MODEL) + " on None", std::string(TEST_MODEL_DUPLEX) + " on None",
                                              std::string(TEST_MODEL_OTHER) + " on None"}));
    EXPECT_EQ(selection_key("Model"), TEST_MODEL_OTHER);
    EXPECT_EQ(selection_key("Connection"), "None");
    EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), TEST_MODEL_OTHER);
    EXPECT_EQ(driver->m_modelIndex, 152);
}

// A configured selection that does not hold up sends the start to the
// configure step, which lists what answers.
TEST_F(LifecycleTest, FailedSelectionGoesToTheConfigureStep)
{
    // In the first row the selected connection does not exist; in the second the device answers to
    // another model's pattern. Both times the configure step finds exactly one usable entry and
    // takes it without a dialog. In the third row the only device is refused, so the dialog
    // appears and the start fails; its empty model is not compared.
    struct Row {
        const char *name;
        const char *connection;
        FakeDevice device;
        std::vector<std::string> refused;
        LONG status;
        const char *model; // ScannerID after the start
    } rows[] = {
        {"open fails", "SCSI 9-9:9", {"SCSI 0-1:0", {"PAT-150"}}, {}, 0, TEST_MODEL},
        {"no match", "SCSI 0-2:0", {"SCSI 0-2:0", {"PAT-152"}}, {}, 0, TEST_MODEL_OTHER},
        {"refused", "SCSI 0-3:0", {"SCSI 0-3:0", {"PAT-150"}}, {"PAT-150"}, LONG(0xEE480000), ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        test_driver_script() = TestDriverScript();
        test_driver_script().devices = {r.device};
        test_driver_script().refusedPatterns = r.refused;
        set_selection(TEST_MODEL, r.connection);
        create();
        EXPECT_EQ(start(), r.status);
        if (r.status == 0) {
            EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), r.model);
        }
        EXPECT_EQ(dialog_script().shown, r.status == 0 ? 0 : 1);
        ASSERT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        block = nullptr;
        // The count of shown dialogs has to start at 0 for the next row.
        dialog_script() = DialogScript();
    }
}

TEST_F(LifecycleTest, AutomaticSelectionIsTriedAtMostTenTimes)
{
    // Listed without opening (the word SCSI), but never opens.
    FakeDevice device{"SCSI", {"PAT-150"}};
    // The entry is the only one and is chosen again after each failed open. The limit on the tries
    // is what ends the start, with ten opens in the log and no dialog.
    device.openFails = true;
    test_driver_script().devices = {device};
    create();
    EXPECT_EQ(start(), LONG(0xEE480000));
    EXPECT_EQ(dialog_script().shown, 0);
    EXPECT_EQ(std::count(device_calls().begin(), device_calls().end(), "Open(SCSI)"), 10);
}

TEST_F(LifecycleTest, RequiredTagsMustExist)
{
    // One tag is left out at a time, so each of the three has to be missed by itself.
    for (const char *omitted : {"Units", "Contrast", "SubWindow"}) {
        SCOPED_TRACE(omitted);
        test_driver_script() = TestDriverScript();
        test_driver_script().omitTag = omitted;
        set_selection(TEST_MODEL, "None");
        create();
        EXPECT_EQ(start(), status_of(PIX_ERR_TAG_NOT_FOUND));
        ASSERT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        block = nullptr;
    }
}

TEST_F(LifecycleTest, DriverPermsGiveScannerIdItsModel)
{
    started();
    EXPECT_EQ(call(PIX_DRV_PERMS, ptr(TEST_MODEL_OTHER), 7), 0);
    EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), TEST_MODEL_OTHER);
    // An empty or null model is answered with 0 as well but leaves ScannerID as it was.
    EXPECT_EQ(call(PIX_DRV_PERMS, ptr(""), 7), 0);
    EXPECT_EQ(call(PIX_DRV_PERMS, 0, 7), 0);
    EXPECT_EQ(ascii(ISIS_TAG_SCANNER_ID), TEST_MODEL_OTHER);
}

TEST_F(LifecycleTest, ConfigureMessageRunsTheDialogAndReconnects)
{
    test_driver_script().devices = {{"None", {"*"}}, {"SCSI 0-5:0", {"PAT-150"}}};
    started();
    // Remembers the length of the call log, so that the calls of the start are not taken for those
    // of the configure message.
    size_t mark = device_calls().size();
    dialog_script().answer = 0;
    dialog_script().pick = 1;
    EXPECT_EQ(call(PIX_DRV_CONFIGURE, 0, 0), 0);
    // ScannerID names the started model: only its entries are offered.
    EXPECT_EQ(dialog_script().offered, (Calls{std::string(TEST_MODEL) + " on None", std::string(TEST_MODEL) + " on SCSI 0-5:0"}));
    EXPECT_EQ(selection_key("Connection"), "SCSI 0-5:0");
    Calls tail = device_calls_since(mark);
    ASSERT_GE(tail.size(), 2u);
    // The old connection is closed before the new one is opened. Only the last two calls are
    // compared, since listing the devices may add others ahead of them.
    EXPECT_EQ(tail[tail.size() - 2], "Close()");
    EXPECT_EQ(tail.back(), "Open(SCSI 0-5:0)");
}

TEST_F(LifecycleTest, EndWithoutStartLeavesTheDeviceAlone)
{
    create();
    ASSERT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    block = nullptr;
    // Without a start the device was never initialised, and the end message must not send it an
    // Uninit either.
    EXPECT_TRUE(device_calls().empty());
}

TEST_F(LifecycleTest, StartTracesTheTagsItNumbers)
{
    set_selection(TEST_MODEL, "None");
    create();
    // The capture begins after the creation, so the counts cover the start alone.
    TraceCapture trace;
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(trace.Count("StartDriver"), 1u);
    EXPECT_EQ(trace.Count("tagid = 0x76b, name = \"Comment\""), 1u);
    // A tag without a number is traced too, with number 0: the start goes through the whole table
    // and not just the numbered tags.
    EXPECT_EQ(trace.Count("tagid = 0x0, name = \"Rescan\""), 1u);
}

} // namespace
