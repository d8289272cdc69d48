#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
constexpr size_t kInitialStackCapacity = 64;

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return b > ~uint64_t(0) - a ? ~uint64_t(0) : a + b;
}

bool IsFixedUnaligned(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & (MetaAlign | MetaChildAligned)) == 0;
}
} // namespace

TypeTreeBinaryReader::TypeTreeBinaryReader(const TypeTreeIterator& storedRoot, uint32_t flags)
    : TransferBase(flags)
    , m_BaseStart(0)
    , m_BaseSize(0)
    , m_RangeEnd(0)
    , m_OldBaseType(storedRoot)
    , m_Stack(MemLabelIdentifier::TempAlloc)
    , m_ArrayStack(MemLabelIdentifier::TempAlloc)
    , m_DidReadLastProperty(false)
    , m_RenameRegistry(nullptr)
{
    m_Stack.reserve(kInitialStackCapacity);
    m_ArrayStack.reserve(kInitialStackCapacity);
}

void TypeTreeBinaryReader::BeginReading(CacheReaderBase& cacher, uint64_t position, uint64_t size)
{
    m_Stack.clear();
    m_ArrayStack.clear();
    m_BaseStart = position;
    m_BaseSize = size;
    m_RangeEnd = SaturatingAdd(position, size);
    m_Cache.InitRead(cacher, position, size);
}

uint64_t TypeTreeBinaryReader::PastRange() const
{
    return SaturatingAdd(m_RangeEnd, 1);
}

void TypeTreeBinaryReader::SetRenameLookupType(const char* typeName)
{
    if (!m_Stack.empty())
        m_Stack.back().requestedType = typeName;
}

int TypeTreeBinaryReader::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool anyType)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (m_Stack.empty())
    {
        if (m_OldBaseType.IsNull())
            return kFieldNotStored;
        if (!CommonStringEquals(name, m_OldBaseType.Name()))
            ErrorString("name != m_OldBaseType.Name()");
        m_Stack.push_back(StackEntry{m_OldBaseType, typeName, m_BaseStart, 1, m_BaseStart, m_OldBaseType.Children()});
        return kReadThroughTransfer;
    }

    const size_t parentDepth = m_Stack.size() - 1;
    TypeTreeIterator found;
    uint64_t position = 0;
    {
        // From the field found last: reading in stored order costs one step per field.
        const StackEntry& parent = m_Stack[parentDepth];
        TypeTreeIterator sibling = parent.cachedIterator;
        uint64_t at = parent.cachedPosition;
        while (!sibling.IsNull())
        {
            if (CommonStringEquals(sibling.Name(), name))
            {
                found = sibling;
                position = at;
                break;
            }
            at = AdvancePastNode(sibling, at);
            sibling = sibling.Next();
        }

        if (found.IsNull())
        {
            // A miss starts again from the first field, with the field's former names.
            const FieldRenameRegistry::OldNames* ownNames = FieldRenameRegistry::Find(m_RenameRegistry, parent.requestedType, name);
            const FieldRenameRegistry::OldNames* globalNames = FieldRenameRegistry::Find(&GetFieldRenameRegistry(), parent.requestedType, name);
            sibling = parent.type.Children();
            at = parent.position;
            while (!sibling.IsNull())
            {
                const char* storedName = sibling.Name();
                if (CommonStringEquals(storedName, name) || FieldRenameRegistry::Contains(ownNames, storedName) ||
                    FieldRenameRegistry::Contains(globalNames, storedName))
                {
                    found = sibling;
                    position = at;
                    break;
                }
                at = AdvancePastNode(sibling, at);
                sibling = sibling.Next();
            }
            if (found.IsNull())
                return kFieldNotStored;
        }
    }

    StackEntry& parent = m_Stack[parentDepth];
    parent.cachedIterator = found;
    parent.cachedPosition = position;

    // An element of an array: the position of element k of the open array.
    if (parent.type.GetNode().m_IsArray != 0 && found != parent.type.Children())
    {
        ArrayEntry* array = nullptr;
        if (!m_ArrayStack.empty() && m_ArrayStack.back().stackDepth == parentDepth)
            array = &m_ArrayStack.back();
        const int32_t k = array != nullptr ? array->index : 0;
        const TypeTreeNode& element = found.GetNode();
        if (IsFixedUnaligned(element))
            position = SaturatingAdd(position, uint64_t(k) * uint64_t(element.m_ByteSize));
        else
        {
            int32_t index = 0;
            uint64_t at = position;
            if (array != nullptr && array->cachedIndex != INT_MAX && array->cachedIndex <= k)
            {
                index = array->cachedIndex;
                at = array->cachedPosition;
            }
            while (index < k && at <= m_RangeEnd)
            {
                at = AdvancePastNode(found, at);
                ++index;
            }
            position = at;
            if (array != nullptr && index == k)
            {
                array->cachedIndex = k;
                array->cachedPosition = position;
            }
        }
        if (array != nullptr)
            array->index++;
    }

    m_Stack.push_back(StackEntry{found, typeName, position, 1, position, found.Children()});

    const TypeTreeNode& node = found.GetNode();
    // Binary trees keep the names their writer used: "UInt32" and "unsigned int" are one type.
    const char* storedType = TypeTree::RunningTypeName(found.Type());
    const char* requestedType = TypeTree::RunningTypeName(typeName);
    if (anyType || CommonStringEquals(storedType, requestedType))
    {
        // -1: variable size. Other negative sizes are corrupt: never used as a stride.
        if (node.m_ByteSize < 0)
            return kReadThroughTransfer;
        return (node.m_MetaFlag & (MetaAlign | MetaChildAligned)) == 0 ? kReadDirectly : kReadThroughTransfer;
    }
    if (converter != nullptr)
        *converter = FindConversion(storedType, requestedType);
    return kConvertField;
}

void TypeTreeBinaryReader::EndTransfer()
{
    if (!m_Stack.empty())
        m_Stack.pop_back();
    m_DidReadLastProperty = true;
}

int TypeTreeBinaryReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kFieldNotStored)
        return kFieldNotStored;
    ConversionFunction converter = nullptr;
    const int sizeResult = BeginTransfer("size", "int", &converter, false);
    if (sizeResult > 0)
        ReadPrimitiveAt(size, m_Stack.back().position);
    else if (sizeResult == kConvertField && converter != nullptr)
        converter(&size, *this);
    if (sizeResult != kFieldNotStored)
        EndTransfer();
    m_ArrayStack.push_back(ArrayEntry{0, ~uint64_t(0), INT_MAX, m_Stack.size() - 1});
    return kReadThroughTransfer;
}

void TypeTreeBinaryReader::EndArrayTransfer()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndTransfer();
}

uint64_t TypeTreeBinaryReader::AdvancePastNode(const TypeTreeIterator& node, uint64_t position)
{
    // Nothing past the range is read: the data there is no longer the object's.
    if (position > m_RangeEnd)
        return position;
    const TypeTreeNode& data = node.GetNode();
    if (data.m_ByteSize < -1)
        return PastRange(); // a negative size would move backwards
    if (data.m_ByteSize != -1 && (data.m_MetaFlag & MetaChildAligned) == 0)
        position = SaturatingAdd(position, uint64_t(data.m_ByteSize));
    else if (data.m_IsArray != 0)
    {
        int32_t count = 0;
        ReadPrimitiveAt(count, position);
        position = SaturatingAdd(position, 4);
        if (count < 0)
            return PastRange();
        const TypeTreeIterator sizeNode = node.Children();
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (!element.IsNull() && count > 0)
        {
            const TypeTreeNode& elementData = element.GetNode();
            if (IsFixedUnaligned(elementData))
                position = SaturatingAdd(position, uint64_t(count) * uint64_t(elementData.m_ByteSize));
            else
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    const uint64_t next = AdvancePastNode(element, position);
                    // An element that takes no bytes says every later one takes none either.
                    const bool stop = next == position || next > m_RangeEnd;
                    position = next;
                    if (stop)
                        break;
                }
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull() && position <= m_RangeEnd; child = child.Next())
            position = AdvancePastNode(child, position);
    }
    if ((data.m_MetaFlag & MetaAlign) != 0 && position <= m_RangeEnd)
        position = (position + 3) & ~uint64_t(3);
    return position;
}

uint64_t TypeTreeBinaryReader::MinimumStoredSize(const TypeTreeIterator& node) const
{
    const TypeTreeNode& data = node.GetNode();
    if (data.m_ByteSize >= 0 && (data.m_MetaFlag & MetaChildAligned) == 0)
        return uint64_t(data.m_ByteSize);
    if (data.m_IsArray != 0)
        return 4;
    uint64_t size = 0;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        size = SaturatingAdd(size, MinimumStoredSize(child));
    return size;
}

bool TypeTreeBinaryReader::CheckArrayCount(int32_t size, bool elementOpen)
{
    if (m_Cache.IsOutOfBounds())
        return size == 0;
    uint64_t first;
    uint64_t minimum = 1;
    if (elementOpen)
    {
        first = m_Stack.back().position;
        const uint64_t elementSize = MinimumStoredSize(m_Stack.back().type);
        if (elementSize > minimum)
            minimum = elementSize;
    }
    else
        first = SaturatingAdd(m_Stack.back().position, 4);
    const uint64_t left = m_RangeEnd > first ? m_RangeEnd - first : 0;
    if (size >= 0 && uint64_t(size) <= left / minimum)
        return true;
    // The stream reports the claim as a read past the range.
    m_Cache.CheckBounds(first, size < 0 ? ~uint64_t(0) : uint64_t(size) * minimum);
    return false;
}

void TypeTreeBinaryReader::SetVersion(int version)
{
    if (!m_Stack.empty())
        m_Stack.back().version = version;
}

bool TypeTreeBinaryReader::IsCurrentVersion() const
{
    if (m_Stack.empty())
        return true;
    return int16_t(m_Stack.back().type.GetNode().m_Version) == m_Stack.back().version;
}

bool TypeTreeBinaryReader::IsVersion(int version) const
{
    return !m_Stack.empty() && int16_t(m_Stack.back().type.GetNode().m_Version) == version;
}

bool TypeTreeBinaryReader::IsVersionSmallerOrEqual(int version) const
{
    return !m_Stack.empty() && int16_t(m_Stack.back().type.GetNode().m_Version) <= version;
}

void TypeTreeBinaryReader::TransferTypelessSize(const char* name, int32_t& size, uint32_t)
{
    int32_t count = 0;
    if (BeginArrayTransfer(name, "TypelessData", count) == kFieldNotStored)
    {
        size = 0;
        return;
    }
    // The stream's cursor sits right after the stored count, at the first byte.
    const uint64_t first = m_Cache.GetAbsolutePosition();
    const uint64_t left = m_RangeEnd > first ? m_RangeEnd - first : 0;
    if (count < 0 || uint64_t(count) > left)
    {
        if (count != 0)
            m_Cache.CheckBounds(first, count < 0 ? ~uint64_t(0) : uint64_t(count));
        count = 0;
    }
    size = count;
    EndArrayTransfer();
}

void TypeTreeBinaryReader::TransferTypelessData(int32_t size, void* buffer)
{
    if (size > 0 && buffer != nullptr)
        m_Cache.Read(buffer, uint64_t(size));
}

void TypeTreeBinaryReader::TransferStringBody(basic_string& data)
{
    dynamic_array<char> characters(MemLabelIdentifier::TempAlloc);
    characters.assign(data.data(), data.data() + data.size());
    if (ReadArray(characters))
        data.assign(characters.data(), characters.size());
}

int32_t TypeTreeBinaryReader::ReadReference(int32_t instanceID)
{
    const bool persistent = NeedsInstanceIDRemapping();
    // Without file identities the file id is the instance id itself.
    int32_t fileID = persistent ? 0 : instanceID;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    if (!persistent)
        return fileID;
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = fileID;
    identifier.localIdentifierInFile = pathID;
    int32_t resolved = 0;
    SerializedObjectIdentifierToInstanceID(identifier, resolved);
    return resolved;
}

void TypeTreeBinaryReader::TransferObject(Object& object)
{
    if (BeginTransfer("Base", object.GetType()->className, nullptr, true) == kFieldNotStored)
        return;
    object.VirtualRedirectTransfer(*this);
    EndTransfer();
}
