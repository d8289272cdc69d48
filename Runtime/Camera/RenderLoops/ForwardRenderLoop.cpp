#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"

void RunForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, CullResults& cullResults, bool opaque,
    bool disableDynamicBatching, bool mainOpaquePass, uint32_t flags)
{
    SharedRenderData* shared = context.sharedCullResults;
    if (shared == nullptr)
    {
        // Nothing to draw, but the main opaque pass still clears the camera target.
        if (mainOpaquePass && context.camera != nullptr)
            context.camera->ClearBackground(false);
        return;
    }
    ForwardPreparationSettings settings;
    settings.opaque = opaque;
    if (QualitySettings* quality = GetQualitySettingsPtr())
    {
        const QualitySetting& level = quality->GetCurrent();
        settings.pixelLightCount = level.pixelLightCount;
        settings.softVegetation = level.softVegetation;
        settings.shadowProjection = level.shadowProjection;
        settings.shadowDistance = level.shadowDistance;
    }
    if (opaque && AreShadowsEnabled(true))
    {
        settings.gatherShadowReceivers = true;
        if (BuildSettings* build = GetBuildSettingsPtr())
            settings.localLightShadows = build->HasLocalLightShadows();
    }
    settings.renderingPath = cullResults.GetSceneCullingParameters().renderPath;
    // The list jobs write what the draw jobs read: both are waited for even for an empty list.
    SyncJobGroupHandle(shared->perObject.lightFence);
    SyncJobGroupHandle(shared->perObject.probeFence);

    ForwardShaderRenderLoop* loop = PrepareForwardShaderRenderLoop(context, objects, *shared, settings);
    loop->SetupShadowLights(&cullResults);

    ForwardPassSortData sortData;
    sortData.objects = loop->objects.data();
    sortData.nodes = shared->queue.GetNodes().data();
    JobGroupHandle sortFence;
    const JobGroupHandle none;
    if (opaque)
    {
        const int32_t sortMode = context.camera != nullptr ? context.camera->m_OpaqueSortMode : 0;
        sortData.sortByDistance = ForwardOpaqueSortsByDistance(sortMode, false);
        ScheduleForwardOpaqueSort(sortFence, loop->passItems.data(), loop->passItems.size(), sortData, none);
    }
    else
        ScheduleForwardTransparentSort(sortFence, loop->passItems.data(), loop->passItems.size(), sortData, none);
    ForwardShaderRenderLoop::PerformRendering(loop, sortFence, disableDynamicBatching, mainOpaquePass, opaque, flags);
}
