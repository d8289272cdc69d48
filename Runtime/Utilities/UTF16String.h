// A UTF-16 text that either owns its code units (converted or copied here, freed with its
// label) or borrows them from text it must not free.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class UTF16String
{
public:
    // Converts UTF-8; an empty text gives a null text of length 0 that owns nothing.
    explicit UTF16String(const char* utf8, MemLabelId label = MemLabelIdentifier::UTF16String);
    UTF16String(const UTF16String& other);
    UTF16String(const UTF16String& other, MemLabelId label);
    ~UTF16String();

    // Both free an owned text first; the label stays this string's.
    UTF16String& operator=(const UTF16String& other);
    void Assign(const char* utf8, size_t length);

    const uint16_t* GetText() const { return m_Text; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsText() const { return m_Owns; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    void Free();
    void ConvertFrom(const char* utf8, size_t length);
    void CopyFrom(const UTF16String& other);

    uint16_t* m_Text;
    int32_t m_Length;
    bool m_Owns;
    MemLabelId m_Label;
};
