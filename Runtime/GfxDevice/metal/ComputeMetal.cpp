#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
constexpr uint32_t kShaderCapsComputeMetal = 1u << 14;
constexpr uint32_t kRandomWriteTextureBit = 0x80000000u;
constexpr size_t kThreadGroupTrailerSize = 12;
// A variant holds at most 16 constant buffers.
constexpr int32_t kMaxComputeConstantBuffersMetal = 16;

ComputeProgramMetal* AsProgramMetal(ComputeProgram* program)
{
    return reinterpret_cast<ComputeProgramMetal*>(program);
}

bool IsRandomWriteSlotMetal(int32_t index)
{
    if (index >= 0 && index < GfxDeviceMetalBase::kRandomWriteSlotCountMetal)
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}

uint32_t ReadTrailerWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A CPU write into the region is over: its last use is this frame.
void EndComputeBufferWriteMetal(BufferMetal& buffer)
{
    buffer.allocation.frame = GetMetalFrameCounter();
}
} // namespace

bool ComputePipelineKeyMetal::operator<(const ComputePipelineKeyMetal& other) const
{
    return std::tie(function, vertexProgram, declaration, indexType, firstBufferIndex, strides[0], strides[1], strides[2], strides[3]) <
           std::tie(other.function, other.vertexProgram, other.declaration, other.indexType, other.firstBufferIndex, other.strides[0], other.strides[1],
                    other.strides[2], other.strides[3]);
}

ComputePipelineCacheMetal::~ComputePipelineCacheMetal()
{
    for (auto& entry : entries)
    {
        ApiMetal::Release(entry.first.function);
        ApiMetal::Release(entry.second);
    }
}

void* CreateComputePipelineStateMetal(ComputePipelineCacheMetal& cache, const ComputePipelineKeyMetal& key)
{
    const auto found = cache.entries.find(key);
    if (found != cache.entries.end())
    {
        ApiMetal::Release(key.function);
        return found->second;
    }
    const GraphicsCapsMetal& caps = GetGraphicsCaps().metal;
    // The stage input of a tessellated draw needs the descriptor; kernels take it when there is one.
    void* descriptorClass = caps.hasComputePipelineDescriptor ? GetMetalDescriptorClass(kMetalComputePipelineDescriptor) : nullptr;
    ApiMetal::ErrorText error;
    void* state = key.vertexProgram != nullptr ? NewStageInputComputePipelineStateMetal(descriptorClass, key, error)
                                               : ApiMetal::NewComputePipelineState(GetMetalProcessState().device, descriptorClass, key.function, nullptr, error);
    if (error.present)
        PrintConsole("Metal: Error creating compute pipeline state: %s\n%s\n", error.description, error.failureReason);
    cache.entries.emplace(key, state);
    return state;
}

void RemoveComputePipelineStateMetal(ComputePipelineCacheMetal& cache, void* pipelineState)
{
    for (auto it = cache.entries.begin(); it != cache.entries.end();)
    {
        if (it->second != pipelineState)
        {
            ++it;
            continue;
        }
        if (it->first.vertexProgram == nullptr)
            ApiMetal::Release(it->first.function);
        // The entry's reference to the state; the program releases its own.
        ApiMetal::Release(it->second);
        it = cache.entries.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------
// Random-write targets

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (!IsRandomWriteSlotMetal(index))
        return;
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer)
{
    if (!IsRandomWriteSlotMetal(index))
        return;
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteTextures[index] = 0;
    m_RandomWriteBuffers[index] = buffer != nullptr ? buffer->GetComputeBufferID() : 0;
}

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    std::fill(std::begin(m_RandomWriteTextures), std::end(m_RandomWriteTextures), TextureID(0));
    std::fill(std::begin(m_RandomWriteBuffers), std::end(m_RandomWriteBuffers), ComputeBufferID(0));
    m_HighestRandomWriteSlot = -1;
}

bool GfxDeviceMetalBase::HasRandomWriteTargets()
{
    return m_HighestRandomWriteSlot != -1;
}

// ---------------------------------------------------------------------------------------------
// Programs

void GfxDeviceMetalBase::SetComputeProgram(ComputeProgram* program)
{
    if (program == nullptr)
        return;
    EndRenderPass(true);
    m_Encoder.EndComputeEncoding();
    m_Encoder.EnsureCommandBuffer();
    m_Encoder.BeginComputeEncodingOnMain();
    InvalidateState();
    m_ComputeProgram = AsProgramMetal(program);
    m_LastComputePipelineState = nullptr;
}

bool GfxDeviceMetalBase::ApplyComputePipelineMetal()
{
    if (m_ComputeProgram == nullptr)
        return false;
    m_Encoder.EnsureCommandBuffer();
    if (m_ComputeProgram->pipelineState != m_LastComputePipelineState)
    {
        m_LastComputePipelineState = m_ComputeProgram->pipelineState;
        ApiMetal::SetComputePipelineState(m_Encoder.GetComputeEncoder(), m_LastComputePipelineState);
    }
    return true;
}

ComputeProgram* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsComputeMetal) == 0 || code == nullptr || size < kThreadGroupTrailerSize)
        return nullptr;
    const size_t sourceSize = size - kThreadGroupTrailerSize;
    void* library = CompileMetalLibrary(reinterpret_cast<const char*>(code), sourceSize, kMetalNoRemapKey);
    if (library == nullptr)
    {
        PrintConsole("Metal: Failed to create compute library\n");
        return nullptr;
    }
    ComputePipelineKeyMetal key;
    key.function = ApiMetal::NewFunctionWithName(library, "computeMain");
    ApiMetal::Release(library);
    if (key.function == nullptr)
    {
        PrintConsole("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    if (name != nullptr && GetGraphicsCaps().metal.hasFunctionLabel)
        ApiMetal::SetLabel(key.function, name);
    void* state = CreateComputePipelineStateMetal(m_ComputePipelines, key);
    if (state == nullptr)
        return nullptr;
    ComputeProgramMetal* program = KESTU_NEW(ComputeProgramMetal, MemLabelIdentifier::GfxDevice);
    ApiMetal::Retain(state);
    program->pipelineState = state;
    for (int32_t i = 0; i < 3; ++i)
        program->threadGroupSize[i] = ReadTrailerWord(code + sourceSize + 4 * i);
    const uint32_t threads = program->threadGroupSize[0] * program->threadGroupSize[1] * program->threadGroupSize[2];
    const uint32_t maxThreads = ApiMetal::GetMaxTotalThreadsPerThreadgroup(state);
    if (threads > maxThreads)
        PrintConsole("Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in this device\n", name != nullptr ? name : "",
                     int32_t(threads), int32_t(maxThreads));
    return reinterpret_cast<ComputeProgram*>(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgram*& program)
{
    if (program == nullptr)
        return;
    ComputeProgramMetal* metal = AsProgramMetal(program);
    if (m_ComputeProgram == metal)
    {
        m_ComputeProgram = nullptr;
        m_LastComputePipelineState = nullptr;
    }
    RemoveComputePipelineStateMetal(m_ComputePipelines, metal->pipelineState);
    ApiMetal::Release(metal->pipelineState);
    KESTU_DELETE(metal, MemLabelIdentifier::GfxDevice);
    program = nullptr;
}

void GfxDeviceMetal::CreateComputeConstantBuffers(int32_t count, const uint32_t*, ComputeBufferID* bufferIDs)
{
    for (int32_t i = 0; bufferIDs != nullptr && i < count; ++i)
        bufferIDs[i] = 0;
}

void GfxDeviceMetal::DestroyComputeConstantBuffers(int32_t, const ComputeBufferID*)
{
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID*, uint32_t, uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                  const uint32_t* offsets, const int32_t* bindPoints)
{
    if (count <= 0 || sizes == nullptr || offsets == nullptr || bindPoints == nullptr)
        return;
    count = std::min(count, kMaxComputeConstantBuffersMetal);
    if (std::none_of(bindPoints, bindPoints + count, [](int32_t bindPoint) { return bindPoint >= 0; }))
        return;
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    manager.RecordUsedExtents();
    manager.Reset();
    // The draw programs' records are gone: their matrices must not land in the kernel's buffers.
    for (MetalBuiltinMatrixBinding& binding : m_BuiltinMatrices)
        binding = MetalBuiltinMatrixBinding();
    const uint64_t drawCallKey = DrawCallInfoKeyMetal();
    const uint64_t eyeIndexKey = StereoEyeIndexKeyMetal();
    int32_t records[kMaxComputeConstantBuffersMetal];
    for (int32_t i = 0; i < count; ++i)
    {
        records[i] = -1;
        if (bindPoints[i] < 0)
            continue;
        MetalConstantBufferRecord& record = manager.records.push_back();
        record = MetalConstantBufferRecord();
        record.key = MetalConstantBufferManager::MakeKey(i, sizes[i]);
        record.size = sizes[i];
        record.bindIndex[0] = bindPoints[i];
        record.pool = record.key == drawCallKey || record.key == eyeIndexKey ? kMetalConstantPoolDrawCall : 0;
        manager.pools[record.pool].state = kMetalPoolLayoutNeeded;
        records[i] = int32_t(manager.records.size() - 1);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (records[i] < 0)
            continue;
        if (data == nullptr || uint64_t(offsets[i]) + sizes[i] > dataSize)
        {
            ErrorStringMsg("Metal: compute constant buffer %d (%u bytes at %u) lies outside the %u bytes of values", i, sizes[i], offsets[i], dataSize);
            continue;
        }
        WriteConstantBufferValueMetal(manager, records[i], 0, data + offsets[i], sizes[i]);
    }
    BindConstantBuffersMetal();
    MetalConstantPool& drawCallPool = manager.pools[kMetalConstantPoolDrawCall];
    if (drawCallPool.state == kMetalPoolWritten)
    {
        for (int32_t i = 0; i < count; ++i)
            if (records[i] >= 0 && manager.records[records[i]].pool == kMetalConstantPoolDrawCall)
                SetBufferBindingMetal(0, bindPoints[i], drawCallPool.chunk.buffer, manager.RecordBufferOffset(manager.records[records[i]]), false);
        drawCallPool.state = kMetalPoolBound;
    }
    manager.RecordUsedExtents();
}

// ---------------------------------------------------------------------------------------------
// Bindings and dispatches

void GfxDeviceMetal::BindComputeBufferMetal(ComputeBufferID id, int32_t index, bool written)
{
    BufferMetal* buffer = id != 0 ? FindComputeBufferMetal(id) : nullptr;
    if (buffer == nullptr || index < 0)
        return;
    buffer->allocation.frame = GetMetalFrameCounter();
    SetBufferBindingMetal(0, index, buffer->allocation.buffer, buffer->allocation.buffer != nullptr ? buffer->allocation.offset : 0, false);
    void* main = m_Encoder.GetMainCommandBuffer();
    if (written)
    {
        buffer->gpuWritePending = 1;
        AssignRetainedMetal(buffer->lastGpuWriter, main);
    }
    if (buffer->hasCounter)
    {
        buffer->gpuWritePending = 1;
        AssignRetainedMetal(buffer->lastCounterWriter, main);
    }
}

void GfxDeviceMetal::UpdateComputeResources(const ComputeResources* resources)
{
    if (resources == nullptr || !ApplyComputePipelineMetal())
        return;
    ResetTextureBindingsMetal(m_TextureBindings, 0, 0);
    for (uint32_t i = 0; i < resources->textureCount; ++i)
    {
        if (resources->textureIds[i] != 0)
            SetTextureBindingMetal(m_TextureBindings, 0, resources->textureBindPoints[i], resources->textureSamplerBindPoints[i], -1, resources->textureIds[i]);
    }
    for (uint32_t i = 0; i < resources->randomWriteCount; ++i)
    {
        const uint32_t bindPoint = uint32_t(resources->randomWriteBindPoints[i]);
        if ((bindPoint & kRandomWriteTextureBit) != 0)
            SetTextureBindingMetal(m_TextureBindings, 0, int32_t(bindPoint & ~kRandomWriteTextureBit), -1, resources->randomWriteMipLevels[i], resources->randomWriteTextureIds[i]);
    }
    FlushTextureBindingsMetal(m_TextureBindings, 0, 0, m_Encoder.GetComputeEncoder(), false);
    for (uint32_t i = 0; i < resources->bufferCount; ++i)
        BindComputeBufferMetal(resources->bufferIds[i], resources->bufferBindPoints[i], false);
    for (uint32_t i = 0; i < resources->randomWriteCount; ++i)
    {
        if ((uint32_t(resources->randomWriteBindPoints[i]) & kRandomWriteTextureBit) == 0)
            BindComputeBufferMetal(resources->randomWriteBufferIds[i], resources->randomWriteBindPoints[i], true);
    }
    BindPendingBuffersMetal(false, 0, 0);
}

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (program == nullptr)
        return;
    const uint32_t groups[3] = {groupsX, groupsY, groupsZ};
    ApiMetal::DispatchThreadgroups(m_Encoder.GetComputeEncoder(), groups, AsProgramMetal(program)->threadGroupSize);
    m_Encoder.EndComputeEncoding();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    if (program == nullptr)
        return;
    const uint32_t* threads = AsProgramMetal(program)->threadGroupSize;
    if (BufferMetal* buffer = argumentBuffer != 0 ? FindComputeBufferMetal(argumentBuffer) : nullptr)
    {
        buffer->allocation.frame = GetMetalFrameCounter();
        const uint64_t at = uint64_t(buffer->allocation.offset) + buffer->dataOffset + argumentOffset;
        if (GetGraphicsCaps().metal.hasIndirectDraw)
            ApiMetal::DispatchThreadgroupsIndirect(m_Encoder.GetComputeEncoder(), buffer->allocation.buffer, at, threads);
        else if (buffer->allocation.contents == nullptr || uint64_t(argumentOffset) + 12 > buffer->allocation.size - std::min<uint64_t>(buffer->dataOffset, buffer->allocation.size))
            ErrorStringMsg("Metal: indirect dispatch arguments at offset %u do not fit the buffer", argumentOffset);
        else
        {
            uint32_t groups[3];
            std::memcpy(groups, buffer->allocation.contents + at, sizeof(groups));
            if (groups[0] != 0 || groups[1] != 0 || groups[2] != 0)
                ApiMetal::DispatchThreadgroups(m_Encoder.GetComputeEncoder(), groups, threads);
        }
    }
    m_Encoder.EndComputeEncoding();
}

// ---------------------------------------------------------------------------------------------
// Compute buffer data for the CPU

void GfxDeviceMetal::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer == nullptr || data == nullptr || size == 0)
        return;
    BufferMetal& metal = *static_cast<BufferMetal*>(buffer);
    WaitForBufferGpuWrites(*this, metal, kMetalBufferDataWriter);
    WaitForBufferGpuWrites(*this, metal, kMetalBufferCounterWriter);
    if (void* target = BeginBufferWriteMetal(metal, metal.dataOffset + offset, size))
    {
        std::memcpy(target, data, size);
        EndComputeBufferWriteMetal(metal);
    }
}

void GfxDeviceMetal::GetComputeBufferData(GfxBuffer* buffer, void* data, size_t size, size_t offset)
{
    if (buffer == nullptr || data == nullptr)
        return;
    BufferMetal& metal = *static_cast<BufferMetal*>(buffer);
    WaitForBufferGpuWrites(*this, metal, kMetalBufferDataWriter);
    const uint64_t dataSize = metal.allocation.size > metal.dataOffset ? metal.allocation.size - metal.dataOffset : 0;
    if (metal.allocation.contents == nullptr || offset >= dataSize)
        return;
    const size_t count = size_t(std::min<uint64_t>(size, dataSize - offset));
    std::memcpy(data, metal.allocation.contents + metal.allocation.offset + metal.dataOffset + offset, count);
}

void GfxDeviceMetal::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    if (metal == nullptr || !metal->hasCounter)
        return;
    WaitForBufferGpuWrites(*this, *metal, kMetalBufferCounterWriter);
    if (void* target = BeginBufferWriteMetal(*metal, 0, 4))
    {
        std::memcpy(target, &value, sizeof(value));
        EndComputeBufferWriteMetal(*metal);
    }
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    if (source == nullptr || destination == nullptr)
        return;
    BufferMetal& from = *static_cast<BufferMetal*>(source);
    BufferMetal& to = *static_cast<BufferMetal*>(destination);
    EndRenderPass(true);
    void* blit = m_Encoder.GetBlitEncoder();
    ApiMetal::BlitCopyBuffer(blit, from.allocation.buffer, from.allocation.offset, to.allocation.buffer, uint64_t(to.allocation.offset) + to.dataOffset + offset, 4);
    ApiMetal::EndEncoding(blit);
    ApiMetal::Release(blit);
    void* main = m_Encoder.GetMainCommandBuffer();
    to.gpuWritePending = 1;
    AssignRetainedMetal(to.lastGpuWriter, main);
}
