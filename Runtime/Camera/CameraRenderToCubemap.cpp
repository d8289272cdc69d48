#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"

namespace
{
Matrix4x4f CubeFaceView(int32_t face, const Vector3f& position)
{
    const CubemapFaceBasis& basis = CubemapFaceBases[face];
    const Vector3f rows[3] = {basis.right, basis.up, basis.back};
    Matrix4x4f view = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
    {
        view.Get(r, 0) = rows[r].x;
        view.Get(r, 1) = rows[r].y;
        view.Get(r, 2) = rows[r].z;
        view.Get(r, 3) = -Dot(rows[r], position);
    }
    return view;
}

bool IsReadbackCubemapFormat(TextureFormat format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatRGBAFloat || format == kTexFormatRGBAHalf;
}

// Every exit of a cube render puts the camera, the device and the temporaries back.
struct CubeRenderRestore
{
    Camera& camera;
    GfxDevice& device;
    RenderTexture* previousTarget;
    float fieldOfView;
    float aspect;
    bool implicitAspect;
    int32_t renderingPath;
    bool userBackface;
    Matrix4x4f world, view, projection;
    RenderTexture* temporaries[2] = {};
    bool beganFrame = false;

    CubeRenderRestore(Camera& c, GfxDevice& d)
        : camera(c), device(d), previousTarget(c.GetTargetTexture()), fieldOfView(c.GetFieldOfView()), aspect(c.GetAspect()),
          implicitAspect(c.m_ImplicitAspect), renderingPath(c.m_RenderingPath), userBackface(d.GetUserBackfaceMode()),
          world(d.GetWorldMatrix()), view(d.GetViewMatrix()), projection(d.GetProjectionMatrix())
    {
    }
    ~CubeRenderRestore()
    {
        camera.ResetWorldToCameraMatrix();
        camera.m_RenderingPath = renderingPath;
        camera.SetFieldOfView(fieldOfView);
        camera.SetAspect(aspect);
        camera.m_ImplicitAspect = implicitAspect;
        if (implicitAspect)
            camera.ResetAspect();
        camera.SetTargetTexture(previousTarget);
        device.SetUserBackfaceMode(userBackface);
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
        for (RenderTexture* temporary : temporaries)
            if (temporary != nullptr)
                GetRenderBufferManager().ReleaseTempBuffer(temporary);
        if (beganFrame)
            device.EndFrame();
    }
};
} // namespace

bool Camera::RenderToCubemap(Texture* target, uint32_t faceMask, CubeCullingCallback cullingCallback, void* cullingUserData, int32_t sizeMultiplier)
{
    const int32_t id = GetInstanceID();
    Cubemap* cubemap = target != nullptr && target->Is<Cubemap>() ? static_cast<Cubemap*>(target) : nullptr;
    RenderTexture* cubeTarget = target != nullptr && target->Is<RenderTexture>() ? static_cast<RenderTexture*>(target) : nullptr;
    int32_t format = 0;
    int32_t antiAliasing = 1;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            ErrorStringObject(FormatString("Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.", GetName()).c_str(), id);
            return false;
        }
        if (!IsReadbackCubemapFormat(cubemap->GetTextureFormat()))
        {
            ErrorStringObject(FormatString("Unsupported texture format while rendering to cubemap for camera with name '%s'. Needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf.", GetName()).c_str(), id);
            return false;
        }
        if (!IsGfxDeviceCreated())
            return false;
        format = int32_t(GetGfxDevice()->GetDefaultRenderTextureFormat());
    }
    else if (cubeTarget != nullptr)
    {
        if (cubeTarget->GetDimension() != kTexDimCUBE)
        {
            ErrorStringObject(FormatString("Render texture must be a cubemap for camera with name '%s'", GetName()).c_str(), id);
            return false;
        }
        format = cubeTarget->GetRenderTextureDesc().colorFormat;
        antiAliasing = std::max(1, cubeTarget->GetRenderTextureDesc().antiAliasing);
    }
    else
    {
        ErrorStringObject(FormatString("A valid cubemap texture or render texture must be provided for camera with name '%s'.", GetName()).c_str(), id);
        return false;
    }
    if (!IsGfxDeviceCreated())
        return false;
    GfxDevice& device = *GetGfxDevice();
    const int32_t size = cubemap != nullptr ? cubemap->GetDataWidth() : cubeTarget->GetWidth();
    if (size <= 0)
        return false;

    CubeRenderRestore restore(*this, device);
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        restore.beganFrame = true;
        if (!device.IsValidState())
            return false;
    }
    UpdateAllRenderers();
    // A side the device cannot render gets no temporary: the same error as a failed one.
    const int64_t scaledSize = int64_t(size) * int64_t(std::max(sizeMultiplier, 1));
    const bool renderable = scaledSize <= std::max(int64_t(GetGraphicsCaps().maxRenderTextureSize), int64_t(size));
    const auto temporaryFailed = [this, id]() {
        ErrorStringObject(FormatString("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", GetName()).c_str(), id);
        return false;
    };
    RenderTexture* temporary = renderable && RenderBufferManagerExists()
                                   ? GetRenderBufferManager().GetTempBuffer(int32_t(scaledSize), int32_t(scaledSize), 2, format, 0, 0, antiAliasing)
                                   : nullptr;
    if (temporary == nullptr)
        return temporaryFailed();
    restore.temporaries[0] = temporary;
    // A cubemap texture reads its faces back at their own size.
    RenderTexture* readBack = temporary;
    if (cubemap != nullptr && scaledSize > size)
    {
        readBack = GetRenderBufferManager().GetTempBuffer(size, size, 0, format, 0, 0, 1);
        if (readBack == nullptr)
            return temporaryFailed();
        restore.temporaries[1] = readBack;
    }
    SetTargetTexture(temporary);

    SetFieldOfView(90.0f);
    SetAspect(1.0f);
    m_ImplicitAspect = false;
    const int32_t path = GetRenderingPath();
    if (path != 1 && path != 3)
        m_RenderingPath = 1;
    // The face views mirror the image.
    device.SetUserBackfaceMode(true);
    if (cubeTarget != nullptr)
    {
        RenderTexture::CreateIfNeeded(cubeTarget);
        // Faces outside the mask keep what they hold.
        if ((faceMask & 63u) == 63u)
            cubeTarget->DiscardContents(true, true);
    }

    CameraStackRenderingScope stackScope(*this);
    const Vector3f position = GetPosition();
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    Material* blit = GetBlitMaterial(0);
    for (int32_t face = 0; face < 6; ++face)
    {
        if ((faceMask & (1u << face)) == 0)
            continue;
        SetCurrentTarget(temporary);
        SetWorldToCameraMatrix(CubeFaceView(face, position));
        CullResults results;
        results.GetSceneCullingParameters().customCullingCallback = cullingCallback;
        results.GetSceneCullingParameters().customCullingUserData = cullingUserData;
        const bool scriptablePipeline = IsScriptableRenderPipelineActive();
        if (!scriptablePipeline)
            CullWithReplacementShader(nullptr, "", results);
        UpdateVelocity();
        // The pipeline culls for itself; its render callback takes a camera, not a culling range.
        if (scriptablePipeline)
            RenderWithScriptablePipeline(nullptr, kRenderFlagStandalone | kRenderFlagSetViewport, nullptr, nullptr);
        else
        {
            Render(results, nullptr, nullptr, kRenderFlagStandalone | kRenderFlagSetViewport, &GetDefaultPerformRenderFunction(), nullptr);
            if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers())
                PerCameraIntermediateRenderers::ClearFrom(*perCamera, id, 0);
        }
        if (cubeTarget != nullptr)
        {
            if (passContext != nullptr && blit != nullptr)
                BlitWithMaterial(*passContext, temporary, cubeTarget, 0, *blit, -1, kBlitBindDestination, face, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        }
        else
        {
            RenderTexture* source = temporary;
            if (readBack != temporary && passContext != nullptr && blit != nullptr)
            {
                BlitWithMaterial(*passContext, temporary, readBack, 0, *blit, -1, kBlitBindDestination, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
                source = readBack;
            }
            RenderTexture::SetActive(source);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, 0);
        }
    }
    RenderTexture::SetActive(nullptr);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(1);
        cubemap->Apply(true, false);
    }
    return true;
}
