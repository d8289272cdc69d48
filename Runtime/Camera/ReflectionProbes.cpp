#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include <limits>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/GI/QualitySettings.h"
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
{
}

ReflectionProbes::~ReflectionProbes()
{
    ReleaseUnusedTextureSets(false);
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
    if (texture == nullptr)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t colorSpace = GetActiveColorSpace();
    const bool linear = colorSpace == kLinearColorSpace && texture->GetActiveTextureColorSpace() != 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetLightmapFormat(), linear, colorSpace, m_DefaultReflectionIntensity);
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
}

bool ReflectionProbes::Update()
{
    RebuildProbeData();
    const bool realtime = GetQualitySettingsPtr() != nullptr && GetQualitySettings().GetCurrent().realtimeReflectionProbes;
    m_RealtimeSetting = realtime ? 1 : 0;
    if (!realtime)
        return false;
    // Steps are queued only for enabled probes, and this system registers no probe component:
    // both queues stay empty, so no step runs and no sliced update finishes.
    return false;
}

void ReflectionProbes::ReleaseUnusedTextureSets(bool destroyTextures)
{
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

bool BuiltinRuntimeReflectionSystemUpdate()
{
    return s_ReflectionProbes != nullptr && s_ReflectionProbes->Update();
}

void RegisterReflectionProbesBindings()
{
    AddCoreBinding("KestuEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate", &BuiltinRuntimeReflectionSystem_BuiltinUpdate);
}
