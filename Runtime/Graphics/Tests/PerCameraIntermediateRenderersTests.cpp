// The registry of per-camera per-frame renderers: lists made on request only, clearing from an
// index, erasing, clearing all, and camera IDs that collide with no bucket mark.
#include <gtest/gtest.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"

namespace percameratest
{
namespace
{
int s_Destroyed = 0;

class CountedRenderer : public IntermediateRenderer
{
public:
    ~CountedRenderer() override { ++s_Destroyed; }
};

void AddRenderers(IntermediateRenderers& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.Add(new CountedRenderer(), 1);
}

class PerCameraIntermediateRenderers : public testing::Test
{
protected:
    void SetUp() override { s_Destroyed = 0; }
    PerCameraIntermediateRendererMap registry;
};
} // namespace

namespace api = ::PerCameraIntermediateRenderers;

TEST_F(PerCameraIntermediateRenderers, ListsAreMadeOnRequestOnlyAndClearedFromAnIndex)
{
    api::ClearFrom(registry, 7, 0);
    EXPECT_EQ(0u, registry.GetLists().size()) << "clearing a camera without a list makes none";
    EXPECT_EQ(nullptr, api::Find(registry, 7));

    IntermediateRenderers& list = api::GetOrCreate(registry, 7);
    EXPECT_EQ(&list, &api::GetOrCreate(registry, 7));
    EXPECT_EQ(1u, registry.GetLists().size());
    AddRenderers(list, 3);
    api::ClearFrom(registry, 7, 1);
    EXPECT_EQ(1u, list.GetCount());
    EXPECT_EQ(2, s_Destroyed);
    api::ClearFrom(registry, 7, 5);
    EXPECT_EQ(1u, list.GetCount());
}

TEST_F(PerCameraIntermediateRenderers, InsertTakesOnlyTheFirstListAndEraseLeavesTheListToItsHolder)
{
    IntermediateRenderers* mine = KESTU_NEW(IntermediateRenderers, MemLabelIdentifier::Renderer);
    IntermediateRenderers other;
    EXPECT_TRUE(api::Insert(registry, 3, mine));
    EXPECT_FALSE(api::Insert(registry, 3, &other)) << "the camera has a list";
    EXPECT_FALSE(api::Insert(registry, 4, nullptr));
    EXPECT_EQ(mine, &api::GetOrCreate(registry, 3));

    EXPECT_TRUE(api::Erase(registry, 3));
    EXPECT_FALSE(api::Erase(registry, 3));
    EXPECT_EQ(nullptr, api::Find(registry, 3));
    AddRenderers(*mine, 1);
    EXPECT_EQ(1u, mine->GetCount()) << "erasing did not destroy the list";
    KESTU_DELETE(mine, MemLabelIdentifier::Renderer);
    EXPECT_EQ(1, s_Destroyed);
}

// Run-time instance IDs count down from -2: no camera ID is taken for a bucket mark.
TEST_F(PerCameraIntermediateRenderers, EveryInstanceIDNamesItsOwnListAndClearAllSkipsErasedBuckets)
{
    const int32_t cameras[] = {-1, -2, 2, 0x7FFFFFFF};
    for (int32_t camera : cameras)
        AddRenderers(api::GetOrCreate(registry, camera), 2);
    EXPECT_EQ(4u, registry.GetLists().size());
    for (int32_t camera : cameras)
        ASSERT_NE(nullptr, api::Find(registry, camera)) << camera;
    EXPECT_NE(api::Find(registry, -1), api::Find(registry, -2));

    IntermediateRenderers* erased = api::Find(registry, -2);
    ASSERT_TRUE(api::Erase(registry, -2));
    api::ClearAll(registry);
    EXPECT_EQ(6, s_Destroyed);
    for (int32_t camera : {-1, 2, 0x7FFFFFFF})
        EXPECT_EQ(0u, api::Find(registry, camera)->GetCount()) << camera;
    EXPECT_EQ(2u, erased->GetCount()) << "the erased camera's list was not visited";
    KESTU_DELETE(erased, MemLabelIdentifier::Renderer);

    // A destroyed camera's list goes with its entry; the rest stay.
    api::Release(registry, -1);
    EXPECT_EQ(nullptr, api::Find(registry, -1));
    EXPECT_EQ(2u, registry.GetLists().size());
}
} // namespace percameratest
