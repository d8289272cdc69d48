// Shared immutable names. A ConstantString is one pointer to NUL-terminated text in one of
// three states: the empty literal, an entry of the common-string block (well-known type and
// field names: shared, never counted, never freed), or a reference-counted heap copy shared by
// every copy of the string.
//
// The common-string block is also the common string table of serialized type trees: files store
// a well-known name as its byte offset in the block with bit 31 set, so the block's strings and
// their order are fixed forever.
//
// Counts change atomically: copies may be made and released on any thread. One ConstantString
// must not be assigned from several threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryLabels.h"

namespace CommonString
{
// 107 names, each followed by a NUL, then one more NUL.
constexpr size_t kBufferSize = 1153;
constexpr int kStringCount = 107;
// Bit 31 of a type-tree string offset: the rest is an offset into the block.
constexpr uint32_t kOffsetFlag = 0x80000000u;

// The first byte of the block.
const char* GetBuffer();
// Whether the pointer lies inside the block.
bool Contains(const char* text);
// The offset of the entry whose characters equal the name, or -1.
int32_t GetOffset(const char* name);
// The entry that starts exactly at the offset; null for any other offset (offsets come from
// files and are checked).
const char* GetString(uint32_t offset);
}

// Null for null; the text itself when it already points into the block; otherwise the block's
// entry with the same characters (FNV-1a hash into 21 buckets), or null.
const char* LookupCommonString(const char* text);

// Whether two type or field names are equal: the same pointer, else the same bytes. Entries of
// the common-string block are unique, so two different block entries never compare equal.
inline bool CommonStringEquals(const char* a, const char* b)
{
    return a == b || std::strcmp(a, b) == 0;
}

class ConstantString
{
public:
    ConstantString();
    ConstantString(const char* text, MemLabelId label);
    ConstantString(const ConstantString& other);
    ~ConstantString();

    // Shares other's text (a heap text's count goes up).
    ConstantString& operator=(const ConstantString& other);

    // A common name points into the block and allocates nothing; anything else becomes a heap
    // copy with count 1 and the given label. Null assigns the empty literal.
    void assign(const char* text, MemLabelId label);
    // Releases the text (a heap text is freed when its count reaches 0); the pointer is null
    // afterwards and reads as empty.
    void cleanup();
    // Releases the text and returns to the empty literal.
    void reset();

    const char* c_str() const { return m_Buffer != nullptr ? m_Buffer : ""; }
    bool empty() const { return c_str()[0] == '\0'; }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    bool IsCommonString() const;
    bool IsHeapString() const;
    // The count of a heap text; 0 for the empty literal and common names.
    int32_t GetReferenceCount() const;

private:
    const char* m_Buffer;
};
