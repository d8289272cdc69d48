// The fixed records of the texture, buffer and dynamic vertex buffer commands: the client writes
// each as one stream item and the worker reads the same item back, followed by the data block the
// record sizes.
#pragma once
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxDevice;
class GfxDeviceWorker;

// Upload flag bit 0: the caller keeps its bytes alive until the upload ran, only the address
// travels.
constexpr uint32_t kGfxUploadDataByPointer = 0x1;

// The data block of an upload: blockSize bytes copied (0: no block, the device gets null), or
// only the address with kGfxUploadDataByPointer.
struct GfxUploadTexture2DPayload
{
    TextureID texture;
    int32_t dimension;
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t usageMode;
    uint32_t blockSize;
};

struct GfxUploadTextureSubData2DPayload
{
    TextureID texture;
    int32_t size;
    int32_t mip;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t format;
    uint32_t uploadFlags;
    uint32_t blockSize;
};

struct GfxUploadTextureCubePayload
{
    TextureID texture;
    int32_t size;
    int32_t faceDataSize;
    int32_t edge;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t blockSize;
};

struct GfxUploadTexture3DPayload
{
    TextureID texture;
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t blockSize;
};

// Arrays: the block is the element size times the element count (2D) or the face size times six
// per cube (cubemap arrays), worked out from the record on both sides.
struct GfxUploadTexture2DArrayPayload
{
    TextureID texture;
    uint32_t padding;
    uint64_t elementSize;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t hasData;
    uint32_t padding2;
};
static_assert(sizeof(GfxUploadTexture2DArrayPayload) == 48, "the 2D array upload record is 48 bytes");

struct GfxUploadTextureCubeArrayPayload
{
    TextureID texture;
    int32_t size;
    uint64_t elementSize;
    int32_t edge;
    int32_t count;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t hasData;
};
static_assert(sizeof(GfxUploadTextureCubeArrayPayload) == 40, "the cubemap array upload record is 40 bytes");

// The block of an array upload; 0 when it has no data or the product does not fit 32 bits.
uint64_t GfxTextureArrayBlockSize(const GfxUploadTexture2DArrayPayload& payload);
uint64_t GfxTextureArrayBlockSize(const GfxUploadTextureCubeArrayPayload& payload);

struct GfxCreateSparseTexturePayload
{
    TextureID texture;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    uint32_t padding;
    SparseTextureTileSize* result;
};
static_assert(sizeof(GfxCreateSparseTexturePayload) == 32, "the sparse texture record is 32 bytes");

struct GfxUploadSparseTilePayload
{
    TextureID texture;
    int32_t tileX;
    int32_t tileY;
    int32_t mip;
    int32_t size;
    int32_t rowPitch;
};

// Buffers.
struct GfxUpdateBufferPayload
{
    GfxBuffer* buffer;
    uint32_t flags;
    uint32_t hasData;
};
static_assert(sizeof(GfxUpdateBufferPayload) == 16, "the buffer update record is 16 bytes");

struct GfxUpdateBufferRangesPayload
{
    GfxBuffer* buffer;
    uint32_t flags;
    int32_t count;
    uint64_t firstByte;
    uint64_t endByte;
};
static_assert(sizeof(GfxUpdateBufferRangesPayload) == 32, "the range update record is 32 bytes");

struct GfxEndBufferWritePayload
{
    GfxBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};

struct GfxConstantBufferPayload
{
    int64_t bufferID;
    int64_t size;
};

// Followed by the entries' data pointers, constant-buffer ids (32-bit) and sizes (64-bit), each
// as one array item. The render thread waits for the fence, updates and frees each block.
struct GfxConstantBuffersFromJobPayload
{
    JobGroupHandle fence;
    int64_t count;
};
static_assert(sizeof(GfxConstantBuffersFromJobPayload) == 24, "the constant-buffers-from-job record is 24 bytes");

// The topology is the first range's (0 without ranges; each range keeps its own). The index
// stride, which the record does not name, travels in the 32-bit slot before the declaration that
// the record otherwise leaves free; a record with that slot clear draws an index buffer with the
// buffer's own stride (GfxDrawBuffersIndexStride).
struct GfxDrawBuffersPayload
{
    GfxBuffer* indexBuffer;
    int32_t topology;
    int32_t streamCount;
    int32_t rangeCount;
    uint32_t indexStride;
    VertexDeclaration* declaration;
};
static_assert(sizeof(GfxDrawBuffersPayload) == 32, "the draw record is 32 bytes");

// The stride the worker draws with: the record's, else the index buffer's own (2 without one).
inline uint32_t GfxDrawBuffersIndexStride(const GfxDrawBuffersPayload& payload)
{
    if (payload.indexStride != 0 || payload.indexBuffer == nullptr)
        return payload.indexStride;
    const uint32_t own = payload.indexBuffer->GetDesc().stride;
    return own != 0 ? own : 2;
}

struct GfxDrawBuffersIndirectPayload
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    uint32_t padding;
    VertexDeclaration* declaration;
    int32_t topology;
    ComputeBufferID argumentBuffer;
    uint32_t argumentOffset;
    uint32_t padding2;
};
static_assert(sizeof(GfxDrawBuffersIndirectPayload) == 40, "the indirect draw record is 40 bytes");

// A buffer write the client stages on the main thread between BeginBufferWrite and
// EndBufferWrite (label GfxThread); the worker sees only the copied bytes.
struct GfxClientBufferStaging
{
    uint8_t* block = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The most entries one array item of a command may carry: an item is never split, so an array
// must fit the smallest ring the client makes.
constexpr int32_t kGfxMaxStreamArrayEntries = 256;

// Writes count records as one item (4- or 8-aligned as the record needs).
template<typename T>
void WriteGfxArray(ThreadedStreamBuffer& stream, const T* values, int32_t count)
{
    if (count <= 0)
        return;
    const uint32_t bytes = uint32_t(sizeof(T)) * uint32_t(count);
    if (void* target = stream.GetWritePointer((bytes + 3u) & ~3u, alignof(T) >= 8 ? 8u : 4u))
        std::memcpy(target, values, bytes);
}

template<typename T>
const T* ReadGfxArray(ThreadedStreamBuffer& stream, int32_t count)
{
    if (count <= 0)
        return nullptr;
    const uint32_t bytes = uint32_t(sizeof(T)) * uint32_t(count);
    return static_cast<const T*>(stream.GetReadPointer((bytes + 3u) & ~3u, alignof(T) >= 8 ? 8u : 4u));
}

// The worker side of the texture, buffer and dynamic vertex buffer commands: reads and runs
// one; false when the id is not one of them.
bool RunGfxResourceCommand(GfxDeviceWorker& worker, GfxDevice& real, int32_t id, ThreadedStreamBuffer& stream);
