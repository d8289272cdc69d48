// The Metal device's compute side: compute programs over compute pipeline states (from Metal
// source ending in a thread-group-size trailer), the device-wide compute pipeline cache,
// dispatches on a compute encoder of the main command buffer, compute buffer data and counters
// for the CPU, and the eight random-write slots. The device's owning thread only.
#pragma once
#include <cstdint>
#include <map>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"

class GpuProgramMetal;
class VertexDeclarationMetal;

// The handle CreateComputeProgram gives out.
struct ComputeProgramMetal
{
    void* pipelineState = nullptr;
    uint32_t threadGroupSize[3] = {};
};

// A compute pipeline: the function (the cache entry keeps one reference), and for the stage
// input of a tessellated draw its vertex program, declaration, index type (0 none, 4 32-bit,
// else 16-bit), the first buffer index and four stream strides (255 unused). A kernel's key holds
// only the function.
struct ComputePipelineKeyMetal
{
    void* function = nullptr;
    const GpuProgramMetal* vertexProgram = nullptr;
    const VertexDeclarationMetal* declaration = nullptr;
    uint32_t indexType = 0;
    uint16_t firstBufferIndex = 0;
    uint8_t strides[4] = {};

    bool operator<(const ComputePipelineKeyMetal& other) const;
};

// Keys to their states (null: the creation failed and is not tried again). Releases what its
// entries hold when it goes.
class ComputePipelineCacheMetal
{
public:
    typedef std::map<ComputePipelineKeyMetal, void*, std::less<ComputePipelineKeyMetal>,
                     StlLabelAllocator<std::pair<const ComputePipelineKeyMetal, void*>, MemLabelIdentifier::GfxDevice>>
        Map;

    ComputePipelineCacheMetal() = default;
    ~ComputePipelineCacheMetal();
    ComputePipelineCacheMetal(const ComputePipelineCacheMetal&) = delete;
    ComputePipelineCacheMetal& operator=(const ComputePipelineCacheMetal&) = delete;

    Map entries;
};

// The cached or a new state (possibly null) of the key; a new entry takes the key's reference
// to the function, a cached one releases it.
void* CreateComputePipelineStateMetal(ComputePipelineCacheMetal& cache, const ComputePipelineKeyMetal& key);
// The state of a tessellated draw's kernel fed by its streams as the key describes them
// (TessellationMetal.cpp); null without the pipeline descriptor class.
void* NewStageInputComputePipelineStateMetal(void* descriptorClass, const ComputePipelineKeyMetal& key, ApiMetal::ErrorText& error);
// Every entry of the vertex program's tessellation kernels goes (TessellationMetal.cpp).
void RemoveStageInputPipelinesMetal(ComputePipelineCacheMetal& cache, const void* vertexProgram);
// Every entry of the state goes (its function released when it has no vertex program).
void RemoveComputePipelineStateMetal(ComputePipelineCacheMetal& cache, void* pipelineState);
