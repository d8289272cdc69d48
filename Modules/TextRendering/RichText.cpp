#include "Modules/TextRendering/RichText.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FormatString.h"

namespace TextRendering
{
namespace
{
// Tags and quad attributes share one table; the order gives the format bits.
const char* const kNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
constexpr int32_t kNameCount = 10;
constexpr int32_t kQuadName = 5;
constexpr int32_t kOpeningFlags[] = {1, 2, 4, 8, 16, 32};
constexpr int32_t kClosingFlags[] = {0x8001, 0x8002, 0x8004, 0x8008, 0x8010, 0x8020};

class Parser
{
public:
    Parser(const uint16_t* text, int32_t length) : m_Text(text), m_Length(length) {}

    char At(int32_t p) const
    {
        const char c = char(m_Text[p] & 0xFF);
        return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }

    // Whether the name stands at p, lower-case, without running past the end.
    bool NameAt(int32_t p, const char* name) const
    {
        const int32_t size = int32_t(strlen(name));
        if (p < 0 || p + size > m_Length)
            return false;
        for (int32_t i = 0; i < size; ++i)
        {
            if (At(p + i) != name[i])
                return false;
        }
        return true;
    }

    // The index of the tag's name at p (a '<'), or -1; p then stands after the name.
    int32_t ParseTagName(int32_t& p, bool& closing) const
    {
        if (p >= m_Length - 1 || m_Text[p] != '<')
            return -1;
        int32_t q = p + 1;
        closing = m_Text[q] == '/';
        if (closing)
            ++q;
        for (int32_t n = 0; n < kNameCount; ++n)
        {
            if (!NameAt(q, kNames[n]))
                continue;
            const int32_t after = q + int32_t(strlen(kNames[n]));
            if (after >= m_Length)
                continue;
            const uint16_t c = m_Text[after];
            if ((c == '=' && !closing) || (c == ' ' && n == kQuadName) || c == '>')
            {
                p = after;
                return n;
            }
        }
        return -1;
    }

    // The value after an '=' at p, up to a '>' (or a space), which stays unread.
    basic_string ParseValue(int32_t& p, bool stopAtSpace) const
    {
        basic_string value(MemLabelIdentifier::TempAlloc);
        if (p >= m_Length || m_Text[p] != '=')
            return value;
        ++p;
        while (p < m_Length && m_Text[p] != '>' && !(stopAtSpace && m_Text[p] == ' '))
            value.push_back(char(m_Text[p++] & 0xFF));
        const size_t size = value.size();
        if (size > 2 && value[0] == value[size - 1] && (value[0] == '\'' || value[0] == '"'))
            value = basic_string(value.c_str() + 1, size - 2, MemLabelIdentifier::TempAlloc);
        return value;
    }

    // The first name of the table at p followed by '='; p then stands on the '='.
    int32_t ParseAttributeName(int32_t& p) const
    {
        for (int32_t n = 0; n < kNameCount; ++n)
        {
            const int32_t after = p + int32_t(strlen(kNames[n]));
            if (NameAt(p, kNames[n]) && after < m_Length && m_Text[after] == '=')
            {
                p = after;
                return n;
            }
        }
        return -1;
    }

    static ColorRGBA32 Color(const basic_string& value)
    {
        ColorRGBA32 color(255, 255, 255, 255);
        if (!ParseHtmlColor(value, color))
            color = ColorRGBA32(255, 255, 255, 255);
        return color;
    }

    static int32_t Integer(const basic_string& value) { return StringToInt(basic_string_ref(value.c_str(), value.size())); }

    static float Float(const basic_string& value)
    {
        float result = 0.0f;
        if (sscanf(value.c_str(), "%f", &result) != 1)
            result = 0.0f;
        return result;
    }

    void ParseQuadAttributes(int32_t& p, FormatChange& change) const
    {
        while (p < m_Length && m_Text[p] != '>')
        {
            const int32_t name = ParseAttributeName(p);
            switch (name)
            {
                case 2: change.flags |= kFormatColor; change.color = Color(ParseValue(p, true)); break;
                case 3: change.flags |= kFormatSize; change.size = Integer(ParseValue(p, true)); break;
                case 4: change.flags |= kFormatMaterial; change.material = Integer(ParseValue(p, true)); break;
                case 6: change.quadRect.x = Float(ParseValue(p, true)); break;
                case 7: change.quadRect.y = Float(ParseValue(p, true)); break;
                case 8: change.quadRect.width = Float(ParseValue(p, true)); break;
                case 9: change.quadRect.height = Float(ParseValue(p, true)); break;
                case -1: ++p; break;
                default: break; // "b", "i", "quad": nothing to read; the '=' is passed over next
            }
        }
    }

private:
    const uint16_t* m_Text;
    int32_t m_Length;
};

bool Balanced(const dynamic_array<FormatChange>& changes)
{
    dynamic_array<int32_t> open(MemLabelIdentifier::TempAlloc);
    for (const FormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || open.back() != (change.flags & ~kFormatClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}
}

void ParseRichText(const uint16_t* text, int32_t length, dynamic_array<FormatChange>& changes)
{
    changes.clear();
    if (text == nullptr || length <= 0)
        return;
    const Parser parser(text, length);
    for (int32_t p = 0; p < length; ++p)
    {
        const int32_t start = p;
        bool closing = false;
        const int32_t name = parser.ParseTagName(p, closing);
        if (name < 0)
            continue;
        FormatChange change;
        change.position = start;
        change.flags = name > kQuadName ? kFormatClosing : closing ? kClosingFlags[name] : kOpeningFlags[name];
        if (!closing)
        {
            switch (name)
            {
                case 2: change.color = Parser::Color(parser.ParseValue(p, false)); break;
                case 3: change.size = Parser::Integer(parser.ParseValue(p, false)); break;
                case 4: change.material = Parser::Integer(parser.ParseValue(p, false)); break;
                case kQuadName: parser.ParseQuadAttributes(p, change); break;
                default: break;
            }
        }
        change.length = (p < length ? p : length - 1) - start + 1;
        changes.push_back(change);
        if (name == kQuadName)
        {
            // A quad ends itself.
            FormatChange end = change;
            end.flags |= kFormatClosing;
            end.length = 0;
            changes.push_back(end);
        }
    }
    if (!Balanced(changes))
        changes.clear();
}
}
