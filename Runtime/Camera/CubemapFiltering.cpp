#include "Runtime/Camera/CubemapFiltering.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"

namespace
{
enum CubeFilterMaterialKind
{
    kCubeFilterBlend = 0,
    kCubeFilterCopy = 1,
    kCubeFilterBlur = 2,
    kCubeFilterCount = 3,
};
constexpr const char* kCubeFilterShaderNames[kCubeFilterCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};
// Instance IDs, so that a material destroyed with the other engine objects is never used.
int32_t s_CubeFilterMaterialIDs[kCubeFilterCount] = {};

// The direction at each corner of a face's quad: (0, 0), (1, 0), (1, 1), (0, 1).
constexpr float kCubeFaceCornerDirections[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

Material* CubeFilterMaterial(CubeFilterMaterialKind kind)
{
    return GetOrCreateHiddenShaderMaterial(s_CubeFilterMaterialIDs[kind], kCubeFilterShaderNames[kind]);
}

const FastPropertyName& CubeFilterName(int index)
{
    static const FastPropertyName s_Names[] = {FastPropertyName("_TexA"), FastPropertyName("_TexB"), FastPropertyName("_value"),
        FastPropertyName("_MainTex"), FastPropertyName("_Texel"), FastPropertyName("_Level"), FastPropertyName("_Scale"), FastPropertyName("_Radius")};
    return s_Names[index];
}
enum CubeFilterProperty
{
    kCubePropTexA,
    kCubePropTexB,
    kCubePropValue,
    kCubePropMainTex,
    kCubePropTexel,
    kCubePropLevel,
    kCubePropScale,
    kCubePropRadius,
};

// The 0..1 orthographic space of the face quads, world and view the identity.
void LoadCubeFaceMatrices(GfxDevice& device)
{
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

// The pass applied with the destination bound at that mip (which also sets the projection
// inversion it needs): the device fits the pass's states to the bound target.
bool SetUpCubeFacePass(CubeFaceDrawState& state, Material* material, int32_t pass, RenderTexture* destination, int32_t mip)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material == nullptr || context == nullptr)
        return false;
    RenderTexture::SetActive(destination, mip, 0, 0, 0);
    state.material = material;
    state.pass = pass;
    state.channels = material->SetPass(pass, *context);
    return state.channels != 0xFFFFFFFFu;
}

int32_t CubeMipCount(const RenderTexture& texture)
{
    return texture.HasMipMap() ? texture.GetMipmapCount() : 1;
}

// A face copied with CubeCopy from the texture at a (possibly fractional) level into the
// destination's mip.
void CopyCubeFace(CubeFaceDrawState& state, Texture* from, float level, RenderTexture* destination, int32_t mip, int32_t face, float& z)
{
    state.properties.SetTexture(TexturePropertyName(CubeFilterName(kCubePropMainTex)), from);
    state.properties.SetFloat(CubeFilterName(kCubePropLevel), level);
    DrawCubeFace(*state.device, state, destination, mip, face, z);
    z -= 1.0f / 65536.0f;
}
} // namespace

void DrawCubeFace(GfxDevice& device, CubeFaceDrawState& state, RenderTexture* destination, int32_t mip, int32_t face, float z)
{
    if (face < 0 || face >= 6)
        return;
    RenderTexture::SetActive(destination, mip, face, 0, 0);
    if (GetGraphicsCaps().requiresFullClears)
    {
        const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kGfxClearColor, red, 1.0f, 0);
    }
    device.SetShaderPropertiesCopied(state.properties);
    state.properties.Clear(true);
    // Corners (0, 0), (0, 1), (1, 1), (1, 0) take the directions d0, d3, d2, d1.
    const float(&d)[4][3] = kCubeFaceCornerDirections[face];
    const float xs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float ys[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const int corners[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, state.channels);
    for (int i = 0; i < 4; ++i)
    {
        const float* direction = d[corners[i]];
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(xs[i], ys[i], z);
    }
    device.ImmediateEnd();
}

bool BlendCubemaps(Texture* a, Texture* b, RenderTexture* destination, float factor)
{
    Material* material = CubeFilterMaterial(kCubeFilterBlend);
    if (material == nullptr || destination == nullptr || !IsGfxDeviceCreated())
        return false;
    // A factor that is no number blends nothing of b away: it counts as 1.
    const float t = std::isnan(factor) ? 1.0f : std::clamp(factor, 0.0f, 1.0f);
    GfxDevice& device = *GetGfxDevice();
    RenderTexture::CreateIfNeeded(destination);
    CubeFaceDrawState state(device);
    {
        SavedDeviceMatrices saved(device);
        LoadCubeFaceMatrices(device);
        if (!SetUpCubeFacePass(state, material, 0, destination, 0))
            return false;
        const bool allMips = destination->HasMipMap() && (destination->GetRenderTextureDesc().flags & kRTFlagAutoGenerateMips) == 0;
        const int32_t mipCount = CubeMipCount(*destination);
        for (int32_t mip = 0; mip < mipCount && (destination->GetWidth() >> mip) > 0; ++mip)
        {
            for (int32_t face = 0; face < 6; ++face)
            {
                state.properties.SetTexture(TexturePropertyName(CubeFilterName(kCubePropTexA)), a);
                state.properties.SetTexture(TexturePropertyName(CubeFilterName(kCubePropTexB)), b);
                state.properties.SetFloat(CubeFilterName(kCubePropValue), t);
                state.properties.SetFloat(CubeFilterName(kCubePropLevel), float(mip));
                DrawCubeFace(device, state, destination, mip, face, 1.0f);
            }
            if (!allMips)
                break;
        }
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

int32_t ConvolveCubemap(RenderTexture* source, RenderTexture* destination, uint32_t flags, uint32_t faceMask, int32_t firstMip, int32_t lastMip, bool finish)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    Material* copy = CubeFilterMaterial(kCubeFilterCopy);
    Material* blur = CubeFilterMaterial(kCubeFilterBlur);
    if (copy == nullptr || blur == nullptr || !IsGfxDeviceCreated())
        return -1;
    GfxDevice& device = *GetGfxDevice();
    RenderTexture::CreateIfNeeded(source);
    RenderTexture::CreateIfNeeded(destination);
    source->SetFilterMode(kTexFilterNearest);
    destination->SetFilterMode(kTexFilterNearest);
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    const bool distinct = source != destination;
    const int32_t size = source->GetWidth();
    // The mips both textures have: the chain stops where either runs out.
    const int32_t mipCount = std::min(CubeMipCount(*source), CubeMipCount(*destination));
    auto inMask = [faceMask](int32_t face) { return (faceMask & (1u << face)) != 0; };
    float z = 0.99998474f;
    int32_t result = 0;
    {
        SavedDeviceMatrices saved(device);
        LoadCubeFaceMatrices(device);
        CubeFaceDrawState state(device);

        bool reachedLast = false;
        for (int32_t i = 1; i < mipCount && (size >> i) >= 1; ++i)
        {
            reachedLast = (size >> i) == 1;
            if (i <= lastMip && i >= firstMip)
            {
                const int32_t mipSize = size >> i;
                RenderTexture* from = (i & 1) != 0 ? source : destination;
                RenderTexture* to = (i & 1) != 0 ? destination : source;
                if (!SetUpCubeFacePass(state, blur, 0, to, i))
                    break;
                for (int32_t face = 0; face < 6; ++face)
                {
                    if (!inMask(face))
                        continue;
                    state.properties.SetTexture(TexturePropertyName(CubeFilterName(kCubePropMainTex)), from);
                    state.properties.SetFloat(CubeFilterName(kCubePropTexel), 1.0f / float(mipSize));
                    state.properties.SetFloat(CubeFilterName(kCubePropScale), 1.0f);
                    state.properties.SetFloat(CubeFilterName(kCubePropRadius), 3.0f);
                    state.properties.SetFloat(CubeFilterName(kCubePropLevel), float(i - 1));
                    DrawCubeFace(device, state, to, i, face, z);
                    z -= 1.0f / 65536.0f;
                }
            }
            else if (i <= lastMip && distinct && i == firstMip - 1 && (i & 1) != 0 && (flags & 1u) == 0)
            {
                if (!SetUpCubeFacePass(state, copy, 0, destination, firstMip - 1))
                    break;
                for (int32_t face = 0; face < 6; ++face)
                    if (inMask(face))
                        CopyCubeFace(state, source, float(firstMip - 1), destination, firstMip - 1, face, z);
            }
        }

        if (reachedLast && finish)
        {
            if (SetUpCubeFacePass(state, copy, 0, destination, 0))
            {
                for (int32_t j = 0; j < mipCount; ++j)
                    if (distinct && (j < firstMip || (j & 1) == 0))
                        for (int32_t face = 0; face < 6; ++face)
                            if (inMask(face))
                                CopyCubeFace(state, source, float(j), destination, j, face, z);
                destination->SetFilterMode(kTexFilterTrilinear);
                // The source's mips resampled from the chain, rougher per mip.
                for (int32_t m = 1; m < mipCount; ++m)
                {
                    const float b = float(m) / 6.0f;
                    const float u = std::pow(b, 1.9f) * 2.0f * float(size);
                    const int32_t bits = std::min(8, int32_t(std::floor(std::log2(u))));
                    const float low = std::ldexp(1.0f, bits);
                    // The last mips read the far end of the chain.
                    const float whole = (size >> m) >= 2 ? float(bits - 1) : 7.0f;
                    const float level = whole + (u - low) / (2.0f * low - low);
                    for (int32_t face = 0; face < 6; ++face)
                        if (inMask(face))
                            CopyCubeFace(state, destination, level, source, m, face, z);
                }
                result = inMask(5) ? 1 : 0;
            }
        }
        else if (distinct && size >= 2)
        {
            if (SetUpCubeFacePass(state, copy, 0, source, 1))
            {
                bool reachedOne = false;
                for (int32_t i = 1; i < mipCount && (size >> i) >= 1; i += 2)
                {
                    if (i < firstMip || i > lastMip)
                        continue;
                    for (int32_t face = 0; face < 6; ++face)
                        if (inMask(face))
                            CopyCubeFace(state, destination, float(i), source, i, face, z);
                    reachedOne = (size >> i) == 1;
                }
                result = inMask(5) && reachedOne ? 1 : 0;
            }
        }
    }
    RenderTexture::SetActive(nullptr);
    if (result == 1)
        source->SetFilterMode(kTexFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return result;
}

void ForgetCubeFilterMaterials()
{
    std::fill(std::begin(s_CubeFilterMaterialIDs), std::end(s_CubeFilterMaterialIDs), 0);
}
