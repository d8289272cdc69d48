// The process-wide pools behind texture ids and compute buffer ids, and the device's default
// asynchronous-readback record.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Texture ids: the first is 11; a freed id comes back only once more than 1024 freed ids are
// waiting (first in, first out). Any thread (main and render thread): a light lock guards the
// pool.
constexpr TextureID kFirstTextureID = 11;
constexpr uint32_t kTextureIDReuseThreshold = 1024;
TextureID CreateTextureID();
// Id 0, ids the pool never handed out and ids already waiting are ignored: each id has one
// owner that gives it back.
void FreeTextureID(TextureID texture);
// Freed ids waiting for reuse.
size_t GetFreeTextureIDCount();

// Compute buffer ids: one atomic counter, the first id 1; ids are never reused.
ComputeBufferID AllocateComputeBufferID();
void FreeComputeBufferID(ComputeBufferID id);

// The device's record of an asynchronous readback. A device without readback leaves it failed.
class GfxAsyncReadbackData
{
public:
    // The status that reads as failed.
    static constexpr int32_t kStatusFailed = 0x7FFFFFFF;

    virtual ~GfxAsyncReadbackData() {}

    // A device may finish a readback on another thread (Metal's completion handlers), which
    // stores the status last: readers load it with acquire.
    int32_t LoadStatus() const { return std::atomic_ref<int32_t>(const_cast<int32_t&>(status)).load(std::memory_order_acquire); }
    void StoreStatus(int32_t value) { std::atomic_ref<int32_t>(status).store(value, std::memory_order_release); }

    int32_t status = kStatusFailed;
};
