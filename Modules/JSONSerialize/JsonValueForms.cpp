// The JSON leaf conversions of the basic value types, in both directions: which kind of JSON
// value a leaf writes, and what the reader makes of every kind of node it may find instead.
// Compound values go through their one transfer function (SerializeTraits); only the packed
// colour has a form of its own here.
#include <cstring>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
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

void JsonTransferWriter::TransferBody(uint8_t value)
{
    if ((GetMetaFlags() & MetaBooleanByte) != 0)
        SetBoolValue(value != 0);
    else
        SetUIntValue(value);
}

void JsonTransferWriter::TransferBody(int64_t value)
{
    if ((GetMetaFlags() & MetaHexText64) != 0)
        SetHexValue(&value);
    else
        SetIntValue(value);
}

void JsonTransferWriter::TransferBody(uint64_t value)
{
    if ((GetMetaFlags() & MetaHexText64) != 0)
        SetHexValue(&value);
    else
        SetUIntValue(value);
}

void JsonTransferWriter::TransferBody(const ColorRGBA32& value)
{
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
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

// Style flags: a bool as it is, the text "true" in any case, any number but zero.
void JsonTransferReader::TransferBody(bool& target)
{
    if (m_CurrentNode->IsBool())
        target = m_CurrentNode->GetBool();
    else if (m_CurrentNode->IsString())
        target = m_CurrentNode->GetStringLength() == 4 && StrICmp(m_CurrentNode->GetString(), "true") == 0;
    else if (m_CurrentNode->IsNumber())
        target = m_CurrentNode->GetDouble() != 0.0;
    else
        target = false;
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

void JsonTransferReader::TransferBody(ColorRGBA32& target)
{
    Transfer(target.r, "r");
    Transfer(target.g, "g");
    Transfer(target.b, "b");
    Transfer(target.a, "a");
}
