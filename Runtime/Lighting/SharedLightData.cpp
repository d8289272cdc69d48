#include "Runtime/Lighting/SharedLightData.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Below this share of its intensity an area light no longer counts.
constexpr float kAreaLightThreshold = 0.005f;
constexpr float kPi = 3.14159265358979f;
} // namespace

SharedLightData::SharedLightData(MemLabelId label)
    : ThreadSharedObject<SharedLightData>(label)
    , m_Type(kLightPoint)
    , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
    , m_Intensity(1.0f)
    , m_BounceIntensity(1.0f)
    , m_Range(10.0f)
    , m_AreaSize(1.0f, 1.0f)
    , m_AreaRange(0.0f)
    , m_SpotAngle(30.0f)
    , m_CotanHalfSpotAngle(0.0f)
    , m_InvCosHalfSpotAngle(0.0f)
    , m_CookieSize(10.0f)
    , m_HasCookie(false)
    , m_ColorTemperature(6570.0f)
    , m_UseColorTemperature(false)
    , m_DrawHalo(false)
    , m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f)
    , m_LocalToWorld(Matrix4x4f::identity)
    , m_WorldToLocal(Matrix4x4f::identity)
    , m_HasBakeOutput(false)
    , m_LightmapBakeType(4)
    , m_MixedLightingMode(0)
    , m_OcclusionMaskChannel(-1)
    , m_LightmappedCasterOverride(0)
    , m_LightInstanceID(0)
    , m_CullingMask(0xFFFFFFFFu)
    , m_RenderMode(0)
    , m_ShadowType(0)
    , m_ShadowStrength(1.0f)
    , m_ShadowBias(0.05f)
    , m_ShadowNormalBias(0.4f)
    , m_ShadowNearPlane(0.2f)
    , m_ShadowResolution(-1)
    , m_ShadowCustomResolution(-1)
    , m_LightRecord()
    , m_GIInput()
    , m_CommandBuffers(kLightEventCount)
    , m_OptionalBlock(nullptr)
{
}

SharedLightData::SharedLightData(const SharedLightData& source)
    : ThreadSharedObject<SharedLightData>(source.GetMemoryLabel())
    , m_Type(source.m_Type)
    , m_Color(source.m_Color)
    , m_Intensity(source.m_Intensity)
    , m_BounceIntensity(source.m_BounceIntensity)
    , m_Range(source.m_Range)
    , m_AreaSize(source.m_AreaSize)
    , m_AreaRange(source.m_AreaRange)
    , m_SpotAngle(source.m_SpotAngle)
    , m_CotanHalfSpotAngle(source.m_CotanHalfSpotAngle)
    , m_InvCosHalfSpotAngle(source.m_InvCosHalfSpotAngle)
    , m_CookieSize(source.m_CookieSize)
    , m_HasCookie(source.m_HasCookie)
    , m_ColorTemperature(source.m_ColorTemperature)
    , m_UseColorTemperature(source.m_UseColorTemperature)
    , m_DrawHalo(source.m_DrawHalo)
    , m_FinalColor(source.m_FinalColor)
    , m_LocalToWorld(source.m_LocalToWorld)
    , m_WorldToLocal(source.m_WorldToLocal)
    , m_HasBakeOutput(source.m_HasBakeOutput)
    , m_LightmapBakeType(source.m_LightmapBakeType)
    , m_MixedLightingMode(source.m_MixedLightingMode)
    , m_OcclusionMaskChannel(source.m_OcclusionMaskChannel)
    , m_LightmappedCasterOverride(source.m_LightmappedCasterOverride)
    , m_LightInstanceID(source.m_LightInstanceID)
    , m_CullingMask(source.m_CullingMask)
    , m_RenderMode(source.m_RenderMode)
    , m_ShadowType(source.m_ShadowType)
    , m_ShadowStrength(source.m_ShadowStrength)
    , m_ShadowBias(source.m_ShadowBias)
    , m_ShadowNormalBias(source.m_ShadowNormalBias)
    , m_ShadowNearPlane(source.m_ShadowNearPlane)
    , m_ShadowResolution(source.m_ShadowResolution)
    , m_ShadowCustomResolution(source.m_ShadowCustomResolution)
    , m_LightRecord(source.m_LightRecord)
    , m_GIInput(source.m_GIInput)
    , m_CommandBuffers(source.m_CommandBuffers)
    , m_OptionalBlock(nullptr)
{
    if (source.m_OptionalBlock != nullptr)
    {
        m_OptionalBlock = KESTU_MALLOC_ALIGNED(GetMemoryLabel(), kOptionalBlockSize, 4);
        std::memcpy(m_OptionalBlock, source.m_OptionalBlock, kOptionalBlockSize);
    }
}

SharedLightData::~SharedLightData()
{
    if (m_OptionalBlock != nullptr)
        KESTU_FREE(GetMemoryLabel(), m_OptionalBlock);
    m_OptionalBlock = nullptr;
}

void* SharedLightData::GetOrCreateOptionalBlock()
{
    if (m_OptionalBlock == nullptr)
    {
        m_OptionalBlock = KESTU_MALLOC_ALIGNED(GetMemoryLabel(), kOptionalBlockSize, 4);
        std::memset(m_OptionalBlock, 0, kOptionalBlockSize);
    }
    return m_OptionalBlock;
}

void SharedLightData::SetTransform(const Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void SharedLightData::Precalc()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    ComputeFinalColor(settings != nullptr && settings->m_LightsUseLinearIntensity ? 1u : 0u);
    const float half = m_SpotAngle * 0.5f / 360.0f * 2.0f * kPi;
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    UpdateLightRecord(*this, m_LightRecord);
    // Dimmer than the threshold the curve has no real root: such a light reaches nowhere.
    const float reach = m_Intensity / kAreaLightThreshold - 1.0f;
    m_AreaRange = reach > 0.0f ? std::sqrt(reach) * std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f : 0.0f;
}

void SharedLightData::ComputeFinalColor(uint32_t flags)
{
    const float intensity = m_Intensity;
    if ((flags & 1u) != 0)
    {
        const ColorRGBAf tint = m_UseColorTemperature ? CorrelatedColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        const ColorRGBAf linear = GammaToLinearSpace(m_Color);
        m_FinalColor = ColorRGBAf(linear.r * tint.r * intensity, linear.g * tint.g * intensity, linear.b * tint.b * intensity, m_Color.a * tint.a * intensity);
        return;
    }
    const ColorRGBAf scaled(m_Color.r * intensity, m_Color.g * intensity, m_Color.b * intensity, m_Color.a * intensity);
    m_FinalColor = GammaToLinearSpace(scaled);
}

float SharedLightData::GetSpotCone() const
{
    const float halfAngle = std::clamp(m_SpotAngle, 0.0f, 179.0f) * 0.5f * 3.14159265358979f / 180.0f;
    return std::tan(halfAngle);
}

float SharedLightData::GetSpotSphereFactor() const
{
    const float cone = GetSpotCone();
    return std::sqrt(1.0f + 2.0f * cone * cone);
}
