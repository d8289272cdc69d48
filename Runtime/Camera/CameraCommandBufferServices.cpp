// What command buffers ask of the camera layer while they execute: the rendering camera's
// built-in render textures, the light-probe context of the settings and the procedural draws.
#include "Runtime/Camera/CameraCommandBufferServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"

namespace
{
bool CameraBuiltinRenderTexturesForCommandBuffers(RenderTexture* out[kCommandBufferBuiltinTextureCount])
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    for (int32_t type = 0; type < kCommandBufferBuiltinTextureCount; ++type)
        out[type] = camera->GetBuiltinRenderTexture(type);
    return true;
}

void CameraLightProbeContextForCommandBuffers(LightProbeContext& context)
{
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    LightmapSettings* lightmapSettings = GetLightmapSettingsOrNull();
    const float dynamicWeight = lightmapSettings != nullptr ? lightmapSettings->GetOrCreateGISettings().giSettings.m_IndirectOutputScale : 1.0f;
    context.Init(renderSettings != nullptr ? &renderSettings->m_AmbientProbe : nullptr, dynamicWeight, GetActiveLightProbeData());
}

const CommandBufferCameraServices kCameraCommandBufferServices = {
    &DrawProcedural,
    &DrawProceduralIndirect,
    &CameraBuiltinRenderTexturesForCommandBuffers,
    &CameraLightProbeContextForCommandBuffers,
};
} // namespace

void InstallCameraCommandBufferServices(bool install)
{
    SetCommandBufferCameraServices(install ? &kCameraCommandBufferServices : nullptr);
}
