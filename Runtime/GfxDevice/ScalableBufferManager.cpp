#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_ScalableBufferManager(MemLabelIdentifier::Manager);
VSyncCountFunction s_VSyncCountFunction = nullptr;

void DestroyScalableBufferManager(void*)
{
    s_ScalableBufferManager.Destroy<ScalableBufferManager>();
}

InitCleanupCallback s_ScalableBufferManagerNode(nullptr, &DestroyScalableBufferManager, 0);
} // namespace

ScalableBufferManager::ScalableBufferManager()
    : m_Surfaces(MemLabelIdentifier::Manager)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice()->SetFrameTimingUserData(NextScaleRecord());
}

void ScalableBufferManager::RegisterRenderSurface(RenderSurfaceBase* surface)
{
    RenderSurfaceBase** at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (at == m_Surfaces.end() || *at != surface)
        m_Surfaces.insert(at, surface);
    if ((m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDeviceCreated())
        GetGfxDevice()->SetRenderSurfaceDynamicScale(surface, m_WidthScale, m_HeightScale);
}

void ScalableBufferManager::UnregisterRenderSurface(RenderSurfaceBase* surface, bool restore)
{
    if (restore && (m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDeviceCreated())
        GetGfxDevice()->SetRenderSurfaceDynamicScale(surface, 1.0f, 1.0f);
    RenderSurfaceBase** at = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (at != m_Surfaces.end() && *at == surface)
        m_Surfaces.erase(at);
}

bool ScalableBufferManager::IsRegistered(const RenderSurfaceBase* surface) const
{
    return std::binary_search(m_Surfaces.begin(), m_Surfaces.end(), const_cast<RenderSurfaceBase*>(surface));
}

ScalableBufferManager::ScaleRecord* ScalableBufferManager::NextScaleRecord()
{
    ScaleRecord& record = m_ScaleRecords[m_NextScaleRecord];
    record.widthScale = m_WidthScale;
    record.heightScale = m_HeightScale;
    record.vSyncCount = s_VSyncCountFunction != nullptr ? s_VSyncCountFunction() : 0;
    m_NextScaleRecord = (m_NextScaleRecord + 1) % kScaleRecordCount;
    return &record;
}

ScalableBufferManager& GetScalableBufferManager()
{
    if (ScalableBufferManager* manager = s_ScalableBufferManager.Get<ScalableBufferManager>())
        return *manager;
    return *s_ScalableBufferManager.Create<ScalableBufferManager>();
}

void EnsureScalableBufferManager()
{
    GetScalableBufferManager();
}

void SetScalableBufferVSyncCountFunction(VSyncCountFunction function)
{
    s_VSyncCountFunction = function;
}
