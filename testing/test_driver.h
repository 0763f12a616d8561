// The framework test driver, made by this test program's driver factory: a
// driver with real tags (one row each in test_driver.cpp), the device
// selection tags, a default-value table and a fake device layer whose
// devices the script lists. A scripted mode answers every message from the
// script instead, for the tests of PixMain itself.
#pragma once

#include "fixture_tag.h"
#include "default_values.h"
#include "device_selection.h"
#include "driver_base.h"

#include <string>
#include <vector>

struct TestMessage {
    LPVOID handle;
    DWORD message;
    LONG lParam1;
    LONG lParam2;
};

// A device of the fake device layer: its connection name and the match
// patterns (default-table key 12001) it answers to ("*": every pattern).
// The connection "None" is simulated.
struct FakeDevice {
    std::string connection;
    std::vector<std::string> patterns;
    bool openFails = false; // Open raises -4560
};

// What the next driver made by the factory does, and what drivers saw.
struct TestDriverScript {
    bool scripted = false;    // answer from the script, not the framework
    bool factoryFails = false;
    LONG answer = 0;          // status answered for every message (scripted)
    bool endThrows = false;   // raise from the end-driver message (scripted)
    int throwKind = 0;        // 1: std::bad_alloc, 2: another exception, from every other message (scripted)
    std::vector<TestMessage> messages;
    int live = 0;             // drivers not yet destroyed

    // ---- tags and table of the next driver ----
    bool counterTags = false;     // tags 5777, 1412, 1770, 1771, 1772
    bool filterChainTags = false; // tags 5408 and 5409
    bool previewTags = false;     // tag 1681 (PreviewCallback)
    bool windowCountTags = false; // tags 1708 and 1707, SnapCoords
    bool subWindowTags = false;   // SubWindow 0..2, SubWindowCount, areas per sub-window
    std::string omitTag;          // a row left out (by name)
    const SDKDefaultValueRowC *defaults = nullptr; // null: the test driver's own table

    // ---- the fake device layer ----
    std::vector<FakeDevice> devices{{"None", {"*"}}};
    std::vector<std::string> deviceCalls; // "Init(0)", "Open(None)", "Match(PAT-150,,36)", ...
    std::vector<std::string> refusedPatterns; // AcceptDevice answers false for these
    bool acceptThrows = false;                // AcceptDevice raises
    DWORD deviceType = 0;

    // ---- the scan preparation hook ----
    int prepareScans = 0;          // calls of PrepareScan
    bool prepareOnScanThread = false; // the last call ran as the driver's scan thread
    LONG prepareThrows = 0;        // not 0: PrepareScan raises it
};

TestDriverScript &test_driver_script();

// Tag numbers of the test driver.
enum : WORD {
    TEST_TAG_SCANNER_ID = 1290,
    TEST_TAG_WINDOW = 1690,
    TEST_TAG_XRESOLUTION = 282,
    TEST_TAG_MODE = 0x700,       // inside the driver-private range 0x700..0x76A
    TEST_TAG_BRIGHTNESS = 1282,
    TEST_TAG_PAGE_SIZE = 1294,
    TEST_TAG_COMMENT = 0x76B,    // just past that range
    TEST_TAG_USE_OLD_AFFECTS = 5374,
    TEST_TAG_BITS_PER_SAMPLE = 258,
    TEST_TAG_SCAN_BITS_PER_PIXEL = 5412,
    TEST_TAG_COLOR_MAP = 320,
    TEST_TAG_JOB_SEP_DETECTED = 1448,
    TEST_TAG_GAMMA = 0x701,
    TEST_TAG_LOCKED = 0x702,     // disabled
};

// The model catalogue of this test program (test_models.rc) and the match
// pattern of each model in the test driver's default-value table.
constexpr const char *TEST_MODEL = "Test Scanner 550";            // 150, "PAT-150"
constexpr const char *TEST_MODEL_DUPLEX = "Test Scanner 550 Duplex"; // 151, "PAT-151"
constexpr const char *TEST_MODEL_OTHER = "Other Scanner";         // 152, "PAT-152"

// The section of setscan.ini that holds this program's device selection.
std::string test_section();
// Writes "Model" and "Connection" of that section (null deletes a key).
void set_selection(const char *model, const char *connection);

class TestDriver : public SDKDriverBaseC {
public:
    TestDriver();
    ~TestDriver() override;
    LONG HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2) override;
    const SDKDefaultValueRowC *GetDefaultValues() override;
    bool AcceptDevice(const char *pattern) override;

    // ---- the fake device layer (journalled in the script) ----
    void Init(DWORD flags) override;
    void Uninit() override;
    void Rescan() override;
    void Open(const char *connection) override;
    void Close() override;
    DWORD SetTimeout(DWORD milliseconds) override;
    void IterateBegin() override;
    bool IterateNext(std::string &name, std::string &description) override;
    bool Match(const char *pattern, const char *mask, LONG length) override;
    void PrepareScan() override;

    // The tag of a name (one of the rows).
    SDKTagBaseC &Tag(const char *name) { return *FindTagByName(name); }
    template <class T> T &TagAs(const char *name) { return static_cast<T &>(Tag(name)); }

    FixtureTags tags{this};
    SDKTagMemberC<SDKTagScannerIDC> scannerId{this, "ScannerID"};
    SDKTagMemberC<SDKTagConfig_1C> config1{this, "Config_1"};
    SDKTagMemberC<SDKTagRescanC> rescan{this, "Rescan"};

private:
    const FakeDevice *m_currentDevice = nullptr; // the device iterated or opened
    size_t m_nextDevice = 0;
};
