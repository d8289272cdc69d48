// The JSON read direction of the transfer framework. The reader parses a JSON text in place
// once; named field transfers then look their members up by name in the node of the enclosing
// value and convert what they find. Members nobody asks for are ignored; a target whose member
// is missing keeps its value.
//
// A reader belongs to the thread that made it; its memory is that thread's TempAlloc.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Modules/JSONSerialize/JsonTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"

class FieldRenameRegistry;

// Texts nested deeper than this (objects and arrays) are refused with a parse error, so that
// untrusted text can neither exhaust the stack nor build documents too deep to destroy.
constexpr int kJsonMaxNestingDepth = 128;
// The length of a text that ends at its first NUL.
constexpr size_t kJsonTextUpToNul = ~size_t(0);

// The type name under which former field names of a value's members are registered: the
// serialized type name, or null for a self-describing type that names none.
template<class T>
const char* JsonTypeName()
{
    if constexpr (SerializeSelfDescribing<T>)
    {
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else
            return nullptr;
    }
    else
        return SerializeTypeString<T>();
}

// Elements that an array read adds start as zero for the leaves and the plain value types, so
// that members the text lacks are never left uninitialised; every other type starts as its
// default value (Keyframe, AnimationCurve, Gradient, strings, self-describing types).
template<class T>
struct JsonClearsNewElements
    : std::bool_constant<std::is_arithmetic_v<T> || (SerializeIsPlain<T>::value && !SerializeSelfDescribing<T>)>
{
};
template<> struct JsonClearsNewElements<Keyframe> : std::false_type {};
template<> struct JsonClearsNewElements<Matrix4x4f> : std::true_type {};
template<> struct JsonClearsNewElements<BitField> : std::true_type {};
template<> struct JsonClearsNewElements<PropertyName> : std::true_type {};

template<class T>
T JsonNewArrayElement()
{
    if constexpr (JsonClearsNewElements<T>::value)
    {
        T value;
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
        return value;
    }
    else
        return T();
}

class JsonTransferReader
{
public:
    // Parses text in place: it must be writable, end with a NUL and stay alive and unchanged
    // until the reader is gone (strings of the document point into it). The root becomes the
    // current node. Construction never fails; GetParseErrorCode tells how the parse went.
    // With a length, the whole length is the text: a NUL inside it is a byte after the value,
    // which fails the parse like any other.
    JsonTransferReader(char* text, uint32_t transferFlags = kNoTransferFlags, size_t length = kJsonTextUpToNul);
    ~JsonTransferReader();
    JsonTransferReader(const JsonTransferReader&) = delete;
    JsonTransferReader& operator=(const JsonTransferReader&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    uint32_t GetFlags() const { return m_Flags; }

    // 0 when the text parsed, else the parse error code (see GetJsonParseErrorText).
    int GetParseErrorCode() const;
    bool IsRootObject() const;

    // A registry of former field names consulted before the engine's own; may be null.
    void SetRenameRegistry(const FieldRenameRegistry* registry) { m_RenameRegistry = registry; }
    // The type whose former field names apply to the root object's members.
    void SetRootTypeName(const char* typeName) { m_CurrentTypeName = typeName; }

    // Whether the last named transfer found its member and read it.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    // The meta flags in effect: those of the field being read and of all enclosing fields.
    uint32_t GetMetaFlags() const { return m_VersionStack.back().metaFlags; }
    // The "serializedVersion" of the value being read (1 when absent), looked up once per
    // named transfer; the elements of an array share the array's answer.
    int32_t GetSerializedVersion();
    // The data of a versioned type tells its own version: the declared one is not needed.
    void SetVersion(int) {}
    bool IsVersion(int version) { return GetSerializedVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) { return GetSerializedVersion() <= version; }
    // The meta flags of the value being read gain these.
    void AddMetaFlag(uint32_t metaFlags) { m_VersionStack.back().metaFlags |= metaFlags; }
    // Members are found by name: positions, byte order and references need nothing.
    void Align() {}
    static constexpr bool IsSwappingBytes() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }

    // One named field: a missing member leaves the target as it was.
    template<class T>
    void Transfer(T& target, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        TransferWithTypeString(target, name, JsonTypeName<T>(), metaFlags);
    }
    // The same, with the type name under which its members' former names are registered.
    template<class T>
    void TransferWithTypeString(T& target, const char* name, const char* typeName, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        const JsonValue* child = BeginField(name, metaFlags);
        if (child == nullptr)
            return;
        const JsonValue* parent = m_CurrentNode;
        const char* parentTypeName = m_CurrentTypeName;
        m_CurrentNode = child;
        m_CurrentTypeName = typeName;
        TransferBody(target);
        m_CurrentNode = parent;
        m_CurrentTypeName = parentTypeName;
        EndField();
    }

    // An array member read element by element: resize(count) once the member is known to be an
    // array (0 for null), then readElement(index) with each element as the current node. Another
    // kind logs "Unexpected node type." and calls neither. False when the member is absent.
    template<class Resize, class ReadElement>
    bool TransferElements(const char* name, uint32_t metaFlags, const char* elementTypeName, Resize resize, ReadElement readElement)
    {
        const JsonValue* child = BeginField(name, metaFlags);
        if (child == nullptr)
            return false;
        const JsonValue* parent = m_CurrentNode;
        const char* parentTypeName = m_CurrentTypeName;
        m_CurrentNode = child;
        size_t count = 0;
        const ArrayNodeKind kind = ExamineArrayNode(count);
        if (kind != kArrayNodeInvalid)
        {
            resize(int32_t(count));
            m_CurrentTypeName = elementTypeName;
            for (size_t i = 0; i < count; ++i)
            {
                m_CurrentNode = GetArrayElement(child, i);
                readElement(int32_t(i));
            }
        }
        m_CurrentNode = parent;
        m_CurrentTypeName = parentTypeName;
        EndField();
        return true;
    }

    // The member of node holding a field: under its name, else (below the root, where a type
    // name is known) under a former name from this reader's registry, then the engine's.
    const JsonValue* GetChildNode(const char* typeName, const JsonValue* node, const char* fieldName) const;
    // The first member of an object node whose name has exactly the field name's bytes.
    static const JsonValue* FindChildNode(const JsonValue* node, const char* fieldName);

    // The leaf conversions: each converts the current node into the target.
    void TransferBody(bool& target);
    void TransferBody(int8_t& target);
    void TransferBody(uint8_t& target);
    void TransferBody(int16_t& target);
    void TransferBody(uint16_t& target);
    void TransferBody(int32_t& target);
    void TransferBody(uint32_t& target);
    void TransferBody(int64_t& target);
    void TransferBody(uint64_t& target);
    void TransferBody(float& target);
    void TransferBody(double& target);
    void TransferBody(basic_string& target);
    // Packed colours are objects of four byte members here ("r", "g", "b", "a"), not the
    // binary forms' one "rgba" word.
    void TransferBody(ColorRGBA32& target);

    // Arrays: null empties the target; an array resizes it to the element count and reads each
    // element from its node; anything else is logged and leaves the target as it was.
    template<class T>
    void TransferBody(dynamic_array<T>& array)
    {
        size_t count = 0;
        const ArrayNodeKind kind = ExamineArrayNode(count);
        if (kind == kArrayNodeNull)
            array.clear();
        if (kind != kArrayNodeElements)
            return;
        array.resize_initialized(count, JsonNewArrayElement<T>());
        const JsonValue* arrayNode = m_CurrentNode;
        const char* arrayTypeName = m_CurrentTypeName;
        m_CurrentTypeName = JsonTypeName<T>();
        for (size_t i = 0; i < count; ++i)
        {
            m_CurrentNode = GetArrayElement(arrayNode, i);
            TransferBody(array[i]);
        }
        m_CurrentNode = arrayNode;
        m_CurrentTypeName = arrayTypeName;
    }

    // Compound values: their one transfer function reads their members from the object.
    template<class T>
        requires(kSerializeSort<T> == SerializeSort::kCompound)
    void TransferBody(T& target)
    {
        SerializeTraits<T>::Transfer(target, *this);
    }

private:
    struct Document;
    struct VersionEntry
    {
        int32_t version; // -1: not looked up yet
        uint32_t metaFlags;
    };
    enum ArrayNodeKind
    {
        kArrayNodeNull,
        kArrayNodeElements,
        kArrayNodeInvalid,
    };

    // The member to read, with its version entry pushed; null when the field is skipped or its
    // member is missing.
    const JsonValue* BeginField(const char* name, uint32_t metaFlags);
    void EndField();
    ArrayNodeKind ExamineArrayNode(size_t& count) const;
    static const JsonValue* GetArrayElement(const JsonValue* array, size_t index);
    void ReadHexText64(void* eightBytes) const;

    uint32_t m_Flags;
    const char* m_CurrentTypeName;
    bool m_DidReadLastProperty;
    const JsonValue* m_CurrentNode;
    dynamic_array<VersionEntry> m_VersionStack; // bottom entry (-1, 0)
    const FieldRenameRegistry* m_RenameRegistry;
    Document* m_Document;
};

// Parses text (ending with a NUL) in place the way the reader does, nesting limit included:
// the document, built with allocator (which must outlive it), holds the root; 0 or the parse
// error code, with the byte offset of the error in errorOffset when given.
int ParseJsonInPlace(char* text, JsonDocument& document, JsonAllocator& allocator, size_t* errorOffset);

// The English text of a parse error code ("Unknown error." above the known codes).
const char* GetJsonParseErrorText(int code);

// A reader over text (flags OR kTransferObjectCopy), or null with error set to
// "JSON parse error: <text of the code>" or "JSON must represent an object type.". The reader
// is TempAlloc memory: free it with KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc).
JsonTransferReader* CreateJsonTransferReader(char* text, basic_string& error, uint32_t transferFlags = kNoTransferFlags,
    size_t length = kJsonTextUpToNul);
