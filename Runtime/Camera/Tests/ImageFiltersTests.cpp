// The order of a camera's image effects and their removal: records on the components of one game
// object, compared by component and kind.
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

namespace imagefilterstest
{
void First(Kestu::Component*, RenderTexture*, RenderTexture*) {}
void Second(Kestu::Component*, RenderTexture*, RenderTexture*) {}

// (component index, kind) of each record.
std::vector<std::pair<int, int>> Keys(const dynamic_array<ImageFilter>& list)
{
    std::vector<std::pair<int, int>> keys;
    for (const ImageFilter& filter : list)
        keys.emplace_back(filter.component->GetGameObjectPtr()->GetComponentIndex(filter.component), filter.kind);
    return keys;
}

class ImageFilters : public cameratest::CameraTest
{
protected:
    void TearDown() override
    {
        if (m_Owner != nullptr)
            DestroyObjectHighLevel(m_Owner);
        cameratest::CameraTest::TearDown();
    }
    // Transform, Camera, MeshFilter, MeshRenderer: components 0 to 3.
    GameObject& MakeOwner()
    {
        const char* const components[] = {"Transform", "Camera", "MeshFilter", "MeshRenderer", nullptr};
        m_Owner = CreateGameObjectWithComponents("Effects", components);
        EXPECT_EQ(4, m_Owner->GetComponentCount());
        return *m_Owner;
    }
    ImageFilter Record(GameObject& owner, int index, int32_t kind, ImageFilterCallback callback = &First)
    {
        ImageFilter filter;
        filter.component = &owner.GetComponentAtIndex(index);
        filter.callback = callback;
        filter.kind = kind;
        return filter;
    }
    GameObject* m_Owner = nullptr;
};

TEST_F(ImageFilters, OpaqueEffectsAndTheOthersKeepKindThenComponentOrder)
{
    GameObject& owner = MakeOwner();
    ::ImageFilters filters;
    const std::pair<int, int32_t> added[] = {{3, 1}, {1, 0}, {2, 2}, {0, 1}};
    for (const auto& [index, kind] : added)
        filters.AddImageFilter(Record(owner, index, kind));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}}), Keys(filters.GetOpaqueFilters()));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {3, 1}, {2, 2}}), Keys(filters.GetFinalFilters()));
    // Equal keys keep the order they came in.
    filters.AddImageFilter(Record(owner, 3, 1, &Second));
    ASSERT_EQ(4u, filters.GetFinalFilters().size());
    EXPECT_EQ(&First, filters.GetFinalFilters()[1].callback);
    EXPECT_EQ(&Second, filters.GetFinalFilters()[2].callback);
}

TEST_F(ImageFilters, RemovingTakesEveryRecordOfTheComponentAndCallbackFromBothLists)
{
    GameObject& owner = MakeOwner();
    ::ImageFilters filters;
    filters.AddImageFilter(Record(owner, 2, 0));
    filters.AddImageFilter(Record(owner, 2, 1));
    filters.AddImageFilter(Record(owner, 2, 1));
    filters.AddImageFilter(Record(owner, 2, 1, &Second));
    filters.AddImageFilter(Record(owner, 3, 2));
    filters.RemoveImageFilter(Record(owner, 2, 1));
    EXPECT_TRUE(filters.GetOpaqueFilters().empty());
    ASSERT_EQ(2u, filters.GetFinalFilters().size());
    EXPECT_EQ(&Second, filters.GetFinalFilters()[0].callback);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 1}, {3, 2}}), Keys(filters.GetFinalFilters()));
}

// A camera with an effect draws through an intermediate target, one without draws straight.
TEST_F(ImageFilters, ACameraWithAnEffectNeedsAnIntermediateTarget)
{
    GameObject& owner = MakeOwner();
    Camera& camera = *owner.QueryComponent<Camera>();
    for (const bool withEffect : {false, true})
    {
        if (withEffect)
            camera.AddImageFilter(Record(owner, 2, 1));
        EXPECT_EQ(withEffect, camera.HasImageFilters());
        CameraStackRenderingState state;
        state.SetupForSingleCamera(camera);
        EXPECT_EQ(withEffect, state.needsIntermediate) << withEffect;
    }
    camera.RemoveImageFilter(Record(owner, 2, 1));
    EXPECT_FALSE(camera.HasImageFilters());
}
} // namespace imagefilterstest
