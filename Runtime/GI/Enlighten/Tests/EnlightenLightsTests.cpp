// The GI runtime manager's light set against the kit's threaded update manager: the lights a
// camera's culling reports, what the kit is sent and removed as they change.
#include <gtest/gtest.h>
#include <memory>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"

namespace
{
typedef std::unique_ptr<SharedLightData, void (*)(SharedLightData*)> CulledLight;

CulledLight MakeCulledLight(int32_t type, float bounce)
{
    CulledLight light(KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer), [](SharedLightData* d) { d->Release(); });
    light->m_Type = type;
    light->m_LocalToWorld = Matrix4x4f::identity;
    light->m_Color = ColorRGBAf(1, 1, 1, 1);
    light->m_Intensity = 1.0f;
    light->m_BounceIntensity = bounce;
    light->m_Range = 10.0f;
    light->m_SpotAngle = 30.0f;
    light->Precalc();
    return light;
}

// What the kit holds once its queue ran.
int32_t KitLights(EnlightenRuntimeManager& manager)
{
    manager.m_UpdateManager->Flush();
    return manager.m_UpdateManager->GetLightCount();
}
} // namespace

TEST(EnlightenLights, CulledLightsReachTheKitAndLeaveItAsTheyChange)
{
    gitest::KitAllocationsReturn returned;
    EnlightenRuntimeManager manager;
    CreateKitUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    // Types: 0 spot, 1 directional, 2 point, 3 an area light.
    CulledLight point = MakeCulledLight(2, 1.0f);
    CulledLight dark = MakeCulledLight(0, 0.0f);
    CulledLight area = MakeCulledLight(3, 1.0f);
    ActiveLight culled[3];
    culled[0].light = point.get();
    culled[1].light = dark.get();
    culled[2].light = area.get();

    manager.UpdateVisibleLights(culled, 3);
    ASSERT_EQ(2u, manager.m_NewLights.records.size()) << "no bounce, no GI light";
    manager.UpdateLights();
    EXPECT_EQ(2u, manager.m_CurrentLights.records.size()) << "the area light is kept";
    EXPECT_EQ(1, KitLights(manager)) << "and never sent";

    // The same lights again: nothing is sent or removed.
    const Hash128 pointKey = manager.m_NewLights.records[0].type == 2 ? manager.m_NewLights.records[0].key : manager.m_NewLights.records[1].key;
    manager.UpdateVisibleLights(culled, 3);
    manager.UpdateLights();
    EXPECT_EQ(1, KitLights(manager));

    // A new colour is a new light: the old key leaves, the new one comes, in one update.
    point->m_Color = ColorRGBAf(1, 0, 0, 1);
    point->Precalc();
    manager.UpdateVisibleLights(culled, 3);
    manager.UpdateLights();
    EXPECT_EQ(1, KitLights(manager));
    ASSERT_EQ(2u, manager.m_CurrentLights.records.size());
    for (const GILightRecord& record : manager.m_CurrentLights.records)
        EXPECT_NE(pointKey, record.key);

    // No camera saw a light: the kit has none.
    manager.UpdateVisibleLights(nullptr, 0);
    manager.UpdateLights();
    EXPECT_TRUE(manager.m_CurrentLights.records.empty());
    EXPECT_EQ(0, KitLights(manager));
}
