// The queues and messages on their own: waiting, time-outs, the yield
// function, the byte and page limits, ownership of texts.
#include <gtest/gtest.h>

#include "raise.h"
#include "raised.h"
#include "scan_queues.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_yields{0};
std::atomic<LONG> g_yieldAnswer{0};

LONG WINAPI count_yield()
{
    ++g_yields;
    return g_yieldAnswer;
}

LONG WINAPI stop_yield() { return -7; }

TEST(Queues, TimeOutOnAnEmptyQueueAnswersNull)
{
    SDKQueueC q;
    DWORD start = GetTickCount();
    EXPECT_EQ(q.GetBuffer(150, nullptr, 16), nullptr);
    EXPECT_GE(GetTickCount() - start, 140u);
    // A message put meanwhile comes at once.
    std::thread producer([&] {
        Sleep(50);
        q.PutBuffer(new SDKMsgNextPageC);
    });
    start = GetTickCount();
    std::unique_ptr<SDKMsgC> m(q.GetBuffer(5000, nullptr, 16));
    producer.join();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetType(), SDK_MSG_NEXTPAGE);
    EXPECT_LT(GetTickCount() - start, 2000u);
}

TEST(Queues, YieldIsCalledWhileWaitingAndANegativeAnswerStopsTheWait)
{
    SDKQueueC q;
    g_yields = 0;
    g_yieldAnswer = 0;
    std::thread stopper([] {
        while (g_yields < 3)
            Sleep(10);
        g_yieldAnswer = -9;
    });
    EXPECT_EQ(raised([&] { q.GetBuffer(0, count_yield, 16); }), -9);
    stopper.join();
    EXPECT_GE(g_yields.load(), 4);
    // Even with a message queued; the message stays.
    q.PutBuffer(new SDKMsgScanDoneC);
    EXPECT_EQ(raised([&] { q.GetBuffer(0, stop_yield, 16); }), -7);
    EXPECT_FALSE(q.IsEmpty());
    std::unique_ptr<SDKMsgC> m(q.GetBuffer(0, nullptr, 16));
    EXPECT_EQ(m->GetType(), SDK_MSG_SCAN_DONE);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(Queues, AppendMovesEveryMessageInOrder)
{
    SDKQueueC a, b;
    a.PutBuffer(new SDKMsgTagLongC(1, 1));
    b.PutBuffer(new SDKMsgTagLongC(2, 2));
    b.PutBuffer(new SDKMsgTagLongC(3, 3));
    a.Append(b);
    EXPECT_TRUE(b.IsEmpty());
    for (WORD tag = 1; tag <= 3; ++tag) {
        std::unique_ptr<SDKMsgC> m(a.TakeHead());
        ASSERT_TRUE(m);
        EXPECT_EQ(static_cast<SDKMsgTagLongC *>(m.get())->wTag, tag);
    }
    EXPECT_EQ(a.TakeHead(), nullptr);
}

// The producer is held while the data bytes exceed the limit; tags and
// windows count nothing.
TEST(Queues, CountQueueHoldsTheProducerOverTheLimit)
{
    SDKCountQueueC q;
    q.SetMaxBytes(100);
    std::atomic<int> puts{0};
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i) {
            q.PutBuffer(SDKMsgDataC::New(60));
            q.PutBuffer(new SDKMsgTagLongC(1, i));
            ++puts;
        }
    });
    Sleep(300);
    EXPECT_EQ(puts.load(), 1); // 120 bytes: held after the second data message
    delete q.GetBuffer(0, nullptr, 16); // 60 bytes left: released
    Sleep(300);
    EXPECT_EQ(puts.load(), 2);
    for (int i = 0; i < 5; ++i) // the rest: tag, data, tag, data, tag
        delete q.GetBuffer(0, nullptr, 16);
    producer.join();
    EXPECT_EQ(puts.load(), 3);
    EXPECT_EQ(q.Bytes().GetPeak(), 120u);
    q.DeleteAll();
}

// A producer and a consumer at full speed, with a third thread taking and
// giving data room of the same sizes: every message arrives once, in order
// and intact, the queued bytes never exceed the limit by more than one
// message, and the count ends at 0. The consumer starts once the producer
// has first gone over the limit, so that the limit is reached however the
// threads are scheduled.
TEST(Queues, ByteLimitHoldsExactlyBetweenBusyThreads)
{
    const LONG sizes[] = {4096, 1, 65536, 5000, 2049, 16384, 65535, 3000};
    const LONG limit = 100000, messages = 4000;
    SDKCountQueueC q;
    q.SetMaxBytes(limit);
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (LONG i = 0; !done; ++i)
            delete SDKMsgDataC::New(sizes[i % 8]);
    });
    std::thread producer([&] {
        for (LONG i = 0; i < messages; ++i) {
            SDKMsgDataC *m = SDKMsgDataC::New(sizes[i % 8]);
            memset(m->GetData(), BYTE(i), size_t(m->byteCount));
            q.PutBuffer(m);
            if (i % 500 == 0)
                q.PutBuffer(new SDKMsgTagLongC(1, i));
        }
    });
    for (DWORD start = GetTickCount(); q.Bytes().GetPeak() <= DWORD(limit) && GetTickCount() - start < 10000;)
        Sleep(1);
    LONG next = 0, bad = 0;
    while (next < messages) {
        std::unique_ptr<SDKMsgC> m(q.GetBuffer(0, nullptr, 16));
        if (m->GetType() != SDK_MSG_DATA)
            continue;
        auto *d = static_cast<SDKMsgDataC *>(m.get());
        const BYTE *p = d->GetData();
        if (d->byteCount != sizes[next % 8] || p[0] != BYTE(next) || p[d->byteCount - 1] != BYTE(next))
            ++bad;
        ++next;
    }
    producer.join();
    done = true;
    churn.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(q.Bytes().GetPeak(), DWORD(limit));
    EXPECT_LE(q.Bytes().GetPeak(), DWORD(limit + 65536));
    q.Bytes().ResetPeak();
    EXPECT_EQ(q.Bytes().GetPeak(), 0u);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(Queues, PageLimitHoldsTheProducerAfterAWindowEnd)
{
    for (LONG limit : {1L, 5L}) {
        SCOPED_TRACE(limit);
        SDKScanAheadQueueC q;
        q.SetMaxBytes(0x7FFFFFFF);
        q.SetMaxPages(limit);
        std::atomic<int> ends{0};
        std::thread producer([&] {
            for (int i = 0; i < int(limit) + 1; ++i) {
                q.PutBuffer(new SDKMsgWindowStartC(1));
                q.PutBuffer(new SDKMsgWindowDoneC);
                ++ends;
            }
        });
        Sleep(300);
        EXPECT_EQ(ends.load(), int(limit) - 1);
        EXPECT_EQ(q.GetPagesScannedAhead(), limit);
        q.FinishedWindow();
        Sleep(300);
        EXPECT_EQ(ends.load(), int(limit));
        q.FinishedWindow();
        producer.join();
        q.DeleteAll();
    }
}

// A producer held by the byte limit or after a window end by the page limit
// leaves by itself once its run is cancelled or its gate closes (the
// gate's close cancels the run), without a take or a finished window, and
// its later puts are not held; while the run is wanted it stays held.
TEST(Queues, AHeldProducerLeavesOnceItsRunIsGivenUp)
{
    for (bool pages : {false, true})
        for (bool gate : {false, true}) {
            SCOPED_TRACE(std::string(pages ? "page limit" : "byte limit") + (gate ? ", gate closed" : ", cancel"));
            std::atomic<bool> cancel{false};
            SDKScanGateC runGate;
            SDKScanAheadQueueC q;
            q.Watch(SDKRunWatchC(&cancel, &runGate));
            q.SetMaxBytes(pages ? 0x7FFFFFFF : 100);
            q.SetMaxPages(pages ? 1 : 5);
            std::atomic<int> puts{0};
            std::atomic<bool> done{false};
            std::thread producer([&] {
                for (int i = 0; i < 4; ++i) {
                    q.PutBuffer(new SDKMsgWindowStartC(1));
                    q.PutBuffer(SDKMsgDataC::New(120));
                    q.PutBuffer(new SDKMsgWindowDoneC);
                    ++puts;
                }
                done = true;
            });
            Sleep(300);
            EXPECT_EQ(puts.load(), 0) << "not held";
            if (gate)
                runGate.Close();
            else
                cancel = true;
            const DWORD start = GetTickCount();
            while (!done && GetTickCount() - start < 2000)
                Sleep(5);
            EXPECT_TRUE(done.load()) << "the producer still waits";
            if (!done) // lets it go for the rest of the test
                q.LetGo();
            producer.join();
            EXPECT_EQ(puts.load(), 4);
            EXPECT_TRUE(cancel.load());
            q.DeleteAll();
        }
}

TEST(Queues, MessagesOwnTheirTextsAndDataRoom)
{
    char text[] = "scanned";
    SDKMsgTagAsciiC m(5, text);
    strcpy(text, "gone");
    EXPECT_STREQ(m.lpcValue.Get(), "scanned");

    std::unique_ptr<SDKMsgDataC> d(SDKMsgDataC::NewZeroed(SDK_DATA_PALETTE, 2));
    EXPECT_EQ(d->byteCount, SDK_DATA_PALETTE);
    EXPECT_EQ(d->plane, 2);
    EXPECT_EQ(d->GetData()[SDK_DATA_PALETTE - 1], 0);
    EXPECT_EQ(raised([] { SDKMsgDataC::New(-1); }), PIX_ERR_BAD_PARAMETER);

    SDKMsgErrorC nopage(PIX_ERR_NOPAGE);
    EXPECT_NE(nopage.tick, 0u);
    EXPECT_FALSE(nopage.bSimulateNopage);
    EXPECT_STREQ(SDKMsgTypeText(SDK_MSG_DATA), "SDK_MSG_DATA,         // 3");
    EXPECT_STREQ(SDKMsgTypeShort(SDK_MSG_BARDATAREADY), "BARDATAREADY");
}

} // namespace
