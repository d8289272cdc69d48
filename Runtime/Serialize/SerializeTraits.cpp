#include "Runtime/Serialize/SerializeTraits.h"
#include <cstdio>

PPtrTypeString::PPtrTypeString(const TypeRecord* target)
{
    std::snprintf(m_Text, sizeof(m_Text), "PPtr<%s>", target != nullptr ? target->className : "Object");
}

int32_t ParsePropertyNameText(const char* text, size_t length)
{
    size_t at = 0;
    while (at < length && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    uint32_t value = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + uint32_t(text[at] - '0');
    return int32_t(negative ? 0u - value : value);
}

void SerializeTraits<PropertyName>::FormatText(int32_t id, basic_string& text)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%i", id);
    text.assign(digits, size_t(length));
}
