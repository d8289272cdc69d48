#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/ReflectionProbeRendering.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;

void OnActiveSceneChanged(Scene*, Scene*)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->ReleaseUnusedTextureSets(true);
}

// Scripts hear of the new default texture (null wrapper when there is none).
void InvokeSetDefaultReflection(int32_t textureInstanceID)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().reflectionProbeCallSetDefaultReflection;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(GetScriptingWrapperForInstanceID(textureInstanceID));
    ScriptingExceptionPtr exception = nullptr; // logged by the invocation
    invocation.Invoke(&exception);
}

// Scripts hear of a probe added (0) or removed (1).
void InvokeReflectionProbeEvent(ReflectionProbe& probe, int32_t event)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().reflectionProbeCallReflectionProbeEvent;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(&probe));
    invocation.Arguments().AddEnum(event);
    ScriptingExceptionPtr exception = nullptr; // logged by the invocation
    invocation.Invoke(&exception);
}

// The camera side's face renderer, convolution and cube blend.
class CameraProbeRenderer final : public IReflectionProbeRenderer
{
public:
    void RenderFaces(ProbeTextureSet& set, ReflectionProbe& probe, uint32_t faceMask, bool useOcclusionCulling) override
    {
        RenderProbeFaces(set, &probe, faceMask, useOcclusionCulling);
    }
    void Convolve(ProbeTextureSet& set, uint32_t faceMask, int32_t firstMip, int32_t mipCount, bool last) override
    {
        ConvolveProbeTexture(set, 0, faceMask, firstMip, mipCount, last);
    }
    void Blend(RenderTexture* source, RenderTexture* source2, RenderTexture* destination, float factor) override
    {
        BlendCubemap(source, source2, destination, factor);
    }
};

CameraProbeRenderer s_CameraProbeRenderer;

constexpr uint32_t kProbeCameraHideFlags = 61;
constexpr int32_t kProbeCameraType = 16;

int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? int32_t(time->GetFrameCount()) : 0;
}

int32_t ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_ReflectionBounces : 1;
}

bool BuiltinRuntimeReflectionSystem_BuiltinUpdate()
{
    return BuiltinRuntimeReflectionSystemUpdate();
}
} // namespace

ReflectionProbes::ReflectionProbes()
    : m_DefaultReflectionTexture(0)
    , m_DefaultReflectionIntensity(1.0f)
    , m_ProbeCamera(0)
    , m_EnabledProbes(MemLabelIdentifier::DynamicArray)
    , m_RealtimeSetting(-1)
    , m_SchedulingAllowed(true)
    , m_TextureSetCache(MemLabelIdentifier::DynamicArray)
    , m_ImmediateSteps(MemLabelIdentifier::DynamicArray)
    , m_SlicedSteps(MemLabelIdentifier::DynamicArray)
    , m_ProbeBoxes(MemLabelIdentifier::DynamicArray)
    , m_ProbeData(MemLabelIdentifier::DynamicArray)
    , m_DefaultReflection{}
    , m_Renderer(nullptr)
{
}

ReflectionProbes::~ReflectionProbes()
{
    // The cache owns the sets, lent or not; their textures are objects the registry frees.
    for (ReflectionProbe* probe : m_EnabledProbes)
        probe->SetTextureSet(nullptr);
    for (ProbeTextureSet* set : m_TextureSetCache)
        set->free = true;
    ReleaseUnusedTextureSets(false);
}

IReflectionProbeRenderer& ReflectionProbes::Renderer()
{
    return m_Renderer != nullptr ? *m_Renderer : s_CameraProbeRenderer;
}

void ReflectionProbes::SetProbeRenderer(IReflectionProbeRenderer* renderer)
{
    m_Renderer = renderer;
}

void ReflectionProbes::Add(int32_t instanceID)
{
    ReflectionProbe* probe = ResolveReference<ReflectionProbe>(instanceID);
    if (probe == nullptr)
        return;
    m_EnabledProbes.push_back(probe);
    InvokeReflectionProbeEvent(*probe, 0);
}

void ReflectionProbes::Remove(int32_t instanceID)
{
    ReflectionProbe* probe = ResolveReference<ReflectionProbe>(instanceID);
    if (probe == nullptr)
        return;
    InvokeReflectionProbeEvent(*probe, 1);
    probe->SetDataIndex(-1);
    for (size_t i = 0; i < m_EnabledProbes.size(); ++i)
    {
        if (m_EnabledProbes[i] == probe)
        {
            m_EnabledProbes[i] = m_EnabledProbes.back();
            m_EnabledProbes.pop_back();
            break;
        }
    }
    const auto ofProbe = [probe](const ProbeUpdateStep& step) { return step.probe == probe; };
    m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(), ofProbe), m_ImmediateSteps.end());
    m_SlicedSteps.erase(std::remove_if(m_SlicedSteps.begin(), m_SlicedSteps.end(), ofProbe), m_SlicedSteps.end());
    ReturnTextureSet(*probe);
}

bool ReflectionProbes::IsEnabledProbe(const ReflectionProbe* probe) const
{
    return std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), probe) != m_EnabledProbes.end();
}

void ReflectionProbes::ScheduleStep(int32_t kind, ReflectionProbe* probe, uint32_t faceMask)
{
    if (probe == nullptr || !IsEnabledProbe(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, probe->GetInstanceID(),
            "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.", probe->GetName());
        return;
    }
    ProbeUpdateStep step;
    step.probe = probe;
    step.faceMask = faceMask;
    step.kind = kind;
    if (kind == kProbeStepWholeUpdate)
    {
        const bool queued = std::any_of(m_ImmediateSteps.begin(), m_ImmediateSteps.end(),
            [probe](const ProbeUpdateStep& s) { return s.probe == probe && s.kind == kProbeStepWholeUpdate; });
        if (!queued)
            m_ImmediateSteps.push_back(step);
        probe->SetUpdateInFlight(true);
        return;
    }
    m_SlicedSteps.push_back(step);
}

int32_t ReflectionProbes::ScheduleRealtimeUpdate(ReflectionProbe* probe, int32_t slicing, int32_t targetTextureID, bool force)
{
    if (probe == nullptr)
        return -1;
    if (!IsEnabledProbe(probe))
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, probe->GetInstanceID(),
            "Attempting to update a disabled Reflection Probe. Action will be ignored.");
    if (probe->IsUpdateInFlight() && !force)
        return probe->GetRenderID();
    probe->SetUpdateInFlight(false);
    ReturnTextureSet(*probe);
    probe->SetTargetTextureID(targetTextureID);
    probe->SetSettingsDirty(true);
    if (slicing == kReflectionProbeWholeUpdateOneFrame)
        ScheduleStep(kProbeStepWholeUpdate, probe, kProbeAllFaces);
    else
    {
        if (slicing == kReflectionProbeOneFacePerFrame)
            for (int face = 0; face < 6; ++face)
                ScheduleStep(kProbeStepRenderFaces, probe, 1u << face);
        else
            ScheduleStep(kProbeStepRenderFaces, probe, kProbeAllFaces);
        ScheduleStep(kProbeStepConvolveFirstMip, probe, kProbeAllFaces);
        ScheduleStep(kProbeStepConvolveRemainingMips, probe, kProbeAllFaces);
        probe->SetUpdateInFlight(true);
    }
    probe->SetRenderID(CurrentFrame());
    return probe->GetRenderID();
}

bool ReflectionProbes::Update()
{
    for (size_t i = 0; i < m_EnabledProbes.size(); ++i)
    {
        ReflectionProbe* probe = m_EnabledProbes[i];
        if (probe->m_Mode == kReflectionProbeModeRealtime && probe->m_RefreshMode == kReflectionProbeRefreshEveryFrame)
            ScheduleRealtimeUpdate(probe, probe->m_TimeSlicingMode, 0, false);
    }
    RebuildProbeData();

    const bool realtime = GetQualitySettings().GetCurrent().realtimeReflectionProbes;
    m_RealtimeSetting = realtime ? 1 : 0;
    if (!realtime)
        return false;
    m_SchedulingAllowed = false;
    // Without a GI module there is nothing to converge: OnLoad probes render at once.
    const IEnlighten* gi = GetGIModule();
    const bool converged = gi == nullptr || gi->IsConverged();
    for (size_t i = 0; i < m_ImmediateSteps.size();)
    {
        const ProbeUpdateStep step = m_ImmediateSteps[i];
        if (!converged && step.probe->m_RefreshMode == kReflectionProbeRefreshOnLoad)
        {
            ++i;
            continue;
        }
        m_ImmediateSteps.erase(m_ImmediateSteps.begin() + i);
        ExecuteStep(step);
        if (IsGfxDeviceCreated())
            GetGfxDevice()->Flush();
    }
    bool finished = false;
    if (!m_SlicedSteps.empty())
    {
        const ProbeUpdateStep step = m_SlicedSteps.front();
        m_SlicedSteps.erase(m_SlicedSteps.begin());
        ExecuteStep(step);
        finished = step.kind == kProbeStepConvolveRemainingMips;
    }
    m_SchedulingAllowed = true;
    return finished;
}

ProbeTextureSet& ReflectionProbes::TextureSetOf(ReflectionProbe& probe)
{
    if (probe.GetTextureSet() == nullptr)
        probe.SetTextureSet(AcquireTextureSet(probe));
    return *probe.GetTextureSet();
}

void ReflectionProbes::RenderFaces(ReflectionProbe& probe, uint32_t faceMask)
{
    // One bounce: the faces show no probe reflections, so every probe's record shows black.
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
        for (ReflectionProbe* other : m_EnabledProbes)
            if (other->m_Type == kReflectionProbeTypeCube && other->GetDataIndex() != -1)
                UpdateProbeTexture(*other, nullptr);
    Renderer().RenderFaces(TextureSetOf(probe), probe, faceMask, probe.m_UseOcclusionCulling);
    if (oneBounce)
        RebuildProbeData();
}

void ReflectionProbes::ExecuteStep(const ProbeUpdateStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
        case kProbeStepRenderFaces:
            RenderFaces(probe, step.faceMask);
            break;
        case kProbeStepConvolveFirstMip:
            Renderer().Convolve(TextureSetOf(probe), step.faceMask, 1, 1, false);
            break;
        case kProbeStepConvolveRemainingMips:
            Renderer().Convolve(TextureSetOf(probe), step.faceMask, 2, -1, true);
            FinishUpdate(probe);
            break;
        case kProbeStepWholeUpdate:
            for (int32_t bounce = 0, bounces = ReflectionBounces(); bounce < bounces; ++bounce)
            {
                RenderFaces(probe, kProbeAllFaces);
                Renderer().Convolve(TextureSetOf(probe), kProbeAllFaces, 1, 1, false);
                Renderer().Convolve(TextureSetOf(probe), kProbeAllFaces, 2, -1, true);
                FinishUpdate(probe);
            }
            break;
        default:
            break;
    }
}

void ReflectionProbes::FinishUpdate(ReflectionProbe& probe)
{
    ProbeTextureSet& set = TextureSetOf(probe);
    if (RenderTexture* target = probe.GetTargetTexture())
    {
        Renderer().Blend(set.faces, set.faces, target, 1.0f);
        if (RenderTexture* realtime = probe.GetRealtimeTexture())
        {
            DestroySingleObject(realtime);
            probe.SetRealtimeTexture(nullptr);
        }
        target->IncrementUpdateCount();
    }
    else
    {
        if (probe.GetRealtimeTexture() == nullptr)
            probe.SetRealtimeTexture(probe.CreateRenderTexture(ShouldProbeTexturesHaveMips()));
        if (RenderTexture* realtime = probe.GetRealtimeTexture())
        {
            Renderer().Blend(set.faces, set.faces, realtime, 1.0f);
            realtime->IncrementUpdateCount();
        }
    }
    probe.SetRenderedOnce(true);
    probe.SetUpdateInFlight(false);
    probe.SetLastUpdateFrame(CurrentFrame());
    UpdateProbeData(probe, probe.GetDataIndex());
    probe.SetSettingsDirty(false);
    ReturnTextureSet(probe);
}

Hash128 ReflectionProbes::ComputeTextureSetKey(const ReflectionProbe& probe) const
{
    // The device context value: zero for the devices of this program.
    const uint64_t deviceContext = 0;
    const RenderTexture* target = probe.GetTargetTexture();
    const int32_t size = target != nullptr ? target->GetWidth() : probe.m_Resolution;
    const uint8_t hdr = probe.UsesHDR() ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t srgb = colorSpace == kLinearColorSpace && hdr == 0 ? 1 : 0;
    uint8_t bytes[8 + 4 + 4 + 1 + 4 + 1];
    uint8_t* out = bytes;
    std::memcpy(out, &deviceContext, 8);
    out += 8;
    std::memcpy(out, &probe.m_Type, 4);
    out += 4;
    std::memcpy(out, &size, 4);
    out += 4;
    *out++ = hdr;
    std::memcpy(out, &colorSpace, 4);
    out += 4;
    *out++ = srgb;
    uint64_t seed1 = 0;
    uint64_t seed2 = 0;
    SpookyHash128(bytes, sizeof(bytes), &seed1, &seed2);
    return Hash128(seed1, seed2);
}

ProbeTextureSet* ReflectionProbes::AcquireTextureSet(ReflectionProbe& probe)
{
    const Hash128 key = ComputeTextureSetKey(probe);
    for (ProbeTextureSet* set : m_TextureSetCache)
    {
        if (set->free && set->key == key)
        {
            set->free = false;
            return set;
        }
    }
    ProbeTextureSet* set = KESTU_NEW(ProbeTextureSet, MemLabelIdentifier::Renderer);
    set->key = key;
    set->free = false;
    const bool mips = ShouldProbeTexturesHaveMips();
    set->faces = probe.CreateRenderTexture(mips);
    set->convolution = probe.CreateRenderTexture(mips);
    set->ownsTextures = true;
    m_TextureSetCache.push_back(set);
    return set;
}

void ReflectionProbes::ReturnTextureSet(ReflectionProbe& probe)
{
    if (ProbeTextureSet* set = probe.GetTextureSet())
        set->free = true;
    probe.SetTextureSet(nullptr);
}

Camera* ReflectionProbes::GetProbeCamera()
{
    if (Camera* camera = ResolveReference<Camera>(m_ProbeCamera))
        return camera;
    const char* const components[] = {"Transform", "Camera", nullptr};
    GameObject* gameObject = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbeCameraHideFlags, components);
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    m_ProbeCamera = camera->GetInstanceID();
    camera->SetEnabled(false);
    camera->SetCameraType(kProbeCameraType);
    return camera;
}

void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultReflectionTexture = textureInstanceID;
    m_DefaultReflectionIntensity = intensity;
    RebuildProbeData();
    InvokeSetDefaultReflection(textureInstanceID);
}

Texture* ReflectionProbes::GetDefaultReflectionTexture(bool& isFallback) const
{
    Texture* texture = ResolveReference<Texture>(m_DefaultReflectionTexture);
    isFallback = texture == nullptr;
    return texture != nullptr ? texture : GetBuiltinBlackCubeTexture();
}

Vector4f ReflectionProbes::GetDefaultReflectionDecodeValues(const Texture* texture) const
{
    return GetReflectionTextureDecodeValues(texture, m_DefaultReflectionIntensity);
}

void ReflectionProbes::AppendProbeRecord(const ProbeBox& box, const ReflectionProbeData& data)
{
    MutexLockScope lock(m_Lock);
    m_ProbeBoxes.push_back(box);
    m_ProbeData.push_back(data);
}

void ReflectionProbes::RebuildProbeData()
{
    MutexLockScope lock(m_Lock);
    m_ProbeBoxes.clear();
    m_ProbeData.clear();
    m_ProbeBoxes.reserve(m_EnabledProbes.size());
    m_ProbeData.reserve(m_EnabledProbes.size());

    bool isFallback = false;
    const Texture* texture = GetDefaultReflectionTexture(isFallback);
    DefaultReflectionData block;
    const float infinity = std::numeric_limits<float>::infinity();
    block.center = Vector3f(0.0f, 0.0f, 0.0f);
    block.extents = Vector3f(infinity, infinity, infinity);
    block.textureID = texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
    block.decodeValues = GetDefaultReflectionDecodeValues(texture);
    m_DefaultReflection[0] = block;
    m_DefaultReflection[1] = block;

    for (ReflectionProbe* probe : m_EnabledProbes)
    {
        if (probe->m_Type != kReflectionProbeTypeCube)
            continue;
        const int64_t index = int64_t(m_ProbeBoxes.size());
        m_ProbeBoxes.push_back(ProbeBox{});
        m_ProbeData.push_back(ReflectionProbeData{});
        UpdateProbeData(*probe, index);
    }
}

void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int64_t index)
{
    if (index == -1)
        return;
    probe.SetDataIndex(index);
    if (probe.m_Type != kReflectionProbeTypeCube || index < 0 || size_t(index) >= m_ProbeData.size())
        return;
    m_ProbeBoxes[size_t(index)] = ProbeBox{probe.GetBoxCenter(), probe.GetExtents()};
    ReflectionProbeData& data = m_ProbeData[size_t(index)];
    const int32_t textureInstanceID = probe.GetCurrentTextureInstanceID();
    const Texture* texture = ResolveReference<Texture>(textureInstanceID);
    data.textureID = texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
    data.decodeValues = GetReflectionTextureDecodeValues(texture, probe.m_IntensityMultiplier);
    data.boxOffset = probe.m_BoxOffset;
    data.blendDistance = probe.m_BlendDistance;
    const Transform* transform = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObject().QueryTransform() : nullptr;
    data.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    data.importance = probe.m_Importance;
    data.textureInstanceID = texture != nullptr ? textureInstanceID : 0;
    data.boxProjection = probe.m_BoxProjection ? 1 : 0;
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    data.anchored = transform != nullptr && anchors != nullptr && anchors->HasAnchor(*transform) ? 1 : 0;
    data.probeInstanceID = probe.GetInstanceID();
    data.sceneHandle = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObject().GetSceneHandle() : 0;
    data.cullingMask = probe.m_CullingMask;
}

void ReflectionProbes::UpdateProbeTexture(ReflectionProbe& probe, const Texture* texture)
{
    const int64_t index = probe.GetDataIndex();
    if (probe.m_Type != kReflectionProbeTypeCube || index < 0 || size_t(index) >= m_ProbeData.size())
        return;
    ReflectionProbeData& data = m_ProbeData[size_t(index)];
    data.textureID = texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
    data.decodeValues = GetReflectionTextureDecodeValues(texture, probe.m_IntensityMultiplier);
}

void ReflectionProbes::ReleaseUnusedTextureSets(bool destroyTextures)
{
    // The frame's culling copies the probe records, texture IDs included: their textures may go
    // only between frames.
    const RendererScene* scene = GetRendererScenePtr();
    AssertMsg(!destroyTextures || scene == nullptr || !scene->IsCullingInProgress(), "Reflection probe textures destroyed while culling holds their records");
    size_t kept = 0;
    for (ProbeTextureSet* set : m_TextureSetCache)
    {
        if (!set->free)
        {
            m_TextureSetCache[kept++] = set;
            continue;
        }
        if (destroyTextures && set->ownsTextures)
        {
            DestroySingleObject(set->faces);
            DestroySingleObject(set->convolution);
        }
        KESTU_DELETE(set, MemLabelIdentifier::Renderer);
    }
    m_TextureSetCache.resize_uninitialized(kept);
}

void InitializeReflectionProbes()
{
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = KESTU_NEW(ReflectionProbes, MemLabelIdentifier::Renderer);
    CreateReflectionProbeAnchorManager();
    RegisterRuntimeReflectionSystemCallbacks();
    GlobalCallbacks::Get().activeSceneChanged.RegisterOnce(&OnActiveSceneChanged);
}

void CleanupReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        return;
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    UnregisterRuntimeReflectionSystemCallbacks();
    DestroyReflectionProbeAnchorManager();
    KESTU_DELETE(s_ReflectionProbes, MemLabelIdentifier::Renderer);
    s_ReflectionProbes = nullptr;
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

namespace
{
void SetDefaultReflectionOfProbes(int32_t textureInstanceID, float intensity)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->SetDefaultReflection(textureInstanceID, intensity);
}

// The render settings start and stop the one manager with their class.
const bool s_RenderSettingsProbesInstalled =
    (SetReflectionProbesFunctions(&InitializeReflectionProbes, &CleanupReflectionProbes, &SetDefaultReflectionOfProbes), true);
} // namespace

bool BuiltinRuntimeReflectionSystemUpdate()
{
    return s_ReflectionProbes != nullptr && s_ReflectionProbes->Update();
}

void RegisterReflectionProbesBindings()
{
    AddCoreBinding("KestuEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate", &BuiltinRuntimeReflectionSystem_BuiltinUpdate);
}
