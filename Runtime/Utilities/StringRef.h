// A read-only (pointer, length) view of characters. It owns nothing: the viewed text must
// outlive it. Used for arguments and for results that point into other text.
#pragma once
#include <cstddef>
#include <cstring>

namespace core
{
// The mode of compare: bytes, or ASCII letters without regard to case.
enum StringComparisonMode : int
{
    kComparisonCaseSensitive = 0,
    kComparisonIgnoreCase = 1,
};

template<typename TChar>
class basic_string_ref
{
public:
    typedef TChar value_type;
    typedef size_t size_type;
    typedef const TChar* const_iterator;
    static constexpr size_t npos = static_cast<size_t>(-1);

    constexpr basic_string_ref() : m_Data(nullptr), m_Size(0) {}
    constexpr basic_string_ref(const TChar* data, size_t size) : m_Data(data), m_Size(size) {}
    // A C string: the characters up to its terminator; null views nothing.
    basic_string_ref(const TChar* text) : m_Data(text), m_Size(text ? std::strlen(text) : 0) {}

    const TChar* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t length() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const TChar* begin() const { return m_Data; }
    const TChar* end() const { return m_Data + m_Size; }
    const TChar& operator[](size_t index) const { return m_Data[index]; }

    // First position from pos holding ch, npos when there is none.
    size_t find(TChar ch, size_t pos = 0) const
    {
        if (pos >= m_Size)
            return npos;
        const void* hit = std::memchr(m_Data + pos, static_cast<unsigned char>(ch), m_Size - pos);
        return hit ? static_cast<size_t>(static_cast<const TChar*>(hit) - m_Data) : npos;
    }

    // The view's characters against a C string; kComparisonIgnoreCase ignores ASCII letter
    // case. 0 when the whole view equals the whole C string, else the sign of the first difference.
    int compare(const TChar* text, int mode = kComparisonCaseSensitive) const { return compare(basic_string_ref(text), mode); }
    int compare(basic_string_ref other, int mode = kComparisonCaseSensitive) const
    {
        const size_t common = m_Size < other.m_Size ? m_Size : other.m_Size;
        for (size_t i = 0; i < common; ++i)
        {
            int a = static_cast<unsigned char>(m_Data[i]);
            int b = static_cast<unsigned char>(other.m_Data[i]);
            if (mode == kComparisonIgnoreCase)
            {
                a = (a >= 'A' && a <= 'Z') ? a + ('a' - 'A') : a;
                b = (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
            }
            if (a != b)
                return a - b;
        }
        return m_Size == other.m_Size ? 0 : (m_Size < other.m_Size ? -1 : 1);
    }

    friend bool operator==(basic_string_ref a, basic_string_ref b)
    {
        return a.m_Size == b.m_Size && (a.m_Size == 0 || std::memcmp(a.m_Data, b.m_Data, a.m_Size) == 0);
    }

private:
    const TChar* m_Data;
    size_t m_Size;
};
} // namespace core

// The engine's view of byte text.
typedef core::basic_string_ref<char> basic_string_ref;
