#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"

namespace
{
struct Leaf
{
    int32_t x;
    int32_t y;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
};

struct PointerThenInt
{
    OffsetPtr<int32_t> pointer;
    int32_t value;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(pointer);
        TRANSFER(value);
    }
};

struct Pair
{
    OffsetPtr<Leaf> a;
    OffsetPtr<Leaf> b;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

struct BlobBytes
{
    uint32_t count;
    OffsetPtr<uint8_t> data;
    OffsetPtr<Leaf> leaf;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(count, data);
        TRANSFER(leaf);
    }
};

template<class T>
std::vector<uint8_t> Write(T& root, int32_t target, bool reduceCopies = false)
{
    dynamic_array<uint8_t> output(MemLabelIdentifier::DynamicArray);
    BlobWriter writer(output, 0, target);
    writer.SetCopyReduction(reduceCopies);
    writer.Transfer(root, "Base");
    return std::vector<uint8_t>(output.begin(), output.end());
}

int64_t Offset64(const std::vector<uint8_t>& blob, size_t at)
{
    int64_t value;
    memcpy(&value, blob.data() + at, 8);
    return value;
}
}

TEST(BlobWriter, Table)
{
    // A null pointer stores 0 and opens no block; the next field follows the slot.
    {
        PointerThenInt root{};
        root.value = 0x11223344;
        const std::vector<uint8_t> wide = {0, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0};
        EXPECT_EQ(wide, Write(root, -2));
        const std::vector<uint8_t> narrow = {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(narrow, Write(root, 0));
    }
    // A pointer to a plain int: 8-byte offsets for targets 19, 24, 25 and -2, else 4 bytes.
    {
        int32_t five = 5;
        PointerThenInt root{};
        root.pointer.Set(&five);
        root.value = 9;
        struct Case { int32_t target; bool wide; };
        const Case cases[] = {{-2, true}, {19, true}, {24, true}, {25, true}, {0, false}, {1, false}, {9, false}, {-1, false}};
        for (const Case& c : cases)
        {
            dynamic_array<uint8_t> output(MemLabelIdentifier::DynamicArray);
            EXPECT_EQ(c.wide, BlobWriter(output, 0, c.target).Uses64BitOffsets()) << c.target;
            const std::vector<uint8_t> expected = c.wide
                ? std::vector<uint8_t>{16, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}
                : std::vector<uint8_t>{16, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
            EXPECT_EQ(expected, Write(root, c.target)) << c.target;
        }
    }
    // A block opened after a 13-byte array with alignment 8 starts at 16 behind zero padding.
    {
        dynamic_array<uint8_t> output(MemLabelIdentifier::DynamicArray);
        output.resize_initialized(13, 0xAA);
        BlobWriter writer(output, 0, -2);
        writer.Push(4, 8);
        ASSERT_EQ(20u, output.size());
        for (size_t i = 13; i < 20; ++i)
            EXPECT_EQ(0, output[i]) << i;
        int32_t value = 7;
        writer.Transfer(value);
        writer.Pop();
        EXPECT_EQ(7, output[16]);
    }
    // Through the protocol: 5 array bytes end at 29; the leaf the next pointer opens starts at 32.
    {
        uint8_t bytes[5] = {1, 2, 3, 4, 5};
        Leaf leaf{7, 9};
        BlobBytes root{};
        root.count = 5;
        root.data.Set(bytes);
        root.leaf.Set(&leaf);
        const std::vector<uint8_t> blob = Write(root, -2);
        const std::vector<uint8_t> expected = {
            5, 0, 0, 0, 0, 0, 0, 0,    // count, padding to the pointer
            16, 0, 0, 0, 0, 0, 0, 0,   // 8 -> 24
            16, 0, 0, 0, 0, 0, 0, 0,   // 16 -> 32
            1, 2, 3, 4, 5, 0, 0, 0,    // the array block, then padding
            7, 0, 0, 0, 9, 0, 0, 0,    // the leaf
        };
        EXPECT_EQ(expected, blob);
        // The blob reads back in place: the offsets are relative to their own slots.
        const BlobBytes* loaded = reinterpret_cast<const BlobBytes*>(blob.data());
        EXPECT_EQ(5u, loaded->count);
        EXPECT_EQ(4, loaded->data[3]);
        EXPECT_EQ(9, loaded->leaf->y);
    }
    // Copy reduction: the second identical leaf is dropped and its slot aimed at the first.
    {
        Leaf first{7, 9};
        Leaf second{7, 9};
        Pair root{};
        root.a.Set(&first);
        root.b.Set(&second);
        const std::vector<uint8_t> plain = Write(root, -2);
        ASSERT_EQ(32u, plain.size());
        EXPECT_EQ(16, Offset64(plain, 0));
        EXPECT_EQ(16, Offset64(plain, 8));

        const std::vector<uint8_t> reduced = Write(root, -2, true);
        ASSERT_EQ(24u, reduced.size());
        EXPECT_EQ(16, Offset64(reduced, 0));
        EXPECT_EQ(8, Offset64(reduced, 8)); // 8 + 8 = 16: the first copy

        second.y = 10;
        EXPECT_EQ(32u, Write(root, -2, true).size());
    }
}
