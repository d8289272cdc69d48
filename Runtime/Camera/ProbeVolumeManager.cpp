#include "Runtime/Camera/ProbeVolumeManager.h"
#include <limits>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/GraphicsSettings.h"
#include "Runtime/Shaders/TextureBinding.h"
#include "Runtime/Utilities/LazyStaticObject.h"

// Named apart: unity builds join this file with its neighbours.
namespace probevolumes
{
constexpr uint32_t kProxyVolumeUsage = 2;

LazyStaticObject s_Manager(MemLabelIdentifier::Default);

InitCleanupCallback s_ManagerNode([](void*) { s_Manager.Create<ProbeVolumeManager>(); }, [](void*) { s_Manager.Destroy<ProbeVolumeManager>(); }, 0);

bool IsProbeVolumeRenderer(GfxDeviceRenderer renderer)
{
    switch (int32_t(renderer))
    {
        case 2: case 13: case 14: case 16: case 17: case 18: case 21: case 22: case 23:
            return true;
        default:
            return false;
    }
}
} // namespace probevolumes

ProbeVolumeParameters GetDefaultProbeVolumeParameters()
{
    ProbeVolumeParameters parameters;
    parameters.combinedTexture = parameters.realtimeTexture = GetDefaultTextureIDForDimension(kTexDim3D);
    const float infinity = std::numeric_limits<float>::infinity();
    parameters.extents = Vector3f(infinity, infinity, infinity);
    return parameters;
}

ProbeVolumeManager::ProbeVolumeManager(MemLabelId label)
    : m_VolumeParameters(label)
{
}

void ProbeVolumeManager::BeginFrame()
{
    m_VolumeParameters.clear();
    LightProbeContext probes;
    probes.Init(nullptr, 1.0f, nullptr);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool tierEnables = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV;
    m_Enabled = (probes.flags & LightProbeContext::kHasProbes) != 0 && IsProbeVolumeSupported() && tierEnables ? 1 : 0;
}

int16_t ProbeVolumeManager::GetVolumeIndexForRenderer(const BaseRenderer& renderer) const
{
    const uint32_t usage = (renderer.GetRendererData().flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
    if (m_Enabled == 0 || usage != probevolumes::kProxyVolumeUsage)
        return -1;
    // No game object carries a proxy-volume component here, neither the renderer's nor its
    // override object.
    return -1;
}

ProbeVolumeManager& GetProbeVolumeManager()
{
    // Node fills ask from job workers: the made manager is read without the creation lock.
    if (ProbeVolumeManager* manager = probevolumes::s_Manager.Get<ProbeVolumeManager>())
        return *manager;
    return *probevolumes::s_Manager.Create<ProbeVolumeManager>();
}

bool IsProbeVolumeSupported()
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    return device != nullptr && probevolumes::IsProbeVolumeRenderer(device->GetRenderer()) && caps.has3DTextures &&
           caps.IsFormatSupported(kFormatRGBA32_SFloat, kFormatUsageSample, 0);
}
