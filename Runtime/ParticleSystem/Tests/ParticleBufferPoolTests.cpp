#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <thread>
#include "Runtime/GfxDevice/GfxBufferPool.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleBufferPool.h"

namespace
{
// A recording client (without a render thread: its calls reach the back end at once) over a
// recorder standing in for the given back end.
struct ClientOver
{
    explicit ClientOver(GfxDeviceRenderer renderer) : recorder(renderer)
    {
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        client = new GfxDeviceClient(MemLabelIdentifier::GfxDevice, false, 0, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        client->SetRealDevice(&recorder);
    }
    ~ClientOver()
    {
        ParticleBufferPool::Shutdown();
        GetGfxBufferPool().Cleanup();
        client->SetRealDevice(nullptr);
        delete client;
    }
    void FrameEvent()
    {
        ParticleBufferPool::OnDeviceFrameEvent(*client, 0);
        ParticleBufferPool::OnDeviceFrameEvent(*client, 1);
    }
    GfxDeviceRecorder recorder;
    GfxDeviceClient* client = nullptr;
};
} // namespace

TEST(ParticleBufferPool, OnlyARecordingClientOfAMappingBackEndIsServed)
{
    {
        GfxDeviceRecorder direct(kGfxRendererOpenGLES3x);
        EXPECT_EQ(nullptr, ParticleBufferPool::Acquire(direct, ParticleBufferPool::kVertexKind, 100000).buffer);
        EXPECT_FALSE(ParticleBufferPool::IsEventRegistered()) << "only a serving call registers the event";
    }
    {
        ClientOver metal(kGfxRendererMetal);
        EXPECT_EQ(nullptr, ParticleBufferPool::Acquire(*metal.client, ParticleBufferPool::kVertexKind, 100000).buffer);
    }
    {
        ClientOver synchronised(kGfxRendererOpenGLES3x);
        synchronised.client->SetFrameSyncMode(1);
        EXPECT_EQ(nullptr, ParticleBufferPool::Acquire(*synchronised.client, ParticleBufferPool::kVertexKind, 100000).buffer);
    }
    // None of them grew the pool or made a buffer.
    EXPECT_EQ(0u, ParticleBufferPool::GetEntryCount(0));
    EXPECT_EQ(32768u, ParticleBufferPool::GetWantedSize(0));
    EXPECT_EQ(1u, ParticleBufferPool::GetWantedCount(0));
    // 1.5^ceil(ln(100000) / ln 1.5) = 1.5^29, rounded down.
    EXPECT_EQ(127834u, ParticleBufferPool::GrownSize(100000));
}

TEST(ParticleBufferPool, GrowsAtFrameEventsAndHandsABufferOutAgainTwoEventsLater)
{
    ClientOver gles(kGfxRendererOpenGLES3x);
    GfxDevice& device = *gles.client;
    using ParticleBufferPool::Acquire;
    const int32_t kVertex = ParticleBufferPool::kVertexKind;
    // The first call makes one unmapped buffer per pool: nothing this frame, and one more wanted.
    EXPECT_EQ(nullptr, Acquire(device, kVertex, 100).buffer);
    EXPECT_TRUE(ParticleBufferPool::IsEventRegistered());
    EXPECT_EQ(1u, ParticleBufferPool::GetEntryCount(0));
    EXPECT_EQ(1u, ParticleBufferPool::GetEntryCount(1));
    EXPECT_EQ(2u, ParticleBufferPool::GetWantedCount(0));
    // The back end's event list (the device's thread) reaches the pool.
    gles.recorder.InvokeDeviceEventCallbacks();
    EXPECT_EQ(2u, ParticleBufferPool::GetEntryCount(0));

    // Too small: the transient buffers this frame, 127,834-byte buffers from the next event on.
    EXPECT_EQ(nullptr, Acquire(device, kVertex, 100000).buffer);
    EXPECT_EQ(127834u, ParticleBufferPool::GetWantedSize(0));
    EXPECT_EQ(2u, ParticleBufferPool::GetWantedCount(0)) << "a free buffer was only too small";
    const size_t deletedBefore = gles.recorder.CountCalls("DeleteBuffer");
    gles.FrameEvent();
    EXPECT_EQ(2u, ParticleBufferPool::GetRetiredCount()) << "every entry replaced";
    EXPECT_EQ(deletedBefore, gles.recorder.CountCalls("DeleteBuffer"));
    gles.FrameEvent();
    EXPECT_EQ(0u, ParticleBufferPool::GetRetiredCount());
    EXPECT_EQ(deletedBefore + 2, gles.recorder.CountCalls("DeleteBuffer")) << "the old buffers deleted an event later";

    // Frame A takes X; frame B gets Y, and nothing more (both busy): one more buffer is wanted.
    const GeometryBufferChunk x = Acquire(device, kVertex, 100000);
    ASSERT_NE(nullptr, x.buffer);
    EXPECT_EQ(127834u, x.buffer->GetSize());
    EXPECT_NE(nullptr, x.writePointer);
    gles.FrameEvent();
    const GeometryBufferChunk y = Acquire(device, kVertex, 100000);
    ASSERT_NE(nullptr, y.buffer);
    EXPECT_NE(x.buffer, y.buffer);
    EXPECT_EQ(nullptr, Acquire(device, kVertex, 100000).buffer);
    EXPECT_EQ(3u, ParticleBufferPool::GetWantedCount(0));
    gles.FrameEvent();
    EXPECT_EQ(3u, ParticleBufferPool::GetEntryCount(0));
    // Frame C: two events after frame A, X is free again; Y is not.
    EXPECT_EQ(x.buffer, Acquire(device, kVertex, 100000).buffer);
    const GeometryBufferChunk third = Acquire(device, kVertex, 100000);
    EXPECT_NE(y.buffer, third.buffer);
    EXPECT_NE(nullptr, third.buffer) << "the appended buffer";
}

// A shut-down pool leaves its device's events and starts over on the next device it serves.
TEST(ParticleBufferPool, AfterAShutdownTheNextDeviceServedGetsTheFrameEvent)
{
    ClientOver first(kGfxRendererOpenGLES3x);
    ParticleBufferPool::Acquire(*first.client, ParticleBufferPool::kVertexKind, 100);
    ParticleBufferPool::Shutdown();
    EXPECT_FALSE(ParticleBufferPool::IsEventRegistered());
    first.recorder.InvokeDeviceEventCallbacks();
    EXPECT_EQ(0u, ParticleBufferPool::GetEntryCount(0)) << "the old device's events no longer reach the pool";

    ClientOver second(kGfxRendererOpenGLES3x);
    EXPECT_EQ(nullptr, ParticleBufferPool::Acquire(*second.client, ParticleBufferPool::kVertexKind, 100).buffer);
    EXPECT_TRUE(ParticleBufferPool::IsEventRegistered());
    second.recorder.InvokeDeviceEventCallbacks();
    EXPECT_EQ(2u, ParticleBufferPool::GetEntryCount(0));
    EXPECT_NE(nullptr, ParticleBufferPool::Acquire(*second.client, ParticleBufferPool::kVertexKind, 100).buffer) << "mapped by that event";
}

TEST(ParticleBufferPool, HandOutsBetweenFrameEventsOnAnotherThread)
{
    ClientOver gles(kGfxRendererOpenGLES3x);
    GfxDevice& device = *gles.client;
    ParticleBufferPool::Acquire(device, ParticleBufferPool::kVertexKind, 1000);
    for (int i = 0; i < 3; ++i)
        gles.FrameEvent();
    std::atomic<int> begun{0};
    std::atomic<int> attempts{0};
    std::atomic<bool> done{false};
    std::thread renderThread([&] {
        for (int frame = 0; frame < 1000; ++frame)
        {
            // Each frame's event begins once the main thread asked at least once since the last
            // one; its next requests then meet this event.
            while (attempts.load() <= frame)
                std::this_thread::yield();
            begun.fetch_add(1);
            gles.FrameEvent();
        }
        done.store(true);
    });
    // A buffer comes free at the second event after the one that began its frame's end.
    std::map<GfxBuffer*, int> lastHandedAt;
    int handOuts = 0;
    bool reusedTooEarly = false;
    while (!done.load())
    {
        const int before = begun.load();
        const GeometryBufferChunk chunk = ParticleBufferPool::Acquire(device, ParticleBufferPool::kVertexKind, 1000);
        const int after = begun.load();
        attempts.fetch_add(1);
        if (chunk.buffer == nullptr)
            continue;
        ++handOuts;
        auto found = lastHandedAt.find(chunk.buffer);
        if (found != lastHandedAt.end() && after < found->second + 1)
            reusedTooEarly = true;
        lastHandedAt[chunk.buffer] = before;
    }
    renderThread.join();
    EXPECT_FALSE(reusedTooEarly);
    EXPECT_GT(handOuts, 0);
    EXPECT_LE(ParticleBufferPool::GetEntryCount(0), size_t(ParticleBufferPool::kMaxWantedCount));
}

TEST(ParticleBufferPool, ShutdownEndsTheMappingsAndReturnsTheBuffers)
{
    ClientOver gles(kGfxRendererOpenGLES3x);
    GfxDevice& device = *gles.client;
    ParticleBufferPool::Acquire(device, ParticleBufferPool::kVertexKind, 100);
    gles.FrameEvent();
    // Bigger buffers wanted: two retired when the shutdown comes.
    ParticleBufferPool::Acquire(device, ParticleBufferPool::kVertexKind, 100000);
    gles.FrameEvent();
    ASSERT_EQ(2u, ParticleBufferPool::GetRetiredCount());
    const size_t pooled = ParticleBufferPool::GetEntryCount(0) + ParticleBufferPool::GetEntryCount(1);
    const size_t idleBefore = GetGfxBufferPool().GetIdleCount();
    gles.recorder.ClearLines();
    ParticleBufferPool::Shutdown();
    // The replacements and the index buffer were mapped; the shutdown's event ends them.
    EXPECT_EQ(pooled, gles.recorder.CountCalls("EndBufferWrite"));
    EXPECT_EQ(0u, gles.recorder.CountCalls("BeginBufferWrite"));
    EXPECT_EQ(idleBefore + pooled, GetGfxBufferPool().GetIdleCount()) << "the retired ones were deleted by the event first";
    EXPECT_EQ(0u, ParticleBufferPool::GetEntryCount(0));
    EXPECT_EQ(0u, ParticleBufferPool::GetEntryCount(1));
    EXPECT_EQ(0u, ParticleBufferPool::GetRetiredCount());
}
