#include "Runtime/Graphics/Blit.h"
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
constexpr uint32_t kBuiltinBlitMaterialHideFlags = 61;
constexpr const char* kBlitShaderNames[kBuiltinBlitMaterialCount] = {
    "Hidden/BlitCopy",
    "Hidden/VR/BlitTexArraySlice",
    "Hidden/BlitCopyDepth",
    "Hidden/ConvertTexture",
    "Hidden/BlitToDepth",
    "Hidden/BlitToDepth_MSAA",
    "Hidden/VR/BlitTexArraySliceToDepth",
    "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
};
// Instance IDs, so that a material destroyed with the other engine objects is never used.
int32_t s_BlitMaterialIDs[kBuiltinBlitMaterialCount] = {};
BlitCameraRectFunction s_CameraRect = nullptr;

const TexturePropertyName& MainTexNames()
{
    static const TexturePropertyName s_Names(FastPropertyName("_MainTex"));
    return s_Names;
}

const FastPropertyName& MainTexScaleOffsetName()
{
    static const FastPropertyName s_Name("_MainTex_ST");
    return s_Name;
}

// "_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST",
// "_LastCameraDepthNormalsTexture_ST".
const FastPropertyName* CameraDepthScaleOffsetNames()
{
    static const FastPropertyName s_Names[4] = {FastPropertyName("_CameraDepthTexture_ST"), FastPropertyName("_CameraDepthNormalsTexture_ST"),
        FastPropertyName("_LastCameraDepthTexture_ST"), FastPropertyName("_LastCameraDepthNormalsTexture_ST")};
    return s_Names;
}

bool IsSliceAddressed(const RenderTexture* texture)
{
    if (texture == nullptr)
        return false;
    const TextureDimension dimension = texture->GetDimension();
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

bool ActiveTargetIsAntiAliased(GfxDevice& device)
{
    const RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
    return color != nullptr && color->samples > 1;
}

// The device's matrices and wireframe flag, put back in reverse order at the end of a blit.
class SavedBlitDeviceState
{
public:
    explicit SavedBlitDeviceState(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix()),
          m_Wireframe(device.GetWireframe())
    {
        device.SetWireframe(false);
    }
    ~SavedBlitDeviceState()
    {
        m_Device.SetWireframe(m_Wireframe);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    SavedBlitDeviceState(const SavedBlitDeviceState&) = delete;
    SavedBlitDeviceState& operator=(const SavedBlitDeviceState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
    bool m_Wireframe;
};

void LoadBlitMatrices(GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}
} // namespace

Material* GetBlitMaterial(int32_t index)
{
    if (index < 0 || index >= kBuiltinBlitMaterialCount)
        return nullptr;
    if (s_BlitMaterialIDs[index] != 0)
    {
        Object* cached = InstanceIDMapFind(s_BlitMaterialIDs[index]);
        if (cached != nullptr && cached->Is<Material>())
            return static_cast<Material*>(cached);
        s_BlitMaterialIDs[index] = 0;
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBlitShaderNames[index]) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kBuiltinBlitMaterialHideFlags);
    s_BlitMaterialIDs[index] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Material* GetConvertTextureMaterial()
{
    return GetBlitMaterial(kBlitConvertTexture);
}

void ForgetBlitMaterials()
{
    std::memset(s_BlitMaterialIDs, 0, sizeof(s_BlitMaterialIDs));
}

void SetBlitCameraRectFunction(BlitCameraRectFunction function)
{
    s_CameraRect = function;
}

void Blit(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale, const Vector2f& offset,
    uint32_t flags)
{
    if (source == nullptr && destination != nullptr)
    {
        // A copy of what the active target holds.
        RectInt rect(0, 0, destination->GetDataWidth(), destination->GetDataHeight());
        if (s_CameraRect != nullptr)
            s_CameraRect(rect);
        destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        return;
    }
    if (source == destination)
        return;
    const bool depthSource = source != nullptr && source->Is<RenderTexture>() && static_cast<RenderTexture*>(source)->IsDepthTexture();
    Material* material = GetBlitMaterial(depthSource ? kBlitCopyDepth : kBlitCopy);
    if (material == nullptr)
        return;
    BlitWithMaterial(passContext, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitWithMaterial(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material, int32_t pass,
    uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset)
{
    // The built values made afresh when something marked them stale.
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    if (data == nullptr)
        return;
    Shader* shader = material.GetShader();
    if (material.HasProperty(MainTexNames().name))
        flags |= kBlitSetMainTexture;
    BlitWithShaderPasses(passContext, source, destination, depthSlice, *data, material.GetName(), shader, pass, flags, face, scale, offset);
    data->Release();
}

void SetBlitDestination(GfxDevice& device, RenderTexture* destination, int32_t depthSlice, uint32_t flags, int32_t face)
{
    const bool antiAliased = ActiveTargetIsAntiAliased(device);
    if ((flags & kBlitBindDestination) == 0 && !antiAliased && !device.HasRandomWriteTargets())
        return;
    uint32_t activation = (flags & kBlitKeepViewport) != 0 ? RenderTexture::kFlagDontSetViewport : 0u;
    if (antiAliased)
        activation |= RenderTexture::kFlagResolvePrevious;
    ActivateBlitTarget(destination, depthSlice, activation, face);
}

void ActivateBlitTarget(RenderTexture* destination, int32_t depthSlice, uint32_t activationFlags, int32_t face)
{
    RenderTexture::SetActive(destination, 0, face, IsSliceAddressed(destination) ? depthSlice : 0, activationFlags);
}

BlitStereoScope::BlitStereoScope(RenderTexture*)
{
    GfxDevice* device = GetGfxDevice();
    m_PreviousMode = device != nullptr ? device->GetSinglePassStereo() : 0;
    // No render texture of this program has two eyes: a stereo mode is off for the blit.
    if (device != nullptr && m_PreviousMode != 0)
        device->SetSinglePassStereo(0);
}

BlitStereoScope::~BlitStereoScope()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->GetSinglePassStereo() != m_PreviousMode)
        device->SetSinglePassStereo(m_PreviousMode);
}

void SetBlitEyeScaleOffset(ShaderPropertySheet& target, const ShaderPropertySheet& materialProperties, int32_t, bool, Texture*, uint32_t flags,
    const Vector2f& scale, const Vector2f& offset)
{
    // Without a stereo module every eye covers the whole texture.
    const Vector4f eyeScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
    if ((flags & kBlitSetMainTexture) != 0)
        target.SetVector(MainTexScaleOffsetName(), Vector4f(scale.x, scale.y, offset.x, offset.y));
    const int32_t firstVector = materialProperties.GetKindBegin(kShaderPropertyVector);
    const int32_t endVector = materialProperties.GetKindBegin(kShaderPropertyVector + 1);
    for (int32_t i = materialProperties.GetKindBegin(kShaderPropertyTexture); i < materialProperties.GetKindBegin(kShaderPropertyTexture + 1); ++i)
    {
        const ShaderTextureValue& value = materialProperties.GetTextureValueAt(int32_t(GetShaderPropertyOffset(materialProperties.GetDescriptor(i))));
        const int32_t st = value.companions[kShaderTextureScaleOffset];
        if (st < 0 || firstVector + st >= endVector)
            continue;
        const FastPropertyName companion = materialProperties.GetName(firstVector + st);
        // The caller's tiling of the source stays.
        if ((flags & kBlitSetMainTexture) != 0 && companion.index == MainTexScaleOffsetName().index)
            continue;
        target.SetVector(companion, eyeScaleOffset);
    }
    for (int32_t i = 0; i < 4; ++i)
        target.SetVector(CameraDepthScaleOffsetNames()[i], eyeScaleOffset);
}

int32_t BlitWithShaderPasses(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int32_t depthSlice, const SharedMaterialData& material,
    const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset)
{
    GfxDevice* device = GetGfxDevice();
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    ShaderLab::SubShader* subShader = runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0) : nullptr;
    if (device == nullptr || subShader == nullptr)
        return 0;
    const int32_t passCount = subShader->GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ErrorStringMsg("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", int(pass), materialName != nullptr ? materialName : "",
            int(passCount));
        return 0;
    }
    const int32_t firstPass = pass == -1 ? 0 : pass;
    const int32_t endPass = pass == -1 ? passCount : pass + 1;

    SavedBlitDeviceState saved(*device);
    BlitStereoScope stereo(destination);
    LoadBlitMatrices(*device);
    SetBlitDestination(*device, destination, depthSlice, flags, face);

    const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;
    float width = 1.0f, height = 1.0f;
    if (source != nullptr && source->GetLightmapFormat() == 6 && source->GetDataWidth() > 0 && source->GetDataHeight() > 0)
    {
        width = float(source->GetGLWidth()) / float(source->GetDataWidth());
        height = float(source->GetGLHeight()) / float(source->GetDataHeight());
    }

    ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
    sheet.ReserveProperties(8);
    sheet.ReserveValueBytes(160);
    if ((flags & kBlitSetMainTexture) != 0)
        sheet.SetTexture(MainTexNames(), source);

    // Single-pass instancing and multiview draw both eyes at once; the scope never turns stereo on.
    const int32_t eyes = 1;
    int32_t drawn = 0;
    for (int32_t eye = 0; eye < eyes; ++eye)
    {
        SetBlitEyeScaleOffset(sheet, material.properties, eye, stereo.IsStereo(), source, flags, scale, offset);
        for (int32_t p = firstPass; p < endPass; ++p)
        {
            const uint32_t channels = ApplyMaterialPassWithKeywords(material, passContext, shader, subShader->GetPass(p), p);
            if (channels == ShaderLab::kNoDrawChannels)
                continue;
            device->SetShaderPropertiesCopied(sheet);
            // Without room in the dynamic buffer the blit draws nothing.
            if (!GraphicsHelper::DrawQuad(*device, flip, 0.0f, 0.0f, width, height))
                return drawn;
            GraphicsHelper::DrawQuadBuffers(*device, channels);
            ++drawn;
        }
    }
    return drawn;
}

void SetRenderSurfacesMemoryless(RenderTexture* target, bool on)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderSurfaceBase* color = target != nullptr ? target->GetColorSurface() : device->GetBackBufferColorSurface();
    RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : device->GetBackBufferDepthSurface();
    if (color == nullptr || color->samples <= 1)
        return;
    constexpr uint32_t kMemorylessSurfaceFlag = 4;
    for (RenderSurfaceBase* surface : {color, depth})
        if (surface != nullptr)
        {
            const uint32_t flags = LoadRenderSurfaceFlags(*surface);
            device->SetRenderSurfaceFlags(surface, on ? (flags | kMemorylessSurfaceFlag) : (flags & ~kMemorylessSurfaceFlag));
        }
}

bool PrepareImageFilterTarget(RenderTexture* target)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    if (target != nullptr && RenderTexture::CreateIfNeeded(target) == nullptr)
        return false;
    RenderSurfaceBase* color = target != nullptr ? target->GetColorSurface() : device->GetBackBufferColorSurface();
    if (color != nullptr && !color->backBuffer)
    {
        RenderSurfaceHandle handle;
        handle.object = color;
        device->DiscardContents(handle);
    }
    return true;
}
