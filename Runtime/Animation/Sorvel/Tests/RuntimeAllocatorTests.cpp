#include <gtest/gtest.h>
#include <cstring>
#include <type_traits>
#include <vector>
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/Sorvel/Tests/ControllerMemoryFixture.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sorvel;
using sorvel::memory::BlockAllocator;
using sorvel::memory::ChainedAllocator;
using sorvel::memory::InPlaceAllocator;

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

std::vector<uint8_t> Blob(void* block, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    return std::vector<uint8_t>(bytes, bytes + size);
}

int64_t OffsetAt(const std::vector<uint8_t>& blob, size_t at)
{
    int64_t value;
    std::memcpy(&value, blob.data() + at, 8);
    return value;
}

struct BoolsThenRecord
{
    uint32_t m_FlagCount;
    OffsetPtr<bool> m_Flags;
    OffsetPtr<SkeletonPose> m_Pose;

    static const char* GetTypeString() { return "BoolsThenRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_FlagCount, m_Flags);
        TRANSFER(m_Pose);
    }
};

// A value array with some of everything, from a layout of two positions, a quaternion, a scale,
// three floats, an int and a bool.
ValueArrayConstant* MixedLayout(RuntimeBaseAllocator& allocator)
{
    const uint32_t types[] = {kPositionValueType, kPositionValueType, kQuaternionValueType, kScaleValueType, kFloatValueType, kFloatValueType,
        kFloatValueType, kIntValueType, kBoolValueType};
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatValueType, 9, allocator);
    uint32_t next[11] = {};
    for (uint32_t i = 0; i < 9; ++i)
        constant->m_ValueArray[i] = ValueConstant{100 + i, types[i], next[types[i]]++};
    return constant;
}
}

TEST(RuntimeAllocator, InPlaceServesUntilTheBlockEnds)
{
    alignas(16) uint8_t block[64];
    InPlaceAllocator allocator(block, sizeof(block));
    for (uintptr_t offset = 0; offset < 64; offset += 4)
        EXPECT_EQ(Address(block) + offset, Address(allocator.Allocate(4, 4))) << offset;
    EXPECT_EQ(nullptr, allocator.Allocate(4, 4));
    EXPECT_EQ(64u, allocator.GetUsedSize());

    // A request that ends exactly at the end succeeds; padding counts.
    InPlaceAllocator second(block, sizeof(block));
    EXPECT_NE(nullptr, second.Allocate(1, 1));
    EXPECT_EQ(Address(block) + 16, Address(second.Allocate(48, 16)));
    EXPECT_EQ(nullptr, second.Allocate(1, 1));
}

TEST(RuntimeAllocator, ChainedAllocatorOpensBlocksOfItsSizeOrTheRequest)
{
    recordtest::RecordingLabel label;
    {
        ChainedAllocator allocator(4096, label.Label());
        void* big = allocator.Allocate(5000, 16);
        ASSERT_NE(nullptr, allocator.GetFirstBlock());
        EXPECT_EQ(5000u, allocator.GetFirstBlock()->capacity);
        EXPECT_EQ(Address(allocator.GetFirstBlock()->data), Address(big));
        EXPECT_EQ(0u, Address(big) % 16);

        void* small = allocator.Allocate(8, 8);
        const ChainedAllocator::Block* second = allocator.GetFirstBlock()->next;
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(4096u, second->capacity);
        EXPECT_EQ(Address(second->data), Address(small));
        // The engine allocation of a 4096 block: the capacity, the 24-byte header and padding.
        ASSERT_EQ(2u, label.Sizes().size());
        EXPECT_EQ(4128u, label.Sizes()[1]);

        // A 64-aligned request inside the block (the value arrays' alignment) stays inside it.
        void* aligned = allocator.Allocate(100, 64);
        EXPECT_EQ(0u, Address(aligned) % 64);
        EXPECT_GE(Address(aligned), Address(second->data));
        EXPECT_LE(Address(aligned) + 100, Address(second->data) + second->capacity);
        // One that opens a block gets room for its padding as well.
        ChainedAllocator fresh(0, label.Label());
        for (size_t size : {1u, 63u, 64u, 100u})
        {
            void* p = fresh.Allocate(size, 64);
            EXPECT_EQ(0u, Address(p) % 64);
            std::memset(p, 0xAB, size);
        }
        EXPECT_EQ(2u + 4u, label.Sizes().size());
        EXPECT_EQ(ChainedAllocator::BlockAllocationSize(100, 64), label.Sizes().back());
    }
    EXPECT_EQ(0u, label.LiveBlocks());
}

TEST(RuntimeAllocator, BlockAllocatorSizesEachBlockByItsRequest)
{
    recordtest::RecordingLabel label;
    BlockAllocator allocator(label.Label());
    allocator.Reset(); // empty: nothing happens
    EXPECT_EQ(nullptr, allocator.GetFirstBlock());

    EXPECT_NE(nullptr, allocator.Allocate(24, 8));
    EXPECT_NE(nullptr, allocator.Allocate(24, 8));
    ASSERT_NE(nullptr, allocator.GetFirstBlock());
    ASSERT_NE(nullptr, allocator.GetFirstBlock()->next);
    EXPECT_EQ(nullptr, allocator.GetFirstBlock()->next->next);
    EXPECT_EQ(24u, allocator.GetFirstBlock()->capacity);
    EXPECT_EQ(2u, label.LiveBlocks());

    allocator.Reset();
    EXPECT_EQ(nullptr, allocator.GetFirstBlock());
    EXPECT_EQ(0u, label.LiveBlocks());
    void* again = allocator.Allocate(16, 16);
    ASSERT_NE(nullptr, allocator.GetFirstBlock());
    EXPECT_EQ(Address(allocator.GetFirstBlock()->data), Address(again));
    EXPECT_EQ(1u, label.LiveBlocks());
}

TEST(RuntimeAllocator, HeapAllocatorForwardsWithItsLabel)
{
    recordtest::RecordingLabel label;
    sorvel::memory::HeapAllocator allocator(label.Label());
    void* block = allocator.Allocate(40, 32);
    EXPECT_EQ(0u, Address(block) % 32);
    EXPECT_EQ(1u, label.LiveBlocks());
    allocator.Deallocate(block);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(0u, label.LiveBlocks());
}

TEST(OffsetPtr, StoresTheDistanceFromItsOwnSlotAndCannotBeCopied)
{
    static_assert(!std::is_copy_constructible_v<OffsetPtr<int>> && !std::is_copy_assignable_v<OffsetPtr<int>>);
    static_assert(!std::is_move_constructible_v<OffsetPtr<int>> && !std::is_move_assignable_v<OffsetPtr<int>>);
    static_assert(!std::is_copy_constructible_v<ValueArray> && !std::is_copy_constructible_v<AvatarConstant>);
    static_assert(sizeof(OffsetPtr<int>) == 8 && alignof(OffsetPtr<int>) == 8);

    struct Pair
    {
        OffsetPtr<int32_t> pointer;
        int32_t target;
    } pair{};
    EXPECT_TRUE(pair.pointer.IsNull());
    EXPECT_EQ(nullptr, pair.pointer.Get());
    pair.pointer.Set(&pair.target);
    EXPECT_EQ(8, pair.pointer.GetOffset());
    EXPECT_EQ(&pair.target, pair.pointer.Get());
    pair.pointer.Set(nullptr);
    EXPECT_EQ(0, pair.pointer.GetOffset());
}

TEST(RelocatableBlob, BlobSizeOfTheRecords)
{
    sorvel::ControllerMemory controller{};
    sorvel::StateMachineMemory machine{};
    ValueArray values{};
    AvatarMemory memory{};
    xform x{};
    AvatarConstant avatar{};
    const struct
    {
        const char* name;
        size_t blobSize;
        size_t memorySize;
        size_t expected;
    } cases[] = {
        {"ControllerMemory", BlobSize::Of(controller), sizeof(controller), 48},
        {"StateMachineMemory", BlobSize::Of(machine), sizeof(machine), 120},
        {"ValueArray", BlobSize::Of(values), sizeof(values), 96},
        {"AvatarMemory", BlobSize::Of(memory), sizeof(memory), 176},
        {"AvatarConstant", BlobSize::Of(avatar), sizeof(avatar), 176},
        {"xform", BlobSize::Of(x), sizeof(x), 48},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, c.blobSize) << c.name;
        // A blob is used in place: its layout must be the record's memory layout.
        EXPECT_EQ(c.expected, c.memorySize) << c.name;
    }
}

TEST(RelocatableBlob, LayoutOfArraysAndTheirTargets)
{
    recordtest::CheckedAllocator allocator;
    size_t size = 0;

    // Every array empty: the blob is the record's own block.
    {
        sorvel::ControllerMemory empty{};
        void* block = CopyBlob(empty, allocator, size);
        EXPECT_EQ(48u, size);
        allocator.Deallocate(block);
    }
    // A bool array followed by a record: 11 flags at 24, padding to 40, then the record.
    {
        bool flags[11] = {true, false, true, false, false, false, false, false, false, false, true};
        SkeletonPose pose{};
        pose.m_Count = 7;
        BoolsThenRecord root{};
        root.m_FlagCount = 11;
        root.m_Flags.Set(flags);
        root.m_Pose.Set(&pose);
        void* block = CopyBlob(root, allocator, size);
        const std::vector<uint8_t> blob = Blob(block, size);
        ASSERT_EQ(40u + 16u, size);
        EXPECT_EQ(24 - 8, OffsetAt(blob, 8));
        EXPECT_EQ(40 - 16, OffsetAt(blob, 16));
        EXPECT_EQ(std::vector<uint8_t>({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}), std::vector<uint8_t>(blob.begin() + 24, blob.begin() + 40));
        const BoolsThenRecord* copy = static_cast<const BoolsThenRecord*>(block);
        EXPECT_EQ(7u, copy->m_Pose->m_Count);
        EXPECT_TRUE(copy->m_Pose->m_X.IsNull());
        allocator.Deallocate(block);
    }
    // A value array holding only bools: the bool block follows the 96-byte record, nothing else.
    {
        ValueArrayConstant* layout = CreateValueArrayConstant(kTriggerValueType, 5, allocator);
        ValueArray* values = CreateValueArray(*layout, allocator);
        values->m_BoolValues[4] = true;
        void* block = CopyBlob(*values, allocator, size);
        const std::vector<uint8_t> blob = Blob(block, size);
        ASSERT_EQ(96u + 5u, size);
        EXPECT_EQ(96 - 88, OffsetAt(blob, 88));
        EXPECT_EQ(1, blob[100]);
        for (size_t at = 8; at < 88; at += 16)
            EXPECT_EQ(0, OffsetAt(blob, at)) << at;
        allocator.Deallocate(block);
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(layout, allocator);
    }
}

TEST(RelocatableBlob, BytewiseCopiesResolveInTheirNewBlock)
{
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ValueArrayConstant* layout = MixedLayout(chain);
    ValueArray* values = CreateValueArray(*layout, chain);
    values->m_PositionValues[1] = MakeFloat3(1, 2, 3);
    values->m_QuaternionValues[0] = MakeFloat4(0, 0.6f, 0, 0.8f);
    values->m_FloatValues[2] = 7.5f;
    values->m_IntValues[0] = -4;
    values->m_BoolValues[0] = true;
    sorvel::ControllerMemory* controller = recordtest::BuildControllerMemory(3, 2, values, chain);

    recordtest::CheckedAllocator allocator;
    size_t size = 0;
    void* block = CopyBlob(*controller, allocator, size);
    ASSERT_NE(nullptr, block);
    // Moved bytewise to a block at another 16-aligned address: each pointer lands in the new one.
    void* moved = allocator.Allocate(size + 64, 16);
    std::memcpy(static_cast<uint8_t*>(moved) + 32, block, size);
    std::memset(block, 0xCD, size);
    allocator.Deallocate(block);
    const sorvel::ControllerMemory& copy = *reinterpret_cast<const sorvel::ControllerMemory*>(static_cast<uint8_t*>(moved) + 32);
    const auto inside = [&](const void* p) { return Address(p) >= Address(&copy) && Address(p) < Address(&copy) + size; };

    ASSERT_EQ(3u, copy.m_StateMachineCount);
    EXPECT_TRUE(inside(copy.m_StateMachineMemory.Get()));
    for (uint32_t i = 0; i < 3; ++i)
    {
        const sorvel::StateMachineMemory& machine = *copy.m_StateMachineMemory[i];
        EXPECT_TRUE(inside(&machine)) << i;
        EXPECT_EQ(i, machine.m_CurrentStateIndex);
        EXPECT_EQ(-1, machine.m_TransitionIndex);
        EXPECT_EQ(0.25f * float(i), machine.m_ExitStatePreviousTime);
        EXPECT_EQ((i & 1) != 0, machine.m_RestoredFromPlayback);
        ASSERT_EQ(2u, machine.m_SynchronizedLayerCount);
        EXPECT_TRUE(inside(machine.m_SynchronizedLayerAutoWeightArray.Get()));
        EXPECT_EQ(float(i) + 0.5f, machine.m_SynchronizedLayerAutoWeightArray[1]);
    }
    ASSERT_EQ(2u, copy.m_LayerCount);
    EXPECT_EQ(0.5f, copy.m_LayerWeights[1]);
    EXPECT_EQ(2, copy.m_FirstEval);
    EXPECT_TRUE(copy.m_StateRestored);
    const ValueArray& v = *copy.m_Values;
    EXPECT_TRUE(inside(&v));
    EXPECT_EQ(0u, Address(v.m_PositionValues.Get()) % 16);
    EXPECT_EQ(3.0f, v.m_PositionValues[1].z);
    EXPECT_EQ(0.8f, v.m_QuaternionValues[0].w);
    EXPECT_EQ(1.0f, v.m_ScaleValues[0].x);
    EXPECT_EQ(7.5f, v.m_FloatValues[2]);
    EXPECT_EQ(-4, v.m_IntValues[0]);
    EXPECT_TRUE(v.m_BoolValues[0]);
    allocator.Deallocate(moved);
}

TEST(RelocatableBlob, CopyBlobReportsTheSizeWhenTheAllocatorIsExhausted)
{
    AvatarMemory memory{};
    memory.m_FirstFrame = true;
    alignas(16) uint8_t tiny[64];
    InPlaceAllocator exhausted(tiny, sizeof(tiny));
    size_t size = 0;
    EXPECT_EQ(nullptr, CopyBlob(memory, exhausted, size));
    EXPECT_EQ(176u, size);
    // The caller retries with a block of the recorded size.
    alignas(16) uint8_t room[176];
    InPlaceAllocator retry(room, sizeof(room));
    AvatarMemory* copy = CopyBlob(memory, retry, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->m_FirstFrame);
}
