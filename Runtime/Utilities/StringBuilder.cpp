#include "Runtime/Utilities/StringBuilder.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
constexpr size_t kChunkAlignment = 16;
// A builder sized after an empty source would get chunks without room; it takes the usual size.
constexpr size_t kDefaultChunkSize = 512;
}

StringBuilder::StringBuilder(size_t chunkSize, MemLabelId label)
    : m_FinishedLength(0)
    , m_ChunkSize(chunkSize != 0 ? chunkSize : kDefaultChunkSize)
    , m_Chunks(label)
{
}

StringBuilder::~StringBuilder()
{
    const MemLabelId label = m_Chunks.get_label();
    for (const Chunk& chunk : m_Chunks)
        FreeMemory(chunk.data, label);
}

char* StringBuilder::GetWritableSpan(char*& cursor, bool wantMore)
{
    Chunk* last = m_Chunks.empty() ? nullptr : &m_Chunks.back();
    if (last != nullptr && cursor != nullptr)
        last->used = uint64_t(cursor - last->data);

    if (!wantMore)
    {
        if (last == nullptr)
        {
            cursor = nullptr;
            return nullptr;
        }
        cursor = last->data + last->capacity;
        return last->data + last->used;
    }

    if (last != nullptr && last->capacity != 0 && last->used < last->capacity)
    {
        cursor = last->data + last->capacity;
        return last->data + last->used;
    }

    Chunk chunk;
    chunk.data = static_cast<char*>(AllocateMemory(size_t(m_ChunkSize), m_Chunks.get_label(), kChunkAlignment, __FILE__, __LINE__));
    chunk.used = 0;
    chunk.capacity = m_ChunkSize;
    if (last != nullptr)
        m_FinishedLength += int64_t(last->used);
    m_Chunks.push_back(chunk);
    cursor = chunk.data + chunk.capacity;
    return chunk.data;
}

void StringBuilder::AppendAcrossChunks(const char* text, size_t length)
{
    if (length == 0)
        return;
    char* end = nullptr;
    char* write = GetWritableSpan(end, true);
    for (;;)
    {
        const size_t room = size_t(end - write);
        const size_t piece = room < length ? room : length;
        memcpy(write, text, piece);
        write += piece;
        text += piece;
        length -= piece;
        if (length == 0)
            break;
        end = write;
        write = GetWritableSpan(end, true);
    }
    end = write;
    GetWritableSpan(end, false);
}

void StringBuilder::append(const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    char* end = nullptr;
    char* write = GetWritableSpan(end, true);
    while (*text != '\0')
    {
        if (write == end)
        {
            end = write;
            write = GetWritableSpan(end, true);
        }
        *write++ = *text++;
    }
    end = write;
    GetWritableSpan(end, false);
}

basic_string StringBuilder::ToString() const
{
    basic_string result(m_Chunks.get_label());
    if (m_Chunks.empty())
        return result;
    const size_t total = size_t(m_FinishedLength) + size_t(m_Chunks.back().used);
    result.resize(total);
    if (result.size() != total)
        return basic_string(m_Chunks.get_label());
    char* out = result.begin();
    for (const Chunk& chunk : m_Chunks)
    {
        memcpy(out, chunk.data, size_t(chunk.used));
        out += chunk.used;
    }
    return result;
}

void AppendInt(StringBuilder& builder, int32_t value)
{
    char buffer[16];
    const int length = snprintf(buffer, sizeof(buffer), "%i", value);
    builder.append(buffer, size_t(length));
}

void AppendUnsignedInt(StringBuilder& builder, uint32_t value)
{
    char buffer[16];
    const int length = snprintf(buffer, sizeof(buffer), "%u", value);
    builder.append(buffer, size_t(length));
}
