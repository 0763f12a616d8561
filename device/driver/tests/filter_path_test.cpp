// The filter path of the installed DE550.pxn under faults, as an ISIS
// application sees it: the simulated flatbed's page turned on the filter
// thread (rotation by filter on for the process, value 13001 of the default
// table, and DataOrientation a quarter from ScanOrientation), through the
// run time's pipe of the PIXDFLTN.dll stand-in and the PIXROT element of the
// PIXIP.PXN stand-in, whose calls and messages are made to answer a status.
// Every fault ends the page whole (turned) or with an ISIS status within
// the drain's time-out, and the next clean page of the driver is whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_settings.h"
#include "installed_flatbed.h"
#include "isis_tags.h"
#include "isisrt_hooks.h"
#include "loaded_module.h"
#include "pixip.h"
#include "pixip_hooks.h"
#include "pixip_run.h"
#include "test_hooks.h"

namespace {

constexpr LONG kDpi = 100;
constexpr const char *kPageSize = "A6R - 148 x 105 mm"; // the smallest page of the flatbed
constexpr DWORD kDrainMs = 3000; // the drain's time-out in this program
constexpr DWORD kBoundMs = kDrainMs + 10000;

// A PixMain answer as the application reads it: 0, or an ISIS code in the
// high word and the driver's error id in the low word.
bool isis_status(LONG answer)
{
    const LONG code = host_code(answer);
    return answer < 0 && code <= -4000 && code > -5000;
}

// What the application saw of one page.
struct Outcome {
    LONG page = 0, dataEnd = 0, endPage = 0, endStack = 0;
    HostPage got;
    DWORD ms = 0;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << std::hex << "{page 0x" << o.page << ", bytes " << std::dec << o.got.bytes.size() << " ("
              << o.got.width << " x " << o.got.length << "), data end 0x" << std::hex << o.dataEnd << ", end page 0x"
              << o.endPage << ", end stack 0x" << o.endStack << std::dec << ", " << o.ms << " ms}";
}

// A fault: a pipe ordinal of the run time, or (ordinal 0) a message of the
// filter element.
struct Source {
    const char *name;
    LONG ordinal;
    DWORD message;
};

// The statuses each source answers, at the first (1), every (0) and second call.
const LONG kStatuses[] = {PIX_ERR_SOFTWARE, PIX_ERR_CANCEL,    PIX_ERR_NOPAGE, PIX_ERR_END_OF_ZONE,
                          PIX_ERR_BATCHSEP, LONG(0x80004005), 1,              7};
const LONG kCalls[] = {1, 0, 2};

class FilterPath : public RotatedFlatbedTest {
protected:
    void SetUp() override
    {
        RotatedFlatbedTest::SetUp();
        ASSERT_TRUE(pixip) << "PIXIP.PXN not installed in the ISIS folder";
        PixTestReset();
        pixip.proc<PixIpTestResetProc>("PixIpTestReset")();
        auto drain = module.proc<DE550TESTHOOKSETDRAINTIMEOUTPROC>("DE550TestHookSetDrainTimeout");
        ASSERT_TRUE(drain) << "DE550.pxn without DE550TestHookSetDrainTimeout";
        drain(kDrainMs);
        setBox = module.proc<DE550TESTHOOKSETMESSAGEBOXPROC>("DE550TestHookSetMessageBox");
        ASSERT_TRUE(setBox) << "DE550.pxn without DE550TestHookSetMessageBox";
        setBox(answered_box);
        if (!s_plain.bytes.size())
            s_plain = Unturned();
        ASSERT_GT(s_plain.width, 0);
    }
    void TearDown() override
    {
        if (setBox)
            setBox(nullptr);
        PixTestReset();
        if (pixip)
            pixip.proc<PixIpTestResetProc>("PixIpTestReset")();
        RotatedFlatbedTest::TearDown();
    }
    void Fail(const Source &s, LONG call, LONG status)
    {
        if (s.ordinal)
            PixTestSetPipeFailure(s.ordinal, call, status);
        else
            pixip.proc<PixIpTestFailMessageProc>("PixIpTestFailMessage")(LONG(s.message), call, status);
    }
    void Clear(const Source &s)
    {
        if (s.ordinal)
            PixTestSetPipeFailure(s.ordinal, 0, 0);
        else
            pixip.proc<PixIpTestFailMessageProc>("PixIpTestFailMessage")(LONG(s.message), 0, 0);
    }
    // The settings of every scan here: the grey A6R page at 100 dpi from
    // `place`, the data orientation given (2: turned on the filter thread)
    // and the test's pipe after the driver. Answers what was refused, or "".
    std::string Settle(LONG dataOrientation, LONG place)
    {
        HostSettings s;
        s.place = place;
        s.samples = 1;
        s.dpi = kDpi;
        s.pageSize = kPageSize;
        std::string refusal;
        if (!host_set_settings(driver, s, &refusal))
            return refusal;
        if (driver.SetLong(ISIS_TAG_SCAN_ORIENTATION, 1) != 0)
            return "ScanOrientation 1";
        if (driver.SetLong(ISIS_TAG_DATA_ORIENTATION, dataOrientation) != 0)
            return "DataOrientation " + std::to_string(dataOrientation);
        if (driver.SetNext(HostPipe::Entry, &pipe) != 0)
            return "the pipe";
        return "";
    }
    // A started driver on the flatbed, settled as above.
    void Start(LONG dataOrientation)
    {
        ASSERT_EQ(driver.Create(), 0);
        ASSERT_EQ(driver.Start(), 0);
        ASSERT_EQ(Settle(dataOrientation, HOST_PLACE_FLATBED), "");
    }
    // One page as an application reads it: the stack and page start, data to
    // the end, the end of the page and of the stack.
    Outcome Read()
    {
        Outcome o;
        const DWORD start = GetTickCount();
        pipe = HostPipe();
        PIXNEXTELEMENT record = {};
        EXPECT_EQ(driver.Call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
        pipe.BeginWindow();
        o.page = driver.Call(PIX_DRV_NPAGE, 0, ptr(&record));
        if (o.page == 0) {
            std::vector<BYTE> buffer(0xFFFF);
            LONG status;
            while ((status = driver.Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()))) > 0) {
            }
            o.dataEnd = status;
            o.endPage = driver.Call(PIX_DRV_EPAGE, 0, 0);
        }
        o.endStack = driver.Call(PIX_DRV_ESTACK, 0, 0);
        o.got = pipe.Page();
        o.ms = GetTickCount() - start;
        return o;
    }
    // The page of the flatbed as the device delivers it, in a driver of its own.
    HostPage Unturned()
    {
        Start(1);
        Outcome o = Read();
        driver.SetNext(nullptr, nullptr);
        driver.End();
        EXPECT_EQ(host_code(o.dataEnd), PIX_ERR_END_OF_ZONE) << o;
        return o.got;
    }
    // The page turned a quarter clockwise, as the PIXROT element turns it.
    static bool IsTurnedPlain(const HostPage &p) { return IsTurned(p, s_plain); }
    static bool IsTurned(const HostPage &p, const HostPage &u)
    {
        if (p.width != u.length || p.length != u.width || p.bytes.size() != u.bytes.size())
            return false;
        for (LONG y = 0; y < u.length; ++y)
            for (LONG x = 0; x < u.width; ++x)
                if (p.bytes[size_t(x) * size_t(p.width) + size_t(u.length - 1 - y)] !=
                    u.bytes[size_t(y) * size_t(u.width) + size_t(x)])
                    return false;
        return true;
    }
    // Whole and turned, or ended with an ISIS status; within the bound.
    void ExpectWholeOrStatus(const Outcome &o)
    {
        SCOPED_TRACE(::testing::PrintToString(o));
        EXPECT_LT(o.ms, kBoundMs);
        for (LONG answer : {o.page, o.endPage, o.endStack})
            EXPECT_TRUE(answer == 0 || isis_status(answer)) << std::hex << answer;
        if (o.page != 0)
            return;
        if (host_code(o.dataEnd) == PIX_ERR_END_OF_ZONE)
            EXPECT_TRUE(IsTurnedPlain(o.got)) << "a page reported whole that is short or not turned";
        else
            EXPECT_TRUE(isis_status(o.dataEnd)) << std::hex << o.dataEnd;
    }
    // Every status at the first, every and second call of the source, each
    // in a started driver whose next clean page is whole.
    void Table(const Source &s)
    {
        for (LONG status : kStatuses)
            for (LONG call : kCalls) {
                SCOPED_TRACE(std::string(s.name) + " answers " + std::to_string(status) + " at call " +
                             std::to_string(call));
                Start(2);
                Fail(s, call, status);
                ExpectWholeOrStatus(Read());
                Clear(s);
                const Outcome next = Read();
                EXPECT_EQ(next.page, 0) << next;
                EXPECT_EQ(host_code(next.dataEnd), PIX_ERR_END_OF_ZONE) << next;
                EXPECT_TRUE(IsTurnedPlain(next.got)) << "the next page is not whole: " << next;
                driver.SetNext(nullptr, nullptr);
                driver.End();
            }
    }

    LoadedModule pixip{isis_file(PIXIP_MODULE)};
    LoadedModule module{host_installed_driver()}; // the driver's module, for its test seams
    DE550TESTHOOKSETMESSAGEBOXPROC setBox = nullptr;
    static HostPage s_plain;
};

HostPage FilterPath::s_plain;

// One source a test, each a part of the program of its own.
TEST_F(FilterPath, CreateFiltMini) { Table({"create FiltMini (29)", 29, 0}); }
TEST_F(FilterPath, StartFiltMini) { Table({"start FiltMini (70)", 70, 0}); }
TEST_F(FilterPath, BuildThePipe) { Table({"build the pipe (71)", 71, 0}); }
TEST_F(FilterPath, CloseAnElement) { Table({"close an element (72)", 72, 0}); }
TEST_F(FilterPath, OpenThePage) { Table({"open the page (88)", 88, 0}); }
TEST_F(FilterPath, WriteThePage) { Table({"write the page (89)", 89, 0}); }
TEST_F(FilterPath, CloseThePage) { Table({"close the page (90)", 90, 0}); }
TEST_F(FilterPath, ElementStartOfPage) { Table({"element SPAGE", 0, PIX_DRV_SPAGE}); }
TEST_F(FilterPath, ElementTagSet) { Table({"element tag set", 0, PIX_TAG_SET_LONG}); }
TEST_F(FilterPath, ElementData) { Table({"element DATA", 0, PIX_DRV_DATA}); }
TEST_F(FilterPath, ElementEndOfPage) { Table({"element EPAGE", 0, PIX_DRV_EPAGE}); }
TEST_F(FilterPath, ElementNextPage) { Table({"element NEXTPAGE", 0, PIX_DRV_NEXTPAGE}); }
TEST_F(FilterPath, ElementGetNext) { Table({"element GETNEXT", 0, PIX_DRV_GETNEXT}); }
TEST_F(FilterPath, ElementSetNext) { Table({"element SETNEXT", 0, PIX_DRV_SETNEXT}); }

// A filter that takes long: the yield function's stop ends the start of the
// page within the drain's time-out, and the next page of the driver is whole.
TEST_F(FilterPath, TheYieldFunctionsStopIsHonouredWhileAFilterIsSlow)
{
    Start(2);
    pixip.proc<PixIpTestSetDelayProc>("PixIpTestSetDelay")(PIX_DRV_EPAGE, 8000);
    g_yieldFrom = LONG(GetTickCount()) + 1000;
    ASSERT_EQ(driver.SetLong(ISIS_TAG_YIELD_PROC, LONG(reinterpret_cast<INT_PTR>(&stopping_yield))), 0);
    const Outcome o = Read();
    EXPECT_TRUE(isis_status(o.page)) << o;
    EXPECT_LT(o.ms, 1000 + kDrainMs + 3000) << o;
    ASSERT_EQ(driver.SetLong(ISIS_TAG_YIELD_PROC, 0), 0);
    pixip.proc<PixIpTestSetDelayProc>("PixIpTestSetDelay")(PIX_DRV_EPAGE, 0);
    Sleep(8000); // the slow filter's page ends
    const Outcome next = Read();
    EXPECT_TRUE(IsTurnedPlain(next.got)) << "the next page is not whole: " << next;
    driver.SetNext(nullptr, nullptr);
    driver.End();
}

// Feeder sheets read one after another in one stack (start, data, end of
// each page, the end of the stack only after the last): every page comes out
// whole and as it comes in a stack of its own, unturned without the filter
// thread and turned with it.
TEST_F(FilterPath, PagesReadOneAfterAnotherWithoutTheEndOfTheStackAreWhole)
{
    constexpr LONG kSheets = 3;
    // The sheets in one stack, or each in a stack of its own.
    auto scan = [&](LONG dataOrientation, bool oneStack) {
        std::vector<HostPage> pages;
        hooks.setPages(kSheets, TRUE);
        EXPECT_EQ(driver.Create(), 0);
        EXPECT_EQ(driver.Start(), 0);
        EXPECT_EQ(Settle(dataOrientation, HOST_PLACE_FEEDER), "");
        PIXNEXTELEMENT record = {};
        std::vector<BYTE> buffer(0xFFFF);
        for (LONG sheet = 1; sheet <= kSheets; ++sheet) {
            SCOPED_TRACE("sheet " + std::to_string(sheet));
            if (sheet == 1 || !oneStack) {
                EXPECT_EQ(driver.Call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
            }
            pipe.BeginWindow();
            const LONG page = driver.Call(PIX_DRV_NPAGE, 0, ptr(&record));
            EXPECT_EQ(page, 0) << std::hex << page;
            if (page != 0)
                break;
            LONG status;
            while ((status = driver.Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()))) > 0) {
            }
            EXPECT_EQ(host_code(status), PIX_ERR_END_OF_ZONE) << std::hex << status;
            EXPECT_EQ(driver.Call(PIX_DRV_EPAGE, 0, 0), 0);
            pages.push_back(pipe.Page());
            if (!oneStack) {
                EXPECT_EQ(driver.Call(PIX_DRV_ESTACK, 0, 0), 0);
            }
        }
        if (oneStack) {
            EXPECT_EQ(driver.Call(PIX_DRV_ESTACK, 0, 0), 0);
        }
        driver.SetNext(nullptr, nullptr);
        driver.End();
        return pages;
    };
    LONG plainWidth = 0, plainLength = 0;
    for (LONG dataOrientation : {1, 2}) {
        SCOPED_TRACE("data orientation " + std::to_string(dataOrientation));
        const std::vector<HostPage> alone = scan(dataOrientation, false);
        const std::vector<HostPage> stacked = scan(dataOrientation, true);
        ASSERT_EQ(alone.size(), size_t(kSheets));
        ASSERT_EQ(stacked.size(), size_t(kSheets));
        if (dataOrientation == 1) {
            plainWidth = alone[0].width;
            plainLength = alone[0].length;
            ASSERT_GT(plainWidth, 0);
            ASSERT_NE(plainWidth, plainLength) << "a page whose turn shows";
        }
        for (size_t i = 0; i < stacked.size(); ++i) {
            SCOPED_TRACE("sheet " + std::to_string(i + 1));
            const HostPage &p = stacked[i];
            EXPECT_EQ(p.width, dataOrientation == 1 ? plainWidth : plainLength);
            EXPECT_EQ(p.length, dataOrientation == 1 ? plainLength : plainWidth);
            EXPECT_EQ(LONGLONG(p.bytes.size()), LONGLONG(p.width) * p.length) << "a whole page";
            EXPECT_TRUE(p.bytes == alone[i].bytes) << "not the page of a stack of its own";
        }
    }
}

} // namespace
