#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleBufferPool.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxBufferPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
struct PooledBufferEntry
{
    GfxBuffer* buffer = nullptr;
    void* mappedData = nullptr;
    uint8_t inUse[2] = {0, 0};
};

constexpr uint64_t kInitialSize[2] = {32768, 8192};
constexpr uint32_t kUsage[2] = {GfxBufferDesc::kGfxBufferTargetVertex, GfxBufferDesc::kGfxBufferTargetIndex};

struct PoolState
{
    dynamic_array<PooledBufferEntry> entries[2] = {dynamic_array<PooledBufferEntry>(MemLabelIdentifier::Particles),
        dynamic_array<PooledBufferEntry>(MemLabelIdentifier::Particles)};
    uint64_t wantedSize[2] = {kInitialSize[0], kInitialSize[1]};
    uint64_t wantedCount[2] = {1, 1};
    dynamic_array<GfxBuffer*> retired{MemLabelIdentifier::Particles};
    GfxDevice* device = nullptr;
    std::atomic<int32_t> handOutParity{0};
    // Starts on the other parity: a frame's buffers come free at the second event after it.
    int32_t releaseParity = 1;
    std::atomic<uint8_t> swapPending{0};
    uint8_t shuttingDown = 0;
    uint8_t forceRecreate = 0;
    std::atomic<uint8_t> callbackRegistered{0};
    // The device whose event list holds the frame event.
    GfxDevice* eventDevice = nullptr;
    // Set once the entries exist: the frame event grows them on the device's thread, so a
    // hand-out never reads the entry arrays outside the lock.
    std::atomic<uint8_t> initialized{0};
    std::shared_mutex lock;
};

PoolState& State()
{
    static PoolState state;
    return state;
}

// The renderer types whose frame buffers are scratch memory handed out per mapping.
bool HandsOutScratchChunks(int32_t renderer)
{
    return renderer == 13 || renderer == 16 || renderer == 18 || renderer == 21 || renderer == 22 || renderer == 23;
}

bool Serves(GfxDevice& device)
{
    if (!device.IsThreadedClient() || HandsOutScratchChunks(int32_t(device.GetRenderer())))
        return false;
    return static_cast<GfxDeviceClient&>(device).GetFrameSyncMode() == 0;
}

void ShutdownPool()
{
    ParticleBufferPool::Shutdown();
}
} // namespace

namespace ParticleBufferPool
{
uint64_t GrownSize(uint64_t bytes)
{
    if (bytes <= 1)
        return 1;
    const double power = std::ceil(std::log(double(bytes)) / 0.40546509);
    return uint64_t(std::pow(1.5, power));
}

GeometryBufferChunk Acquire(GfxDevice& device, int32_t kind, uint64_t bytes)
{
    PoolState& s = State();
    GeometryBufferChunk chunk;
    if (!Serves(device))
        return chunk;
    // The frame event runs on the device's thread: the back end's list.
    if (s.callbackRegistered.exchange(1) == 0)
    {
        GfxDevice* real = static_cast<GfxDeviceClient&>(device).GetRealDevice();
        s.eventDevice = real != nullptr ? real : &device;
        AddDeviceEventCallback(*s.eventDevice, &OnDeviceFrameEvent);
    }
    if (s.initialized.load(std::memory_order_acquire) == 0)
        Initialize(device);
    // The swap marks the parity; the parity is read only after it, under the read lock, so that a
    // buffer is never marked for a parity the frame event is already releasing.
    // A hand-out that takes the lock after phase 0 flipped the parity waits for phase 1 to end:
    // the frame event then owns the entries alone.
    std::shared_lock<std::shared_mutex> hold(s.lock, std::defer_lock);
    for (;;)
    {
        while (s.swapPending.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
        hold.lock();
        if (s.swapPending.load(std::memory_order_acquire) == 0)
            break;
        hold.unlock();
    }
    const int32_t parity = s.handOutParity.load(std::memory_order_acquire);
    const int32_t p = kind == kVertexKind ? 0 : 1;
    dynamic_array<PooledBufferEntry>& pool = s.entries[p];
    bool freeButSmall = false;
    for (PooledBufferEntry& entry : pool)
    {
        // Marked for either parity: the device may still draw from it.
        if (entry.inUse[0] != 0 || entry.inUse[1] != 0 || entry.mappedData == nullptr)
            continue;
        if (entry.buffer->GetSize() < bytes)
        {
            freeButSmall = true;
            continue;
        }
        entry.inUse[parity] = 1;
        chunk.buffer = entry.buffer;
        chunk.owned = true;
        chunk.writePointer = entry.mappedData;
        return chunk;
    }
    // Growth is read at the frame event (under the write lock); these words are the main thread's.
    if (!freeButSmall)
        s.wantedCount[p] = std::min(s.wantedCount[p] + 1, kMaxWantedCount);
    if (!pool.empty() && pool[0].buffer->GetSize() < bytes && bytes <= kMaxWantedSize)
        s.wantedSize[p] = std::max(s.wantedSize[p], std::min(GrownSize(bytes), kMaxWantedSize));
    return chunk;
}

void OnDeviceFrameEvent(GfxDevice& device, int32_t phase)
{
    PoolState& s = State();
    if (phase == 0)
    {
        s.swapPending.store(1, std::memory_order_release);
        // Under the write lock: a hand-out in progress marks the parity it read.
        std::unique_lock<std::shared_mutex> hold(s.lock);
        s.handOutParity.store(s.handOutParity.load() ^ 1, std::memory_order_release);
        return;
    }
    if (phase != 1)
        return;
    WaitForRenderJobs();
    for (GfxBuffer* buffer : s.retired)
        device.DeleteBuffer(buffer);
    s.retired.clear();
    for (int32_t p = 0; p < 2; ++p)
    {
        dynamic_array<PooledBufferEntry>& pool = s.entries[p];
        if (pool.empty() || (pool[0].buffer->GetSize() >= s.wantedSize[p] && s.forceRecreate == 0))
            continue;
        std::unique_lock<std::shared_mutex> hold(s.lock);
        for (PooledBufferEntry& entry : pool)
        {
            s.retired.push_back(entry.buffer);
            if (entry.mappedData != nullptr && entry.inUse[s.releaseParity] == 0)
                device.EndBufferWrite(entry.buffer, 0);
            entry.buffer = GetGfxBufferPool().GetBuffer(device, s.wantedSize[p], kUsage[p], 0);
            entry.mappedData = nullptr;
        }
    }
    s.forceRecreate = 0;
    for (int32_t p = 0; p < 2; ++p)
    {
        dynamic_array<PooledBufferEntry>& pool = s.entries[p];
        if (pool.empty() || pool.size() >= s.wantedCount[p])
            continue;
        std::unique_lock<std::shared_mutex> hold(s.lock);
        while (pool.size() < s.wantedCount[p])
        {
            PooledBufferEntry entry;
            entry.buffer = GetGfxBufferPool().GetBuffer(device, s.wantedSize[p], kUsage[p], 0);
            pool.push_back(entry);
        }
    }
    {
        std::shared_lock<std::shared_mutex> hold(s.lock);
        for (int32_t p = 0; p < 2; ++p)
            for (PooledBufferEntry& entry : s.entries[p])
            {
                if (entry.buffer == nullptr)
                    continue;
                if (s.shuttingDown != 0)
                {
                    if (entry.mappedData != nullptr && entry.inUse[s.releaseParity] == 0)
                        device.EndBufferWrite(entry.buffer, 0);
                    entry.mappedData = nullptr;
                }
                else if (entry.inUse[s.releaseParity] != 0 || entry.mappedData == nullptr)
                {
                    if (entry.mappedData != nullptr)
                        device.EndBufferWrite(entry.buffer, 0);
                    entry.mappedData = device.BeginBufferWrite(entry.buffer, 0, entry.buffer->GetSize());
                    entry.inUse[s.releaseParity] = 0;
                }
            }
    }
    s.releaseParity ^= 1;
    s.shuttingDown = 0;
    s.swapPending.store(0, std::memory_order_release);
}

void Initialize(GfxDevice& device)
{
    PoolState& s = State();
    std::unique_lock<std::shared_mutex> hold(s.lock);
    if (!s.entries[0].empty())
        return;
    s.device = &device;
    for (int32_t p = 0; p < 2; ++p)
    {
        s.entries[p].resize_initialized(1, PooledBufferEntry());
        s.wantedSize[p] = kInitialSize[p];
        s.wantedCount[p] = 1;
        s.entries[p][0].buffer = GetGfxBufferPool().GetBuffer(device, kInitialSize[p], kUsage[p], 0);
    }
    CallbackArray<>& cleanup = GlobalCallbacks::Get().beforePlayerCleanup;
    if (!cleanup.IsRegistered(&ShutdownPool))
        cleanup.Register(&ShutdownPool);
    s.initialized.store(1, std::memory_order_release);
}

void Shutdown()
{
    PoolState& s = State();
    if (s.entries[0].empty() || s.device == nullptr)
        return;
    GfxDevice& device = *s.device;
    {
        std::unique_lock<std::shared_mutex> hold(s.lock);
        s.shuttingDown = 1;
    }
    // The event ends every mapping on the device's thread.
    OnDeviceFrameEvent(device, 0);
    OnDeviceFrameEvent(device, 1);
    device.WaitOnCPUFence(device.InsertCPUFence());
    std::unique_lock<std::shared_mutex> hold(s.lock);
    for (GfxBuffer* buffer : s.retired)
        GetGfxBufferPool().ReleaseBuffer(device, buffer);
    for (int32_t p = 0; p < 2; ++p)
    {
        for (PooledBufferEntry& entry : s.entries[p])
            if (entry.buffer != nullptr)
                GetGfxBufferPool().ReleaseBuffer(device, entry.buffer);
        s.entries[p].free_storage();
        s.wantedSize[p] = kInitialSize[p];
        s.wantedCount[p] = 1;
    }
    s.retired.free_storage();
    // A device that outlives the pool stops calling it; the next hand-out registers again.
    if (s.eventDevice != nullptr)
        RemoveDeviceEventCallback(*s.eventDevice, &OnDeviceFrameEvent);
    s.eventDevice = nullptr;
    s.callbackRegistered.store(0);
    s.device = nullptr;
    s.handOutParity.store(0, std::memory_order_release);
    s.releaseParity = 1;
    s.initialized.store(0, std::memory_order_release);
}

size_t GetEntryCount(int32_t pool)
{
    return State().entries[pool & 1].size();
}

uint64_t GetWantedSize(int32_t pool)
{
    return State().wantedSize[pool & 1];
}

uint64_t GetWantedCount(int32_t pool)
{
    return State().wantedCount[pool & 1];
}

size_t GetRetiredCount()
{
    return State().retired.size();
}

bool IsEventRegistered()
{
    return State().callbackRegistered.load() != 0;
}
} // namespace ParticleBufferPool
