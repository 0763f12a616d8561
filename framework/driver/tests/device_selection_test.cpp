// The device selection tags of a started driver: Config_1's list over the
// fake device layer and the model catalogue, its setscan.ini keys, the
// ScannerID filter and Rescan.
#include "selection_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Joins model and connection with " on ", the separator at which a set of Config_1 splits its text
// again.
std::string entry(const char *model, const char *connection) { return std::string(model) + " on " + connection; }

// Starts a driver on the fake device layer and empties the model filter, so that each test decides
// itself which devices answer and when the list is built.
class DeviceSelectionTest : public SelectionTest {
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        started();
        // No model filter: ScannerID holds the started model otherwise.
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(ISIS_TAG_SCANNER_ID), ptr("")), 0);
    }

    // Config_1's list built anew on its next choice (as a rescan makes it).
    void stale()
    {
        // Setting Rescan drops the built list and logs a call of its own; the log is cleared
        // afterwards, so a test sees just the calls of the next build.
        driver->rescan.SetLong(0, 1);
        device_calls().clear();
    }

    std::string ascii_default(WORD tag)
    {
        char text[300] = {0};
        EXPECT_EQ(call(PIX_TAG_GET_ASCII_DEF, tag_arg(tag, sizeof text - 1), ptr(text)), 0);
        return text;
    }
};

TEST_F(DeviceSelectionTest, AfterTheStartOnlyTheCurrentTextIsOffered)
{
    // The size of the call log before the queries. It must be unchanged at the end, which proves
    // that neither the choice nor the default searched for devices.
    size_t mark = device_calls().size();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{entry(TEST_MODEL, "None")}));
    LONG flags = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_FLAGS, tag_arg(ISIS_TAG_CONFIG_1), ptr(&flags)), 0);
    EXPECT_EQ(flags, 0x80000);
    EXPECT_EQ(ascii_default(ISIS_TAG_CONFIG_1), "");
    EXPECT_EQ(device_calls().size(), mark);
}

TEST_F(DeviceSelectionTest, EveryMatchingModelOfEveryDeviceIsListed)
{
    test_driver_script().devices = {{"SCSI 0-3:0", {"PAT-150", "PAT-152"}}};
    stale();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{entry(TEST_MODEL, "SCSI 0-3:0"), entry(TEST_MODEL_OTHER, "SCSI 0-3:0")}));
    // Each item's value is the index of its model in the catalogue, next to the text shown to the
    // user.
    EXPECT_EQ(driver->config1.m_Items[0].value, 150);
    EXPECT_EQ(driver->config1.m_Items[1].value, 152);
    // Once a list is built, the default is its first entry; before that it was the empty text.
    EXPECT_EQ(ascii_default(ISIS_TAG_CONFIG_1), entry(TEST_MODEL, "SCSI 0-3:0"));
    // Each model is matched in turn, and the device is opened, asked and closed again for each
    // model that matches. PAT-151 does not match, so no Open follows it.
    EXPECT_EQ(device_calls(), (Texts{"IterateBegin()", "Match(PAT-150,,36)", "Open(SCSI 0-3:0)", "AcceptDevice(PAT-150)",
                                     "Close()", "Match(PAT-151,,36)", "Match(PAT-152,,36)", "Open(SCSI 0-3:0)",
                                     "AcceptDevice(PAT-152)", "Close()"}));
    EXPECT_EQ(driver->m_modelIndex, 150); // put back after each device
}

TEST_F(DeviceSelectionTest, AConnectionNamedScsiIsNeitherOpenedNorClosed)
{
    test_driver_script().devices = {{"scsi", {"PAT-151"}}};
    stale();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{entry(TEST_MODEL_DUPLEX, "scsi")}));
    // The accept hook still has to run once, so leaving out Open and Close does not leave out the
    // check of the device.
    EXPECT_EQ(std::count(device_calls().begin(), device_calls().end(), "Open(scsi)"), 0);
    EXPECT_EQ(std::count(device_calls().begin(), device_calls().end(), "Close()"), 0);
    EXPECT_EQ(std::count(device_calls().begin(), device_calls().end(), "AcceptDevice(PAT-151)"), 1);
}

// The filter works only if a device answers for its model. The third row filters for PAT-151,
// which no device has, so both other models are listed; the last row has no device at all and gets
// the placeholder text.
TEST_F(DeviceSelectionTest, ScannerIdNarrowsTheListWhenItsModelAnswers)
{
    struct Row {
        const char *filter;
        std::vector<FakeDevice> devices;
        Texts expected;
    } rows[] = {
        {TEST_MODEL_OTHER, {{"SCSI 0-1:0", {"PAT-150", "PAT-152"}}}, {entry(TEST_MODEL_OTHER, "SCSI 0-1:0")}},
        {"other SCANNER", {{"SCSI 0-1:0", {"PAT-150", "PAT-152"}}}, {entry(TEST_MODEL_OTHER, "SCSI 0-1:0")}},
        {TEST_MODEL_DUPLEX, {{"SCSI 0-1:0", {"PAT-150", "PAT-152"}}},
         {entry(TEST_MODEL, "SCSI 0-1:0"), entry(TEST_MODEL_OTHER, "SCSI 0-1:0")}},
        {TEST_MODEL_DUPLEX, {}, {"No Devices Found"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.filter);
        test_driver_script().devices = r.devices;
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(ISIS_TAG_SCANNER_ID), ptr(r.filter)), 0);
        // A built list is kept when the filter changes, so each row has to force a new one after
        // setting ScannerID.
        stale();
        EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), r.expected);
    }
    // The list of the last row is still in place; its placeholder carries 0, not a model index.
    EXPECT_EQ(driver->config1.m_Items[0].value, 0); // "No Devices Found"
}

TEST_F(DeviceSelectionTest, ABuiltListIsKeptUntilARescan)
{
    stale();
    Texts first = choices(ISIS_TAG_CONFIG_1);
    EXPECT_EQ(first.size(), 3u);
    size_t afterFirst = device_calls().size();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), first);
    // Setting 0 is no request: the list stays the same and the log does not grow.
    driver->rescan.SetLong(0, 0);
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), first);
    EXPECT_EQ(device_calls().size(), afterFirst);
    EXPECT_EQ(driver->rescan.GetLong(0), 0);

    driver->rescan.SetLong(0, 1);
    EXPECT_EQ(device_calls().back(), "Rescan()");
    EXPECT_EQ(driver->rescan.GetLong(0), 0); // nothing is stored
    // The devices change after the rescan and still appear below, because Rescan merely drops the
    // list and the next choice builds it.
    test_driver_script().devices = {{"SCSI 0-4:0", {"PAT-152"}}};
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{entry(TEST_MODEL_OTHER, "SCSI 0-4:0")}));
}

TEST_F(DeviceSelectionTest, ARefusingOrFailingAcceptHookDropsOnlyThatDevice)
{
    test_driver_script().devices = {{"SCSI 0-1:0", {"PAT-150"}}, {"SCSI 0-2:0", {"PAT-151"}}};
    test_driver_script().refusedPatterns = {"PAT-150"};
    stale();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{entry(TEST_MODEL_DUPLEX, "SCSI 0-2:0")}));
    test_driver_script().acceptThrows = true;
    stale();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{"No Devices Found"}));
    // stale() emptied the log, so the two calls belong to this build: one for each device,
    // although the hook threw while the device was open.
    EXPECT_EQ(std::count(device_calls().begin(), device_calls().end(), "Close()"), 2); // both closed again
}

TEST_F(DeviceSelectionTest, SetAsciiWritesModelAndConnection)
{
    // The text is split at its last " on ": "A on B on C" gives the model "A on B". An empty
    // connection writes neither key, whereas an empty model is written as an empty value. Line
    // breaks are dropped, so the last text stays a single value in the ini file.
    struct Row {
        const char *text;
        const char *model;      // "<none>": not written
        const char *connection;
    } rows[] = {
        {"Model X on SCSI 0-1:0", "Model X", "SCSI 0-1:0"},
        {"A on B on C", "A on B", "C"},
        {"Model X on ", "<none>", "<none>"},
        {" on None", "", "None"},
        {"no separator", "<none>", "<none>"},
        {"A on B\r\n[Evil]\r\nKey=1", "A", "B[Evil]Key=1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        set_selection(nullptr, nullptr);
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(ISIS_TAG_CONFIG_1), ptr(r.text)), 0);
        // The qualified call reads the stored text without virtual dispatch. The text is kept
        // whole, line breaks included, even where no key was written.
        EXPECT_EQ(driver->config1.SDKTagAsciiC::GetAscii(), std::string(r.text));
        EXPECT_EQ(selection_key("Model"), r.model);
        EXPECT_EQ(selection_key("Connection"), r.connection);
    }
    char value[16] = {0};
    // Had the line breaks reached the file, the section and key of the last row would exist and
    // this read would find them.
    EXPECT_EQ(GetPrivateProfileStringA("Evil", "Key", "", value, sizeof value, SDK_SETSCAN_INI), 0u);
}

// A set through PixMain stores any text, listed or not, and writes its
// model and connection; the next start sees whether they can be used.
TEST_F(DeviceSelectionTest, ASetStoresAnyTextAndWritesItsKeys)
{
    auto set = [&](const std::string &text) {
        return call(PIX_TAG_SET_ASCII, tag_arg(ISIS_TAG_CONFIG_1), ptr(text.c_str()));
    };
    const std::string current = entry(TEST_MODEL, "None");
    // The rows build on each other, since the keys are not removed between them: the empty text at
    // the end expects the model and connection of the row before it.
    const struct {
        std::string text, model, connection; // setscan.ini after the set
    } rows[] = {
        {current + " x", TEST_MODEL, "None x"},
        {"Z" + current, "Z" + std::string(TEST_MODEL), "None"},
        {entry(TEST_MODEL, "SCSI 0-3:0"), TEST_MODEL, "SCSI 0-3:0"},
        {"Acc Model on Acc Port", "Acc Model", "Acc Port"},
        {std::string(), "Acc Model", "Acc Port"}, // no " on ": nothing written
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(set(r.text), 0);
        EXPECT_EQ(ascii(ISIS_TAG_CONFIG_1), r.text);
        EXPECT_EQ(selection_key("Model"), r.model);
        EXPECT_EQ(selection_key("Connection"), r.connection);
    }
    // The same set once more, now with a built list that holds the text; the answer and the keys
    // follow the same rule as for unlisted texts.
    test_driver_script().devices = {{"SCSI 0-3:0", {"PAT-150", "PAT-152"}}};
    stale();
    EXPECT_EQ(set(entry(TEST_MODEL_OTHER, "SCSI 0-3:0")), 0) << "a listed device";
    EXPECT_EQ(ascii(ISIS_TAG_CONFIG_1), entry(TEST_MODEL_OTHER, "SCSI 0-3:0"));
    EXPECT_EQ(selection_key("Model"), TEST_MODEL_OTHER);
    EXPECT_EQ(selection_key("Connection"), "SCSI 0-3:0");
}

TEST_F(DeviceSelectionTest, SetDefaultJoinsTheKeys)
{
    set_selection(nullptr, nullptr);
    // Missing keys read as empty texts, which leaves the bare separator. SetDefault reads the keys
    // without writing them, so both are still absent afterwards.
    driver->config1.SetDefault();
    EXPECT_EQ(ascii(ISIS_TAG_CONFIG_1), " on ");
    EXPECT_EQ(selection_key("Model"), "<none>");
    EXPECT_EQ(selection_key("Connection"), "<none>");

    // Model keeps 127 characters, Connection 79, the joined text 127.
    std::string model(200, 'm'), connection(100, 'c');
    set_selection(model.c_str(), connection.c_str());
    driver->config1.SetDefault();
    std::string joined = driver->config1.SDKTagAsciiC::GetAscii();
    // The parts would make 127 + 4 + 79 = 210 characters, so the cut to 127 leaves the model's
    // characters alone, without separator or connection.
    EXPECT_EQ(joined, (std::string(127, 'm') + " on " + std::string(79, 'c')).substr(0, 127));
}

TEST_F(DeviceSelectionTest, TheListHoldsAtMost25EntriesOf127Characters)
{
    std::vector<FakeDevice> devices;
    for (int i = 0; i < 12; ++i)
        devices.push_back({"SCSI 0-" + std::to_string(i) + ":0", {"*"}});
    // Put in front, so that the entry with the overlong connection comes first and is not lost to
    // the limit of 25.
    devices.insert(devices.begin(), FakeDevice{std::string(200, 'L'), {"PAT-150"}});
    test_driver_script().devices = devices;
    stale();
    Texts list = choices(ISIS_TAG_CONFIG_1);
    ASSERT_EQ(list.size(), 25u); // 1 + 12 x 3 would be 37
    EXPECT_EQ(list[0], (std::string(TEST_MODEL) + " on " + std::string(200, 'L')).substr(0, 127));
    // Entry 0 belongs to the long connection. The other 24 are three models for each of eight
    // devices, so the last one is the third model of "SCSI 0-7:0".
    EXPECT_EQ(list[24], entry(TEST_MODEL_OTHER, "SCSI 0-7:0"));
}

TEST_F(DeviceSelectionTest, NoDevicesFoundIsLocalisedAndOfferedAsItStands)
{
    // Set before the list is built, because the placeholder is translated when it goes into the
    // list.
    PixLocTestSetTranslation("No Devices Found", "Aucun appareil");
    test_driver_script().devices.clear();
    stale();
    EXPECT_EQ(choices(ISIS_TAG_CONFIG_1), (Texts{"Aucun appareil"}));
}

TEST_F(DeviceSelectionTest, RescanIsAPrivateSwitch)
{
    SDKTagRescanC &rescan = driver->rescan;
    EXPECT_EQ(rescan.GetTagID(), 0);
    EXPECT_FALSE(rescan.IsSaved());
    // A range from 0 to 1 with default 0; 1 is the value that asks for a new search.
    SDKChoiceHolderC choice = rescan.Choice();
    EXPECT_EQ(choice.Ref().GetFlags(), SDK_CHOICE_RANGE);
    EXPECT_EQ(choice.Ref().GetLong(SDK_CHOICE_FIRST), 0);
    EXPECT_EQ(choice.Ref().GetLong(SDK_CHOICE_LAST), 1);
    EXPECT_EQ(choice.Ref().GetLongDefault(0), 0);
    // The device type that disables it does so only under Windows 5.1,
    // which this machine does not report.
    EXPECT_TRUE(rescan.IsEnabled());
    // None of the selection tags is saved with the others. Config_1 keeps its choice through the
    // Model and Connection keys of setscan.ini instead.
    EXPECT_FALSE(driver->scannerId.IsSaved());
    EXPECT_FALSE(driver->config1.IsSaved());
}

} // namespace
