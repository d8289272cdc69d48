#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/ViewVolume.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
constexpr int32_t kShadowMapSideLimit = 16384;
constexpr float kEnoughGraphicsMemoryMB = 480.0f;
constexpr float kShadowMapInfinity = std::numeric_limits<float>::infinity();
// The usage of IsFormatSupported that asks for rendering.
constexpr int32_t kShadowMapRenderUsage = 3;

int32_t ShadowMapNextPowerOfTwo(int32_t value)
{
    if (value <= 0)
        return 0;
    uint32_t power = 1;
    while (power < uint32_t(value) && power < 0x40000000u)
        power <<= 1;
    return int32_t(power);
}

bool IsEmptyReceiverBounds(const MinMaxAABB& box)
{
    // Not a number in any corner makes the box empty too.
    const bool minimumUnset = !(box.m_Min.x < kShadowMapInfinity) && !(box.m_Min.y < kShadowMapInfinity) && !(box.m_Min.z < kShadowMapInfinity);
    const bool maximumUnset = !(box.m_Max.x > -kShadowMapInfinity) && !(box.m_Max.y > -kShadowMapInfinity) && !(box.m_Max.z > -kShadowMapInfinity);
    return minimumUnset || maximumUnset;
}

void GrowCasterBounds(MinMaxAABB& box, const AABB& bounds)
{
    const Vector3f low = bounds.m_Center - bounds.m_Extent;
    const Vector3f high = bounds.m_Center + bounds.m_Extent;
    box.m_Min = Vector3f(std::min(box.m_Min.x, low.x), std::min(box.m_Min.y, low.y), std::min(box.m_Min.z, low.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, high.x), std::max(box.m_Max.y, high.y), std::max(box.m_Max.z, high.z));
}

bool IsEmptyCasterBox(const MinMaxAABB& box)
{
    return !(box.m_Min.x <= box.m_Max.x) || !(box.m_Min.y <= box.m_Max.y) || !(box.m_Min.z <= box.m_Max.z);
}

// Every point maps to the unshadowed depth.
Matrix4x4f EmptyWorldToShadow(bool reversedDepth)
{
    Matrix4x4f m;
    for (float& value : m.m_Data)
        value = 0.0f;
    m.Get(3, 3) = 1.0f;
    if (reversedDepth)
        m.Get(2, 3) = 1.0f;
    return m;
}

// Clip space into 0..1 texture space, the projection's depth row negated on reversed-depth
// devices.
Matrix4x4f BiasedWorldToShadow(const Matrix4x4f& projection, const Matrix4x4f& view, bool reversedDepth)
{
    Matrix4x4f device = projection;
    if (reversedDepth)
        for (int c = 0; c < 4; ++c)
            device.Get(2, c) = -device.Get(2, c);
    Matrix4x4f bias = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
    {
        bias.Get(r, r) = 0.5f;
        bias.Get(r, 3) = 0.5f;
    }
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4f(device, view, viewProjection);
    Matrix4x4f out;
    MultiplyMatrices4x4f(bias, viewProjection, out);
    return out;
}

// Scale (1, 1, -1) times the matrix: a view that looks down -z.
Matrix4x4f FlipViewZ(const Matrix4x4f& m)
{
    Matrix4x4f out = m;
    for (int c = 0; c < 4; ++c)
        out.Get(2, c) = -out.Get(2, c);
    return out;
}

// The stable fit's factor: how much of the shadow distance the far corner's sphere takes.
float StableFitFactor(const ShadowMapJobHeader& header)
{
    if (header.shadowProjection != 1)
        return 1.0f;
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(header.stableProjection, inverse))
        return 1.0f;
    const float w = inverse.Get(3, 0) + inverse.Get(3, 1) + inverse.Get(3, 2) + inverse.Get(3, 3);
    if (!(std::fabs(w) > 1e-7f))
        return 1.0f;
    Vector3f corner;
    for (int r = 0; r < 3; ++r)
        (&corner.x)[r] = (inverse.Get(r, 0) + inverse.Get(r, 1) + inverse.Get(r, 2) + inverse.Get(r, 3)) / w;
    const float far = header.cameraData.farClip;
    if (!(far > 0.0f))
        return 1.0f;
    const float ratio = Magnitude(corner) / far;
    const float v = ratio * ratio;
    if (!(v > 0.0f))
        return 1.0f;
    const float u = header.cameraData.orthographic ? 0.4f : std::clamp(0.4f * (1.0f - header.cameraData.fieldOfView / 180.0f), 0.0f, 0.4f);
    const float factor = (u + std::sqrt(u * u + (1.0f - u) * v * (1.0f - u) - u * v * u)) / v;
    return std::isfinite(factor) ? factor : 1.0f;
}

void FitDirectionalCascades(ShadowMapJobHeader& header, const MinMaxAABB& box, dynamic_array<AABB>& casterBounds)
{
    const ShadowCullData& camera = header.cameraData;
    const Matrix4x4f& lightToWorld = header.light->m_LocalToWorld;
    const Vector3f right(lightToWorld.Get(0, 0), lightToWorld.Get(1, 0), lightToWorld.Get(2, 0));
    const Vector3f up(lightToWorld.Get(0, 1), lightToWorld.Get(1, 1), lightToWorld.Get(2, 1));
    const Vector3f forward(lightToWorld.Get(0, 2), lightToWorld.Get(1, 2), lightToWorld.Get(2, 2));
    const ShadowCascadeTiling tiling = GetShadowCascadeTiling(header.cascadeCount);
    header.columns = tiling.columns;
    header.rows = tiling.rows;
    header.tileWidth = header.width / tiling.columns;
    header.tileHeight = header.height / tiling.rows;
    header.cascadesLaidOut = std::min(header.cascadeCount, tiling.columns * tiling.rows);
    const bool emptyBox = IsEmptyCasterBox(box);
    const float nearDistance = camera.nearClip;
    const float farDistance = camera.shadowFar;
    const float factor = StableFitFactor(header);
    const float s = farDistance > nearDistance ? (camera.shadowDistance * factor - nearDistance) / (farDistance - nearDistance) : 0.0f;
    Vector3f frustum[kFrustumCornerCount];
    ComputeFrustumCorners(camera.clipToWorld, frustum);
    const Vector3f boxCentre = (box.m_Min + box.m_Max) * 0.5f;
    const float halfDiagonal = Magnitude(box.m_Max - box.m_Min) * 0.5f;
    dynamic_array<Vector3f> points(MemLabelIdentifier::TempJobAlloc);
    bool cascadeFitted[kMaxShadowCascades] = {};

    for (int32_t k = 0; k < header.cascadesLaidOut; ++k)
    {
        ShadowCascadeInfo& cascade = header.cascades[k];
        cascade = ShadowCascadeInfo();
        cascade.sphereRadius = -1e9f;
        if (emptyBox)
        {
            cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
            continue;
        }
        if (!(s > 1e-5f))
            continue;
        const float nearFraction = s * header.splitFractions[k];
        const float farFraction = s * header.splitFractions[k + 1];
        Vector3f slice[kFrustumCornerCount];
        SliceFrustumCorners(frustum, nearFraction, farFraction, slice);
        cascade.startDistance = nearDistance + (farDistance - nearDistance) * nearFraction;
        cascade.endDistance = nearDistance + (farDistance - nearDistance) * farFraction;

        const Vector3f origin = boxCentre - forward * (halfDiagonal * 1.2f);
        Vector3f low(kShadowMapInfinity, kShadowMapInfinity, kShadowMapInfinity);
        Vector3f high(-kShadowMapInfinity, -kShadowMapInfinity, -kShadowMapInfinity);
        const auto grow = [&](const Vector3f& p) {
            const Vector3f d = p - origin;
            const Vector3f l(Dot(d, right), Dot(d, up), Dot(d, forward));
            low = Vector3f(std::min(low.x, l.x), std::min(low.y, l.y), std::min(low.z, l.z));
            high = Vector3f(std::max(high.x, l.x), std::max(high.y, l.y), std::max(high.z, l.z));
        };
        if (header.shadowProjection != 1)
        {
            points.clear();
            ClipFrustumToBoxAndExtrude(slice, forward, box, points);
            if (points.empty())
                continue;
            for (const Vector3f& p : points)
                grow(p);
        }
        else
        {
            Vector3f centre;
            float radius = 0.0f;
            ComputeFrustumBoundingSphere(slice, centre, radius);
            cascade.sphereCentre = centre;
            cascade.sphereRadius = radius;
            const Vector3f d = centre - origin;
            const Vector3f l(Dot(d, right), Dot(d, up), Dot(d, forward));
            low = l - Vector3f(radius, radius, radius);
            high = l + Vector3f(radius, radius, radius);
        }
        float width = high.x - low.x;
        float height = high.y - low.y;
        if (header.cascadeCount > 1 && header.tileWidth > 0 && header.tileHeight > 0)
        {
            width += width / float(header.tileWidth) * 10.0f;
            height += height / float(header.tileHeight) * 10.0f;
        }
        cascade.texelSizeX = header.tileWidth > 0 ? width / float(header.tileWidth) : 0.0f;
        cascade.texelSizeY = header.tileHeight > 0 ? height / float(header.tileHeight) : 0.0f;
        const Vector3f centreLight = (low + high) * 0.5f;
        Vector3f centre = origin + right * centreLight.x + up * centreLight.y + forward * centreLight.z;
        // Whole texels in world space: the map does not crawl while the camera moves.
        if (cascade.texelSizeX > 0.0f && cascade.texelSizeY > 0.0f)
        {
            const double alongRight = std::fmod(double(Dot(centre, right)), double(cascade.texelSizeX));
            const double alongUp = std::fmod(double(Dot(centre, up)), double(cascade.texelSizeY));
            centre = centre - right * float(alongRight) - up * float(alongUp);
        }
        const float halfDepth = (high.z - low.z) * 0.5f;
        const float lightNear = 0.1f * halfDepth - 10.0f * std::max(header.nearPlaneOffset, 0.0f);
        const float lightFar = 2.3f * halfDepth;
        const Vector3f position = centre - forward * (halfDepth * 1.2f);
        cascade.lightToWorld.SetAxesAndPosition(position, right, up, forward);
        cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, lightNear, lightFar);
        Matrix4x4f worldToLight;
        InvertMatrix4x4Affine(cascade.lightToWorld, worldToLight);
        cascade.view = FlipViewZ(worldToLight);
        MultiplyMatrices4x4f(cascade.projection, cascade.view, cascade.viewProjection);
        cascade.worldToShadow = BiasedWorldToShadow(cascade.projection, cascade.view, header.reversedDepth);
        cascade.lightNear = lightNear;
        cascade.lightFar = lightFar;
        cascade.enabled = true;
        cascadeFitted[k] = true;
        header.splitSpheres[k] = Vector4f(cascade.sphereCentre.x, cascade.sphereCentre.y, cascade.sphereCentre.z, cascade.sphereRadius * cascade.sphereRadius);
    }

    ShadowLightFrame frame;
    frame.xAxis = right;
    frame.yAxis = up;
    frame.zAxis = forward;
    if (!header.partMasks.empty())
        ComputeCascadeMasks(header.partMasks.data(), casterBounds.data(), casterBounds.size(), header.cascades, header.cascadesLaidOut, frame,
            header.cameraData, header.shadowProjection == 1);

    uint8_t bits = 0;
    for (uint8_t mask : header.partMasks)
        bits |= mask;
    for (int32_t k = 0; k < header.cascadesLaidOut; ++k)
    {
        // A cascade no caster falls into keeps the empty matrix and is not drawn.
        header.cascades[k].enabled = cascadeFitted[k] && (bits & (1u << k)) != 0;
        if (!header.cascades[k].enabled)
            continue;
        const int32_t column = k % tiling.columns;
        const int32_t row = k / tiling.columns;
        Matrix4x4f tile = Matrix4x4f::identity;
        tile.Get(0, 0) = 1.0f / float(tiling.columns);
        tile.Get(1, 1) = 1.0f / float(tiling.rows);
        tile.Get(0, 3) = float(column) / float(tiling.columns);
        tile.Get(1, 3) = float(row) / float(tiling.rows);
        MultiplyMatrices4x4f(tile, header.cascades[k].worldToShadow, header.worldToShadow[k]);
    }
}

void FitPointFaces(ShadowMapJobHeader& header, dynamic_array<AABB>& casterBounds)
{
    const float nearPlane = GetShadowProjectionNear(header.shadowNearPlane, header.range);
    const float farPlane = header.range * 1.01f;
    for (int32_t f = 0; f < 6; ++f)
    {
        const CubemapFaceBasis& basis = CubemapFaceBases[f];
        Matrix4x4f& view = header.faceViews[f];
        view = Matrix4x4f::identity;
        const Vector3f rows[3] = {basis.right, basis.up, basis.back};
        for (int r = 0; r < 3; ++r)
        {
            view.Get(r, 0) = rows[r].x;
            view.Get(r, 1) = rows[r].y;
            view.Get(r, 2) = rows[r].z;
            view.Get(r, 3) = -Dot(rows[r], header.position);
        }
        header.faceProjections[f].SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
        header.faceDirections[f] = basis.back;
    }
    if (!header.partMasks.empty())
        ComputeCubeFaceMasks(header.partMasks.data(), casterBounds.data(), casterBounds.size(), header.faceViews, header.faceProjections);
}

void FitSpot(ShadowMapJobHeader& header)
{
    header.spotView = FlipViewZ(header.light->m_WorldToLocal);
    header.spotProjection.SetPerspectiveCotan(header.light->m_CotanHalfSpotAngle, GetShadowProjectionNear(header.shadowNearPlane, header.range),
        header.range);
    header.worldToShadow[0] = BiasedWorldToShadow(header.spotProjection, header.spotView, header.reversedDepth);
}

// What the renderer-type callbacks get for a shadow pass of the camera.
RendererCameraData ShadowPassCameraData(const ShadowCullData& camera)
{
    RendererCameraData data;
    data.kind = RendererCameraData::kShadowPassKind;
    data.viewMatrix = camera.worldToCamera;
    data.worldToClip = camera.worldToClip;
    data.projection = camera.projection;
    data.position = Vector4f(camera.cameraPosition.x, camera.cameraPosition.y, camera.cameraPosition.z, 1.0f);
    data.fieldOfView = camera.fieldOfView;
    data.orthographicSize = camera.orthographicSize;
    data.aspect = camera.aspect;
    data.nearClip = camera.nearClip;
    data.farClip = camera.farClip;
    data.orthographic = camera.orthographic ? 1 : 0;
    data.shadowPass = 1;
    return data;
}

// Releases the header on every way out until it is handed to its job.
struct ShadowMapHeaderScope
{
    ShadowMapJobHeader* header;
    ~ShadowMapHeaderScope()
    {
        if (header != nullptr)
            header->Release();
    }
};
} // namespace

ShadowCascadeTiling GetShadowCascadeTiling(int32_t cascadeCount)
{
    switch (cascadeCount)
    {
        case 2: return {2, 1};
        case 4: return {2, 2};
        default: return {1, 1};
    }
}

ShadowSplits ComputeShadowSplits(int32_t lightType, bool orthographicCamera, bool tierUsesCascades, const QualitySetting& quality, float nearDistance,
    float shadowDistance)
{
    ShadowSplits splits;
    if (lightType == kLightDirectional && !orthographicCamera && tierUsesCascades)
        splits.cascadeCount = quality.shadowCascades == 2 || quality.shadowCascades == 4 ? quality.shadowCascades : 1;
    const int32_t count = splits.cascadeCount;
    splits.distances[0] = nearDistance;
    splits.distances[count] = shadowDistance;
    splits.fractions[0] = 0.0f;
    splits.fractions[count] = 1.0f;
    if (count == 2)
        splits.fractions[1] = quality.shadowCascade2Split;
    else if (count == 4)
    {
        splits.fractions[1] = quality.shadowCascade4Split.x;
        splits.fractions[2] = quality.shadowCascade4Split.y;
        splits.fractions[3] = quality.shadowCascade4Split.z;
    }
    for (int32_t k = 1; k < count; ++k)
        splits.distances[k] = nearDistance + (shadowDistance - nearDistance) * splits.fractions[k];
    for (int32_t k = count; k < kMaxShadowCascades; ++k)
    {
        splits.distances[k + 1] = splits.distances[k] * 1.01f;
        splits.fractions[k + 1] = splits.fractions[k] * 1.01f;
    }
    return splits;
}

int32_t GetShadowMapMaxSize(const GraphicsCaps& caps, int32_t lightType, int32_t customResolution, int32_t resolutionShift)
{
    const bool enoughMemory = caps.videoMemoryMB >= kEnoughGraphicsMemoryMB;
    const int32_t maxRT = int32_t(std::min<uint32_t>(caps.maxRenderTextureSize, kShadowMapSideLimit));
    const int32_t maxCube = int32_t(std::min<uint32_t>(caps.maxCubeMapSize, kShadowMapSideLimit));
    const bool custom = customResolution > 0;
    switch (lightType)
    {
        case kLightSpot: return custom ? maxRT : std::min(enoughMemory ? 2048 : 1024, maxRT);
        case kLightDirectional:
        {
            if (custom)
                return maxRT;
            const int32_t base = enoughMemory ? (resolutionShift == 0 ? 4096 : 2048) : (resolutionShift == 0 ? 2048 : 1024);
            return std::min(base, maxRT);
        }
        case kLightPoint: return custom ? maxCube : std::min(enoughMemory ? 1024 : 512, maxCube);
        default: return kShadowMapSideLimit;
    }
}

int32_t CalculateShadowMapSize(const GraphicsCaps& caps, float viewportWidth, float viewportHeight, int32_t lightType, const Vector2f& lightScreenSize,
    int32_t resolutionShift, int32_t customResolution)
{
    if (customResolution > 0)
    {
        // The custom side's power of two, but never more than the device can make: a render
        // texture (a cube map for point lights) of its largest power-of-two side.
        const int32_t size = ShadowMapNextPowerOfTwo(customResolution);
        const uint32_t deviceLimit = lightType == kLightPoint ? caps.maxCubeMapSize : caps.maxRenderTextureSize;
        int32_t limit = 1;
        while (limit <= 0x20000000 && uint32_t(limit) * 2u <= deviceLimit)
            limit *= 2;
        return deviceLimit == 0 ? size : std::min(size, limit);
    }
    const int32_t shift = std::clamp(resolutionShift, 0, 30);
    const int32_t maximum = GetShadowMapMaxSize(caps, lightType, customResolution, shift);
    // Out-of-range or non-finite sizes count as nothing before the clamps.
    const auto pixels = [](float value) { return value > 0.0f && value < float(1 << 30) ? int32_t(value) : 0; };
    int32_t size;
    int32_t minimum;
    switch (lightType)
    {
        case kLightDirectional:
            size = ShadowMapNextPowerOfTwo(pixels(float(pixels(std::max(viewportWidth, viewportHeight))) * 3.8f)) >> shift;
            minimum = 32;
            break;
        case kLightSpot:
            size = ShadowMapNextPowerOfTwo(pixels(2.0f * std::max(viewportWidth * lightScreenSize.x, viewportHeight * lightScreenSize.y))) >> shift;
            minimum = 16;
            break;
        case kLightPoint:
            size = ShadowMapNextPowerOfTwo(pixels(std::max(viewportWidth * lightScreenSize.x, viewportHeight * lightScreenSize.y))) >> shift;
            minimum = 16;
            break;
        default: return 128;
    }
    return std::max(std::min(size, maximum), minimum);
}

float GetShadowProjectionNear(float shadowNearPlane, float range)
{
    return std::max(shadowNearPlane, std::min(range * 0.01f, 0.1f));
}

const ShadowBuiltinSlots& GetShadowBuiltinSlots()
{
    static const ShadowBuiltinSlots s_Slots = [] {
        const auto vector = [](const char* name) {
            int32_t index = -1;
            return BuiltinPropertyNameIndex::FindVector(name, &index) ? index : -1;
        };
        const auto matrix = [](const char* name) {
            int32_t index = -1;
            return BuiltinPropertyNameIndex::FindMatrix(name, &index) ? index : -1;
        };
        ShadowBuiltinSlots slots;
        slots.worldSpaceLightPos0 = vector("_WorldSpaceLightPos0");
        slots.lightPositionRange = vector("_LightPositionRange");
        slots.lightProjectionParams = vector("_LightProjectionParams");
        slots.lightShadowBias = vector("kestu_LightShadowBias");
        slots.lightShadowData = vector("_LightShadowData");
        slots.lightmapFade = vector("kestu_LightmapFade");
        slots.lightSplitsNear = vector("_LightSplitsNear");
        slots.lightSplitsFar = vector("_LightSplitsFar");
        slots.shadowSplitSqRadii = vector("kestu_ShadowSplitSqRadii");
        slots.shadowCascadeScales = vector("kestu_ShadowCascadeScales");
        char name[40];
        for (int32_t i = 0; i < 4; ++i)
        {
            std::snprintf(name, sizeof(name), "_ShadowOffsets%d", i);
            slots.shadowOffsets[i] = vector(name);
            std::snprintf(name, sizeof(name), "kestu_ShadowSplitSpheres%d", i);
            slots.shadowSplitSpheres[i] = vector(name);
            std::snprintf(name, sizeof(name), "kestu_WorldToShadow%d", i);
            slots.worldToShadow[i] = matrix(name);
        }
        return slots;
    }();
    return s_Slots;
}

void SetPointLightShadowVectors(BuiltinShaderParamValues& builtins, const Vector3f& position, float range, float shadowNearPlane, float shadowBias)
{
    const ShadowBuiltinSlots& slots = GetShadowBuiltinSlots();
    const float nearPlane = GetShadowProjectionNear(shadowNearPlane, range);
    const float farPlane = range * 1.01f;
    builtins.dirty = 1;
    if (slots.lightPositionRange >= 0)
        builtins.vectors[slots.lightPositionRange] = Vector4f(position.x, position.y, position.z, 1.0f / range);
    if (slots.lightProjectionParams >= 0)
        builtins.vectors[slots.lightProjectionParams] =
            Vector4f(farPlane / (nearPlane - farPlane), farPlane * nearPlane / (nearPlane - farPlane), shadowBias, 0.97f);
}

ShaderKeyword GetSinglePassStereoKeyword(int32_t mode)
{
    static const ShaderKeyword s_Instancing = GetOrCreateShaderKeyword("STEREO_INSTANCING_ON", kShaderKeywordTypeBuiltinVariantOption);
    static const ShaderKeyword s_Multiview = GetOrCreateShaderKeyword("STEREO_MULTIVIEW_ON", kShaderKeywordTypeBuiltinVariantOption);
    static const ShaderKeyword s_SinglePass = GetOrCreateShaderKeyword("KESTU_SINGLE_PASS_STEREO", kShaderKeywordTypeBuiltinVariantOption);
    return mode == 2 ? s_Instancing : mode == 3 ? s_Multiview : s_SinglePass;
}

ShadowMapJobHeader::ShadowMapJobHeader(MemLabelId label, SharedLightData& lightData, const MinMaxAABB& bounds)
    : GfxThreadSharedObject(label)
    , light(&lightData)
    , receiverBounds(bounds)
    , parts(label)
    , partMasks(label)
    , passes(label)
    , nodes(label)
{
    light->AddRef();
    for (dynamic_array<ShadowCasterPart>& list : splitParts)
        list = dynamic_array<ShadowCasterPart>(label);
    for (Matrix4x4f& m : worldToShadow)
        m = Matrix4x4f::identity;
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -kShadowMapInfinity);
    for (int32_t f = 0; f < 6; ++f)
    {
        faceViews[f] = Matrix4x4f::identity;
        faceProjections[f] = Matrix4x4f::identity;
        faceDirections[f] = Vector3f(0.0f, 0.0f, 0.0f);
    }
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The job holds a reference while it runs: whoever drops the last one runs after it.
    nodes.Clear(false);
    light->Release();
}

ShadowMapJobHeader* ScheduleShadowMapJob(const ShadowJobContext& context, const ActiveLight& active, const MinMaxAABB& receiverBounds)
{
    if (IsEmptyReceiverBounds(receiverBounds) || context.cullResults == nullptr || context.cullData == nullptr || active.light == nullptr)
        return nullptr;
    CullResults& results = *context.cullResults;
    if (active.shadowCasterIndex < 0 || size_t(active.shadowCasterIndex) >= results.shadowCasterRecords.size())
        return nullptr;
    ShadowCasterRecord& record = results.shadowCasterRecords[size_t(active.shadowCasterIndex)];
    SyncCullingFence(record.fence);
    const ShadowCullData& camera = *context.cullData;
    GlobalCallbacks::Get().shadowCasterCulling.Invoke(&results, &camera);
    const RendererCameraData cameraData = ShadowPassCameraData(camera);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateAll(GetRendererScene());
    GroupCastersByRendererType(record.visibleCasters, results, cameraData);

    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    SharedLightData& light = *active.light;
    ShadowMapHeaderScope scope{KESTU_NEW(ShadowMapJobHeader, label, label, light, receiverBounds)};
    ShadowMapJobHeader& header = *scope.header;
    header.cameraData = camera;
    header.cullResults = &results;

    const QualitySetting& quality = GetQualitySettings().GetCurrent();
    const int32_t resolution = light.m_ShadowResolution == -1 ? quality.shadowResolution : light.m_ShadowResolution;
    header.resolutionShift = std::clamp(3 - resolution, 0, 3);
    header.customResolution = light.m_ShadowCustomResolution;

    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const TierGraphicsSettings* tier = graphics != nullptr ? &graphics->GetTierSettings(caps.activeTier) : nullptr;
    const bool tierCascades = tier != nullptr && tier->useCascadedShadowMaps;
    const ShadowSplits splits = ComputeShadowSplits(light.m_Type, camera.orthographic, tierCascades, quality, camera.nearClip, camera.shadowDistance);
    header.cascadeCount = splits.cascadeCount;
    std::copy(std::begin(splits.distances), std::end(splits.distances), header.splitDistances);
    std::copy(std::begin(splits.fractions), std::end(splits.fractions), header.splitFractions);

    header.shadowProjection = quality.shadowProjection;
    if (header.shadowProjection == 1)
    {
        header.stableProjection = camera.projection;
        header.stableView = camera.worldToCamera;
    }
    for (int32_t k = header.cascadeCount; k < kMaxShadowCascades; ++k)
        for (float& value : header.worldToShadow[k].m_Data)
            value = 0.0f;

    const BuildSettings* build = GetBuildSettingsPtr();
    header.useCascadedShadowMaps = tierCascades;
    header.hasShadows = build != nullptr && build->HasShadows();
    header.hasSoftShadows = build != nullptr && build->HasSoftShadows();
    header.qualityShadows = quality.shadows;
    header.shadowDistance = quality.shadowDistance;
    header.nearPlaneOffset = quality.shadowNearPlaneOffset;

    const SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    RenderNodePreparation* preparation = PrepareRenderNodes(header.nodes, record.visibleCasters, parameters.sceneNodeLists, &cameraData,
        parameters.lodMasks, parameters.lodDataCount, 0, 0, GetActiveLightProbeData());
    if (preparation == nullptr)
        return nullptr;

    header.depthPrecision = tier != nullptr && tier->prefer32BitShadowMaps ? 2 : 1;
    Vector2f screenSize(active.screenRects[0].width, active.screenRects[0].height);
    if (camera.stereo)
        screenSize = Vector2f(std::max(screenSize.x, active.screenRects[1].width), std::max(screenSize.y, active.screenRects[1].height));
    const int32_t size =
        CalculateShadowMapSize(caps, camera.viewport[2], camera.viewport[3], light.m_Type, screenSize, header.resolutionShift, header.customResolution);
    header.width = header.height = size;

    bool usable = true;
    if (light.m_Type == kLightPoint)
    {
        header.cube = true;
        if (!caps.hasPointLightShadows)
            usable = false;
        else if (caps.hasNativeCubeShadowMaps)
            header.colorFormat = kRTFormatShadowmap;
        else if (caps.hasPointLightShadowsIn8BitColor && caps.IsFormatSupported(kFormatRGBA8_UNorm, kShadowMapRenderUsage, 0))
            header.colorFormat = kRTFormatRGBA32;
        else if (caps.IsFormatSupported(kFormatR32_SFloat, kShadowMapRenderUsage, 0))
            header.colorFormat = kRTFormatRFloat;
        else if (caps.IsFormatSupported(kFormatRG32_SFloat, kShadowMapRenderUsage, 0))
            header.colorFormat = kRTFormatRGFloat;
        else if (caps.IsFormatSupported(kFormatR16_SFloat, kShadowMapRenderUsage, 0))
            header.colorFormat = kRTFormatRHalf;
        else
            usable = false;
    }
    else
    {
        if (header.cascadeCount == 2)
            header.height /= 2;
        header.colorFormat = caps.hasNativeShadowMaps ? kRTFormatShadowmap : kRTFormatDepth;
    }
    FinishRenderNodes(preparation, nullptr, 0);
    if (!usable || header.nodes.GetNodeCount() == 0)
        return nullptr;

    header.reversedDepth = caps.usesReverseZ;
    // One reference for the job, one for the caller.
    header.AddRef();
    scope.header = nullptr;
    if (IsJobQueueCreated())
        ScheduleJob(header.fence, &ShadowMapJob, &header);
    else
        ShadowMapJob(&header);
    return &header;
}

void ShadowMapJob(void* userData)
{
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(userData);
    FitShadowMapProjections(header);
    header.Release();
}

void FitShadowMapProjections(ShadowMapJobHeader& header)
{
    const SharedLightData& light = *header.light;
    header.position = light.GetPosition();
    header.direction = light.GetDirection();
    header.range = light.GetEffectiveRange();
    header.shadowType = light.m_ShadowType;
    header.shadowBias = light.m_ShadowBias;
    header.shadowNormalBias = light.m_ShadowNormalBias;
    header.shadowNearPlane = light.m_ShadowNearPlane;
    header.lightType = light.m_Type;

    ReplacementShaderRequest replacement;
    replacement.shader = const_cast<Shader*>(header.cameraData.replacementShader);
    replacement.tag = ShaderTagID(header.cameraData.replacementTag);
    const bool directional = header.lightType == kLightDirectional;
    const dynamic_array<RenderNode>& nodes = header.nodes.GetNodes();
    header.casterNodeCount = int32_t(nodes.size());
    dynamic_array<AABB> casterBounds(MemLabelIdentifier::TempJobAlloc);
    MinMaxAABB inside(Vector3f(kShadowMapInfinity, kShadowMapInfinity, kShadowMapInfinity), Vector3f(-kShadowMapInfinity, -kShadowMapInfinity, -kShadowMapInfinity));
    MinMaxAABB outside = inside;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (!CollectShadowCasterPasses(header.parts, header.passes, nodes[i], int32_t(i), replacement))
            continue;
        const AABB& bounds = nodes[i].rendererData.worldAABB;
        casterBounds.push_back(bounds);
        if (directional)
            GrowCasterBounds(IntersectAABBFrustum(bounds, header.cameraData.frustumPlanes) ? inside : outside, bounds);
    }
    // Casters outside the view still shadow into it when none is inside; the receivers' box
    // joins, so that what receives lies inside the map.
    if (directional && IsEmptyCasterBox(inside))
        inside = outside;
    if (directional && !IsEmptyCasterBox(inside) && !IsEmptyCasterBox(header.receiverBounds))
    {
        const MinMaxAABB& receivers = header.receiverBounds;
        GrowCasterBounds(inside, AABB((receivers.m_Min + receivers.m_Max) * 0.5f, (receivers.m_Max - receivers.m_Min) * 0.5f));
    }

    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
        header.worldToShadow[k] = EmptyWorldToShadow(header.reversedDepth);
    header.partMasks.clear();
    header.partMasks.resize_initialized(header.parts.size(), uint8_t(1));
    if (header.parts.empty())
        return;
    if (directional)
        FitDirectionalCascades(header, inside, casterBounds);
    else if (header.lightType == kLightPoint)
        FitPointFaces(header, casterBounds);
    else
        FitSpot(header);
}
