// Decoding of compressed data: one interface, one implementation per compression kind, and a
// factory from the compression codes that archives and shader blobs use.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

// Compression codes (the low six bits of archive header and block flags).
constexpr int32_t kCompressionNone = 0;
constexpr int32_t kCompressionLzma = 1;
constexpr int32_t kCompressionLz4 = 2;
constexpr int32_t kCompressionLz4HC = 3; // decoded exactly like kCompressionLz4

// Decompressors keep no state: one object may serve any number of threads for one-shot
// decoding. A streamed decoding keeps its state in a context owned by the caller, used by one
// thread at a time.
class IDecompressor
{
public:
    virtual ~IDecompressor() {}

    virtual int32_t GetCompressionType() const = 0;

    // Decodes a complete compressed buffer into a destination of destinationSize bytes. On success
    // destinationSize becomes the bytes produced (and, where the kind says so, sourceSize the
    // bytes consumed).
    virtual bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) = 0;

    // Prepares a streaming context (allocating one when context is null, dropping the decoder
    // state of a used one). uncompressedSize is the size of the whole stream to come: a decoder
    // never keeps a history window larger than that, whatever the stream's header asks for.
    virtual bool StartStreaming(void*& context, uint64_t uncompressedSize) = 0;
    // Frees a streaming context (null: nothing).
    virtual void EndStreaming(void* context) = 0;
    // Decodes the next piece of a stream. On return sourceSize holds the bytes consumed and
    // destinationSize the bytes produced. lastChunk says that no input follows this one.
    virtual bool DecompressStreaming(void* context, const void* source, size_t& sourceSize, void* destination,
        size_t& destinationSize, bool lastChunk) = 0;
};

class Lz4Decompressor : public IDecompressor
{
public:
    // Sizes above this fail before the library is called.
    static constexpr size_t kMaxSize = 0x7FFFFFFE;

    int32_t GetCompressionType() const override { return kCompressionLz4; }
    // The source size is left as given; an empty output is a failure.
    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override;
    // LZ4 blocks are always decoded whole: streaming is refused.
    bool StartStreaming(void*& context, uint64_t uncompressedSize) override;
    void EndStreaming(void* context) override;
    bool DecompressStreaming(void* context, const void* source, size_t& sourceSize, void* destination,
        size_t& destinationSize, bool lastChunk) override;
};

// The source is the 5 LZMA property bytes followed directly by the compressed data.
class LzmaDecompressor : public IDecompressor
{
public:
    static constexpr size_t kPropertiesSize = 5;

    int32_t GetCompressionType() const override { return kCompressionLzma; }
    // Stops at the destination size without needing an end marker; the source size becomes the
    // bytes consumed including the properties.
    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override;
    bool StartStreaming(void*& context, uint64_t uncompressedSize) override;
    void EndStreaming(void* context) override;
    // The first call takes the 5 property bytes (fewer make it fail and leave the context as it
    // was); they count as consumed. A null source fails. lastChunk says that the source holds the
    // rest of the stream: when the window also reaches the stream's end (the uncompressed size
    // given to StartStreaming), the decoder finishes the stream there, and output short of the
    // window fails unless the stream ended with its end marker; a smaller window is filled and
    // the rest of the stream decodes in later calls.
    bool DecompressStreaming(void* context, const void* source, size_t& sourceSize, void* destination,
        size_t& destinationSize, bool lastChunk) override;
};

// A new decompressor for a compression code, allocated with label (destroy it with
// KESTU_DELETE and the same label): none for 0; an error is logged for unknown codes.
IDecompressor* CreateDecompressor(int32_t compressionType, MemLabelId label);
