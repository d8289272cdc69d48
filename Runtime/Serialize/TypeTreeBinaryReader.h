// The tolerant reader: reads an object whose stored layout may differ from the running class's
// (fields added, removed, reordered, renamed or re-typed; an older or newer version; the other
// byte order) by walking the stored type tree while the class's transfer asks for its fields by
// name. A field is found among the stored siblings (from the one found last, then from the
// first with former names), its position is computed from the sizes of the stored nodes before
// it, and it is read there, converted, or left as it was when it is not stored.
//
// Nothing here fails a load: reads outside the object's range are reported once by the stream
// and yield zeros. Counts read from the data are checked against the bytes left in the range
// before anything is sized with them, and skipping stops once the position leaves the range.
//
// A reader belongs to one thread and reads one object.
#pragma once
#include <climits>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;
class CacheReaderBase;
class FieldRenameRegistry;

class TypeTreeBinaryReader : public TransferBase
{
public:
    // BeginTransfer results.
    enum : int
    {
        kConvertField = -1,  // stored under another type name
        kFieldNotStored = 0, // nothing opened
        kReadThroughTransfer = 1,
        kReadDirectly = 2, // same type, fixed size, nothing aligned inside
    };

    // storedRoot: the stored type tree's root; it must outlive the reader.
    explicit TypeTreeBinaryReader(const TypeTreeIterator& storedRoot, uint32_t flags = kNoTransferFlags);
    TypeTreeBinaryReader(const TypeTreeBinaryReader&) = delete;
    TypeTreeBinaryReader& operator=(const TypeTreeBinaryReader&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    bool IsSwappingBytes() const { return (m_Flags & kTransferSwapEndianess) != 0; }

    // The stored root's data begins at position; the object holds size bytes.
    void BeginReading(CacheReaderBase& cacher, uint64_t position, uint64_t size);
    // Ends the stream and returns the position it reached.
    uint64_t EndReading() { return m_Cache.End(); }
    CachedStreamReader& GetCachedReader() { return m_Cache; }

    // A registry of former field names consulted before the engine's own; may be null.
    void SetRenameRegistry(const FieldRenameRegistry* registry) { m_RenameRegistry = registry; }
    // Renames registered for this type name apply to the fields of the current field.
    void SetRenameLookupType(const char* typeName);

    // Finds and opens a field (see the result enum). converter, when given, receives the
    // conversion for a field stored under another type name (or null). anyType: the stored type
    // name is not compared (compound fields).
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool anyType);
    void EndTransfer();
    // 1 with size set to the stored count (left as given when "size" is not stored), 0 when the
    // array is not stored.
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    // The data position of the field opened last; its stored node.
    uint64_t GetCurrentPosition() const { return m_Stack.back().position; }
    const TypeTreeIterator& GetCurrentStoredNode() const { return m_Stack.back().type; }
    // The position just past a stored node whose data starts at position (never before it).
    uint64_t AdvancePastNode(const TypeTreeIterator& node, uint64_t position);

    void SetVersion(int version);
    // Compare the stored version of the current field with the declared one, or with n.
    bool IsCurrentVersion() const;
    bool IsVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;
    // Whether the field transferred last was stored (and read).
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    // Positions come from the stored tree.
    void Align() {}

    // The stored count of a "TypelessData" array (0 when absent or when it does not fit in the
    // bytes left); the stream's cursor is left at its first byte. TransferTypelessData then
    // reads the bytes into buffer when size and buffer are both non-zero.
    void TransferTypelessSize(const char* name, int32_t& size, uint32_t metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(int32_t size, void* buffer);
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t = kNoTransferMetaFlags)
    {
        if constexpr (kSerializeSort<T> == SerializeSort::kReference)
        {
            const PPtrTypeString typeName = MakePPtrTypeString<typename SerializeReferenceType<T>::Target>();
            TransferWithTypeString(data, name, typeName.c_str());
        }
        else
            TransferWithTypeString(data, name, SerializeTypeString<T>());
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t = kNoTransferMetaFlags)
    {
        ConversionFunction converter = nullptr;
        const int result = BeginTransfer(name, typeName, &converter, kAnyType<T>);
        if (result == kFieldNotStored)
            return;
        if (result > 0)
            ReadValue(data);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // Checks an array count against the bytes left after the count (with the element node opened
    // by the probe, when there is one); false after the stream's report when it does not fit.
    bool CheckArrayCount(int32_t size, bool elementOpen);

    // The body of the string field opened last: its "Array" of chars.
    void TransferStringBody(basic_string& data);

    // The stored root ("Base") and the object's fields below it through its class's slot.
    void TransferObject(Object& object);

private:
    struct StackEntry
    {
        TypeTreeIterator type;
        const char* requestedType;
        uint64_t position;
        int32_t version;
        uint64_t cachedPosition;
        TypeTreeIterator cachedIterator;
    };
    struct ArrayEntry
    {
        int32_t index;
        uint64_t cachedPosition;
        int32_t cachedIndex; // INT_MAX: none
        size_t stackDepth;   // the stack size while its array node is current
    };

    // Compound values, arrays and references are matched by name whatever their stored type.
    template<class T>
    static constexpr bool kAnyType = kSerializeSort<T> != SerializeSort::kPrimitive && kSerializeSort<T> != SerializeSort::kString;

    template<class T>
    void ReadPrimitiveAt(T& data, uint64_t position)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t stored = 0;
            m_Cache.ReadAt(stored, position);
            data = stored != 0;
        }
        else
        {
            m_Cache.ReadAt(data, position);
            if (IsSwappingBytes())
                SwapEndianBytesInPlace(data);
        }
    }

    // The value of the field opened last.
    template<class T>
    void ReadValue(T& data)
    {
        constexpr SerializeSort sort = kSerializeSort<T>;
        if constexpr (sort == SerializeSort::kPrimitive)
            ReadPrimitiveAt(data, m_Stack.back().position);
        else if constexpr (sort == SerializeSort::kString)
            TransferStringBody(data);
        else if constexpr (sort == SerializeSort::kArray)
            ReadArray(data);
        else if constexpr (sort == SerializeSort::kReference)
            data.SetInstanceID(ReadReference(data.GetInstanceID()));
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    // Reads the "Array" below the field opened last into the container; false when it is not
    // stored (the container is left as it was).
    template<class Container>
    bool ReadArray(Container& data)
    {
        typedef typename SerializeArrayType<Container>::Element Element;
        int32_t size = int32_t(data.size());
        if (BeginArrayTransfer("Array", "Array", size) == kFieldNotStored)
            return false;

        if constexpr (kSerializeSort<Element> == SerializeSort::kReference)
        {
            const PPtrTypeString elementType = MakePPtrTypeString<typename SerializeReferenceType<Element>::Target>();
            ReadArrayElements(data, size, elementType.c_str());
        }
        else
            ReadArrayElements(data, size, SerializeTypeString<Element>());
        EndArrayTransfer();
        return true;
    }

    template<class Container>
    void ReadArrayElements(Container& data, int32_t size, const char* elementType)
    {
        typedef typename SerializeArrayType<Container>::Element Element;
        const int probe = size > 0 ? BeginTransfer("data", elementType, nullptr, kAnyType<Element>) : kFieldNotStored;
        if (!CheckArrayCount(size, probe != kFieldNotStored))
        {
            if (probe != kFieldNotStored)
                EndTransfer();
            data.resize_initialized(0);
            return;
        }
        data.resize_initialized(size_t(size), Element());
        if (size == 0)
            return;
        if (data.size() != size_t(size))
        {
            // No room could be made (an exhausted animation allocator): the array stays empty.
            if (probe != kFieldNotStored)
                EndTransfer();
            return;
        }

        if (probe == kReadDirectly)
        {
            // Fixed-size elements of the requested type: element i lies at first + i x size.
            const size_t elementDepth = m_Stack.size() - 1;
            const uint64_t first = m_Stack[elementDepth].position;
            const uint64_t stride = uint64_t(m_Stack[elementDepth].type.GetNode().m_ByteSize);
            ArrayEntry& array = m_ArrayStack.back();
            array.index = 0;
            if constexpr (SerializeIsPlain<Element>::value && kSerializeSort<Element> == SerializeSort::kPrimitive)
            {
                if (stride == sizeof(Element))
                {
                    m_Cache.SetAbsolutePosition(first);
                    m_Cache.Read(data.data(), uint64_t(size) * sizeof(Element));
                    if (IsSwappingBytes())
                    {
                        for (Element& element : data)
                            SwapEndianBytesInPlace(element);
                    }
                    array.index = size;
                    EndTransfer();
                    return;
                }
            }
            for (int32_t i = 0; i < size; ++i)
            {
                StackEntry& entry = m_Stack[elementDepth];
                entry.position = first + uint64_t(i) * stride;
                entry.cachedPosition = entry.position;
                entry.cachedIterator = entry.type.Children();
                m_ArrayStack.back().index++;
                ReadValue(data[size_t(i)]);
            }
            EndTransfer();
            return;
        }

        if (probe != kFieldNotStored)
        {
            // The probe counted as element 0: the elements start again from the first.
            m_ArrayStack.back().index = 0;
            EndTransfer();
        }
        for (int32_t i = 0; i < size; ++i)
        {
            ConversionFunction converter = nullptr;
            const int result = BeginTransfer("data", elementType, &converter, kAnyType<Element>);
            if (result == kFieldNotStored)
                continue;
            if (result > 0)
                ReadValue(data[size_t(i)]);
            else if (converter != nullptr)
                converter(&data[size_t(i)], *this);
            EndTransfer();
        }
    }

    int32_t ReadReference(int32_t instanceID);
    // The fewest stored bytes a node's data can take.
    uint64_t MinimumStoredSize(const TypeTreeIterator& node) const;
    // A position outside the object's range, for data that cannot be skipped.
    uint64_t PastRange() const;

    CachedStreamReader m_Cache;
    uint64_t m_BaseStart;
    uint64_t m_BaseSize;
    uint64_t m_RangeEnd;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<StackEntry> m_Stack;
    dynamic_array<ArrayEntry> m_ArrayStack;
    bool m_DidReadLastProperty;
    const FieldRenameRegistry* m_RenameRegistry;
};
