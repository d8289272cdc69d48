#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace sorvel;
using namespace transfertest;

namespace
{
const TestModules kAnimationModules = {.modules = {"Animation"}, .loadModules = true};

void Put32(Bytes& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

void PutFloat(Bytes& bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(bytes, bits);
}

// An array of T between a lead count of its own and a tail, so that a reader that consumes too
// much or too little shows in the tail.
template<class T>
struct ArrayRecord
{
    uint32_t m_Count;
    OffsetPtr<T> m_Values;
    int32_t m_Tail;

    static const char* GetTypeString() { return "ArrayRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_Count, m_Values);
        TRANSFER(m_Tail);
    }
};

// Records reached through pointers: a 16-aligned one and one with arrays.
struct PointerRecord
{
    OffsetPtr<xform> m_X;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_Tail;

    static const char* GetTypeString() { return "PointerRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_Values);
        TRANSFER(m_Tail);
    }
};

// The avatar constant's skeleton fields under their former names.
struct FormerAvatarConstant
{
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Skeleton);
        TRANSFER(m_SkeletonPose);
    }
};

// The layout writer with an animation allocator (or none).
template<class T>
Bytes WriteWithAllocator(T& value, RuntimeBaseAllocator* allocator)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::Serialization);
    LayoutBinaryWriter writer;
    writer.SetAllocator(allocator);
    writer.BeginWriting(cache);
    writer.Transfer(value, "Base");
    writer.CompleteWriting();
    dynamic_array<uint8_t> output(MemLabelIdentifier::TempAlloc);
    CopyWrittenBytes(cache, output);
    return Bytes(output.begin(), output.end());
}

ValueArrayConstant* FloatLayout(RuntimeBaseAllocator& allocator, uint32_t floats)
{
    return CreateValueArrayConstant(kFloatValueType, floats, allocator);
}
}

TEST(AnimationRecordTransfers, Float3ArraysAreTwelveBytesAnElementInTheLayoutForm)
{
    Bytes bytes;
    Put32(bytes, 2);
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        PutFloat(bytes, value);
    Put32(bytes, 0x12345678);

    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ArrayRecord<float3> record{};
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, record, kNoTransferFlags, &chain));
    ASSERT_EQ(2u, record.m_Count);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record.m_Values.Get()) % 16);
    const float3& second = record.m_Values[1];
    EXPECT_EQ(4.0f, second.x);
    EXPECT_EQ(6.0f, second.z);
    EXPECT_EQ(0.0f, second.w);
    EXPECT_EQ(0.0f, record.m_Values[0].w);
    EXPECT_EQ(0x12345678, record.m_Tail);

    record.m_Values[0].w = 9.0f; // the fourth lane is never written
    EXPECT_EQ(bytes, Write(record));
}

TEST(AnimationRecordTransfers, BoolArraysArePaddedToFour)
{
    bool flags[5] = {true, false, true, true, false};
    ArrayRecord<bool> record{};
    record.m_Count = 5;
    record.m_Values.Set(flags);
    record.m_Tail = -2;
    const Bytes expected = {5, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, Write(record));

    // Read back; a stored byte other than 0 or 1 still gives a valid bool.
    Bytes stored = expected;
    stored[7] = 0x7F;
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ArrayRecord<bool> read{};
    EXPECT_EQ(stored.size(), ReadLayout(stored, read, kNoTransferFlags, &chain));
    ASSERT_EQ(5u, read.m_Count);
    std::string read5;
    for (uint32_t i = 0; i < 5; ++i)
        read5 += read.m_Values[i] ? '1' : '0';
    EXPECT_EQ("10110", read5);
    EXPECT_EQ(-2, read.m_Tail);
}

TEST(AnimationRecordTransfers, XformIsFortyBytesInTheLayoutForm)
{
    xform x = {MakeFloat3(1, 2, 3), MakeFloat4(0, 0.6f, 0, 0.8f), MakeFloat3(4, 5, 6)};
    const Bytes bytes = Write(x);
    ASSERT_EQ(40u, bytes.size());
    EXPECT_EQ(0.6f, Load<float>(bytes, 16));
    EXPECT_EQ(4.0f, Load<float>(bytes, 28));

    xform read = IdentityXform();
    EXPECT_EQ(40u, ReadLayout(bytes, read));
    EXPECT_EQ(0, std::memcmp(&x.q, &read.q, sizeof(float4)));
    EXPECT_EQ(3.0f, read.t.z);
    EXPECT_EQ(6.0f, read.s.z);
}

TEST(AnimationRecordTransfers, ValueArrayWithThreeFloatsReadsBackWithItsCounts)
{
    // Laid out by hand: six counts, the floats after the fourth, nothing to align.
    Bytes bytes;
    for (int i = 0; i < 3; ++i)
        Put32(bytes, 0);
    Put32(bytes, 3);
    for (float value : {0.5f, -1.0f, 8.0f})
        PutFloat(bytes, value);
    Put32(bytes, 0);
    Put32(bytes, 0);

    const auto check = [](const ValueArray& values, const char* form) {
        SCOPED_TRACE(form);
        const uint32_t counts[6] = {values.m_PositionCount, values.m_QuaternionCount, values.m_ScaleCount, values.m_FloatCount, values.m_IntCount,
            values.m_BoolCount};
        const uint32_t expected[6] = {0, 0, 0, 3, 0, 0};
        EXPECT_EQ(0, std::memcmp(expected, counts, sizeof(counts)));
        ASSERT_FALSE(values.m_FloatValues.IsNull());
        EXPECT_EQ(-1.0f, values.m_FloatValues[1]);
        EXPECT_EQ(8.0f, values.m_FloatValues[2]);
        EXPECT_TRUE(values.m_PositionValues.IsNull() && values.m_BoolValues.IsNull());
    };
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ValueArray layout{};
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, layout, kNoTransferFlags, &chain));
    check(layout, "layout");
    EXPECT_EQ(bytes, Write(layout));

    // Through a type tree, in both byte orders.
    for (bool bigEndian : {false, true})
    {
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes data = WriteWithTree(layout, tree, bigEndian);
        ValueArray tolerant{};
        ReadTolerant(tree, data, tolerant, bigEndian ? kTransferSwapEndianess : kNoTransferFlags, &chain);
        check(tolerant, bigEndian ? "type tree, other byte order" : "type tree");
    }
}

TEST(AnimationRecordTransfers, TypeTreesOfPointersArraysAndVectors)
{
    ValueArray values{};
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(values, tree);
    const std::string text = DescribeTree(tree);
    EXPECT_NE(std::string::npos, text.find("  m_PositionValues:vector -1 v1 m0\n"
                                           "    Array:Array -1 array v1 m0\n"
                                           "      size:int 4 v1 m0\n"
                                           "      data:float3 12 v1 m200000\n"
                                           "        x:float 4 v1 m200000\n"
                                           "        y:float 4 v1 m200000\n"
                                           "        z:float 4 v1 m200000\n"
                                           "  m_QuaternionValues:vector"))
        << text;
    EXPECT_NE(std::string::npos, text.find("      data:float4 16 v1 m200000\n")) << text;
    // A bool array is followed by an alignment to 4.
    EXPECT_NE(std::string::npos, text.find("  m_BoolValues:vector -1 v1 m4000\n")) << text;

    PointerRecord pointers{};
    BuildTree(pointers, tree);
    const std::string pointerText = DescribeTree(tree);
    EXPECT_NE(std::string::npos, pointerText.find("  m_X:OffsetPtr 40 v1 m0\n"
                                                  "    data:xform 40 v1 m0\n"
                                                  "      t:float3 12 v1 m200000\n"))
        << pointerText;
    EXPECT_NE(std::string::npos, pointerText.find("  m_Values:OffsetPtr -1 v1 m8000\n    data:ValueArray -1 v1 m8000\n")) << pointerText;
}

TEST(AnimationRecordTransfers, ReadersCreatePointedRecordsFromTheAllocator)
{
    sorvel::memory::ChainedAllocator source(4096, MemLabelIdentifier::Animation);
    xform x = {MakeFloat3(1, 2, 3), MakeFloat4(0, 0, 0, 1), MakeFloat3(1, 1, 1)};
    ValueArrayConstant* layout = FloatLayout(source, 2);
    ValueArray* values = CreateValueArray(*layout, source);
    values->m_FloatValues[1] = 42.0f;
    PointerRecord original{};
    original.m_X.Set(&x);
    original.m_Values.Set(values);
    original.m_Tail = 77;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(original, tree);

    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant ? "type tree" : "layout");
        sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
        PointerRecord read{};
        if (tolerant)
            ReadTolerant(tree, bytes, read, kNoTransferFlags, &chain);
        else
            EXPECT_EQ(bytes.size(), ReadLayout(bytes, read, kNoTransferFlags, &chain));
        ASSERT_FALSE(read.m_X.IsNull());
        // A 16-aligned record gets its own alignment, not the pointer's.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(read.m_X.Get()) % 16);
        EXPECT_EQ(2.0f, read.m_X->t.y);
        ASSERT_FALSE(read.m_Values.IsNull());
        ASSERT_EQ(2u, read.m_Values->m_FloatCount);
        EXPECT_EQ(42.0f, read.m_Values->m_FloatValues[1]);
        EXPECT_EQ(77, read.m_Tail);
    }

    // Without an allocator nothing is created, the failure is told, and the data is still read past.
    LogCollector log(LogCollector::kQuietConsole);
    PointerRecord unlinked{};
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, unlinked));
    EXPECT_TRUE(unlinked.m_X.IsNull() && unlinked.m_Values.IsNull());
    EXPECT_EQ(77, unlinked.m_Tail);
    EXPECT_TRUE(log.Contains("no animation allocator was given"));
}

TEST(AnimationRecordTransfers, ExhaustedAllocatorAndHostileCountsLeaveArraysEmpty)
{
    // Counts past the data are refused before anything is allocated.
    Bytes hostile;
    Put32(hostile, 0x7FFFFFFF);
    PutFloat(hostile, 1.0f);
    LogCollector log(LogCollector::kQuietConsole);
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ArrayRecord<float3> record{};
    ReadLayout(hostile, record, kNoTransferFlags, &chain);
    EXPECT_EQ(0u, record.m_Count);
    EXPECT_TRUE(record.m_Values.IsNull());
    EXPECT_EQ(nullptr, chain.GetFirstBlock());
    EXPECT_FALSE(log.Messages().empty());

    // An allocator out of room: the array stays empty and the reader keeps its place.
    Bytes bytes;
    Put32(bytes, 3);
    for (int i = 0; i < 9; ++i)
        PutFloat(bytes, float(i));
    Put32(bytes, 5);
    alignas(16) uint8_t tiny[16];
    sorvel::memory::InPlaceAllocator exhausted(tiny, sizeof(tiny));
    ArrayRecord<float3> partial{};
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, partial, kNoTransferFlags, &exhausted));
    EXPECT_EQ(0u, partial.m_Count);
    EXPECT_TRUE(partial.m_Values.IsNull());
    EXPECT_EQ(5, partial.m_Tail);
}

TEST(AnimationRecordTransfers, LayoutWriterCompletesMissingRecordsWithItsAllocator)
{
    PointerRecord bare{};
    const Bytes defaults = WriteWithAllocator(bare, nullptr);
    EXPECT_TRUE(bare.m_X.IsNull() && bare.m_Values.IsNull());

    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    PointerRecord completed{};
    EXPECT_EQ(defaults, WriteWithAllocator(completed, &chain));
    ASSERT_FALSE(completed.m_X.IsNull());
    ASSERT_FALSE(completed.m_Values.IsNull());
    EXPECT_EQ(0u, completed.m_Values->m_FloatCount);
    // xform (40 zero bytes), six empty counts, the tail.
    EXPECT_EQ(40u + 24u + 4u, defaults.size());
}

TEST(AnimationRecordTransfers, AvatarMemoryThroughABlobKeepsBothFlags)
{
    recordtest::CheckedAllocator allocator;
    AvatarConstant empty{};
    for (const bool first : {false, true})
    {
        for (const bool ready : {false, true})
        {
            AvatarMemory* memory = CreateAvatarMemory(empty, allocator);
            memory->m_FirstFrame = first;
            memory->m_SkeletonPoseOutputReady = ready;
            memory->m_PivotWeight = 0.25f;
            memory->m_LeftFootX.t = MakeFloat3(1, 2, 3, 4);
            size_t size = 0;
            AvatarMemory* copy = CopyBlob(*memory, allocator, size);
            ASSERT_EQ(176u, size);
            EXPECT_EQ(first, copy->m_FirstFrame);
            EXPECT_EQ(ready, copy->m_SkeletonPoseOutputReady);
            EXPECT_EQ(0.25f, copy->m_PivotWeight);
            // The pivot and every xform keep all four lanes in a blob.
            EXPECT_EQ(4.0f, copy->m_LeftFootX.t.w);
            EXPECT_EQ(1.0f, copy->m_RightFootX.s.w);
            DestroyAvatarMemory(copy, allocator);
            DestroyAvatarMemory(memory, allocator);
        }
    }
}

TEST(AnimationRecordTransfers, AvatarConstantReadsItsFormerFieldNames)
{
    // The Animation module registers the former names when it loads.
    SetUpTestModules(kAnimationModules);
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    const int32_t parents[2] = {-1, 0};
    const uint32_t ids[2] = {11, 22};
    Skeleton* skeleton = CreateSkeleton(2, parents, ids, chain);
    FormerAvatarConstant former{};
    former.m_Skeleton.Set(skeleton);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(former, tree);

    AvatarConstant read{};
    ReadTolerant(tree, bytes, read, kNoTransferFlags, &chain);
    ASSERT_FALSE(read.m_AvatarSkeleton.IsNull());
    ASSERT_EQ(2u, read.m_AvatarSkeleton->m_NodeCount);
    EXPECT_EQ(22u, read.m_AvatarSkeleton->m_ID[1]);
    EXPECT_EQ(0, read.m_AvatarSkeleton->m_Node[1].m_ParentId);
    ASSERT_FALSE(read.m_AvatarSkeletonPose.IsNull());
    EXPECT_EQ(0u, read.m_AvatarSkeletonPose->m_Count);
    EXPECT_TRUE(read.m_Human.IsNull());
}
