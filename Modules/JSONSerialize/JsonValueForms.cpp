// The JSON forms of the basic and engine value types, in both directions: which members a value
// writes, in which order and as which kind of JSON value, and what the reader makes of every
// kind of node it may find instead.
#include <cstring>
#include "Modules/IMGUI/RectOffset.h"
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoundsInt.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/PropertyName.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Members named e<row><column>, written row by row across the column-major storage.
const char* const kMatrixMemberNames[16] = {
    "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
    "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
const char* const kGradientKeyNames[kGradientMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kGradientColorTimeNames[kGradientMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kGradientAlphaTimeNames[kGradientMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};

int MatrixIndexOfMember(int member)
{
    const int row = member / 4;
    const int column = member % 4;
    return column * 4 + row;
}

basic_string_ref StringOf(const JsonValue& node)
{
    return basic_string_ref(node.GetString(), node.GetStringLength());
}

// A number's value as a double, truncated toward zero into 0 .. 4294967295 (NaN gives 0).
uint32_t TruncateToUInt32(const JsonValue& node)
{
    const double value = node.GetDouble();
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967296.0)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

int32_t ReadSignedLeaf(const JsonValue& node)
{
    if (node.IsInt())
        return node.GetInt();
    if (node.IsNumber())
        return int32_t(TruncateToUInt32(node));
    if (node.IsString())
        return StringToInt(StringOf(node));
    return 0;
}

uint32_t ReadUnsignedLeaf(const JsonValue& node, bool booleanWords)
{
    if (node.IsUint())
        return node.GetUint();
    if (node.IsNumber())
        return TruncateToUInt32(node);
    if (node.IsString())
    {
        if (booleanWords)
        {
            if (StrICmp(node.GetString(), "true") == 0)
                return 1;
            if (StrICmp(node.GetString(), "false") == 0)
                return 0;
        }
        return uint32_t(StringToInt(StringOf(node)));
    }
    return 0;
}

// Decimal text of a 64-bit integer; a leading minus negates.
uint64_t ParseText64(const JsonValue& node)
{
    const basic_string_ref text = StringOf(node);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && text[i] == '-')
        return uint64_t(StringToInt64(text));
    return StringToUInt64(text);
}

float ReadFloatLeaf(const JsonValue& node)
{
    if (node.IsNumber())
        return float(node.GetDouble());
    if (node.IsString())
        return SimpleStringToFloat(node.GetString());
    return 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void JsonTransferWriter::TransferBody(bool value) { SetJsonLeaf(*m_CurrentNode, value); }
void JsonTransferWriter::TransferBody(int8_t value) { SetJsonLeaf(*m_CurrentNode, int(value)); }
void JsonTransferWriter::TransferBody(int16_t value) { SetJsonLeaf(*m_CurrentNode, int(value)); }
void JsonTransferWriter::TransferBody(uint16_t value) { SetJsonLeaf(*m_CurrentNode, unsigned(value)); }
void JsonTransferWriter::TransferBody(int32_t value) { SetJsonLeaf(*m_CurrentNode, int(value)); }
void JsonTransferWriter::TransferBody(uint32_t value) { SetJsonLeaf(*m_CurrentNode, unsigned(value)); }
void JsonTransferWriter::TransferBody(float value) { SetDoubleValue(double(value)); }
void JsonTransferWriter::TransferBody(double value) { SetDoubleValue(value); }
void JsonTransferWriter::TransferBody(const basic_string& value) { TransferStringData(value); }

void JsonTransferWriter::TransferBody(uint8_t value)
{
    if ((GetMetaFlags() & MetaBooleanByte) != 0)
        SetJsonLeaf(*m_CurrentNode, value != 0);
    else
        SetJsonLeaf(*m_CurrentNode, unsigned(value));
}

void JsonTransferWriter::TransferBody(int64_t value)
{
    if ((GetMetaFlags() & MetaHexText64) != 0)
        SetHexValue(&value);
    else
        SetJsonLeaf(*m_CurrentNode, value);
}

void JsonTransferWriter::TransferBody(uint64_t value)
{
    if ((GetMetaFlags() & MetaHexText64) != 0)
        SetHexValue(&value);
    else
        SetJsonLeaf(*m_CurrentNode, value);
}

void JsonTransferWriter::TransferBody(const Vector2f& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
}

void JsonTransferWriter::TransferBody(const Vector3f& value)
{
    AddMetaFlag(MetaCompactValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
}

void JsonTransferWriter::TransferBody(const Vector4f& value)
{
    AddMetaFlag(MetaCompactValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
}

void JsonTransferWriter::TransferBody(const Quaternionf& value)
{
    AddMetaFlag(MetaCompactValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
}

void JsonTransferWriter::TransferBody(const int2_storage& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
}

void JsonTransferWriter::TransferBody(const int3_storage& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
}

void JsonTransferWriter::TransferBody(const ColorRGBAf& value)
{
    AddMetaFlag(MetaCompactValue);
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
}

void JsonTransferWriter::TransferBody(const ColorRGBA32& value)
{
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
}

void JsonTransferWriter::TransferBody(const AABB& value)
{
    Transfer(value.m_Center, "m_Center");
    Transfer(value.m_Extent, "m_Extent");
}

void JsonTransferWriter::TransferBody(const BoundsInt& value)
{
    Transfer(value.m_Position, "m_Position");
    Transfer(value.m_Size, "m_Size");
}

void JsonTransferWriter::TransferBody(const Rectf& value)
{
    WriteSerializedVersion(2);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.width, "width");
    Transfer(value.height, "height");
}

void JsonTransferWriter::TransferBody(const RectInt& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.width, "width");
    Transfer(value.height, "height");
}

void JsonTransferWriter::TransferBody(const Matrix4x4f& value)
{
    for (int member = 0; member < 16; ++member)
        Transfer(value.m_Data[MatrixIndexOfMember(member)], kMatrixMemberNames[member]);
}

void JsonTransferWriter::TransferBody(const BitField& value)
{
    WriteSerializedVersion(2);
    Transfer(value.m_Bits, "m_Bits");
}

void JsonTransferWriter::TransferBody(const PropertyName& value)
{
    Transfer(IntToString(value.id), "id");
}

void JsonTransferWriter::TransferBody(const RectOffset& value)
{
    Transfer(value.m_Left, "m_Left");
    Transfer(value.m_Right, "m_Right");
    Transfer(value.m_Top, "m_Top");
    Transfer(value.m_Bottom, "m_Bottom");
}

void JsonTransferWriter::TransferBody(const Keyframe& value)
{
    WriteSerializedVersion(3);
    Transfer(value.time, "time");
    Transfer(value.value, "value");
    Transfer(value.inSlope, "inSlope");
    Transfer(value.outSlope, "outSlope");
    Transfer(value.weightedMode, "weightedMode");
    Transfer(value.inWeight, "inWeight");
    Transfer(value.outWeight, "outWeight");
}

void JsonTransferWriter::TransferBody(const AnimationCurve& value)
{
    WriteSerializedVersion(2);
    Transfer(value.m_Curve, "m_Curve");
    Transfer(value.m_PreInfinity, "m_PreInfinity");
    Transfer(value.m_PostInfinity, "m_PostInfinity");
    Transfer(value.m_RotationOrder, "m_RotationOrder");
}

void JsonTransferWriter::TransferBody(const Gradient& value)
{
    WriteSerializedVersion(2);
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        Transfer(value.m_Keys[i], kGradientKeyNames[i]);
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        Transfer(value.m_ColorTimes[i], kGradientColorTimeNames[i]);
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        Transfer(value.m_AlphaTimes[i], kGradientAlphaTimeNames[i]);
    Transfer(value.m_Mode, "m_Mode");
    Transfer(value.m_NumColorKeys, "m_NumColorKeys");
    Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys");
}

// ---------------------------------------------------------------------------------------------
// Reading

void JsonTransferReader::TransferBody(int8_t& target) { target = int8_t(ReadSignedLeaf(*m_CurrentNode)); }
void JsonTransferReader::TransferBody(int16_t& target) { target = int16_t(ReadSignedLeaf(*m_CurrentNode)); }
void JsonTransferReader::TransferBody(int32_t& target) { target = ReadSignedLeaf(*m_CurrentNode); }

void JsonTransferReader::TransferBody(uint8_t& target)
{
    const bool booleanByte = (GetMetaFlags() & MetaBooleanByte) != 0;
    if (booleanByte && m_CurrentNode->IsBool())
        target = m_CurrentNode->GetBool() ? 1 : 0;
    else
        target = uint8_t(ReadUnsignedLeaf(*m_CurrentNode, booleanByte));
}

void JsonTransferReader::TransferBody(bool& target)
{
    // As a one-byte value that stands for a boolean.
    if (m_CurrentNode->IsBool())
        target = m_CurrentNode->GetBool();
    else
        target = uint8_t(ReadUnsignedLeaf(*m_CurrentNode, true)) != 0;
}

void JsonTransferReader::TransferBody(uint16_t& target)
{
    target = uint16_t(ReadUnsignedLeaf(*m_CurrentNode, (GetMetaFlags() & MetaBooleanByte) != 0));
}

void JsonTransferReader::TransferBody(uint32_t& target)
{
    target = ReadUnsignedLeaf(*m_CurrentNode, (GetMetaFlags() & MetaBooleanByte) != 0);
}

void JsonTransferReader::ReadHexText64(void* eightBytes) const
{
    // Pairs of digits in memory order, as many as the text really holds; bytes without digits
    // are zero.
    uint8_t bytes[8] = {};
    const size_t length = m_CurrentNode->GetStringLength();
    HexStringToBytes(m_CurrentNode->GetString(), (length < 16 ? length : 16) / 2, bytes);
    std::memcpy(eightBytes, bytes, sizeof(bytes));
}

void JsonTransferReader::TransferBody(int64_t& target)
{
    const JsonValue& node = *m_CurrentNode;
    if ((GetMetaFlags() & MetaHexText64) != 0)
    {
        if (node.IsString())
            ReadHexText64(&target);
    }
    else if (node.IsInt64())
        target = node.GetInt64();
    else if (node.IsNumber())
        target = int64_t(TruncateToUInt32(node));
    else if (node.IsString())
        target = int64_t(ParseText64(node));
}

void JsonTransferReader::TransferBody(uint64_t& target)
{
    const JsonValue& node = *m_CurrentNode;
    if ((GetMetaFlags() & MetaHexText64) != 0)
    {
        if (node.IsString())
            ReadHexText64(&target);
    }
    else if (node.IsUint64())
        target = node.GetUint64();
    else if (node.IsNumber())
        target = TruncateToUInt32(node);
    else if (node.IsString())
        target = ParseText64(node);
}

void JsonTransferReader::TransferBody(float& target)
{
    target = ReadFloatLeaf(*m_CurrentNode);
}

void JsonTransferReader::TransferBody(double& target)
{
    const JsonValue& node = *m_CurrentNode;
    if (node.IsNumber())
        target = node.GetDouble();
    else if (node.IsString())
        target = double(SimpleStringToFloat(node.GetString()));
    else
        target = 0.0;
}

void JsonTransferReader::TransferBody(basic_string& target)
{
    const JsonValue& node = *m_CurrentNode;
    if (node.IsString())
        target.assign(node.GetString(), node.GetStringLength());
    else if (node.IsBool())
        target.assign(node.GetBool() ? "true" : "false");
    else if (node.IsNumber())
    {
        char text[512];
        if (node.IsInt())
            FormatToBuffer(text, sizeof(text), "%i", node.GetInt());
        else if (node.IsUint())
            FormatToBuffer(text, sizeof(text), "%u", node.GetUint());
        else if (node.IsInt64())
            FormatToBuffer(text, sizeof(text), "%lli", static_cast<long long>(node.GetInt64()));
        else if (node.IsUint64())
            FormatToBuffer(text, sizeof(text), "%llu", static_cast<unsigned long long>(node.GetUint64()));
        else
            FormatToBuffer(text, sizeof(text), "%f", node.GetDouble());
        target.assign(text);
    }
    else
        target.assign("", 0);
}

void JsonTransferReader::TransferBody(Vector2f& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
}

void JsonTransferReader::TransferBody(Vector3f& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
    Transfer(target.z, "z");
}

void JsonTransferReader::TransferBody(Vector4f& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
    Transfer(target.z, "z");
    Transfer(target.w, "w");
}

void JsonTransferReader::TransferBody(Quaternionf& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
    Transfer(target.z, "z");
    Transfer(target.w, "w");
}

void JsonTransferReader::TransferBody(int2_storage& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
}

void JsonTransferReader::TransferBody(int3_storage& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
    Transfer(target.z, "z");
}

void JsonTransferReader::TransferBody(ColorRGBAf& target)
{
    Transfer(target.r, "r");
    Transfer(target.g, "g");
    Transfer(target.b, "b");
    Transfer(target.a, "a");
}

void JsonTransferReader::TransferBody(ColorRGBA32& target)
{
    Transfer(target.r, "r");
    Transfer(target.g, "g");
    Transfer(target.b, "b");
    Transfer(target.a, "a");
}

void JsonTransferReader::TransferBody(AABB& target)
{
    Transfer(target.m_Center, "m_Center");
    Transfer(target.m_Extent, "m_Extent");
}

void JsonTransferReader::TransferBody(BoundsInt& target)
{
    Transfer(target.m_Position, "m_Position");
    Transfer(target.m_Size, "m_Size");
}

void JsonTransferReader::TransferBody(Rectf& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
    Transfer(target.width, "width");
    Transfer(target.height, "height");
}

void JsonTransferReader::TransferBody(RectInt& target)
{
    Transfer(target.x, "x");
    Transfer(target.y, "y");
    Transfer(target.width, "width");
    Transfer(target.height, "height");
}

void JsonTransferReader::TransferBody(Matrix4x4f& target)
{
    for (int member = 0; member < 16; ++member)
        Transfer(target.m_Data[MatrixIndexOfMember(member)], kMatrixMemberNames[member]);
}

void JsonTransferReader::TransferBody(BitField& target)
{
    Transfer(target.m_Bits, "m_Bits");
    // Version 1 masks that held bit 5 meant every layer above 15 as well.
    if (DidReadLastProperty() && GetSerializedVersion() == 1 && (target.m_Bits & 32u) != 0)
        target.m_Bits |= 0xFFFF0000u;
}

void JsonTransferReader::TransferBody(PropertyName& target)
{
    basic_string text(MemLabelIdentifier::TempAlloc);
    Transfer(text, "id");
    if (DidReadLastProperty())
        target.id = StringToInt(basic_string_ref(text.data(), text.size()));
}

void JsonTransferReader::TransferBody(RectOffset& target)
{
    Transfer(target.m_Left, "m_Left");
    Transfer(target.m_Right, "m_Right");
    Transfer(target.m_Top, "m_Top");
    Transfer(target.m_Bottom, "m_Bottom");
}

void JsonTransferReader::TransferBody(Keyframe& target)
{
    Transfer(target.time, "time");
    Transfer(target.value, "value");
    Transfer(target.inSlope, "inSlope");
    Transfer(target.outSlope, "outSlope");
    Transfer(target.weightedMode, "weightedMode");
    Transfer(target.inWeight, "inWeight");
    Transfer(target.outWeight, "outWeight");
}

void JsonTransferReader::TransferBody(AnimationCurve& target)
{
    Transfer(target.m_Curve, "m_Curve");
    Transfer(target.m_PreInfinity, "m_PreInfinity");
    Transfer(target.m_PostInfinity, "m_PostInfinity");
    Transfer(target.m_RotationOrder, "m_RotationOrder");
    target.InvalidateCache();
}

void JsonTransferReader::TransferBody(Gradient& target)
{
    if (GetSerializedVersion() >= 2)
    {
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            Transfer(target.m_Keys[i], kGradientKeyNames[i]);
    }
    else
    {
        // Version 1 stored byte colours. One temporary serves every key, so whatever a key
        // does not provide repeats from the key before it (zero before the first).
        ColorRGBA32 color;
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
        {
            Transfer(color, kGradientKeyNames[i]);
            target.m_Keys[i] = ColorRGBAf(float(color.r / 255.0), float(color.g / 255.0), float(color.b / 255.0), float(color.a / 255.0));
        }
    }
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        Transfer(target.m_ColorTimes[i], kGradientColorTimeNames[i]);
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        Transfer(target.m_AlphaTimes[i], kGradientAlphaTimeNames[i]);
    Transfer(target.m_Mode, "m_Mode");
    Transfer(target.m_NumColorKeys, "m_NumColorKeys");
    Transfer(target.m_NumAlphaKeys, "m_NumAlphaKeys");
    // The counts index the eight keys wherever the gradient is used.
    if (target.m_NumColorKeys > kGradientMaxNumKeys)
        target.m_NumColorKeys = kGradientMaxNumKeys;
    if (target.m_NumAlphaKeys > kGradientMaxNumKeys)
        target.m_NumAlphaKeys = kGradientMaxNumKeys;
    target.ValidateColorKeys();
    target.ValidateAlphaKeys();
}
