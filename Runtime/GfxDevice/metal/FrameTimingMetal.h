// The Metal device's frame timings: a ring of three frames, each with its CPU start, present
// and CPU end stamps (100-nanosecond ticks since 1970), the GPU time its command buffers took
// (summed by their completion handlers) and the dynamic-resolution record it carries. Every
// field is touched under the base's mutex: the device thread stamps, Metal's completion threads
// add GPU time.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceStats.h"

class FrameTimingManagerMetal : public FrameTimingManager
{
public:
    struct FrameRecord
    {
        uint64_t cpuFrameStart = 0;
        uint64_t presentTime = 0;
        uint64_t cpuFrameEnd = 0;
        double gpuFrameTime = 0.0;
        double gpuTimeAccumulator = 0.0;
        const void* userData = nullptr;
    };

    // The records before the current one and the one before that, newest first, each while it
    // holds user data (the first without ends the capture).
    void CaptureTimings() override;
    void UpdateTimings() override { CaptureTimings(); }
    // The main display's rate, 60 without a main display.
    float GetRefreshRate() override;

    // Device frame steps (the first three only while the player's frame timing stats are on).
    void BeginFrame();
    void EndFrame();
    void AddGpuTime(double seconds);
    // The ring advances: the new current record gets its present time and the user data given
    // last; the rest stays.
    void PresentFrame();
    // The dynamic-resolution scale record (height, width, sync interval words) of the current frame.
    void SetUserData(const void* data);

    FrameRecord GetRecord(uint32_t index);
    uint32_t GetCurrentIndex();
    // Now in 100-nanosecond ticks since 1970.
    static uint64_t NowTicks();

private:
    FrameRecord m_Records[3];
    uint32_t m_Current = 0;
    const void* m_LastUserData = nullptr;
};

// Whether the player settings ask for frame timing stats.
bool IsFrameTimingStatsEnabledMetal();
