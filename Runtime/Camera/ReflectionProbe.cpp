#include "Runtime/Camera/ReflectionProbe.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(ReflectionProbe, 215);
IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

namespace
{
RenderTextureFormat DefaultFormat(bool hdr)
{
    if (!IsGfxDeviceCreated())
        return RenderTextureFormat(hdr ? 2 : 0);
    GfxDevice& device = *GetGfxDevice();
    return hdr ? device.GetDefaultHDRRenderTextureFormat() : device.GetDefaultRenderTextureFormat();
}
} // namespace

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Type(kReflectionProbeTypeCube)
    , m_Mode(kReflectionProbeModeBaked)
    , m_RefreshMode(kReflectionProbeRefreshOnLoad)
    , m_TimeSlicingMode(kReflectionProbeAllFacesOneFrame)
    , m_Resolution(128)
    , m_UpdateFrequency(0)
    , m_BoxSize(10.0f, 10.0f, 10.0f)
    , m_BoxOffset(0.0f, 0.0f, 0.0f)
    , m_NearClip(0.3f)
    , m_FarClip(1000.0f)
    , m_ShadowDistance(100.0f)
    , m_ClearFlags(1)
    , m_BackGroundColor(0.1921569f, 0.3019608f, 0.4745098f, 0.0f)
    , m_CullingMask(0xFFFFFFFFu)
    , m_IntensityMultiplier(1.0f)
    , m_BlendDistance(1.0f)
    , m_HDR(true)
    , m_BoxProjection(false)
    , m_RenderDynamicObjects(false)
    , m_UseOcclusionCulling(true)
    , m_Importance(1)
    , m_UpdateInFlight(false)
    , m_LastUpdateFrame(-9999)
    , m_RenderID(-1)
    , m_DataIndex(-1)
    , m_SettingsDirty(true)
    , m_RealtimeTexture(nullptr)
    , m_TextureSet(nullptr)
    , m_RenderedOnce(false)
{
}

ReflectionProbe::~ReflectionProbe() = default;

void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnLoad;
    m_TimeSlicingMode = kReflectionProbeAllFacesOneFrame;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.1921569f, 0.3019608f, 0.4745098f, 0.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
    m_RenderID = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Kestu::Component::CheckConsistency();
    // Comparisons written so that a NaN read from a file takes the bound too.
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    if (!(m_FarClip > m_NearClip))
        m_FarClip = m_NearClip + 0.00001f;
    if (!(m_ShadowDistance >= 0.0f))
        m_ShadowDistance = 0.0f;
    if (!(m_IntensityMultiplier >= 0.0f))
        m_IntensityMultiplier = 0.0f;
    if (!(m_BlendDistance >= 0.0f))
        m_BlendDistance = 0.0f;
    m_Importance = std::max<int16_t>(m_Importance, 0);
}

void ReflectionProbe::PostLoad(int32_t mode)
{
    Behaviour::PostLoad(mode);
    m_SettingsDirty = true;
    if (m_Mode != kReflectionProbeModeRealtime)
        return;
    ReflectionProbes* manager = GetReflectionProbes();
    if (!IsWorldPlaying())
    {
        ReleaseRealtimeTextures();
        if (manager != nullptr)
            manager->ScheduleStep(kProbeStepWholeUpdate, this, kProbeAllFaces);
    }
    else if (m_RefreshMode == kReflectionProbeRefreshOnLoad && manager != nullptr)
        manager->ScheduleStep(kProbeStepWholeUpdate, this, kProbeAllFaces);

    if (m_HDR && IsGfxDeviceCreated())
    {
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(GetGfxDevice()->GetDefaultHDRRenderTextureFormat(), false);
        if (!GetGraphicsCaps().IsFormatSupported(format, kFormatUsageRender, 0))
        {
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
                "HDR Render Texture not supported, disabling HDR on reflection probe.");
            m_HDR = false;
        }
    }
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    manager->Add(GetInstanceID());
    m_SettingsDirty = true;
    if (m_Mode == kReflectionProbeModeRealtime && m_RefreshMode == kReflectionProbeRefreshEveryFrame && manager->IsEnabledProbe(this))
        manager->ScheduleStep(kProbeStepWholeUpdate, this, kProbeAllFaces);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->Remove(GetInstanceID());
    ReleaseRealtimeTextures();
}

RenderTexture* ReflectionProbe::GetTargetTexture() const
{
    return ResolveReference<RenderTexture>(m_TargetTexture.GetInstanceID());
}

int32_t ReflectionProbe::GetCurrentTextureInstanceID() const
{
    switch (m_Mode)
    {
        case kReflectionProbeModeBaked:
            return m_BakedTexture.GetInstanceID();
        case kReflectionProbeModeCustom:
            return m_CustomBakedTexture.GetInstanceID();
        case kReflectionProbeModeRealtime:
            if (RenderTexture* target = GetTargetTexture())
                return target->GetInstanceID();
            if (m_RealtimeTexture != nullptr && m_RenderedOnce)
                return m_RealtimeTexture->GetInstanceID();
            return m_BakedTexture.GetInstanceID();
        default:
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Unknown probe mode: %d", m_Mode);
            return 0;
    }
}

Vector4f GetReflectionTextureDecodeValues(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, false);
    const int32_t colorSpace = GetActiveColorSpace();
    const bool linear = colorSpace == kLinearColorSpace && texture->GetActiveTextureColorSpace() != 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetLightmapFormat(), linear, colorSpace, intensity);
}

Vector4f ReflectionProbe::GetCurrentDecodeValues() const
{
    return GetReflectionTextureDecodeValues(ResolveReference<Texture>(GetCurrentTextureInstanceID()), m_IntensityMultiplier);
}

Vector3f ReflectionProbe::GetExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x) * 0.5f, std::fabs(m_BoxSize.y) * 0.5f, std::fabs(m_BoxSize.z) * 0.5f);
}

Vector3f ReflectionProbe::GetBoxCenter() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    return position + m_BoxOffset;
}

bool ReflectionProbe::UsesHDR() const
{
    return m_HDR && IsHDRRenderTextureFormat(DefaultFormat(true));
}

RenderTexture* ReflectionProbe::CreateRenderTexture(bool withMips)
{
    const bool hdr = UsesHDR();
    const RenderTextureFormat format = DefaultFormat(hdr);
    const int32_t dimension = m_Type == kReflectionProbeTypeCube ? kTexDimCUBE : kTexDim2D;
    int32_t size = m_Resolution;
    if (RenderTexture* target = GetTargetTexture())
    {
        size = target->GetWidth();
        if (withMips)
            withMips = (target->GetRenderTextureDesc().flags & kRTFlagMipMap) != 0;
    }
    if (size < GetMinReflectionProbeResolution())
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
            GetMinReflectionProbeResolution(), GetName());
        size = GetMinReflectionProbeResolution();
    }
    else if (size > GetMaxReflectionProbeResolution())
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
            GetMaxReflectionProbeResolution(), GetName());
        size = GetMaxReflectionProbeResolution();
    }

    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(Object::kHideFlagHideAndDontSave);
    texture->SetName(GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(0);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !hdr);
    texture->SetMipMap(withMips);
    texture->SetAutoGenerateMips(false);
    if (withMips)
        texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetAnisoLevel(0);
    texture->Create();
    texture->PostLoad(kPostLoadModeCreated);
    return texture;
}

void ReflectionProbe::ReleaseRealtimeTextures()
{
    if (m_RealtimeTexture != nullptr)
        DestroySingleObject(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
    m_RenderedOnce = false;
    // A set still lent goes back to the cache rather than staying in use for good.
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager != nullptr)
        manager->ReturnTextureSet(*this);
    m_TextureSet = nullptr;
    if (m_DataIndex != -1 && manager != nullptr)
        manager->UpdateProbeTexture(*this, ResolveReference<Texture>(GetCurrentTextureInstanceID()));
}

bool ShouldProbeTexturesHaveMips()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsGfxDeviceCreated() && GetGfxDevice()->GetRenderer() == kGfxRendererOpenGLES20)
        return caps.gles.hasShaderTextureLod && caps.gles.hasRenderToMipLevels;
    return caps.hasRenderTextureMipMaps;
}
