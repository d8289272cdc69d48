#include "Modules/JSONSerialize/JsonTransferReader.h"
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
constexpr size_t kReservedStackDepth = 64;
constexpr unsigned kJsonParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNanAndInfFlag;

// Passes the parser's events to the document and refuses nesting deeper than the limit. The
// parser descends once per level, and only after StartObject or StartArray agreed, so its
// recursion ends at the limit too.
class DepthLimitedHandler
{
public:
    typedef char Ch;

    explicit DepthLimitedHandler(JsonDocument& document) : m_Document(document), m_Depth(0) {}

    bool Null() { return m_Document.Null(); }
    bool Bool(bool b) { return m_Document.Bool(b); }
    bool Int(int i) { return m_Document.Int(i); }
    bool Uint(unsigned u) { return m_Document.Uint(u); }
    bool Int64(int64_t i) { return m_Document.Int64(i); }
    bool Uint64(uint64_t u) { return m_Document.Uint64(u); }
    bool Double(double d) { return m_Document.Double(d); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Document.RawNumber(text, length, copy); }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool StartObject() { return ++m_Depth <= kJsonMaxNestingDepth && m_Document.StartObject(); }
    bool EndObject(rapidjson::SizeType memberCount)
    {
        --m_Depth;
        return m_Document.EndObject(memberCount);
    }
    bool StartArray() { return ++m_Depth <= kJsonMaxNestingDepth && m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount)
    {
        --m_Depth;
        return m_Document.EndArray(elementCount);
    }

private:
    JsonDocument& m_Document;
    int m_Depth;
};

// Runs the parse as the document's event source; the document keeps the root on success and
// discards every partial value on failure.
struct InsituParse
{
    char* text;
    JsonAllocator* allocator;
    rapidjson::ParseErrorCode error;
    size_t errorOffset;

    bool operator()(JsonDocument& document)
    {
        rapidjson::GenericInsituStringStream<rapidjson::UTF8<char> > stream(text);
        rapidjson::GenericReader<rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> reader(allocator);
        DepthLimitedHandler handler(document);
        const rapidjson::ParseResult result = reader.Parse<kJsonParseFlags>(stream, handler);
        error = result.Code();
        errorOffset = result.Offset();
        return error == rapidjson::kParseErrorNone;
    }
};

const char* const kParseErrorTexts[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};
} // namespace

int ParseJsonInPlace(char* text, JsonDocument& document, JsonAllocator& allocator, size_t* errorOffset)
{
    InsituParse parse = {text, &allocator, rapidjson::kParseErrorNone, 0};
    document.Populate(parse);
    if (errorOffset != nullptr)
        *errorOffset = parse.errorOffset;
    return int(parse.error);
}

const char* GetJsonParseErrorText(int code)
{
    if (code < 0 || code >= int(sizeof(kParseErrorTexts) / sizeof(kParseErrorTexts[0])))
        return "Unknown error.";
    return kParseErrorTexts[code];
}

struct JsonTransferReader::Document
{
    JsonAllocator allocator;
    JsonDocument document;
    int parseError;

    Document() : document(&allocator, kJsonParseStackCapacity, &allocator), parseError(0) {}
};

JsonTransferReader::JsonTransferReader(char* text, uint32_t transferFlags, size_t length)
    : m_Flags(transferFlags)
    , m_CurrentTypeName(nullptr)
    , m_DidReadLastProperty(false)
    , m_CurrentNode(nullptr)
    , m_VersionStack(MemLabelIdentifier::TempAlloc)
    , m_RenameRegistry(nullptr)
    , m_Document(KESTU_NEW(Document, MemLabelIdentifier::TempAlloc))
{
    m_VersionStack.reserve_exact(kReservedStackDepth);
    m_VersionStack.push_back(VersionEntry{-1, 0});

    if (text != nullptr)
    {
        // Looked for before the parse, which writes NULs of its own into the text.
        const bool embeddedNul = length != kJsonTextUpToNul && std::memchr(text, 0, length) != nullptr;
        int error = ParseJsonInPlace(text, m_Document->document, m_Document->allocator, nullptr);
        if (error == rapidjson::kParseErrorNone && embeddedNul)
            error = rapidjson::kParseErrorDocumentRootNotSingular;
        m_Document->parseError = error;
    }
    else
        m_Document->parseError = int(rapidjson::kParseErrorDocumentEmpty);
    m_CurrentNode = &m_Document->document;
}

JsonTransferReader::~JsonTransferReader()
{
    KESTU_DELETE(m_Document, MemLabelIdentifier::TempAlloc);
}

int JsonTransferReader::GetParseErrorCode() const
{
    return m_Document->parseError;
}

bool JsonTransferReader::IsRootObject() const
{
    return m_Document->document.IsObject();
}

const JsonValue* JsonTransferReader::FindChildNode(const JsonValue* node, const char* fieldName)
{
    if (node == nullptr || !node->IsObject())
        return nullptr;
    const size_t length = std::strlen(fieldName);
    for (JsonValue::ConstMemberIterator it = node->MemberBegin(), end = node->MemberEnd(); it != end; ++it)
    {
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), fieldName, length) == 0)
            return &it->value;
    }
    return nullptr;
}

const JsonValue* JsonTransferReader::GetChildNode(const char* typeName, const JsonValue* node, const char* fieldName) const
{
    if (const JsonValue* child = FindChildNode(node, fieldName))
        return child;
    if (typeName == nullptr)
        return nullptr;
    const FieldRenameRegistry* registries[] = {m_RenameRegistry, &GetFieldRenameRegistry()};
    for (const FieldRenameRegistry* registry : registries)
    {
        const FieldRenameRegistry::OldNames* oldNames = FieldRenameRegistry::Find(registry, typeName, fieldName);
        if (oldNames == nullptr)
            continue;
        for (const char* oldName : *oldNames)
        {
            if (const JsonValue* child = FindChildNode(node, oldName))
                return child;
        }
    }
    return nullptr;
}

const JsonValue* JsonTransferReader::BeginField(const char* name, uint32_t metaFlags)
{
    m_DidReadLastProperty = false;
    if ((metaFlags & MetaOmittable) != 0 && (m_Flags & kTransferOmitOptionalFields) != 0)
        return nullptr;
    if (m_CurrentNode == nullptr || !m_CurrentNode->IsObject())
        return nullptr;
    const JsonValue* child = GetChildNode(m_CurrentTypeName, m_CurrentNode, name);
    if (child != nullptr)
        m_VersionStack.push_back(VersionEntry{-1, metaFlags | m_VersionStack.back().metaFlags});
    return child;
}

void JsonTransferReader::EndField()
{
    m_VersionStack.pop_back();
    m_DidReadLastProperty = true;
}

JsonTransferReader::ArrayNodeKind JsonTransferReader::ExamineArrayNode(size_t& count) const
{
    if (m_CurrentNode->IsNull())
        return kArrayNodeNull;
    if (m_CurrentNode->IsArray())
    {
        count = m_CurrentNode->Size();
        return kArrayNodeElements;
    }
    DebugStringToFile("Unexpected node type.", kLogModeError, "", 322);
    return kArrayNodeInvalid;
}

const JsonValue* JsonTransferReader::GetArrayElement(const JsonValue* array, size_t index)
{
    return &(*array)[rapidjson::SizeType(index)];
}

int32_t JsonTransferReader::GetSerializedVersion()
{
    VersionEntry& top = m_VersionStack.back();
    if (top.version != -1)
        return top.version;
    int32_t version = 1;
    if (const JsonValue* member = FindChildNode(m_CurrentNode, "serializedVersion"))
    {
        if (member->IsInt())
            version = member->GetInt();
        else if (member->IsUint64())
            version = int32_t(uint32_t(member->GetUint64()));
        else if (member->IsInt64())
            version = int32_t(uint32_t(uint64_t(member->GetInt64())));
        else if (member->IsNumber())
        {
            // Truncated toward zero into 0 .. 4294967295; negative values and NaN give 0.
            const double value = member->GetDouble();
            version = !(value > 0.0) ? 0 : (value >= 4294967296.0 ? -1 : int32_t(uint32_t(value)));
        }
        else if (member->IsString())
            version = StringToInt(basic_string_ref(member->GetString(), member->GetStringLength()));
        else
            version = 0;
    }
    top.version = version;
    return version;
}

JsonTransferReader* CreateJsonTransferReader(char* text, basic_string& error, uint32_t transferFlags, size_t length)
{
    JsonTransferReader* reader = KESTU_NEW(JsonTransferReader, MemLabelIdentifier::TempAlloc, text, transferFlags | kTransferObjectCopy, length);
    if (const int code = reader->GetParseErrorCode())
    {
        KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
        const basic_string message = FormatString("JSON parse error: %s", GetJsonParseErrorText(code));
        error.assign(message.data(), message.size());
        return nullptr;
    }
    if (!reader->IsRootObject())
    {
        KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
        static const char kNotObject[] = "JSON must represent an object type.";
        error.assign(kNotObject, sizeof(kNotObject) - 1);
        return nullptr;
    }
    return reader;
}
