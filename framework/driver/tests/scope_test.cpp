// The toolkit of framework/base: the scope guard, the flag scope, the lock
// and the traced step.
#include <gtest/gtest.h>

#include <atomic>

#include "raised.h"
#include "failure.h"
#include "lock.h"
#include "raise.h"
#include "scope.h"
#include "trace_capture.h"

namespace {

TEST(ScopeGuard, UndoesOnEveryWayOutUnlessDismissed)
{
    // One counter runs through all three cases: 1 after a plain end of scope, 2 after a raise, and
    // still 2 after the dismissed guard.
    int undone = 0;
    {
        SDKScopeGuardC guard([&] { ++undone; });
    }
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(raised([&] {
                  SDKScopeGuardC guard([&] { ++undone; });
                  SDKRaise(PIX_ERR_SOFTWARE);
              }),
              PIX_ERR_SOFTWARE);
    EXPECT_EQ(undone, 2) << "a raise undoes too";
    {
        SDKScopeGuardC guard([&] { ++undone; });
        guard.Dismiss();
    }
    EXPECT_EQ(undone, 2) << "a dismissed guard keeps the work";
}

TEST(FlagScope, PutsTheOldValueBack)
{
    bool flag = false;
    std::atomic<bool> shared{false};
    LONG index = 7;
    EXPECT_EQ(raised([&] {
                  SDKFlagScopeC outer(flag, true);
                  {
                      SDKFlagScopeC inner(flag, true);
                  }
                  EXPECT_TRUE(flag) << "an inner scope gives back the outer one's value";
                  SDKFlagScopeC atomic(shared, true);
                  EXPECT_TRUE(shared.load());
                  SDKFlagScopeC keep(index);
                  index = 9;
                  // Leaves the lambda with three scopes still open; unwinding has to restore a
                  // bool, an atomic and a LONG alike.
                  SDKRaise(PIX_ERR_CANCEL);
              }),
              PIX_ERR_CANCEL);
    EXPECT_FALSE(flag);
    EXPECT_FALSE(shared.load());
    EXPECT_EQ(index, 7) << "the one-argument form keeps the value";
    {
        SDKFlagScopeC none(static_cast<bool *>(nullptr), true); // nothing to set
    }
}

struct Shared {
    SDKCriticalSectionC cs{4000};
    // Written by the second thread and read by the test without the lock, hence atomic.
    std::atomic<bool> entered{false};
};

// Blocks in the guard until the test's thread has left the section, so entered turns true only
// once the lock was won.
DWORD WINAPI enter_shared(LPVOID p)
{
    auto *s = static_cast<Shared *>(p);
    SDKLockGuardC lock(s->cs);
    s->entered = true;
    return 0;
}

TEST(LockGuard, HoldsOutOtherThreads)
{
    Shared shared;
    HANDLE thread;
    {
        SDKLockGuardC lock(shared.cs);
        SDKLockGuardC again(shared.cs); // the holder may enter again
        // Started while the section is held twice, so the thread cannot get in until both guards
        // have gone.
        thread = CreateThread(nullptr, 0, enter_shared, &shared, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // The timeout is the expected result: the thread must still be waiting after 100 ms.
        EXPECT_EQ(WaitForSingleObject(thread, 100), DWORD(WAIT_TIMEOUT));
        EXPECT_FALSE(shared.entered.load());
    }
    // The limit turns a lock that is never released into a failure instead of a hang. The thread
    // uses the local shared, so it must end before the test returns.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0) << "the guard left the section";
    CloseHandle(thread);
    EXPECT_TRUE(shared.entered.load());
    SDKLockGuardC none(static_cast<SDKCriticalSectionC *>(nullptr)); // guards nothing
}

TEST(TryStep, TracesTheStatusItAnswers)
{
    // Starts at 1 so that a step that never answered cannot pass for success.
    LONG answered = 1;
    auto trace = trace_capture("-1", [&] {
        // A step that succeeds answers 0 and leaves no line in the trace.
        EXPECT_EQ(SDKTryStep(SDK_TRACE_SCSI_CMD, "Quiet step", [] {}), 0);
        answered = SDKTryStep(SDK_TRACE_SCSI_CMD, "Probe", [] { SDKRaise(PIX_ERR_DEVICE_BUSY); });
    });
    EXPECT_EQ(answered, PIX_ERR_DEVICE_BUSY);
    EXPECT_EQ(trace_find(trace, "Quiet step"), -1);
    int at = trace_find(trace, "Probe failed (");
    // trace_find answers -1 when nothing matches, which must not reach the subscript below.
    ASSERT_GE(at, 0);
    EXPECT_EQ(trace[at], "Probe failed (" + std::to_string(PIX_ERR_DEVICE_BUSY) + ")");
}

} // namespace
