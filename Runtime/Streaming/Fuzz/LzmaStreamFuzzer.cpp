// Fuzz target of the LZMA decompressor. The first four bytes choose the output size (up to
// 1 MiB), the input chunk and the output window of a streamed decoding; the rest is the stream
// (5 property bytes, then the data). The stream is decoded one-shot and streamed; where both
// succeed their output agrees.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Testing/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t outputSize = (size_t(data[0]) | (size_t(data[1]) << 8)) * 16;
    const size_t chunkSize = 5 + size_t(data[2]) * 16;
    const size_t windowSize = 1 + size_t(data[3]) * 64;
    const uint8_t* stream = data + 4;
    const size_t streamSize = size - 4;

    uint8_t* oneShot = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, outputSize + 1));
    uint8_t* streamed = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, outputSize + 1));
    LzmaDecompressor lzma;

    size_t sourceSize = streamSize;
    size_t oneShotSize = outputSize;
    const bool oneShotOk = lzma.DecompressMemory(stream, sourceSize, oneShot, oneShotSize);
    if (oneShotOk && (oneShotSize > outputSize || sourceSize > streamSize))
        abort();

    void* context = nullptr;
    lzma.StartStreaming(context, outputSize);
    size_t consumed = 0, produced = 0;
    bool streamOk = true;
    while (produced < outputSize)
    {
        const size_t available = streamSize - consumed < chunkSize ? streamSize - consumed : chunkSize;
        size_t chunk = available;
        size_t window = outputSize - produced < windowSize ? outputSize - produced : windowSize;
        const bool last = consumed + available == streamSize && produced + window == outputSize;
        if (!lzma.DecompressStreaming(context, stream + consumed, chunk, streamed + produced, window, last))
        {
            streamOk = false;
            break;
        }
        if (chunk > available || produced + window > outputSize)
            abort();
        if (chunk == 0 && window == 0)
            break;
        consumed += chunk;
        produced += window;
    }
    lzma.EndStreaming(context);

    if (oneShotOk && streamOk)
    {
        const size_t common = oneShotSize < produced ? oneShotSize : produced;
        if (std::memcmp(oneShot, streamed, common) != 0)
            abort();
    }
    KESTU_FREE(MemLabelIdentifier::TempAlloc, oneShot);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, streamed);
    return 0;
}
