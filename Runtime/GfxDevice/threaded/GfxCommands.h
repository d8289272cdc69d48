// The ids of the threaded command stream and the framing of its items. The stream carries no
// lengths: writer and reader reserve the same items with the same alignment in the same order.
//   - every item starts 4-aligned, or 8-aligned when it is a pointer, a 64-bit value or a record
//     holding one (alignof 8);
//   - an item takes its size rounded up to 4 bytes (a byte or bool fills a 4-byte slot);
//   - an item is never split: the stream moves it to the start of the ring instead.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Threads/ThreadedStreamBuffer.h"

enum class GfxCommand : int32_t
{
#define GFX_COMMAND(name, id) name = id,
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
};

constexpr int32_t kGfxCommandFirst = 10001;
constexpr int32_t kGfxCommandLast = 10215;
constexpr int32_t kGfxCommandCount = kGfxCommandLast - kGfxCommandFirst + 1;

// The id's name ("SetWorldMatrix"), or null for a reserved id or one outside the range.
const char* GetGfxCommandName(int32_t id);

template<typename T>
constexpr uint32_t GfxStreamItemAlignment()
{
    return alignof(T) >= 8 ? 8u : 4u;
}

template<typename T>
constexpr uint32_t GfxStreamItemSize()
{
    return (uint32_t(sizeof(T)) + 3u) & ~3u;
}

template<typename T>
void WriteGfxItem(ThreadedStreamBuffer& stream, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "stream items are copied by bytes");
    if (void* target = stream.GetWritePointer(GfxStreamItemSize<T>(), GfxStreamItemAlignment<T>()))
    {
        if constexpr (sizeof(T) % 4 != 0)
            std::memset(target, 0, GfxStreamItemSize<T>());
        std::memcpy(target, &value, sizeof(T));
    }
}

template<typename T>
T ReadGfxItem(ThreadedStreamBuffer& stream)
{
    static_assert(std::is_trivially_copyable_v<T>, "stream items are copied by bytes");
    T value{};
    if (const void* source = stream.GetReadPointer(GfxStreamItemSize<T>(), GfxStreamItemAlignment<T>()))
        std::memcpy(&value, source, sizeof(T));
    return value;
}

inline void WriteGfxCommand(ThreadedStreamBuffer& stream, GfxCommand command)
{
    WriteGfxItem(stream, int32_t(command));
}

// Makes everything written so far visible to the reader and wakes it when it sleeps.
inline void PublishGfxStream(ThreadedStreamBuffer& stream)
{
    stream.WriteSubmitData();
}

// Makes the room of everything read so far writable again and wakes a waiting writer.
inline void PublishGfxStreamReadPosition(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
}

// One data block: only the pointer (the caller keeps the memory alive until the reader used it),
// inline up to the largest block that fits at once, else streamed in 4096-byte pieces.
void WriteGfxBufferData(ThreadedStreamBuffer& stream, const void* data, uint32_t size, bool pointerOnly);
