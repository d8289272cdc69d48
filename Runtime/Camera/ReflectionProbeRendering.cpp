#include "Runtime/Camera/ReflectionProbeRendering.h"
#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFaceBasis.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The view of one cube face from the position: the face's rows, then the translation.
Matrix4x4f FaceView(const CubemapFaceBasis& basis, const Vector3f& position)
{
    Matrix4x4f view = Matrix4x4f::identity;
    const Vector3f rows[3] = {basis.right, basis.up, basis.back};
    for (int r = 0; r < 3; ++r)
    {
        view.Get(r, 0) = rows[r].x;
        view.Get(r, 1) = rows[r].y;
        view.Get(r, 2) = rows[r].z;
        view.Get(r, 3) = -Dot(rows[r], position);
    }
    return view;
}

void RenderView(Camera& camera)
{
    CullResults results;
    camera.Cull(results, Camera::kCullFlagForceEvenIfCameraIsNotActive);
    camera.Render(results, nullptr, nullptr, Camera::kRenderFlagStandalone | Camera::kRenderFlagSetViewport, &Camera::GetDefaultPerformRenderFunction(), nullptr);
}
} // namespace

void RenderProbeFaces(ProbeTextureSet& set, ReflectionProbe& probe, uint32_t faceMask, bool useOcclusionCulling)
{
    RenderTexture* target = set.faces;
    ReflectionProbes* manager = GetReflectionProbes();
    if (target == nullptr || manager == nullptr || !IsGfxDeviceCreated())
        return;
    if (probe.m_Type != kReflectionProbeTypeCube && probe.m_Type != kReflectionProbeTypeFlat)
        return;
    Camera* camera = manager->GetProbeCamera();
    if (camera == nullptr)
        return;
    RenderTexture::CreateIfNeeded(target);
    if (faceMask == 63)
        target->DiscardContents(true, true);

    camera->SetClearFlags(probe.m_ClearFlags);
    ColorRGBAf background = probe.m_BackGroundColor;
    background.a = 1.0f;
    camera->SetBackgroundColor(background);
    camera->SetNear(probe.m_NearClip);
    camera->SetFar(probe.m_FarClip);
    camera->SetCullingMask(probe.m_CullingMask);
    camera->m_OcclusionCulling = useOcclusionCulling;
    camera->m_HDR = IsHDRRenderTextureFormat(target->GetRenderTextureDesc().colorFormat);
    camera->SetTargetTexture(target);
    camera->SetAspect(1.0f);

    // The probe's own shadow distance for its render.
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    const float shadowDistance = quality.shadowDistance;
    quality.shadowDistance = probe.m_ShadowDistance;

    const Transform* transform = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObject().QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    if (probe.m_Type == kReflectionProbeTypeCube)
    {
        camera->SetOrthographic(false);
        if (Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObject().QueryTransform() : nullptr)
        {
            cameraTransform->SetPosition(position);
            cameraTransform->SetRotation(Quaternionf());
        }
        camera->SetTargetTexture(nullptr);
        camera->RenderToCubemap(target, faceMask);
    }
    else
    {
        // Along the probe's up axis, covering its box.
        const Vector3f extents = probe.GetExtents();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(std::max(extents.x, extents.z));
        const CubemapFaceBasis down = CubemapFaceBases[3];
        camera->SetWorldToCameraMatrix(FaceView(down, position));
        RenderView(*camera);
    }
    camera->SetTargetCubemapFace(-1);
    camera->ResetWorldToCameraMatrix();
    camera->SetTargetTexture(nullptr);
    GetQualitySettings().GetCurrent().shadowDistance = shadowDistance;
}

void ConvolveProbeTexture(ProbeTextureSet& set, int32_t mode, uint32_t faceMask, int32_t firstMip, int32_t mipCount, bool last)
{
    RenderTexture* source = set.faces;
    if (source == nullptr || set.convolution == nullptr || !source->HasMipMap())
        return;
    const int32_t lastMip = mipCount < 0 ? std::numeric_limits<int32_t>::max() : firstMip + mipCount - 1;
    ConvolveCubemap(source, set.convolution, uint32_t(mode), faceMask, firstMip, lastMip, last);
}

void BlendCubemap(RenderTexture* source, RenderTexture* source2, RenderTexture* destination, float factor)
{
    if (source == nullptr || destination == nullptr)
        return;
    BlendCubemaps(source, source2 != nullptr ? source2 : source, destination, factor);
}
