#include "Runtime/Camera/ReflectionProbeRendering.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Transform/Transform.h"


ColorRGBAf QuantizeProbeBackground(const ColorRGBAf& colour)
{
    const auto byte = [](float c) { return float(std::lround(std::clamp(std::isfinite(c) ? c : 0.0f, 0.0f, 1.0f) * 255.0f)) / 255.0f; };
    return ColorRGBAf(byte(colour.r), byte(colour.g), byte(colour.b), 1.0f);
}

void CullNothingCallback(const SceneNode*, const AABB*, IndexList& indices, void*)
{
    indices.size = 0;
}

namespace
{
int32_t s_RendersInProgress = 0;

// Counts one cube render of a probe for as long as it runs, whichever way it ends.
struct ProbeRenderInProgress
{
    ProbeRenderInProgress() { ++s_RendersInProgress; }
    ~ProbeRenderInProgress() { --s_RendersInProgress; }
    ProbeRenderInProgress(const ProbeRenderInProgress&) = delete;
    ProbeRenderInProgress& operator=(const ProbeRenderInProgress&) = delete;
};
} // namespace

int32_t GetReflectionProbeRendersInProgress()
{
    return s_RendersInProgress;
}

void RenderProbeFaces(ProbeTextureSet& set, ReflectionProbe* probe, uint32_t faceMask, bool useOcclusionCulling)
{
    RenderTexture* target = set.faces;
    ReflectionProbes* manager = GetReflectionProbes();
    if (target == nullptr || manager == nullptr || !IsGfxDeviceCreated())
        return;
    if (probe != nullptr && probe->m_Type != kReflectionProbeTypeCube && probe->m_Type != kReflectionProbeTypeFlat)
        return;
    Camera* camera = manager->GetProbeCamera();
    if (camera == nullptr)
        return;
    RenderTexture::CreateIfNeeded(target);
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObject().QueryTransform() : nullptr;
    const bool cube = probe == nullptr || probe->m_Type == kReflectionProbeTypeCube;
    if (cube)
    {
        target->DiscardContents(faceMask == 63, true);
        if (cameraTransform != nullptr)
            cameraTransform->SetRotation(Quaternionf());
        camera->SetOrthographic(false);
        camera->m_OcclusionCulling = useOcclusionCulling;
        camera->m_HDR = IsHDRRenderTextureFormat(target->GetRenderTextureDesc().colorFormat);
    }
    std::optional<ProbeRenderInProgress> inProgress;
    if (cube)
        inProgress.emplace();
    if (probe == nullptr)
    {
        // The sky-only capture.
        if (cameraTransform != nullptr)
            cameraTransform->SetPosition(Vector3f());
        camera->SetClearFlags(1);
        camera->SetAspect(1.0f);
        camera->SetTargetTexture(nullptr);
        camera->RenderToCubemap(target, faceMask, &CullNothingCallback, nullptr);
        camera->SetTargetCubemapFace(-1);
        camera->ResetWorldToCameraMatrix();
        return;
    }

    camera->SetClearFlags(probe->m_ClearFlags);
    camera->SetBackgroundColor(QuantizeProbeBackground(probe->m_BackGroundColor));
    camera->SetNear(probe->m_NearClip);
    camera->SetFar(probe->m_FarClip);
    camera->SetCullingMask(probe->m_CullingMask);
    camera->m_OcclusionCulling = useOcclusionCulling;
    camera->m_HDR = IsHDRRenderTextureFormat(target->GetRenderTextureDesc().colorFormat);
    camera->SetTargetTexture(target);
    camera->SetAspect(1.0f);

    // The probe's own shadow distance for its render.
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    const float shadowDistance = quality.shadowDistance;
    quality.shadowDistance = probe->m_ShadowDistance;

    const Transform* transform = probe->GetGameObjectPtr() != nullptr ? probe->GetGameObject().QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    if (cube)
    {
        if (cameraTransform != nullptr)
            cameraTransform->SetPosition(position);
        camera->SetTargetTexture(nullptr);
        camera->RenderToCubemap(target, faceMask);
    }
    else
    {
        // Facing back along the probe's forward axis from its near plane, the view as wide and
        // high as the probe's scale.
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf();
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
        const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        if (cameraTransform != nullptr)
        {
            Quaternionf look;
            if (!LookRotationToQuaternion(-forward, -up, look))
                look = Quaternionf();
            cameraTransform->SetPositionAndRotation(position + forward * probe->m_NearClip, look);
        }
        const float width = std::max(scale.x, 0.01f);
        const float height = std::max(scale.y, 0.01f);
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(height);
        camera->SetAspect(width / height);
        camera->StandaloneRender(0, nullptr, "");
    }
    camera->SetTargetCubemapFace(-1);
    camera->ResetWorldToCameraMatrix();
    camera->SetTargetTexture(nullptr);
    GetQualitySettings().GetCurrent().shadowDistance = shadowDistance;
}

int32_t ConvolveProbeTexture(ProbeTextureSet& set, int32_t mode, uint32_t faceMask, int32_t firstMip, int32_t mipCount, bool last)
{
    RenderTexture* source = set.faces;
    if (source == nullptr || !source->HasMipMap())
        return 0;
    const int32_t lastMip = mipCount < 0 ? std::numeric_limits<int32_t>::max() : firstMip + mipCount - 1;
    return ConvolveCubemap(source, set.convolution, uint32_t(mode), faceMask, firstMip, lastMip, last);
}

void BlendCubemap(RenderTexture* source, RenderTexture* source2, RenderTexture* destination, float factor)
{
    if (source == nullptr || destination == nullptr)
        return;
    BlendCubemaps(source, source2 != nullptr ? source2 : source, destination, factor);
}
