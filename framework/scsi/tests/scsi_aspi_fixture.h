// SCSI over ASPI against the installed wnaspi32.dll stand-in: its hooks, the
// answers of a survey, and a fixture with a freshly loaded stand-in.
#pragma once

#include <gtest/gtest.h>

#include "aspi_hooks.h"
#include "msgbox.h"
#include "raised.h"
#include "scsi_aspi.h"
#include "stand_ins.h"
#include "test_driver.h"
#include "trace_capture.h"

#include <cstring>
#include <string>
#include <vector>


struct AspiHooks {
    AspiTestResetFn reset;
    AspiTestSetSupportFn setSupport;
    AspiTestAddAdapterFn addAdapter;
    AspiTestAddDeviceFn addDevice;
    AspiTestSetStatusFn setStatus;
    AspiTestSetPendingFn setPending;
    AspiTestCompleteHungFn completeHung;
    AspiTestHungCountFn hungCount;
    AspiTestJournalFn journal;
    AspiTestSetBufferLimitFn setBufferLimit;
    AspiTestBufferRequestsFn bufferRequests;
    AspiTestLiveBuffersFn liveBuffers;

    // Looks up each hook by its exported name; the type given to hook must match the signature of
    // that export, since a pointer from a name lookup carries no type of its own.
    void resolve(const StandIn &s)
    {
        reset = s.hook<AspiTestResetFn>("AspiTestReset");
        setSupport = s.hook<AspiTestSetSupportFn>("AspiTestSetSupport");
        addAdapter = s.hook<AspiTestAddAdapterFn>("AspiTestAddAdapter");
        addDevice = s.hook<AspiTestAddDeviceFn>("AspiTestAddDevice");
        setStatus = s.hook<AspiTestSetStatusFn>("AspiTestSetStatus");
        setPending = s.hook<AspiTestSetPendingFn>("AspiTestSetPending");
        completeHung = s.hook<AspiTestCompleteHungFn>("AspiTestCompleteHung");
        hungCount = s.hook<AspiTestHungCountFn>("AspiTestHungCount");
        journal = s.hook<AspiTestJournalFn>("AspiTestJournal");
        setBufferLimit = s.hook<AspiTestSetBufferLimitFn>("AspiTestSetBufferLimit");
        bufferRequests = s.hook<AspiTestBufferRequestsFn>("AspiTestBufferRequests");
        liveBuffers = s.hook<AspiTestLiveBuffersFn>("AspiTestLiveBuffers");
    }
};

// A standard inquiry answer: device type 6 (scanner), vendor at byte 8, product at 16, revision at
// 32, padded with blanks and without terminators. Byte 4 counts the bytes after itself: 0x1F is
// 31, and 5 + 31 = 36.
constexpr BYTE kInquiry[36] = {0x06, 0, 2, 2, 0x1F, 0, 0, 0, 'D', 'E', 'Z', 'O', 'D', 'E', ' ', ' ',
                           'D', 'E', '-', '5', '5', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                           ' ', ' ', '1', '.', '0', '0'};

inline AspiTestAdapter adapter_of(BYTE scsiId, const char *identifier = "TESTHA", WORD alignMask = 0, DWORD pages = 0)
{
    AspiTestAdapter a = {};
    a.scsiId = scsiId;
    // The structure is zeroed first and one byte is held back, so a long identifier is cut and
    // still terminated.
    strncpy(a.identifier, identifier, sizeof a.identifier - 1);
    // The alignment mask is stored low byte first: 256 becomes 0x00, 0x01. The page count follows
    // at offset 8.
    a.unique[0] = BYTE(alignMask);
    a.unique[1] = BYTE(alignMask >> 8);
    memcpy(a.unique + 8, &pages, 4);
    return a;
}

inline AspiTestDevice device_at(BYTE adapter, BYTE target, BYTE lun)
{
    AspiTestDevice d = {};
    d.adapter = adapter;
    d.target = target;
    d.lun = lun;
    memcpy(d.inquiry, kInquiry, sizeof kInquiry);
    // Each sense byte gets a different value, so a shifted or short copy shows up in the tests.
    for (int i = 0; i < ASPI_SENSE_LEN; ++i)
        d.sense[i] = BYTE(0x70 + i);
    return d;
}

inline StandIn &aspi_dll() { return aspi_stand_in(); }

class AspiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(aspi_dll().Ready("AspiTestReset")) << "wnaspi32.dll stand-in not installed in " << aspi_dll().Path();
        h.resolve(aspi_dll());
        h.reset();
        box_script() = BoxScript();
        SDKMessageBoxTestSetHook(scripted_box);
        SDKScsiAspiTestSetWaits(200, 300);
        transport.SetDriver(&driver);
    }

    void TearDown() override
    {
        // The transport shuts down first; commands that a test left hung are completed afterwards,
        // so none is outstanding when the next test starts.
        transport.Uninit();
        // TearDown also runs when the assertion at the start of SetUp fails, and the hook is still
        // null then.
        if (h.completeHung)
            h.completeHung();
        SDKMessageBoxTestSetHook(nullptr);
        SDKScsiAspiTestSetWaits(0, 0);
    }

    // One usable adapter 0 with a scanner at target 3 (and what `more` adds), then Init.
    void init_one(DWORD flags = 0)
    {
        AspiTestAdapter a = adapter_of(7);
        h.addAdapter(&a);
        AspiTestDevice d = device_at(0, 3, 0);
        h.addDevice(&d);
        transport.Init(flags);
    }

    // Copies the recorded requests in the order they were sent, so back() is the latest. 0xFF
    // selects all of them; another value keeps just that ASPI command.
    std::vector<AspiTestSrb> journal(BYTE command = 0xFF)
    {
        std::vector<AspiTestSrb> all;
        LONG n = h.journal(0, nullptr);
        for (LONG i = 0; i < n; ++i) {
            AspiTestSrb s;
            h.journal(i, &s);
            if (command == 0xFF || s.command == command)
                all.push_back(s);
        }
        return all;
    }

    AspiHooks h = {};
    TestDriver driver;
    SDKScsiAspiC transport;
};
