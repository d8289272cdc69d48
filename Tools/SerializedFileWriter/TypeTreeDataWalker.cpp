#include "Tools/SerializedFileWriter/TypeTreeDataWalker.h"
#include <cstring>
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace
{
class TypeTreeDataWalk
{
public:
    TypeTreeDataWalk(const uint8_t* data, size_t size, TypeTreeDataVisitor& visitor) : m_Data(data), m_Size(size), m_Visitor(visitor) {}

    bool Node(const TypeTreeIterator& node, size_t& position, int depth)
    {
        const TypeTreeNode& data = node.GetNode();
        const TypeTreeIterator firstChild = node.Children();
        m_Visitor.BeginNode(node, position, depth);
        bool ok = true;
        if (data.m_IsArray != 0)
            ok = Array(node, firstChild, position, depth);
        else if (firstChild.IsNull())
        {
            ok = Fits(data.m_ByteSize, position);
            if (ok)
            {
                m_Visitor.Leaf(node, position, data.m_ByteSize);
                position += size_t(data.m_ByteSize);
            }
        }
        else
        {
            for (TypeTreeIterator child = firstChild; ok && !child.IsNull(); child = child.Next())
                ok = Node(child, position, depth + 1);
        }
        if (!ok)
            return false;
        m_Visitor.EndNode(node, position, depth);
        if ((data.m_MetaFlag & MetaAlign) != 0)
            position = (position + 3) & ~size_t(3);
        return position <= m_Size;
    }

private:
    static bool HasData(const TypeTreeIterator& node)
    {
        const TypeTreeIterator firstChild = node.Children();
        if (node.GetNode().m_IsArray != 0 || firstChild.IsNull())
            return node.GetNode().m_IsArray != 0 || node.GetNode().m_ByteSize != 0;
        for (TypeTreeIterator child = firstChild; !child.IsNull(); child = child.Next())
        {
            if (HasData(child))
                return true;
        }
        return false;
    }

    bool Fits(int64_t size, size_t position) const { return size >= 0 && position <= m_Size && uint64_t(size) <= m_Size - position; }

    bool Array(const TypeTreeIterator& node, const TypeTreeIterator& sizeNode, size_t& position, int depth)
    {
        if (!Fits(4, position))
            return false;
        int32_t count = 0;
        std::memcpy(&count, m_Data + position, 4);
        m_Visitor.ArrayCount(node, position, count);
        position += 4;
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (count < 0)
            return false;
        if (element.IsNull() || count == 0)
            return true;
        // Elements of a compound without data (a script class without serialized fields) take no
        // bytes: the first stands for them all. Any other takes at least one byte, so a count past
        // the bytes left is no array of this data.
        if (!HasData(element))
            count = 1;
        else if (!Fits(count, position))
            return false;
        const TypeTreeNode& elementData = element.GetNode();
        if (element.Children().IsNull() && elementData.m_ByteSize == 1 && (elementData.m_MetaFlag & MetaAlign) == 0)
        {
            m_Visitor.Bytes(node, position, count);
            position += size_t(count);
            return true;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            if (!Node(element, position, depth + 1))
                return false;
        }
        return true;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    TypeTreeDataVisitor& m_Visitor;
};
}

TypeTreeScalarKind TypeTreeScalarKindOf(const TypeTreeIterator& node)
{
    struct Scalar
    {
        const char* name;
        TypeTreeScalarKind kind;
    };
    static const Scalar kScalars[] = {
        {"bool", kTypeTreeScalarBool}, {"char", kTypeTreeScalarSigned}, {"SInt8", kTypeTreeScalarSigned}, {"UInt8", kTypeTreeScalarUnsigned},
        {"SInt16", kTypeTreeScalarSigned}, {"UInt16", kTypeTreeScalarUnsigned}, {"int", kTypeTreeScalarSigned}, {"SInt32", kTypeTreeScalarSigned},
        {"unsigned int", kTypeTreeScalarUnsigned}, {"UInt32", kTypeTreeScalarUnsigned}, {"SInt64", kTypeTreeScalarSigned},
        {"UInt64", kTypeTreeScalarUnsigned}, {"float", kTypeTreeScalarFloat}, {"double", kTypeTreeScalarFloat},
    };
    const TypeTreeNode& data = node.GetNode();
    if (!node.Children().IsNull() || data.m_IsArray != 0)
        return kTypeTreeScalarNone;
    if ((data.m_MetaFlag & kManagedMetaBoolean) != 0 && data.m_ByteSize == 1)
        return kTypeTreeScalarBool;
    for (const Scalar& scalar : kScalars)
    {
        if (std::strcmp(scalar.name, node.Type()) == 0)
            return scalar.kind;
    }
    return kTypeTreeScalarNone;
}

bool WalkTypeTreeData(const TypeTreeIterator& node, const uint8_t* data, size_t size, size_t& position, TypeTreeDataVisitor& visitor)
{
    TypeTreeDataWalk walk(data, size, visitor);
    return walk.Node(node, position, 0);
}

bool SkipTypeTreeData(const TypeTreeIterator& node, const uint8_t* data, size_t size, size_t& position)
{
    TypeTreeDataVisitor nothing;
    return WalkTypeTreeData(node, data, size, position, nothing);
}
