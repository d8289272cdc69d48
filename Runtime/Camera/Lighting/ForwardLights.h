// Forward lighting per object: which lights light a visible object and how (at most one main
// directional light, a budget of per-pixel lights, up to four vertex lights, the rest folded into
// its spherical harmonics, with cross-fades where the importance order would make lights pop),
// kept as one ForwardLightsBlock per object in a per-frame byte buffer; and the built-in shader
// values, keywords, light textures and scissor that the forward base, additional-light and
// 8-light vertex-lit passes draw with.
//
// The forward render loop and its jobs build the blocks and set up the passes. Built-in vectors
// and matrices go to the main-thread device's block of built-in values; keywords and the light
// texture to the pass context.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class GfxDevice;
class ShaderPropertySheet;
class SharedLightData;
class Texture;
struct ActiveLight;
struct ActiveLights;
struct LightProbeContext;
struct LightRecord;
struct PerObjectLightEntry;
struct RenderNode;
struct ShaderPassContext;

// What the render loop fills per object and pass.
struct ForwardLightSettings
{
    enum Flags : uint32_t
    {
        // The object is lightmapped: no light becomes a vertex light or goes into its SH.
        kLightmapped = 1u << 0,
        // The 8-light vertex-lit pass: the first eight lights, all vertex lights.
        kVertexLit = 1u << 1,
        // Bits 2-4: the object's light-probe usage (0 to 7).
        kLightProbeUsageShift = 2,
        kLightProbeUsageMask = 7u << 2,
        // Every light but the main one goes to the vertex lights or the SH.
        kNoAdditionalPixelLights = 1u << 5,
        // No real-time light at all.
        kNoLights = 1u << 6,
    };
    enum OcclusionFlags : uint32_t
    {
        // The lights' occlusion comes from the light probes.
        kOcclusionFromProbes = 1u << 1,
    };

    uint32_t flags = 0;
    // The quality level's pixel light count.
    int32_t pixelLightCount = 0;
    // The object's SH light probe, where the SH starts for light-probe usage 0 and 1.
    SphericalHarmonicsL2 ambientProbe = {};
    uint32_t occlusionFlags = 0;

    int32_t GetLightProbeUsage() const { return int32_t((flags & kLightProbeUsageMask) >> kLightProbeUsageShift); }
};

// One object's lights. The header is followed directly by the listed lights (the per-pixel lights,
// then the vertex lights) and one occlusion factor per listed light.
struct ForwardLightsBlock
{
    static constexpr int32_t kMaxVertexLights = 4;
    static constexpr int32_t kMaxVertexLitLights = 8;

    // "kestu_SHAr" ... "kestu_SHC".
    SHShaderConstants sh;
    int32_t lightProbeUsage;
    const ActiveLight* mainLight;
    float mainLightOcclusion;
    // Per-pixel lights besides the main light.
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    // The fades of the last automatic per-pixel light and of the last vertex light (1: none).
    float lastPixelLightFade;
    float lastVertexLightFade;

    int32_t GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    const float* GetOcclusionFactors() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    // Header and arrays, rounded up so that the next block's pointers stay aligned.
    size_t GetSize() const;
};

// Appends the object's block to the buffer and returns its byte offset there (blocks are read
// back with GetForwardLightsBlock once the buffer stops growing).
// lights: the object's {active light index, importance} pairs, highest first; activeLights: the
// frame's lights (entry 0 the main candidate when it has one); node: the object (its layer and
// world bounds); customProperties: the object's property block or null; filterLightmapped: leave
// out the lights baked into lightmapped objects; occlusionFadeTerm: added to every occlusion
// factor; probes: the frame's light-probe context (null: none).
// Indices outside the active lights are skipped.
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const PerObjectLightEntry* lights, int32_t count, const ActiveLights& activeLights,
    const RenderNode& node, const ShaderPropertySheet* customProperties, bool filterLightmapped, const ForwardLightSettings& settings,
    float occlusionFadeTerm, const LightProbeContext* probes);
inline const ForwardLightsBlock& GetForwardLightsBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}

// The forward base pass: the block's vertex lights ("kestu_4LightPosX0" ... "kestu_LightColor0-3",
// "VERTEXLIGHT_ON") and its main light ("_WorldSpaceLightPos0", "kestu_WorldToLight", keywords,
// "_LightColor0" and "_LightTexture0"); without a main light its colour and position are zero.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context, Texture* spotTexture, Texture* attenuationTexture);
// One light of the forward additional pass, its colour scaled by fade.
void SetupForwardAddLight(const ActiveLight& light, ShaderPassContext& context, Texture* cookie, Texture* spotTexture, Texture* attenuationTexture,
    float fade);
// The 8-light vertex-lit pass: the block's vertex lights' records, their colours scaled by the
// light's fade and occlusion factor.
void SetupVertexLitLights(const ForwardLightsBlock& block, ShaderPassContext& context);
// "kestu_LightColor0-7", "kestu_LightPosition0-7" (view space), "kestu_SpotDirection0-7",
// "kestu_LightAtten0-7", "kestu_VertexLightParams" and "SPOT"/"POINT" from count (0 to 8) records.
void SetVertexLitLightConstants(int32_t count, const LightRecord* records, ShaderPassContext& context);

// Keyword bits 0-4 cleared, then "SPOT", "DIRECTIONAL" or "DIRECTIONAL_COOKIE", "POINT" or
// "POINT_COOKIE" by the light's type and cookie.
void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context);
// World to light-texture space for spot and point lights and for directional lights with a
// cookie; false (out untouched) for the others.
bool ComputeWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out);
// "_LightColor0" = the shader colour x fade; "_LightTexture0" = the cookie, or for spot and point
// lights without one the spot or attenuation texture.
void SetLightColorAndTexture(const SharedLightData& light, ShaderPassContext& context, Texture* cookie, Texture* spotTexture,
    Texture* attenuationTexture, float fade);
// The light's final colour x weight into the SH, from the light's side of the object: directional
// lights along their forward axis, the others attenuated over the bounds' distance and size.
void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
// The byte offset of a vector property's value in the sheet's value buffer; -1 without it.
int32_t FindBuiltinVectorPropertyIndex(const ShaderPropertySheet& sheet, FastPropertyName name);

// A light's screen rectangles (viewport units, one per eye) as the device's scissor: scaled by
// the camera's pixel rectangle (and moved to its origin with offsetByOrigin), rounded to pixels.
// stereoMode 0: the eye's rectangle (eye 0 for any eye but 1). Otherwise both eyes merged into one
// rectangle for the device's stereo scissor, the second eye's moved right by max(stereoWidth, 1) / 2
// in mode 1. Returns the rectangle set (the first eye's in stereo).
RectInt SetLightScissorRect(const Rectf lightRects[2], int32_t stereoMode, int32_t eye, const Rectf& cameraPixelRect, bool offsetByOrigin,
    int32_t stereoWidth, GfxDevice& device);
// The rectangle as the device scissor when enable is set, else scissoring off.
void EnableLightScissor(bool enable, const RectInt& rect, GfxDevice& device);
