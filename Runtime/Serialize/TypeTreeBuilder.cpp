#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, uint32_t flags)
    : TransferBase(flags)
    , m_Tree(tree)
    , m_Stack(MemLabelIdentifier::TempAlloc)
    , m_ObjectStart(nullptr)
    , m_ObjectSize(0)
    , m_ScriptingStart(nullptr)
    , m_ScriptingSize(0)
    , m_NextIndex(0)
    , m_Typeless(false)
{
    m_Stack.reserve(32);
}

void TypeTreeBuilder::SetObjectRange(const void* start, size_t size)
{
    m_ObjectStart = static_cast<const uint8_t*>(start);
    m_ObjectSize = size;
}

void TypeTreeBuilder::SetScriptingObjectRange(const void* start, size_t size)
{
    m_ScriptingStart = static_cast<const uint8_t*>(start);
    m_ScriptingSize = size;
}

int32_t TypeTreeBuilder::ComputeByteOffset(const void* fieldAddress) const
{
    if (fieldAddress == nullptr)
        return -1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(fieldAddress);
    if (m_ObjectStart != nullptr)
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_ObjectStart);
        if (address >= start && address - start < m_ObjectSize)
            return int32_t(address - start);
    }
    if (m_ScriptingStart != nullptr)
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_ScriptingStart);
        if (address >= start && address - start < m_ScriptingSize)
            return int32_t(uint32_t(address - start) | 0x80000000u);
    }
    return -1;
}

void TypeTreeBuilder::BeginTransfer(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags)
{
    size_t index = 0;
    if (m_Stack.empty())
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    else
    {
        const size_t parent = m_Stack.back().index;
        const uint32_t inherited = (metaFlags | m_Tree.GetNode(parent).m_MetaFlag) & ~uint32_t(MetaChildAligned);
        index = m_Tree.AddChildNode(TypeTreeIterator(&m_Tree, parent)).GetIndex();
        m_Tree.GetNode(index).m_MetaFlag = inherited;
    }
    const TypeTreeIterator node(&m_Tree, index);
    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);

    TypeTreeNode& data = m_Tree.GetNode(index);
    data.m_ByteSize = 0;
    if ((data.m_MetaFlag & MetaUnindexed) != 0 && (m_Flags & kTransferUnindexedNoIndex) != 0)
        data.m_Index = -1;
    else
        data.m_Index = m_NextIndex++;
    const int32_t offset = ComputeByteOffset(fieldAddress);
    if (offset != -1)
        m_Tree.SetByteOffset(node, offset);

    m_Stack.push_back(OpenNode{index, -1});
}

void TypeTreeBuilder::EndTransfer()
{
    if (m_Stack.empty())
        return;
    const size_t child = m_Stack.back().index;
    m_Stack.pop_back();
    if (m_Stack.empty())
        return;
    OpenNode& parent = m_Stack.back();
    parent.lastChild = int64_t(child);
    const TypeTreeNode& childNode = m_Tree.GetNode(child);
    TypeTreeNode& parentNode = m_Tree.GetNode(parent.index);
    if (childNode.m_ByteSize == -1 || parentNode.m_ByteSize == -1)
        parentNode.m_ByteSize = -1;
    else
        parentNode.m_ByteSize += childNode.m_ByteSize;
    if ((childNode.m_MetaFlag & MetaChildAligned) != 0)
        parentNode.m_MetaFlag |= MetaChildAligned;
}

void TypeTreeBuilder::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetNode(m_Stack.back().index).m_IsArray = 1;
    BeginTransfer("size", "int", sizeAddress, kNoTransferMetaFlags);
    SetCurrentByteSize(4);
    EndTransfer();
}

void TypeTreeBuilder::EndArrayTransfer()
{
    SetCurrentByteSize(-1);
    EndTransfer();
}

void TypeTreeBuilder::SetCurrentByteSize(int32_t size)
{
    if (!m_Stack.empty())
        m_Tree.GetNode(m_Stack.back().index).m_ByteSize = size;
}

void TypeTreeBuilder::SetVersion(int version)
{
    if (!m_Stack.empty())
        m_Tree.GetNode(m_Stack.back().index).m_Version = uint16_t(version);
}

void TypeTreeBuilder::Align()
{
    if (m_Stack.empty() || m_Stack.back().lastChild < 0)
        return;
    m_Tree.GetNode(size_t(m_Stack.back().lastChild)).m_MetaFlag |= MetaAlign;
    m_Tree.GetNode(m_Stack.back().index).m_MetaFlag |= MetaChildAligned;
}

void TypeTreeBuilder::AddMetaFlag(uint32_t metaFlags)
{
    if (!m_Stack.empty())
        m_Tree.GetNode(m_Stack.back().index).m_MetaFlag |= metaFlags;
}

void TypeTreeBuilder::TransferTypeless(const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", nullptr, metaFlags);
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    m_Typeless = true;
    EndArrayTransfer();
    Align();
}

void TypeTreeBuilder::EndTypeless()
{
    m_Typeless = false;
}

void TypeTreeBuilder::TransferStringBody(basic_string&)
{
    BeginArrayTransfer("Array", "Array", nullptr, MetaHiddenField);
    char element = 0;
    Transfer(element, "data");
    EndArrayTransfer();
    Align();
}

void TypeTreeBuilder::DescribeReference(const void* reference)
{
    const uint32_t idFlags = MetaReferenceIdentifier | MetaHiddenField;
    BeginTransfer("m_FileID", "int", reference, idFlags);
    SetCurrentByteSize(4);
    EndTransfer();
    const int64_t pathID = 0;
    BeginTransfer("m_PathID", "SInt64", &pathID, idFlags);
    SetCurrentByteSize(8);
    EndTransfer();
}

void TypeTreeBuilder::TransferObject(Object& object)
{
    BeginTransfer("Base", object.GetType()->className, nullptr, kNoTransferMetaFlags);
    object.VirtualRedirectTransfer(*this);
    EndTransfer();
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    TypeTreeBuilder builder(tree, flags);
    const int32_t instanceSize = object.GetType()->size;
    builder.SetObjectRange(&object, instanceSize > 0 ? size_t(instanceSize) : 0);
    if (object.IsScriptHost())
    {
        if (ScriptingObjectPtr instance = object.GetScriptingHandle().Resolve())
        {
            const int32_t managedSize = ScriptingClassGetInstanceSize(ScriptingObjectGetClass(instance));
            builder.SetScriptingObjectRange(instance, managedSize > 0 ? size_t(managedSize) : 0);
        }
    }
    builder.TransferObject(object);
}
