// Parts of the stream format the client does not write itself: the CPU fence sequence across its
// wrap and the asynchronous-command record, read from bytes laid out by hand.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxExecuteAsyncRecord.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct FormatWorker
{
    FormatWorker() : worker(nullptr)
    {
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        worker.SetRealDevice(&recorder);
    }
    ~FormatWorker() { worker.SetRealDevice(nullptr); }
    GfxDeviceRecorder recorder{kGfxRendererMetal};
    GfxDeviceWorker worker;
};

struct AsyncCall
{
    GfxAsyncCommandArgs* argument;
    GfxDevice* device;
    void* userData;
};
std::vector<AsyncCall> s_AsyncCalls;
int s_Completions = 0;
bool s_SharedDestroyed = false;

class CountingArgs : public GfxAsyncCommandArgs
{
public:
    CountingArgs() : GfxAsyncCommandArgs(MemLabelIdentifier::TempJobAlloc) {}
    void OnComplete() override { ++s_Completions; }
};

class FlaggedShared : public GfxThreadSharedObject
{
public:
    FlaggedShared() : GfxThreadSharedObject(MemLabelIdentifier::TempJobAlloc) {}
    ~FlaggedShared() override { s_SharedDestroyed = true; }
};

void RecordAsyncCall(GfxAsyncCommandArgs* argument, void* userData)
{
    s_AsyncCalls.push_back({argument, argument->device, userData});
}

// The record as raw bytes of its size and alignment.
struct alignas(8) RawExecuteAsyncRecord
{
    uint8_t bytes[4192];
};
}

TEST(GfxClientModes, FencesWrapFromTheLastValueToOneAndCompareAcrossTheWrap)
{
    struct NextCase
    {
        uint32_t last, next;
    };
    for (const NextCase& c : {NextCase{0u, 1u}, NextCase{1u, 2u}, NextCase{0xFFFFFFFEu, 0xFFFFFFFFu}, NextCase{0xFFFFFFFFu, 1u}})
        EXPECT_EQ(c.next, NextGfxCPUFence(c.last)) << c.last;

    struct AheadCase
    {
        uint32_t fence, reference;
        bool ahead;
    };
    const AheadCase cases[] = {
        {1u, 0xFFFFFFFFu, true},          // issued after the wrap, not yet passed
        {0xFFFFFFFFu, 1u, false},         // issued before the wrap: passed once 1 has
        {0xFFFFFFF0u, 0xFFFFFFF0u, false},
        {2u, 1u, true},
        {0x80000000u, 0u, false},         // half the range away counts as old
        {0x7FFFFFFFu, 0u, true},
    };
    for (const AheadCase& c : cases)
        EXPECT_EQ(c.ahead, IsGfxCPUFenceAhead(c.fence, c.reference)) << std::hex << c.fence << " " << c.reference;
}

TEST(GfxCommandTable, AnExecuteAsyncRecordLaidOutByHandRunsOnTheRealDeviceAndDropsItsReferences)
{
    FormatWorker local;
    s_AsyncCalls.clear();
    s_Completions = 0;
    s_SharedDestroyed = false;
    CountingArgs* first = KESTU_NEW(CountingArgs, MemLabelIdentifier::TempJobAlloc);
    CountingArgs* second = KESTU_NEW(CountingArgs, MemLabelIdentifier::TempJobAlloc);
    first->AddRef();
    second->AddRef();
    FlaggedShared* shared = KESTU_NEW(FlaggedShared, MemLabelIdentifier::TempJobAlloc);

    GfxDeviceState state;
    state.worldMatrix.m_Data[12] = 5.0f;
    state.cubeFace = 3;
    RawExecuteAsyncRecord raw = {};
    const int32_t count = 2;
    const GfxAsyncCommandFunction function = &RecordAsyncCall;
    GfxThreadSharedObject* sharedPointer = shared;
    std::memcpy(raw.bytes + 0, &count, 4);
    std::memcpy(raw.bytes + 8, &function, 8);
    std::memcpy(raw.bytes + 16, &sharedPointer, 8);
    // Bytes 24 to 39: an empty job group handle (nothing to wait for).
    std::memcpy(raw.bytes + 40, &state, sizeof(state));
    raw.bytes[4184] = 1;

    ThreadedStreamBuffer stream(MemLabelIdentifier::GfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    WriteGfxItem(stream, int32_t(10202));
    WriteGfxItem(stream, raw);
    WriteGfxItem(stream, static_cast<GfxAsyncCommandArgs*>(first));
    WriteGfxItem(stream, static_cast<GfxAsyncCommandArgs*>(second));
    WriteGfxItem(stream, int32_t(GfxCommand::DisableScissor));
    WriteGfxItem(stream, int32_t(GfxCommand::CommandStreamEnd));
    PublishGfxStream(stream);
    local.worker.RunCommandLoop(stream);

    ASSERT_EQ(2u, s_AsyncCalls.size());
    EXPECT_EQ(first, s_AsyncCalls[0].argument);
    EXPECT_EQ(second, s_AsyncCalls[1].argument);
    for (const AsyncCall& call : s_AsyncCalls)
    {
        EXPECT_EQ(&local.recorder, call.device);
        EXPECT_EQ(static_cast<void*>(sharedPointer), call.userData);
    }
    EXPECT_EQ(2, s_Completions);
    EXPECT_TRUE(local.recorder.stored.sRGBWrite);
    EXPECT_EQ(5.0f, local.recorder.State().worldMatrix.m_Data[12]);
    EXPECT_EQ(3, local.recorder.State().cubeFace);
    // The stream stayed in step: the command after the pointers ran.
    EXPECT_EQ("DisableScissor()", local.recorder.GetLines().back());
    EXPECT_TRUE(s_SharedDestroyed);
    EXPECT_EQ(1, first->GetRefCount());
    EXPECT_EQ(1, second->GetRefCount());
    first->Release();
    second->Release();
}
