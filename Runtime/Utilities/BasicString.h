// The engine's owning string of bytes.
//
// Up to 15 characters live in the object itself; longer text lives in a heap block charged to
// the string's memory label; and a string may borrow text it does not own (static text, text
// inside loaded data) and copies it only before changing it. Owned storage is always
// NUL-terminated; borrowed text is read as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/StringRef.h"

namespace core
{
// Tag of the constructors that borrow text instead of copying it.
struct BorrowTextTag
{
};
inline constexpr BorrowTextTag kBorrowText{};

// The fields of a string, in their order. While m_Data is null the inline buffer holds the
// text; otherwise m_Capacity counts the characters of the heap block (not its terminator),
// and capacity 0 marks borrowed text.
template<typename TChar>
struct StringStorageDefault
{
    static_assert(sizeof(TChar) == 1, "strings hold bytes");
    static constexpr size_t kInlineBytes = 16;
    static constexpr size_t kInlineCapacity = kInlineBytes - 1;

    TChar* m_Data;
    union
    {
        TChar m_Inline[kInlineBytes];
        uint64_t m_Capacity;
    };
    uint64_t m_Size;
    MemLabelId m_Label;
};

template<typename TChar, typename TStorage = StringStorageDefault<TChar> >
class basic_string : private TStorage
{
public:
    typedef TChar value_type;
    typedef size_t size_type;
    typedef TChar* iterator;
    typedef const TChar* const_iterator;
    static constexpr size_t npos = static_cast<size_t>(-1);

    basic_string() { InitEmpty(MemLabelIdentifier::String); }
    explicit basic_string(MemLabelId label) { InitEmpty(label); }
    basic_string(const TChar* text) { InitCopy(text, Length(text), MemLabelIdentifier::String); }
    basic_string(const TChar* text, MemLabelId label) { InitCopy(text, Length(text), label); }
    basic_string(const TChar* text, size_t length, MemLabelId label = MemLabelIdentifier::String) { InitCopy(text, length, label); }
    explicit basic_string(basic_string_ref<TChar> text, MemLabelId label = MemLabelIdentifier::String) { InitCopy(text.data(), text.size(), label); }
    template<typename TIterator, typename = std::enable_if_t<!std::is_integral_v<TIterator> > >
    basic_string(TIterator first, TIterator last, MemLabelId label = MemLabelIdentifier::String)
    {
        InitEmpty(label);
        append(first, last);
    }
    basic_string(const basic_string& other) { InitFrom(other, other.m_Label); }
    basic_string(const basic_string& other, MemLabelId label) { InitFrom(other, label); }
    // Takes the other string's storage and label; the other string is left empty.
    basic_string(basic_string&& other) noexcept
    {
        static_cast<TStorage&>(*this) = static_cast<const TStorage&>(other);
        other.m_Data = nullptr;
        other.m_Inline[0] = 0;
        other.m_Size = 0;
    }
    // Borrowing: refers to the characters without copying and writes no terminator.
    basic_string(BorrowTextTag, const TChar* text, MemLabelId label) { InitBorrowed(text, Length(text), label); }
    basic_string(BorrowTextTag, const TChar* text, size_t length, MemLabelId label) { InitBorrowed(text, length, label); }

    ~basic_string()
    {
        if (IsOwned())
            FreeBlock();
    }

    // Assignment keeps this string's label.
    basic_string& operator=(const basic_string& other) { assign(other); return *this; }
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const TChar* text) { return assign(text, Length(text)); }

    basic_string& assign(const TChar* text, size_t length)
    {
        // Short text into an inline string that it does not come from.
        if (this->m_Data == nullptr && length <= TStorage::kInlineCapacity && !PointsIntoInline(text))
        {
            CopyInline(text, length);
            return *this;
        }
        return AssignSlow(text, length);
    }
    basic_string& assign(const TChar* text) { return assign(text, Length(text)); }
    basic_string& assign(const basic_string& other)
    {
        if (other.m_Data == nullptr && this->m_Data == nullptr)
        {
            if (&other != this)
            {
                std::memcpy(this->m_Inline, other.m_Inline, sizeof(this->m_Inline));
                this->m_Size = other.m_Size;
            }
            return *this;
        }
        return AssignStringSlow(other);
    }
    template<typename TIterator, typename = std::enable_if_t<!std::is_integral_v<TIterator> > >
    basic_string& assign(TIterator first, TIterator last);
    // Frees an owned block and refers to the given characters (borrowed).
    basic_string& assign_external(const TChar* text, size_t length);

    // Sets the size to n (new characters unset, NUL written at n); geometric growth doubles the
    // usable capacity when that is enough.
    void resize(size_t n, bool geometric = false) { Resize(n, geometric); }
    void resize(size_t n, TChar fill);
    void reserve(size_t n);

    basic_string& append(const TChar* text, size_t length)
    {
        if (length == 0)
            return *this;
        const size_t size = this->m_Size;
        const size_t room = WritableCapacity();
        if (room >= size && length <= room - size)
        {
            TChar* chars = RawData();
            std::memmove(chars + size, text, length * sizeof(TChar));
            chars[size + length] = 0;
            this->m_Size = size + length;
            return *this;
        }
        return AppendSlow(text, length);
    }
    basic_string& append(const TChar* text) { return append(text, Length(text)); }
    basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
    template<typename TIterator, typename = std::enable_if_t<!std::is_integral_v<TIterator> > >
    basic_string& append(TIterator first, TIterator last);
    void push_back(TChar ch)
    {
        const size_t size = this->m_Size;
        if (size < WritableCapacity())
        {
            TChar* chars = RawData();
            chars[size] = ch;
            chars[size + 1] = 0;
            this->m_Size = size + 1;
            return;
        }
        AppendSlow(&ch, 1);
    }
    basic_string& operator+=(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& operator+=(const TChar* text) { return append(text, Length(text)); }
    basic_string& operator+=(TChar ch) { push_back(ch); return *this; }

    basic_string& erase(size_t pos, size_t count = npos);
    // A null text leaves the new characters unset (the caller fills the gap).
    basic_string& replace(size_t pos, size_t count, const TChar* text, size_t length);

    size_t find(const TChar* pattern, size_t pos, size_t count) const;
    size_t find(const TChar* pattern, size_t pos = 0) const { return find(pattern, pos, std::strlen(pattern)); }
    size_t find(const basic_string& pattern, size_t pos = 0) const { return find(pattern.data(), pos, pattern.size()); }
    size_t find(TChar ch, size_t pos = 0) const { return find(&ch, pos, 1); }
    size_t rfind(const TChar* pattern, size_t pos, size_t count) const;
    size_t rfind(const TChar* pattern, size_t pos = npos) const { return rfind(pattern, pos, std::strlen(pattern)); }
    size_t rfind(TChar ch, size_t pos = npos) const { return rfind(&ch, pos, 1); }
    // set: a NUL-terminated set of characters.
    size_t find_first_not_of(const TChar* set, size_t pos = 0) const;
    size_t find_last_of(const TChar* set, size_t pos = npos) const;
    size_t find_last_not_of(const TChar* set, size_t pos = npos) const;

    // kComparisonIgnoreCase compares case-insensitively; negative, zero or positive.
    int compare(const TChar* text, int mode = kComparisonCaseSensitive) const;
    int compare(const basic_string& other, int mode = kComparisonCaseSensitive) const;

    // Frees an owned block and returns to the empty inline state.
    void deallocate();

    const TChar* data() const { return this->m_Data ? this->m_Data : this->m_Inline; }
    // Terminated for inline and owned text; borrowed text is returned as it was borrowed.
    const TChar* c_str() const { return data(); }
    size_t size() const { return this->m_Size; }
    size_t length() const { return this->m_Size; }
    bool empty() const { return this->m_Size == 0; }
    // Characters the current storage holds: 15 inline, the block's capacity, or the size of
    // borrowed text.
    size_t capacity() const { return this->m_Data == nullptr ? TStorage::kInlineCapacity : (this->m_Capacity ? this->m_Capacity : this->m_Size); }
    MemLabelId get_memory_label() const { return this->m_Label; }
    // False while the string refers to borrowed text.
    bool owns_data() const { return this->m_Data == nullptr || this->m_Capacity != 0; }

    const TChar* begin() const { return data(); }
    const TChar* end() const { return data() + this->m_Size; }
    // Writable access gives borrowed text storage of its own first.
    TChar* begin() { return MutableData(); }
    TChar* end() { return MutableData() + this->m_Size; }
    const TChar& operator[](size_t index) const { return data()[index]; }
    TChar& operator[](size_t index) { return MutableData()[index]; }

    operator basic_string_ref<TChar>() const { return basic_string_ref<TChar>(data(), this->m_Size); }

    friend bool operator==(const basic_string& a, const basic_string& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
    }
    friend bool operator==(const basic_string& a, const TChar* b)
    {
        const size_t length = std::strlen(b);
        return a.size() == length && std::memcmp(a.data(), b, length) == 0;
    }
    // Byte order, unsigned; a proper prefix sorts first.
    friend bool operator<(const basic_string& a, const basic_string& b)
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int result = common ? std::memcmp(a.data(), b.data(), common) : 0;
        return result != 0 ? result < 0 : a.size() < b.size();
    }

private:
    // A null C string reads as empty text.
    static size_t Length(const TChar* text) { return text ? std::strlen(text) : 0; }
    void InitEmpty(MemLabelId label)
    {
        this->m_Data = nullptr;
        this->m_Inline[0] = 0;
        this->m_Size = 0;
        this->m_Label = label;
    }
    void InitBorrowed(const TChar* text, size_t length, MemLabelId label)
    {
        this->m_Data = const_cast<TChar*>(text);
        this->m_Capacity = 0;
        this->m_Size = length;
        this->m_Label = label;
    }
    void CopyInline(const TChar* text, size_t length)
    {
        if (length != 0)
            std::memcpy(this->m_Inline, text, length * sizeof(TChar));
        this->m_Inline[length] = 0;
        this->m_Size = length;
    }
    void InitCopy(const TChar* text, size_t length, MemLabelId label)
    {
        InitEmpty(label);
        if (length <= TStorage::kInlineCapacity)
            CopyInline(text, length);
        else
            AssignSlow(text, length);
    }
    void InitFrom(const basic_string& other, MemLabelId label)
    {
        if (other.m_Data == nullptr)
        {
            static_cast<TStorage&>(*this) = static_cast<const TStorage&>(other);
            this->m_Label = label;
            return;
        }
        InitEmpty(label);
        AssignStringSlow(other);
    }
    bool PointsIntoInline(const TChar* text) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(text);
        const uintptr_t start = reinterpret_cast<uintptr_t>(this->m_Inline);
        return address - start < sizeof(this->m_Inline);
    }
    // Characters the storage can hold in place: 0 for borrowed text, which is never written.
    size_t WritableCapacity() const { return this->m_Data == nullptr ? TStorage::kInlineCapacity : this->m_Capacity; }
    bool IsOwned() const { return this->m_Data != nullptr && this->m_Capacity != 0; }
    bool IsBorrowed() const { return this->m_Data != nullptr && this->m_Capacity == 0; }
    TChar* RawData() { return this->m_Data ? this->m_Data : this->m_Inline; }
    TChar* MutableData()
    {
        if (IsBorrowed())
            Reallocate(this->m_Size);
        return RawData();
    }
    // Moves the text to storage of capacity n (n >= the usable capacity); false when no
    // memory could be had, the string then being unchanged.
    bool Reallocate(size_t n);
    // resize; false (string unchanged) when no memory could be had.
    bool Resize(size_t n, bool geometric);
    basic_string& AssignSlow(const TChar* text, size_t length);
    basic_string& AssignStringSlow(const basic_string& other);
    basic_string& AppendSlow(const TChar* text, size_t length);
    void FreeBlock();
    template<typename TIterator>
    static constexpr bool kIsCharPointer = std::is_pointer_v<TIterator> &&
        std::is_same_v<std::remove_cv_t<std::remove_pointer_t<TIterator> >, TChar>;
};

template<typename TChar, typename TStorage>
template<typename TIterator, typename>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::assign(TIterator first, TIterator last)
{
    if constexpr (kIsCharPointer<TIterator>)
    {
        // A range inside this string would be freed below; move it in place instead.
        const TChar* own = data();
        if (first != last && first >= own && first < own + this->m_Size)
            return assign(first, static_cast<size_t>(last - first));
    }
    deallocate();
    return append(first, last);
}

// Each character grows the size by one without geometric growth.
template<typename TChar, typename TStorage>
template<typename TIterator, typename>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::append(TIterator first, TIterator last)
{
    if constexpr (kIsCharPointer<TIterator>)
    {
        // One exact growth gives the same capacity as one character at a time.
        if (first == last)
            return *this;
        const size_t count = static_cast<size_t>(last - first);
        const TChar* own = data();
        const bool inside = first >= own && first < own + this->m_Size;
        const size_t offset = inside ? static_cast<size_t>(first - own) : 0;
        const size_t oldSize = this->m_Size;
        if (!Resize(oldSize + count, false))
            return *this;
        TChar* dest = RawData();
        std::memmove(dest + oldSize, inside ? dest + offset : first, count * sizeof(TChar));
    }
    else
    {
        for (; first != last; ++first)
        {
            const TChar ch = *first;
            const size_t oldSize = this->m_Size;
            if (!Resize(oldSize + 1, false))
                break;
            RawData()[oldSize] = ch;
        }
    }
    return *this;
}

// Concatenation: the result takes the left string's label (the right one's for C string + string).
template<typename TChar, typename TStorage>
basic_string<TChar, TStorage> operator+(const basic_string<TChar, TStorage>& left, const TChar* right);
template<typename TChar, typename TStorage>
basic_string<TChar, TStorage> operator+(const basic_string<TChar, TStorage>& left, const basic_string<TChar, TStorage>& right);
template<typename TChar, typename TStorage>
basic_string<TChar, TStorage> operator+(const TChar* left, const basic_string<TChar, TStorage>& right);

// Concatenations whose result is labelled String whatever the operands.
basic_string<char> Concat(const basic_string<char>& left, const char* right);
basic_string<char> Concat(const char* left, const char* right);

extern template class basic_string<char>;
extern template basic_string<char> operator+(const basic_string<char>&, const char*);
extern template basic_string<char> operator+(const basic_string<char>&, const basic_string<char>&);
extern template basic_string<char> operator+(const char*, const basic_string<char>&);
} // namespace core

// The engine's string: basic_string<char, core::StringStorageDefault<char> >.
typedef core::basic_string<char> basic_string;

// Copies with ASCII letters turned to upper (lower) case; the copy keeps the source's label.
basic_string ToUpper(const basic_string& text);
basic_string ToLower(const basic_string& text);
