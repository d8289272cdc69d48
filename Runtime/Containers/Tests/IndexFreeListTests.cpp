#include "Runtime/Containers/IndexFreeList.h"
#include <gtest/gtest.h>

TEST(IndexFreeList, HandlesCarryIndexAndVersion)
{
    IndexFreeList list(MemLabelIdentifier::Default);
    EXPECT_EQ(0x01000001u, list.Allocate());
    EXPECT_EQ(0x01000002u, list.Allocate());
    EXPECT_EQ(3u, list.AllocateIndex());

    // Freed indices come back last-in first-out, one version later.
    list.Release(1);
    list.Release(3);
    EXPECT_EQ(0x02000003u, list.Allocate());
    EXPECT_EQ(0x02000001u, list.Allocate());
    EXPECT_EQ(0x01000004u, list.Allocate());
}

TEST(IndexFreeList, VersionWrapsAt256)
{
    IndexFreeList list(MemLabelIdentifier::Default);
    uint32_t handle = 0;
    for (int i = 0; i < 256; ++i)
    {
        handle = list.Allocate();
        list.Release(handle & IndexFreeList::kIndexMask);
    }
    EXPECT_EQ(0x00000001u, handle);
    EXPECT_EQ(0x01000001u, list.Allocate());
}

TEST(IndexFreeList, ReleaseOfAnIndexNotHandedOutIsIgnored)
{
    IndexFreeList list(MemLabelIdentifier::Default);
    list.Allocate();
    list.Allocate();
    list.Release(1);
    list.Release(1); // twice: would link the entry to itself
    list.Release(0); // reserved
    list.Release(7); // never allocated
    EXPECT_EQ(1u, list.AllocateIndex());
    EXPECT_EQ(3u, list.AllocateIndex());
}

TEST(IndexFreeList, AllocateAfterClearStartsOver)
{
    IndexFreeList list(MemLabelIdentifier::Default);
    list.Allocate();
    list.Allocate();
    list.Clear();
    EXPECT_EQ(0u, list.GetEntryCount());
    list.Release(1); // nothing to release
    EXPECT_EQ(0x01000001u, list.Allocate());
    EXPECT_EQ(0x01000002u, list.Allocate());
}

TEST(IndexFreeList, ExhaustedIndicesGiveZero)
{
    IndexFreeList list(MemLabelIdentifier::Default);
    uint32_t last = 0;
    for (uint32_t i = 1; i < IndexFreeList::kMaxEntries; ++i)
        last = list.AllocateIndex();
    EXPECT_EQ(0x00FFFFFEu, last);
    EXPECT_EQ(0u, list.Allocate());
    // A released index is still handed out again.
    list.Release(5);
    EXPECT_EQ(0x02000005u, list.Allocate());
    EXPECT_EQ(0u, list.Allocate());
}
