// The threaded client's asynchronous-readback record: handed out at once, while the real
// device's record is created and driven on the render thread. The worker publishes the real
// record's status with the number of the request it belongs to (status first, then the number,
// both released); the client takes the status only when the number is its newest request's, so
// a result published for an older request never replaces the in-progress status of a newer one.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevicePools.h"

class ThreadedAsyncReadbackData : public GfxAsyncReadbackData
{
public:
    // The real device's record, created by whoever owns the device.
    GfxAsyncReadbackData* real = nullptr;
    // Counted on the main thread, one per request.
    int32_t requestCounter = 0;
    // Written by the worker: the request whose status it published last, and that status.
    std::atomic<int32_t> completedRequest{-1};
    std::atomic<int32_t> completedStatus{kStatusFailed};

    // The worker's side, after the real device ran a request or an update.
    void Publish(int32_t request)
    {
        completedStatus.store(real != nullptr ? real->status : kStatusFailed, std::memory_order_release);
        completedRequest.store(request, std::memory_order_release);
    }
    // The client's side: takes the published status when it belongs to the newest request.
    void TakePublished()
    {
        if (completedRequest.load(std::memory_order_acquire) == requestCounter)
            status = completedStatus.load(std::memory_order_acquire);
    }
};
