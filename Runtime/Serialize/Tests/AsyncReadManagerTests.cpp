#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

using namespace serializetest;

namespace
{
// A running read manager and a folder of files for one test.
struct ReadEnvironment
{
    std::string MakeFile(const std::string& name, size_t size)
    {
        const std::string path = m_Temp / name;
        filetest::WriteWholeFile(path, PatternBytes(size));
        return path;
    }

    std::string Path(const std::string& name) const { return m_Temp / name; }

    ScopedAsyncReadManager m_Manager;
    TemporaryFolder m_Temp;
};

// Waits for the manager's thread to report the command through its status.
int32_t WaitForStatus(const AsyncReadCommand& command)
{
    for (int i = 0; i < 20000 && command.status.load() == kAsyncReadInProgress; ++i)
        Thread::Sleep(0.0005);
    return command.status.load();
}

int32_t SyncRead(const std::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    AsyncReadCommand command;
    command.fileName = path.c_str();
    command.buffer = buffer;
    command.offset = offset;
    command.size = size;
    AsyncReadRequestSync(&command);
    return command.status.load();
}

struct OrderRecorder
{
    Mutex mutex;
    std::vector<int> order;
    Semaphore done;
    Semaphore gate;
    std::atomic<bool> holdFirst{true};
};

void RecordOrder(AsyncReadCommand* command, int32_t status)
{
    OrderRecorder* recorder = static_cast<OrderRecorder*>(command->userData);
    // The first command holds the thread until every other command is queued.
    if (recorder->holdFirst.exchange(false))
        recorder->gate.WaitForSignal();
    {
        MutexLockScope lock(recorder->mutex);
        recorder->order.push_back(int(command->offset) * (status == kAsyncReadDone ? 1 : -1));
    }
    recorder->done.Signal();
}


TEST(AsyncReadManager, ThreadKeepsItsFullEngineName)
{
    ReadEnvironment environment;
    ASSERT_NE(GetAsyncReadManagerPtr(), nullptr);
    EXPECT_STREQ(GetAsyncReadManagerPtr()->GetThread().GetName(), "AsyncReadManager");
    EXPECT_TRUE(GetAsyncReadManagerPtr()->GetThread().IsRunning());
}

TEST(AsyncReadManager, QueueAndCache)
{
    ReadEnvironment environment;

    // Eviction. Files stay open in the cache: a file removed from disk can still be read while
    // its slot lives, and no longer once the eleventh distinct file has taken the slot.
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(environment.MakeFile("file" + std::to_string(i), 64));
    uint8_t buffer[16];
    for (const std::string& path : paths)
        ASSERT_EQ(SyncRead(path, buffer, 0, sizeof(buffer)), kAsyncReadDone);
    ASSERT_EQ(std::remove(paths[0].c_str()), 0);
    ASSERT_EQ(std::remove(paths[1].c_str()), 0);
    {
        ErrorCapture errors;
        EXPECT_EQ(SyncRead(paths[1], buffer, 8, 8), kAsyncReadDone);
        EXPECT_EQ(std::memcmp(buffer, PatternBytes(16).data() + 8, 8), 0);
        // File 0 was evicted by file 10 and has to be reopened: it is gone.
        EXPECT_EQ(SyncRead(paths[0], buffer, 0, 8), kAsyncReadFailed);
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Could not open file " + paths[0] + " for read"});
    }

    // A missing file on the thread.
    {
        ErrorCapture errors;
        const std::string missing = environment.Path("missing");
        AsyncReadCommand command;
        command.fileName = missing.c_str();
        command.buffer = buffer;
        command.size = 4;
        AsyncReadRequest(&command);
        EXPECT_EQ(WaitForStatus(command), kAsyncReadFailed);
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Could not open file " + missing + " for read"});
    }

    // A high-priority command overtakes the normal ones still pending when it was collected.
    const std::string data = environment.MakeFile("data", 100);
    {
        OrderRecorder recorder;
        AsyncReadCommand commands[5];
        uint8_t buffers[5][4];
        const int priorities[5] = {0, 0, 0, 0, 1};
        for (int i = 0; i < 5; ++i)
        {
            commands[i].fileName = data.c_str();
            commands[i].buffer = buffers[i];
            commands[i].size = 4;
            commands[i].offset = uint64_t(i + 1); // the recorded identity
            commands[i].callback = &RecordOrder;
            commands[i].userData = &recorder;
            commands[i].priority = priorities[i];
        }
        AsyncReadRequest(&commands[0]);
        // Once the thread holds the first command, queue the rest behind it.
        while (recorder.holdFirst.load())
            Thread::Sleep(0.0005);
        for (int i = 1; i < 5; ++i)
            AsyncReadRequest(&commands[i]);
        recorder.gate.Signal();
        for (int i = 0; i < 5; ++i)
            recorder.done.WaitForSignal();
        EXPECT_EQ(recorder.order, (std::vector<int>{1, 5, 2, 3, 4}));
        // A command with a callback is reported through it only.
        for (const AsyncReadCommand& command : commands)
            EXPECT_EQ(command.status.load(), kAsyncReadInProgress);
    }

    // Three sub-reads whose second fails: status 2, the third buffer untouched.
    {
        uint8_t first[10], second[10], third[10];
        std::memset(first, 0xAB, sizeof(first));
        std::memset(third, 0xAB, sizeof(third));
        AsyncReadSubRead subReads[3] = {{first, 5, 10}, {second, 95, 10}, {third, 20, 10}};
        AsyncReadCommand command;
        command.fileName = data.c_str();
        command.subReads = subReads;
        command.subReadCount = 3;
        AsyncReadRequest(&command);
        EXPECT_EQ(WaitForStatus(command), kAsyncReadFailed);
        EXPECT_EQ(std::memcmp(first, PatternBytes(15).data() + 5, 10), 0);
        for (uint8_t byte : third)
            EXPECT_EQ(byte, 0xAB);
    }
}

TEST(AsyncReadManager, CancelledCommandFailsWithoutReading)
{
    ReadEnvironment environment;
    const std::string path = environment.MakeFile("data", 16);
    uint8_t buffer[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    AsyncReadCommand command;
    command.fileName = path.c_str();
    command.buffer = buffer;
    command.size = 4;
    command.cancel = 1;
    AsyncReadRequest(&command);
    EXPECT_EQ(WaitForStatus(command), kAsyncReadFailed);
    EXPECT_EQ(buffer[0], 0xAB);
}

// The synchronous path performs only the single read: sub-reads and the cancel flag are not
// looked at; a read past the end is short and fails.
TEST(AsyncReadManager, SyncRequestPerformsOnlyTheSingleRead)
{
    ReadEnvironment environment;
    const std::string path = environment.MakeFile("data", 32);
    uint8_t single[8] = {};
    uint8_t sub[8];
    std::memset(sub, 0xAB, sizeof(sub));
    AsyncReadSubRead subReads[1] = {{sub, 0, 8}};
    AsyncReadCommand command;
    command.fileName = path.c_str();
    command.buffer = single;
    command.offset = 4;
    command.size = 8;
    command.subReads = subReads;
    command.subReadCount = 1;
    command.cancel = 1;
    AsyncReadRequestSync(&command);
    EXPECT_EQ(command.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::memcmp(single, PatternBytes(12).data() + 4, 8), 0);
    EXPECT_EQ(sub[0], 0xAB);

    uint8_t tail[8];
    EXPECT_EQ(SyncRead(path, tail, 28, 8), kAsyncReadFailed);
}
}
