#include "Runtime/Camera/RenderManager.h"

RenderManager& GetRenderManager()
{
    static RenderManager s_RenderManager;
    return s_RenderManager;
}

void RenderManager::RenderOffscreenCameras()
{
    ++m_OffscreenRenderCount;
}

void RenderManager::RenderCameras(int32_t displayIndex)
{
    if (displayIndex >= 0 && displayIndex < kMaxDisplays)
        ++m_OnscreenRenderCounts[displayIndex];
}

bool RenderManager::PrepareMotionVectors()
{
    // No camera is enabled in this build, so none asks for motion vectors.
    return false;
}

void RenderManager::UpdateAllCameraAspects()
{
    // No camera is registered in this build, so none has an aspect to recompute.
}

uint32_t RenderManager::GetOnscreenRenderCount(int32_t displayIndex) const
{
    return displayIndex >= 0 && displayIndex < kMaxDisplays ? m_OnscreenRenderCounts[displayIndex] : 0;
}

void RenderManager::ResetRenderCounts()
{
    m_OffscreenRenderCount = 0;
    for (uint32_t& count : m_OnscreenRenderCounts)
        count = 0;
}
