#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The text's first size, enough for most texts; it grows by doubling.
constexpr size_t kOutputBufferCapacity = 1024;
// Member names up to this length are copied without measuring them first.
constexpr size_t kShortNameLength = 64;
// Spaces per level of indented text.
constexpr size_t kIndentWidth = 4;
// The longest number forms: a double's shortest form, a 64-bit integer with its sign.
constexpr size_t kMaxDoubleLength = 25;
constexpr size_t kMaxIntegerLength = 21;

// RapidJSON sizes are 32-bit.
size_t ClampedLength(size_t length)
{
    return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length;
}

// Text up to its first NUL, within maxLength characters.
size_t TextLength(const char* text, size_t maxLength)
{
    const void* nul = std::memchr(text, 0, maxLength);
    return ClampedLength(nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : maxLength);
}

// The most a string of length bytes takes quoted and escaped.
size_t QuotedLength(size_t length)
{
    return 2 + length * 6;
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

// The token writers put their text at p and return its end; the caller reserved the room.
inline char* PutEscaped(char* p, unsigned char c)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    const char escape = kJsonEscapes.escapes[c];
    if (escape == 0)
    {
        *p++ = char(c);
        return p;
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
    return p;
}

char* PutString(char* p, const char* text, size_t length)
{
    *p++ = '"';
    for (size_t i = 0; i < length; ++i)
        p = PutEscaped(p, static_cast<unsigned char>(text[i]));
    *p++ = '"';
    return p;
}

char* PutText(char* p, const char* text, size_t length)
{
    std::memcpy(p, text, length);
    return p + length;
}

// Zero of either sign as 0.0 (RapidJSON's conversion would keep the sign), NaN and the
// infinities as bare words, every other value through RapidJSON's Grisu2 conversion.
char* PutDouble(char* p, double d)
{
    if (d == 0.0)
        return PutText(p, "0.0", 3);
    if (d != d)
        return PutText(p, "NaN", 3);
    if (d == __builtin_huge_val())
        return PutText(p, "Infinity", 8);
    if (d == -__builtin_huge_val())
        return PutText(p, "-Infinity", 9);
    return rapidjson::internal::dtoa(d, p);
}

char* PutIndent(char* p, size_t depth)
{
    std::memset(p, ' ', depth * kIndentWidth);
    return p + depth * kIndentWidth;
}
} // namespace

JsonTransferWriter::JsonTransferWriter(uint32_t transferFlags, uint32_t outputFlags)
    : m_Flags(transferFlags)
    , m_Indented((outputFlags & kJsonOutputIndented) != 0)
    , m_Text(static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, kOutputBufferCapacity)))
    , m_TextSize(1)
    , m_TextCapacity(kOutputBufferCapacity)
    , m_Fields(m_InlineFields)
    , m_Depth(0)
    , m_FieldCapacity(kInlineFieldDepth)
{
    PushField(OpenField{0, 0, 0, 0, kObjectNode, false});
    m_Text[0] = '{';
}

JsonTransferWriter::~JsonTransferWriter()
{
    KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Text);
    if (m_Fields != m_InlineFields)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Fields);
}

void JsonTransferWriter::GrowFields()
{
    const size_t capacity = m_FieldCapacity * 2;
    OpenField* fields = static_cast<OpenField*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, capacity * sizeof(OpenField)));
    std::memcpy(fields, m_Fields, m_Depth * sizeof(OpenField));
    if (m_Fields != m_InlineFields)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Fields);
    m_Fields = fields;
    m_FieldCapacity = capacity;
}

void JsonTransferWriter::GrowText(size_t maxLength)
{
    size_t capacity = m_TextCapacity * 2;
    if (capacity < m_TextSize + maxLength)
        capacity = m_TextSize + maxLength;
    m_Text = static_cast<char*>(KESTU_REALLOC(MemLabelIdentifier::TempAlloc, m_Text, capacity));
    m_TextCapacity = capacity;
}

inline char* JsonTransferWriter::PutSeparator(char* p, OpenField& parent) const
{
    if (parent.childCount++ != 0)
        *p++ = ',';
    if (m_Indented)
    {
        *p++ = '\n';
        p = PutIndent(p, m_Depth);
    }
    return p;
}

inline char* JsonTransferWriter::PutClosing(char* p, const OpenField& field, size_t depth) const
{
    if (field.form == kLeafNode)
        return p;
    if (m_Indented && field.childCount != 0)
    {
        *p++ = '\n';
        p = PutIndent(p, depth);
    }
    *p++ = field.form == kObjectNode ? '}' : ']';
    return p;
}

inline char* JsonTransferWriter::BeginLeaf(size_t maxLength)
{
    OpenField& node = m_Fields[m_Depth - 1];
    m_TextSize = node.valueStart;
    node.form = kLeafNode;
    node.childCount = 0;
    return Reserve(maxLength);
}

// Names longer than the short ones or with characters to escape, in compact text.
char* JsonTransferWriter::PutLongName(const char* name, bool first)
{
    const size_t nameLength = ClampedLength(std::strlen(name));
    char* p = Reserve(QuotedLength(nameLength) + 2);
    if (!first)
        *p++ = ',';
    return PutString(p, name, nameLength);
}

// The separator, indentation and name of any other field, up to its value.
char* JsonTransferWriter::PutFieldPrefix(const char* name, OpenField& parent)
{
    if (parent.form == kLeafNode)
        return Reserve(1);
    const size_t nameLength = parent.form == kObjectNode ? ClampedLength(std::strlen(name)) : 0;
    char* p = Reserve(2 + m_Depth * kIndentWidth + QuotedLength(nameLength) + 3);
    p = PutSeparator(p, parent);
    if (parent.form == kObjectNode)
    {
        p = PutString(p, name, nameLength);
        *p++ = ':';
        if (m_Indented)
            *p++ = ' ';
    }
    return p;
}

// Every value is written as an empty object's "{" first and cut back when it turns out to be a
// leaf or an array: the forms are decided by what is written into them, as fields come.
inline bool JsonTransferWriter::OpenNextField(const char* name, uint32_t metaFlags)
{
    if ((metaFlags & MetaOmittable) != 0 && (m_Flags & kTransferOmitOptionalFields) != 0)
        return false;
    OpenField& parent = m_Fields[m_Depth - 1];
    const uint32_t inherited = metaFlags | parent.metaFlags;
    const size_t fieldStart = m_TextSize;
    const bool dropped = parent.form == kLeafNode;
    char* p;
    if (parent.form == kObjectNode && !m_Indented)
    {
        // The usual case: a member of compact text with a short plain name, copied as it is
        // read.
        const bool first = parent.childCount++ == 0;
        p = Reserve(kShortNameLength + 4);
        if (!first)
            *p++ = ',';
        *p++ = '"';
        size_t i = 0;
        while (i < kShortNameLength && name[i] != 0 && kJsonEscapes.escapes[static_cast<unsigned char>(name[i])] == 0)
            *p++ = name[i++];
        if (name[i] != 0)
            p = PutLongName(name, first);
        else
            *p++ = '"';
        *p++ = ':';
    }
    else
        p = PutFieldPrefix(name, parent);
    const size_t valueStart = size_t(p - m_Text);
    *p++ = '{';
    Commit(p);
    PushField(OpenField{inherited, 0, fieldStart, valueStart, kObjectNode, dropped});
    return true;
}

inline void JsonTransferWriter::CloseField()
{
    if (m_Fields[m_Depth - 1].form == kLeafNode && !m_Fields[m_Depth - 1].dropped)
    {
        --m_Depth;
        return;
    }
    const OpenField field = m_Fields[m_Depth - 1];
    --m_Depth;
    if (field.dropped)
    {
        // Only a transfer that turned its own node into a leaf and then added fields gets here.
        DebugStringToFile("Unexpected node type.", kLogModeError, "", 36);
        m_TextSize = field.fieldStart;
        return;
    }
    const size_t depth = m_Depth;
    char* p = Reserve(2 + depth * kIndentWidth);
    Commit(PutClosing(p, field, depth));
}

bool JsonTransferWriter::BeginField(const char* name, uint32_t metaFlags)
{
    return OpenNextField(name, metaFlags);
}

void JsonTransferWriter::EndField()
{
    CloseField();
}

void JsonTransferWriter::SetArrayValue()
{
    OpenField& node = m_Fields[m_Depth - 1];
    m_TextSize = node.valueStart;
    node.form = kArrayNode;
    node.childCount = 0;
    *Reserve(1) = '[';
    ++m_TextSize;
}

inline void JsonTransferWriter::SetTextValue(const char* text, size_t length)
{
    Commit(PutString(BeginLeaf(QuotedLength(length)), text, length));
}

void JsonTransferWriter::SetStringValue(const char* text)
{
    SetTextValue(text, ClampedLength(std::strlen(text)));
}

void JsonTransferWriter::TransferStringData(const basic_string& text)
{
    // Borrowed text need not be terminated: look for the NUL within the size only.
    SetTextValue(text.data(), TextLength(text.data(), text.size()));
}

void JsonTransferWriter::TransferText(const char* text, size_t length, const char* name, uint32_t metaFlags)
{
    if (!OpenNextField(name, metaFlags))
        return;
    SetTextValue(text, TextLength(text, length));
    CloseField();
}

// ASCII text, the usual case, is escaped straight from the UTF-16 units; other text is converted
// to UTF-8 first. Either way the text ends at its first NUL.
void JsonTransferWriter::TransferUTF16Text(const uint16_t* text, size_t length, const char* name, uint32_t metaFlags)
{
    if (!OpenNextField(name, metaFlags))
        return;
    char* p = BeginLeaf(QuotedLength(length));
    *p++ = '"';
    size_t i = 0;
    for (; i < length && text[i] < 0x80 && text[i] != 0; ++i)
        p = PutEscaped(p, static_cast<unsigned char>(text[i]));
    if (i == length || text[i] == 0)
    {
        *p++ = '"';
        Commit(p);
    }
    else
    {
        KESTU_ALLOC_TEMP(utf8, char, 4 * length + 1);
        size_t count = 0;
        ConvertUTF16ToUTF8(text, length, utf8, count);
        SetTextValue(utf8, TextLength(utf8, count));
    }
    CloseField();
}

void JsonTransferWriter::SetDoubleValue(double value)
{
    Commit(PutDouble(BeginLeaf(kMaxDoubleLength), value));
}

void JsonTransferWriter::SetBoolValue(bool value)
{
    Commit(value ? PutText(BeginLeaf(5), "true", 4) : PutText(BeginLeaf(5), "false", 5));
}

void JsonTransferWriter::SetIntValue(int64_t value)
{
    char* p = BeginLeaf(kMaxIntegerLength);
    Commit(value == int64_t(int32_t(value)) ? rapidjson::internal::i32toa(int32_t(value), p) : rapidjson::internal::i64toa(value, p));
}

void JsonTransferWriter::SetUIntValue(uint64_t value)
{
    char* p = BeginLeaf(kMaxIntegerLength);
    Commit(value <= 0xFFFFFFFFu ? rapidjson::internal::u32toa(uint32_t(value), p) : rapidjson::internal::u64toa(value, p));
}

void JsonTransferWriter::SetHexValue(const void* eightBytes)
{
    char text[16];
    BytesToHexString(eightBytes, 8, text);
    SetTextValue(text, sizeof(text));
}

void JsonTransferWriter::WriteSerializedVersion(int version)
{
    OpenField& node = m_Fields[m_Depth - 1];
    if (node.form == kLeafNode)
    {
        DebugStringToFile("Unexpected node type.", kLogModeError, "", 36);
        return;
    }
    char text[256];
    FormatToBuffer(text, sizeof(text), "%d", version);
    const size_t length = TextLength(text, sizeof(text));
    static const char kName[] = "serializedVersion";
    char* p = Reserve(2 + m_Depth * kIndentWidth + QuotedLength(sizeof(kName) - 1) + 2 + QuotedLength(length));
    p = PutSeparator(p, node);
    if (node.form == kObjectNode)
    {
        p = PutString(p, kName, sizeof(kName) - 1);
        *p++ = ':';
        if (m_Indented)
            *p++ = ' ';
    }
    Commit(PutString(p, text, length));
}

void JsonTransferWriter::OutputToString(basic_string& out) const
{
    // Fields still open are closed in the copy; an open field with no place in the text is left
    // out with everything inside it.
    size_t end = m_TextSize;
    size_t closed = m_Depth;
    for (size_t i = 0; i < m_Depth; ++i)
    {
        if (m_Fields[i].dropped)
        {
            end = m_Fields[i].fieldStart;
            closed = i;
            break;
        }
    }
    size_t length = end;
    for (size_t depth = closed; depth-- > 0;)
    {
        const OpenField& field = m_Fields[depth];
        if (field.form != kLeafNode)
            length += 1 + (m_Indented && field.childCount != 0 ? 1 + depth * kIndentWidth : 0);
    }
    out.resize(length);
    char* p = out.begin();
    std::memcpy(p, m_Text, end);
    p += end;
    for (size_t depth = closed; depth-- > 0;)
        p = PutClosing(p, m_Fields[depth], depth);
}
