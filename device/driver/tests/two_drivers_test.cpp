// Two drivers of the installed DE550.pxn in one process, each turning its
// flatbed pages on the filter thread (axis mode 13001 at 1, DataOrientation
// a quarter from ScanOrientation): the pipe loads PIXIP.PXN for each chain
// and frees it when the chain's elements close, so one driver's filter run
// unloads the module while the other starts its threads and builds its
// chain. Pages scanned in turn and with their data interleaved all come
// down whole and turned.
#include <string>
#include <vector>

#include "host_settings.h"
#include "installed_flatbed.h"
#include "isis_tags.h"

namespace {

constexpr LONG kDpi = 100;
constexpr int kPages = 20;

// One started driver with its own next element.
struct Rotated {
    HostDriver driver;
    HostPipe pipe;
    std::vector<BYTE> buffer = std::vector<BYTE>(0xFFFF);
    LONG last = 1; // the last DATA answer of the page under way

    void start()
    {
        std::string error;
        ASSERT_TRUE(driver.Load(host_installed_driver(), &error)) << error;
        ASSERT_EQ(driver.Create(), 0);
        ASSERT_EQ(driver.Start(), 0);
        HostSettings s;
        s.samples = 1;
        s.dpi = kDpi;
        std::string refusal;
        ASSERT_TRUE(host_set_settings(driver, s, &refusal)) << refusal;
        ASSERT_EQ(driver.SetLong(ISIS_TAG_SCAN_ORIENTATION, 1), 0);
        ASSERT_EQ(driver.SetLong(ISIS_TAG_DATA_ORIENTATION, 2), 0);
        ASSERT_EQ(driver.SetNext(HostPipe::Entry, &pipe), 0);
    }

    // NSTACK and NPAGE: the driver starts its scan and filter threads.
    LONG begin()
    {
        pipe = HostPipe();
        pipe.BeginWindow();
        last = 1;
        PIXNEXTELEMENT record = {};
        LONG status = driver.Call(PIX_DRV_NSTACK, 0, ptr(&record));
        return status ? status : driver.Call(PIX_DRV_NPAGE, 0, ptr(&record));
    }

    // One DATA request; false once the page's data has ended.
    bool read()
    {
        if (last <= 0)
            return false;
        last = driver.Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()));
        return last > 0;
    }

    // EPAGE and ESTACK after the data; the code of the first that failed.
    LONG finish()
    {
        if (host_code(last) != PIX_ERR_END_OF_ZONE)
            return last;
        LONG status = driver.Call(PIX_DRV_EPAGE, 0, 0);
        return status ? status : driver.Call(PIX_DRV_ESTACK, 0, 0);
    }
};

class TwoRotatedDrivers : public RotatedFlatbedTest {
protected:
    void SetUp() override
    {
        RotatedFlatbedTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(a.start());
        ASSERT_NO_FATAL_FAILURE(b.start());
    }
    void TearDown() override
    {
        for (Rotated *r : {&a, &b}) {
            r->driver.SetNext(nullptr, nullptr);
            EXPECT_EQ(r->driver.End(), 0);
        }
        RotatedFlatbedTest::TearDown();
    }

    // The page `r` received is the flatbed's page turned a quarter (both
    // drivers scan at the same settings, so the last image the device
    // delivered has its size): the device's rows became its columns, and the "TOP" arrow printed at the
    // sheet's top right stands at the right of its bottom.
    void expect_turned(const Rotated &r, const char *which, int page)
    {
        const HostPage &p = const_cast<Rotated &>(r).pipe.Page();
        DOV_TEST_IMAGE delivered = {};
        ASSERT_GT(hooks.images(hooks.images(0, &delivered) - 1, &delivered), 0);
        ASSERT_GT(delivered.width, 0);
        EXPECT_EQ(p.width, delivered.length) << which << " page " << page;
        EXPECT_EQ(p.length, delivered.width) << which << " page " << page;
        ASSERT_EQ(LONGLONG(p.bytes.size()), LONGLONG(p.width) * p.length) << which << " page " << page;
        const double w = double(delivered.width) / kDpi, h = double(delivered.length) / kDpi;
        EXPECT_GT(dark_in(p, kDpi, h - 1.2, w - 2.0, h - 0.8, w - 0.2), 0) << which << " page " << page << " not turned";
    }

    Rotated a, b;
};

// A page of one driver, then a page of the other, twenty times each.
TEST_F(TwoRotatedDrivers, PagesInTurnComeDownWholeAndTurned)
{
    for (int page = 1; page <= kPages; ++page)
        for (Rotated *r : {&a, &b}) {
            const char *which = r == &a ? "first driver" : "second driver";
            ASSERT_EQ(r->begin(), 0) << which << " page " << page;
            while (r->read())
                ;
            ASSERT_EQ(r->finish(), 0) << which << " page " << page << ": " << r->driver.StatusText(r->last);
            ASSERT_NO_FATAL_FAILURE(expect_turned(*r, which, page));
        }
}

// Both drivers' pages under way at once, their data requests alternating,
// and the two pages ended in either order.
TEST_F(TwoRotatedDrivers, InterleavedPagesComeDownWholeAndTurned)
{
    for (int page = 1; page <= kPages; ++page) {
        Rotated *first = page % 2 ? &a : &b, *second = page % 2 ? &b : &a;
        ASSERT_EQ(first->begin(), 0) << "page " << page;
        ASSERT_EQ(second->begin(), 0) << "page " << page;
        bool more = true;
        while (more) {
            const bool one = first->read();
            const bool two = second->read();
            more = one || two;
        }
        for (Rotated *r : {second, first}) {
            const char *which = r == &a ? "first driver" : "second driver";
            ASSERT_EQ(r->finish(), 0) << which << " page " << page << ": " << r->driver.StatusText(r->last);
        }
        ASSERT_NO_FATAL_FAILURE(expect_turned(a, "first driver", page));
        ASSERT_NO_FATAL_FAILURE(expect_turned(b, "second driver", page));
    }
}

} // namespace
