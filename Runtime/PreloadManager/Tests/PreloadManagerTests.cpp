#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
// What happened, in order, on whichever thread.
class Journal
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    std::vector<std::string> EventsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> matching;
        for (const std::string& event : Events())
            if (event.compare(0, prefix.size(), prefix) == 0)
                matching.push_back(event);
        return matching;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(const char* name, Journal& journal) : PreloadManagerOperation(MemLabelIdentifier::Manager), m_Name(name), m_Journal(journal) {}
    ~TestOperation() override { m_Journal.Add("destroy " + m_Name); }

    void Perform() override
    {
        m_Journal.Add("perform " + m_Name);
        if (gate != nullptr)
            gate->WaitForSignal();
        SetProgress(0.9f);
    }
    bool IntegrateTimeSliced(int32_t budgetMs) override
    {
        lastBudgetMs = budgetMs;
        return ++slices >= slicesNeeded;
    }
    void IntegrateMainThread() override
    {
        m_Journal.Add("integrate " + m_Name);
        if (integrateSeconds > 0.0)
            Thread::Sleep(integrateSeconds);
        SetProgress(1.0f);
    }
    void ReportCompletion(float performMs, float, float, float totalMs) override
    {
        reported = performMs >= 0.0f && totalMs >= performMs;
    }
    bool RequiresImmediateCompletion() override { return requiresImmediateCompletion; }
    bool AllowsConcurrentIntegration() override { return concurrent; }
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }

    void InvokeCompletionEvent() override
    {
        m_Journal.Add("complete " + m_Name);
        PreloadManagerOperation::InvokeCompletionEvent();
    }
    // A native callback without owner: only its cleanup runs, at completion or when discarded.
    void WatchCompletion()
    {
        SetCompletionCallback([](Object*, void*) {}, nullptr, this,
            [](void* self) { static_cast<TestOperation*>(self)->m_Journal.Add("cleanup " + static_cast<TestOperation*>(self)->m_Name); });
    }

    Semaphore* gate = nullptr;
    int32_t slicesNeeded = 1;
    int32_t slices = 0;
    int32_t lastBudgetMs = -1;
    double integrateSeconds = 0.0;
    bool requiresImmediateCompletion = false;
    bool concurrent = true;
    bool allowActivation = true;
    bool reported = false;
    Scene* scene = nullptr;

protected:
    std::string m_Name;
    Journal& m_Journal;
};

TestOperation* MakeOperation(const char* name, Journal& journal)
{
    return KESTU_NEW(TestOperation, MemLabelIdentifier::Manager, name, journal);
}

// Frames of UpdatePreloading until the condition holds (bounded).
template<typename Condition>
bool UpdateUntil(PreloadManager& manager, Condition condition)
{
    for (int frame = 0; frame < 5000; ++frame)
    {
        if (condition())
            return true;
        manager.UpdatePreloading();
        Thread::Sleep(0.001);
    }
    return condition();
}

// Waits for the loading thread without integrating anything (bounded).
template<typename Condition>
bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 5000 && !condition(); ++i)
        Thread::Sleep(0.001);
    return condition();
}
}

TEST(PreloadManager, BudgetFollowsTheLoadingThreadsPriority)
{
    const int32_t expected[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}, {-1, 4}};
    for (const auto& row : expected)
        EXPECT_EQ(row[1], PreloadManager::GetIntegrationBudgetMs(row[0])) << row[0];

    Journal journal; // outlives the manager, which finishes the operation when it stops
    PreloadManager manager;
    EXPECT_STREQ("KestuPreload", manager.GetName());
    EXPECT_EQ(1, manager.GetPriority());
    TestOperation* operation = MakeOperation("a", journal);
    operation->slicesNeeded = 1000000;
    manager.AddToQueue(operation);
    manager.UpdatePreloading();
    EXPECT_TRUE(UpdateUntil(manager, [&] { return operation->GetState() == PreloadManagerOperation::kPerformed; }));
    manager.UpdatePreloading();
    EXPECT_EQ(4, operation->lastBudgetMs);
    operation->slicesNeeded = 0;
    operation->Release();
}

TEST(PreloadManager, NothingQueuedStartsNoThread)
{
    PreloadManager manager;
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_FALSE(manager.IntegrateNextOperation(0, 4));
    EXPECT_FALSE(manager.IsRunning());
}

TEST(PreloadManager, EqualPrioritiesRunInQueueOrderAndHigherOnesOvertakeOnlyPendingOnes)
{
    Journal journal;
    PreloadManager manager;
    Semaphore gate;
    TestOperation* first = MakeOperation("first", journal);
    first->gate = &gate;
    TestOperation* second = MakeOperation("second", journal);
    TestOperation* third = MakeOperation("third", journal);
    for (TestOperation* operation : {first, second, third})
    {
        operation->WatchCompletion();
        manager.AddToQueue(operation);
    }
    // The thread starts at the first integration step and takes "first", which waits.
    manager.UpdatePreloading();
    ASSERT_TRUE(WaitUntil([&] { return !journal.EventsStartingWith("perform first").empty(); }));
    TestOperation* urgent = MakeOperation("urgent", journal);
    urgent->SetPriority(5);
    urgent->WatchCompletion();
    manager.AddToQueue(urgent);
    gate.Signal();
    ASSERT_TRUE(UpdateUntil(manager, [&] { return !manager.HasPendingOperations(); }));

    EXPECT_EQ((std::vector<std::string>{"perform first", "perform urgent", "perform second", "perform third"}), journal.EventsStartingWith("perform"));
    EXPECT_EQ((std::vector<std::string>{"complete first", "complete urgent", "complete second", "complete third"}), journal.EventsStartingWith("complete"));
    for (TestOperation* operation : {first, second, third, urgent})
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(1.0f, operation->GetProgress());
        EXPECT_TRUE(operation->reported);
        operation->Release();
    }
    EXPECT_TRUE(journal.EventsStartingWith("cleanup").size() == 4);
}

TEST(PreloadManager, WithheldActivationHoldsEveryLaterOperation)
{
    Journal journal;
    PreloadManager manager;
    TestOperation* scene = MakeOperation("scene", journal);
    scene->allowActivation = false;
    TestOperation* unload = MakeOperation("unload", journal);
    manager.AddToQueue(scene);
    manager.AddToQueue(unload);
    ASSERT_TRUE(UpdateUntil(manager, [&] { return unload->GetState() == PreloadManagerOperation::kPerformed; }));
    for (int frame = 0; frame < 5; ++frame)
        manager.UpdatePreloading();
    EXPECT_FALSE(scene->IsDone());
    EXPECT_FALSE(unload->IsDone());
    EXPECT_EQ(scene, manager.GetFrontIntegrationOperation());

    scene->allowActivation = true;
    manager.UpdatePreloading();
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(UpdateUntil(manager, [&] { return unload->IsDone(); }));
    scene->Release();
    unload->Release();
}

TEST(PreloadManager, ImmediateCompletionCompletesEverythingInQueueOrder)
{
    Journal journal;
    PreloadManager manager;
    TestOperation* operations[] = {MakeOperation("a", journal), MakeOperation("b", journal), MakeOperation("c", journal)};
    operations[0]->allowActivation = false; // completing now overrides it
    operations[1]->slicesNeeded = 3;
    operations[2]->requiresImmediateCompletion = true;
    for (TestOperation* operation : operations)
    {
        operation->WatchCompletion();
        manager.AddToQueue(operation);
    }
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_EQ((std::vector<std::string>{"complete a", "complete b", "complete c"}), journal.EventsStartingWith("complete"));
    EXPECT_EQ(1, manager.GetPriority()) << "the priority comes back after completing";
    for (TestOperation* operation : operations)
        operation->Release();
}

TEST(PreloadManager, OneSlowOperationEndsTheFramesIntegration)
{
    Journal journal;
    PreloadManager manager;
    TestOperation* slow = MakeOperation("slow", journal);
    slow->integrateSeconds = 0.006; // beyond the 4 ms budget
    TestOperation* quick = MakeOperation("quick", journal);
    manager.AddToQueue(slow);
    manager.AddToQueue(quick);
    // Let the loading thread perform both before a frame integrates.
    manager.StartThreadIfNeeded(false);
    ASSERT_TRUE(WaitUntil([&] { return quick->GetState() == PreloadManagerOperation::kPerformed; }));
    manager.UpdatePreloading();
    EXPECT_TRUE(slow->IsDone());
    EXPECT_FALSE(quick->IsDone()) << "the overrun ends the frame";
    manager.UpdatePreloading();
    EXPECT_TRUE(quick->IsDone());
    slow->Release();
    quick->Release();
}

TEST(PreloadManager, StopFinishesTakenOperationsAndDropsPendingOnes)
{
    Journal journal;
    TestOperation* taken = MakeOperation("taken", journal);
    TestOperation* pending = MakeOperation("pending", journal);
    {
        PreloadManager manager;
        Semaphore gate;
        taken->gate = &gate;
        taken->allowActivation = false; // stopping overrides it
        taken->WatchCompletion();
        pending->WatchCompletion();
        manager.AddToQueue(taken);
        manager.AddToQueue(pending);
        manager.StartThreadIfNeeded(false);
        ASSERT_TRUE(WaitUntil([&] { return !journal.EventsStartingWith("perform taken").empty(); }));
        // The pending one is not taken before the quit flag (one wake-up per operation).
        manager.SignalQuit();
        gate.Signal();
        manager.Stop();
        EXPECT_FALSE(manager.IsRunning());
        EXPECT_FALSE(manager.HasPendingOperations());
    }
    EXPECT_TRUE(taken->IsDone());
    EXPECT_FALSE(pending->IsDone());
    EXPECT_EQ((std::vector<std::string>{"complete taken"}), journal.EventsStartingWith("complete"));
    EXPECT_EQ((std::vector<std::string>{"cleanup taken", "cleanup pending"}), journal.EventsStartingWith("cleanup"));
    EXPECT_TRUE(journal.EventsStartingWith("perform pending").empty());
    EXPECT_TRUE(journal.EventsStartingWith("destroy").empty()) << "the creators still hold them";
    taken->Release();
    pending->Release();
    EXPECT_EQ(2u, journal.EventsStartingWith("destroy").size());
}

TEST(PreloadManager, OperationWithoutConcurrentIntegrationHoldsTheLoadingThread)
{
    Journal journal;
    PreloadManager manager;
    TestOperation* collect = MakeOperation("collect", journal);
    collect->concurrent = false;
    collect->allowActivation = false;
    TestOperation* next = MakeOperation("next", journal);
    manager.AddToQueue(collect);
    manager.AddToQueue(next);
    ASSERT_TRUE(UpdateUntil(manager, [&] { return collect->GetState() == PreloadManagerOperation::kPerformed; }));
    Thread::Sleep(0.02);
    manager.UpdatePreloading();
    EXPECT_TRUE(journal.EventsStartingWith("perform next").empty()) << "the loading thread waits for the main-thread step";
    collect->allowActivation = true;
    ASSERT_TRUE(UpdateUntil(manager, [&] { return next->IsDone(); }));
    EXPECT_EQ((std::vector<std::string>{"perform collect", "integrate collect", "perform next", "integrate next"}),
        [&] {
            std::vector<std::string> steps;
            for (const std::string& event : journal.Events())
                if (event.compare(0, 7, "perform") == 0 || event.compare(0, 9, "integrate") == 0)
                    steps.push_back(event);
            return steps;
        }());
    collect->Release();
    next->Release();
}

TEST(PreloadManager, TinyThreadStackIsRaisedToTheSystemMinimum)
{
    BootConfig::GetBootConfig().Set("preload-manager-thread-stack-size", "1");
    {
        Journal journal;
        PreloadManager manager;
        TestOperation* operation = MakeOperation("a", journal);
        manager.AddToQueue(operation);
        EXPECT_TRUE(UpdateUntil(manager, [&] { return operation->IsDone(); }));
        operation->Release();
    }
    BootConfig::GetBootConfig().Set("preload-manager-thread-stack-size", nullptr);
}

// A load operation keeps its scene referenced until it is destroyed, which may happen on the
// loading thread or a finaliser: the scene is then destroyed on the main thread, whose
// destruction detaches the roots.
TEST(PreloadManager, LastSceneReferenceReleasedOffTheMainThreadIsDestroyedOnIt)
{
    if (!IsJobQueueCreated())
        InitializeJobSystem();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();

    class SceneOperation : public TestOperation
    {
    public:
        SceneOperation(Journal& journal, Scene* held) : TestOperation("scene", journal), m_Scene(held) { m_Scene->AddRef(); }
        ~SceneOperation() override { m_Scene->Release(); }

    private:
        Scene* m_Scene;
    };

    Journal journal;
    Scene* scene = KESTU_NEW(Scene, MemLabelIdentifier::SceneManager, MemLabelIdentifier::SceneManager, -2);
    Transform* root = ProduceObject<Transform>();
    scene->AddRootTransform(*root);
    SceneOperation* operation = KESTU_NEW(SceneOperation, MemLabelIdentifier::Manager, journal, scene);
    scene->Release(); // the operation holds the last reference now

    Thread loadingThread;
    loadingThread.Run([](void* op) -> void* { static_cast<AsyncOperation*>(op)->Release(); return nullptr; }, operation);
    loadingThread.WaitForExit(false);
    EXPECT_EQ(std::vector<std::string>{"destroy scene"}, journal.Events());
    EXPECT_EQ(scene, root->GetRootScene()) << "not destroyed on the loading thread";

    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(nullptr, root->GetRootScene());
    DestroySingleObject(root);
}
