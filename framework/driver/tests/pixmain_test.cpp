// PixMain and the driver handle block.
#include <gtest/gtest.h>

#include "pix_args.h"
#include "pixmain.h"
#include "test_driver.h"

namespace {

// Sends messages through PixMain to a scripted TestDriver and checks what reaches it and what
// comes back. The create message takes a record of four DWORDs and leaves the new handle block in
// the third; every later message needs that block, and the end message destroys the driver. The
// script is shared by all drivers and logs their messages, decides their answers and failures, and
// counts the living ones, which is how the tests notice a leak.
class PixMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_driver_script() = TestDriverScript();
        test_driver_script().scripted = true;
    }

    PIXHANDLEBLOCK *create(DWORD *record)
    {
        // EXPECT and not ASSERT, since a googletest ASSERT can only be used in a function that
        // returns void.
        EXPECT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), 0);
        return reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
    }
};

TEST_F(PixMainTest, CreateFillsTheHandleBlock)
{
    DWORD record[4] = {0, 0x22222222, 0, 0x44444444};
    PIXHANDLEBLOCK *block = create(record);
    ASSERT_NE(block, nullptr);
    // The block is read by byte offsets because callers rely on its layout. Offsets 4 and 0xC
    // repeat the caller's second and fourth values, and 8 holds the block's own address. The size
    // 540 is 0x21C, the end of the 4-byte memory handle at 0x218.
    const BYTE *b = reinterpret_cast<const BYTE *>(block);
    EXPECT_EQ(*reinterpret_cast<const DWORD *>(b + 4), 0x22222222u);
    EXPECT_EQ(*reinterpret_cast<void *const *>(b + 8), block);
    EXPECT_EQ(*reinterpret_cast<const DWORD *>(b + 0xC), 0x44444444u);
    EXPECT_EQ(*reinterpret_cast<const WORD *>(b + 0x10), 540);
    auto *driver = *reinterpret_cast<SDKDriverBaseC *const *>(b + 0x214);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->m_handleBlock, block);
    HGLOBAL memory = *reinterpret_cast<const HGLOBAL *>(b + 0x218);
    // Locking the stored handle gives the block's own address, so the block lies in that global
    // memory. The unlock that follows keeps the lock count balanced.
    EXPECT_EQ(GlobalLock(memory), block);
    GlobalUnlock(memory);
    // The driver saw the create message with the caller's record.
    ASSERT_EQ(test_driver_script().messages.size(), 1u);
    EXPECT_EQ(test_driver_script().messages[0].message, DWORD(PIX_DRV_NDRIVER));
    EXPECT_EQ(test_driver_script().messages[0].lParam2, ptr(record));
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    EXPECT_EQ(test_driver_script().live, 0);
}

TEST_F(PixMainTest, SecondCreateWithAHandleMakesANewBlock)
{
    DWORD first[4] = {0, 1, 0, 2};
    PIXHANDLEBLOCK *a = create(first);
    DWORD second[4] = {0, 3, 0, 4};
    // The handle passed with a create message is not reused: block and driver are both new, and
    // each needs an end message of its own.
    ASSERT_EQ(PixMain(a, PIX_DRV_NDRIVER, 0, ptr(second)), 0);
    auto *b = reinterpret_cast<PIXHANDLEBLOCK *>(second[2]);
    EXPECT_NE(a, b);
    EXPECT_NE(a->driver, b->driver);
    EXPECT_EQ(test_driver_script().live, 2);
    EXPECT_EQ(PixMain(a, PIX_DRV_EDRIVER, 0, 0), 0);
    EXPECT_EQ(PixMain(b, PIX_DRV_EDRIVER, 0, 0), 0);
    EXPECT_EQ(test_driver_script().live, 0);
}

TEST_F(PixMainTest, MessagesWithoutADriverAnswerZero)
{
    test_driver_script().answer = 77;
    EXPECT_EQ(PixMain(nullptr, PIX_TAG_GET_LONG, 0, 0), 0);
    EXPECT_EQ(PixMain(nullptr, PIX_DRV_EDRIVER, 0, 0), 0);
    // A zeroed block has no driver pointer and is treated like a null handle. The answer 77 would
    // show if a driver had been asked.
    PIXHANDLEBLOCK empty = {};
    EXPECT_EQ(PixMain(&empty, PIX_TAG_GET_LONG, 0, 0), 0);
    EXPECT_TRUE(test_driver_script().messages.empty());
}

TEST_F(PixMainTest, MessagesReachTheDriverWithTheirLowWordOnly)
{
    DWORD record[4] = {};
    PIXHANDLEBLOCK *block = create(record);
    test_driver_script().answer = 5;
    // 0x00010310 arrives as 0x310: the high word is dropped, while both parameters pass unchanged.
    EXPECT_EQ(PixMain(block, 0x00010310, 11, 22), 5);
    const TestMessage &m = test_driver_script().messages.back();
    EXPECT_EQ(m.handle, block);
    EXPECT_EQ(m.message, 0x310u);
    EXPECT_EQ(m.lParam1, 11);
    EXPECT_EQ(m.lParam2, 22);
    // The high word is dropped before the end message is recognised too, so this one still
    // destroys the driver.
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER | 0x20000, 0, 0), 0);
    EXPECT_EQ(test_driver_script().live, 0);
}

TEST_F(PixMainTest, EndAnswersZeroWhenTheDriversEndFails)
{
    DWORD record[4] = {};
    PIXHANDLEBLOCK *block = create(record);
    // The driver has to be destroyed even if its own end handling throws, and the caller gets 0.
    // The second half shows the same for an end that answers an error code.
    test_driver_script().endThrows = true;
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    EXPECT_EQ(test_driver_script().live, 0);
    test_driver_script().endThrows = false;
    block = create(record);
    test_driver_script().answer = -4433;
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    EXPECT_EQ(test_driver_script().live, 0);
}

TEST_F(PixMainTest, FailingFactoryAnswersOutOfMemory)
{
    test_driver_script().factoryFails = true;
    DWORD record[4] = {};
    EXPECT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), PIX_ERR_OUT_OF_MEMORY);
    // A failed creation must leave no driver behind.
    EXPECT_EQ(test_driver_script().live, 0);
}

TEST_F(PixMainTest, CreateWithoutARecordIsABadParameter)
{
    EXPECT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, 0), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(test_driver_script().live, 0);
}

TEST_F(PixMainTest, NoExceptionCrossesPixMain)
{
    DWORD record[4] = {};
    PIXHANDLEBLOCK *block = create(record);
    // Kind 1 comes back as the out-of-memory code and kind 2 as the general software error. Kind 2
    // is still set when the end message is sent, which answers 0 all the same.
    test_driver_script().throwKind = 1;
    EXPECT_EQ(PixMain(block, PIX_TAG_GET_LONG, 0, 0), PIX_ERR_OUT_OF_MEMORY);
    test_driver_script().throwKind = 2;
    EXPECT_EQ(PixMain(block, PIX_TAG_GET_LONG, 0, 0), PIX_ERR_SOFTWARE);
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
}

TEST_F(PixMainTest, VersionText)
{
    ASSERT_NE(SDKGetVersionString(), nullptr);
    EXPECT_STREQ(SDKGetVersionString(), "Zadodedudev Version DEBUG 1.0.10211.6001");
}

} // namespace
