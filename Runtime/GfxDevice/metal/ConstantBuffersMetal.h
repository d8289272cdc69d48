// The constant buffers of the Metal device's bound programs: records of the buffers the vertex and
// fragment programs read, kept in per-frame scratch memory in pools of 64-byte aligned blocks.
// A bound block is never written again: a change copies the block first, so a draw encoded
// earlier keeps reading the values it was encoded with. The device's owning thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/metal/ScratchMetal.h"

// Pool roles: 0 ordinary buffers and the stereo globals, 1 instancing buffers, 2 and 3 buffers
// read from caller-supplied memory (batched draws), 4 the draw-call info and stereo eye index.
constexpr int32_t kMetalConstantPoolCount = 5;
constexpr int32_t kMetalConstantPoolDrawCall = 4;
// Chunks are taken from the general scratch buffer in steps of this size.
constexpr uint32_t kMetalConstantChunkSize = 256 * 1024;

enum MetalConstantPoolState : int32_t
{
    kMetalPoolUnused = 0,
    kMetalPoolLayoutNeeded = 1,
    // The current block holds data not bound yet.
    kMetalPoolWritten = 2,
    kMetalPoolBound = 3,
    kMetalPoolRebindNeeded = 4,
};

struct MetalConstantPool
{
    MetalScratchAllocation chunk;
    uint8_t* contents = nullptr;
    uint32_t chunkSize = 0;
    uint32_t blockOffset = 0;
    uint32_t blockSize = 0;
    // The furthest end of a block in the pool's chunks since the frame began.
    uint32_t used = 0;
    int32_t state = kMetalPoolUnused;
};

struct MetalConstantBufferRecord
{
    // Size in bytes in the upper 32 bits, the name's id in the lower.
    uint64_t key = 0;
    int32_t pool = 0;
    uint32_t size = 0;
    // Inside the pool's block.
    uint32_t offset = 0;
    // Per stage 0 to 5 (0 compute, 1 vertex, 2 fragment); -1 where the stage does not read it.
    int32_t bindIndex[6] = {-1, -1, -1, -1, -1, -1};
};

class MetalConstantBufferManager
{
public:
    static uint64_t MakeKey(int32_t nameId, uint32_t size) { return uint64_t(size) << 32 | uint32_t(nameId); }
    // The record of the key, or -1.
    int32_t Find(uint64_t key) const;
    // Empties the records; every pool unused, the special records absent.
    void Reset();
    // Every pool's used extent takes in its current block.
    void RecordUsedExtents();
    // At each commit: the next write takes a new chunk.
    void OnCommit();
    // At the end of a display frame: the records go, the caller-supplied pools forget their memory.
    void OnEndOfFrame();
    // Every chunk released (the device's end).
    void ReleaseChunks();
    // Written and bound pools need binding again (a new encoder has nothing bound).
    void OnInvalidateState();
    // Lays the pool out in a new block (state 1 to 2); false when no memory could be had.
    bool LayOutPool(int32_t pool);
    // The address of a record's bytes in its pool's current block.
    uint8_t* RecordContents(const MetalConstantBufferRecord& record) { return pools[record.pool].contents + pools[record.pool].blockOffset + record.offset; }
    uint64_t RecordBufferOffset(const MetalConstantBufferRecord& record) const
    {
        const MetalConstantPool& pool = pools[record.pool];
        return uint64_t(pool.chunk.offset) + pool.blockOffset + record.offset;
    }

    MetalConstantPool pools[kMetalConstantPoolCount];
    dynamic_array<MetalConstantBufferRecord> records{MemLabelIdentifier::GfxDevice};
    int32_t drawCallInfo = -1;
    int32_t stereoEyeIndex = -1;
    int32_t stereoGlobals = -1;
    MetalScratchBuffer* scratch = nullptr;

    // Room for a block of the pool's size after its current block, in a new chunk when needed.
    bool EnsureBlockRoom(MetalConstantPool& pool);
};

// The keys of the records that live in the draw-call pool.
uint64_t DrawCallInfoKeyMetal();
uint64_t StereoEyeIndexKeyMetal();

// 1 when the bytes were written, 0 when they were unchanged (64 bytes or less), the pool is not in
// use or the write does not fit the record.
int32_t WriteConstantBufferValueMetal(MetalConstantBufferManager& manager, int32_t record, uint32_t offset, const void* data, uint32_t size);

// A stage's built-in per-draw matrix: its offset in the constant buffer of the record.
struct MetalBuiltinMatrixBinding
{
    // Bit i: stage i + 1 reads the matrix.
    uint32_t stageMask = 0;
    int32_t offset[5] = {-1, -1, -1, -1, -1};
    int32_t record[5] = {-1, -1, -1, -1, -1};
};
