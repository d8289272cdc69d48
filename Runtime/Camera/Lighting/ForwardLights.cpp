#include "Runtime/Camera/Lighting/ForwardLights.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/SHShaderConstants.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// Keyword bits of the pass context.
constexpr ShaderKeyword kKeywordSpot = 0;
constexpr ShaderKeyword kKeywordDirectional = 1;
constexpr ShaderKeyword kKeywordDirectionalCookie = 2;
constexpr ShaderKeyword kKeywordPoint = 3;
constexpr ShaderKeyword kKeywordPointCookie = 4;
constexpr ShaderKeyword kKeywordVertexLightOn = 21;

// Two neighbours this far apart in importance are of different render modes: no cross-fade.
constexpr float kNoFadeSpread = 1000.0f;

// The built-in vectors and matrices written here, by their indices in the device's block.
struct ForwardLightSlots
{
    int32_t worldSpaceLightPos0;
    int32_t lightColor0;
    int32_t fourLightPos[3];
    int32_t fourLightAtten0;
    int32_t lightColor[8];
    int32_t lightPosition[8];
    int32_t spotDirection[8];
    int32_t lightAtten[8];
    int32_t vertexLightParams;
    int32_t worldToLight;
    int32_t matrixV;

    ForwardLightSlots()
    {
        worldSpaceLightPos0 = Vector("_WorldSpaceLightPos0");
        lightColor0 = Vector("_LightColor0");
        fourLightPos[0] = Vector("kestu_4LightPosX0");
        fourLightPos[1] = Vector("kestu_4LightPosY0");
        fourLightPos[2] = Vector("kestu_4LightPosZ0");
        fourLightAtten0 = Vector("kestu_4LightAtten0");
        char name[32];
        for (int i = 0; i < 8; ++i)
        {
            std::snprintf(name, sizeof(name), "kestu_LightColor%d", i);
            lightColor[i] = Vector(name);
            std::snprintf(name, sizeof(name), "kestu_LightPosition%d", i);
            lightPosition[i] = Vector(name);
            std::snprintf(name, sizeof(name), "kestu_SpotDirection%d", i);
            spotDirection[i] = Vector(name);
            std::snprintf(name, sizeof(name), "kestu_LightAtten%d", i);
            lightAtten[i] = Vector(name);
        }
        vertexLightParams = Vector("kestu_VertexLightParams");
        if (!BuiltinPropertyNameIndex::FindMatrix("kestu_WorldToLight", &worldToLight))
            worldToLight = -1;
        if (!BuiltinPropertyNameIndex::FindMatrix("kestu_MatrixV", &matrixV))
            matrixV = -1;
    }
    static int32_t Vector(const char* name)
    {
        int32_t index = -1;
        return BuiltinPropertyNameIndex::FindVector(name, &index) ? index : -1;
    }
};

const ForwardLightSlots& GetForwardLightSlots()
{
    static const ForwardLightSlots slots;
    return slots;
}

// The main-thread device's built-in values; null without a device (nothing is written then).
BuiltinShaderParamValues* Builtins()
{
    return IsGfxDeviceCreated() ? &GetGfxDevice()->GetBuiltinParamValues() : nullptr;
}

void SetVector(BuiltinShaderParamValues* builtins, int32_t slot, const Vector4f& value)
{
    if (builtins == nullptr || slot < 0)
        return;
    builtins->vectors[slot] = value;
    builtins->dirty = 1;
}

Vector4f ToVector(const ColorRGBAf& c, float scale)
{
    return Vector4f(c.r * scale, c.g * scale, c.b * scale, c.a * scale);
}

// clamp(x, 0, 1), with no number giving 1 (damaged importances must not reach the colours).
float Saturate(float x)
{
    return std::fmax(0.0f, std::fmin(1.0f, x));
}

Vector3f RotateByView(const Matrix4x4f& view, const Vector3f& v)
{
    return Vector3f(view.Get(0, 0) * v.x + view.Get(0, 1) * v.y + view.Get(0, 2) * v.z, view.Get(1, 0) * v.x + view.Get(1, 1) * v.y + view.Get(1, 2) * v.z,
        view.Get(2, 0) * v.x + view.Get(2, 1) * v.y + view.Get(2, 2) * v.z);
}

// The fade of the light at list position p against its neighbours; 1 without both neighbours or
// across render modes.
float CrossFade(const PerObjectLightEntry* list, int32_t count, int32_t p, bool& faded)
{
    faded = false;
    if (p <= 0 || p >= count - 1)
        return 1.0f;
    const float next = list[p + 1].importance;
    const float spread = list[p - 1].importance - next;
    if (!(spread < kNoFadeSpread))
        return 1.0f;
    faded = true;
    return Saturate((list[p].importance - next) / (spread + 0.001f));
}

// The light's occlusion channel (0 to 3), or -1.
int32_t OcclusionChannel(const ActiveLight& light)
{
    const int32_t channel = light.light != nullptr ? light.light->m_OcclusionMaskChannel : -1;
    return channel >= 0 && channel < 4 ? channel : -1;
}

float OcclusionFactor(const ActiveLight& light, const Vector4f* occlusion, float fadeTerm)
{
    if (occlusion == nullptr)
        return 1.0f;
    const int32_t channel = OcclusionChannel(light);
    const float value = channel < 0 ? 1.0f : (&occlusion->x)[channel];
    return Saturate(value + fadeTerm);
}
} // namespace

size_t ForwardLightsBlock::GetSize() const
{
    const size_t bytes = sizeof(ForwardLightsBlock) + size_t(GetLightCount()) * (sizeof(const ActiveLight*) + sizeof(float));
    return (bytes + alignof(ForwardLightsBlock) - 1) & ~(alignof(ForwardLightsBlock) - 1);
}

size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const PerObjectLightEntry* lights, int32_t count, const ActiveLights& activeLights,
    const RenderNode& node, const ShaderPropertySheet* customProperties, bool filterLightmapped, const ForwardLightSettings& settings,
    float occlusionFadeTerm, const LightProbeContext* probes)
{
    const uint32_t flags = settings.flags;
    const bool vertexLit = (flags & ForwardLightSettings::kVertexLit) != 0;
    const int32_t activeCount = int32_t(activeLights.lights.size());
    if (lights == nullptr || count < 0)
        count = 0;

    // The list the selection walks: without foreign indices and, when asked, without the lights
    // baked into lightmapped objects (temporary memory).
    dynamic_array<PerObjectLightEntry> filtered(MemLabelIdentifier::TempAlloc);
    bool copy = false;
    for (int32_t i = 0; i < count && !copy; ++i)
    {
        const int32_t index = lights[i].activeLightIndex;
        copy = index < 0 || index >= activeCount || (!vertexLit && filterLightmapped && activeLights.lights[size_t(index)].bakedForLightmapped != 0);
    }
    if (copy)
    {
        filtered.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t index = lights[i].activeLightIndex;
            if (index < 0 || index >= activeCount)
                continue;
            if (!vertexLit && filterLightmapped && activeLights.lights[size_t(index)].bakedForLightmapped != 0)
                continue;
            filtered.push_back(lights[i]);
        }
        lights = filtered.data();
        count = int32_t(filtered.size());
    }
    const ActiveLight* active = activeLights.lights.data();

    // Blocks start aligned for their pointers whatever the buffer held before; room for every
    // light and the one a cross-fade repeats.
    const size_t headerOffset = (buffer.size() + alignof(ForwardLightsBlock) - 1) & ~(alignof(ForwardLightsBlock) - 1);
    const size_t maxBytes = sizeof(ForwardLightsBlock) + size_t(count + 1) * (sizeof(const ActiveLight*) + sizeof(float)) + alignof(ForwardLightsBlock);
    static_assert(sizeof(ForwardLightsBlock) % alignof(ForwardLightsBlock) == 0, "the arrays follow the header aligned");
    buffer.resize_uninitialized(headerOffset + maxBytes);
    ForwardLightsBlock& block = *reinterpret_cast<ForwardLightsBlock*>(buffer.data() + headerOffset);
    block.lightProbeUsage = settings.GetLightProbeUsage();
    block.mainLight = nullptr;
    block.mainLightOcclusion = 1.0f;
    block.pixelLightCount = 0;
    block.vertexLightCount = 0;
    block.lastPixelLightFade = 1.0f;
    block.lastVertexLightFade = 1.0f;
    const ActiveLight** pixelLights = reinterpret_cast<const ActiveLight**>(&block + 1);
    const ActiveLight* vertexLights[ForwardLightsBlock::kMaxVertexLitLights];
    int32_t vertexCount = 0;
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    const AABB& bounds = node.rendererData.worldAABB;
    const int32_t usage = block.lightProbeUsage;

    if (vertexLit)
    {
        vertexCount = std::min(count, ForwardLightsBlock::kMaxVertexLitLights);
        for (int32_t i = 0; i < vertexCount; ++i)
            vertexLights[i] = &active[lights[i].activeLightIndex];
    }
    else
    {
        // The frame's main candidate, when it lights the object's layer.
        bool mainFromCandidate = false;
        if (activeLights.hasMainLight && activeCount > 0)
        {
            const ActiveLight& candidate = active[0];
            const uint32_t layerBit = node.layer >= 0 && node.layer < 32 ? 1u << node.layer : 0u;
            if ((candidate.cullingMask & layerBit) != 0 && candidate.excludedAsMainLight == 0)
            {
                block.mainLight = &candidate;
                mainFromCandidate = true;
            }
        }
        if (usage == 0 || usage == 1)
            sh = settings.ambientProbe;

        if ((flags & ForwardLightSettings::kNoLights) == 0)
        {
            const bool lightmapped = (flags & ForwardLightSettings::kLightmapped) != 0;
            const bool noAdditional = (flags & ForwardLightSettings::kNoAdditionalPixelLights) != 0;
            const int32_t budget = settings.pixelLightCount;
            int32_t pixelCount = 0;
            int32_t lastAutomatic = -1;
            for (int32_t i = 0; i < count; ++i)
            {
                if (mainFromCandidate && lights[i].activeLightIndex == 0)
                    continue;
                const ActiveLight& light = active[lights[i].activeLightIndex];
                const bool directional = light.type == kLightDirectional;
                if (block.mainLight == nullptr && light.renderMode != 2 && directional && light.excludedAsMainLight == 0)
                {
                    block.mainLight = &light;
                    continue;
                }
                const bool pixel = (light.renderMode == 1 || (light.renderMode != 2 && pixelCount < budget)) && !noAdditional;
                if (pixel)
                {
                    pixelLights[pixelCount++] = &light;
                    if (pixelCount == budget && light.renderMode != 1)
                        lastAutomatic = i;
                    continue;
                }
                if (lightmapped || light.light == nullptr)
                    continue;
                if (directional || vertexCount == ForwardLightsBlock::kMaxVertexLights)
                    AddLightToSH(bounds, *light.light, sh, 1.0f);
                else
                    vertexLights[vertexCount++] = &light;
            }

            // Cross-fades: the last automatic per-pixel light fades out and comes back, with the
            // rest of its share, as SH or as the first vertex light; the last vertex light fades
            // out into nothing.
            const int32_t vertexBefore = vertexCount;
            bool insertionMetFull = false;
            bool faded = false;
            block.lastPixelLightFade = CrossFade(lights, count, lastAutomatic, faded);
            if (faded && block.lastPixelLightFade < 1.0f && !lightmapped)
            {
                const ActiveLight& light = active[lights[lastAutomatic].activeLightIndex];
                if (light.type == kLightDirectional)
                {
                    if (light.light != nullptr)
                        AddLightToSH(bounds, *light.light, sh, 1.0f - block.lastPixelLightFade);
                }
                else
                {
                    insertionMetFull = vertexCount == ForwardLightsBlock::kMaxVertexLights;
                    const int32_t kept = std::min(vertexCount, ForwardLightsBlock::kMaxVertexLights - 1);
                    for (int32_t k = kept; k > 0; --k)
                        vertexLights[k] = vertexLights[k - 1];
                    vertexLights[0] = &light;
                    vertexCount = kept + 1;
                }
            }
            if (vertexBefore > 0)
            {
                const int32_t h = pixelCount + vertexBefore - 1 - (insertionMetFull ? 1 : 0);
                block.lastVertexLightFade = CrossFade(lights, count, h, faded);
            }
            block.pixelLightCount = pixelCount;
        }
        // The object's probe lighting: baked, dynamic or both, interpolated at its probe sample.
        if (probes != nullptr && usage >= kLightProbeModeBaked && usage <= kLightProbeModeBakedAndDynamic)
        {
            SphericalHarmonicsL2 probeSH;
            probes->InterpolateSH(InterpolationOf(node.lightProbeSample), usage, probeSH);
            sh.AddWeighted(probeSH, 1.0f);
        }
    }

    block.vertexLightCount = vertexCount;
    const ActiveLight** listed = pixelLights;
    std::memcpy(listed + block.pixelLightCount, vertexLights, size_t(vertexCount) * sizeof(const ActiveLight*));
    const int32_t listedCount = block.GetLightCount();

    if (usage == 5)
        block.sh = GetSHShaderConstantsFromSheet(customProperties);
    else
        sh.GetShaderConstants(block.sh);

    // Occlusion: the object's "kestu_ProbesOcclusion" with custom probes, the probes' own with the
    // occlusion flag, else none.
    Vector4f occlusionValue;
    const Vector4f* occlusion = nullptr;
    static const FastPropertyName kProbesOcclusion("kestu_ProbesOcclusion");
    const int32_t customOcclusion = usage == 5 && customProperties != nullptr ? FindBuiltinVectorPropertyIndex(*customProperties, kProbesOcclusion) : -1;
    if (customOcclusion >= 0)
    {
        std::memcpy(&occlusionValue, customProperties->GetValueBytes() + customOcclusion, sizeof(Vector4f));
        occlusion = &occlusionValue;
    }
    else if (usage >= 2 && (settings.occlusionFlags & ForwardLightSettings::kOcclusionFromProbes) != 0)
    {
        // Per shadow-mask channel at the object's probe sample; unoccluded without probes.
        occlusionValue = probes != nullptr ? probes->GetProbeOcclusion(InterpolationOf(node.lightProbeSample)) : Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        occlusion = &occlusionValue;
    }
    float* factors = reinterpret_cast<float*>(listed + listedCount);
    if (block.mainLight != nullptr)
        block.mainLightOcclusion = OcclusionFactor(*block.mainLight, occlusion, occlusionFadeTerm);
    for (int32_t i = 0; i < listedCount; ++i)
        factors[i] = OcclusionFactor(*listed[i], occlusion, occlusionFadeTerm);

    buffer.resize_uninitialized(headerOffset + block.GetSize());
    return headerOffset;
}

void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    ShaderKeywordSet& keywords = context.keywords;
    for (ShaderKeyword k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
        keywords.Disable(k);
    switch (light.m_Type)
    {
        case kLightSpot:
            keywords.Enable(kKeywordSpot);
            break;
        case kLightDirectional:
            keywords.Enable(light.m_HasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
            break;
        case kLightPoint:
            keywords.Enable(light.m_HasCookie ? kKeywordPointCookie : kKeywordPoint);
            break;
        default:
            break;
    }
}

bool ComputeWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    const float inverseRange = light.m_Range != 0.0f ? 1.0f / light.m_Range : 0.0f;
    Matrix4x4f scale;
    switch (light.m_Type)
    {
        case kLightSpot:
        {
            scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
            // Projects onto the cone's far disc: w = 2 tan(angle / 2) z.
            Matrix4x4f projection = Matrix4x4f::identity;
            projection.Get(3, 2) = 2.0f * std::tan(light.m_SpotAngle * 0.5f * 3.1415927f / 180.0f);
            projection.Get(3, 3) = 0.0f;
            Matrix4x4f scaled;
            MultiplyMatrices4x4f(scale, light.m_WorldToLocal, scaled);
            MultiplyMatrices4x4f(projection, scaled, out);
            return true;
        }
        case kLightPoint:
            scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
            MultiplyMatrices4x4f(scale, light.m_WorldToLocal, out);
            return true;
        case kLightDirectional:
        {
            if (!light.m_HasCookie)
                return false;
            const float inverseSize = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
            scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
            Matrix4x4f translate;
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            Matrix4x4f scaled;
            MultiplyMatrices4x4f(scale, light.m_WorldToLocal, scaled);
            MultiplyMatrices4x4f(translate, scaled, out);
            return true;
        }
        default:
            return false;
    }
}

void SetLightColorAndTexture(const SharedLightData& light, ShaderPassContext& context, Texture* cookie, Texture* spotTexture,
    Texture* attenuationTexture, float fade)
{
    SetVector(Builtins(), GetForwardLightSlots().lightColor0, ToVector(light.m_LightRecord.color, fade));
    Texture* texture = nullptr;
    switch (light.m_Type)
    {
        case kLightSpot:
            texture = cookie != nullptr ? cookie : spotTexture;
            break;
        case kLightPoint:
            texture = cookie != nullptr ? cookie : attenuationTexture;
            break;
        case kLightDirectional:
            texture = light.m_HasCookie ? cookie : nullptr;
            break;
        default:
            break;
    }
    // Bound by ID, as the render settings bind the global light textures.
    if (texture != nullptr)
        context.properties.SetTextureWithID(LightingPropertyNames::kLightTexture0, texture->GetTextureID(), texture->GetDimension());
}

namespace
{
void SetLightPositionAndMatrix(const SharedLightData& light, BuiltinShaderParamValues* builtins)
{
    const Vector3f forward = light.GetDirection();
    const Vector3f position = light.GetPosition();
    SetVector(builtins, GetForwardLightSlots().worldSpaceLightPos0,
        light.m_Type == kLightDirectional ? Vector4f(-forward.x, -forward.y, -forward.z, 0.0f) : Vector4f(position.x, position.y, position.z, 1.0f));
    Matrix4x4f worldToLight;
    if (builtins != nullptr && GetForwardLightSlots().worldToLight >= 0 && ComputeWorldToLightMatrix(light, worldToLight))
    {
        builtins->matrices[GetForwardLightSlots().worldToLight] = worldToLight;
        builtins->dirty = 1;
    }
}
} // namespace

void SetupForwardAddLight(const ActiveLight& light, ShaderPassContext& context, Texture* cookie, Texture* spotTexture, Texture* attenuationTexture,
    float fade)
{
    if (light.light == nullptr)
        return;
    SetLightPositionAndMatrix(*light.light, Builtins());
    SetLightKeywords(*light.light, context);
    SetLightColorAndTexture(*light.light, context, cookie, spotTexture, attenuationTexture, fade);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context, Texture* spotTexture, Texture* attenuationTexture)
{
    BuiltinShaderParamValues* builtins = Builtins();
    const ForwardLightSlots& slots = GetForwardLightSlots();
    const int32_t n = std::clamp(block.vertexLightCount, 0, ForwardLightsBlock::kMaxVertexLights);
    if (n > 0)
    {
        const ActiveLight* const* lights = block.GetVertexLights();
        const float* factors = block.GetOcclusionFactors() + block.pixelLightCount;
        float position[3][4];
        float attenuation[4];
        for (int32_t i = 0; i < ForwardLightsBlock::kMaxVertexLights; ++i)
        {
            const SharedLightData* light = i < n ? lights[i]->light : nullptr;
            if (light == nullptr)
            {
                position[0][i] = position[1][i] = position[2][i] = 0.0f;
                attenuation[i] = 1.0f;
                SetVector(builtins, slots.lightColor[i], Vector4f());
                continue;
            }
            const Vector3f p = light->GetPosition();
            position[0][i] = p.x;
            position[1][i] = p.y;
            position[2][i] = p.z;
            attenuation[i] = 25.0f / (light->m_Range * light->m_Range);
            // The faded per-pixel light's share, only where it came back as this vertex light (a
            // directional one went into the SH instead, a lightmapped object takes none).
            float f = 1.0f;
            if (i == 0 && block.lastPixelLightFade != 1.0f && std::find(block.GetLights(), lights, lights[0]) != lights)
                f = 1.0f - block.lastPixelLightFade;
            else if (i == n - 1)
                f = block.lastVertexLightFade;
            SetVector(builtins, slots.lightColor[i], ToVector(light->m_LightRecord.color, f * factors[i]));
        }
        for (int axis = 0; axis < 3; ++axis)
            SetVector(builtins, slots.fourLightPos[axis], Vector4f(position[axis][0], position[axis][1], position[axis][2], position[axis][3]));
        SetVector(builtins, slots.fourLightAtten0, Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
    {
        context.keywords.Disable(kKeywordVertexLightOn);
    }

    if (block.mainLight != nullptr && block.mainLight->light != nullptr)
    {
        // The main light is directional: its position is its reversed forward axis.
        const SharedLightData& light = *block.mainLight->light;
        SetLightPositionAndMatrix(light, builtins);
        SetLightKeywords(light, context);
        SetLightColorAndTexture(light, context, block.mainLight->cookie, spotTexture, attenuationTexture, block.mainLightOcclusion);
    }
    else
    {
        SetVector(builtins, slots.lightColor0, Vector4f());
        SetVector(builtins, slots.worldSpaceLightPos0, Vector4f());
    }
}

void SetupVertexLitLights(const ForwardLightsBlock& block, ShaderPassContext& context)
{
    LightRecord records[ForwardLightsBlock::kMaxVertexLitLights];
    const int32_t n = std::clamp(block.vertexLightCount, 0, ForwardLightsBlock::kMaxVertexLitLights);
    const ActiveLight* const* lights = block.GetVertexLights();
    const float* factors = block.GetOcclusionFactors() + block.pixelLightCount;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        if (lights[i]->light == nullptr)
            continue;
        LightRecord& record = records[count++];
        record = lights[i]->light->m_LightRecord;
        const float scale = lights[i]->fade * factors[i];
        record.color = ColorRGBAf(record.color.r * scale, record.color.g * scale, record.color.b * scale, 1.0f);
    }
    for (int32_t i = count; i < ForwardLightsBlock::kMaxVertexLitLights; ++i)
    {
        LightRecord& record = records[i];
        record.position = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        record.range = 0.0f;
        record.quadraticAttenuation = 0.0f;
        record.spotAngle = -1.0f;
        record.type = kLightDirectional;
    }
    SetVertexLitLightConstants(count, records, context);
}

void SetVertexLitLightConstants(int32_t count, const LightRecord* records, ShaderPassContext& context)
{
    BuiltinShaderParamValues* builtins = Builtins();
    const ForwardLightSlots& slots = GetForwardLightSlots();
    if (records == nullptr)
        count = 0;
    count = std::clamp(count, 0, ForwardLightsBlock::kMaxVertexLitLights);
    const Matrix4x4f view = builtins != nullptr && slots.matrixV >= 0 ? builtins->matrices[slots.matrixV] : Matrix4x4f::identity;
    bool anySpot = false;
    bool anyLocal = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const LightRecord& record = records[i];
        SetVector(builtins, slots.lightColor[i], Vector4f(record.color.r, record.color.g, record.color.b, record.color.a));
        const Vector3f p(record.position.x, record.position.y, record.position.z);
        if (record.type == kLightDirectional)
        {
            const Vector3f d = -RotateByView(view, p);
            SetVector(builtins, slots.lightPosition[i], Vector4f(d.x, d.y, d.z, 0.0f));
        }
        else
        {
            const Vector3f v = RotateByView(view, p) + Vector3f(view.Get(0, 3), view.Get(1, 3), view.Get(2, 3));
            SetVector(builtins, slots.lightPosition[i], Vector4f(v.x, v.y, v.z, 1.0f));
            anyLocal = true;
        }
        const float rangeSquared = record.range * record.range;
        if (record.spotAngle > 0.0f)
        {
            const Vector3f d = -RotateByView(view, Vector3f(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z));
            SetVector(builtins, slots.spotDirection[i], Vector4f(d.x, d.y, d.z, 0.0f));
            const float a = record.spotAngle / 360.0f * 2.0f * 3.1415927f;
            const float outer = std::cos(a * 0.5f);
            const float difference = std::cos(a * 0.25f) - outer;
            SetVector(builtins, slots.lightAtten[i], Vector4f(outer, difference != 0.0f ? 1.0f / difference : 1.0f, record.quadraticAttenuation, rangeSquared));
        }
        else
        {
            SetVector(builtins, slots.spotDirection[i], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
            SetVector(builtins, slots.lightAtten[i], Vector4f(-1.0f, 1.0f, record.quadraticAttenuation, rangeSquared));
        }
        anySpot |= record.type == kLightSpot;
    }
    for (int32_t i = count; i < ForwardLightsBlock::kMaxVertexLitLights; ++i)
    {
        SetVector(builtins, slots.lightColor[i], Vector4f());
        SetVector(builtins, slots.lightPosition[i], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    SetVector(builtins, slots.vertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    for (ShaderKeyword k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
        context.keywords.Disable(k);
    if (anySpot)
        context.keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kKeywordPoint);
}

void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    const ColorRGBAf& c = light.m_FinalColor;
    if (light.m_Type == kLightDirectional)
    {
        sh.AddDirectionalLight(-light.GetDirection(), ColorRGBAf(c.r * weight, c.g * weight, c.b * weight, c.a * weight));
        return;
    }
    Vector3f direction = light.GetPosition() - bounds.m_Center;
    const float d2 = SqrMagnitude(direction);
    direction = d2 > 1e-30f ? direction / std::sqrt(d2) : Vector3f(0.0f, 0.0f, 0.0f);
    const float e2 = SqrMagnitude(bounds.m_Extent);
    const float rangeSquared = light.m_Range * light.m_Range;
    float scale = 1.0f / (1.0f + 25.0f / rangeSquared * std::max(d2, e2));
    if (rangeSquared < e2)
        scale *= rangeSquared / e2;
    scale *= weight;
    sh.AddDirectionalLight(direction, ColorRGBAf(c.r * scale, c.g * scale, c.b * scale, c.a * scale));
}

int32_t FindBuiltinVectorPropertyIndex(const ShaderPropertySheet& sheet, FastPropertyName name)
{
    return sheet.FindVectorValueOffset(name);
}

namespace
{
// The light's rectangle of one eye in pixels, corners rounded to the nearest pixel.
RectInt PixelRect(const Rectf& light, const Rectf& camera, bool offsetByOrigin)
{
    const float originX = offsetByOrigin ? camera.x : 0.0f;
    const float originY = offsetByOrigin ? camera.y : 0.0f;
    const float x0 = std::floor(light.x * camera.width + originX + 0.5f);
    const float y0 = std::floor(light.y * camera.height + originY + 0.5f);
    const float x1 = std::floor((light.x + light.width) * camera.width + originX + 0.5f);
    const float y1 = std::floor((light.y + light.height) * camera.height + originY + 0.5f);
    return RectInt(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
}

RectInt Merge(const RectInt& a, const RectInt& b)
{
    if (b.width < 1 || b.height < 1)
        return a;
    if (a.width < 1 || a.height < 1)
        return b;
    const int32_t x0 = std::min(a.x, b.x);
    const int32_t y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.width, b.x + b.width);
    const int32_t y1 = std::max(a.y + a.height, b.y + b.height);
    return RectInt(x0, y0, x1 - x0, y1 - y0);
}
} // namespace

RectInt SetLightScissorRect(const Rectf lightRects[2], int32_t stereoMode, int32_t eye, const Rectf& cameraPixelRect, bool offsetByOrigin,
    int32_t stereoWidth, GfxDevice& device)
{
    if (stereoMode == 0)
    {
        const RectInt rect = PixelRect(lightRects[eye == 1 ? 1 : 0], cameraPixelRect, offsetByOrigin);
        device.SetScissorRect(rect);
        return rect;
    }
    const RectInt merged = Merge(PixelRect(lightRects[0], cameraPixelRect, offsetByOrigin), PixelRect(lightRects[1], cameraPixelRect, offsetByOrigin));
    RectInt eyes[2] = {merged, merged};
    if (stereoMode == 1)
        eyes[1].x += std::max(stereoWidth, 1) / 2;
    device.SetStereoScissorRect(eyes);
    return merged;
}

void EnableLightScissor(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
