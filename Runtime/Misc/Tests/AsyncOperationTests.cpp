#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Testing/LogMessages.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct Journal
{
    std::vector<std::string> events;
    Object* owner = nullptr;
};

class TestOperation : public AsyncOperation
{
public:
    TestOperation(MemLabelId label, std::atomic<bool>* destroyedOnMainThread)
        : AsyncOperation(label), m_DestroyedOnMainThread(destroyedOnMainThread) {}
    ~TestOperation() override
    {
        if (m_DestroyedOnMainThread != nullptr)
            m_DestroyedOnMainThread->store(Thread::CurrentThreadIsMainThread());
    }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }

private:
    std::atomic<bool>* m_DestroyedOnMainThread;
};

void Completed(Object* owner, void* journal)
{
    static_cast<Journal*>(journal)->events.push_back("completed");
    static_cast<Journal*>(journal)->owner = owner;
}

void CleanedUp(void* journal)
{
    static_cast<Journal*>(journal)->events.push_back("cleanup");
}

TestOperation* MakeOperation(std::atomic<bool>* destroyedOnMainThread = nullptr)
{
    return KESTU_NEW(TestOperation, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager, destroyedOnMainThread);
}
}

TEST(AsyncOperation, CompletionCallbackIsGatedByItsOwner)
{
    startuptest::RegisterStartupTestClasses();
    enum OwnerKind { kLive, kDestroyed, kNone };
    struct Case
    {
        const char* name;
        OwnerKind owner;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"live owner", kLive, {"completed", "cleanup"}},
        {"destroyed owner", kDestroyed, {"cleanup"}},
        {"no owner", kNone, {"cleanup"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal journal;
        BuildSettings* owner = c.owner == kNone ? nullptr : ProduceObject<BuildSettings>();
        TestOperation* operation = MakeOperation();
        operation->SetCompletionCallback(&Completed, owner, &journal, &CleanedUp);
        if (c.owner == kDestroyed)
        {
            DestroySingleObject(owner);
            owner = nullptr;
        }
        operation->InvokeCompletionEvent();
        EXPECT_EQ(c.events, journal.events);
        EXPECT_EQ(c.owner == kLive ? owner : nullptr, journal.owner);
        EXPECT_FALSE(operation->HasCompletionCallback());
        // At most once.
        operation->InvokeCompletionEvent();
        EXPECT_EQ(c.events.size(), journal.events.size());
        operation->Release();
        if (owner != nullptr)
            DestroySingleObject(owner);
    }
}

TEST(AsyncOperation, DiscardedCallbackRunsItsCleanupOnce)
{
    Journal journal;
    TestOperation* operation = MakeOperation();
    operation->SetCompletionCallback(&Completed, nullptr, &journal, &CleanedUp);
    operation->ClearCompletionCallback();
    operation->ClearCompletionCallback();
    operation->InvokeCompletionEvent();
    EXPECT_EQ(std::vector<std::string>{"cleanup"}, journal.events);

    // Discarding one without a cleanup calls nothing.
    operation->SetCompletionCallback(&Completed, nullptr, &journal, nullptr);
    operation->ClearCompletionCallback();
    EXPECT_EQ(1u, journal.events.size());
    operation->Release();
}

TEST(AsyncOperation, WithoutWrapperCompletionRaisesNoManagedEvent)
{
    LogMessages log;
    TestOperation* operation = MakeOperation();
    EXPECT_FALSE(operation->GetManagedObject().HasTarget());
    EXPECT_EQ(kScriptingGCHandleNone, operation->GetManagedObject().GetHandle());
    operation->InvokeCompletionEvent();
    EXPECT_TRUE(log.messages.empty());
    operation->Release();
}

TEST(AsyncOperation, LastReleaseOnAnotherThreadDestroysItThere)
{
    std::atomic<bool> destroyedOnMainThread(true);
    TestOperation* operation = MakeOperation(&destroyedOnMainThread);
    EXPECT_EQ(MemLabelIdentifier::Manager, operation->GetMemoryLabel());
    operation->AddRef();
    operation->Release();
    EXPECT_EQ(1, operation->GetRefCount());

    Thread worker;
    worker.Run([](void* op) -> void* { static_cast<AsyncOperation*>(op)->Release(); return nullptr; }, operation);
    worker.WaitForExit(false);
    EXPECT_FALSE(destroyedOnMainThread.load());
}

TEST(AsyncOperation, WrapperFinaliserDropsTheWrappersReference)
{
    RegisterAsyncOperationBindings();
    typedef void (*InternalDestroy)(void*);
    InternalDestroy destroy = reinterpret_cast<InternalDestroy>(FindScriptingInternalCall("KestuEngine.AsyncOperation::InternalDestroy"));
    ASSERT_EQ(&AsyncOperationInternalDestroy, destroy);

    std::atomic<bool> destroyedOnMainThread(false);
    TestOperation* operation = MakeOperation(&destroyedOnMainThread);
    operation->AddRef(); // the queue's
    destroy(operation);  // the wrapper's
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
    EXPECT_TRUE(destroyedOnMainThread.load());
    destroy(nullptr);
}
