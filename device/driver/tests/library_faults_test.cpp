// Faults of the scanner-control library against what an ISIS application
// sees: the installed DE550.pxn over the simulated DOV.dll, whose calls are
// made to answer a status through its failure hooks, driven through PixMain
// as an application drives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_settings.h"
#include "installed_flatbed.h"

namespace {

constexpr LONG kPageBytes = 850 * 1100; // grey, 100 dpi, 8.5 x 11 inches
constexpr LONG kChunkBytes = 65450;     // the simulator's rows of one read (77 rows of 850 bytes)
constexpr DWORD kBoundMs = 20000;       // every row answers well within this


// One injected fault: the call (a journal prefix), its occurrence (0 every
// call) and the status it answers.
struct Fault {
    const char *call;
    LONG occurrence;
    LONG status;
};

// The ISIS codes of the answers the application got, and the data bytes
// that came down the pipe.
struct Outcome {
    LONG start = 0;    // PIX_DRV_SDRIVER
    LONG page = 0;     // PIX_DRV_NPAGE
    LONG bytes = 0;
    LONG dataEnd = 0;  // the DATA answer that ended the data
    LONG endPage = 0;  // PIX_DRV_EPAGE
    LONG endStack = 0; // PIX_DRV_ESTACK
    bool operator==(const Outcome &o) const
    {
        return start == o.start && page == o.page && bytes == o.bytes && dataEnd == o.dataEnd &&
               endPage == o.endPage && endStack == o.endStack;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << "{start " << o.start << ", page " << o.page << ", bytes " << o.bytes << ", data end " << o.dataEnd
              << ", end page " << o.endPage << ", end stack " << o.endStack << "}";
}

class LibraryFaults : public InstalledFlatbedTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.setReadParts) << "DOV.dll without DovTestSetReadParts";
        InstalledFlatbedTest::SetUp();
    }

    // Starts a driver, scans one grey flatbed page at 100 dpi and ends the
    // driver; the steps after a failed start or start page are left out.
    Outcome scan_one(std::vector<BYTE> *bytes = nullptr)
    {
        Outcome o;
        pipe = HostPipe();
        o.start = host_code(driver.Create());
        if (o.start == 0)
            o.start = host_code(driver.Start());
        if (o.start != 0) {
            driver.End();
            return o;
        }
        HostSettings s;
        s.samples = 1;
        s.dpi = 100;
        std::string refusal;
        EXPECT_TRUE(host_set_settings(driver, s, &refusal)) << refusal;
        EXPECT_EQ(driver.SetNext(HostPipe::Entry, &pipe), 0);
        PIXNEXTELEMENT record = {};
        EXPECT_EQ(driver.Call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
        pipe.BeginWindow();
        o.page = host_code(driver.Call(PIX_DRV_NPAGE, 0, ptr(&record)));
        if (o.page == 0) {
            std::vector<BYTE> buffer(0xFFFF);
            LONG status;
            while ((status = driver.Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()))) > 0) {
                EXPECT_LE(status, 0xFFFF);
                o.bytes += status;
            }
            o.dataEnd = host_code(status);
            o.endPage = host_code(driver.Call(PIX_DRV_EPAGE, 0, 0));
        }
        o.endStack = host_code(driver.Call(PIX_DRV_ESTACK, 0, 0));
        EXPECT_EQ(LONG(pipe.byteCount), o.bytes) << "the bytes counted are the bytes that came down the pipe";
        if (bytes)
            *bytes = pipe.Page().bytes;
        driver.SetNext(nullptr, nullptr);
        driver.End();
        return o;
    }
};

// Every fault ends the page with an ISIS status within a bounded time;
// none is answered as a success or a byte count, and end-of-stack answers.
TEST_F(LibraryFaults, EachFaultEndsThePageWithAStatus)
{
    const LONG software = PIX_ERR_SOFTWARE, endZone = PIX_ERR_END_OF_ZONE;
    struct Row {
        const char *name;
        std::vector<Fault> faults;
        Outcome expected;
    } rows[] = {
        {"no fault", {}, {0, 0, kPageBytes, endZone, 0, 0}},
        {"batch start answers a job separator on every call",
         {{"scan.ScanBatchStart", 0, PIX_ERR_BATCHSEP}},
         {0, software, 0, 0, 0, 0}},
        {"batch start answers a job separator once", {{"scan.ScanBatchStart", 1, PIX_ERR_BATCHSEP}},
         {0, 0, kPageBytes, endZone, 0, 0}},
        {"forward tags answers a job separator once", {{"scan.ScanForwardTags", 1, PIX_ERR_BATCHSEP}},
         {0, software, 0, 0, 0, 0}},
        {"batch start answers 1", {{"scan.ScanBatchStart", 1, 1}}, {0, software, 0, 0, 0, 0}},
        {"page start answers E_FAIL", {{"scan.ScanPageStart", 1, LONG(0x80004005)}}, {0, software, 0, 0, 0, 0}},
        {"the second read answers 1", {{"scan.ScanReadData", 2, 1}}, {0, 0, kChunkBytes, software, 0, 0}},
        {"the second read answers 7", {{"scan.ScanReadData", 2, 7}}, {0, 0, kChunkBytes, software, 0, 0}},
        {"the first read answers E_FAIL", {{"scan.ScanReadData", 1, LONG(0x80004005)}}, {0, software, 0, 0, 0, 0}},
        {"the first read answers E_OUTOFMEMORY",
         {{"scan.ScanReadData", 1, LONG(0x8007000E)}},
         {0, PIX_ERR_OUT_OF_MEMORY, 0, 0, 0, 0}},
        {"the first read ends the data", {{"scan.ScanReadData", 1, endZone}}, {0, software, 0, 0, 0, 0}},
        {"the fifth read ends the data", {{"scan.ScanReadData", 5, endZone}}, {0, 0, 4 * kChunkBytes, software, 0, 0}},
        {"the library's start answers 1", {{"scanner.StartDriver", 0, 1}}, {software, 0, 0, 0, 0, 0}},
        {"the library's init answers E_FAIL", {{"scanner.Init", 0, LONG(0x80004005)}}, {software, 0, 0, 0, 0, 0}},
        {"the library's init answers 1", {{"scanner.Init", 0, 1}}, {software, 0, 0, 0, 0, 0}},
        {"the feeder answers E_FAIL at the start", {{"feeder.DrvSend", 0, LONG(0x80004005)}}, {software, 0, 0, 0, 0, 0}},
        {"the feeder answers 1 at the start", {{"feeder.DrvSend", 0, 1}}, {software, 0, 0, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        hooks.reset();
        for (const Fault &f : r.faults)
            hooks.fail(f.call, f.occurrence, f.status);
        const DWORD start = GetTickCount();
        EXPECT_EQ(scan_one(), r.expected);
        EXPECT_LT(GetTickCount() - start, kBoundMs);
        if (r.expected.start == 0 && r.expected.page == 0) {
            DOV_TEST_IMAGE image = {};
            EXPECT_EQ(hooks.images(0, &image), 1) << "the page was finished";
        }
    }
}

// Reads that hand their rows over in several chunks deliver the same page,
// byte for byte, as reads of one chunk each.
TEST_F(LibraryFaults, ChunksOfOneReadAllArriveInOrder)
{
    std::vector<BYTE> whole, split;
    hooks.reset();
    const Outcome expected = {0, 0, kPageBytes, PIX_ERR_END_OF_ZONE, 0, 0};
    EXPECT_EQ(scan_one(&whole), expected);
    for (LONG parts : {2, 3, 77}) {
        SCOPED_TRACE(parts);
        hooks.reset();
        hooks.setReadParts(parts);
        EXPECT_EQ(scan_one(&split), expected);
        EXPECT_TRUE(split == whole) << "the page differs from the page of whole reads";
    }
}

} // namespace
