#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include <cstring>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace serializetest;

namespace
{
constexpr uint32_t kCommon = CommonString::kOffsetFlag;

// A small class layout: Base { m_Name: string { Array { size: int, data: char } }, m_Value: int }
void BuildSample(TypeTree& tree, const char* valueType = "int", uint32_t valueMeta = 0)
{
    tree.SetType(tree.Root(), "Sample");
    tree.SetName(tree.Root(), "Base");
    TypeTreeIterator name = tree.AddChildNode(tree.Root());
    tree.SetType(name, "string");
    tree.SetName(name, "m_Name");
    TypeTreeIterator array = tree.AddChildNode(name);
    tree.SetType(array, "Array");
    tree.SetName(array, "Array");
    tree.GetNode(array.GetIndex()).m_IsArray = 1;
    TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetType(size, "int");
    tree.SetName(size, "size");
    tree.GetNode(size.GetIndex()).m_ByteSize = 4;
    TypeTreeIterator data = tree.AddChildNode(array);
    tree.SetType(data, "char");
    tree.SetName(data, "data");
    tree.GetNode(data.GetIndex()).m_ByteSize = 1;
    TypeTreeIterator value = tree.AddChildNode(tree.Root());
    tree.SetType(value, valueType);
    tree.SetName(value, "m_Value");
    tree.GetNode(value.GetIndex()).m_ByteSize = 4;
    tree.GetNode(value.GetIndex()).m_MetaFlag = valueMeta;
}

// The binary form of a tree as a file stores it.
std::string BinaryForm(const TypeTree& tree, bool bigEndian = false)
{
    auto put32 = [&](std::string& out, uint32_t v) {
        if (bigEndian)
            v = SwapEndianBytes(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    std::string out;
    put32(out, uint32_t(tree.GetNodes().size()));
    put32(out, uint32_t(tree.GetStringBuffer().size()));
    for (TypeTreeNode node : tree.GetNodes())
    {
        if (bigEndian)
        {
            SwapEndianBytesInPlace(node.m_Version);
            SwapEndianBytesInPlace(node.m_TypeStrOffset);
            SwapEndianBytesInPlace(node.m_NameStrOffset);
            SwapEndianBytesInPlace(node.m_ByteSize);
            SwapEndianBytesInPlace(node.m_Index);
            SwapEndianBytesInPlace(node.m_MetaFlag);
        }
        out.append(reinterpret_cast<const char*>(&node), sizeof(node));
    }
    out.append(tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
    return out;
}

bool ReadTree(TypeTree& tree, const std::string& bytes, int32_t version, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* position = begin;
    const bool ok = tree.Read(position, begin + bytes.size(), version, swap);
    if (consumed != nullptr)
        *consumed = size_t(position - begin);
    return ok;
}

struct NestedWriter
{
    int32_t version;
    std::string out;

    void Put32(int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    void Node(const char* type, const char* name, int32_t byteSize, int32_t childCount)
    {
        out.append(type, std::strlen(type) + 1);
        out.append(name, std::strlen(name) + 1);
        Put32(byteSize);
        if (version == 2)
            Put32(0);
        if (version != 3)
            Put32(-1);
        Put32(0);
        Put32(1);
        if (version != 3)
            Put32(0);
        Put32(childCount);
    }
};

// The shared table's content is part of the file format: every name at its fixed offset.
// Old nested-form trees meet it too: their limits and their old integer names.
TEST(TypeTree, CommonStringTable)
{
    static const struct
    {
        uint32_t offset;
        const char* name;
    } kTable[] = {
        {0, "AABB"}, {5, "AnimationClip"}, {19, "AnimationCurve"}, {34, "AnimationState"}, {49, "Array"}, {55, "Base"},
        {60, "BitField"}, {69, "bitset"}, {76, "bool"}, {81, "char"}, {86, "ColorRGBA"}, {96, "Component"}, {106, "data"},
        {111, "deque"}, {117, "double"}, {124, "dynamic_array"}, {138, "FastPropertyName"}, {155, "first"}, {161, "float"},
        {167, "Font"}, {172, "GameObject"}, {183, "Generic Mono"}, {196, "GradientNEW"}, {208, "GUID"}, {213, "GUIStyle"},
        {222, "int"}, {226, "list"}, {231, "long long"}, {241, "map"}, {245, "Matrix4x4f"}, {256, "MdFour"},
        {263, "MonoBehaviour"}, {277, "MonoScript"}, {288, "m_ByteSize"}, {299, "m_Curve"}, {307, "m_EditorClassIdentifier"},
        {331, "m_EditorHideFlags"}, {349, "m_Enabled"}, {359, "m_ExtensionPtr"}, {374, "m_GameObject"}, {387, "m_Index"},
        {395, "m_IsArray"}, {405, "m_IsStatic"}, {416, "m_MetaFlag"}, {427, "m_Name"}, {434, "m_ObjectHideFlags"},
        {452, "m_PrefabInternal"}, {469, "m_PrefabParentObject"}, {490, "m_Script"}, {499, "m_StaticEditorFlags"},
        {519, "m_Type"}, {526, "m_Version"}, {536, "Object"}, {543, "pair"}, {548, "PPtr<Component>"},
        {564, "PPtr<GameObject>"}, {581, "PPtr<Material>"}, {596, "PPtr<MonoBehaviour>"}, {616, "PPtr<MonoScript>"},
        {633, "PPtr<Object>"}, {646, "PPtr<Prefab>"}, {659, "PPtr<Sprite>"}, {672, "PPtr<TextAsset>"}, {688, "PPtr<Texture>"},
        {702, "PPtr<Texture2D>"}, {718, "PPtr<Transform>"}, {734, "Prefab"}, {741, "Quaternionf"}, {753, "Rectf"},
        {759, "RectInt"}, {767, "RectOffset"}, {778, "second"}, {785, "set"}, {789, "short"}, {795, "size"}, {800, "SInt16"},
        {807, "SInt32"}, {814, "SInt64"}, {821, "SInt8"}, {827, "staticvector"}, {840, "string"}, {847, "TextAsset"},
        {857, "TextMesh"}, {866, "Texture"}, {874, "Texture2D"}, {884, "Transform"}, {894, "TypelessData"}, {907, "UInt16"},
        {914, "UInt32"}, {921, "UInt64"}, {928, "UInt8"}, {934, "unsigned int"}, {947, "unsigned long long"},
        {966, "unsigned short"}, {981, "vector"}, {988, "Vector2f"}, {997, "Vector3f"}, {1006, "Vector4f"},
        {1015, "m_ScriptingClassIdentifier"}, {1042, "Gradient"}, {1051, "Type*"}, {1057, "int2_storage"},
        {1070, "int3_storage"}, {1083, "BoundsInt"}, {1093, "m_CorrespondingSourceObject"}, {1121, "m_PrefabInstance"},
        {1138, "m_PrefabAsset"},
    };
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == 107);
    EXPECT_EQ(CommonString::kBufferSize, 1153u);
    const char* buffer = CommonString::GetBuffer();
    for (const auto& entry : kTable)
    {
        EXPECT_STREQ(buffer + entry.offset, entry.name);
        EXPECT_EQ(CommonString::GetOffset(entry.name), int32_t(entry.offset)) << entry.name;
    }
    EXPECT_EQ(buffer[1151], '\0');
    EXPECT_EQ(buffer[1152], '\0');

    // A tree names common strings by offset, and reads them back without its own buffer.
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildSample(tree);
    EXPECT_EQ(tree.GetNode(1).m_NameStrOffset, 427u | kCommon);
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).Name(), "m_Name");
    TypeTree read(MemLabelIdentifier::TypeTree);
    ASSERT_TRUE(ReadTree(read, BinaryForm(tree), 17, false));
    EXPECT_STREQ(TypeTreeIterator(&read, 1).Name(), "m_Name");
    EXPECT_EQ(TypeTreeIterator(&read, 1).Name(), buffer + 427);

    // Trees of old files (the nested form): the child-count and depth limits, and old names
    // meeting the table's current ones.
    // A chain down to one node at the given level, which has the child list under test.
    struct Case
    {
        int32_t children;
        int32_t level;
        bool ok;
    } cases[] = {{5000, 0, true}, {5001, 0, false}, {-1, 0, false}, {0, 49, true}, {0, 50, false}};
    for (const Case& c : cases)
    {
        NestedWriter writer{9, {}};
        for (int32_t level = 0; level < c.level; ++level)
            writer.Node("Link", "link", -1, 1);
        writer.Node("Holder", "holder", -1, c.children);
        for (int32_t i = 0; i < c.children; ++i)
            writer.Node("int", "x", 4, 0);
        ErrorCapture errors;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        EXPECT_EQ(ReadTree(tree, writer.out, 9, false), c.ok) << c.children << " " << c.level;
        if (c.ok)
            EXPECT_TRUE(errors.Errors().empty());
        else
            EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Fatal error while reading file. Header is invalid!"});
    }

    // "SInt32" in an old tree is the running layout's "int".
    NestedWriter old{5, {}};
    old.Node("Sample", "Base", -1, 2);
    old.Node("string", "m_Name", -1, 1);
    old.Node("Array", "Array", -1, 2);
    old.Node("SInt32", "size", 4, 0);
    old.Node("char", "data", 1, 0);
    old.Node("SInt32", "m_Value", 4, 0);
    TypeTree stored(MemLabelIdentifier::TypeTree);
    ASSERT_TRUE(ReadTree(stored, old.out, 5, false));
    TypeTree running(MemLabelIdentifier::TypeTree);
    BuildSample(running);
    EXPECT_STREQ(TypeTreeIterator(&stored, 5).Type(), "int");
    EXPECT_TRUE(TypeTree::Equal(stored.Root(), running.Root()));
}

TEST(TypeTree, InternStringAppendsEachNameOnce)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const uint32_t first = tree.InternString("m_Speed");
    const uint32_t second = tree.InternString("m_Other");
    EXPECT_EQ(tree.InternString("m_Speed"), first);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 16u);
    EXPECT_EQ(tree.InternString("float"), 161u | kCommon);
}

TEST(TypeTree, Navigation)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildSample(tree);
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator name = root.Children();
    EXPECT_STREQ(name.Name(), "m_Name");
    const TypeTreeIterator array = name.Children();
    const TypeTreeIterator data = array.Children().Next();
    EXPECT_STREQ(data.Name(), "data");
    // The last child of a node has no next sibling although shallower nodes follow.
    EXPECT_TRUE(data.Next().IsNull());
    EXPECT_TRUE(data.Children().IsNull());
    EXPECT_EQ(data.Father(), array);
    EXPECT_TRUE(root.Father().IsNull());
    EXPECT_STREQ(name.Last().Name(), "m_Value");
    EXPECT_EQ(name.Next().Last(), name.Next());

    // Byte offsets by node index; unset and beyond the filled part are -1.
    tree.GetNode(4).m_Index = 4;
    tree.GetNode(5).m_Index = 9;
    tree.SetByteOffset(TypeTreeIterator(&tree, 4), 12);
    EXPECT_EQ(TypeTreeIterator(&tree, 4).GetByteOffset(), 12);
    EXPECT_EQ(TypeTreeIterator(&tree, 5).GetByteOffset(), -1);
    tree.SetByteOffset(TypeTreeIterator(&tree, 5), 16);
    EXPECT_EQ(tree.GetByteOffsets()[7], -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 5).GetByteOffset(), 16);
}

TEST(TypeTree, EqualComparesLayoutNotBookkeeping)
{
    TypeTree base(MemLabelIdentifier::TypeTree);
    BuildSample(base);
    struct Case
    {
        const char* what;
        const char* valueType;
        uint32_t valueMeta;
        bool equal;
    } cases[] = {
        {"same", "int", 0, true},
        {"other meta bit", "int", 0x8000, true},
        {"MetaAlign bit", "int", kTypeTreeMetaAlign, false},
        {"type name", "float", 0, false},
    };
    for (const Case& c : cases)
    {
        TypeTree other(MemLabelIdentifier::TypeTree);
        BuildSample(other, c.valueType, c.valueMeta);
        EXPECT_EQ(TypeTree::Equal(base.Root(), other.Root()), c.equal) << c.what;
    }
    TypeTree shorter(MemLabelIdentifier::TypeTree);
    BuildSample(shorter);
    TypeTree longer(MemLabelIdentifier::TypeTree);
    BuildSample(longer);
    longer.AddChildNode(longer.Root());
    EXPECT_FALSE(TypeTree::Equal(shorter.Root(), longer.Root()));
}

TEST(TypeTree, BinaryFormRoundTripsInBothByteOrders)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildSample(tree);
    tree.SetName(TypeTreeIterator(&tree, 5), "m_Own");
    for (bool bigEndian : {false, true})
    {
        const std::string bytes = BinaryForm(tree, bigEndian) + "tail";
        TypeTree read(MemLabelIdentifier::TypeTree);
        size_t consumed = 0;
        ASSERT_TRUE(ReadTree(read, bytes, 17, bigEndian, &consumed));
        EXPECT_EQ(consumed, bytes.size() - 4);
        EXPECT_TRUE(TypeTree::Equal(tree.Root(), read.Root()));
        EXPECT_STREQ(TypeTreeIterator(&read, 5).Name(), "m_Own");
        EXPECT_EQ(read.GetNode(3).m_ByteSize, 4);
    }
}

// Everything a binary tree says about itself is checked before it is used.
TEST(TypeTree, BinaryFormRefusesBadTrees)
{
    TypeTree good(MemLabelIdentifier::TypeTree);
    BuildSample(good);
    good.SetName(TypeTreeIterator(&good, 5), "m_Own");
    const std::string valid = BinaryForm(good);
    const size_t nodes = 8;
    const size_t strings = nodes + good.GetNodes().size() * 24;
    auto patch32 = [](std::string bytes, size_t at, uint32_t value) {
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    auto patch8 = [](std::string bytes, size_t at, uint8_t value) {
        bytes[at] = char(value);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no room for the counts", valid.substr(0, 6)},
        {"no nodes", patch32(valid, 0, 0)},
        {"node count past the end", patch32(valid, 0, 7)},
        {"node count overflowing 32 bits", patch32(valid, 0, 0xAAAAAAABu)},
        {"string buffer past the end", patch32(valid, 4, 100)},
        {"root below level 0", patch8(valid, nodes + 2, 1)},
        {"level jump", patch8(valid, nodes + 24 * 2 + 2, 3)},
        {"second root", patch8(valid, nodes + 24 * 5 + 2, 0)},
        {"own offset past the buffer", patch32(valid, nodes + 24 * 5 + 8, uint32_t(good.GetStringBuffer().size()))},
        {"own string without NUL", patch8(valid, strings + good.GetStringBuffer().size() - 1, 'x')},
        {"common offset past the table", patch32(valid, nodes + 24 + 8, kCommon | 1153)},
        {"common offset inside a name", patch32(valid, nodes + 24 + 8, kCommon | 428)},
    };
    for (const Case& c : cases)
    {
        TypeTree read(MemLabelIdentifier::TypeTree);
        EXPECT_FALSE(ReadTree(read, c.bytes, 17, false)) << c.what;
    }
}

TEST(TypeTree, NestedFormStaysInsideTheMetadata)
{
    NestedWriter writer{3, {}};
    writer.Node("Sample", "Base", -1, 1);
    writer.Node("int", "m_Value", 4, 0);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    size_t consumed = 0;
    ASSERT_TRUE(ReadTree(tree, writer.out, 3, false, &consumed));
    EXPECT_EQ(consumed, writer.out.size());
    EXPECT_EQ(tree.GetNode(1).m_Index, -1);
    // Cut anywhere, the tree fails without reading past the end.
    for (size_t cut = 0; cut < writer.out.size(); ++cut)
    {
        TypeTree partial(MemLabelIdentifier::TypeTree);
        EXPECT_FALSE(ReadTree(partial, writer.out.substr(0, cut), 3, false)) << cut;
    }
}
}
