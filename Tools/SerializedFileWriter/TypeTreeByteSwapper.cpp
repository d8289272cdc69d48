#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
class ByteSwapper
{
public:
    ByteSwapper(uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Failed(false) {}

    bool Failed() const { return m_Failed; }

    // The position after the node's data that starts at position.
    size_t SwapNode(const TypeTreeIterator& node, size_t position)
    {
        if (m_Failed)
            return position;
        const TypeTreeNode& data = node.GetNode();
        const TypeTreeIterator firstChild = node.Children();
        if (data.m_IsArray != 0)
            position = SwapArray(firstChild, position);
        else if (firstChild.IsNull())
            position = SwapLeaf(data.m_ByteSize, position);
        else if (CommonStringEquals(node.Type(), "ColorRGBA") && CommonStringEquals(firstChild.Name(), "rgba"))
            position = Skip(firstChild.GetNode().m_ByteSize, position);
        else
        {
            for (TypeTreeIterator child = firstChild; !child.IsNull() && !m_Failed; child = child.Next())
                position = SwapNode(child, position);
        }
        if ((data.m_MetaFlag & MetaAlign) != 0)
            position = (position + 3) & ~size_t(3);
        return position;
    }

private:
    size_t Fail(size_t position)
    {
        m_Failed = true;
        return position;
    }

    size_t Skip(int32_t size, size_t position)
    {
        if (size < 0 || size_t(size) > m_Size - std::min(position, m_Size) || position > m_Size)
            return Fail(position);
        return position + size_t(size);
    }

    size_t SwapLeaf(int32_t size, size_t position)
    {
        const size_t end = Skip(size, position);
        if (m_Failed)
            return position;
        if (size == 2 || size == 4 || size == 8)
            std::reverse(m_Data + position, m_Data + end);
        return end;
    }

    size_t SwapArray(const TypeTreeIterator& sizeNode, size_t position)
    {
        if (position > m_Size || m_Size - position < 4)
            return Fail(position);
        int32_t count = 0;
        std::memcpy(&count, m_Data + position, 4);
        std::reverse(m_Data + position, m_Data + position + 4);
        position += 4;
        if (count < 0)
            return Fail(position);
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (element.IsNull() || count == 0)
            return position;
        const TypeTreeNode& elementData = element.GetNode();
        // Bytes and characters stay as they are.
        if (element.Children().IsNull() && elementData.m_ByteSize == 1 && (elementData.m_MetaFlag & MetaAlign) == 0)
        {
            if (size_t(count) > m_Size - position)
                return Fail(position);
            return position + size_t(count);
        }
        for (int32_t i = 0; i < count && !m_Failed; ++i)
            position = SwapNode(element, position);
        return position;
    }

    uint8_t* m_Data;
    size_t m_Size;
    bool m_Failed;
};
}

bool SwapObjectByteOrder(const TypeTree& tree, uint8_t* data, size_t size)
{
    ByteSwapper swapper(data, size);
    const size_t end = swapper.SwapNode(tree.Root(), 0);
    return !swapper.Failed() && end <= size;
}
