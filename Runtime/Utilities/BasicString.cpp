#include "Runtime/Utilities/BasicString.h"
#include <cctype>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace core
{
namespace
{
constexpr size_t kStringAlignment = 16;
// Sizes past this are a caller's arithmetic gone wrong, never a real string.
constexpr size_t kMaxStringCapacity = static_cast<size_t>(1) << 48;
// Sources of replace() up to this many bytes are copied on the stack.
constexpr size_t kMaxStackReplaceBytes = 1999;

inline bool PointsInto(const void* p, const void* begin, size_t count)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    return address >= start && address - start < count;
}

inline int FoldCase(int ch, int mode)
{
    return mode == kComparisonIgnoreCase ? std::tolower(ch) : ch;
}
} // namespace

template<typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::FreeBlock()
{
    FreeMemory(this->m_Data, this->m_Label);
}

template<typename TChar, typename TStorage>
bool basic_string<TChar, TStorage>::Reallocate(size_t n)
{
    Assert(n >= capacity());
    if (n > kMaxStringCapacity)
    {
        ErrorStringMsg("String capacity %zu is too large.", n);
        return false;
    }
    const size_t keep = this->m_Size;
    if (this->m_Data == nullptr)
    {
        if (n <= TStorage::kInlineCapacity)
            return true;
        TChar* block = static_cast<TChar*>(AllocateMemoryWithOptions((n + 1) * sizeof(TChar), kStringAlignment, this->m_Label, AllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        std::memcpy(block, this->m_Inline, (keep + 1) * sizeof(TChar));
        this->m_Data = block;
        this->m_Capacity = n;
        return true;
    }
    if (this->m_Capacity != 0)
    {
        TChar* block = static_cast<TChar*>(ReallocateMemory(this->m_Data, (n + 1) * sizeof(TChar), kStringAlignment, this->m_Label, AllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        this->m_Data = block;
        this->m_Capacity = n;
        return true;
    }
    // Borrowed: copy the text and terminate it ourselves; the borrowed text need not have a
    // terminator readable behind it.
    const TChar* borrowed = this->m_Data;
    if (n <= TStorage::kInlineCapacity)
    {
        std::memmove(this->m_Inline, borrowed, keep * sizeof(TChar));
        this->m_Inline[keep] = 0;
        this->m_Data = nullptr;
        return true;
    }
    TChar* block = static_cast<TChar*>(AllocateMemoryWithOptions((n + 1) * sizeof(TChar), kStringAlignment, this->m_Label, AllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return false;
    std::memcpy(block, borrowed, keep * sizeof(TChar));
    block[keep] = 0;
    this->m_Data = block;
    this->m_Capacity = n;
    return true;
}

template<typename TChar, typename TStorage>
bool basic_string<TChar, TStorage>::Resize(size_t n, bool geometric)
{
    const size_t usable = capacity();
    if (n > usable)
    {
        const size_t doubled = usable * 2;
        if (!Reallocate(geometric && n < doubled ? doubled : n))
            return false;
    }
    else if (IsBorrowed())
    {
        if (!Reallocate(this->m_Size))
            return false;
    }
    RawData()[n] = 0;
    this->m_Size = n;
    return true;
}

template<typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::resize(size_t n, TChar fill)
{
    const size_t oldSize = this->m_Size;
    if (!Resize(n, false))
        return;
    if (n > oldSize)
        std::memset(RawData() + oldSize, static_cast<unsigned char>(fill), n - oldSize);
}

template<typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::reserve(size_t n)
{
    if (n >= capacity())
        Reallocate(n);
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::AssignSlow(const TChar* text, size_t length)
{
    TChar* own = RawData();
    const size_t size = this->m_Size;
    if (!IsBorrowed() && PointsInto(text, own, size))
    {
        // A part of this string: move it to the front. The length is clamped to what
        // follows the source, so nothing past the text is read.
        const size_t offset = static_cast<size_t>(text - own);
        if (length > size - offset)
            length = size - offset;
        if (offset != 0)
            std::memmove(own, text, length * sizeof(TChar));
        own[length] = 0;
        this->m_Size = length;
        return *this;
    }
    if (!IsBorrowed() && capacity() >= length)
    {
        if (length != 0)
            std::memmove(own, text, length * sizeof(TChar));
    }
    else
    {
        if (length > kMaxStringCapacity)
        {
            ErrorStringMsg("String capacity %zu is too large.", length);
            return *this;
        }
        if (IsOwned())
            FreeBlock();
        if (length <= TStorage::kInlineCapacity)
        {
            this->m_Data = nullptr;
            own = this->m_Inline;
        }
        else
        {
            own = static_cast<TChar*>(AllocateMemoryWithOptions((length + 1) * sizeof(TChar), kStringAlignment, this->m_Label, AllocateOptionNone, __FILE__, __LINE__));
            if (own == nullptr)
            {
                InitEmpty(this->m_Label);
                return *this;
            }
            this->m_Data = own;
            this->m_Capacity = length;
        }
        if (length != 0)
            std::memcpy(own, text, length * sizeof(TChar));
    }
    own[length] = 0;
    this->m_Size = length;
    return *this;
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::AssignStringSlow(const basic_string& other)
{
    if (&other == this)
        return *this;
    if (other.IsBorrowed())
    {
        if (IsOwned())
            FreeBlock();
        this->m_Data = other.m_Data;
        this->m_Capacity = 0;
        this->m_Size = other.m_Size;
        return *this;
    }
    return AssignSlow(other.data(), other.m_Size);
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::operator=(basic_string&& other) noexcept
{
    if (&other == this)
        return *this;
    // An owned block can change hands only between strings of one label.
    if (other.IsOwned() && other.m_Label == this->m_Label)
    {
        if (IsOwned())
            FreeBlock();
        this->m_Data = other.m_Data;
        this->m_Capacity = other.m_Capacity;
        this->m_Size = other.m_Size;
        other.InitEmpty(other.m_Label);
        return *this;
    }
    return assign(other);
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::assign_external(const TChar* text, size_t length)
{
    if (IsOwned())
        FreeBlock();
    InitBorrowed(text, length, this->m_Label);
    return *this;
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::AppendSlow(const TChar* text, size_t length)
{
    if (length == 0)
        return *this;
    const TChar* own = data();
    const size_t oldSize = this->m_Size;
    const bool inside = PointsInto(text, own, oldSize);
    const size_t offset = inside ? static_cast<size_t>(text - own) : 0;
    if (!Resize(oldSize + length, true))
        return *this;
    TChar* dest = RawData();
    // After the resize a source from inside the string is found again in the new storage,
    // where the whole range lies within the new size.
    std::memmove(dest + oldSize, inside ? dest + offset : text, length * sizeof(TChar));
    return *this;
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::erase(size_t pos, size_t count)
{
    const size_t size = this->m_Size;
    if (pos >= size)
        return *this;
    const size_t removed = count < size - pos ? count : size - pos;
    if (removed == 0)
        return *this;
    TChar* own = MutableData();
    std::memmove(own + pos, own + pos + removed, (size - pos - removed) * sizeof(TChar));
    this->m_Size = size - removed;
    own[this->m_Size] = 0;
    return *this;
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::replace(size_t pos, size_t count, const TChar* text, size_t length)
{
    if (IsBorrowed() && !Reallocate(this->m_Size))
        return *this;
    const size_t size = this->m_Size;
    AssertMsg(pos <= size, "basic_string::replace position is past the end");
    if (pos > size)
        pos = size;
    if (count > size - pos)
        count = size - pos;

    // A source inside this string may move or be overwritten: work from a copy.
    TChar stackCopy[kMaxStackReplaceBytes];
    TChar* heapCopy = nullptr;
    const TChar* source = text;
    TChar* own = RawData();
    if (text != nullptr && PointsInto(text, own, size + 1))
    {
        const size_t available = size - static_cast<size_t>(text - own);
        if (length > available)
            length = available;
        TChar* copy = stackCopy;
        if (length * sizeof(TChar) > kMaxStackReplaceBytes)
        {
            heapCopy = static_cast<TChar*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, length * sizeof(TChar)));
            if (heapCopy == nullptr)
                return *this;
            copy = heapCopy;
        }
        std::memcpy(copy, text, length * sizeof(TChar));
        source = copy;
    }

    const size_t tail = size - pos - count;
    if (length < count)
        std::memmove(own + pos + length, own + pos + count, tail * sizeof(TChar));
    if (Resize(size + length - count, true))
    {
        own = RawData();
        if (length > count)
            std::memmove(own + pos + length, own + pos + count, tail * sizeof(TChar));
        if (source != nullptr && length != 0)
            std::memcpy(own + pos, source, length * sizeof(TChar));
    }
    if (heapCopy != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, heapCopy);
    return *this;
}

template<typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find(const TChar* pattern, size_t pos, size_t count) const
{
    if (count == 0)
        return pos;
    const size_t size = this->m_Size;
    if (pos > size || count > size - pos)
        return npos;
    const TChar* text = data();
    const size_t last = size - count;
    const TChar first = pattern[0];
    while (pos <= last)
    {
        const void* hit = std::memchr(text + pos, static_cast<unsigned char>(first), last - pos + 1);
        if (hit == nullptr)
            return npos;
        pos = static_cast<size_t>(static_cast<const TChar*>(hit) - text);
        if (std::memcmp(text + pos + 1, pattern + 1, (count - 1) * sizeof(TChar)) == 0)
            return pos;
        ++pos;
    }
    return npos;
}

template<typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::rfind(const TChar* pattern, size_t pos, size_t count) const
{
    const size_t size = this->m_Size;
    if (count == 0)
        return pos < size ? pos : size;
    if (count > size)
        return npos;
    const TChar* text = data();
    size_t i = pos < size - count ? pos : size - count;
    for (;;)
    {
        if (text[i] == pattern[0] && std::memcmp(text + i + 1, pattern + 1, (count - 1) * sizeof(TChar)) == 0)
            return i;
        if (i == 0)
            return npos;
        --i;
    }
}

namespace
{
template<typename TChar>
inline bool InSet(const TChar* set, TChar ch)
{
    return ch != 0 && std::strchr(set, ch) != nullptr;
}
} // namespace

template<typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_first_not_of(const TChar* set, size_t pos) const
{
    const size_t size = this->m_Size;
    if (pos >= size)
        return npos;
    if (set[0] == 0)
        return pos;
    const TChar* text = data();
    for (; pos < size; ++pos)
    {
        if (!InSet(set, text[pos]))
            return pos;
    }
    return npos;
}

template<typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_last_of(const TChar* set, size_t pos) const
{
    const size_t size = this->m_Size;
    if (size == 0)
        return npos;
    const TChar* text = data();
    for (size_t i = pos < size - 1 ? pos : size - 1;; --i)
    {
        if (InSet(set, text[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

template<typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_last_not_of(const TChar* set, size_t pos) const
{
    const size_t size = this->m_Size;
    if (size == 0)
        return npos;
    const size_t start = pos < size - 1 ? pos : size - 1;
    if (set[0] == 0)
        return start;
    const TChar* text = data();
    for (size_t i = start;; --i)
    {
        if (!InSet(set, text[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

template<typename TChar, typename TStorage>
int basic_string<TChar, TStorage>::compare(const TChar* text, int mode) const
{
    const unsigned char* own = reinterpret_cast<const unsigned char*>(data());
    const unsigned char* other = reinterpret_cast<const unsigned char*>(text);
    const size_t size = this->m_Size;
    for (size_t i = 0; i < size; ++i)
    {
        const int a = FoldCase(own[i], mode);
        const int b = FoldCase(other[i], mode);
        if (a != b)
            return a - b;
        if (other[i] == 0)
            return 1; // the string holds a NUL where the C string ends
    }
    return -static_cast<int>(other[size]);
}

template<typename TChar, typename TStorage>
int basic_string<TChar, TStorage>::compare(const basic_string& other, int mode) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(data());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other.data());
    const size_t common = this->m_Size < other.m_Size ? this->m_Size : other.m_Size;
    for (size_t i = 0; i < common; ++i)
    {
        const int x = FoldCase(a[i], mode);
        const int y = FoldCase(b[i], mode);
        if (x != y)
            return x - y;
    }
    // The difference of the sizes, kept within int without losing its sign.
    const int64_t difference = static_cast<int64_t>(this->m_Size) - static_cast<int64_t>(other.m_Size);
    if (difference > INT32_MAX)
        return INT32_MAX;
    if (difference < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(difference);
}

template<typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::deallocate()
{
    if (IsOwned())
        FreeBlock();
    InitEmpty(this->m_Label);
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage> operator+(const basic_string<TChar, TStorage>& left, const TChar* right)
{
    const size_t rightLength = std::strlen(right);
    basic_string<TChar, TStorage> result(left.get_memory_label());
    result.reserve(left.size() + rightLength);
    result.assign(left);
    result.append(right, rightLength);
    return result;
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage> operator+(const basic_string<TChar, TStorage>& left, const basic_string<TChar, TStorage>& right)
{
    basic_string<TChar, TStorage> result(left.get_memory_label());
    result.reserve(left.size() + right.size());
    result.assign(left);
    result.append(right.data(), right.size());
    return result;
}

template<typename TChar, typename TStorage>
basic_string<TChar, TStorage> operator+(const TChar* left, const basic_string<TChar, TStorage>& right)
{
    const size_t leftLength = std::strlen(left);
    basic_string<TChar, TStorage> result(right.get_memory_label());
    result.reserve(leftLength + right.size());
    result.assign(left, leftLength);
    result.append(right.data(), right.size());
    return result;
}

basic_string<char> Concat(const basic_string<char>& left, const char* right)
{
    const size_t rightLength = std::strlen(right);
    basic_string<char> result(MemLabelIdentifier::String);
    result.reserve(left.size() + rightLength);
    result.assign(left);
    result.append(right, rightLength);
    return result;
}

basic_string<char> Concat(const char* left, const char* right)
{
    const size_t leftLength = std::strlen(left);
    const size_t rightLength = std::strlen(right);
    basic_string<char> result(MemLabelIdentifier::String);
    result.reserve(leftLength + rightLength);
    result.assign(left, leftLength);
    result.append(right, rightLength);
    return result;
}

template class basic_string<char>;
template basic_string<char> operator+(const basic_string<char>&, const char*);
template basic_string<char> operator+(const basic_string<char>&, const basic_string<char>&);
template basic_string<char> operator+(const char*, const basic_string<char>&);
} // namespace core

namespace
{
basic_string CopyMappingLetters(const basic_string& text, char from, char to)
{
    basic_string result(text.get_memory_label());
    result.assign(text.data(), text.size());
    char* chars = result.begin();
    const size_t size = result.size();
    for (size_t i = 0; i < size; ++i)
    {
        if (chars[i] >= from && chars[i] <= from + 25)
            chars[i] = static_cast<char>(chars[i] - from + to);
    }
    return result;
}
} // namespace

basic_string ToUpper(const basic_string& text)
{
    return CopyMappingLetters(text, 'a', 'A');
}

basic_string ToLower(const basic_string& text)
{
    return CopyMappingLetters(text, 'A', 'a');
}
