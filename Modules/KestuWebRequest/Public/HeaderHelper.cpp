#include "Modules/KestuWebRequest/Public/HeaderHelper.h"
#include <cstring>

HeaderHelper::HeaderHelper()
    : m_Headers(MemLabelIdentifier::WebRequest)
{
}

const basic_string* HeaderHelper::Find(basic_string_ref name) const
{
    for (const HeaderPair& header : m_Headers)
    {
        if (basic_string_ref(header.name).compare(name, core::kComparisonIgnoreCase) == 0)
            return &header.value;
    }
    return nullptr;
}

void HeaderHelper::HeaderListSet(basic_string_ref name, basic_string_ref value, bool replace)
{
    for (HeaderPair& header : m_Headers)
    {
        if (basic_string_ref(header.name).compare(name, core::kComparisonIgnoreCase) != 0)
            continue;
        if (replace)
            header.value.assign(value.data(), value.size());
        else
        {
            header.value.append(",", 1);
            header.value.append(value.data(), value.size());
        }
        return;
    }
    HeaderPair& added = m_Headers.push_back();
    added.name = basic_string(name, MemLabelIdentifier::WebRequest);
    added.value = basic_string(value, MemLabelIdentifier::WebRequest);
}

bool IsValidHeaderName(basic_string_ref name)
{
    if (name.empty())
        return false;
    for (const char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || std::strchr("()<>@,;:\\\"/[]?={}", byte) != nullptr)
            return false;
    }
    return true;
}

bool IsValidHeaderValue(basic_string_ref value, bool allowComments)
{
    bool inQuotes = false;
    int commentDepth = 0;
    const size_t size = value.size();
    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(value[i]);
        if (byte == '"')
            inQuotes = !inQuotes;
        else if (byte == '\\')
        {
            // The escaped byte must be text itself: an escaped line feed or NUL would reach the
            // wire inside the header.
            if (!inQuotes || i + 1 >= size)
                return false;
            const unsigned char escaped = static_cast<unsigned char>(value[++i]);
            if (escaped < 0x20 || escaped >= 0x7F)
                return false;
        }
        else if (byte == '(' && !inQuotes)
        {
            if (!allowComments)
                return false;
            ++commentDepth;
        }
        else if (byte == ')' && !inQuotes)
        {
            if (commentDepth == 0)
                return false;
            --commentDepth;
        }
        else if (byte == '\r')
        {
            if (i + 2 >= size || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            i += 2;
        }
        else if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return !inQuotes && commentDepth == 0;
}
