#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// Two layouts of one class: data written with the first is read with the second.
struct ColliderV1
{
    int32_t m_Count = 7;
    dynamic_array<int32_t> m_Removed;
    basic_string m_RemovedName;
    int64_t m_Big = int64_t(1) << 40;
    float m_Speed = 2.5f;
    dynamic_array<Vector2f> m_Poly;
    dynamic_array<int32_t> m_Values;
    dynamic_array<basic_string> m_Tags;
    uint8_t m_Flag = 1;
    int32_t m_Tail = 0x0BADF00D;

    static const char* GetTypeString() { return "PolygonCollider2D"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Count);
        TRANSFER(m_Removed);
        TRANSFER(m_RemovedName);
        TRANSFER(m_Big);
        TRANSFER(m_Speed);
        TRANSFER(m_Poly);
        TRANSFER(m_Values);
        TRANSFER(m_Tags);
        TRANSFER(m_Flag);
        transfer.Align();
        TRANSFER(m_Tail);
    }
};

// Since the first layout: m_Removed and m_RemovedName removed, m_Poly renamed m_Points, m_Count
// now a float, m_Big now an int, m_Values unsigned, m_Added new; the fields in another order.
struct ColliderV2
{
    float m_Count = 0.0f;
    int32_t m_Big = 99;
    int32_t m_Added = 55;
    float m_Speed = 0.0f;
    dynamic_array<Vector2f> m_Points;
    dynamic_array<uint32_t> m_Values;
    dynamic_array<basic_string> m_Tags;
    uint8_t m_Flag = 0;
    int32_t m_Tail = 0;
    bool m_AddedRead = true;
    bool m_PointsRead = false;

    static const char* GetTypeString() { return "PolygonCollider2D"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Tail);
        TRANSFER(m_Tags);
        TRANSFER(m_Speed);
        TRANSFER(m_Points);
        m_PointsRead = transfer.DidReadLastProperty();
        TRANSFER(m_Values);
        TRANSFER(m_Count);
        TRANSFER(m_Big);
        TRANSFER(m_Added);
        m_AddedRead = transfer.DidReadLastProperty();
        TRANSFER(m_Flag);
        transfer.Align();
    }
};

ColliderV1 MakeV1()
{
    ColliderV1 v1;
    for (int32_t i = 0; i < 5; ++i)
        v1.m_Removed.push_back(i * 1000 + 1);
    v1.m_RemovedName = basic_string("gone");
    v1.m_Poly.push_back(Vector2f(1.0f, 2.0f));
    v1.m_Poly.push_back(Vector2f(-3.0f, 4.5f));
    v1.m_Values.push_back(-1);
    v1.m_Values.push_back(5);
    v1.m_Tags.push_back(basic_string("a"));
    v1.m_Tags.push_back(basic_string("bcdef"));
    return v1;
}

void ReadV1AsV2(bool bigEndian, ColliderV2& v2)
{
    ColliderV1 v1 = MakeV1();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(v1, tree, bigEndian);
    ReadTolerant(tree, bytes, v2, bigEndian ? kTransferSwapEndianess : kNoTransferFlags);
}

void ExpectV1Values(const ColliderV2& v2)
{
    EXPECT_EQ(0x0BADF00D, v2.m_Tail);
    ASSERT_EQ(2u, v2.m_Tags.size());
    EXPECT_STREQ("bcdef", v2.m_Tags[1].c_str());
    EXPECT_EQ(2.5f, v2.m_Speed);
    EXPECT_TRUE(v2.m_PointsRead);
    ASSERT_EQ(2u, v2.m_Points.size());
    EXPECT_EQ(Vector2f(-3.0f, 4.5f), v2.m_Points[1]);
    ASSERT_EQ(2u, v2.m_Values.size());
    EXPECT_EQ(4294967295u, v2.m_Values[0]); // "int" elements through the converter, one by one
    EXPECT_EQ(5u, v2.m_Values[1]);
    EXPECT_EQ(7.0f, v2.m_Count);            // "int" read as "float"
    EXPECT_EQ(99, v2.m_Big);                // "SInt64" read as "int": no conversion
    EXPECT_EQ(55, v2.m_Added);
    EXPECT_FALSE(v2.m_AddedRead);
    EXPECT_EQ(1, v2.m_Flag);
}

// A structure stored under the packed colour's type name without its "rgba" field.
struct ColorWithoutRGBA
{
    uint32_t other = 0x11223344;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(other);
    }
};

// Older forms of the shared value types.
struct GradientV1
{
    ColorRGBA32 keys[8];
    uint16_t times[16] = {};
    int32_t mode = 0;
    uint8_t colorKeys = 1;
    uint8_t alphaKeys = 2;

    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7", "ctime0", "ctime1", "ctime2", "ctime3",
            "ctime4", "ctime5", "ctime6", "ctime7", "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], kNames[i]);
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(times[i], kNames[8 + i]);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(colorKeys, "m_NumColorKeys");
        transfer.Transfer(alphaKeys, "m_NumAlphaKeys");
        transfer.Align();
    }
};

template<int kVersion>
struct BitFieldOfVersion
{
    uint32_t m_Bits = 0x20;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TRANSFER(m_Bits);
    }
};

struct PropertyNameText
{
    basic_string id;
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
    }
};

struct KeyframeV2
{
    float time = 1.0f, value = 2.0f, inSlope = 3.0f, outSlope = 4.0f;
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(time);
        TRANSFER(value);
        TRANSFER(inSlope);
        TRANSFER(outSlope);
    }
};

struct CurveWithoutWeights
{
    dynamic_array<KeyframeV2> m_Curve;
    int32_t m_PreInfinity = 2, m_PostInfinity = 2, m_RotationOrder = 4;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Curve);
        transfer.Align();
        TRANSFER(m_PreInfinity);
        TRANSFER(m_PostInfinity);
        TRANSFER(m_RotationOrder);
    }
};

// Reads the value of Holder<Stored> data into Holder<Read>, native or from the big-endian twin.
template<class Read, class Stored>
Holder<Read> ReadAs(Stored stored, Read initial = Read(), bool bigEndian = false)
{
    Holder<Stored> source;
    source.value = stored;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(source, tree, bigEndian);
    Holder<Read> read;
    read.value = initial;
    read.tail = 0;
    ReadTolerant(tree, bytes, read, bigEndian ? kTransferSwapEndianess : kNoTransferFlags);
    EXPECT_EQ(0x12345678, read.tail);
    return read;
}
} // namespace

TEST(TolerantReader, LayoutChanges)
{
    ColliderV2 v2;
    ReadV1AsV2(false, v2);
    ExpectV1Values(v2);
}

TEST(TolerantReader, ByteSwappedTwin)
{
    // The removed array and string sit before the fields read: their counts must be swapped
    // back for the later positions to come out right.
    ColliderV2 v2;
    ReadV1AsV2(true, v2);
    ExpectV1Values(v2);

    // The twin really is another byte order.
    ColliderV1 v1 = MakeV1();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes twin = WriteWithTree(v1, tree, true);
    EXPECT_EQ(0x07000000, Load<int32_t>(twin, 0));

    // A packed colour keeps its byte order; one that is not stored keeps its value unswapped.
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "native");
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), ReadAs<ColorRGBA32>(ColorRGBA32(1, 2, 3, 4), ColorRGBA32(), bigEndian).value);
        EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), ReadAs<ColorRGBA32>(ColorWithoutRGBA(), ColorRGBA32(9, 8, 7, 6), bigEndian).value);
    }
}

TEST(TolerantReader, OlderValueForms)
{
    // Version 1 gradients stored packed colours; a single colour key gets a second one.
    GradientV1 packed;
    packed.keys[0] = ColorRGBA32(255, 0, 0, 255);
    packed.keys[1] = ColorRGBA32(0, 51, 0, 0);
    const Gradient gradient = ReadAs<Gradient>(packed).value;
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), gradient.m_Keys[0]);
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 0), gradient.m_Keys[1]); // colour copied from key 0, alpha read
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);

    // Version 1 bit fields with bit 5 meant every layer from 16 up as well.
    EXPECT_EQ(0xFFFF0020u, ReadAs<BitField>(BitFieldOfVersion<1>()).value.m_Bits);
    EXPECT_EQ(0x20u, ReadAs<BitField>(BitFieldOfVersion<2>()).value.m_Bits);

    // Property names are parsed from their text.
    const struct
    {
        const char* text;
        int32_t id;
    } names[] = {{" -17", -17}, {"x", 0}, {"\t+42z", 42}, {"", 0}};
    for (const auto& name : names)
    {
        PropertyNameText text;
        text.id = basic_string(name.text);
        PropertyName initial;
        initial.id = 1234;
        EXPECT_EQ(name.id, ReadAs<PropertyName>(text, initial).value.id) << '"' << name.text << '"';
    }

    // Keys without weights keep the weights of a new key.
    CurveWithoutWeights old;
    old.m_Curve.push_back(KeyframeV2());
    old.m_Curve.push_back(KeyframeV2());
    old.m_Curve[1].time = 5.0f;
    const AnimationCurve curve = ReadAs<AnimationCurve>(old).value;
    ASSERT_EQ(2u, curve.m_Curve.size());
    for (const Keyframe& key : curve.m_Curve)
    {
        EXPECT_EQ(2.0f, key.value);
        EXPECT_EQ(4.0f, key.outSlope);
        EXPECT_EQ(0, key.weightedMode);
        EXPECT_EQ(0.33333334f, key.inWeight);
        EXPECT_EQ(0.33333334f, key.outWeight);
    }
    EXPECT_EQ(5.0f, curve.m_Curve[1].time);
    EXPECT_EQ(4, curve.m_RotationOrder);
}

namespace
{
// Each element's own position: strings are found by walking from the element located last.
struct Indexed
{
    dynamic_array<basic_string> names;
    int32_t after = 0;
    static const char* GetTypeString() { return "Indexed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(names);
        TRANSFER(after);
    }
};

// Reads names[index] of Indexed data by hand, as per-class code may.
basic_string ReadElement(TypeTreeBinaryReader& reader, int32_t index)
{
    basic_string text;
    int32_t size = 0;
    reader.BeginTransfer("names", "vector", nullptr, true);
    reader.BeginArrayTransfer("Array", "Array", size);
    // Elements before the one wanted are counted as located.
    for (int32_t i = 0; i < index; ++i)
    {
        if (reader.BeginTransfer("data", "string", nullptr, false) != TypeTreeBinaryReader::kFieldNotStored)
            reader.EndTransfer();
    }
    if (reader.BeginTransfer("data", "string", nullptr, false) != TypeTreeBinaryReader::kFieldNotStored)
    {
        reader.TransferStringBody(text);
        reader.EndTransfer();
    }
    reader.EndArrayTransfer();
    reader.EndTransfer();
    return text;
}
} // namespace

TEST(TolerantReader, ElementsOutOfOrder)
{
    Indexed stored;
    for (const char* name : {"zero", "one", "two", "three", "four", "five"})
        stored.names.push_back(basic_string(name));
    stored.after = 77;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(stored, tree);
    MemoryData data(bytes);
    TypeTreeBinaryReader reader(tree.Root());
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    ASSERT_EQ(1, reader.BeginTransfer("Base", "Indexed", nullptr, true));
    EXPECT_STREQ("five", ReadElement(reader, 5).c_str());
    EXPECT_STREQ("two", ReadElement(reader, 2).c_str());
    EXPECT_STREQ("three", ReadElement(reader, 3).c_str());
    int32_t after = 0;
    reader.Transfer(after, "after");
    EXPECT_EQ(77, after);
    reader.EndTransfer();
    EXPECT_EQ(bytes.size(), reader.EndReading());
}

namespace
{
struct PointsOnly
{
    dynamic_array<Vector2f> m_Points;
    static const char* GetTypeString() { return "PolygonCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Points);
    }
};
} // namespace

// Corrupt data: counts and sizes from the file are checked before they size or move anything.
TEST(TolerantReader, CorruptCountsAndSizes)
{
    ColliderV1 v1 = MakeV1();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes good = WriteWithTree(v1, tree);

    // The count of the removed (skipped) array at byte 4, and of the read string array.
    const size_t tagsCount = 4 + 4 + 5 * 4 + 4 + 4 + 8 + 4 + 4 + 2 * 8 + 4 + 2 * 4;
    ASSERT_EQ(2, Load<int32_t>(good, tagsCount));
    const struct
    {
        const char* label;
        size_t at;
        int32_t count;
    } cases[] = {
        {"skipped count huge", 4, 0x7FFFFFFF},
        {"skipped count negative", 4, -5},
        {"read count huge", tagsCount, 0x7FFFFFFF},
        {"read count negative", tagsCount, -1},
        {"read count past the range", tagsCount, 8}, // 8 x 4 bytes > the 28 left
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.label);
        Bytes bytes = good;
        std::memcpy(bytes.data() + test.at, &test.count, 4);
        ColliderV2 v2;
        v2.m_Tags.push_back(basic_string("kept?"));
        ReadTolerant(tree, bytes, v2);
        EXPECT_LT(v2.m_Tags.capacity(), 16u);
        EXPECT_LT(v2.m_Points.capacity(), 16u);
    }

    // A negative stored byte size other than -1 never moves a position backwards: the fields
    // after it are not found in front of it, and array elements are not located before the first.
    TypeTree bad(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(v1, bad);
    const TypeTreeIterator big = FindChild(bad.Root(), "m_Big");
    bad.GetNode(big.GetIndex()).m_ByteSize = -16;
    ColliderV2 v2;
    ReadTolerant(bad, bytes, v2);
    EXPECT_EQ(0, v2.m_Tail); // out of range: zeros
    EXPECT_EQ(0.0f, v2.m_Speed);
    EXPECT_EQ(0u, v2.m_Points.size());

    TypeTree badElement(MemLabelIdentifier::TypeTree);
    WriteWithTree(v1, badElement);
    const TypeTreeIterator point = FindChild(FindChild(FindChild(badElement.Root(), "m_Poly"), "Array"), "data");
    badElement.GetNode(point.GetIndex()).m_ByteSize = -16;
    PointsOnly points;
    ReadTolerant(badElement, bytes, points);
    ASSERT_EQ(2u, points.m_Points.size());
    EXPECT_EQ(Vector2f(1.0f, 2.0f), points.m_Points[0]);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), points.m_Points[1]); // not the bytes 16 before the first
}
