#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

// The engine looks this up by name when it creates a thread without a stack size; the test
// binary exports it so that the classes asked for can be observed.
namespace
{
std::atomic<int> s_QosCalls{0};
std::atomic<unsigned> s_LastQosClass{0};
}

extern "C" int pthread_attr_set_qos_class_np(pthread_attr_t*, unsigned qosClass, int relativePriority)
{
    s_LastQosClass.store(qosClass);
    s_QosCalls.fetch_add(1);
    return relativePriority == 0 ? 0 : -1;
}

namespace
{
std::string ReadOwnOSName()
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/comm", static_cast<int>(gettid()));
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return "<unreadable>";
    char buffer[64] = {};
    if (fgets(buffer, sizeof(buffer), file) == nullptr)
        buffer[0] = '\0';
    fclose(file);
    std::string name(buffer);
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

struct NameProbe
{
    std::string osName;
    bool isMainThread = true;
};

void* RecordNameAndIdentity(void* userData)
{
    NameProbe* probe = static_cast<NameProbe*>(userData);
    probe->osName = ReadOwnOSName();
    probe->isMainThread = Thread::CurrentThreadIsMainThread();
    return nullptr;
}

void* ReturnAtOnce(void*) { return nullptr; }

void* SpinUntilQuit(void* userData)
{
    Thread* self = static_cast<Thread*>(userData);
    while (!self->IsQuitSignaled())
        Thread::YieldProcessor();
    return nullptr;
}
}

TEST(Thread, Naming)
{
    // The engine keeps the whole name; the OS gets its first 15 bytes; no name leaves the
    // name the thread inherited from its creator.
    const std::string inherited = ReadOwnOSName();
    struct Case { const char* name; std::string osName; };
    const Case cases[] = {
        {"Job.Worker 0", "Job.Worker 0"},
        {"Background Job.Worker 15", "Background Job."},
        {"A thread name well past sixty-four bytes is kept whole by the engine", "A thread name w"},
        {"", inherited},
    };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        NameProbe probe;
        thread.Run(&RecordNameAndIdentity, &probe);
        thread.WaitForExit();
        EXPECT_EQ(c.osName, probe.osName) << c.name;
        EXPECT_STREQ(c.name, thread.GetName());
    }
}

TEST(Thread, RunsEntryOffTheMainThreadAndCanRunAgain)
{
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    Thread thread;
    thread.SetName("Test.Worker");
    for (int round = 0; round < 2; ++round)
    {
        NameProbe probe;
        thread.Run(&RecordNameAndIdentity, &probe);
        thread.WaitForExit();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_FALSE(probe.isMainThread);
        EXPECT_EQ("Test.Worker", probe.osName);
    }
}

namespace
{
struct TempProbe
{
    size_t capacity = 0;
    bool servedFromOwnStack = false;
};

TLSAllocator<StackAllocator>* ThreadTempAllocator()
{
    return static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetAllocator(MemLabelIdentifier::TempAlloc));
}

void* ProbeTempAllocator(void* userData)
{
    TempProbe* probe = static_cast<TempProbe*>(userData);
    StackAllocator* own = ThreadTempAllocator()->GetCurrentAllocator();
    if (own == nullptr)
        return nullptr;
    probe->capacity = own->GetCapacity();
    void* block = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 256);
    probe->servedFromOwnStack = own->Contains(block);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, block);
    return nullptr;
}
}

TEST(Thread, EntryRunsWithItsOwnTempAllocator)
{
    for (size_t size : {Thread::kDefaultTempAllocatorSize, size_t(256 * 1024)})
    {
        Thread thread;
        if (size != Thread::kDefaultTempAllocatorSize)
            thread.SetTempAllocatorSize(size);
        TempProbe probe;
        thread.Run(&ProbeTempAllocator, &probe);
        thread.WaitForExit();
        EXPECT_EQ(size, probe.capacity);
        EXPECT_TRUE(probe.servedFromOwnStack);
    }
}

TEST(Thread, WaitForExitSignalsQuitOnlyToARunningThread)
{
    Thread spinning;
    spinning.Run(&SpinUntilQuit, &spinning);
    EXPECT_TRUE(spinning.IsRunning());
    spinning.WaitForExit(true);
    EXPECT_TRUE(spinning.IsQuitSignaled());
    EXPECT_FALSE(spinning.IsRunning());

    // Already finished: the signal flag only joins.
    Thread finished;
    finished.Run(&ReturnAtOnce, nullptr);
    while (finished.IsRunning())
        Thread::YieldProcessor();
    finished.WaitForExit(true);
    EXPECT_FALSE(finished.IsQuitSignaled());

    // Run clears a quit flag left from the previous round.
    spinning.Run(&SpinUntilQuit, &spinning);
    EXPECT_FALSE(spinning.IsQuitSignaled());
    spinning.WaitForExit(true);
}

namespace
{
void* JoinItself(void* userData)
{
    static_cast<Thread*>(userData)->WaitForExit(false);
    return nullptr;
}
}

TEST(Thread, JoiningItselfLogsBothErrorsAndReturns)
{
    Thread thread;
    thread.SetName("X");
    testing::internal::CaptureStdout();
    thread.Run(&JoinItself, &thread);
    while (thread.IsRunning())
        Thread::Sleep(0.001);
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string selfJoinError = "***Thread 'X' tried to join itself!***";
    const std::string joinError = "Error joining threads: " + std::to_string(EDEADLK);
    ASSERT_THAT(output, testing::HasSubstr(selfJoinError));
    ASSERT_THAT(output, testing::HasSubstr(joinError));
    EXPECT_LT(output.find(selfJoinError), output.find(joinError));
    // The owner's join still works and reports nothing.
    EXPECT_NE(ThreadId(0), thread.GetThreadId());
    testing::internal::CaptureStdout();
    thread.WaitForExit();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(ThreadId(0), thread.GetThreadId());
}

TEST(Thread, CreationFailureLeavesNothingToJoin)
{
    // A stack larger than the address space cannot be mapped.
    Thread thread;
    thread.Run(&ReturnAtOnce, nullptr, size_t(1) << 50);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(ThreadId(0), thread.GetThreadId());
    testing::internal::CaptureStdout();
    thread.WaitForExit();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(Thread, QualityOfServiceClassOnlyWithoutStackSize)
{
    struct Case { int priority; unsigned qosClass; };
    const Case cases[] = {{0, 0x09}, {1, 0x11}, {2, 0x15}, {3, 0x15}, {4, 0x19}, {5, 0x21}, {9, 0x15}};
    for (const Case& c : cases)
        EXPECT_EQ(c.qosClass, PlatformThread::QualityOfServiceClass(c.priority)) << c.priority;

    Thread thread;
    thread.SetPriority(5);
    const int callsBefore = s_QosCalls.load();
    thread.Run(&ReturnAtOnce, nullptr);
    thread.WaitForExit();
    EXPECT_EQ(callsBefore + 1, s_QosCalls.load());
    EXPECT_EQ(0x21u, s_LastQosClass.load());
    EXPECT_EQ(5, thread.GetPriority()); // one scheduling level here: nothing to correct

    thread.Run(&ReturnAtOnce, nullptr, 256 * 1024);
    thread.WaitForExit();
    EXPECT_EQ(callsBefore + 1, s_QosCalls.load());
}

TEST(Thread, AThreadMaySetItsOwnPriorityAsSoonAsItRuns)
{
    // The creating thread's work on the record is over before the entry runs (a data race under
    // the thread sanitizer otherwise).
    struct Self
    {
        static void* Entry(void* user)
        {
            Thread* thread = static_cast<Thread*>(user);
            thread->SetPriority(1);
            return nullptr;
        }
    };
    for (int run = 0; run < 20; ++run)
    {
        Thread thread;
        thread.Run(&Self::Entry, &thread);
        thread.WaitForExit();
        EXPECT_EQ(1, thread.GetPriority());
    }
}

TEST(Thread, SchedulingPriorityMapping)
{
    // Range 10..90, default 50. Priority 3 gets the minimum, as 0 does.
    struct Case { int priority; int expected; };
    const Case cases[] = {{0, 10}, {1, 30}, {2, 50}, {3, 10}, {4, 90}, {5, 90}, {-1, 10}, {6, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlatformThread::SchedulingPriority(c.priority, 10, 90, 50)) << c.priority;
    // The midpoint rounds toward zero.
    EXPECT_EQ(-8, PlatformThread::SchedulingPriority(1, -15, 15, 0));
}

namespace
{
std::vector<timespec> s_SleepRequests;

int RecordSleep(const timespec* request, timespec*)
{
    s_SleepRequests.push_back(*request);
    return 0;
}
}

TEST(Thread, SleepSplitsSecondsAndNanoseconds)
{
    struct Case { double seconds; time_t wholeSeconds; long nanoseconds; };
    const Case cases[] = {
        {0.0015, 0, 1500000},
        {2.5, 2, 500000000},
        {0.0, 0, 0},
        {0.0000004, 0, 0},         // below a microsecond
        {-0.5, -1, 500000000},     // negative values round down (the system refuses them)
        {0.99999999, 0, 999999000}, // single precision rounds up to 1: a second is borrowed back
        {1.0e12, 1000000000, 0},    // clamped to a billion seconds
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    Thread::SetNanosleepFunction(&RecordSleep);
    for (const Case& c : cases)
    {
        s_SleepRequests.clear();
        Thread::Sleep(c.seconds);
        ASSERT_EQ(1u, s_SleepRequests.size());
        EXPECT_EQ(c.wholeSeconds, s_SleepRequests[0].tv_sec) << c.seconds;
        EXPECT_EQ(c.nanoseconds, s_SleepRequests[0].tv_nsec) << c.seconds;
    }
    Thread::SetNanosleepFunction(nullptr);
}
