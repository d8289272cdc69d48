#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
// Room for the usual depth of nesting, so that ordinary documents never regrow the stacks.
constexpr size_t kReservedStackDepth = 64;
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

// Passes the document to a printer, writing the doubles that the printer's own conversion
// would get wrong: zero of either sign as 0.0 (it would keep the sign), NaN and the
// infinities as bare words.
template<class Printer>
class JsonPrintHandler
{
public:
    typedef char Ch;

    explicit JsonPrintHandler(Printer& printer) : m_Printer(printer) {}

    bool Null() { return m_Printer.Null(); }
    bool Bool(bool b) { return m_Printer.Bool(b); }
    bool Int(int i) { return m_Printer.Int(i); }
    bool Uint(unsigned u) { return m_Printer.Uint(u); }
    bool Int64(int64_t i) { return m_Printer.Int64(i); }
    bool Uint64(uint64_t u) { return m_Printer.Uint64(u); }
    bool Double(double d)
    {
        if (d == 0.0)
            return m_Printer.RawValue("0.0", 3, rapidjson::kNumberType);
        if (d != d)
            return m_Printer.RawValue("NaN", 3, rapidjson::kNumberType);
        if (d == __builtin_huge_val())
            return m_Printer.RawValue("Infinity", 8, rapidjson::kNumberType);
        if (d == -__builtin_huge_val())
            return m_Printer.RawValue("-Infinity", 9, rapidjson::kNumberType);
        return m_Printer.Double(d);
    }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Printer.RawNumber(text, length, copy); }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Printer.String(text, length, copy); }
    bool StartObject() { return m_Printer.StartObject(); }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Printer.Key(text, length, copy); }
    bool EndObject(rapidjson::SizeType memberCount) { return m_Printer.EndObject(memberCount); }
    bool StartArray() { return m_Printer.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount) { return m_Printer.EndArray(elementCount); }

private:
    Printer& m_Printer;
};
} // namespace

struct JsonTransferWriter::Document
{
    JsonAllocator allocator;
    JsonDocument document;
    // The name and value that the next member starts from (appending moves them out). They
    // are made ready long before they are read, which keeps member appends free of stalls on
    // freshly written temporaries.
    JsonValue spareName;
    JsonValue spareObject;

    Document()
        : document(rapidjson::kObjectType, &allocator, kJsonParseStackCapacity, &allocator)
        , spareName("", 0, allocator)
        , spareObject(rapidjson::kObjectType)
    {
    }

    // An empty object as the last member of parent, named name.
    JsonValue& AppendMember(JsonValue& parent, const char* name)
    {
        parent.AddMember(spareName, spareObject, allocator);
        JsonValue::Member& member = *(parent.MemberEnd() - 1);
        member.name.SetString(name, ClampedLength(std::strlen(name)), allocator);
        spareName.SetString("", 0, allocator);
        spareObject.SetObject();
        return member.value;
    }

    // An empty object as the last element of parent.
    JsonValue& AppendElement(JsonValue& parent)
    {
        parent.PushBack(spareObject, allocator);
        spareObject.SetObject();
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
    m_MetaFlagStack.reserve_exact(kReservedStackDepth);
    m_MetaFlagStack.push_back(0);
    m_OpenFields.reserve_exact(kReservedStackDepth);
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
    m_CurrentNode->SetString(text, ClampedLength(std::strlen(text)), m_Document->allocator);
}

void JsonTransferWriter::TransferStringData(const basic_string& text)
{
    // Borrowed text need not be terminated: look for the NUL within the size only.
    m_CurrentNode->SetString(text.data(), TextLength(text.data(), text.size()), m_Document->allocator);
}

void JsonTransferWriter::SetDoubleValue(double value)
{
    m_CurrentNode->SetDouble(value);
}

void JsonTransferWriter::SetHexValue(const void* eightBytes)
{
    char text[16];
    BytesToHexString(eightBytes, 8, text);
    m_CurrentNode->SetString(text, 16, m_Document->allocator);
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
        JsonIndentedWriter writer(buffer, &allocator, kPrinterLevelDepth);
        writer.SetIndent(' ', 4);
        JsonPrintHandler<JsonIndentedWriter> handler(writer);
        root.Accept(handler);
    }
    else
    {
        JsonCompactWriter writer(buffer, &allocator, kPrinterLevelDepth);
        JsonPrintHandler<JsonCompactWriter> handler(writer);
        root.Accept(handler);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
}
