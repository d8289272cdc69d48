// Dynamic resolution: the width and height scale of dynamically scalable render surfaces, the
// set of those surfaces, and a ring of three scale records handed to the device's frame timing.
// Nothing in this program changes the scales after creation, so they stay 1.0 and no surface is
// ever rescaled; the manager still keeps the surfaces. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

struct RenderSurfaceBase;

class ScalableBufferManager
{
public:
    static constexpr int kScaleRecordCount = 3;
    // What the device's frame timing keeps with a frame.
    struct ScaleRecord
    {
        float widthScale;
        float heightScale;
        int32_t vSyncCount;
    };

    // Scales 1.0, no surfaces; the main-thread device, when there is one, is handed the first
    // scale record (SetFrameTimingUserData).
    ScalableBufferManager();
    ScalableBufferManager(const ScalableBufferManager&) = delete;
    ScalableBufferManager& operator=(const ScalableBufferManager&) = delete;

    float GetWidthScaleFactor() const { return m_WidthScale; }
    float GetHeightScaleFactor() const { return m_HeightScale; }
    // Tests only: the factors are never changed otherwise.
    void SetScaleFactorsForTesting(float widthScale, float heightScale)
    {
        m_WidthScale = widthScale;
        m_HeightScale = heightScale;
    }
    // Keeps the surface; with a scale other than 1.0 the device scales it.
    void RegisterRenderSurface(RenderSurfaceBase* surface);
    // Forgets the surface (one never registered changes nothing); with restore and a scale other
    // than 1.0 the device first brings it back to full size.
    void UnregisterRenderSurface(RenderSurfaceBase* surface, bool restore);
    bool IsRegistered(const RenderSurfaceBase* surface) const;
    size_t GetSurfaceCount() const { return m_Surfaces.size(); }
    // Fills the next record of the ring with the scales and the current quality level's vSync
    // count and returns it: a record handed out stays unchanged for two more calls.
    ScaleRecord* NextScaleRecord();

private:
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    // Ordered by address.
    dynamic_array<RenderSurfaceBase*> m_Surfaces;
    ScaleRecord m_ScaleRecords[kScaleRecordCount] = {};
    uint32_t m_NextScaleRecord = 0;
};

// The manager, made on first use; freed at engine shutdown.
ScalableBufferManager& GetScalableBufferManager();
// Makes the manager unless it exists (the device's start-up).
void EnsureScalableBufferManager();

// The current quality level's vSync count. The quality settings sit above the device layer, so
// they install it when their module loads; without it the count is 0.
typedef int32_t (*VSyncCountFunction)();
void SetScalableBufferVSyncCountFunction(VSyncCountFunction function);
