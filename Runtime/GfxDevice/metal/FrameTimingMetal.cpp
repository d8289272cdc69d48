#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <cstring>
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/DateTime.h"

bool IsFrameTimingStatsEnabledMetal()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->enableFrameTimingStats;
}

uint64_t FrameTimingManagerMetal::NowTicks()
{
    return uint64_t(DateTime::Now().ticks - DateTime::kUnixEpochTicks);
}

void FrameTimingManagerMetal::BeginFrame()
{
    MutexLockScope lock(m_Mutex);
    m_Records[m_Current].cpuFrameStart = NowTicks();
}

void FrameTimingManagerMetal::EndFrame()
{
    MutexLockScope lock(m_Mutex);
    FrameRecord& record = m_Records[m_Current];
    record.cpuFrameEnd = NowTicks();
    if (record.gpuTimeAccumulator != 0.0)
    {
        record.gpuFrameTime = record.gpuTimeAccumulator;
        record.gpuTimeAccumulator = 0.0;
    }
}

void FrameTimingManagerMetal::AddGpuTime(double seconds)
{
    MutexLockScope lock(m_Mutex);
    m_Records[m_Current].gpuTimeAccumulator += seconds;
}

void FrameTimingManagerMetal::PresentFrame()
{
    MutexLockScope lock(m_Mutex);
    m_Current = (m_Current + 1) % 3;
    m_Records[m_Current].presentTime = NowTicks();
    // Each new frame carries the scale record given last.
    m_Records[m_Current].userData = m_LastUserData;
}

void FrameTimingManagerMetal::SetUserData(const void* data)
{
    MutexLockScope lock(m_Mutex);
    m_Records[m_Current].userData = data;
    m_LastUserData = data;
}

void FrameTimingManagerMetal::CaptureTimings()
{
    MutexLockScope lock(m_Mutex);
    m_CapturedCount = 0;
    for (uint32_t back = 1; back <= 2; ++back)
    {
        const FrameRecord& record = m_Records[(m_Current + 3 - back) % 3];
        if (record.userData == nullptr)
            break;
        FrameTiming& timing = m_Captured[m_CapturedCount++];
        timing.presentTime = record.presentTime;
        timing.cpuFrameTime = double(int64_t(record.cpuFrameEnd - record.cpuFrameStart)) / 10000.0;
        timing.cpuFrameEnd = record.cpuFrameEnd;
        timing.gpuFrameTime = record.gpuFrameTime * 1000.0;
        // The record's words: width scale, height scale, sync interval.
        uint32_t words[3];
        std::memcpy(words, record.userData, sizeof(words));
        std::memcpy(&timing.heightScale, &words[1], 4);
        std::memcpy(&timing.widthScale, &words[0], 4);
        timing.syncInterval = words[2];
    }
}

FrameTimingManagerMetal::FrameRecord FrameTimingManagerMetal::GetRecord(uint32_t index)
{
    MutexLockScope lock(m_Mutex);
    return m_Records[index % 3];
}

uint32_t FrameTimingManagerMetal::GetCurrentIndex()
{
    MutexLockScope lock(m_Mutex);
    return m_Current;
}

float FrameTimingManagerMetal::GetRefreshRate()
{
    const int32_t rate = GetMainDisplayRefreshRate();
    return rate > 0 ? float(rate) : 60.0f;
}
