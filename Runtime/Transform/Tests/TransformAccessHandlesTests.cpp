#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformAccessArrayHandles.h"
#include "Runtime/Transform/TransformHierarchy.h"

using namespace TransformTest;

TEST(TransformAccessHandles, ArraysFollowMovesDestructionAndClearing)
{
    GameObjectScope scope;
    TransformAccessArrayHandles::Register();
    Transform& root = scope.MakeTransform();
    Transform& moved = scope.MakeTransform(&root);
    Transform& doomed = scope.MakeTransform(&root);
    TransformAccessArray array;
    TransformAccessArrayHandles::Add(array, moved);
    TransformAccessArrayHandles::Add(array, doomed);
    TransformAccessArrayHandles::Add(array, moved);
    array.dirty = false;

    // A move to another storage rewrites both positions of the moved transform.
    ASSERT_TRUE(moved.SetParent(nullptr));
    const TransformAccess now = moved.GetTransformAccessNoFence();
    for (uint32_t position : {0u, 2u})
    {
        EXPECT_EQ(now.hierarchy, array.accesses[position].hierarchy) << position;
        EXPECT_EQ(now.index, array.accesses[position].index) << position;
    }
    EXPECT_TRUE(array.dirty);

    // Destruction nulls the slot and forgets the transform.
    const int32_t doomedID = doomed.GetInstanceID();
    DestroyObjectHighLevel(&doomed.GetGameObject());
    EXPECT_EQ(nullptr, array.accesses[1].hierarchy);
    EXPECT_EQ(0u, TransformAccessArrayHandles::CountEntries(doomedID));

    // Clearing the storage nulls the slots and keeps the entries.
    moved.DestroyHierarchyStorage();
    EXPECT_EQ(nullptr, array.accesses[0].hierarchy);
    EXPECT_EQ(nullptr, array.accesses[2].hierarchy);
    EXPECT_EQ(2u, TransformAccessArrayHandles::CountEntries(moved.GetInstanceID()));
    moved.RebuildHierarchy();
    TransformAccessArrayHandles::RemoveArray(array);
    EXPECT_EQ(0u, TransformAccessArrayHandles::CountEntries(moved.GetInstanceID()));
}
