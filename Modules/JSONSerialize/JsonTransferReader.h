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
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"

class FieldRenameRegistry;

// Texts nested deeper than this (objects and arrays) are refused with a parse error, so that
// untrusted text can neither exhaust the stack nor build documents too deep to destroy.
constexpr int kJsonMaxNestingDepth = 128;

// The serialized type name of a value: the key, with a field name, of former field names.
template<class T>
struct JsonTypeName
{
    static const char* Get()
    {
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else
            return nullptr;
    }
};

#define KESTU_JSON_TYPE_NAME(type, name) \
    template<> struct JsonTypeName<type> { static const char* Get() { return name; } };
KESTU_JSON_TYPE_NAME(bool, "bool")
KESTU_JSON_TYPE_NAME(int8_t, "SInt8")
KESTU_JSON_TYPE_NAME(uint8_t, "UInt8")
KESTU_JSON_TYPE_NAME(int16_t, "SInt16")
KESTU_JSON_TYPE_NAME(uint16_t, "UInt16")
KESTU_JSON_TYPE_NAME(int32_t, "int")
KESTU_JSON_TYPE_NAME(uint32_t, "unsigned int")
KESTU_JSON_TYPE_NAME(int64_t, "SInt64")
KESTU_JSON_TYPE_NAME(uint64_t, "UInt64")
KESTU_JSON_TYPE_NAME(float, "float")
KESTU_JSON_TYPE_NAME(double, "double")
KESTU_JSON_TYPE_NAME(basic_string, "string")
KESTU_JSON_TYPE_NAME(Vector2f, "Vector2f")
KESTU_JSON_TYPE_NAME(Vector3f, "Vector3f")
KESTU_JSON_TYPE_NAME(Vector4f, "Vector4f")
KESTU_JSON_TYPE_NAME(Quaternionf, "Quaternionf")
KESTU_JSON_TYPE_NAME(int2_storage, "int2_storage")
KESTU_JSON_TYPE_NAME(int3_storage, "int3_storage")
KESTU_JSON_TYPE_NAME(ColorRGBAf, "ColorRGBA")
KESTU_JSON_TYPE_NAME(ColorRGBA32, "ColorRGBA")
KESTU_JSON_TYPE_NAME(AABB, "AABB")
KESTU_JSON_TYPE_NAME(BoundsInt, "BoundsInt")
KESTU_JSON_TYPE_NAME(Rectf, "Rectf")
KESTU_JSON_TYPE_NAME(RectInt, "RectInt")
KESTU_JSON_TYPE_NAME(Matrix4x4f, "Matrix4x4f")
KESTU_JSON_TYPE_NAME(BitField, "BitField")
KESTU_JSON_TYPE_NAME(PropertyName, "string")
KESTU_JSON_TYPE_NAME(RectOffset, "RectOffset")
KESTU_JSON_TYPE_NAME(Keyframe, "Keyframe")
KESTU_JSON_TYPE_NAME(AnimationCurve, "AnimationCurve")
KESTU_JSON_TYPE_NAME(Gradient, "Gradient")
#undef KESTU_JSON_TYPE_NAME

template<class T>
struct JsonTypeName<dynamic_array<T> >
{
    static const char* Get() { return "vector"; }
};

// Elements that an array read adds start as zero for these types; every other type starts as
// its default value (Keyframe, AnimationCurve, Gradient, strings, self-describing types).
template<class T> struct JsonClearsNewElements : std::is_arithmetic<T> {};
#define KESTU_JSON_CLEARS_NEW_ELEMENTS(type) \
    template<> struct JsonClearsNewElements<type> : std::true_type {};
KESTU_JSON_CLEARS_NEW_ELEMENTS(Vector2f)
KESTU_JSON_CLEARS_NEW_ELEMENTS(Vector3f)
KESTU_JSON_CLEARS_NEW_ELEMENTS(Vector4f)
KESTU_JSON_CLEARS_NEW_ELEMENTS(Quaternionf)
KESTU_JSON_CLEARS_NEW_ELEMENTS(int2_storage)
KESTU_JSON_CLEARS_NEW_ELEMENTS(int3_storage)
KESTU_JSON_CLEARS_NEW_ELEMENTS(ColorRGBAf)
KESTU_JSON_CLEARS_NEW_ELEMENTS(ColorRGBA32)
KESTU_JSON_CLEARS_NEW_ELEMENTS(AABB)
KESTU_JSON_CLEARS_NEW_ELEMENTS(BoundsInt)
KESTU_JSON_CLEARS_NEW_ELEMENTS(Rectf)
KESTU_JSON_CLEARS_NEW_ELEMENTS(RectInt)
KESTU_JSON_CLEARS_NEW_ELEMENTS(Matrix4x4f)
KESTU_JSON_CLEARS_NEW_ELEMENTS(BitField)
KESTU_JSON_CLEARS_NEW_ELEMENTS(PropertyName)
KESTU_JSON_CLEARS_NEW_ELEMENTS(RectOffset)
#undef KESTU_JSON_CLEARS_NEW_ELEMENTS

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
    JsonTransferReader(char* text, uint32_t transferFlags = kNoTransferFlags);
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

    // Whether the last named transfer found its member and read it.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    // The meta flags in effect: those of the field being read and of all enclosing fields.
    uint32_t GetMetaFlags() const { return m_VersionStack.back().metaFlags; }
    // The "serializedVersion" of the value being read (1 when absent), looked up once per
    // named transfer; the elements of an array share the array's answer.
    int32_t GetSerializedVersion();

    // One named field: a missing member leaves the target as it was.
    template<class T>
    void Transfer(T& target, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        const JsonValue* child = BeginField(name, metaFlags);
        if (child == nullptr)
            return;
        const JsonValue* parent = m_CurrentNode;
        const char* parentTypeName = m_CurrentTypeName;
        m_CurrentNode = child;
        m_CurrentTypeName = JsonTypeName<T>::Get();
        TransferBody(target);
        m_CurrentNode = parent;
        m_CurrentTypeName = parentTypeName;
        EndField();
    }

    // The member of node holding a field: under its name, else (below the root, where a type
    // name is known) under a former name from this reader's registry, then the engine's.
    const JsonValue* GetChildNode(const char* typeName, const JsonValue* node, const char* fieldName) const;
    // The first member of an object node whose name has exactly the field name's bytes.
    static const JsonValue* FindChildNode(const JsonValue* node, const char* fieldName);

    // The forms of the value types: each converts the current node into the target.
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
    void TransferBody(Vector2f& target);
    void TransferBody(Vector3f& target);
    void TransferBody(Vector4f& target);
    void TransferBody(Quaternionf& target);
    void TransferBody(int2_storage& target);
    void TransferBody(int3_storage& target);
    void TransferBody(ColorRGBAf& target);
    void TransferBody(ColorRGBA32& target);
    void TransferBody(AABB& target);
    void TransferBody(BoundsInt& target);
    void TransferBody(Rectf& target);
    void TransferBody(RectInt& target);
    void TransferBody(Matrix4x4f& target);
    void TransferBody(BitField& target);
    void TransferBody(PropertyName& target);
    void TransferBody(RectOffset& target);
    void TransferBody(Keyframe& target);
    void TransferBody(AnimationCurve& target);
    void TransferBody(Gradient& target);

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
        m_CurrentTypeName = JsonTypeName<T>::Get();
        for (size_t i = 0; i < count; ++i)
        {
            m_CurrentNode = GetArrayElement(arrayNode, i);
            TransferBody(array[i]);
        }
        m_CurrentNode = arrayNode;
        m_CurrentTypeName = arrayTypeName;
    }

    // Types that describe themselves: their fields from the object.
    template<class T>
        requires HasTransferFunction<T, JsonTransferReader>
    void TransferBody(T& target)
    {
        target.Transfer(*this);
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

// The English text of a parse error code ("Unknown error." above the known codes).
const char* GetJsonParseErrorText(int code);

// A reader over text (flags OR kTransferObjectCopy), or null with error set to
// "JSON parse error: <text of the code>" or "JSON must represent an object type.". The reader
// is TempAlloc memory: free it with KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc).
JsonTransferReader* CreateJsonTransferReader(char* text, basic_string& error, uint32_t transferFlags = kNoTransferFlags);
