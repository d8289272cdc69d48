// What the binary transfer kinds need to know about a value: its type name in type trees, what
// sort of value it is (primitive, string, array, object reference, or a compound that lists its
// fields), whether its memory bytes equal its stored bytes (arrays of such values are copied as
// one block), and the one transfer function of each shared value type, written once for every
// kind.
//
// A compound type describes itself with a member template Transfer(transfer) and a static
// GetTypeString() (engine classes use their class name instead). Its fields are announced in
// serialized order with transfer.Transfer(field, "name", metaFlags).
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoundsInt.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PropertyName.h"

// ---------------------------------------------------------------------------------------------
// Sorts of values

template<class T>
struct SerializePrimitive
{
    static constexpr bool kIsPrimitive = false;
};

#define KESTU_SERIALIZE_PRIMITIVE(type, name)                    \
    template<>                                                   \
    struct SerializePrimitive<type>                              \
    {                                                            \
        static constexpr bool kIsPrimitive = true;               \
        static const char* GetTypeString() { return name; }      \
    };
KESTU_SERIALIZE_PRIMITIVE(bool, "bool")
KESTU_SERIALIZE_PRIMITIVE(char, "char")
KESTU_SERIALIZE_PRIMITIVE(int8_t, "SInt8")
KESTU_SERIALIZE_PRIMITIVE(uint8_t, "UInt8")
KESTU_SERIALIZE_PRIMITIVE(int16_t, "SInt16")
KESTU_SERIALIZE_PRIMITIVE(uint16_t, "UInt16")
KESTU_SERIALIZE_PRIMITIVE(int32_t, "int")
KESTU_SERIALIZE_PRIMITIVE(uint32_t, "unsigned int")
KESTU_SERIALIZE_PRIMITIVE(int64_t, "SInt64")
KESTU_SERIALIZE_PRIMITIVE(uint64_t, "UInt64")
KESTU_SERIALIZE_PRIMITIVE(float, "float")
KESTU_SERIALIZE_PRIMITIVE(double, "double")
#undef KESTU_SERIALIZE_PRIMITIVE

template<class T>
struct SerializeArrayType
{
    static constexpr bool kIsArray = false;
};
template<class T, size_t A>
struct SerializeArrayType<dynamic_array<T, A>>
{
    static constexpr bool kIsArray = true;
    typedef T Element;
};

template<class T>
struct SerializeReferenceType
{
    static constexpr bool kIsReference = false;
};
template<class T>
struct SerializeReferenceType<PPtr<T>>
{
    static constexpr bool kIsReference = true;
    typedef T Target;
};

enum class SerializeSort
{
    kPrimitive,
    kString,
    kArray,
    kReference,
    kCompound,
};

template<class T>
constexpr SerializeSort kSerializeSort = SerializePrimitive<T>::kIsPrimitive ? SerializeSort::kPrimitive
    : std::is_same_v<T, basic_string>                                         ? SerializeSort::kString
    : SerializeArrayType<T>::kIsArray                                         ? SerializeSort::kArray
    : SerializeReferenceType<T>::kIsReference                                 ? SerializeSort::kReference
                                                                              : SerializeSort::kCompound;

// Values whose memory bytes are their stored bytes in the machine's byte order: arrays of them
// are written and read by the layout kinds as one block. bool is left out so that every stored
// byte is turned into a valid bool.
template<class T>
struct SerializeIsPlain : std::bool_constant<SerializePrimitive<T>::kIsPrimitive && !std::is_same_v<T, bool>>
{
};
#define KESTU_SERIALIZE_PLAIN(type, bytes)                                     \
    static_assert(sizeof(type) == (bytes), #type " is stored as its memory bytes"); \
    template<>                                                                 \
    struct SerializeIsPlain<type> : std::true_type                             \
    {                                                                          \
    };
KESTU_SERIALIZE_PLAIN(Vector2f, 8)
KESTU_SERIALIZE_PLAIN(Vector3f, 12)
KESTU_SERIALIZE_PLAIN(Vector4f, 16)
KESTU_SERIALIZE_PLAIN(Quaternionf, 16)
KESTU_SERIALIZE_PLAIN(ColorRGBAf, 16)
KESTU_SERIALIZE_PLAIN(ColorRGBA32, 4)
KESTU_SERIALIZE_PLAIN(AABB, 24)
KESTU_SERIALIZE_PLAIN(GUID, 16)
KESTU_SERIALIZE_PLAIN(Keyframe, 28)
KESTU_SERIALIZE_PLAIN(int2_storage, 8)
KESTU_SERIALIZE_PLAIN(int3_storage, 12)
KESTU_SERIALIZE_PLAIN(BoundsInt, 24)
KESTU_SERIALIZE_PLAIN(Rectf, 16)
KESTU_SERIALIZE_PLAIN(RectInt, 16)
KESTU_SERIALIZE_PLAIN(RectOffset, 16)
#undef KESTU_SERIALIZE_PLAIN

// A compound may state the fewest bytes its layout form takes (a static constexpr
// kMinimumStoredSize); otherwise one byte is assumed.
template<class T>
constexpr uint64_t SerializeCompoundMinStoredSize()
{
    if constexpr (requires { T::kMinimumStoredSize; })
        return uint64_t(T::kMinimumStoredSize);
    else
        return 1;
}

// The fewest stored bytes one value can take; array counts read from data are checked with it
// before a container is sized.
template<class T>
constexpr uint64_t kSerializeMinStoredSize = SerializeIsPlain<T>::value ? sizeof(T)
    : kSerializeSort<T> == SerializeSort::kPrimitive                     ? sizeof(T)
    : kSerializeSort<T> == SerializeSort::kReference                     ? 12
    : kSerializeSort<T> == SerializeSort::kString || kSerializeSort<T> == SerializeSort::kArray ? 4
                                                                         : SerializeCompoundMinStoredSize<T>();

// ---------------------------------------------------------------------------------------------
// Compound values

template<class T>
struct SerializeTraits
{
    // Only this primary form has it: the type lists its own fields.
    static constexpr bool kSelfDescribing = true;

    static const char* GetTypeString()
    {
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else
            return TypeOf<T>()->className;
    }

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Types whose fields their own Transfer member lists, rather than a SerializeTraits form here.
template<class T>
concept SerializeSelfDescribing = kSerializeSort<T> == SerializeSort::kCompound && requires { SerializeTraits<T>::kSelfDescribing; };

// The type name of a value that is not an object reference (those need PPtrTypeString).
template<class T>
const char* SerializeTypeString()
{
    static_assert(kSerializeSort<T> != SerializeSort::kReference, "references name their class: use PPtrTypeString");
    if constexpr (kSerializeSort<T> == SerializeSort::kPrimitive)
        return SerializePrimitive<T>::GetTypeString();
    else if constexpr (kSerializeSort<T> == SerializeSort::kString)
        return "string";
    else if constexpr (kSerializeSort<T> == SerializeSort::kArray)
        return "vector";
    else
        return SerializeTraits<T>::GetTypeString();
}

// "PPtr<" + class name + ">", kept in the object (truncated past 127 characters).
class PPtrTypeString
{
public:
    explicit PPtrTypeString(const TypeRecord* target);
    // For a target class this build registers without code, named by its class name.
    explicit PPtrTypeString(const char* className);
    const char* c_str() const { return m_Text; }

private:
    char m_Text[128];
};

// A class without a type record of its own names itself with an explicit specialization
// (PPtrTypeString(className)) where its references are transferred.
template<class T>
PPtrTypeString MakePPtrTypeString()
{
    return PPtrTypeString(TypeOf<T>());
}

// Behaviours are defined above this layer and referenced from below it (assets that list
// behaviours): their references name the class.
class MonoBehaviour;
template<>
inline PPtrTypeString MakePPtrTypeString<MonoBehaviour>()
{
    return PPtrTypeString("MonoBehaviour");
}

// ---------------------------------------------------------------------------------------------
// The shared value types

template<>
struct SerializeTraits<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(MetaCompactValue);
        transfer.Transfer(data.r, "r", MetaHiddenField);
        transfer.Transfer(data.g, "g", MetaHiddenField);
        transfer.Transfer(data.b, "b", MetaHiddenField);
        transfer.Transfer(data.a, "a", MetaHiddenField);
    }
};

// The four bytes packed in memory order into one unsigned int. A reader of the other byte order
// swaps the value back after reading, so the bytes keep their stored order; a field that was not
// read keeps its value unswapped.
template<>
struct SerializeTraits<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba;
        std::memcpy(&rgba, static_cast<const void*>(&data), sizeof(rgba));
        transfer.Transfer(rgba, "rgba");
        if (transfer.IsReading())
        {
            if (transfer.DidReadLastProperty() && transfer.IsSwappingBytes())
                rgba = __builtin_bswap32(rgba);
            std::memcpy(static_cast<void*>(&data), &rgba, sizeof(rgba));
        }
    }
};

// eRC is row R, column C: stored row by row from the column-major memory (element R + 4C).
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
            "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.m_Data[row + 4 * column], kNames[row * 4 + column]);
    }
};

template<>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

template<>
struct SerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

template<>
struct SerializeTraits<int2_storage>
{
    static const char* GetTypeString() { return "int2_storage"; }
    template<class TransferFunction>
    static void Transfer(int2_storage& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<int3_storage>
{
    static const char* GetTypeString() { return "int3_storage"; }
    template<class TransferFunction>
    static void Transfer(int3_storage& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<BoundsInt>
{
    static const char* GetTypeString() { return "BoundsInt"; }
    template<class TransferFunction>
    static void Transfer(BoundsInt& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Position, "m_Position");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

template<>
struct SerializeTraits<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template<>
struct SerializeTraits<RectInt>
{
    static const char* GetTypeString() { return "RectInt"; }
    template<class TransferFunction>
    static void Transfer(RectInt& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template<>
struct SerializeTraits<RectOffset>
{
    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    static void Transfer(RectOffset& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Left, "m_Left");
        transfer.Transfer(data.m_Right, "m_Right");
        transfer.Transfer(data.m_Top, "m_Top");
        transfer.Transfer(data.m_Bottom, "m_Bottom");
    }
};

// The 27 coefficients in memory order (nine per channel, red first), as "sh[ 0]" ... "sh[26]":
// the index right-aligned in two characters.
template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        static const char* const kNames[kSHCoefficientCount * kSHChannelCount] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
            transfer.Transfer(data.sh[i], kNames[i]);
    }
};

// The 16 bytes in order, as "bytes[0]" ... "bytes[15]".
template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]",
            "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.u8[i], kNames[i]);
    }
};

// Version 2 stores float colours; version 1 stored the keys packed as four bytes. The old keys
// are read through one temporary that is never cleared between keys, so whatever a key's data
// lacks repeats from the key before it (zero before the first).
template<>
struct SerializeTraits<Gradient>
{
    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        static const char* const kKeys[kGradientMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[kGradientMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[kGradientMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(2);
        const bool packedKeys = transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1);
        ColorRGBA32 packed;
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
        {
            if (packedKeys)
            {
                transfer.Transfer(packed, kKeys[i], MetaHiddenField);
                data.m_Keys[i] = ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
            }
            else
                transfer.Transfer(data.m_Keys[i], kKeys[i], MetaHiddenField);
        }
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kColorTimes[i], MetaHiddenField);
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kAlphaTimes[i], MetaHiddenField);
        transfer.Transfer(data.m_Mode, "m_Mode", MetaHiddenField);
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys", MetaHiddenField);
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys", MetaHiddenField);
        transfer.Align();
        if (transfer.IsReading())
        {
            // Counts from data index the eight key slots: never more than eight.
            if (data.m_NumColorKeys > kGradientMaxNumKeys)
                data.m_NumColorKeys = kGradientMaxNumKeys;
            if (data.m_NumAlphaKeys > kGradientMaxNumKeys)
                data.m_NumAlphaKeys = kGradientMaxNumKeys;
            data.ValidateColorKeys();
            data.ValidateAlphaKeys();
        }
    }
};

// Keys of older data lack the weights: they keep the defaults of a new key. Float, Vector3f and
// Quaternionf keys share the type name.
template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
        transfer.Transfer(data.weightedMode, "weightedMode");
        transfer.Transfer(data.inWeight, "inWeight");
        transfer.Transfer(data.outWeight, "outWeight");
    }
};

template<class T>
struct SerializeTraits<AnimationCurveTpl<T>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Curve, "m_Curve", MetaHiddenField);
        transfer.Align();
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity", MetaHiddenField);
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity", MetaHiddenField);
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder", MetaHiddenField);
        if (transfer.IsReading())
            data.InvalidateCache();
    }
};

// Version 1 data with bit 5 set meant "every layer from 16 up" as well; a mask that was not read
// is left alone.
template<>
struct SerializeTraits<BitField>
{
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Bits, "m_Bits");
        if (transfer.IsReading() && transfer.DidReadLastProperty() && transfer.IsVersion(1) && (data.m_Bits & 0x20u) != 0)
            data.m_Bits |= 0xFFFF0000u;
    }
};

// Stored as its id in decimal text, in a field "id"; read back with StringToInt.
template<>
struct SerializeTraits<PropertyName>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(PropertyName& data, TransferFunction& transfer)
    {
        basic_string text(MemLabelIdentifier::TempAlloc);
        if (!transfer.IsReading())
            FormatText(data.id, text);
        transfer.Transfer(text, "id");
        const bool read = transfer.IsReading() && transfer.DidReadLastProperty();
        transfer.Align();
        transfer.Align();
        if (read)
            data.id = ParseText(text);
    }

    static void FormatText(int32_t id, basic_string& text);
    static int32_t ParseText(const basic_string& text);
};

template<>
struct SerializeTraits<StreamingInfo>
{
    static const char* GetTypeString() { return "StreamingInfo"; }
    template<class TransferFunction>
    static void Transfer(StreamingInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.size, "size");
        transfer.Transfer(data.path, "path");
    }
};

template<>
struct SerializeTraits<StreamedResource>
{
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    static void Transfer(StreamedResource& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Source, "m_Source");
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

// The element of maps ("first", "second"), such as string-keyed maps of object references.
template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};
