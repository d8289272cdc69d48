#include "Runtime/Utilities/UTF16String.h"
#include <climits>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

UTF16String::UTF16String(const char* utf8, MemLabelId label)
    : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
    if (utf8 != nullptr)
        ConvertFrom(utf8, strlen(utf8));
}

UTF16String::UTF16String(const UTF16String& other)
    : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(other.m_Label)
{
    CopyFrom(other);
}

UTF16String::UTF16String(const UTF16String& other, MemLabelId label)
    : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
    CopyFrom(other);
}

UTF16String::~UTF16String()
{
    Free();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (&other == this)
        return *this; // freeing first would lose the text being copied
    Free();
    CopyFrom(other);
    return *this;
}

void UTF16String::Assign(const char* utf8, size_t length)
{
    // The source may be this string's own text only through a caller's mistake; converting
    // into a fresh buffer before freeing keeps that safe too.
    uint16_t* oldText = m_Owns ? m_Text : nullptr;
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
    if (utf8 != nullptr)
        ConvertFrom(utf8, length);
    if (oldText != nullptr)
        KESTU_FREE(m_Label, oldText);
}

void UTF16String::Free()
{
    if (m_Owns)
        KESTU_FREE(m_Label, m_Text);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::ConvertFrom(const char* utf8, size_t length)
{
    if (length == 0)
        return;
    // The length is kept in 32 bits; one UTF-8 byte never yields more than one UTF-16 unit.
    if (length > size_t(INT_MAX))
    {
        ErrorStringMsg("UTF16String: text of %zu bytes is too long", length);
        return;
    }
    uint16_t* text = static_cast<uint16_t*>(KESTU_MALLOC_ALIGNED(m_Label, length * sizeof(uint16_t), 16));
    m_Length = int32_t(ConvertUTF8toUTF16(utf8, length, text));
    m_Text = text;
    m_Owns = true;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.m_Length <= 0 || other.m_Text == nullptr)
        return;
    const size_t bytes = size_t(other.m_Length) * sizeof(uint16_t);
    uint16_t* text = static_cast<uint16_t*>(KESTU_MALLOC_ALIGNED(m_Label, bytes, 16));
    memcpy(text, other.m_Text, bytes);
    m_Text = text;
    m_Length = other.m_Length;
    m_Owns = true;
}
