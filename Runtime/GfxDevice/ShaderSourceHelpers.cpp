#include "Runtime/GfxDevice/ShaderSourceHelpers.h"
#include <algorithm>
#include <cstring>

namespace
{
bool IsShaderTextSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Finds a pattern from a cursor that only moves forward. The last answer stays right while the
// cursor has not passed it, so a run of nested conditionals scans the text once, not once per
// depth step.
class ForwardFinder
{
public:
    ForwardFinder(const basic_string& text, const char* pattern) : m_Text(text), m_Pattern(pattern) {}

    size_t Next(size_t cursor)
    {
        if (!m_Searched || (m_Found != basic_string::npos && m_Found < cursor))
        {
            m_Found = m_Text.find(m_Pattern, cursor);
            m_Searched = true;
        }
        return m_Found;
    }

private:
    const basic_string& m_Text;
    const char* m_Pattern;
    size_t m_Found = basic_string::npos;
    bool m_Searched = false;
};

constexpr size_t kEndifSkip = 7; // "#endif" and the character after it
}

basic_string ExtractIfdefSection(const char* name, const basic_string& source, basic_string* rest)
{
    basic_string key("#ifdef ", MemLabelIdentifier::String);
    key.append(name);
    basic_string result(MemLabelIdentifier::String);
    if (rest != nullptr)
        rest->resize(0);

    ForwardFinder endifs(source, "#endif");
    ForwardFinder ifs(source, "#if");
    const char* text = source.data();
    size_t previousEndif = basic_string::npos;
    bool extracted = false;
    size_t from = 0;
    for (;;)
    {
        const size_t found = source.find(key, from);
        if (found == basic_string::npos)
            break;
        const size_t start = found + key.size();
        if (start >= source.size() || !IsShaderTextSpace(text[start]))
        {
            from = start;
            continue;
        }
        size_t depth = 1;
        size_t cursor = start;
        size_t end = basic_string::npos;
        while (depth > 0)
        {
            end = endifs.Next(cursor);
            if (end == basic_string::npos)
                break;
            const size_t nested = ifs.Next(cursor);
            if (nested != basic_string::npos && nested < end)
            {
                ++depth;
                cursor = nested + 1;
            }
            else
            {
                --depth;
                cursor = end + 1;
            }
        }
        if (depth > 0)
            break;
        result.append(text + start, end - start);
        if (rest != nullptr)
        {
            const size_t restFrom = extracted ? previousEndif + kEndifSkip : 0;
            if (found > restFrom)
                rest->append(text + restFrom, found - restFrom);
        }
        extracted = true;
        previousEndif = end;
        from = cursor;
    }

    if (rest != nullptr)
    {
        if (!extracted)
            rest->assign(source);
        else if (source.size() > previousEndif + kEndifSkip)
            rest->append(text + previousEndif + kEndifSkip, source.size() - (previousEndif + kEndifSkip));
    }
    return result;
}

bool IsArrayUniformName(const char* name, size_t length, int32_t arraySize, bool* endsInZeroIndex)
{
    const bool endsInZero = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsInZeroIndex != nullptr)
        *endsInZeroIndex = endsInZero;
    return endsInZero || arraySize > 1;
}

namespace
{
void SetStructNameError(basic_string* error, const char* before, const char* name, const char* after)
{
    if (error == nullptr)
        return;
    error->assign(before);
    error->append(name);
    error->append(after);
}
}

bool ParseStructArrayParameterName(const char* name, basic_string* structName, basic_string* memberName, int32_t* index,
                                   basic_string* error)
{
    const char* close = std::strstr(name, "].");
    if (close != nullptr)
    {
        if (std::strstr(close + 1, "].") != nullptr)
        {
            SetStructNameError(error, "struct parameter '", name, "' has nested arrays");
            return true;
        }
        const char* open = std::strchr(name, '[');
        const char* digits = open != nullptr && open < close ? open + 1 : close;
        // Leading decimal digits, held below 2^31 so that a long run cannot overflow.
        int64_t value = 0;
        for (const char* c = digits; c < close && *c >= '0' && *c <= '9'; ++c)
            value = std::min<int64_t>(value * 10 + (*c - '0'), INT32_MAX);
        if (index != nullptr)
            *index = int32_t(value);
        const bool exactlyZero = close - digits == 1 && digits[0] == '0';
        if (value == 0 && !exactlyZero)
        {
            SetStructNameError(error, "array index of struct parameter '", name, "' cannot be recognized");
            return true;
        }
        if (structName != nullptr)
            structName->assign(name, size_t((open != nullptr && open < close ? open : close) - name));
        if (memberName != nullptr)
            memberName->assign(close + 2);
        return true;
    }
    const char* array = std::strstr(name, "Array.");
    if (array == nullptr)
        return false;
    if (structName != nullptr)
        structName->assign(name, size_t(array - name) + 5);
    if (memberName != nullptr)
        memberName->assign(array + 6);
    if (index != nullptr)
        *index = 0;
    return true;
}
