#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
template<class T>
bool Same(const T& a, const T& b)
{
    return a == b;
}
bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}
bool Same(const Gradient& a, const Gradient& b)
{
    return std::memcmp(a.m_Keys, b.m_Keys, sizeof(a.m_Keys)) == 0 && std::memcmp(a.m_ColorTimes, b.m_ColorTimes, sizeof(a.m_ColorTimes)) == 0 &&
           std::memcmp(a.m_AlphaTimes, b.m_AlphaTimes, sizeof(a.m_AlphaTimes)) == 0 && a.m_NumColorKeys == b.m_NumColorKeys &&
           a.m_NumAlphaKeys == b.m_NumAlphaKeys && a.m_Mode == b.m_Mode;
}
bool Same(const AnimationCurve& a, const AnimationCurve& b)
{
    return a.m_Curve.size() == b.m_Curve.size() && std::memcmp(a.m_Curve.data(), b.m_Curve.data(), a.m_Curve.size() * sizeof(Keyframe)) == 0 &&
           a.m_PreInfinity == b.m_PreInfinity && a.m_PostInfinity == b.m_PostInfinity && a.m_RotationOrder == b.m_RotationOrder;
}
bool Same(const BitField& a, const BitField& b)
{
    return a.m_Bits == b.m_Bits;
}
bool Same(const PropertyName& a, const PropertyName& b)
{
    return a.id == b.id;
}
bool Same(const AABB& a, const AABB& b)
{
    return a.m_Center == b.m_Center && a.m_Extent == b.m_Extent;
}
template<class A, class B>
bool Same(const std::pair<A, B>& a, const std::pair<A, B>& b)
{
    return Same(a.first, b.first) && Same(a.second, b.second);
}
template<class T>
bool Same(const dynamic_array<T>& a, const dynamic_array<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

// Layout write, then layout read and tolerant read (with the generated tree) of one value and of
// its big-endian twin; the generated node's type, version, meta bits and children.
template<class T>
void CheckValueType(const char* label, const T& value, const char* nodeType, int version, uint32_t nodeMeta, const char* children)
{
    SCOPED_TRACE(label);
    Holder<T> original;
    original.value = value;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(original, tree);

    Holder<T> layout;
    layout.lead = 0;
    layout.tail = 0;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, layout));
    EXPECT_TRUE(Same(value, layout.value));
    EXPECT_EQ(0x5A, layout.lead);
    EXPECT_EQ(0x12345678, layout.tail);

    Holder<T> tolerant;
    tolerant.lead = 0;
    tolerant.tail = 0;
    ReadTolerant(tree, bytes, tolerant);
    EXPECT_TRUE(Same(value, tolerant.value));
    EXPECT_EQ(0x12345678, tolerant.tail);

    // The big-endian twin of the same data reads the same values.
    TypeTree twinTree(MemLabelIdentifier::TypeTree);
    const Bytes twin = WriteWithTree(original, twinTree, true);
    Holder<T> swapped;
    swapped.lead = 0;
    swapped.tail = 0;
    ReadTolerant(twinTree, twin, swapped, kTransferSwapEndianess);
    EXPECT_TRUE(Same(value, swapped.value));
    EXPECT_EQ(0x12345678, swapped.tail);

    const TypeTreeIterator node = FindChild(tree.Root(), "value");
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ(nodeType, node.Type());
    EXPECT_EQ(version, node.GetNode().m_Version);
    EXPECT_EQ(nodeMeta, node.GetNode().m_MetaFlag & nodeMeta);
    EXPECT_EQ(children, ChildNames(node));
}

Gradient MakeGradient()
{
    Gradient gradient;
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        gradient.m_Keys[i] = ColorRGBAf(0.1f * i, 0.2f, 0.3f, 1.0f - 0.1f * i);
        gradient.m_ColorTimes[i] = uint16_t(1000 * i);
        gradient.m_AlphaTimes[i] = uint16_t(2000 * i);
    }
    gradient.m_NumColorKeys = 5;
    gradient.m_NumAlphaKeys = 3;
    gradient.m_Mode = kGradientModeFixed;
    return gradient;
}

AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    Keyframe first(0.0f, 1.0f);
    first.inSlope = 0.5f;
    first.weightedMode = 2;
    first.outWeight = 0.75f;
    curve.m_Curve.push_back(first);
    curve.m_Curve.push_back(Keyframe(2.0f, -3.0f));
    curve.m_PreInfinity = kCurveWrapPingPong;
    curve.m_PostInfinity = kCurveWrapRepeat;
    curve.m_RotationOrder = 2;
    return curve;
}

Matrix4x4f MakeMatrix()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i) + 0.5f;
    return matrix;
}
} // namespace

TEST(TransferRoundTrip, ValueTypes)
{
    CheckValueType("Vector2f", Vector2f(1.5f, -2.0f), "Vector2f", 1, 0, "x y");
    CheckValueType("Vector3f", Vector3f(1.0f, 2.0f, 3.0f), "Vector3f", 1, MetaCompactValue, "x y z");
    CheckValueType("Vector4f", Vector4f(1.0f, 2.0f, 3.0f, 4.0f), "Vector4f", 1, MetaCompactValue, "x y z w");
    CheckValueType("Quaternionf", Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), "Quaternionf", 1, MetaCompactValue, "x y z w");
    CheckValueType("ColorRGBAf", ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f), "ColorRGBA", 1, MetaCompactValue, "r g b a");
    CheckValueType("Color32", ColorRGBA32(1, 2, 3, 250), "ColorRGBA", 2, 0, "rgba");
    CheckValueType("Matrix4x4f", MakeMatrix(), "Matrix4x4f", 1, 0,
        "e00 e01 e02 e03 e10 e11 e12 e13 e20 e21 e22 e23 e30 e31 e32 e33");
    CheckValueType("GUID", GUID(1, 2, 0xDEADBEEF, 4), "GUID", 1, 0, "data[0] data[1] data[2] data[3]");
    CheckValueType("Gradient", MakeGradient(), "Gradient", 2, MetaChildAligned,
        "key0 key1 key2 key3 key4 key5 key6 key7 ctime0 ctime1 ctime2 ctime3 ctime4 ctime5 ctime6 ctime7 "
        "atime0 atime1 atime2 atime3 atime4 atime5 atime6 atime7 m_Mode m_NumColorKeys m_NumAlphaKeys");
    CheckValueType("AnimationCurve", MakeCurve(), "AnimationCurve", 2, MetaChildAligned, "m_Curve m_PreInfinity m_PostInfinity m_RotationOrder");
    CheckValueType("BitField", BitField{0x8421u}, "BitField", 2, 0, "m_Bits");
    CheckValueType("string", basic_string("hello, world"), "string", 1, MetaChildAligned, "Array");
    CheckValueType("PropertyName", PropertyName{-1234}, "string", 1, MetaChildAligned, "id");
    CheckValueType("StreamingInfo", StreamingInfo{16, 64, basic_string("sharedassets0.assets.resS")}, "StreamingInfo", 1, MetaChildAligned,
        "offset size path");
    CheckValueType("StreamedResource", StreamedResource{basic_string("a.resource"), uint64_t(1) << 40, 12345}, "StreamedResource", 1,
        MetaChildAligned, "m_Source m_Offset m_Size");
    CheckValueType("string and reference", std::make_pair(basic_string("key"), PPtr<Object>(-1234)), "pair", 1, MetaChildAligned, "first second");
    CheckValueType("AABB", AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), "AABB", 1, 0, "m_Center m_Extent");
    CheckValueType("FastPropertyName", FastPropertyName("_MainTex"), "string", 1, MetaChildAligned, "Array");

    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(1, 2, 3));
    points.push_back(Vector3f(-4, 5, 0.5f));
    CheckValueType("array of Vector3f", points, "vector", 1, 0, "Array");
    dynamic_array<basic_string> names;
    names.push_back(basic_string("a"));
    names.push_back(basic_string("abcde"));
    CheckValueType("array of strings", names, "vector", 1, 0, "Array");
    dynamic_array<PPtr<Object>> references;
    references.push_back(PPtr<Object>(-12));
    references.push_back(PPtr<Object>(42));
    CheckValueType("array of references", references, "vector", 1, 0, "Array");
}

// The forms the other kinds and the stored files rely on, byte by byte and node by node.
TEST(TransferRoundTrip, StoredForms)
{
    // A matrix is stored row by row from its column-major memory.
    Holder<Matrix4x4f> matrix;
    matrix.value = MakeMatrix();
    const Bytes matrixBytes = Write(matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.value.m_Data[(i / 4) + 4 * (i % 4)], Load<float>(matrixBytes, 1 + 4 * size_t(i))) << i;

    // A reference: 4-byte file id, 8-byte path id; the ids carry 0x800001 and the path id has no
    // offset (it comes from a temporary).
    Holder<PPtr<Object>> reference;
    reference.value = PPtr<Object>(-12);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes referenceBytes = WriteWithTree(reference, tree);
    ASSERT_EQ(1u + 12u + 3u + 4u, referenceBytes.size());
    EXPECT_EQ(-12, Load<int32_t>(referenceBytes, 1));
    EXPECT_EQ(0, Load<int64_t>(referenceBytes, 5));
    const TypeTreeIterator node = FindChild(tree.Root(), "value");
    EXPECT_STREQ("PPtr<Object>", node.Type());
    EXPECT_EQ(12, node.GetNode().m_ByteSize);
    const TypeTreeIterator fileID = FindChild(node, "m_FileID");
    const TypeTreeIterator pathID = FindChild(node, "m_PathID");
    EXPECT_EQ(0x800001u, fileID.GetNode().m_MetaFlag);
    EXPECT_EQ(0x800001u, pathID.GetNode().m_MetaFlag);
    // Byte offsets are memory offsets inside the object, not stream positions.
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&reference.value) - reinterpret_cast<const uint8_t*>(&reference)),
        fileID.GetByteOffset());
    EXPECT_EQ(-1, pathID.GetByteOffset());

    // A string: length, bytes, padding; "Array" carries 0x1 and MetaAlign.
    Holder<basic_string> text;
    text.value = basic_string("abcde");
    const Bytes textBytes = WriteWithTree(text, tree);
    EXPECT_EQ(5, Load<int32_t>(textBytes, 1));
    EXPECT_EQ(0, std::memcmp(textBytes.data() + 5, "abcde", 5));
    EXPECT_EQ(0x12345678, Load<int32_t>(textBytes, 12));
    const TypeTreeIterator array = FindChild(FindChild(tree.Root(), "value"), "Array");
    EXPECT_EQ(uint32_t(MetaHiddenField | MetaAlign), array.GetNode().m_MetaFlag & (MetaHiddenField | MetaAlign));
    EXPECT_EQ(1, array.GetNode().m_IsArray);
    EXPECT_EQ("size data", ChildNames(array));
    EXPECT_STREQ("char", FindChild(array, "data").Type());

    // A property name is its id as decimal text.
    Holder<PropertyName> name;
    name.value.id = -17;
    const Bytes nameBytes = Write(name);
    EXPECT_EQ(3, Load<int32_t>(nameBytes, 1));
    EXPECT_EQ(0, std::memcmp(nameBytes.data() + 5, "-17", 3));
}

// Arrays and strings whose stored count does not fit in the bytes left: reported once, nothing
// sized with the count, zeros from there on.
TEST(TransferRoundTrip, LayoutReaderRefusesCountsPastTheRange)
{
    struct Case
    {
        const char* label;
        int32_t count;
    };
    // 24 bytes: lead, count at 1, three floats, padding, tail. Four floats would still end
    // inside the range (in the padding and tail); five would not.
    const Case cases[] = {{"huge", 0x7FFFFFFF}, {"past the range end", 5}, {"negative", -1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.label);
        Holder<dynamic_array<float>> original;
        original.value.push_back(1.0f);
        original.value.push_back(2.0f);
        original.value.push_back(3.0f);
        Bytes bytes = Write(original);
        std::memcpy(bytes.data() + 1, &test.count, 4);

        Holder<dynamic_array<float>> read;
        read.value.push_back(9.0f);
        read.tail = 7;
        ReadLayout(bytes, read);
        EXPECT_TRUE(read.value.empty());
        EXPECT_LT(read.value.capacity(), 16u);
        EXPECT_EQ(0, read.tail);
    }
}

namespace
{
class TransferTestObject : public NamedObject
{
    REGISTER_CLASS(TransferTestObject, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    TransferTestObject(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Points, "m_Points");
    }

    float m_Speed = 0.0f;
    PPtr<Object> m_Target;
    dynamic_array<Vector3f> m_Points;
};
IMPLEMENT_REGISTER_CLASS(TransferTestObject, 990401)
IMPLEMENT_OBJECT_SERIALIZE(TransferTestObject)

const TestModules kTransferTestModules = {.classes = {DeclareClass<TransferTestObject>("TransferTestObject")}};

TransferTestObject* MakeTestObject()
{
    SetUpTestModules(kTransferTestModules);
    return ProduceObject<TransferTestObject>();
}

int32_t AddThousand(void*, int32_t instanceID, uint32_t)
{
    return instanceID + 1000;
}
} // namespace

// An engine object through its class's five slots: the generated tree, layout and tolerant
// reads of what the layout writer wrote, and a reference remap.
TEST(TransferRoundTrip, ObjectSlots)
{
    TransferTestObject* source = MakeTestObject();
    ASSERT_NE(nullptr, source);
    source->SetName("source");
    source->m_Speed = 2.5f;
    source->m_Target = PPtr<Object>(-40);
    source->m_Points.push_back(Vector3f(1, 2, 3));

    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(*source, tree, kNoTransferFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("TransferTestObject", tree.Root().Type());
    EXPECT_EQ("m_Name m_Speed m_Target m_Points", ChildNames(tree.Root()));
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&source->m_Speed) - base), FindChild(tree.Root(), "m_Speed").GetByteOffset());
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&source->m_Target) - base),
        FindChild(FindChild(tree.Root(), "m_Target"), "m_FileID").GetByteOffset());
    EXPECT_EQ(-1, FindChild(tree.Root(), "m_Name").GetByteOffset()); // transferred from a temporary

    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*source, written);
    const Bytes bytes(written.begin(), written.end());

    TransferTestObject* layoutCopy = MakeTestObject();
    {
        MemoryData data(bytes);
        LayoutBinaryReader reader(kTransferObjectCopy);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(*layoutCopy);
        EXPECT_EQ(bytes.size(), reader.EndReading());
    }
    TransferTestObject* tolerantCopy = MakeTestObject();
    {
        MemoryData data(bytes);
        TypeTreeBinaryReader reader(tree.Root());
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(*tolerantCopy);
    }
    for (TransferTestObject* copy : {layoutCopy, tolerantCopy})
    {
        EXPECT_STREQ("source", copy->GetName());
        EXPECT_EQ(2.5f, copy->m_Speed);
        EXPECT_EQ(-40, copy->m_Target.GetInstanceID());
        ASSERT_EQ(1u, copy->m_Points.size());
        EXPECT_EQ(Vector3f(1, 2, 3), copy->m_Points[0]);
    }

    PPtrVisitTransfer remap(&AddThousand, nullptr, true, kTransferObjectCopy);
    remap.TransferObject(*layoutCopy);
    EXPECT_EQ(960, layoutCopy->m_Target.GetInstanceID());
    PPtrVisitTransfer visit(&AddThousand, nullptr, false);
    visit.TransferObject(*tolerantCopy);
    EXPECT_EQ(-40, tolerantCopy->m_Target.GetInstanceID());

    DestroySingleObject(source);
    DestroySingleObject(layoutCopy);
    DestroySingleObject(tolerantCopy);
}

// The memory stream: 256-byte blocks made as the writer reaches them, (length / 256) + 1 kept.
TEST(TransferRoundTrip, BlockMemoryCacheWriter)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer;
    writer.BeginWriting(cache);
    dynamic_array<int32_t> values;
    for (int32_t i = 0; i < 300; ++i)
        values.push_back(i * 3);
    writer.Transfer(values, "values");
    writer.CompleteWriting();
    EXPECT_EQ(4u + 1200u, cache.GetFileLength());
    EXPECT_EQ(1204u / 256u + 1u, cache.GetBlockCount());
    EXPECT_EQ(0, cache.GetLockCount());
    EXPECT_EQ("MemoryStream", cache.GetPathName());

    MemoryCacherReadBlocks blocks(cache.GetBlocks(), cache.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    LayoutBinaryReader reader;
    reader.BeginReading(blocks, 0, cache.GetFileLength());
    dynamic_array<int32_t> read;
    reader.Transfer(read, "values");
    EXPECT_EQ(cache.GetFileLength(), reader.EndReading());
    ASSERT_EQ(300u, read.size());
    EXPECT_EQ(0, std::memcmp(values.data(), read.data(), 1200));
}
