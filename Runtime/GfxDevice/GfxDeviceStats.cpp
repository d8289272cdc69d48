// The device's frame statistics operations.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/SystemInfo.h"

void GfxDevice::ResetFrameStats()
{
    m_Stats.counters = GfxDeviceStats::Counters();
    m_Stats.backEnd = GfxDeviceStats::BackEndCounters();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.gathering = 1;
    m_Stats.timerStart = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.gathering = 0;
    m_Stats.mainThreadTime += float(GetTimeSinceStartup() - m_Stats.timerStart);
}

void GfxDevice::SaveFrameStats()
{
    m_SavedStats.counters = m_Stats.counters;
    m_SavedStats.backEnd = m_Stats.backEnd;
    m_SavedStats.mainThreadTime = m_Stats.mainThreadTime;
    m_SavedStats.renderThreadTime = m_Stats.renderThreadTime;
}

void GfxDevice::RestoreFrameStats()
{
    m_Stats.counters = m_SavedStats.counters;
    m_Stats.backEnd = m_SavedStats.backEnd;
    m_Stats.mainThreadTime = m_SavedStats.mainThreadTime;
    m_Stats.renderThreadTime = m_SavedStats.renderThreadTime;
}

void GfxDevice::SyncFrameStats()
{
}

void GfxDeviceStats::AddBufferUpload(uint32_t target, uint64_t bytes)
{
    if ((target & GfxBufferDesc::kGfxBufferTargetVertex) != 0)
    {
        ++counters.vertexBufferUploads;
        counters.vertexBufferUploadBytes += bytes;
    }
    else if ((target & GfxBufferDesc::kGfxBufferTargetIndex) != 0)
    {
        ++counters.indexBufferUploads;
        counters.indexBufferUploadBytes += bytes;
    }
}
