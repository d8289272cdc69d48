#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/PreloadManager/WorldTeardown.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/Testing/LogCollector.h"

namespace delayedcall_test
{
using frame_test::Target;

double s_Now = 0.0;
double Now() { return s_Now; }

std::vector<std::string> s_Calls;
std::vector<std::string> s_Cleanups;

// userData is a C string naming the call.
int32_t Record(Object*, void* userData)
{
    s_Calls.push_back(static_cast<const char*>(userData));
    return 1;
}
int32_t RecordOther(Object*, void* userData) { return Record(nullptr, userData); }
void RecordCleanup(void* userData) { s_Cleanups.push_back(static_cast<const char*>(userData)); }

class DelayedCallManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFrameTestClasses();
        s_Now = 0.0;
        SetStartupClock(&Now);
        s_Calls.clear();
        s_Cleanups.clear();
        time = ProduceObject<TimeManager>();
        time->Reset();
        time->ResetTime(true);
        SetManagerPtrInContext(kTimeManager, time);
        manager = ProduceObject<DelayedCallManager>();
        SetManagerPtrInContext(kDelayedCallManager, manager);
        target = ProduceObject<Target>();
        // The two frames after a reset, so that frames measure real time.
        Frame(0.0);
        Frame(0.0);
    }
    void TearDown() override
    {
        DestroySingleObject(manager);
        DestroySingleObject(target);
        DestroySingleObject(time);
        SetStartupClock(nullptr);
    }

public: // reached from the callbacks of the tests
    // The delayed-call passes of one player-loop frame of seconds real time.
    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
        manager->Update(DelayedCallManager::kRunStartupFrame);
        while (time->StepFixedTime())
            manager->Update(DelayedCallManager::kRunFixedFrameRate);
        manager->Update(DelayedCallManager::kRunDynamicFrameRate); // Update phase
        manager->Update(DelayedCallManager::kRunDynamicFrameRate); // PostLateUpdate phase
    }
    void Call(const char* name, int32_t mode, float delay, float repeatRate = 0.0f, DelayedCallback callback = &Record)
    {
        CallDelayed(callback, target->GetInstanceID(), const_cast<char*>(name), &RecordCleanup, mode, delay, repeatRate);
    }

    TimeManager* time = nullptr;
    DelayedCallManager* manager = nullptr;
    Target* target = nullptr;
};

typedef std::vector<std::string> Names;
}

using namespace delayedcall_test;

#define DELAYED_TEST(name) GTEST_TEST_(DelayedCallManager, name, DelayedCallManagerTest, ::testing::internal::GetTypeId<DelayedCallManagerTest>())

DELAYED_TEST(EqualDueTimesRunInSchedulingOrderAndNewCallsWaitAPass)
{
    static DelayedCallManagerTest* self;
    self = this;
    auto scheduleMore = [](Object*, void*) -> int32_t {
        s_Calls.push_back("first");
        self->Call("scheduled inside", 2, 0.0f);
        return 0;
    };
    CallDelayed(scheduleMore, target->GetInstanceID(), nullptr, nullptr, 2, 0.0f, 0.0f);
    Call("second", 2, 0.0f);
    Call("third", 2, 0.0f);
    manager->Update(2);
    EXPECT_EQ(Names({"first", "second", "third"}), s_Calls);
    EXPECT_EQ(Names({"second", "third"}), s_Cleanups); // single calls that returned 1
    manager->Update(1); // another mode's pass
    EXPECT_EQ(3u, s_Calls.size());
    manager->Update(2);
    EXPECT_EQ(Names({"first", "second", "third", "scheduled inside"}), s_Calls);
}

DELAYED_TEST(NaNDelaysAreTakenAsZeroAndNoDueTimeHoldsUpTheOthers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    LogCollector log(LogCollector::kQuietConsole);
    Call("nan delay", 2, nan);
    Call("nan rate", 2, 0.05f, nan);
    Call("forever", 2, infinity);
    // -inf plus +inf: a repeat's due time turns NaN, and must sort after every other call.
    Call("nan repeat", 2, -infinity, infinity);
    Call("later", 2, 0.1f);
    Frame(0.0);
    EXPECT_EQ(Names({"nan repeat", "nan delay"}), s_Calls);
    EXPECT_EQ(2, log.Count("float.NaN has been passed as the delay or repeat rate of a delayed call; it is taken as 0."));
    Frame(0.06);
    Frame(0.06);
    EXPECT_EQ(Names({"nan repeat", "nan delay", "nan rate", "later"}), s_Calls);
    Call("after", 2, 0.0f);
    Frame(0.02);
    EXPECT_EQ(Names({"nan repeat", "nan delay", "nan rate", "later", "after"}), s_Calls);
}

DELAYED_TEST(TheSceneLoadMaintenanceRunsTheAfterLoadingPass)
{
    Call("after loading", DelayedCallManager::kAfterLoadingCompleted, 0.0f);
    Frame(0.02);
    EXPECT_TRUE(s_Calls.empty()) << "no pass of the frame runs it";
    AfterSceneLoadMaintenance();
    EXPECT_EQ(Names({"after loading"}), s_Calls);
}

DELAYED_TEST(WaitForNextFrameRunsInTheNextFrame)
{
    Frame(0.016);
    Call("coroutine", 10, 0.0f); // scheduled during frame n
    manager->Update(2);
    manager->Update(2);
    EXPECT_TRUE(s_Calls.empty());
    Frame(0.016);
    EXPECT_EQ(Names({"coroutine"}), s_Calls);
}

DELAYED_TEST(OverdueRepeatingCallCatchesUpOnePassAtATime)
{
    Call("repeat", 2, -0.25f, 0.1f); // 0.25 s overdue, rate 0.1 s
    for (int pass = 1; pass <= 3; ++pass)
    {
        manager->Update(2);
        EXPECT_EQ(size_t(pass), s_Calls.size()) << pass;
    }
    manager->Update(2); // now due 0.05 s in the future
    EXPECT_EQ(3u, s_Calls.size());
    EXPECT_TRUE(s_Cleanups.empty());
    EXPECT_TRUE(manager->HasDelayedCall(target->GetInstanceID(), &Record, nullptr, nullptr));
}

DELAYED_TEST(CancellingTheNextCallFromACallbackSkipsIt)
{
    static DelayedCallManagerTest* self;
    self = this;
    auto cancelB = [](Object* object, void*) -> int32_t {
        s_Calls.push_back("A");
        auto isB = [](void* callData, void*) -> int32_t { return std::string(static_cast<const char*>(callData)) == "B"; };
        self->manager->CancelCallDelayed(object->GetInstanceID(), &Record, isB, nullptr);
        return 0;
    };
    CallDelayed(cancelB, target->GetInstanceID(), nullptr, nullptr, 2, 0.0f, 0.0f);
    Call("B", 2, 0.0f);
    Call("C", 2, 0.0f);
    manager->Update(2);
    EXPECT_EQ(Names({"A", "C"}), s_Calls);
    EXPECT_EQ(Names({"B", "C"}), s_Cleanups); // B's cleanup once, by the cancel
    EXPECT_EQ(0u, manager->GetCallCount());
}

DELAYED_TEST(CancelAndQueryByObjectCallbackAndMatch)
{
    Call("x", 3, 1.0f);
    Call("y", 3, 1.0f, 0.0f, &RecordOther);
    Call("z", 3, 1.0f, 0.5f);
    auto isX = [](void* callData, void* match) -> int32_t { return std::string(static_cast<const char*>(callData)) == static_cast<const char*>(match); };
    EXPECT_TRUE(manager->HasDelayedCall(target->GetInstanceID(), &Record, isX, const_cast<char*>("x")));
    EXPECT_FALSE(manager->HasDelayedCall(target->GetInstanceID(), &Record, isX, const_cast<char*>("y")));
    EXPECT_FALSE(manager->HasDelayedCall(target->GetInstanceID() + 2, &Record, nullptr, nullptr));
    manager->CancelCallDelayed(target->GetInstanceID(), &Record, isX, const_cast<char*>("x"));
    EXPECT_EQ(Names({"x"}), s_Cleanups);
    manager->CancelCallDelayed2(target->GetInstanceID(), &Record, &RecordOther);
    EXPECT_EQ(Names({"x", "y", "z"}), s_Cleanups);
    EXPECT_EQ(0u, manager->GetCallCount());
    EXPECT_TRUE(s_Calls.empty());
}

DELAYED_TEST(ModesPickTheirClockAndPass)
{
    Frame(0.5); // frame clock ahead of the fixed clock by less than a step
    const double frameTime = time->GetDynamicTime().curFrameTime;
    const double fixedTime = time->GetFixedTimeHolder().curFrameTime;
    ASSERT_LT(fixedTime, frameTime);
    const float half = float((frameTime - fixedTime) / 2.0);
    Call("fixed", 1, half); // due before the frame time: counted on the fixed clock
    Call("frame", 2, half); // due after it
    Call("both", 3, half);  // the earlier of the two clocks
    Call("startup", 4, 0.0f);
    Call("end of frame", 32, 0.0f);
    manager->Update(1 | 2);
    EXPECT_EQ(Names({"fixed", "both"}), s_Calls);
    manager->Update(4);
    EXPECT_EQ(Names({"fixed", "both", "startup"}), s_Calls);
    manager->Update(32);
    EXPECT_EQ(Names({"fixed", "both", "startup", "end of frame"}), s_Calls);
}

DELAYED_TEST(CallsOfDestroyedObjectsRunOnlyTheirCleanup)
{
    Target* doomed = ProduceObject<Target>();
    CallDelayed(&Record, doomed->GetInstanceID(), const_cast<char*>("doomed"), &RecordCleanup, 2, 0.0f, 0.0f);
    DestroySingleObject(doomed);
    manager->Update(2);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(Names({"doomed"}), s_Cleanups);
}

DELAYED_TEST(DestroyingTheManagerRunsPendingDestroysOfLiveObjects)
{
    Target* delayed = ProduceObject<Target>();
    const int32_t delayedID = delayed->GetInstanceID();
    DestroyObjectDelayed(delayed, 5.0f);
    Call("invoke", 3, 5.0f);
    CallDelayed(&Record, target->GetInstanceID(), const_cast<char*>("gone"), &RecordCleanup, 67, 5.0f, 0.0f);
    Target* doomed = ProduceObject<Target>();
    CallDelayed(&Record, doomed->GetInstanceID(), const_cast<char*>("doomed 67"), &RecordCleanup, 67, 5.0f, 0.0f);
    DestroySingleObject(doomed);

    DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_EQ(nullptr, InstanceIDMapFind(delayedID)); // the delayed destroy ran
    EXPECT_EQ(Names({"gone"}), s_Calls);              // mode 67 of a live object
    EXPECT_EQ(Names({"invoke", "gone", "doomed 67"}), s_Cleanups);
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kDelayedCallManager));
}
