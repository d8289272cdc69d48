#include "Runtime/Serialize/SerializeTraits.h"
#include <cstdio>
#include "Runtime/Utilities/FormatString.h"

PPtrTypeString::PPtrTypeString(const TypeRecord* target)
{
    std::snprintf(m_Text, sizeof(m_Text), "PPtr<%s>", target != nullptr ? target->className : "Object");
}

PPtrTypeString::PPtrTypeString(const char* className)
{
    std::snprintf(m_Text, sizeof(m_Text), "PPtr<%s>", className);
}

void SerializeTraits<PropertyName>::FormatText(int32_t id, basic_string& text)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%i", id);
    text.assign(digits, size_t(length));
}

int32_t SerializeTraits<PropertyName>::ParseText(const basic_string& text)
{
    return StringToInt(basic_string_ref(text.data(), text.size()));
}
