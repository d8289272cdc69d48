#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
struct Inner
{
    int32_t a = 3;
    uint8_t b = 4;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

struct Described
{
    uint8_t m_Byte = 1;
    int32_t m_Int = 2;
    Inner m_Inner;
    int32_t m_Unindexed = 5;
    int32_t m_Last = 6;

    static const char* GetTypeString() { return "Described"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_Byte);
        transfer.Align();
        transfer.Align();
        int32_t temporary = m_Int;
        transfer.Transfer(temporary, "m_Temporary");
        TRANSFER(m_Int);
        transfer.Transfer(m_Inner, "m_Inner", MetaStrongReference);
        transfer.Align();
        transfer.Transfer(m_Unindexed, "m_Unindexed", MetaUnindexed);
        int32_t size = 0;
        transfer.TransferTypelessSize("m_Blob", size);
        transfer.TransferTypelessData(size, nullptr);
        TRANSFER(m_Last);
    }
};

// A 0-byte typeless block between two bytes: only its count, no alignment step after it.
struct EmptyBlock
{
    uint8_t before = 7;
    uint8_t after = 9;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(before);
        int32_t size = 0;
        transfer.TransferTypelessSize("m_Blob", size);
        transfer.TransferTypelessData(size, nullptr);
        TRANSFER(after);
    }
};

int32_t OffsetIn(const void* object, const void* field)
{
    return int32_t(static_cast<const uint8_t*>(field) - static_cast<const uint8_t*>(object));
}
} // namespace

TEST(TypeTreeBuilder, Offsets)
{
    Described value;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(value, tree, kTransferUnindexedNoIndex);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ("m_Byte m_Temporary m_Int m_Inner m_Unindexed m_Blob m_Last", ChildNames(root));
    EXPECT_EQ(3, root.GetNode().m_Version);
    EXPECT_EQ(0, root.GetNode().m_Index);
    EXPECT_EQ(-1, root.GetNode().m_ByteSize); // the typeless block has no fixed size

    // Offsets of fields inside the object; none for a temporary.
    EXPECT_EQ(OffsetIn(&value, &value.m_Byte), FindChild(root, "m_Byte").GetByteOffset());
    EXPECT_EQ(-1, FindChild(root, "m_Temporary").GetByteOffset());
    EXPECT_EQ(OffsetIn(&value, &value.m_Int), FindChild(root, "m_Int").GetByteOffset());
    EXPECT_EQ(OffsetIn(&value, &value.m_Inner.b), FindChild(FindChild(root, "m_Inner"), "b").GetByteOffset());

    // Two aligns mark the same last child; the root is marked as aligning inside, but that is
    // never passed down.
    EXPECT_EQ(uint32_t(MetaAlign), FindChild(root, "m_Byte").GetNode().m_MetaFlag);
    EXPECT_EQ(0u, FindChild(root, "m_Temporary").GetNode().m_MetaFlag);
    EXPECT_NE(0u, root.GetNode().m_MetaFlag & MetaChildAligned);
    const TypeTreeIterator inner = FindChild(root, "m_Inner");
    EXPECT_EQ(uint32_t(MetaStrongReference | MetaAlign), inner.GetNode().m_MetaFlag);
    EXPECT_EQ(uint32_t(MetaStrongReference), FindChild(inner, "a").GetNode().m_MetaFlag);
    EXPECT_EQ(5, inner.GetNode().m_ByteSize);

    // Unindexed under the builder flag; the rest numbered in order.
    EXPECT_EQ(-1, FindChild(root, "m_Unindexed").GetNode().m_Index);
    EXPECT_EQ(FindChild(root, "m_Inner").GetNode().m_Index + 3, FindChild(root, "m_Blob").GetNode().m_Index);

    // The typeless block: an aligned "TypelessData" array of UInt8.
    const TypeTreeIterator blob = FindChild(root, "m_Blob");
    EXPECT_STREQ("TypelessData", blob.Type());
    EXPECT_EQ(1, blob.GetNode().m_IsArray);
    EXPECT_EQ(-1, blob.GetNode().m_ByteSize);
    EXPECT_NE(0u, blob.GetNode().m_MetaFlag & MetaAlign);
    EXPECT_EQ("size data", ChildNames(blob));
    EXPECT_STREQ("UInt8", FindChild(blob, "data").Type());
    EXPECT_EQ(1, FindChild(blob, "data").GetNode().m_ByteSize);

    // Without the flag every node gets an index.
    TypeTree indexed(MemLabelIdentifier::TypeTree);
    BuildTree(value, indexed);
    EXPECT_EQ(FindChild(indexed.Root(), "m_Inner").GetNode().m_Index + 3, FindChild(indexed.Root(), "m_Unindexed").GetNode().m_Index);

    // The stream forms pad once after the byte; all three kinds agree on the positions.
    const Bytes bytes = Write(value);
    ASSERT_EQ(4u + 4u + 4u + 8u + 4u + 4u + 4u, bytes.size());
    EXPECT_EQ(2, Load<int32_t>(bytes, 4));
    EXPECT_EQ(0, Load<int32_t>(bytes, 24));
    EXPECT_EQ(6, Load<int32_t>(bytes, 28));
    Described read;
    read.m_Last = 0;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read));
    EXPECT_EQ(6, read.m_Last);
    read.m_Last = 0;
    ReadTolerant(tree, bytes, read);
    EXPECT_EQ(6, read.m_Last);

    EmptyBlock empty;
    const Bytes emptyBytes = Write(empty);
    ASSERT_EQ(6u, emptyBytes.size());
    EXPECT_EQ(9, emptyBytes[5]);
    EmptyBlock emptyRead;
    emptyRead.after = 0;
    EXPECT_EQ(6u, ReadLayout(emptyBytes, emptyRead));
    EXPECT_EQ(9, emptyRead.after);
}
