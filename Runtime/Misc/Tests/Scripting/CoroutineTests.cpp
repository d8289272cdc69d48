// Coroutines of behaviours run by the player loop: what each yield waits for, stopping, the
// start errors, and the records' release (the managed wrapper's through its finaliser).
#include <gtest/gtest.h>
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/Tests/Scripting/ScriptLoopTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
using scriptloop::Calls;

class PendingOperation : public AsyncOperation
{
public:
    PendingOperation() : AsyncOperation(MemLabelIdentifier::Manager) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// The collector scans the stack conservatively: a wrapper address left in a dead frame of the
// test body would keep its record alive, so the stack below the caller is cleared first.
__attribute__((noinline)) void CoroutineTestScrubDeadStack()
{
    volatile char scrub[128 * 1024];
    for (size_t at = 0; at < sizeof(scrub); ++at)
        scrub[at] = 0;
}

class Coroutines : public scriptloop::ScriptLoopTest
{
protected:
    void SetUp() override
    {
        ScriptLoopTest::SetUp();
        m_LiveBefore = Coroutine::GetLiveCount();
        routines = Add("Routines");
        ASSERT_NE(nullptr, routines);
        // Two frames: the clocks then run at the test's pace.
        Frame(0.0);
        Frame(0.0);
    }
    void TearDown() override
    {
        if (routines != nullptr)
            DestroyObjectHighLevel(routines);
        CollectCoroutineObjects();
        EXPECT_EQ(m_LiveBefore, Coroutine::GetLiveCount()) << "every record is freed once its Coroutine objects are collected";
        ScriptLoopTest::TearDown();
    }
    // Collects the Coroutine objects nothing keeps (a wrapper that the conservative stack scan
    // still sees goes at a later round); the finalisers' releases wait for the main thread.
    void CollectCoroutineObjects()
    {
        if (!IsJobQueueCreated())
            InitializeJobSystem();
        ScriptingClassPtr garbage = FindScriptingClass("KestuTests.Lifecycle.dll", "KestuTests.Lifecycle", "CoroutineGarbage");
        ASSERT_NE(nullptr, garbage);
        for (int32_t round = 0; round < 10 && Coroutine::GetLiveCount() > m_LiveBefore; ++round)
        {
            const int32_t before = Coroutine::GetLiveCount();
            CoroutineTestScrubDeadStack();
            ScriptingExceptionPtr exception = nullptr;
            ScriptingInvocation collect(ScriptingClassGetMethod(garbage, "Collect", 0));
            collect.Invoke(&exception);
            ASSERT_EQ(nullptr, exception);
            EXPECT_EQ(before, Coroutine::GetLiveCount()) << "the finaliser thread frees nothing";
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
        }
    }
    Coroutine* Start(const char* name) { return StartCoroutineByName(*routines, name, nullptr); }

    MonoBehaviour* routines = nullptr;
    int32_t m_LiveBefore = 0;
};
}

TEST_F(Coroutines, YieldsChooseTheirContinuation)
{
    struct Case
    {
        const char* method;
        Calls atStart;
        double step;
        Calls frame;
    } const cases[] = {
        {"NullYield", {"n0"}, 0.0, {"n1"}},
        {"Seconds", {}, 0.3, {}},
        {"Fixed", {}, 0.02, {"fixed"}},
        {"EndOfFrame", {}, 0.0, {"end of frame"}},
        {"Outer", {"outer"}, 0.02, {"inner", "outer resumed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        EXPECT_NE(nullptr, Start(c.method));
        EXPECT_EQ(c.atStart, TakeCalls()) << "the first step runs inside the start";
        EXPECT_EQ(c.frame, Frame(c.step));
    }
    EXPECT_EQ(Calls({"seconds"}), Frame(0.3)) << "half a second after it was started";
    EXPECT_EQ(nullptr, routines->GetFirstCoroutine());

    // Ends within its start: the start answers null.
    EXPECT_EQ(nullptr, Start("Nothing"));
    EXPECT_EQ(Calls({"nothing"}), TakeCalls());
}

TEST_F(Coroutines, NaNWaitLogsAndNeverResumes)
{
    startuptest::LogCapture log;
    EXPECT_NE(nullptr, Start("NaNWait"));
    EXPECT_EQ(Calls({"nan0"}), TakeCalls());
    EXPECT_EQ(std::vector<std::string>({"float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."}), log.Errors());
    EXPECT_EQ(Calls(), Frame(1.0));
    EXPECT_EQ(Calls(), Frame(100.0));
    EXPECT_NE(nullptr, routines->GetFirstCoroutine());
}

TEST_F(Coroutines, WaitingForAnotherCoroutine)
{
    startuptest::LogCapture log;
    ASSERT_TRUE(routines->CallMethodByName("StartWaiters"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
        log.Entries()[0].message);
    EXPECT_EQ(routines->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(Calls(), Frame(0.0));
    EXPECT_EQ(Calls({"long done", "w1 resumed"}), Frame(0.0)) << "the waiter resumes when the awaited one ends; the second never";
    EXPECT_EQ(Calls(), Frame(0.0));

    // A finished coroutine (null here) continues the waiter at once.
    ASSERT_TRUE(routines->CallMethodByName("WaitForFinished"));
    EXPECT_EQ(Calls({"nothing", "null"}), TakeCalls());
    EXPECT_EQ(Calls({"after finished resumed"}), Frame(0.0));
}

TEST_F(Coroutines, Stopping)
{
    // By name, with two coroutines of that method: both stop.
    ASSERT_TRUE(routines->CallMethodByName("StartTwoLoops"));
    EXPECT_EQ(Calls({"loop", "loop"}), TakeCalls());
    EXPECT_EQ(Calls({"loop", "loop"}), Frame(0.0));
    ASSERT_TRUE(routines->CallMethodByName("StopLoops"));
    EXPECT_EQ(Calls(), Frame(0.0));

    // By enumerator and by Coroutine object.
    ASSERT_TRUE(routines->CallMethodByName("StartAndStopLoop"));
    EXPECT_EQ(Calls({"loop", "loop"}), TakeCalls());
    EXPECT_EQ(Calls(), Frame(0.0));

    // Disabling keeps the coroutines; deactivating the game object stops them all.
    EXPECT_NE(nullptr, Start("Loop"));
    TakeCalls();
    routines->SetEnabled(false);
    EXPECT_EQ(Calls({"loop"}), Frame(0.0));
    routines->SetEnabled(true);
    go->SetSelfActive(false);
    EXPECT_EQ(nullptr, routines->GetFirstCoroutine());
    EXPECT_EQ(Calls(), Frame(0.0));

    // Starting on the inactive game object.
    startuptest::LogCapture log;
    EXPECT_EQ(nullptr, Start("Loop"));
    ASSERT_TRUE(routines->CallMethodByName("StartByEnumerator"));
    EXPECT_EQ(Calls({"null"}), TakeCalls());
    EXPECT_EQ(std::vector<std::string>({"Coroutine 'Loop' couldn't be started because the the game object 'Go' is inactive!",
                  "Coroutine couldn't be started because the the game object 'Go' is inactive!"}),
        log.Errors());
    go->SetSelfActive(true);
}

TEST_F(Coroutines, StartErrorsAndExceptions)
{
    startuptest::LogCapture log;
    ASSERT_TRUE(routines->CallMethodByName("StartMissing"));
    EXPECT_EQ(Calls({"null"}), TakeCalls());
    EXPECT_EQ(std::vector<std::string>({"Coroutine 'Missing' couldn't be started!"}), log.Errors());

    // An exception ends that coroutine only, logged with the owner's ID.
    EXPECT_NE(nullptr, Start("Throwing"));
    EXPECT_NE(nullptr, Start("Loop"));
    TakeCalls();
    LogCollector exceptions;
    EXPECT_EQ(Calls({"loop"}), Frame(0.0));
    ASSERT_EQ(1u, exceptions.Entries().size());
    EXPECT_EQ(LogTypeException, exceptions.Entries()[0].type);
    EXPECT_EQ(routines->GetInstanceID(), exceptions.Entries()[0].instanceID);
    EXPECT_EQ(Calls({"loop"}), Frame(0.0));
}

TEST_F(Coroutines, CoroutineObjectsKeepTheirRecordsUntilFinalised)
{
    // Started from script: each start made a Coroutine object that nothing keeps.
    ASSERT_TRUE(routines->CallMethodByName("StartAndStopLoop"));
    TakeCalls();
    EXPECT_EQ(2, Coroutine::GetLiveCount() - m_LiveBefore) << "the Coroutine objects keep their stopped records";
    // A wrapper the conservative stack scan still sees may outlive these rounds; the fixture's
    // tear-down collects again and checks that all are gone.
    CollectCoroutineObjects();
    EXPECT_LT(Coroutine::GetLiveCount() - m_LiveBefore, 2);
}

TEST_F(Coroutines, WaitingForAnAsynchronousOperation)
{
    PendingOperation* operation = KESTU_NEW(PendingOperation, MemLabelIdentifier::Manager);
    operation->AddRef(); // the managed wrapper's, dropped by its finaliser
    startuptest::LogCapture log;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation wait(routines->GetInstance(), ScriptingClassGetMethod(routines->GetScriptClass(), "WaitForOperation", 1));
    wait.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(static_cast<AsyncOperation*>(operation)));
    wait.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(std::vector<std::string>({"This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can "
                                        "only be yielded once."}),
        log.Errors());
    EXPECT_TRUE(operation->HasCompletionCallback());
    EXPECT_EQ(Calls({"second resumed"}), Frame(0.0)) << "the second one goes on next frame";
    EXPECT_EQ(Calls(), Frame(0.0));

    operation->done = true;
    operation->InvokeCompletionEvent();
    EXPECT_EQ(Calls({"first resumed"}), TakeCalls()) << "the first one resumes at the completion";
    EXPECT_EQ(nullptr, routines->GetFirstCoroutine());
    operation->Release();
}
