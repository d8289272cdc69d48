// Tessellated draws of the Metal device: the vertex and hull work of a program with a patch type
// runs as its patch kernel on a compute encoder, reading the draw's streams as the kernel's stage
// input and writing control points, patch constants and tessellation factors into scratch
// memory; the post-tessellation vertex function then draws the patches from them.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kStageInputStepConstant = 0, kStageInputStepGridX = 5, kStageInputStepGridXIndexed = 7;
constexpr uint32_t kStageInputIndexUInt16 = 0, kStageInputIndexUInt32 = 1;
constexpr uint32_t kStageInputConstantStride = 16;
constexpr uint64_t kTessellationPatchQuad = 2;
// A factor of 1.0 in the half format the pipelines read.
constexpr uint16_t kTessellationFactorOne = 0x3C00;

uint64_t RoundUpTessellationBlock(uint64_t size)
{
    return (size + 63u) & ~uint64_t(63u);
}

// A block of tessellation scratch memory (GPU only), null when none could be had.
void* TakeScratchBlockMetal(MetalScratchBuffer& scratch, uint64_t size, uint64_t& offset)
{
    offset = 0;
    if (size == 0 || size > 0xFFFFFFFFull)
        return nullptr;
    MetalScratchAllocation allocation;
    AllocateScratchMetal(scratch, uint32_t(size), &allocation, 64);
    if (allocation.buffer == nullptr)
        return nullptr;
    offset = allocation.offset;
    return allocation.buffer;
}
} // namespace

void* NewStageInputComputePipelineStateMetal(void* descriptorClass, const ComputePipelineKeyMetal& key, ApiMetal::ErrorText& error)
{
    error = ApiMetal::ErrorText();
    if (descriptorClass == nullptr || key.vertexProgram == nullptr)
        return nullptr;
    ApiMetal::StageInputDescription input;
    bool streamUsed[4] = {};
    if (key.declaration != nullptr)
    {
        const VertexChannelsInfo& channels = key.declaration->channels;
        uint32_t mask = uint32_t(key.vertexProgram->m_VertexInputMask);
        for (int32_t channel = 0; channel < kGpuProgramChannelCount && mask != 0; ++channel, mask >>= 1)
        {
            const VertexChannelInfo& record = channels.channels[channel];
            const int32_t attribute = key.vertexProgram->m_ChannelMap[channel];
            if ((mask & 1) == 0 || attribute < 0 || record.stream >= 4)
                continue;
            ApiMetal::StageInputAttribute& to = input.attributes[input.attributeCount++];
            to.index = uint32_t(attribute);
            to.format = GetVertexFormatMetal(record);
            to.offset = record.offset;
            to.bufferIndex = uint32_t(key.firstBufferIndex) + record.stream;
            streamUsed[record.stream] = true;
        }
    }
    for (uint32_t stream = 0; stream < 4; ++stream)
    {
        const uint8_t stride = key.strides[stream];
        if (!streamUsed[stream] || stride == metal::PipeKey::kStreamNotBound)
            continue;
        ApiMetal::StageInputLayout& layout = input.layouts[input.layoutCount++];
        layout.bufferIndex = key.firstBufferIndex + stream;
        layout.stride = stride != 0 ? stride : kStageInputConstantStride;
        layout.stepFunction = stride == 0 ? kStageInputStepConstant : key.indexType != 0 ? kStageInputStepGridXIndexed : kStageInputStepGridX;
        layout.stepRate = stride != 0 ? 1 : 0;
    }
    if (key.indexType != 0)
    {
        input.indexed = true;
        input.indexType = key.indexType == 4 ? kStageInputIndexUInt32 : kStageInputIndexUInt16;
        input.indexBufferIndex = key.firstBufferIndex != 0 ? key.firstBufferIndex - 1u : 0;
    }
    return ApiMetal::NewStageInputComputePipelineState(GetMetalProcessState().device, descriptorClass, key.function, input, error);
}

void RemoveStageInputPipelinesMetal(ComputePipelineCacheMetal& cache, const void* vertexProgram)
{
    if (vertexProgram == nullptr)
        return;
    for (auto it = cache.entries.begin(); it != cache.entries.end();)
    {
        if (static_cast<const void*>(static_cast<const GpuProgram*>(it->first.vertexProgram)) != vertexProgram)
        {
            ++it;
            continue;
        }
        ApiMetal::Release(it->first.function);
        ApiMetal::Release(it->second);
        it = cache.entries.erase(it);
    }
}

void GfxDeviceMetalBase::DrawBuffersWireframe(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount,
                                              const DrawBuffersRange* ranges, int32_t rangeCount, const metal::PipeKey& key, uint32_t instanceShift)
{
    const GpuProgramMetal* vertex = dynamic_cast<const GpuProgramMetal*>(key.vertexProgram);
    const uint32_t mode = vertex != nullptr ? vertex->m_WireframeMode : 0;
    void* encoder = m_Encoder.GetRenderEncoder();
    const bool wireframe = m_Wireframe;
    if (mode == 1 && !m_Wireframe && encoder != nullptr)
    {
        ApiMetal::SetTriangleFillMode(encoder, 1);
        m_Wireframe = true;
    }
    DrawBuffersTessellated(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, key, instanceShift);
    if (mode == 2 && encoder != nullptr)
    {
        const DeviceBlendState* blend = m_Encoder.blendState;
        const DeviceDepthState* depth = m_Encoder.depthState;
        GfxBlendState overlayBlend = blend != nullptr ? blend->sourceState : GfxBlendState();
        for (GfxRenderTargetBlendState& target : overlayBlend.renderTarget)
        {
            target.sourceColor = target.sourceAlpha = 5;
            target.destinationColor = target.destinationAlpha = 1;
        }
        GfxDepthState overlayDepth = depth != nullptr ? depth->sourceState : GfxDepthState();
        overlayDepth.depthFunction = kFuncAlways;
        SetBlendState(CreateBlendState(overlayBlend));
        SetDepthState(CreateDepthState(overlayDepth));
        if (!m_Wireframe)
        {
            ApiMetal::SetTriangleFillMode(encoder, 1);
            m_Wireframe = true;
        }
        // The overlay's blend is part of its pipeline, its depth test part of the draw state.
        metal::PipeKey overlay;
        if (PrepareDrawStateMetal(const_cast<VertexDeclaration*>(key.vertexDeclaration), streams, streamCount, false, overlay))
            DrawBuffersTessellated(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, overlay, instanceShift);
        SetBlendState(blend);
        SetDepthState(depth);
    }
    if (m_Wireframe != wireframe && encoder != nullptr)
    {
        ApiMetal::SetTriangleFillMode(encoder, wireframe ? 1 : 0);
        m_Wireframe = wireframe;
    }
}

void GfxDeviceMetalBase::DrawBuffersTessellated(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount,
                                                const DrawBuffersRange* ranges, int32_t rangeCount, const metal::PipeKey& key, uint32_t instanceShift)
{
    GpuProgramMetal* vertex = const_cast<GpuProgramMetal*>(dynamic_cast<const GpuProgramMetal*>(key.vertexProgram));
    void* kernel = vertex != nullptr ? vertex->GetPatchKernel() : nullptr;
    ComputePipelineCacheMetal* pipelines = GetComputePipelinesMetal();
    MetalScratchBuffer* scratch = GetTessellationScratchMetal();
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    void* render = m_Encoder.GetRenderEncoder();
    const uint32_t controlPoints = vertex != nullptr ? uint32_t(vertex->m_PatchControlPointCount) : 0;
    if (kernel == nullptr || pipelines == nullptr || scratch == nullptr || manager.scratch == nullptr || render == nullptr || ranges == nullptr || controlPoints == 0)
        return;
    uint64_t indexBase = 0;
    void* indices = nullptr;
    if (BufferMetal* metalIndices = static_cast<BufferMetal*>(indexBuffer); metalIndices != nullptr && metalIndices->allocation.buffer != nullptr)
    {
        indices = metalIndices->allocation.buffer;
        indexBase = uint64_t(metalIndices->allocation.offset) + metalIndices->dataOffset;
        metalIndices->allocation.frame = GetMetalFrameCounter();
    }
    streamCount = streams != nullptr ? std::clamp(streamCount, 0, 4) : 0;

    // The kernel's own buffers, then the index buffer, then the streams.
    const GpuProgramHeaderMetal& header = vertex->GetHeader();
    int32_t next = header.version >= 2 && header.kernelBufferBase != 0 ? int32_t(header.kernelBufferBase) : int32_t(key.streamBaseIndex);
    const int32_t controlPointIndex = vertex->m_ControlPointStride != 0 ? next++ : -1;
    const int32_t patchConstantIndex = vertex->m_PatchDataStride != 0 ? next++ : -1;
    const int32_t factorIndex = next++;
    const int32_t parameterIndex = next++;
    const int32_t indexIndex = indices != nullptr ? next++ : -1;
    if (next + streamCount > 31)
    {
        ErrorStringMsg("Metal: a tessellated draw needs buffer indices up to %d, past the 30 a kernel has; nothing is drawn", next + streamCount - 1);
        return;
    }

    ComputePipelineKeyMetal computeKey;
    computeKey.function = kernel;
    computeKey.vertexProgram = vertex;
    computeKey.declaration = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration);
    computeKey.indexType = indices != nullptr ? (indexStride == 4 ? 4u : 2u) : 0u;
    computeKey.firstBufferIndex = uint16_t(next);
    std::memcpy(computeKey.strides, key.streamStrides, sizeof(computeKey.strides));
    // The cache keeps the reference a new entry is given and drops it for a cached one.
    ApiMetal::Retain(kernel);
    void* pipeline = CreateComputePipelineStateMetal(*pipelines, computeKey);
    if (pipeline == nullptr)
        return;

    const bool computesFactors = vertex->m_HasPatchKernel != 0;
    // A quad patch has four edge and two inside factors, a triangle three and one (halves).
    const uint64_t factorSize = vertex->m_PatchType == kTessellationPatchQuad ? 12u : 8u;
    const uint32_t patchesPerGroup = std::max(header.patchesPerThreadGroup, 1u);
    GfxDeviceStats::Counters& stats = m_Stats.counters;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        WriteDrawCallConstantsMetal(range.baseInstance, range.instanceCount);
        const uint64_t instances = uint64_t(std::max<uint32_t>(range.instanceCount, 1)) << instanceShift;
        // Non-indexed ranges read as the range draw reads them: vertexCount vertices from firstVertex.
        const uint64_t counted = indices != nullptr ? range.indexCount : range.vertexCount;
        const uint64_t patches = counted / controlPoints;
        if (patches == 0)
            continue;
        uint64_t controlPointOffset = 0, patchConstantOffset = 0, factorOffset = 0;
        void* controlPointBuffer = nullptr;
        void* patchConstantBuffer = nullptr;
        if (controlPointIndex >= 0 &&
            (controlPointBuffer = TakeScratchBlockMetal(*scratch, RoundUpTessellationBlock(patches * instances * controlPoints * vertex->m_ControlPointStride), controlPointOffset)) == nullptr)
            continue;
        if (patchConstantIndex >= 0 &&
            (patchConstantBuffer = TakeScratchBlockMetal(*scratch, RoundUpTessellationBlock(patches * instances * vertex->m_PatchDataStride), patchConstantOffset)) == nullptr)
            continue;
        const uint64_t factorBlock = computesFactors ? RoundUpTessellationBlock(patches * instances * factorSize) : 64u;
        void* factorBuffer = nullptr;
        if (computesFactors)
            factorBuffer = TakeScratchBlockMetal(*scratch, factorBlock, factorOffset);
        else
        {
            MetalScratchAllocation allocation;
            if (uint16_t* ones = static_cast<uint16_t*>(AllocateScratchMetal(*manager.scratch, 64, &allocation, 64)))
            {
                std::fill(ones, ones + (vertex->m_PatchType == kTessellationPatchQuad ? 6 : 4), kTessellationFactorOne);
                factorBuffer = allocation.buffer;
                factorOffset = allocation.offset;
            }
        }
        MetalScratchAllocation parameterAllocation;
        uint32_t* parameters = static_cast<uint32_t*>(AllocateScratchMetal(*manager.scratch, 64, &parameterAllocation, 64));
        if (factorBuffer == nullptr || parameters == nullptr)
            continue;
        std::memset(parameters, 0, 64);
        parameters[0] = uint32_t(patches);
        parameters[1] = controlPoints;

        // The kernel: the vertex stage's constant buffers, the scratch blocks, the parameters,
        // the indices and the streams.
        void* compute = m_Encoder.GetComputeEncoder();
        ApiMetal::SetComputePipelineState(compute, pipeline);
        // Compute encoders come and go with dispatches and commits, and dispatches bind on the
        // encoder directly: the compute stage's cache cannot say what this one has bound.
        m_BoundBuffers[0] = BoundBuffersMetal();
        for (const MetalConstantBufferRecord& record : manager.records)
        {
            const MetalConstantPool& pool = manager.pools[record.pool];
            if (record.bindIndex[1] >= 0 && pool.state != kMetalPoolUnused && pool.state != kMetalPoolLayoutNeeded && pool.chunk.buffer != nullptr)
                SetBufferBindingMetal(0, record.bindIndex[1], pool.chunk.buffer, manager.RecordBufferOffset(record), false);
        }
        if (controlPointBuffer != nullptr)
            SetBufferBindingMetal(0, controlPointIndex, controlPointBuffer, controlPointOffset, false);
        if (patchConstantBuffer != nullptr)
            SetBufferBindingMetal(0, patchConstantIndex, patchConstantBuffer, patchConstantOffset, false);
        SetBufferBindingMetal(0, factorIndex, factorBuffer, factorOffset, false);
        SetBufferBindingMetal(0, parameterIndex, parameterAllocation.buffer, parameterAllocation.offset, false);
        if (indices != nullptr)
            SetBufferBindingMetal(0, indexIndex, indices, indexBase + range.firstIndexByte, false);
        for (int32_t s = 0; s < streamCount; ++s)
        {
            BufferMetal* stream = static_cast<BufferMetal*>(streams[s].buffer);
            if (stream == nullptr || stream->allocation.buffer == nullptr)
                continue;
            stream->allocation.frame = GetMetalFrameCounter();
            SetBufferBindingMetal(0, next + s, stream->allocation.buffer,
                                  uint64_t(stream->allocation.offset) + stream->dataOffset + uint64_t(range.baseVertex) * streams[s].stride, false);
        }
        BindPendingBuffersMetal(false, 0, 0);
        const uint32_t origin[3] = {indices != nullptr ? 0u : range.firstVertex, range.baseInstance, 0};
        const uint32_t region[3] = {uint32_t(patches * controlPoints), uint32_t(instances), 1};
        ApiMetal::SetStageInRegion(compute, origin, region);
        const uint32_t groups[3] = {uint32_t((patches + patchesPerGroup - 1) / patchesPerGroup), uint32_t(instances), 1};
        const uint32_t threads[3] = {patchesPerGroup * controlPoints, 1, 1};
        ApiMetal::DispatchThreadgroups(compute, groups, threads);

        // The patches, from what the kernel wrote.
        if (controlPointBuffer != nullptr)
            SetBufferBindingMetal(1, key.streamBaseIndex, controlPointBuffer, controlPointOffset, false);
        if (patchConstantBuffer != nullptr)
            SetBufferBindingMetal(1, key.streamBaseIndex + 1, patchConstantBuffer, patchConstantOffset, false);
        const uint64_t factorMode = vertex->m_HasPatchKernel;
        ApiMetal::SetTessellationFactorBuffer(render, factorBuffer, factorOffset, factorMode == 2 || factorMode == 3 ? uint32_t(factorBlock) : 0u);
        BindPendingBuffersMetal(false, 1, 2);
        ApiMetal::SetTessellationFactorScale(render, 1.0f);
        ApiMetal::DrawPatches(render, controlPoints, 0, uint32_t(patches * instances), 1, 0);

        CountDrawMetal(stats, range.topology, counted, range.vertexCount, instances, r == 0);
    }
}
