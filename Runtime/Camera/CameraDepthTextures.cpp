// The camera's depth textures: before the scene is drawn, the depth of its visible opaque objects
// into "Camera DepthTexture" (their "SHADOWCASTER" passes) and their normals and depth into
// "Camera DepthNormalsTexture" (the built-in depth-normals shader as a replacement), published as
// "_CameraDepthTexture" and "_CameraDepthNormalsTexture" for the rest of the render; the pool's
// temporaries go back when the render ends.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// Render texture formats and the pool's depth code.
constexpr int32_t kColorFormatARGB32 = 0;
constexpr int32_t kColorFormatDepth = 1;
constexpr int32_t kColorFormatARGBFloat = 11;
constexpr int32_t kDepthBuffer24 = 2;
constexpr int32_t kFilterPoint = 0;

struct DepthTextureNames
{
    FastPropertyName depth{"_CameraDepthTexture"};
    FastPropertyName lastDepth{"_LastCameraDepthTexture"};
    FastPropertyName depthNormals{"_CameraDepthNormalsTexture"};
    FastPropertyName lastDepthNormals{"_LastCameraDepthNormalsTexture"};
    FastPropertyName odsWorld{"_CameraODSWorldTexture"};
};

const DepthTextureNames& DepthTexturePropertyNames()
{
    static const DepthTextureNames s_Names;
    return s_Names;
}

bool IsDeferredRenderingPath(int32_t path)
{
    return path == 2 || path == 3;
}

// A pool temporary the size of the camera's target, one slice, no anti-aliasing.
RenderTexture* GetCameraTemporary(const Camera& camera, int32_t colorFormat, const char* name)
{
    if (!RenderBufferManagerExists())
        return nullptr;
    const uint32_t flags = camera.IsTargetDynamicallyScaled() ? uint32_t(RenderBufferManager::kRequestDynamicallyScalable) : 0u;
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(-1, -1, kDepthBuffer24, colorFormat, 0, flags, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kFilterPoint);
    return texture;
}

void ReleaseDepthTemporary(RenderTexture*& texture)
{
    if (texture != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ReleaseTempBuffer(texture);
    texture = nullptr;
}

// Screen-space shadows of a forward camera read the depth texture.
bool NeedsDepthForScreenSpaceShadows(const CullResults& results, const SharedRenderData& shared)
{
    if (results.replacementShader != nullptr)
        return false;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || !settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps)
        return false;
    const BuiltinShaderSettings& screenSpace = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    if (screenSpace.m_Mode == 0 || screenSpace.m_Shader.IsNull())
        return false;
    return shared.activeLights.hasShadowedDirectionalLights != 0 && AreShadowsEnabled(true);
}
} // namespace

void Camera::RenderDepthTextures(CullResults& results, SharedRenderData& shared, uint32_t renderFlags)
{
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (passContext == nullptr || !IsGfxDeviceCreated())
        return;
    passContext->flags &= ~ShaderPassContext::kFlagSoftParticlesDepth;
    const bool softParticles = !GetOrthographic() && GetQualitySettings().GetCurrent().softParticles;
    const bool deferred = IsDeferredRenderingPath(GetRenderingPath());
    if (softParticles && deferred)
        passContext->flags |= ShaderPassContext::kFlagSoftParticlesDepth;

    const GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t wanted = uint32_t(m_DepthTextureMode);
    if (deferred && !caps.hasDeferredDepthTexture)
        wanted |= 1u;
    if (!deferred && NeedsDepthForScreenSpaceShadows(results, shared))
        wanted |= 1u;
    if (deferred && caps.hasDeferredDepthTexture)
        wanted &= ~1u;
    if (deferred)
        wanted &= ~2u;
    if ((wanted & 3u) == 0 || !caps.IsFormatSupported(kFormatAutoDepth, kFormatUsageRender, 0) || !IsValidToRender())
        return;
    if ((wanted & 1u) != 0 && softParticles)
        passContext->flags |= ShaderPassContext::kFlagSoftParticlesDepth;
    if ((wanted & 1u) != 0)
        RenderDepthTexture(results, shared, *passContext, renderFlags);
    if ((wanted & 2u) != 0)
        RenderDepthNormalsTexture(results, shared, *passContext, renderFlags);
    const GfxDeviceRenderer renderer = GetGfxDevice()->GetRenderer();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLES30)
        RenderTexture::SetActive(m_CurrentTarget);
}

void Camera::RenderDepthTexture(CullResults&, SharedRenderData& shared, ShaderPassContext& passContext, uint32_t)
{
    ReleaseDepthTemporary(m_DepthTexture);
    m_DepthTexture = GetCameraTemporary(*this, kColorFormatDepth, "Camera DepthTexture");
    if (m_DepthTexture == nullptr)
        return;
    RenderTexture::SetActive(m_DepthTexture, 0, -1, 0);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GraphicsHelper::Clear(kGfxClearAll, white, 1.0f, 0);
    SetupRender(nullptr, GetCameraRenderingParams(), 0);

    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    ExecuteCommandBuffers(kCameraEventBeforeDepthTexture, nullptr, queue);
    RenderDepthPassForCullResults(shared, ReplacementShaderRequest(), false, passContext);
    GetGfxDevice()->SetNormalizationBackface(false);
    passContext.properties.SetTexture(TexturePropertyName(DepthTexturePropertyNames().depth), m_DepthTexture);
    passContext.properties.SetTexture(TexturePropertyName(DepthTexturePropertyNames().lastDepth), m_DepthTexture);
    ExecuteCommandBuffers(kCameraEventAfterDepthTexture, nullptr, queue);
}

void Camera::RenderDepthNormalsTexture(CullResults&, SharedRenderData& shared, ShaderPassContext& passContext, uint32_t renderFlags)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    Shader* shader = builtin.m_Mode != 0 ? static_cast<Shader*>(builtin.m_Shader) : nullptr;
    if (shader == nullptr)
        return;
    ReleaseDepthTemporary(m_DepthNormalsTexture);
    m_DepthNormalsTexture = GetCameraTemporary(*this, kColorFormatARGB32, "Camera DepthNormalsTexture");
    if (m_DepthNormalsTexture == nullptr)
        return;
    RenderTexture::SetActive(m_DepthNormalsTexture, 0, -1, 0);
    RenderIntoCameraTexture(shared, passContext, renderFlags, shader, m_DepthNormalsTexture, DepthTexturePropertyNames().depthNormals, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f),
        DepthTexturePropertyNames().lastDepthNormals, kCameraEventBeforeDepthNormalsTexture, kCameraEventAfterDepthNormalsTexture);
}

void Camera::RenderODSWorldTexture(CullResults&, SharedRenderData& shared, ShaderPassContext& passContext, uint32_t renderFlags)
{
    if (m_ODSWorldShader == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        m_ODSWorldShader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-ODSWorldTexture") : nullptr;
        if (m_ODSWorldShader == nullptr)
        {
            ErrorStringObject("Unable to find ODSWorldTexture shader", GetInstanceID());
            m_ODSWorldShader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
    }
    ReleaseODSWorldTexture();
    if (m_ODSWorldShader == nullptr)
        return;
    m_ODSWorldTexture = GetCameraTemporary(*this, kColorFormatARGBFloat, "Camera ODSWorldTexture");
    if (m_ODSWorldTexture == nullptr)
        return;
    RenderTexture::SetActive(m_ODSWorldTexture, 0, -1, 0);
    RenderIntoCameraTexture(shared, passContext, renderFlags, m_ODSWorldShader, m_ODSWorldTexture, DepthTexturePropertyNames().odsWorld, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f),
        DepthTexturePropertyNames().odsWorld, kCameraEventBeforeDepthNormalsTexture, kCameraEventAfterDepthNormalsTexture);
}

void Camera::RenderIntoCameraTexture(SharedRenderData& shared, ShaderPassContext& passContext, uint32_t, Shader* shader, RenderTexture* texture,
    const FastPropertyName& name, const ColorRGBAf& clearColor, const FastPropertyName& secondName, int32_t eventBefore, int32_t eventAfter)
{
    const float color[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    SetupRender(nullptr, GetCameraRenderingParams(), 0);
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    ExecuteCommandBuffers(eventBefore, nullptr, queue);
    RenderReplacementPassForCullResults(shared, shader, "RenderType", passContext);
    GetGfxDevice()->SetNormalizationBackface(false);
    passContext.properties.SetTexture(TexturePropertyName(name), texture);
    passContext.properties.SetTexture(TexturePropertyName(secondName), texture);
    ExecuteCommandBuffers(eventAfter, nullptr, queue);
}

void Camera::ReleaseDepthTextures()
{
    ReleaseDepthTemporary(m_DepthTexture);
    ReleaseDepthTemporary(m_DepthNormalsTexture);
}

void Camera::ReleaseODSWorldTexture()
{
    ReleaseDepthTemporary(m_ODSWorldTexture);
}

RenderTexture* Camera::GetBuiltinRenderTexture(int32_t type) const
{
    switch (type)
    {
        case 4: return m_DepthNormalsTexture;
        case 3: return m_DepthTexture;
        case 2: return m_CurrentTarget;
        default:
        {
            const CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
            return stack != nullptr ? stack->GetCachedBuiltinRT(type) : nullptr;
        }
    }
}
