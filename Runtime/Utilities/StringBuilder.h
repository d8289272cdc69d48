// A chunked builder for long generated texts. Text is never moved while it is built: full
// chunks stay where they are and a new one follows; ToString copies everything once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class StringBuilder
{
public:
    explicit StringBuilder(size_t chunkSize = 512, MemLabelId label = MemLabelIdentifier::TempAlloc);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // The write protocol. cursor holds the caller's write position inside the last chunk (null
    // before the first write) and receives the end of the returned span. With wantMore a span
    // with room is returned (a new chunk when the last one is full); without it the written
    // text is committed and the committed end is returned.
    char* GetWritableSpan(char*& cursor, bool wantMore);

    void append(const char* text, size_t length)
    {
        // The text fits the last chunk: the same as requesting a span, copying and committing.
        if (!m_Chunks.empty())
        {
            Chunk& last = m_Chunks.back();
            if (last.capacity - last.used >= length)
            {
                memcpy(last.data + last.used, text, length);
                last.used += length;
                return;
            }
        }
        AppendAcrossChunks(text, length);
    }
    void append(const char* text);

    // All characters, in a string with the builder's label.
    basic_string ToString() const;

    MemLabelId GetLabel() const { return m_Chunks.get_label(); }
    size_t GetChunkSize() const { return size_t(m_ChunkSize); }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    // Used characters of one chunk.
    size_t GetChunkLength(size_t index) const { return size_t(m_Chunks[index].used); }

private:
    struct Chunk
    {
        char* data;
        uint64_t used;
        uint64_t capacity;
    };

    // The write protocol from a fresh span, for text that does not fit the last chunk.
    void AppendAcrossChunks(const char* text, size_t length);

    int64_t m_FinishedLength;
    uint64_t m_ChunkSize;
    dynamic_array<Chunk> m_Chunks;
};

// Append the "%i" / "%u" text of a value.
void AppendInt(StringBuilder& builder, int32_t value);
void AppendUnsignedInt(StringBuilder& builder, uint32_t value);
