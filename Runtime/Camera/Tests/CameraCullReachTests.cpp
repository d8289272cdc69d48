// A real camera's cull (Camera::Cull, as the registry runs it every frame) reaches light culling
// and reflection-probe culling, with lights and probe records the tests register (no light or
// probe component drives them here); its shared render data takes copies of the probe volume
// manager's and the sorting-group manager's records.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Lighting/LightAttenuation.h"

namespace cameracullreachtest
{
class CameraCullReach : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        m_HadManager = GetReflectionProbes() != nullptr;
        if (!m_HadManager)
            InitializeReflectionProbes();
        GetReflectionProbes()->RebuildProbeData();
    }
    void TearDown() override
    {
        for (const std::unique_ptr<Light>& light : m_Lights)
            GetLightManager()->RemoveLight(*light);
        m_Lights.clear();
        for (ProbeVolume* volume : m_Volumes)
            GetProbeVolumeManager().RemoveVolume(*volume);
        GetProbeVolumeManager().BeginFrame();
        GetReflectionProbes()->RebuildProbeData();
        if (!m_HadManager)
            CleanupReflectionProbes();
        cameratest::CameraTest::TearDown();
    }
    void AddLight(int32_t type, const Vector3f& position)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = type;
        data->m_Range = 1.0f;
        data->m_Intensity = 1.0f;
        data->m_LocalToWorld.SetAxesAndPosition(position, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
        m_Lights.push_back(std::make_unique<Light>(data));
        GetLightManager()->AddLight(*m_Lights.back());
    }
    void AddProbe(const Vector3f& position)
    {
        ReflectionProbeData data;
        data.localToWorld = Matrix4x4f::identity;
        data.localToWorld.Get(0, 3) = position.x;
        data.localToWorld.Get(1, 3) = position.y;
        data.localToWorld.Get(2, 3) = position.z;
        data.sceneHandle = int64_t(SceneCullingParameters::kDefaultSceneCullingMask);
        ProbeBox box;
        box.center = position;
        box.extents = Vector3f(1.0f, 1.0f, 1.0f);
        GetReflectionProbes()->AppendProbeRecord(box, data);
    }

    std::vector<std::unique_ptr<Light>> m_Lights;
    std::vector<ProbeVolume*> m_Volumes;
    bool m_HadManager = false;
};

// The camera at (0, 0, -10) looks along +z: the directional light and the point light ahead are
// active, the point light behind the camera is not; the probe ahead is visible, the one behind
// is listed invisible.
TEST_F(CameraCullReach, ACameraCullRunsLightAndReflectionProbeCulling)
{
    Camera& camera = MakeCamera("Cull", Vector3f(0.0f, 0.0f, -10.0f));
    AddLight(kLightDirectional, Vector3f());
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f));
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, -50.0f));
    AddProbe(Vector3f(0.0f, 0.0f, 5.0f));
    AddProbe(Vector3f(0.0f, 0.0f, -40.0f));

    CullResults results;
    GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
    camera.Cull(results);
    WaitForCullingJobs(results);
    ASSERT_TRUE(results.culled);
    EXPECT_EQ(1, results.GetSceneCullingParameters().cullLights);
    EXPECT_EQ(1, results.GetSceneCullingParameters().cullReflectionProbes);

    std::vector<int32_t> lights;
    for (const ActiveLight& light : results.activeLights.lights)
        lights.push_back(light.type * 10 + light.isVisible);
    EXPECT_EQ((std::vector<int32_t>{kLightDirectional * 10 + 1, kLightPoint * 10 + 1}), lights);
    EXPECT_TRUE(results.activeLights.hasMainLight);

    std::vector<int32_t> probes;
    for (const VisibleReflectionProbeRecord& record : results.visibleReflectionProbes)
        probes.push_back(int32_t(record.probeIndex) * 10 + record.visible);
    EXPECT_EQ((std::vector<int32_t>{1, 10}), probes);
}

// The shared render data holds the probe volume manager's records of the frame and the
// sorting-group manager's records (none: no sorting-group component exists).
TEST_F(CameraCullReach, TheSharedDataCopiesTheProbeVolumeAndSortingGroupRecords)
{
    Camera& camera = MakeCamera("Cull", Vector3f(0.0f, 0.0f, -10.0f));
    ProbeVolumeManager& volumes = GetProbeVolumeManager();
    ProbeVolume first, second;
    first.boundingBoxMode = second.boundingBoxMode = 2;
    second.quality = 1;
    for (ProbeVolume* volume : {&first, &second})
    {
        volumes.AddVolume(*volume);
        m_Volumes.push_back(volume);
    }
    volumes.Update();
    ASSERT_EQ(2u, volumes.GetVolumeParameters().size());

    CullResults results;
    GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
    camera.Cull(results);
    SharedRenderData* shared = GetOrCreateSharedRenderData(results);
    ASSERT_NE(nullptr, shared);
    ASSERT_EQ(2u, shared->probeVolumes.size());
    for (size_t i = 0; i < 2; ++i)
    {
        const ProbeVolumeParameters& copied = shared->probeVolumes[i];
        const ProbeVolumeParameters& record = volumes.GetVolumeParameters()[i];
        EXPECT_EQ(record.combinedTexture, copied.combinedTexture);
        EXPECT_EQ(record.realtimeTexture, copied.realtimeTexture);
        EXPECT_EQ(record.texelSize, copied.texelSize);
        EXPECT_EQ(record.quality, copied.quality);
    }

    const SortingGroupManager* sortingGroups = GetSortingGroupManagerPtr();
    ASSERT_NE(nullptr, sortingGroups);
    EXPECT_EQ(sortingGroups->GetGroupCount(), shared->sortingGroups.size());
}
} // namespace cameracullreachtest
