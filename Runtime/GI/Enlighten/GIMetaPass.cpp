#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include <cstring>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FloatToHalf.h"
#include "Runtime/Containers/DynamicArray.h"

namespace
{
constexpr int32_t kShaderLightModeMeta = 11;
constexpr int32_t kReadWriteLinear = 1;
constexpr int32_t kReadWriteSRGB = 2;
constexpr float kMaxOutputValue = 0.97f;

const FastPropertyName kMetaVertexControl("kestu_MetaVertexControl");
const FastPropertyName kMetaFragmentControl("kestu_MetaFragmentControl");
const FastPropertyName kOneOverOutputBoost("kestu_OneOverOutputBoost");
const FastPropertyName kMaxOutputValueName("kestu_MaxOutputValue");
const FastPropertyName kUseLinearSpace("kestu_UseLinearSpace");

// The last pass of the material's active sub-shader whose light mode is Meta; -1 when none.
int32_t FindMetaPass(const Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr)
        return -1;
    const ShaderTagID meta = GetShaderLightModeTag(kShaderLightModeMeta);
    if (!meta.IsValid())
        return -1;
    for (int32_t pass = subShader->GetPassCount() - 1; pass >= 0; --pass)
        if (subShader->GetPass(pass)->GetTag(GetBuiltinShaderTags().lightMode) == meta)
            return pass;
    return -1;
}

bool PassesEmissionTest(const Material& material, uint32_t metaFlags)
{
    const uint32_t flags = material.GetLightmapFlags();
    if ((metaFlags & kGIMetaRealtimeEmission) != 0)
        return (flags & 5u) == 1u;
    if ((metaFlags & kGIMetaBakedEmission) != 0)
        return (flags & 6u) == 2u;
    return false;
}

void SetBuiltinLightmapST(GfxDevice& device, const Vector4f& scaleOffset)
{
    static const std::pair<int32_t, int32_t> slots = [] {
        int32_t lightmap = -1, dynamic = -1;
        BuiltinPropertyNameIndex::FindVector("kestu_LightmapST", &lightmap);
        BuiltinPropertyNameIndex::FindVector("kestu_DynamicLightmapST", &dynamic);
        return std::make_pair(lightmap, dynamic);
    }();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    if (slots.first >= 0)
        builtins.vectors[slots.first] = scaleOffset;
    if (slots.second >= 0)
        builtins.vectors[slots.second] = scaleOffset;
    builtins.dirty = 1;
}

// The texel's own chart, or every texel when there is no map.
inline bool SameChart(const int32_t* chartMap, size_t a, size_t b)
{
    return chartMap == nullptr || chartMap[a] == chartMap[b];
}

template<class Texel, class Read, class Write>
void Dilate(const Texel* input, Texel* output, int32_t width, int32_t height, const int32_t* chartMap, Read read, Write write)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t index = size_t(y) * width + x;
            float own[4];
            read(input + index * 4, own);
            if (own[3] != 0.0f)
            {
                std::memcpy(output + index * 4, input + index * 4, sizeof(Texel) * 4);
                continue;
            }
            float sum[4] = {0, 0, 0, 0};
            int32_t contributors = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t neighbour = size_t(ny) * width + nx;
                    if (!SameChart(chartMap, index, neighbour))
                        continue;
                    float value[4];
                    read(input + neighbour * 4, value);
                    if (value[3] == 0.0f)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += value[c] * value[3];
                    sum[3] += value[3];
                    ++contributors;
                }
            if (contributors == 0)
                continue;
            const float mean[4] = {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], sum[3] / float(contributors)};
            write(output + index * 4, mean);
        }
}

template<class Texel, class Average>
void Downsample(Texel* texels, int32_t& width, int32_t& height, Average average)
{
    const int32_t half = width / 2, halfHeight = height / 2;
    for (int32_t y = 0; y < halfHeight; ++y)
        for (int32_t x = 0; x < half; ++x)
        {
            const Texel* a = texels + (size_t(2 * y) * width + 2 * x) * 4;
            const Texel* b = a + size_t(width) * 4;
            average(a, a + 4, b, b + 4, texels + (size_t(y) * half + x) * 4);
        }
    width = half;
    height = halfHeight;
}

// Dilates and downsamples on two scratch buffers of the render size; the result to output.
template<class Texel, class DilateFn, class DownsampleFn>
void DilateAndDownsample(const Texel* image, int32_t width, int32_t height, int32_t downsampleCount, int32_t dilationPasses, const int32_t* chartMap, Texel* output,
    DilateFn dilate, DownsampleFn downsample)
{
    const size_t count = size_t(width) * height * 4;
    dynamic_array<Texel> first(MemLabelIdentifier::TempAlloc), second(MemLabelIdentifier::TempAlloc);
    first.resize_uninitialized(count);
    second.resize_uninitialized(count);
    std::memset(second.data(), 0, count * sizeof(Texel));
    std::memcpy(first.data(), image, count * sizeof(Texel));
    Texel* in = first.data();
    Texel* out = second.data();
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
    {
        dilate(in, out, width, height, chartMap);
        std::swap(in, out);
    }
    int32_t w = width, h = height;
    for (int32_t pass = 0; pass < downsampleCount && w > 0 && h > 0; ++pass)
        downsample(in, w, h);
    std::memcpy(output, in, size_t(w) * h * 4 * sizeof(Texel));
}

// The chart map when it has the render size; else none, said once per map.
const int32_t* UsableChartMap(const ChartMap* chartMap, int32_t width, int32_t height)
{
    if (chartMap == nullptr || chartMap->values == nullptr)
        return nullptr;
    if (chartMap->width != width || chartMap->height != height)
    {
        static const ChartMap* s_LastWarned = nullptr;
        if (s_LastWarned != chartMap)
        {
            s_LastWarned = chartMap;
            WarningStringMsg("GI: the chart map is %dx%d but the system renders at %dx%d; dilating without it.", int(chartMap->width), int(chartMap->height),
                int(width), int(height));
        }
        return nullptr;
    }
    return chartMap->values;
}
} // namespace

void DilateRGBA8(const uint8_t* input, uint8_t* output, int32_t width, int32_t height, const int32_t* chartMap)
{
    Dilate(input, output, width, height, chartMap,
        [](const uint8_t* texel, float (&out)[4]) {
            for (int c = 0; c < 3; ++c)
                out[c] = float(texel[c]);
            out[3] = float(texel[3]) / 255.0f;
        },
        [](uint8_t* texel, const float (&mean)[4]) {
            for (int c = 0; c < 3; ++c)
                texel[c] = uint8_t(mean[c]);
            texel[3] = uint8_t(mean[3] * 255.0f);
        });
}

void DilateRGBAHalf(const uint16_t* input, uint16_t* output, int32_t width, int32_t height, const int32_t* chartMap)
{
    Dilate(input, output, width, height, chartMap,
        [](const uint16_t* texel, float (&out)[4]) {
            for (int c = 0; c < 4; ++c)
                out[c] = HalfToFloat(texel[c]);
        },
        [](uint16_t* texel, const float (&mean)[4]) {
            for (int c = 0; c < 4; ++c)
                texel[c] = FloatToHalf(mean[c]);
        });
}

void DownsampleRGBA8(uint8_t* texels, int32_t& width, int32_t& height)
{
    Downsample(texels, width, height, [](const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* out) {
        for (int k = 0; k < 4; ++k)
            out[k] = uint8_t((uint32_t(a[k]) + b[k] + c[k] + d[k]) / 4u);
    });
}

void DownsampleRGBAHalf(uint16_t* texels, int32_t& width, int32_t& height)
{
    Downsample(texels, width, height, [](const uint16_t* a, const uint16_t* b, const uint16_t* c, const uint16_t* d, uint16_t* out) {
        for (int k = 0; k < 4; ++k)
            out[k] = FloatToHalf((HalfToFloat(a[k]) + HalfToFloat(b[k]) + HalfToFloat(c[k]) + HalfToFloat(d[k])) * 0.25f);
    });
}

void DrawMetaPassEntries(uint32_t metaFlags, const GIMetaPassEntry* entries, int32_t entryCount, GIMetaPassMode mode)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = *GetGfxDevice();

    Material* fallback = GetRenderPipelineDefaultMaterial(0);
    if (fallback == nullptr)
        fallback = GetDefaultStandardMaterial();
    int32_t fallbackPass = FindMetaPass(fallback);
    if (fallbackPass < 0)
    {
        fallback = GetDefaultStandardMaterial();
        fallbackPass = FindMetaPass(fallback);
    }

    ShaderPropertySheet& sheet = context->properties;
    const bool vertexX = (metaFlags & kGIMetaVertexControlX) != 0;
    sheet.SetVector(kMetaVertexControl, vertexX ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    const bool albedo = (metaFlags & kGIMetaAlbedo) != 0 || mode == kGIMetaPassAlbedo;
    const bool emission = (metaFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0;
    sheet.SetVector(kMetaFragmentControl, Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0.0f, 0.0f));
    // Without the scene's lightmap settings the GI settings' default boost of 1.
    const LightmapSettings* lightmapSettings = GetLightmapSettingsOrNull();
    sheet.SetFloat(kOneOverOutputBoost, 1.0f / (lightmapSettings != nullptr ? GetGISettings().m_AlbedoBoost : GISettings().m_AlbedoBoost));
    sheet.SetFloat(kMaxOutputValueName, kMaxOutputValue);
    sheet.SetFloat(kUseLinearSpace, GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);

    for (int32_t e = 0; e < entryCount; ++e)
    {
        Object* object = InstanceIDMapFind(entries[e].instanceID);
        if (object == nullptr || object->GetType() != TypeOf<MeshRenderer>())
            continue;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        Mesh* mesh = renderer.GetCachedMesh();
        const int32_t materialCount = renderer.GetMaterialCount();
        if (mesh == nullptr || materialCount == 0)
            continue;
        Matrix4x4f world = Matrix4x4f::identity;
        if (const Transform* transform = renderer.GetRenderTransform())
            world = transform->GetLocalToWorldMatrix();
        SetBuiltinLightmapST(device, entries[e].scaleOffset);
        const BaseRendererData& data = renderer.GetRendererData();
        const char* rendererName = renderer.GetName() != nullptr && renderer.GetName()[0] != '\0' ? renderer.GetName() : "N/A";
        for (int32_t slot = 0; slot < materialCount; ++slot)
        {
            int32_t subMesh = data.staticBatchFirstSubMesh + slot;
            if (data.staticBatchSubMeshCount != 0 && slot >= data.staticBatchSubMeshCount)
                subMesh = data.staticBatchFirstSubMesh + (data.staticBatchSubMeshCount - 1);
            Object* found = InstanceIDMapFind(renderer.GetMaterialID(slot));
            Material* material = found != nullptr && found->Is<Material>() ? static_cast<Material*>(found) : nullptr;
            int32_t pass = FindMetaPass(material);
            Material* used = material;
            if (pass < 0)
            {
                used = fallbackPass >= 0 ? fallback : nullptr;
                pass = fallbackPass;
            }
            if (used == nullptr || pass < 0)
            {
                const char* materialName = material != nullptr ? material->GetName() : "N/A";
                PrintConsole("GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n", materialName,
                    rendererName);
                continue;
            }
            if (mode == kGIMetaPassEmission && !PassesEmissionTest(*used, metaFlags))
                continue;
            const uint32_t channels = used->SetPass(pass, *context);
            if (channels == ShaderLab::kNoDrawChannels)
            {
                DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, renderer.GetInstanceID(),
                    "GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not be affecting GI.", used->GetName(), rendererName);
                continue;
            }
            if (const ShaderPropertySheet* block = renderer.GetCustomProperties())
                device.SetShaderPropertiesShared(*block);
            device.SetWorldMatrix(world);
            DrawMeshWithBindings(channels, *mesh, subMesh, renderer.GetCachedAdditionalVertexStreams());
        }
    }
    sheet.SetVector(kMetaVertexControl, Vector4f(0, 0, 0, 0));
    sheet.SetVector(kMetaFragmentControl, Vector4f(0, 0, 0, 0));
}

bool RenderMetaPass(GIMetaPassMode mode, const GIMetaPassEntry* entries, int32_t entryCount, uint32_t metaFlags, ImageReference& image, bool swizzle)
{
    if (!IsGfxDeviceCreated() || !RenderBufferManagerExists())
        return false;
    GfxDevice& device = *GetGfxDevice();
    const bool albedo = mode == kGIMetaPassAlbedo;
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, albedo ? 0.0f : 1.0f};
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(width, height, 0, albedo ? kRTFormatRGBA32 : kRTFormatRGBAHalf,
        albedo ? kReadWriteSRGB : kReadWriteLinear, 0, 1);
    if (target == nullptr)
        return false;
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(albedo);
    RenderTexture::SetActive(target);
    device.SetViewport(RectInt(0, 0, width, height));
    device.Clear(kGfxClearAll, clearColor, 1.0f, 0);

    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const bool savedInvert = device.GetInvertProjectionMatrix();
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetInvertProjectionMatrix(false);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    DrawMetaPassEntries(metaFlags, entries, entryCount, mode);
    const bool savedWireframe = device.GetWireframe();
    device.SetWireframe(true);
    DrawMetaPassEntries(metaFlags, entries, entryCount, mode);
    device.SetWireframe(savedWireframe);

    const bool read = device.ReadbackImage(&image, 0, 0, width, height, 0, 0);

    device.SetSRGBWrite(savedSRGB);
    device.SetInvertProjectionMatrix(savedInvert);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    if (swizzle && read)
        for (int32_t y = 0; y < height; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            for (int32_t x = 0; x < width; ++x)
            {
                uint8_t* texel = row + size_t(x) * 4;
                const uint8_t alpha = texel[0];
                texel[0] = texel[1];
                texel[1] = texel[2];
                texel[2] = texel[3];
                texel[3] = alpha;
            }
        }
    RenderTexture::SetActive(nullptr);
    return read;
}

bool RenderSystemAlbedo(int32_t renderWidth, int32_t renderHeight, const GIMetaPassEntry* entries, int32_t entryCount, uint8_t* output,
    int32_t downsampleCount, int32_t dilationPasses, uint32_t metaFlags, bool dilateAndDownsample, const ChartMap* chartMap)
{
    if (!IsGfxDeviceCreated() || GetGfxDevice()->GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    if (renderWidth <= 0 || renderHeight <= 0 || output == nullptr)
        return false;
    const bool halfFloats = (metaFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0;
    Image image;
    image.Reformat(renderWidth, renderHeight, halfFloats ? kTexFormatRGBAHalf : kTexFormatARGB32, false);
    if (image.GetImageData() == nullptr || !RenderMetaPass(kGIMetaPassAlbedo, entries, entryCount, metaFlags, image, true))
        return false;
    if (!dilateAndDownsample)
    {
        std::memcpy(output, image.GetImageData(), size_t(renderWidth) * renderHeight * 4);
        return true;
    }
    DilateAndDownsample(image.GetImageData(), renderWidth, renderHeight, downsampleCount, dilationPasses, UsableChartMap(chartMap, renderWidth, renderHeight), output,
        DilateRGBA8, DownsampleRGBA8);
    return true;
}

bool RenderSystemEmission(int32_t renderWidth, int32_t renderHeight, const GIMetaPassEntry* entries, int32_t entryCount, uint16_t* output,
    int32_t downsampleCount, int32_t dilationPasses, uint32_t metaFlags, bool dilateAndDownsample, const ChartMap* chartMap)
{
    if (renderWidth <= 0 || renderHeight <= 0 || output == nullptr || (metaFlags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) == 0)
        return false;
    Image image;
    image.Reformat(renderWidth, renderHeight, kTexFormatRGBAHalf, false);
    if (image.GetImageData() == nullptr || !RenderMetaPass(kGIMetaPassEmission, entries, entryCount, metaFlags, image, false))
        return false;
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(image.GetImageData());
    if (!dilateAndDownsample)
    {
        std::memcpy(output, texels, size_t(renderWidth) * renderHeight * 8);
        return true;
    }
    DilateAndDownsample(texels, renderWidth, renderHeight, downsampleCount, dilationPasses, UsableChartMap(chartMap, renderWidth, renderHeight), output,
        DilateRGBAHalf, DownsampleRGBAHalf);
    return true;
}
