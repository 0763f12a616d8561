// SCSI over STI, against the installed sti.dll stand-in (and wnaspi32.dll
// for the connections handed to ASPI).
#include <gtest/gtest.h>

#include "aspi_hooks.h"
#include "raised.h"
#include "scsi_sti.h"
#include "stand_ins.h"
#include "sti_hooks.h"
#include "test_driver.h"
#include "trace_capture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const BYTE kInquiry[36] = {0x06, 0, 2, 2, 0x1F, 0, 0, 0, 'D', 'E', 'Z', 'O', 'D', 'E', ' ', ' ',
                           'D', 'E', '-', '5', '5', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                           ' ', ' ', '1', '.', '0', '0'};

StiTestDevice sti_device(const char *tail, const char *description = "DE-550 Flatbed")
{
    StiTestDevice d = {};
    snprintf(d.internalName, sizeof d.internalName, "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\%s", tail);
    strncpy(d.description, description, sizeof d.description - 1);
    memcpy(d.inquiry, kInquiry, sizeof kInquiry);
    d.failOpcode = -1;
    for (int i = 0; i < 18; ++i)
        d.sense[i] = BYTE(0x70 + i);
    return d;
}

// The transport as the device layer would make it: MatchSTI accepts the
// device descriptions in `accepted`.
class TestSti : public SDKScsiStiC {
public:
    bool MatchSTI(const char *name) override
    {
        asked.push_back(name ? name : "");
        for (const std::string &a : accepted)
            if (a == name)
                return true;
        return false;
    }
    std::vector<std::string> accepted{"DE-550 Flatbed"};
    std::vector<std::string> asked;
};

StandIn &sti_dll() { return sti_stand_in(); }
StandIn &aspi_dll_for_sti() { return aspi_stand_in(); }

class StiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sti_dll().Ready("StiTestReset")) << "sti.dll stand-in not installed in " << sti_dll().Path();
        ASSERT_TRUE(aspi_dll_for_sti().Ready("AspiTestReset"));
        reset = sti_dll().hook<StiTestResetFn>("StiTestReset");
        addDevice = sti_dll().hook<StiTestAddDeviceFn>("StiTestAddDevice");
        setLaunch = sti_dll().hook<StiTestSetLaunchDeviceFn>("StiTestSetLaunchDevice");
        journalFn = sti_dll().hook<StiTestJournalFn>("StiTestJournal");
        deviceState = sti_dll().hook<StiTestGetDeviceStateFn>("StiTestGetDeviceState");
        liveObjects = sti_dll().hook<StiTestLiveObjectsFn>("StiTestLiveObjects");
        aspiReset = aspi_dll_for_sti().hook<AspiTestResetFn>("AspiTestReset");
        aspiAddAdapter = aspi_dll_for_sti().hook<AspiTestAddAdapterFn>("AspiTestAddAdapter");
        aspiAddDevice = aspi_dll_for_sti().hook<AspiTestAddDeviceFn>("AspiTestAddDevice");
        aspiJournal = aspi_dll_for_sti().hook<AspiTestJournalFn>("AspiTestJournal");
        reset();
        aspiReset();
        transport.SetDriver(&driver);
    }

    void TearDown() override
    {
        transport.Uninit();
        EXPECT_EQ(liveObjects(), 0) << "every still-image object is released by Uninit";
    }

    // One ASPI adapter with a scanner at target 3.
    void aspi_scanner()
    {
        AspiTestAdapter a = {};
        a.scsiId = 7;
        aspiAddAdapter(&a);
        AspiTestDevice d = {};
        d.target = 3;
        memcpy(d.inquiry, kInquiry, sizeof kInquiry);
        aspiAddDevice(&d);
    }

    std::vector<StiTestEscape> escapes()
    {
        std::vector<StiTestEscape> all;
        LONG n = journalFn(0, nullptr);
        for (LONG i = 0; i < n; ++i) {
            StiTestEscape e;
            journalFn(i, &e);
            all.push_back(e);
        }
        return all;
    }

    LONG aspi_commands()
    {
        LONG n = aspiJournal(0, nullptr), commands = 0;
        for (LONG i = 0; i < n; ++i) {
            AspiTestSrb s;
            aspiJournal(i, &s);
            commands += s.command == SC_EXEC_SCSI_CMD;
        }
        return commands;
    }

    StiTestDeviceState state_of(LONG index)
    {
        StiTestDeviceState s = {};
        EXPECT_TRUE(deviceState(index, &s));
        return s;
    }

    std::vector<std::string> enumerate()
    {
        std::vector<std::string> names;
        std::string name, description;
        transport.IterateBegin();
        while (transport.IterateNext(name, description) && names.size() < 50)
            names.push_back(name);
        return names;
    }

    StiTestResetFn reset;
    StiTestAddDeviceFn addDevice;
    StiTestSetLaunchDeviceFn setLaunch;
    StiTestJournalFn journalFn;
    StiTestGetDeviceStateFn deviceState;
    StiTestLiveObjectsFn liveObjects;
    AspiTestResetFn aspiReset;
    AspiTestAddAdapterFn aspiAddAdapter;
    AspiTestAddDeviceFn aspiAddDevice;
    AspiTestJournalFn aspiJournal;
    TestDriver driver;
    TestSti transport;
};

TEST_F(StiTest, EnumerationNamesTheAcceptedStiDevices)
{
    StiTestDevice a = sti_device("0001"), other = sti_device("0002", "Some Camera"), b = sti_device("0003");
    addDevice(&a);
    addDevice(&other);
    addDevice(&b);
    aspi_scanner();
    transport.Init(0);
    EXPECT_EQ(enumerate(), (std::vector<std::string>{"STI - 0001", "STI - 0003"}));
    EXPECT_EQ(aspi_commands(), 0) << "ASPI devices are offered only without STI devices";
    // Each accepted device was opened and asked its capability and an INQUIRY.
    auto e = escapes();
    ASSERT_EQ(e.size(), 3u) << "capability once per service, two inquiries";
    EXPECT_EQ(e[0].function, DWORD(STI_SCSI_ESCAPE_CAPABILITY));
    EXPECT_EQ(e[1].function, DWORD(STI_SCSI_ESCAPE_COMMAND));
    EXPECT_EQ(e[1].device, 0);
    EXPECT_EQ(e[1].cdb[0], 0x12);
    EXPECT_EQ(e[1].cdb[4], 36);
    EXPECT_EQ(e[1].direction, DWORD(STI_SCSI_DIR_IN));
    EXPECT_EQ(e[1].dataLength, 36u);
    EXPECT_EQ(e[1].timeout, 0u);
    EXPECT_EQ(e[1].inSize, DWORD(sizeof(STI_SCSI_REQUEST)));
    EXPECT_EQ(e[2].device, 2);
    EXPECT_EQ(state_of(1).creates, 0) << "a device MatchSTI refuses is never opened";
    LONG length = 0;
    const BYTE *inquiry = transport.GetStiInquiry(&length);
    EXPECT_EQ(length, 36);
    EXPECT_EQ(memcmp(inquiry, kInquiry, 36), 0);
}

TEST_F(StiTest, WithoutAnAcceptedStiDeviceAspiDevicesAreOffered)
{
    StiTestDevice a = sti_device("0001");
    addDevice(&a);
    aspi_scanner();
    transport.accepted.clear();
    transport.Init(0);
    EXPECT_EQ(enumerate(), std::vector<std::string>{"SCSI 3"});
    EXPECT_TRUE(escapes().empty());

    // A device whose INQUIRY fails is dropped, and does not count as listed;
    // the status that dropped it is traced.
    transport.accepted = {"DE-550 Flatbed"};
    reset();
    a.failOpcode = 0x12;
    a.senseStatus = 0;
    addDevice(&a);
    transport.Init(0);
    std::vector<std::string> names;
    auto trace = trace_capture("-1", [&] { names = enumerate(); });
    EXPECT_EQ(names, std::vector<std::string>{"SCSI 3"});
    EXPECT_GE(trace_find(trace, "STI probe: Inquiry failed (-"), 0);
}

TEST_F(StiTest, ABusyDeviceIsListedButNotOffered)
{
    StiTestDevice busy = sti_device("0001"), free = sti_device("0002");
    busy.lockResult = LONG(STIERR_DEVICE_LOCKED);
    addDevice(&busy);
    addDevice(&free);
    aspi_scanner();
    transport.Init(0);
    EXPECT_EQ(enumerate(), std::vector<std::string>{"STI - 0002"});

    // Only a busy device: nothing is offered, not even ASPI's.
    reset();
    addDevice(&busy);
    transport.Init(0);
    EXPECT_TRUE(enumerate().empty());
    EXPECT_EQ(aspi_commands(), 0);
    EXPECT_EQ(state_of(0).live, 0) << "the failed lock releases the device";

    // Outside the enumeration the lock failure is the caller's status.
    EXPECT_EQ(raised([&] { transport.Open("STI - 0001"); }), PIX_ERR_DEVICE_BUSY);
    EXPECT_FALSE(transport.Match("", "", 36));
}

TEST_F(StiTest, CapabilityOneSkipsTheInquiry)
{
    StiTestDevice a = sti_device("ab12");
    a.capability = STI_SCSI_CAP_NO_INQUIRY;
    a.failOpcode = 0x12; // would drop the device if asked
    addDevice(&a);
    transport.Init(0);
    EXPECT_EQ(enumerate(), std::vector<std::string>{"STI - ab12"});
    auto e = escapes();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].function, DWORD(STI_SCSI_ESCAPE_CAPABILITY));
}

TEST_F(StiTest, ShiftAndCtrlOfferTheSimulatedConnectionFirst)
{
    StiTestDevice a = sti_device("0001");
    addDevice(&a);
    transport.Init(0);
    std::string name, description;
    transport.IterateBegin();
    {
        ShiftCtrlHeld keys;
        ASSERT_TRUE(transport.IterateNext(name, description));
        EXPECT_EQ(name, "None");
        EXPECT_EQ(description, "Simulated Connection");
    }
    ASSERT_TRUE(transport.IterateNext(name, description));
    EXPECT_EQ(name, "STI - 0001");
    EXPECT_EQ(description, "");
    EXPECT_FALSE(transport.IterateNext(name, description));
}

TEST_F(StiTest, TheLaunchingDeviceIsTheOnlyOneOffered)
{
    StiTestDevice a = sti_device("0001"), b = sti_device("0002");
    addDevice(&a);
    addDevice(&b);
    setLaunch(b.internalName);
    transport.Init(0);
    EXPECT_EQ(enumerate(), std::vector<std::string>{"STI - 0002"});
    LONG count = -1;
    EXPECT_EQ(transport.GetSTIDeviceNames(&count), nullptr);
    EXPECT_EQ(count, 0);

    setLaunch(nullptr);
    transport.Init(0);
    EXPECT_EQ(transport.GetSTIDeviceNames(&count), nullptr) << "made on first need";
    EXPECT_EQ(enumerate().size(), 2u);
    SDKStiNameC *names = transport.GetSTIDeviceNames(&count);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(names[0].name, "Test Scanner");
    EXPECT_EQ(std::wstring(names[0].internalName), L"Test Scanner");
}

TEST_F(StiTest, TheOpenDeviceStaysLockedUntilUninit)
{
    StiTestDevice a = sti_device("0001"), b = sti_device("0002");
    addDevice(&a);
    addDevice(&b);
    transport.Init(0);
    transport.Open("sti - 0001"); // any letter case
    EXPECT_FALSE(transport.IsRedirected());
    EXPECT_FALSE(transport.IsSimulated());
    EXPECT_TRUE(transport.Match("", "", 36));
    StiTestDeviceState s = state_of(0);
    EXPECT_EQ(s.creates, 1);
    EXPECT_TRUE(s.locked);
    transport.Close();
    transport.Open("STI - 0001");
    EXPECT_EQ(state_of(0).creates, 1) << "still open";
    EXPECT_TRUE(state_of(0).locked);

    // The device layer's lock calls.
    transport.UnlockDevice();
    EXPECT_FALSE(state_of(0).locked);
    EXPECT_TRUE(transport.LockDevice(500));
    EXPECT_TRUE(transport.LockDevice(500));
    EXPECT_EQ(state_of(0).lockCalls, 2) << "a locked device is not locked again";
    BYTE capability = 0xEE;
    EXPECT_EQ(transport.Escape(nullptr, 0, STI_SCSI_ESCAPE_CAPABILITY, &capability, 1), S_OK);
    EXPECT_EQ(capability, 0);

    // Another device name releases the first device.
    transport.Open("STI - 0002");
    EXPECT_EQ(state_of(0).live, 0);
    EXPECT_FALSE(state_of(0).locked);
    EXPECT_TRUE(state_of(1).locked);

    transport.Uninit();
    EXPECT_EQ(state_of(1).live, 0);
    EXPECT_FALSE(state_of(1).locked);
    EXPECT_EQ(transport.Escape(nullptr, 0, STI_SCSI_ESCAPE_CAPABILITY, &capability, 1), STIERR_NOT_INITIALIZED);
    EXPECT_TRUE(transport.LockDevice(500)) << "nothing to lock";
}

TEST_F(StiTest, ANameWithoutADeviceMatchesNothing)
{
    StiTestDevice a = sti_device("0001"), broken = sti_device("0002");
    broken.createResult = LONG(E_FAIL);
    addDevice(&a);
    addDevice(&broken);
    aspi_scanner();
    transport.Init(0);
    for (const char *name : {"STI - 9999", "STI - 0002", "STI - 00001", "STI - "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised([&] { transport.Open(name); }), 0);
        EXPECT_FALSE(transport.Match("", "", 36));
        EXPECT_FALSE(transport.IsStiOpen());
        BYTE data[4];
        ReadCDB read;
        EXPECT_NE(raised([&] { transport.ReadCommand(read, data, 4); }), 0);
    }
    EXPECT_EQ(aspi_commands(), 0);
}

TEST_F(StiTest, NoneIsSimulatedAndScsiNamesGoToAspi)
{
    StiTestDevice a = sti_device("0001");
    addDevice(&a);
    aspi_scanner();
    transport.Init(0);

    transport.Open("none");
    EXPECT_TRUE(transport.IsSimulated());
    EXPECT_TRUE(transport.Match("FF", "1", 36));
    BYTE data[8];
    memset(data, 0xAA, sizeof data);
    ReadCDB read;
    read.SetTransferLength(8);
    transport.ReadCommand(read, data, 8);
    EXPECT_EQ(std::vector<BYTE>(data, data + 8), std::vector<BYTE>(8, 0));
    EXPECT_TRUE(escapes().empty());
    EXPECT_EQ(aspi_commands(), 0);

    transport.Open("SCSI 0-3:0");
    EXPECT_TRUE(transport.IsRedirected());
    EXPECT_FALSE(transport.IsSimulated());
    EXPECT_TRUE(transport.Match("06", "1", 36));
    transport.ReadCommand(read, data, 8);
    EXPECT_EQ(data[7], 7);
    EXPECT_EQ(transport.Read(data, 8), 8);
    const BYTE testUnitReady[6] = {0};
    transport.ExecCdb(testUnitReady, nullptr, 0, 0);
    EXPECT_EQ(aspi_commands(), 4);
    EXPECT_TRUE(escapes().empty());
    EXPECT_EQ(raised([&] { transport.Open("SCSI 5x"); }), PIX_ERR_BAD_PARAMETER);

    // Without redirection Read and Send do nothing.
    transport.Open("STI - 0001");
    EXPECT_EQ(transport.Read(data, 8), 0);
    transport.Send(data, 8);
    EXPECT_TRUE(escapes().empty());
}

TEST_F(StiTest, AFailedCommandReadsItsSenseOnce)
{
    StiTestDevice a = sti_device("0001");
    a.failOpcode = 0x08;
    a.failStatus = SS_ERR;
    addDevice(&a);
    transport.Init(0);
    transport.Open("STI - 0001");
    BYTE data[16];
    ReadCDB read;
    read.SetTransferLength(16);
    std::vector<std::string> trace;
    trace = trace_capture("-1", [&] {
        EXPECT_EQ(raised([&] { transport.ReadCommand(read, data, 16); }), PIX_ERR_CMD_FAILED);
    });
    auto e = escapes();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].cdb[0], 0x08);
    EXPECT_EQ(e[1].cdb[0], 0x03);
    EXPECT_EQ(e[1].cdb[4], ASPI_SENSE_LEN);
    EXPECT_EQ(e[1].dataLength, DWORD(ASPI_SENSE_LEN));
    EXPECT_EQ(transport.GetStiSense()[0], 0x70);
    EXPECT_EQ(transport.GetStiSense()[ASPI_SENSE_LEN - 1], 0x70 + ASPI_SENSE_LEN - 1);
    EXPECT_EQ(transport.GetStiSense()[ASPI_SENSE_LEN], 0);
    int at = trace_find(trace, "Command done; status == 0x4");
    ASSERT_GE(at, 0);
    EXPECT_GT(trace_find(trace, "SCSI command did NOT complete successfully", size_t(at)), at);
    EXPECT_GT(trace_find(trace, "Dump of \"SenseCDB\" (6 bytes):", size_t(at)), at);
    EXPECT_GT(trace_find(trace, "Description: Read Data, Len 14", size_t(at)), at);

    // A REQUEST SENSE that fails answers its own status and starts no other.
    reset();
    a.senseStatus = SS_NO_DEVICE;
    addDevice(&a);
    transport.Init(0);
    transport.Open("STI - 0001");
    EXPECT_EQ(raised([&] { transport.ReadCommand(read, data, 16); }), PIX_ERR_CMD_NO_DEVICE);
    e = escapes();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].cdb[0], 0x03);
    // The guard was released: the next failure reads its sense again.
    EXPECT_EQ(raised([&] { transport.ReadCommand(read, data, 16); }), PIX_ERR_CMD_NO_DEVICE);
    EXPECT_EQ(escapes().size(), 4u);
}

TEST_F(StiTest, CommandBlocksMustFitTheRequestBlock)
{
    StiTestDevice a = sti_device("0001");
    addDevice(&a);
    transport.Init(0);
    transport.Open("STI - 0001");
    BYTE cdb[16] = {0};
    struct Row {
        BYTE opcode;
        LONG length;
        LONG status;
        WORD sent;
    };
    const Row rows[] = {
        {0x00, 0, 0, 6}, {0x28, 0, 0, 10}, {0xA8, 0, PIX_ERR_BAD_PARAMETER, 0}, {0x60, 0, PIX_ERR_BAD_PARAMETER, 0},
        {0x60, 10, 0, 10}, {0x00, 11, PIX_ERR_BAD_PARAMETER, 0}, {0x00, -2, PIX_ERR_BAD_PARAMETER, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(r.opcode) << " length " << r.length);
        cdb[0] = r.opcode;
        size_t before = escapes().size();
        EXPECT_EQ(raised([&] { transport.Exec(cdb, r.length, nullptr, 0, 0); }), r.status);
        auto after = escapes();
        ASSERT_EQ(after.size(), before + (r.status == 0 ? 1 : 0));
        if (r.status == 0) {
            EXPECT_EQ(after.back().cdbLength, r.sent);
            EXPECT_EQ(after.back().direction, DWORD(STI_SCSI_DIR_NONE));
        }
    }
    BYTE data[4];
    SendCDB send;
    send.SetTransferLength(4);
    transport.WriteCommand(send, data, 4);
    EXPECT_EQ(escapes().back().direction, DWORD(STI_SCSI_DIR_OUT));
}

TEST_F(StiTest, StatusBytesMapToIsisStatuses)
{
    const struct {
        BYTE status;
        LONG result;
    } rows[] = {
        {0x01, 0}, {0x03, 0}, {0xE0, 0}, {0xE4, 0}, {0xE6, 0},
        {0x00, PIX_ERR_CMD_PENDING}, {0x02, PIX_ERR_CMD_ABORTED}, {0x80, PIX_ERR_CMD_INVALID},
        {0x81, PIX_ERR_CMD_BAD_ADAPTER}, {0x82, PIX_ERR_CMD_NO_DEVICE}, {0x04, PIX_ERR_CMD_FAILED},
        {0x55, PIX_ERR_CMD_FAILED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(int(r.status));
        BYTE status = r.status;
        EXPECT_EQ(raised([&] { transport.CheckStatus(0, &status); }), r.result);
    }
    BYTE ok = 1;
    EXPECT_EQ(raised([&] { transport.CheckStatus(PIX_ERR_SOFTWARE, &ok); }), PIX_ERR_SOFTWARE);
    EXPECT_EQ(raised([&] { transport.CheckStatus(0, nullptr); }), 0);
}

} // namespace
