// The stored forms of the foundation value types (vectors, boxes, arrays of them and arrays of
// object references) in the binary transfer kinds, read from bytes laid out here by hand.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// Little-endian (or, with bigEndian, big-endian) bytes as a byte table.
class ByteTable
{
public:
    explicit ByteTable(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    ByteTable& Float(float value) { return Raw(&value, 4); }
    ByteTable& Int(int32_t value) { return Raw(&value, 4); }
    ByteTable& Int64(int64_t value) { return Raw(&value, 8); }
    ByteTable& Floats(std::initializer_list<float> values)
    {
        for (float value : values)
            Float(value);
        return *this;
    }

    Bytes bytes;

private:
    ByteTable& Raw(const void* value, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(value);
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(p[m_BigEndian ? size - 1 - i : i]);
        return *this;
    }

    bool m_BigEndian;
};

// A box and a list of points, as meshes and animation clips hold them.
template<class Point>
struct BoxAndPointsOf
{
    AABB box = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    dynamic_array<Point> points = dynamic_array<Point>(MemLabelIdentifier::TempAlloc);

    static const char* GetTypeString() { return "BoxAndPoints"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(box, "box");
        transfer.Transfer(points, "points");
    }
};
typedef BoxAndPointsOf<Vector3f> BoxAndPoints;

// An older box form that stored its centre only.
struct CenterOnly
{
    Vector3f m_Center;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Center, "m_Center"); }
};
struct StoredCenterOnly
{
    CenterOnly box;
    static const char* GetTypeString() { return "BoxAndPoints"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(box, "box"); }
};

// Points whose stored elements carry a fourth component: same type name, wider stride.
struct WidePoint
{
    float x = 0, y = 0, z = 0, w = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(w, "w");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};
typedef BoxAndPointsOf<WidePoint> StoredWidePoints;

struct Sprites
{
    dynamic_array<PPtr<Object>> m_PackedSprites = dynamic_array<PPtr<Object>>(MemLabelIdentifier::TempAlloc);
    static const char* GetTypeString() { return "Sprites"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_PackedSprites, "m_PackedSprites"); }
};

struct VisitRecord
{
    std::vector<int32_t> ids;
    std::vector<uint32_t> metaFlags;
};

int32_t RecordAndNegate(void* userData, int32_t instanceID, uint32_t metaFlags)
{
    VisitRecord& record = *static_cast<VisitRecord*>(userData);
    record.ids.push_back(instanceID);
    record.metaFlags.push_back(metaFlags);
    return -instanceID;
}

Bytes WrittenBytes(BlockMemoryCacheWriter& cache)
{
    Bytes bytes(size_t(cache.GetFileLength()));
    for (size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = cache.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize][at % BlockMemoryCacheWriter::kBlockSize];
    return bytes;
}
} // namespace

// Centre x, y, z then extent x, y, z, also where the values cross a block end of the stream.
TEST(ValueTypeTransfer, AabbLayoutWrite)
{
    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    const Bytes expected = ByteTable().Floats({1, 2, 3, 4, 5, 6}).bytes;
    for (uint8_t lead : {0, 244})
    {
        BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
        LayoutBinaryWriter writer;
        writer.BeginWriting(cache);
        for (uint8_t i = 0; i < lead; ++i)
            writer.Transfer(i, "lead");
        writer.Transfer(box, "box");
        writer.CompleteWriting();
        ASSERT_EQ(size_t(lead) + 24u, cache.GetFileLength());
        const Bytes written = WrittenBytes(cache);
        EXPECT_EQ(expected, Bytes(written.begin() + lead, written.end())) << "after " << int(lead) << " bytes";
    }
}

TEST(ValueTypeTransfer, LayoutReadOfTheByteTable)
{
    // Box, point count, two points; then a list of references (4-byte file id, 8-byte path id).
    const Bytes bytes = ByteTable().Floats({1, 2, 3, 0.5f, 0.25f, 0.125f}).Int(2).Floats({-1, -2, -3, 7, 8, 9}).bytes;
    BoxAndPoints read;
    read.points.push_back(Vector3f(99, 99, 99));
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read));
    EXPECT_EQ(Vector3f(1, 2, 3), read.box.m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.125f), read.box.m_Extent);
    ASSERT_EQ(2u, read.points.size());
    EXPECT_EQ(Vector3f(-1, -2, -3), read.points[0]);
    EXPECT_EQ(Vector3f(7, 8, 9), read.points[1]);

    const Bytes references = ByteTable().Int(3).Int(-12).Int64(0).Int(0).Int64(0).Int(44).Int64(5).bytes;
    Sprites sprites;
    EXPECT_EQ(references.size(), ReadLayout(references, sprites));
    ASSERT_EQ(3u, sprites.m_PackedSprites.size());
    EXPECT_EQ(-12, sprites.m_PackedSprites[0].GetInstanceID());
    EXPECT_EQ(0, sprites.m_PackedSprites[1].GetInstanceID());
    EXPECT_EQ(44, sprites.m_PackedSprites[2].GetInstanceID());
}

// A stored count is checked against the bytes left before the array is sized.
TEST(ValueTypeTransfer, LayoutReadRefusesCountsBeyondTheData)
{
    serializetest::ErrorCapture errors;
    for (int32_t count : {3, 0x7FFFFFFF, -2})
    {
        const Bytes bytes = ByteTable().Floats({1, 2, 3, 4, 5, 6}).Int(count).Floats({7, 8, 9, 10, 11, 12}).bytes;
        BoxAndPoints read;
        ReadLayout(bytes, read);
        EXPECT_TRUE(read.points.empty()) << count;
        EXPECT_LT(read.points.capacity(), 16u) << count;
        EXPECT_EQ(Vector3f(4, 5, 6), read.box.m_Extent) << count;
        const std::vector<std::string> reported = errors.Errors();
        ASSERT_FALSE(reported.empty()) << count;
        EXPECT_EQ("The file 'none' is corrupted! Remove it and launch kestu again!\n[Position out of bounds!]", reported[0]);
        errors.Clear();
    }
}

// Data of the other byte order: every float of the box and of the points is reversed.
TEST(ValueTypeTransfer, OppositeEndianTypeTreeRead)
{
    BoxAndPoints shape;
    shape.points.push_back(Vector3f());
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(shape, tree);
    const Bytes bigEndian = ByteTable(true).Floats({1, 2, 3, 0.5f, 0.25f, 0.125f}).Int(2).Floats({-1, -2, -3, 7, 8, 9}).bytes;

    BoxAndPoints read;
    ReadTolerant(tree, bigEndian, read, kTransferSwapEndianess);
    EXPECT_EQ(Vector3f(1, 2, 3), read.box.m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.125f), read.box.m_Extent);
    ASSERT_EQ(2u, read.points.size());
    EXPECT_EQ(Vector3f(-1, -2, -3), read.points[0]);
    EXPECT_EQ(Vector3f(7, 8, 9), read.points[1]);
}

TEST(ValueTypeTransfer, TypeTreeReadOfOlderForms)
{
    // A stored box without "m_Extent" keeps the extent the box had.
    StoredCenterOnly centerOnly;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(centerOnly, tree);
    BoxAndPoints read;
    read.box = AABB(Vector3f(9, 9, 9), Vector3f(4, 5, 6));
    read.points.push_back(Vector3f(1, 1, 1));
    ReadTolerant(tree, ByteTable().Floats({1, 2, 3}).bytes, read);
    EXPECT_EQ(Vector3f(1, 2, 3), read.box.m_Center);
    EXPECT_EQ(Vector3f(4, 5, 6), read.box.m_Extent);
    EXPECT_EQ(1u, read.points.size()) << "an array the data lacks is left alone";

    // Elements stored with a field more: positions come from the stored stride and the fields
    // are found by name ("w" sits between "x" and "y").
    StoredWidePoints wide;
    wide.points.push_back(WidePoint());
    BuildTree(wide, tree);
    const Bytes bytes = ByteTable().Floats({0, 0, 0, 0, 0, 0}).Int(2).Floats({1, 100, 2, 3, 4, 200, 5, 6}).bytes;
    ReadTolerant(tree, bytes, read);
    ASSERT_EQ(2u, read.points.size());
    EXPECT_EQ(Vector3f(1, 2, 3), read.points[0]);
    EXPECT_EQ(Vector3f(4, 5, 6), read.points[1]);

    // A stored count of 0 empties the array.
    BoxAndPoints empty;
    BuildTree(empty, tree);
    ReadTolerant(tree, ByteTable().Floats({0, 0, 0, 0, 0, 0}).Int(0).bytes, read);
    EXPECT_TRUE(read.points.empty());
}

// Visiting an array of references hands each one with the meta flags in effect to the function;
// only a remapping visit stores the answers.
TEST(ValueTypeTransfer, ReferenceArrayVisit)
{
    Sprites sprites;
    sprites.m_PackedSprites.push_back(PPtr<Object>(10));
    sprites.m_PackedSprites.push_back(PPtr<Object>(0));
    sprites.m_PackedSprites.push_back(PPtr<Object>(-20));

    VisitRecord looked;
    PPtrVisitTransfer look(&RecordAndNegate, &looked, false);
    look.Transfer(sprites.m_PackedSprites, "m_PackedSprites", MetaStrongReference);
    EXPECT_EQ((std::vector<int32_t>{10, 0, -20}), looked.ids);
    EXPECT_EQ((std::vector<uint32_t>{MetaStrongReference, MetaStrongReference, MetaStrongReference}), looked.metaFlags);
    EXPECT_EQ(10, sprites.m_PackedSprites[0].GetInstanceID());
    EXPECT_EQ(0u, look.GetMetaFlags()) << "the flags are popped again";

    VisitRecord remapped;
    PPtrVisitTransfer remap(&RecordAndNegate, &remapped, true);
    remap.Transfer(sprites.m_PackedSprites, "m_PackedSprites");
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), remapped.metaFlags);
    EXPECT_EQ(-10, sprites.m_PackedSprites[0].GetInstanceID());
    EXPECT_EQ(20, sprites.m_PackedSprites[2].GetInstanceID());
}

// The 2-byte reads of 16-bit fields give the same value across a block end as inside a block.
TEST(ValueTypeTransfer, TwoByteReadsAcrossBlocks)
{
    const Bytes bytes = {0x34, 0x12, 0xCD, 0xAB, 0x78, 0x56, 0x00, 0x00};
    MemoryData data(bytes, 3);
    CachedStreamReader reader;
    reader.InitRead(data.Cacher(), 0, bytes.size());
    const struct
    {
        uint64_t position;
        uint16_t value;
    } reads[] = {{0, 0x1234}, {2, 0xABCD}, {4, 0x5678}, {1, 0xCD12}, {3, 0x78AB}};
    for (const auto& read : reads)
    {
        uint16_t value = 0;
        reader.ReadAt(value, read.position);
        EXPECT_EQ(read.value, value) << "at " << read.position;
        EXPECT_EQ(read.position + 2, reader.GetAbsolutePosition());
    }
    reader.SetAbsolutePosition(1);
    uint16_t first = 0, second = 0;
    reader.Read(first);
    reader.Read(second);
    EXPECT_EQ(0xCD12, first);
    EXPECT_EQ(0x78AB, second);
    reader.End();
}

// The memory stream of cloning: blocks of 256 bytes made as they are locked, (length / 256) + 1
// kept when the writing completes, and the stream reusable for a shorter write.
TEST(BlockMemoryCacheWriter, BlocksFollowTheWrites)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
    EXPECT_EQ(256u, cache.GetCacheSize());
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    cache.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(4u, cache.GetBlockCount());
    EXPECT_EQ(256, end - begin);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(begin) % 16);
    EXPECT_EQ(1, cache.GetLockCount());
    cache.UnlockCacheBlock(3);
    EXPECT_EQ(0, cache.GetLockCount());

    for (uint64_t length : {700u, 256u, 10u, 0u})
    {
        LayoutBinaryWriter writer;
        writer.BeginWriting(cache);
        for (uint64_t i = 0; i < length; ++i)
        {
            uint8_t value = uint8_t(i);
            writer.Transfer(value, "byte");
        }
        writer.CompleteWriting();
        EXPECT_EQ(length, cache.GetFileLength());
        EXPECT_EQ(size_t(length / 256 + 1), cache.GetBlockCount()) << length;
        EXPECT_EQ(0, cache.GetLockCount());
        const Bytes written = WrittenBytes(cache);
        for (size_t i = 0; i < written.size(); ++i)
            ASSERT_EQ(uint8_t(i), written[i]) << "byte " << i << " of " << length;
    }
    EXPECT_EQ(std::string("MemoryStream"), cache.GetPathName().c_str());
}

// A property name's text is read as the JSON form reads it: beyond 32 bits it saturates.
TEST(ValueTypeTransfer, PropertyNameTextSaturates)
{
    const struct
    {
        const char* text;
        int32_t id;
    } rows[] = {{"42", 42}, {" -17x", -17}, {"4294967296", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const auto& row : rows)
    {
        const std::string text(row.text);
        ByteTable table;
        table.Int(int32_t(text.size()));
        table.bytes.insert(table.bytes.end(), text.begin(), text.end());
        while (table.bytes.size() % 4 != 0)
            table.bytes.push_back(0);
        PropertyName name{7};
        EXPECT_EQ(table.bytes.size(), ReadLayout(table.bytes, name)) << row.text;
        EXPECT_EQ(row.id, name.id) << row.text;
    }
}
