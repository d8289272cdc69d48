// The one manager of the enabled reflection probes: the queued run-time updates of their
// textures, the working texture sets lent to those updates, the hidden camera that renders the
// faces, and the per-frame arrays that culling and the render loops read (one box and one data
// record per cube probe) with the default reflection block built from the scene's default
// reflection texture. Scripts hear when a probe comes and goes.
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

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;
struct ProbeTextureSet;

// What performs the GPU work of an update: the camera side's face renderer, convolution and
// cube blend by default; tests record the calls instead.
class IReflectionProbeRenderer
{
public:
    virtual void RenderFaces(ProbeTextureSet& set, ReflectionProbe& probe, uint32_t faceMask, bool useOcclusionCulling) = 0;
    virtual void Convolve(ProbeTextureSet& set, uint32_t faceMask, int32_t firstMip, int32_t mipCount, bool last) = 0;
    virtual void Blend(RenderTexture* source, RenderTexture* source2, RenderTexture* destination, float factor) = 0;

protected:
    ~IReflectionProbeRenderer() = default;
};

// Step kinds: render faces, convolve the first mip level, convolve the rest and finish, and a
// whole update.
enum ProbeUpdateStepKind : int32_t
{
    kProbeStepRenderFaces = 0,
    kProbeStepConvolveFirstMip = 1,
    kProbeStepConvolveRemainingMips = 2,
    kProbeStepWholeUpdate = 3,
};

constexpr uint32_t kProbeAllFaces = 63;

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

    // Appends the probe of the ID to the enabled probes and tells scripts (event 0).
    void Add(int32_t instanceID);
    // Tells scripts (event 1), drops the probe, its records and its queued steps, and takes back
    // a set it borrowed.
    void Remove(int32_t instanceID);
    bool IsEnabledProbe(const ReflectionProbe* probe) const;
    // Queues one step of an enabled probe; refused with a warning while steps execute.
    void ScheduleStep(int32_t kind, ReflectionProbe* probe, uint32_t faceMask);
    // Queues the steps of an update by the slicing; returns the probe's render id.
    int32_t ScheduleRealtimeUpdate(ReflectionProbe* probe, int32_t slicing, int32_t targetTextureID, bool force);
    // The probe's records at the index (-1 does nothing).
    void UpdateProbeData(ReflectionProbe& probe, int64_t index);
    // A cube probe's record takes the texture (the black cube for none).
    void UpdateProbeTexture(ReflectionProbe& probe, const Texture* texture);
    // A free set of the probe's key, else a new one, lent to the probe.
    ProbeTextureSet* AcquireTextureSet(ReflectionProbe& probe);
    // The probe's lent set, if any, is marked free and the probe lets go of it.
    void ReturnTextureSet(ReflectionProbe& probe);
    // The 128-bit key of the sets an update of the probe can use.
    Hash128 ComputeTextureSetKey(const ReflectionProbe& probe) const;
    const dynamic_array<ProbeTextureSet*>& GetTextureSets() const { return m_TextureSetCache; }
    // The hidden camera the faces are rendered with, made on first use.
    Camera* GetProbeCamera();
    // Null restores the camera side's renderer.
    void SetProbeRenderer(IReflectionProbeRenderer* renderer);
    const dynamic_array<ProbeUpdateStep>& GetImmediateSteps() const { return m_ImmediateSteps; }
    const dynamic_array<ProbeUpdateStep>& GetSlicedSteps() const { return m_SlicedSteps; }
    bool IsSchedulingAllowed() const { return m_SchedulingAllowed; }

    // The scene's default reflection (a texture's instance ID, 0 for none) and its intensity;
    // rebuilds the arrays.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    // The per-probe arrays and the default block built again, under the lock.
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
    // What one enabled probe gives the frame's arrays (RebuildProbeData builds them again).
    void AppendProbeRecord(const ProbeBox& box, const ReflectionProbeData& data);
    // Held by whoever reads the arrays from a job.
    Mutex& GetLock() { return m_Lock; }

private:
    void ExecuteStep(const ProbeUpdateStep& step);
    void RenderFaces(ReflectionProbe& probe, uint32_t faceMask);
    void FinishUpdate(ReflectionProbe& probe);
    ProbeTextureSet& TextureSetOf(ReflectionProbe& probe);
    IReflectionProbeRenderer& Renderer();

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
    IReflectionProbeRenderer* m_Renderer;
};

// Start-up (the render settings' class start-up) and shutdown of the one manager.
void InitializeReflectionProbes();
void CleanupReflectionProbes();
// Null outside their life.
ReflectionProbes* GetReflectionProbes();

// The built-in runtime reflection system's tick: the manager's update (false without one).
bool BuiltinRuntimeReflectionSystemUpdate();
void RegisterReflectionProbesBindings();
