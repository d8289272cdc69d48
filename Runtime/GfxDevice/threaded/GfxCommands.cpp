#include "Runtime/GfxDevice/threaded/GfxCommands.h"

namespace
{
struct GfxCommandNames
{
    const char* names[kGfxCommandCount] = {};
    constexpr GfxCommandNames()
    {
#define GFX_COMMAND(name, id) names[id - kGfxCommandFirst] = #name;
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
    }
};
constexpr GfxCommandNames kGfxCommandNames;
}

const char* GetGfxCommandName(int32_t id)
{
    if (id < kGfxCommandFirst || id > kGfxCommandLast)
        return nullptr;
    return kGfxCommandNames.names[id - kGfxCommandFirst];
}

void WriteGfxBufferData(ThreadedStreamBuffer& stream, const void* data, uint32_t size, bool pointerOnly)
{
    if (pointerOnly)
    {
        WriteGfxItem(stream, data);
        PublishGfxStream(stream);
        return;
    }
    if (size > stream.GetMaxChunkSize())
    {
        stream.WriteStreamingData(data, size, true, 4, 4096);
        return;
    }
    // What precedes the block may be drained while the writer waits for room.
    PublishGfxStream(stream);
    if (void* target = stream.GetWritePointer((size + 3u) & ~3u, 4))
        std::memcpy(target, data, size);
    PublishGfxStream(stream);
}
