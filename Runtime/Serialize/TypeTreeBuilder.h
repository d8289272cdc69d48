// The type-tree builder: describes the running layout of a class as a type tree, one node per
// field in transfer order (name, type name, meta flags, byte size, index, version, and the
// field's byte offset inside the object when it lies there). Stored trees are compared with
// such trees, and bindings address fields through their byte offsets.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

class TypeTreeBuilder : public TransferBase
{
public:
    TypeTreeBuilder(TypeTree& tree, uint32_t flags = kNoTransferFlags);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }

    // Fields inside [start, start + size) get their offset from start; fields inside the second
    // range (a script-backed object's managed instance) their offset from its start with bit 31
    // set; any other field (temporaries, heap memory) none.
    void SetObjectRange(const void* start, size_t size);
    void SetScriptingObjectRange(const void* start, size_t size);

    // Adds a node below the current one (the root when there is none) and makes it current.
    void BeginTransfer(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags);
    // Closes the current node; its parent's size grows by its size (-1 when either is -1).
    void EndTransfer();
    // An array node with its "size" child; the caller then describes one element "data".
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();

    void SetVersion(int version);
    // MetaAlign on the current node's last child, MetaChildAligned on the current node.
    void Align();
    void AddMetaFlag(uint32_t metaFlags);

    // A "TypelessData" array of UInt8 under name, then aligned; EndTypeless closes the block.
    void TransferTypeless(const char* name, uint32_t metaFlags);
    void EndTypeless();
    void TransferTypelessSize(const char* name, int32_t&, uint32_t metaFlags = kNoTransferMetaFlags) { TransferTypeless(name, metaFlags); }
    void TransferTypelessData(int32_t, const void*) { EndTypeless(); }
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        if constexpr (kSerializeSort<T> == SerializeSort::kReference)
        {
            const PPtrTypeString typeName = MakePPtrTypeString<typename SerializeReferenceType<T>::Target>();
            TransferWithTypeString(data, name, typeName.c_str(), metaFlags);
        }
        else
            TransferWithTypeString(data, name, SerializeTypeString<T>(), metaFlags);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        DescribeValue(data);
        EndTransfer();
    }

    // A string node's body: "Array" (MetaHiddenField) of "data" char, then aligned.
    void TransferStringBody(basic_string& data);

    // The root "Base" of the object's class, and the class's fields below it.
    void TransferObject(Object& object);

    bool IsTypeless() const { return m_Typeless; }

private:
    struct OpenNode
    {
        size_t index;
        int64_t lastChild; // -1: no child closed yet
    };

    template<class T>
    void DescribeValue(T& data)
    {
        constexpr SerializeSort sort = kSerializeSort<T>;
        if constexpr (sort == SerializeSort::kPrimitive)
            SetCurrentByteSize(int32_t(sizeof(T)));
        else if constexpr (sort == SerializeSort::kString)
            TransferStringBody(data);
        else if constexpr (sort == SerializeSort::kArray)
        {
            typedef typename SerializeArrayType<T>::Element Element;
            BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
            // The element is described from a temporary: elements have no offset in the object.
            Element element = Element();
            Transfer(element, "data");
            EndArrayTransfer();
        }
        else if constexpr (sort == SerializeSort::kReference)
            DescribeReference(&data);
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    void SetCurrentByteSize(int32_t size);
    // "m_FileID" at the reference itself, "m_PathID" from a temporary.
    void DescribeReference(const void* reference);
    int32_t ComputeByteOffset(const void* fieldAddress) const;

    TypeTree& m_Tree;
    dynamic_array<OpenNode> m_Stack;
    const uint8_t* m_ObjectStart;
    size_t m_ObjectSize;
    const uint8_t* m_ScriptingStart;
    size_t m_ScriptingSize;
    int32_t m_NextIndex;
    bool m_Typeless;
};

// Fills tree (emptied first) with the running layout of the object, through its class's slot.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);
