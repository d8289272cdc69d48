// The one manager of the enabled reflection probes: the queued run-time updates of their
// textures, the working texture sets lent to those updates, and the per-frame arrays that
// culling and the render loops read (one box and one data record per cube probe) with the
// default reflection block built from the scene's default reflection texture. No probe
// component class is registered in this system, so the probe list stays empty and the frame
// carries only the default block.
//
// Main thread; the arrays are rebuilt under the manager's lock.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Hash128.h"

class ReflectionProbe;
class RenderTexture;
class Texture;

// Step kinds: render faces, convolve the first mip level, convolve the rest and finish, and a
// whole update.
enum ProbeUpdateStepKind : int32_t
{
    kProbeStepRenderFaces = 0,
    kProbeStepConvolveFirstMip = 1,
    kProbeStepConvolveRemainingMips = 2,
    kProbeStepWholeUpdate = 3,
};

struct ProbeUpdateStep
{
    ReflectionProbe* probe = nullptr;
    uint32_t faceMask = 63; // bit i: cube face i
    int32_t kind = kProbeStepWholeUpdate;
};

// A pair of working render textures an update borrows from the cache.
struct ProbeTextureSet
{
    Hash128 key;
    bool free = false;
    RenderTexture* faces = nullptr;
    RenderTexture* convolution = nullptr;
    bool ownsTextures = true;
};

struct ProbeBox
{
    Vector3f center;
    Vector3f extents;
};

struct ReflectionProbeData
{
    TextureID textureID = 0;
    Vector4f decodeValues;
    Vector3f boxOffset;
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld;
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    uint8_t boxProjection = 0;
    uint8_t anchored = 0;
    int32_t probeInstanceID = 0;
    int64_t sceneHandle = 0;
    uint32_t cullingMask = 0;
};

struct DefaultReflectionData
{
    Vector3f center;
    Vector3f extents;
    TextureID textureID = 0;
    Vector4f decodeValues;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    // The scene's default reflection (a texture's instance ID, 0 for none) and its intensity;
    // rebuilds the arrays.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    // Empties the per-probe arrays and rebuilds the default block, under the lock.
    void RebuildProbeData();
    // The frame's tick: the arrays rebuilt, then the queued steps while the current quality
    // level allows real-time probes. True when a sliced update finished this frame.
    bool Update();
    // Removes the free texture sets from the cache.
    void ReleaseUnusedTextureSets(bool destroyTextures);

    // The default texture, or the built-in black cube (isFallback set) when it resolves to none.
    Texture* GetDefaultReflectionTexture(bool& isFallback) const;
    // The texture's decode values at the default intensity.
    Vector4f GetDefaultReflectionDecodeValues(const Texture* texture) const;
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }

    const dynamic_array<ProbeBox>& GetProbeBoxes() const { return m_ProbeBoxes; }
    const dynamic_array<ReflectionProbeData>& GetProbeData() const { return m_ProbeData; }
    // The two identical records of the default block.
    const DefaultReflectionData* GetDefaultReflectionData() const { return m_DefaultReflection; }
    const dynamic_array<ReflectionProbe*>& GetEnabledProbes() const { return m_EnabledProbes; }
    // What one enabled probe gives the frame's arrays (RebuildProbeData empties them again).
    void AppendProbeRecord(const ProbeBox& box, const ReflectionProbeData& data);
    // Held by whoever reads the arrays from a job.
    Mutex& GetLock() { return m_Lock; }

private:
    int32_t m_DefaultReflectionTexture;
    float m_DefaultReflectionIntensity;
    int32_t m_ProbeCamera;
    dynamic_array<ReflectionProbe*> m_EnabledProbes;
    int32_t m_RealtimeSetting;
    bool m_SchedulingAllowed;
    dynamic_array<ProbeTextureSet*> m_TextureSetCache;
    dynamic_array<ProbeUpdateStep> m_ImmediateSteps;
    dynamic_array<ProbeUpdateStep> m_SlicedSteps; // first in, first out
    dynamic_array<ProbeBox> m_ProbeBoxes;
    dynamic_array<ReflectionProbeData> m_ProbeData;
    DefaultReflectionData m_DefaultReflection[2];
    Mutex m_Lock;
};

// Start-up (the render settings' class start-up) and shutdown of the one manager.
void InitializeReflectionProbes();
void CleanupReflectionProbes();
// Null outside their life.
ReflectionProbes* GetReflectionProbes();

// The limits of a probe's (and the default reflection's) cube resolution.
constexpr int32_t GetMinReflectionProbeResolution()
{
    return 16;
}
constexpr int32_t GetMaxReflectionProbeResolution()
{
    return 2048;
}

// The built-in runtime reflection system's tick: the manager's update (false without one).
bool BuiltinRuntimeReflectionSystemUpdate();
void RegisterReflectionProbesBindings();
