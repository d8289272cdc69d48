// The key of a render pipeline state and the vertex descriptor a pipeline is made with.
#pragma once
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GfxDoubleCache.h"

class GpuProgram;
class GpuProgramMetal;
class VertexDeclaration;
struct DeviceBlendState;

namespace metal
{
// Zero-filled before it is set: hashed and compared as whole bytes.
struct PipeKey
{
    static constexpr uint8_t kStreamNotBound = 255;
    const GpuProgram* vertexProgram;
    const GpuProgram* fragmentProgram;
    const VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    // The attachment remap key the fragment function is made for.
    uint64_t remapKey;
    int16_t passFormatIndex;
    // The first Metal buffer index of vertex streams 0 to 3.
    uint16_t streamBaseIndex;
    uint8_t tessellated;
    // Per stream: 255 not bound by the draw, 0 one constant element.
    uint8_t streamStrides[4];
    // Zero as the draw fills the key; the cache stamps the fragment program's serial into the
    // first four, so that a program made at a destroyed one's address misses its pipelines.
    uint8_t spare[7];
};
static_assert(sizeof(PipeKey) == 56, "a pipeline key is 56 bytes");
} // namespace metal

// The pipeline cache's reserved keys: empty all 0xFE, deleted 0xFF up to byte
// 48 and 0xFE after.
struct PipeKeyEmptyDeletedMetal
{
    static metal::PipeKey Empty()
    {
        metal::PipeKey key;
        std::memset(&key, 0xFE, sizeof(key));
        return key;
    }
    static metal::PipeKey Deleted()
    {
        metal::PipeKey key;
        std::memset(&key, 0xFE, sizeof(key));
        std::memset(&key, 0xFF, 49);
        return key;
    }
    static bool IsValidKey(const metal::PipeKey& key)
    {
        const metal::PipeKey empty = Empty();
        const metal::PipeKey deleted = Deleted();
        return std::memcmp(&key, &empty, sizeof(key)) != 0 && std::memcmp(&key, &deleted, sizeof(key)) != 0;
    }
};

// One key's pipeline: a null state is a creation Metal refused, kept so that it
// is not retried.
struct PipelineEntryMetal
{
    void* state = nullptr;
};

// A vertex program's pipelines by key (label GfxDevice).
struct PipelineCacheMetal
{
    GfxDoubleCache<metal::PipeKey, PipelineEntryMetal, PipeKeyEmptyDeletedMetal> cache;
};
PipelineCacheMetal* CreatePipelineCacheMetal();
// Releases every pipeline state under the cache's lock, then frees the cache.
void DestroyPipelineCacheMetal(PipelineCacheMetal* cache);

// The key's pipeline state from the key's vertex program's cache (borrowed),
// made on the key's first request; null when either program is missing or Metal
// refused it (reported once).
void* GetRenderPipelineStateMetal(const metal::PipeKey& key);
// The cache's factory: a new state (owned) or null, with the console messages
// of a failure.
void* CreateRenderPipelineStateMetal(const metal::PipeKey& key);

// A new vertex descriptor (owned) for the key's declaration as the vertex
// program reads it: each channel the program's input mask names becomes an
// attribute at the program's input slot for it, in buffer base + its stream;
// each referenced stream the draw binds gets a layout (stride 0: one constant
// 16-byte element). A tessellated key lays out the vertex function's
// control-point and per-patch inputs in buffers base and base + 1 (storing the
// strides in the program); without a declaration each input of the vertex
// function reads one constant element of buffer 0.
void* BuildVertexDescriptorMetal(const metal::PipeKey& key, GpuProgram& vertexProgram);
