#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
// Room for the usual depth of nesting, so that ordinary documents never regrow the stacks.
constexpr size_t kReservedWriterStackDepth = 64;
// The printer's level stack: 32 levels of 16 bytes.
constexpr size_t kPrinterLevelDepth = 32;
// The output buffer's first size; it grows by half.
constexpr size_t kOutputBufferCapacity = 256;

// RapidJSON sizes are 32-bit.
rapidjson::SizeType ClampedLength(size_t length)
{
    return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : rapidjson::SizeType(length);
}

// Text up to its first NUL, within maxLength characters.
rapidjson::SizeType TextLength(const char* text, size_t maxLength)
{
    const void* nul = std::memchr(text, 0, maxLength);
    return ClampedLength(nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : maxLength);
}

// The byte each character is escaped with after a backslash (u: four hex digits follow), 0
// for the characters that are copied unchanged.
struct JsonEscapeTable
{
    char escapes[256] = {};

    constexpr JsonEscapeTable()
    {
        for (int c = 0; c < 0x20; ++c)
            escapes[c] = 'u';
        escapes['\b'] = 'b';
        escapes['\t'] = 't';
        escapes['\n'] = 'n';
        escapes['\f'] = 'f';
        escapes['\r'] = 'r';
        escapes['"'] = '"';
        escapes['\\'] = '\\';
    }
};
constexpr JsonEscapeTable kJsonEscapes;

// The token writers below put their text straight into the output buffer. RapidJSON's printers
// format into a local buffer and copy it over one byte at a time (rereading the buffer's end
// for every byte) for any output buffer but their default one, which would need an unlabelled
// allocator.
void PutString(JsonStringBuffer& out, const char* text, rapidjson::SizeType length)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    const size_t reserved = 2 + size_t(length) * 6;
    char* const start = out.Push(reserved);
    char* p = start;
    *p++ = '"';
    for (rapidjson::SizeType i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char escape = kJsonEscapes.escapes[c];
        if (escape == 0)
        {
            *p++ = char(c);
            continue;
        }
        *p++ = '\\';
        *p++ = escape;
        if (escape == 'u')
        {
            *p++ = '0';
            *p++ = '0';
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 0xF];
        }
    }
    *p++ = '"';
    out.Pop(reserved - size_t(p - start));
}

template<size_t MaxLength, class Format>
void PutNumber(JsonStringBuffer& out, Format format)
{
    char* const start = out.Push(MaxLength);
    const char* const end = format(start);
    out.Pop(MaxLength - size_t(end - start));
}

void PutText(JsonStringBuffer& out, const char* text, size_t length)
{
    std::memcpy(out.Push(length), text, length);
}

// Zero of either sign as 0.0 (RapidJSON's conversion would keep the sign), NaN and the
// infinities as bare words, every other value through RapidJSON's Grisu2 conversion.
void PutDouble(JsonStringBuffer& out, double d)
{
    if (d == 0.0)
        PutText(out, "0.0", 3);
    else if (d != d)
        PutText(out, "NaN", 3);
    else if (d == __builtin_huge_val())
        PutText(out, "Infinity", 8);
    else if (d == -__builtin_huge_val())
        PutText(out, "-Infinity", 9);
    else
        PutNumber<25>(out, [d](char* buffer) { return rapidjson::internal::dtoa(d, buffer); });
}

void PutInt(JsonStringBuffer& out, int i)
{
    PutNumber<11>(out, [i](char* buffer) { return rapidjson::internal::i32toa(i, buffer); });
}

void PutUint(JsonStringBuffer& out, unsigned u)
{
    PutNumber<10>(out, [u](char* buffer) { return rapidjson::internal::u32toa(u, buffer); });
}

void PutInt64(JsonStringBuffer& out, int64_t i)
{
    PutNumber<21>(out, [i](char* buffer) { return rapidjson::internal::i64toa(i, buffer); });
}

void PutUint64(JsonStringBuffer& out, uint64_t u)
{
    PutNumber<20>(out, [u](char* buffer) { return rapidjson::internal::u64toa(u, buffer); });
}

// RapidJSON's printers with the token writers above; their separators, brackets, levels and
// indentation stay RapidJSON's.
class JsonCompactPrinter : public JsonCompactWriter
{
public:
    JsonCompactPrinter(JsonStringBuffer& buffer, JsonAllocator* allocator) : JsonCompactWriter(buffer, allocator, kPrinterLevelDepth) {}

    bool Int(int i) { Prefix(rapidjson::kNumberType); PutInt(*os_, i); return EndValue(true); }
    bool Uint(unsigned u) { Prefix(rapidjson::kNumberType); PutUint(*os_, u); return EndValue(true); }
    bool Int64(int64_t i) { Prefix(rapidjson::kNumberType); PutInt64(*os_, i); return EndValue(true); }
    bool Uint64(uint64_t u) { Prefix(rapidjson::kNumberType); PutUint64(*os_, u); return EndValue(true); }
    bool Double(double d) { Prefix(rapidjson::kNumberType); PutDouble(*os_, d); return EndValue(true); }
    bool String(const Ch* text, rapidjson::SizeType length, bool = false)
    {
        Prefix(rapidjson::kStringType);
        PutString(*os_, text, length);
        return EndValue(true);
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy = false) { return String(text, length, copy); }
};

class JsonIndentedPrinter : public JsonIndentedWriter
{
public:
    JsonIndentedPrinter(JsonStringBuffer& buffer, JsonAllocator* allocator) : JsonIndentedWriter(buffer, allocator, kPrinterLevelDepth)
    {
        SetIndent(' ', 4);
    }

    bool Int(int i) { PrettyPrefix(rapidjson::kNumberType); PutInt(*os_, i); return true; }
    bool Uint(unsigned u) { PrettyPrefix(rapidjson::kNumberType); PutUint(*os_, u); return true; }
    bool Int64(int64_t i) { PrettyPrefix(rapidjson::kNumberType); PutInt64(*os_, i); return true; }
    bool Uint64(uint64_t u) { PrettyPrefix(rapidjson::kNumberType); PutUint64(*os_, u); return true; }
    bool Double(double d) { PrettyPrefix(rapidjson::kNumberType); PutDouble(*os_, d); return true; }
    bool String(const Ch* text, rapidjson::SizeType length, bool = false)
    {
        PrettyPrefix(rapidjson::kStringType);
        PutString(*os_, text, length);
        return true;
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy = false) { return String(text, length, copy); }
};
} // namespace

struct JsonTransferWriter::Document
{
    JsonAllocator allocator;
    JsonDocument document;
    // The name and value that the next member or element starts from (appending moves them
    // out). The empty object is made ready long before it is read, which keeps appends free of
    // stalls on freshly written temporaries.
    JsonValue spareName;
    JsonValue spareObject;

    Document()
        : document(rapidjson::kObjectType, &allocator, kJsonParseStackCapacity, &allocator)
        , spareName("", 0, allocator)
        , spareObject(rapidjson::kObjectType)
    {
    }

    // An empty object as the last member of parent, named name. Appending leaves the spares
    // null, owning nothing, so they are built over without their destructors.
    JsonValue& AppendMember(JsonValue& parent, const char* name)
    {
        new (&spareName) JsonValue(name, ClampedLength(std::strlen(name)), allocator);
        parent.AddMember(spareName, spareObject, allocator);
        new (&spareObject) JsonValue(rapidjson::kObjectType);
        return (parent.MemberEnd() - 1)->value;
    }

    // An empty object as the last element of parent.
    JsonValue& AppendElement(JsonValue& parent)
    {
        parent.PushBack(spareObject, allocator);
        new (&spareObject) JsonValue(rapidjson::kObjectType);
        return parent[parent.Size() - 1];
    }
};

JsonTransferWriter::JsonTransferWriter(uint32_t transferFlags)
    : m_Flags(transferFlags)
    , m_MetaFlagStack(MemLabelIdentifier::TempAlloc)
    , m_OpenFields(MemLabelIdentifier::TempAlloc)
    , m_CurrentNode(nullptr)
    , m_Document(KESTU_NEW(Document, MemLabelIdentifier::TempAlloc))
{
    m_MetaFlagStack.reserve_exact(kReservedWriterStackDepth);
    m_MetaFlagStack.push_back(0);
    m_OpenFields.reserve_exact(kReservedWriterStackDepth);
    m_CurrentNode = &m_Document->document;
}

JsonTransferWriter::~JsonTransferWriter()
{
    for (const OpenField& field : m_OpenFields)
    {
        if (field.dropped)
            KESTU_DELETE(field.node, MemLabelIdentifier::TempAlloc);
    }
    KESTU_DELETE(m_Document, MemLabelIdentifier::TempAlloc);
}

// The field's node is made where it ends up, as the parent's last member or element, and
// filled there: the nodes of the open fields are always the last ones of their parents, so
// growing the innermost container never moves an open node.
bool JsonTransferWriter::BeginField(const char* name, uint32_t metaFlags)
{
    if ((metaFlags & MetaOmittable) != 0 && (m_Flags & kTransferOmitOptionalFields) != 0)
        return false;
    m_MetaFlagStack.push_back(metaFlags | m_MetaFlagStack.back());
    JsonValue& parent = *m_CurrentNode;
    OpenField& field = m_OpenFields.push_back();
    field.dropped = false;
    if (parent.IsObject())
        field.node = &m_Document->AppendMember(parent, name);
    else if (parent.IsArray())
        field.node = &m_Document->AppendElement(parent);
    else
    {
        // The parent was turned into a leaf: the field is built aside and dropped at its end.
        field.node = KESTU_NEW(JsonValue, MemLabelIdentifier::TempAlloc, rapidjson::kObjectType);
        field.dropped = true;
    }
    m_CurrentNode = field.node;
    return true;
}

void JsonTransferWriter::EndField()
{
    const bool dropped = m_OpenFields.back().dropped;
    JsonValue* node = m_OpenFields.back().node;
    m_OpenFields.pop_back();
    m_MetaFlagStack.pop_back();
    if (dropped)
    {
        // Only a transfer that turned its own node into a leaf and then added fields gets here.
        DebugStringToFile("Unexpected node type.", kLogModeError, "", 36);
        KESTU_DELETE(node, MemLabelIdentifier::TempAlloc);
    }
    m_CurrentNode = m_OpenFields.empty() ? static_cast<JsonValue*>(&m_Document->document) : m_OpenFields.back().node;
}

void JsonTransferWriter::SetArrayValue()
{
    m_CurrentNode->SetArray();
}

void JsonTransferWriter::SetStringValue(const char* text)
{
    SetJsonLeaf(*m_CurrentNode, text, ClampedLength(std::strlen(text)), m_Document->allocator);
}

void JsonTransferWriter::TransferStringData(const basic_string& text)
{
    // Borrowed text need not be terminated: look for the NUL within the size only.
    SetJsonLeaf(*m_CurrentNode, text.data(), TextLength(text.data(), text.size()), m_Document->allocator);
}

void JsonTransferWriter::TransferText(const char* text, size_t length, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    SetJsonLeaf(*m_CurrentNode, text, TextLength(text, length), m_Document->allocator);
    EndField();
}

void JsonTransferWriter::SetDoubleValue(double value)
{
    SetJsonLeaf(*m_CurrentNode, value);
}

void JsonTransferWriter::SetHexValue(const void* eightBytes)
{
    char text[16];
    BytesToHexString(eightBytes, 8, text);
    SetJsonLeaf(*m_CurrentNode, text, rapidjson::SizeType(16), m_Document->allocator);
}

void JsonTransferWriter::WriteSerializedVersion(int version)
{
    char text[256];
    FormatToBuffer(text, sizeof(text), "%d", version);
    JsonValue value(text, TextLength(text, sizeof(text)), m_Document->allocator);
    if (m_CurrentNode->IsObject())
    {
        JsonValue key("serializedVersion", m_Document->allocator);
        m_CurrentNode->AddMember(key, value, m_Document->allocator);
    }
    else if (m_CurrentNode->IsArray())
        m_CurrentNode->PushBack(value, m_Document->allocator);
    else
        DebugStringToFile("Unexpected node type.", kLogModeError, "", 36);
}

void JsonTransferWriter::OutputToString(basic_string& out, uint32_t outputFlags) const
{
    JsonAllocator allocator;
    JsonStringBuffer buffer(&allocator, kOutputBufferCapacity);
    const JsonValue& root = m_Document->document;
    if ((outputFlags & kJsonOutputIndented) != 0)
    {
        JsonIndentedPrinter printer(buffer, &allocator);
        root.Accept(printer);
    }
    else
    {
        JsonCompactPrinter printer(buffer, &allocator);
        root.Accept(printer);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
}
