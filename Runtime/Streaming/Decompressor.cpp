#include "Runtime/Streaming/Decompressor.h"
#include <lz4.h>
#include <lzma/LzmaDec.h>
#include "Runtime/Streaming/LzmaAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
void* LzmaAlloc(void*, size_t size)
{
    return AllocateMemoryWithOptions(size, 16, MemLabelIdentifier::File, AllocateOptionMayFail, __FILE__, __LINE__);
}

void LzmaFree(void*, void* address)
{
    if (address != nullptr)
        FreeMemory(address, MemLabelIdentifier::File);
}
}

ISzAlloc g_LzmaAllocator = {&LzmaAlloc, &LzmaFree};

namespace
{
struct LzmaStreamingContext
{
    CLzmaDec decoder;
    uint64_t uncompressedSize;
    uint64_t produced; // by the calls since the start
    bool initialised;
};

// The dictionary size of a property block, lowered to the stream's size. A stream cannot refer
// back before its own start, so a larger history window only costs memory; the SDK allocates
// the whole window from this untrusted field.
void ClampDictionarySize(Byte* properties, uint64_t uncompressedSize)
{
    const uint32_t dictionarySize = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) |
        (uint32_t(properties[3]) << 16) | (uint32_t(properties[4]) << 24);
    if (dictionarySize <= uncompressedSize)
        return;
    const uint32_t clamped = uint32_t(uncompressedSize);
    properties[1] = Byte(clamped);
    properties[2] = Byte(clamped >> 8);
    properties[3] = Byte(clamped >> 16);
    properties[4] = Byte(clamped >> 24);
}
} // namespace

// ---- Lz4Decompressor ----

bool Lz4Decompressor::DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize)
{
    if (sourceSize > kMaxSize || destinationSize > kMaxSize)
        return false;
    const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
        int(sourceSize), int(destinationSize));
    destinationSize = produced > 0 ? size_t(produced) : 0;
    return produced > 0;
}

bool Lz4Decompressor::StartStreaming(void*&, uint64_t)
{
    return false;
}

void Lz4Decompressor::EndStreaming(void*)
{
}

bool Lz4Decompressor::DecompressStreaming(void*, const void*, size_t&, void*, size_t&, bool)
{
    return false;
}

// ---- LzmaDecompressor ----

bool LzmaDecompressor::DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize)
{
    if (sourceSize < kPropertiesSize)
        return false;
    const Byte* bytes = static_cast<const Byte*>(source);
    SizeT consumed = sourceSize - kPropertiesSize;
    SizeT produced = destinationSize;
    ELzmaStatus status;
    // The destination is the decoder's whole history, so nothing is allocated from the
    // properties' dictionary size here.
    const SRes result = LzmaDecode(static_cast<Byte*>(destination), &produced, bytes + kPropertiesSize, &consumed,
        bytes, kPropertiesSize, LZMA_FINISH_ANY, &status, &g_LzmaAllocator);
    if (result != SZ_OK)
        return false;
    sourceSize = consumed + kPropertiesSize;
    destinationSize = produced;
    return true;
}

bool LzmaDecompressor::StartStreaming(void*& context, uint64_t uncompressedSize)
{
    LzmaStreamingContext* stream = static_cast<LzmaStreamingContext*>(context);
    if (stream == nullptr)
    {
        stream = KESTU_NEW(LzmaStreamingContext, MemLabelIdentifier::File);
        context = stream;
    }
    else if (stream->initialised)
    {
        LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
    }
    LzmaDec_Construct(&stream->decoder);
    stream->uncompressedSize = uncompressedSize;
    stream->produced = 0;
    stream->initialised = false;
    return true;
}

void LzmaDecompressor::EndStreaming(void* context)
{
    LzmaStreamingContext* stream = static_cast<LzmaStreamingContext*>(context);
    if (stream == nullptr)
        return;
    if (stream->initialised)
        LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
    KESTU_DELETE(stream, MemLabelIdentifier::File);
}

bool LzmaDecompressor::DecompressStreaming(void* context, const void* source, size_t& sourceSize, void* destination,
    size_t& destinationSize, bool lastChunk)
{
    LzmaStreamingContext* stream = static_cast<LzmaStreamingContext*>(context);
    // The SDK does pointer arithmetic on the source even when it is empty: a null source is
    // refused before it gets there.
    if (stream == nullptr || source == nullptr)
        return false;
    const Byte* input = static_cast<const Byte*>(source);
    Byte* output = static_cast<Byte*>(destination);
    size_t consumed = 0;
    size_t produced = 0;

    if (!stream->initialised)
    {
        if (sourceSize < kPropertiesSize)
            return false;
        Byte properties[kPropertiesSize];
        for (size_t i = 0; i < kPropertiesSize; ++i)
            properties[i] = input[i];
        ClampDictionarySize(properties, stream->uncompressedSize);
        if (LzmaDec_Allocate(&stream->decoder, properties, kPropertiesSize, &g_LzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        stream->initialised = true;
        consumed = kPropertiesSize;
    }

    // The stream must end only in a window that reaches its end: a smaller one on the last
    // chunk is filled, and the rest decodes from the rest of the source in later calls.
    const bool reachesEnd = lastChunk && stream->produced + destinationSize >= stream->uncompressedSize;
    const ELzmaFinishMode finishMode = reachesEnd ? LZMA_FINISH_END : LZMA_FINISH_ANY;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    while (produced < destinationSize)
    {
        SizeT inputLength = sourceSize - consumed;
        SizeT outputLength = destinationSize - produced;
        if (LzmaDec_DecodeToBuf(&stream->decoder, output + produced, &outputLength, input + consumed, &inputLength,
                finishMode, &status) != SZ_OK)
            return false;
        consumed += inputLength;
        produced += outputLength;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // A pass that moves nothing would move nothing the next time either.
        if (inputLength == 0 && outputLength == 0)
            break;
    }
    // No input follows the last chunk: a window that reaches the stream's end cut short anywhere
    // but at its end marker means the stream was truncated or damaged.
    if (reachesEnd && produced < destinationSize && status != LZMA_STATUS_FINISHED_WITH_MARK)
        return false;
    stream->produced += produced;
    sourceSize = consumed;
    destinationSize = produced;
    return true;
}

// ---- factory ----

IDecompressor* CreateDecompressor(int32_t compressionType, MemLabelId label)
{
    switch (compressionType)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return KESTU_NEW(LzmaDecompressor, label);
        case kCompressionLz4:
        case kCompressionLz4HC:
            return KESTU_NEW(Lz4Decompressor, label);
        default:
            ErrorStringMsg("Decompressing this format (%d) is not supported on this platform.", int(compressionType));
            return nullptr;
    }
}
