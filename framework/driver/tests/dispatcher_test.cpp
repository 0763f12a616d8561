// The message dispatcher through PixMain: the status form, the default path
// to the next pipe element, the role word and the start pre-step.
#include "pix_fixture.h"

#include "trace_capture.h"

namespace {

using DispatcherTest = PixTest;

TEST_F(DispatcherTest, ErrorsComeBackInTheStatusForm)
{
    LONG value = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(0x7777), ptr(&value)), status_of(PIX_ERR_TAG_NOT_FOUND));
    // Created before the error number is set, so that it catches the trace of both messages below.
    TraceCapture trace;
    EXPECT_EQ(call(PIX_DRV_SET_ERROR, 7, 0), 0);
    // The high word is the ISIS status and the low word the number set by PIX_DRV_SET_ERROR:
    // 0xEE6A is -4502 as a signed 16-bit value, and 0x0007 is the 7.
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(0x7777), ptr(&value)), LONG(0xEE6A0007));
    EXPECT_EQ(trace.Count("Returning Error 0xee6a0007 (-4502): \"Tag not found"), 1u);
    EXPECT_EQ(trace.Count("PIX_DRV_SET_ERROR (Err=7 (0x7)"), 1u);
}

TEST_F(DispatcherTest, RaisedValuesOutsideTheIsisRangePassUnchanged)
{
    auto &comment = driver->TagAs<FixtureAsciiTag>("Comment");
    comment.failAlways = true;
    comment.failStatus = 0x10000;
    // 0x10000 is no ISIS status and comes back as raised, while -4433 below is packed into the
    // status form.
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr("x")), 0x10000);
    comment.failStatus = -4433;
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr("x")), status_of(-4433));
}

TEST_F(DispatcherTest, OtherExceptionsBecomeStatuses)
{
    auto &comment = driver->TagAs<FixtureAsciiTag>("Comment");
    comment.failAlways = true;
    // Sets the low word of later statuses, so the checks below also prove that statuses made from
    // other exceptions carry it.
    call(PIX_DRV_SET_ERROR, 3, 0);
    comment.failThrow = 1;
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr("x")), status_of(PIX_ERR_OUT_OF_MEMORY, 3));
    comment.failThrow = 2;
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr("x")), status_of(PIX_ERR_SOFTWARE, 3));
}

TEST_F(DispatcherTest, UnhandledMessagesGoToTheNextElement)
{
    EXPECT_EQ(call(0x0777, 1, 2), 0); // no next element: 0
    attach_next();
    next_element().answer = 77;
    // Bit 0x1000 is taken off before a message goes on: 0x1777 arrives as 0x0777, and 0x1000 as 0.
    struct Row {
        DWORD message;
        DWORD reaches;
    } rows[] = {{0x0777, 0x0777}, {0x1000, 0x000}, {0x1777, 0x0777}, {PIX_DRV_GETINST, PIX_DRV_GETINST}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        next_element().messages.clear();
        EXPECT_EQ(call(r.message, 11, 22), 77);
        ASSERT_EQ(next_element().messages.size(), 1u);
        const TestMessage &m = next_element().messages[0];
        // The next element gets the handle from its own record, not the driver's block, while both
        // parameters pass unchanged.
        EXPECT_EQ(m.handle, reinterpret_cast<LPVOID>(0x1234));
        EXPECT_EQ(m.message, r.reaches);
        EXPECT_EQ(m.lParam1, 11);
        EXPECT_EQ(m.lParam2, 22);
    }
    PIXNEXTELEMENT got = {};
    EXPECT_EQ(call(PIX_DRV_GETNEXT, 0, ptr(&got)), 0);
    EXPECT_EQ(got.entry, &next_element_entry);
    // With the record cleared, an unhandled message is answered with 0 again, as before the
    // element was attached.
    EXPECT_EQ(call(PIX_DRV_SETNEXT, 0, 0), 0); // null clears the record
    EXPECT_EQ(call(0x0777, 1, 2), 0);
}

// Sets of tags 0x700..0x76A stay with the driver; others go down the pipe too.
TEST_F(DispatcherTest, TagSetsAlsoReachTheNextElementOutsideThePrivateRange)
{
    attach_next();
    next_element().answer = 55;
    // The mode tag lies in the private range: the answer is the driver's own 0, not 55, and the
    // next element sees nothing.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_MODE), 4), 0);
    EXPECT_EQ(get_long(TEST_TAG_MODE), 4);
    EXPECT_TRUE(next_element().messages.empty());
    // The driver stores the text and also passes the message on; the caller gets the next
    // element's answer.
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr("hello")), 55);
    EXPECT_EQ(get_ascii(TEST_TAG_COMMENT), "hello");
    ASSERT_EQ(next_element().messages.size(), 1u);
    EXPECT_EQ(next_element().messages[0].message, DWORD(PIX_TAG_SET_ASCII));
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(0x7777), 1), 55); // unknown here, known there perhaps
}

TEST_F(DispatcherTest, RoleTwoAcceptsOnlyTheShortList)
{
    attach_next();
    // 9 marks the answers that come from the next element, so they can be told from the driver's
    // own.
    next_element().answer = 9;
    block->role = 2;
    LONG value = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(TEST_TAG_MODE), ptr(&value)), status_of(PIX_ERR_ROLE));
    EXPECT_EQ(call(PIX_DRV_SDRIVER, 0, 0), status_of(PIX_ERR_ROLE));
    // These pass the role check and are answered by the next element, unlike the two refused
    // above.
    for (DWORD m : {PIX_DRV_GETINST, PIX_DRV_EXTRADRIVER, PIX_DRV_EXTRAZONE}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(call(m, 0, 0), 9);
    }
    // The driver answers the texts of statuses itself.
    char text[128] = {0};
    EXPECT_EQ(call(PIX_DRV_GET_STRING, PIX_ERR_TAG_NOT_FOUND, ptr(text)), 1);
    EXPECT_STREQ(text, "Tag not found");
    // The end message is accepted in this role too. It is sent here directly, and the block is
    // then set to null because its driver has ended.
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    block = nullptr;
}

TEST_F(DispatcherTest, StartCallsTheDefaultHandlerFirstOnlyForRoleZero)
{
    // With a null pointer the call just gives the number of recorded calls; with a record it also
    // fills in the call of that index.
    ASSERT_EQ(PixTestDefaultCalls(0, nullptr), 1); // the fixture's start
    PixTestDefaultCall c = {};
    PixTestDefaultCalls(0, &c);
    EXPECT_EQ(c.handle, block);
    EXPECT_EQ(c.message, DWORD(PIX_DRV_SCANAHEADCLEAR));
    EXPECT_EQ(c.lParam1, 0);
    EXPECT_EQ(c.lParam2, 0);
    // A start in role 1 succeeds but adds no call, so the count stays at 1; back in role 0 the
    // next start raises it to 2.
    block->role = 1;
    EXPECT_EQ(call(PIX_DRV_SDRIVER, 0, 0), 0);
    EXPECT_EQ(PixTestDefaultCalls(0, nullptr), 1);
    block->role = 0;
    EXPECT_EQ(call(PIX_DRV_SDRIVER, 0, 0), 0);
    EXPECT_EQ(PixTestDefaultCalls(0, nullptr), 2);
}

TEST_F(DispatcherTest, DialogsWithoutTemplateShowTheDialogErrorBox)
{
    // The failure reaches the user as a message box and the caller as -1, which is not in the
    // status form.
    EXPECT_EQ(call(PIX_DRV_SET_DIALOG, 0, 0), -1);
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0].caption, "Dialog Error");
    EXPECT_EQ(call(PIX_DRV_CONFIGURE, 0, 0), 0); // its template opens and is cancelled
    EXPECT_EQ(harness.opened, std::vector<std::string>{"CONFIGUREDIALOG"});
    // Without a counter-enable tag the counter messages change nothing.
    char text[16] = "unchanged";
    EXPECT_EQ(call(PIX_DRV_GET_COUNTERS, sizeof text, ptr(text)), 0);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(call(PIX_DRV_SET_COUNTERS, 0, ptr("1,2")), 0);
}

// The dialog's failure does not keep UseOldAffects at 0.
TEST_F(DispatcherTest, UseOldAffectsComesBackWhenTheDialogFails)
{
    // The tag is set to 0 while a dialog runs and must be put back on each way out, whether the
    // dialog fails with -1 or answers 0.
    auto &affects = driver->TagAs<FixtureLongTag>("UseOldAffects");
    ASSERT_EQ(get_long(TEST_TAG_USE_OLD_AFFECTS), 1);
    LONG callback = 0x4444;
    EXPECT_EQ(call(PIX_DRV_SET_PAINT_CALLBACK, callback, 8), 0);
    const struct {
        DWORD message;
        LONG answer;
    } rows[] = {{PIX_DRV_SET_DIALOG, -1}, {PIX_DRV_SET_MORE, 0}, {PIX_DRV_EXTENDED_DIALOG, 0}, {PIX_DRV_WIA_DIALOG, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(call(r.message, 0, 0), r.answer);
        EXPECT_EQ(get_long(TEST_TAG_USE_OLD_AFFECTS), 1);
        // A saved value left behind would pile up with each dialog, so the tag's stack has to be
        // empty again.
        EXPECT_EQ(affects.SavedCount(0), 0u);
    }
}

TEST_F(DispatcherTest, ScanMessagesRecordTheirTime)
{
    // Cleared first, so that a value other than 0 afterwards can only come from the scan message.
    driver->m_lastScanTime = 0;
    EXPECT_EQ(call(PIX_DRV_SSTACK, 0, 0), 0);
    EXPECT_NE(driver->m_lastScanTime, 0u);
    EXPECT_NE(driver->m_messageTime, 0u);
}

} // namespace
