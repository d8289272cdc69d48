// The Metal device's constant buffers, buffer binding caches and the application of the programs'
// parameter values.
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
uint32_t RoundUp(uint32_t value, uint32_t step)
{
    return (value + step - 1) / step * step;
}

FastPropertyName NameOf(const char* name)
{
    FastPropertyName id;
    id.Init(name);
    return id;
}
}

int32_t MetalConstantBufferManager::Find(uint64_t key) const
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].key == key)
            return int32_t(i);
    return -1;
}

void MetalConstantBufferManager::Reset()
{
    records.clear();
    for (MetalConstantPool& pool : pools)
        pool.state = kMetalPoolUnused;
    drawCallInfo = stereoEyeIndex = stereoGlobals = -1;
}

void MetalConstantBufferManager::RecordUsedExtents()
{
    for (MetalConstantPool& pool : pools)
        pool.used = std::max(pool.used, pool.blockOffset + pool.blockSize);
}

void MetalConstantBufferManager::OnCommit()
{
    RecordUsedExtents();
    for (MetalConstantPool& pool : pools)
        pool.chunkSize = 0;
}

void MetalConstantBufferManager::OnEndOfFrame()
{
    for (int32_t p = 0; p < kMetalConstantPoolCount; ++p)
    {
        MetalConstantPool& pool = pools[p];
        pool.used = 0;
        if (p == 0 || p == 2 || p == 3)
        {
            pool.chunk.Reset();
            pool.contents = nullptr;
            pool.chunkSize = 0;
            pool.blockOffset = pool.blockSize = 0;
        }
    }
    Reset();
}

void MetalConstantBufferManager::OnInvalidateState()
{
    for (MetalConstantPool& pool : pools)
        if (pool.state == kMetalPoolWritten || pool.state == kMetalPoolBound)
            pool.state = kMetalPoolRebindNeeded;
}

bool MetalConstantBufferManager::EnsureBlockRoom(MetalConstantPool& pool)
{
    if (pool.contents != nullptr && uint64_t(pool.blockOffset) + pool.blockSize <= pool.chunkSize)
        return true;
    if (scratch == nullptr)
        return false;
    const uint32_t size = RoundUp(std::max(pool.blockSize, 1u), kMetalConstantChunkSize);
    MetalScratchAllocation allocation;
    uint8_t* contents = static_cast<uint8_t*>(AllocateScratchMetal(*scratch, size, &allocation, 64));
    if (contents == nullptr)
    {
        ErrorStringMsg("Metal: no scratch memory for %u bytes of constant buffers", size);
        return false;
    }
    pool.chunk = allocation;
    pool.contents = contents;
    pool.chunkSize = size;
    pool.blockOffset = 0;
    return true;
}

bool MetalConstantBufferManager::LayOutPool(int32_t index)
{
    MetalConstantPool& pool = pools[index];
    pool.blockOffset += pool.blockSize;
    uint32_t total = 0;
    for (MetalConstantBufferRecord& record : records)
    {
        if (record.pool != index)
            continue;
        record.offset = total;
        total = RoundUp(total + record.size, 64);
    }
    pool.blockSize = total;
    if (!EnsureBlockRoom(pool))
    {
        pool.blockSize = 0;
        pool.state = kMetalPoolUnused;
        return false;
    }
    // Values nobody wrote read as zeros, not as the last frame's bytes.
    std::memset(pool.contents + pool.blockOffset, 0, pool.blockSize);
    pool.state = kMetalPoolWritten;
    return true;
}

int32_t WriteConstantBufferValueMetal(MetalConstantBufferManager& manager, int32_t index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || size_t(index) >= manager.records.size())
        return 0;
    MetalConstantBufferRecord& record = manager.records[index];
    MetalConstantPool& pool = manager.pools[record.pool];
    if (pool.state == kMetalPoolUnused || uint64_t(offset) + size > record.size)
        return 0;
    if (pool.state == kMetalPoolLayoutNeeded && !manager.LayOutPool(record.pool))
        return 0;
    if (pool.state == kMetalPoolBound || pool.state == kMetalPoolRebindNeeded)
    {
        if (size <= 64 && std::memcmp(manager.RecordContents(record) + offset, data, size) == 0)
            return 0;
        // Copy on write: the bound block stays as the draws encoded so far read it.
        const MetalScratchAllocation previousChunk = pool.chunk;
        const uint8_t* previous = pool.contents + pool.blockOffset;
        pool.blockOffset += pool.blockSize;
        if (!manager.EnsureBlockRoom(pool))
        {
            pool.state = kMetalPoolUnused;
            return 0;
        }
        std::memcpy(pool.contents + pool.blockOffset, previous, pool.blockSize);
        pool.state = kMetalPoolWritten;
    }
    uint8_t* destination = manager.RecordContents(record) + offset;
    if (size == 8)
    {
        uint64_t value;
        std::memcpy(&value, data, 8);
        std::memcpy(destination, &value, 8);
    }
    else if (size == 4)
    {
        uint32_t value;
        std::memcpy(&value, data, 4);
        std::memcpy(destination, &value, 4);
    }
    else
        std::memcpy(destination, data, size);
    return 1;
}

void MetalConstantBufferManager::ReleaseChunks()
{
    for (MetalConstantPool& pool : pools)
        pool = MetalConstantPool();
    Reset();
}

// ---------------------------------------------------------------------------------------------
// Buffer binding caches

void GfxDeviceMetalBase::PendingRangeMetal::Extend(int32_t index)
{
    fullFirst = fullFirst < 0 ? index : std::min(fullFirst, index);
    fullLast = std::max(fullLast, index);
    partialFirst = partialFirst < 0 ? index : std::min(partialFirst, index);
    partialLast = std::max(partialLast, index);
}

void GfxDeviceMetalBase::ForgetBufferBindingsMetal()
{
    for (BoundBuffersMetal& stage : m_BoundBuffers)
        stage = BoundBuffersMetal();
}

void* GfxDeviceMetalBase::GetStageEncoderMetal(int32_t stage)
{
    if (stage == 0)
        return m_Encoder.GetComputeEncoder();
    return m_Encoder.GetRenderEncoder();
}

void GfxDeviceMetalBase::SetBufferBindingMetal(int32_t stage, int32_t index, void* buffer, uint64_t offset, bool immediate)
{
    if (stage < 0 || stage > 2 || index < 0 || index >= kMetalBufferSlots)
        return;
    BoundBuffersMetal& bound = m_BoundBuffers[stage];
    if (bound.buffers[index] == buffer)
    {
        if (bound.offsets[index] == offset)
        {
            if (immediate)
                if (void* encoder = GetStageEncoderMetal(stage))
                    ApiMetal::SetEncoderBuffer(encoder, stage, buffer, offset, uint32_t(index));
            return;
        }
        bound.offsets[index] = offset;
        if (bound.bufferPending.partialFirst < 0 || immediate)
        {
            if (void* encoder = GetStageEncoderMetal(stage))
            {
                if (GetGraphicsCaps().metal.hasBufferOffsetRebind && buffer != nullptr)
                    ApiMetal::SetEncoderBufferOffset(encoder, stage, offset, uint32_t(index));
                else
                    ApiMetal::SetEncoderBuffer(encoder, stage, buffer, offset, uint32_t(index));
                return;
            }
        }
        bound.offsetPending.Extend(index);
        return;
    }
    bound.buffers[index] = buffer;
    bound.offsets[index] = offset;
    if (immediate)
    {
        if (void* encoder = GetStageEncoderMetal(stage))
        {
            ApiMetal::SetEncoderBuffer(encoder, stage, buffer, offset, uint32_t(index));
            return;
        }
    }
    bound.bufferPending.Extend(index);
    bound.offsetPending.Extend(index);
}

void GfxDeviceMetalBase::BindPendingBuffersMetal(bool full, int32_t firstStage, int32_t lastStage)
{
    const bool offsetRebind = GetGraphicsCaps().metal.hasBufferOffsetRebind;
    for (int32_t stage = std::max(firstStage, 0); stage <= std::min(lastStage, 2); ++stage)
    {
        BoundBuffersMetal& bound = m_BoundBuffers[stage];
        PendingRangeMetal& offsets = bound.offsetPending;
        const int32_t first = full ? offsets.fullFirst : offsets.partialFirst;
        const int32_t last = full ? offsets.fullLast : offsets.partialLast;
        if (first < 0)
            continue;
        void* encoder = GetStageEncoderMetal(stage);
        if (encoder == nullptr)
            continue;
        const bool bufferPending = bound.bufferPending.partialFirst >= 0;
        if (first == last && !full && !bufferPending && offsetRebind && bound.buffers[first] != nullptr)
            ApiMetal::SetEncoderBufferOffset(encoder, stage, bound.offsets[first], uint32_t(first));
        else if (first == last)
            ApiMetal::SetEncoderBuffer(encoder, stage, bound.buffers[first], bound.offsets[first], uint32_t(first));
        else
            ApiMetal::SetEncoderBuffers(encoder, stage, bound.buffers + first, bound.offsets + first, uint32_t(first), uint32_t(last - first + 1));
        for (PendingRangeMetal* range : {&bound.bufferPending, &bound.offsetPending})
        {
            range->partialFirst = range->partialLast = -1;
            if (full)
                range->fullFirst = range->fullLast = -1;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Constant buffers of the bound programs

namespace
{
const FastPropertyName& DrawCallInfoName()
{
    static const FastPropertyName name = NameOf("KestuDrawCallInfo");
    return name;
}
const FastPropertyName& StereoEyeIndexName()
{
    static const FastPropertyName name = NameOf("KestuStereoEyeIndex");
    return name;
}
const FastPropertyName& StereoGlobalsName()
{
    static const FastPropertyName name = NameOf("KestuStereoGlobals");
    return name;
}
constexpr uint32_t kDrawCallInfoSize = 16;
constexpr uint32_t kStereoEyeIndexSize = 16;
}

uint64_t DrawCallInfoKeyMetal()
{
    return MetalConstantBufferManager::MakeKey(DrawCallInfoName().index, kDrawCallInfoSize);
}

uint64_t StereoEyeIndexKeyMetal()
{
    return MetalConstantBufferManager::MakeKey(StereoEyeIndexName().index, kStereoEyeIndexSize);
}

void GfxDeviceMetalBase::BindStagePrograms(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                           const uint8_t* const values[kShaderTypeCount])
{
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    manager.Reset();
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
    {
        m_StagePrograms[stage] = programs != nullptr ? programs[stage] : nullptr;
        m_StageParameters[stage] = parameters != nullptr ? parameters[stage] : nullptr;
    }
    const uint64_t drawCallKey = DrawCallInfoKeyMetal();
    const uint64_t eyeIndexKey = StereoEyeIndexKeyMetal();
    for (int32_t stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        const GpuProgramParameters* table = m_StageParameters[stage];
        if (table == nullptr)
            continue;
        for (const GpuProgramConstantBuffer& buffer : table->GetConstantBuffers())
        {
            const uint64_t key = MetalConstantBufferManager::MakeKey(buffer.name.index, buffer.size);
            const int32_t found = manager.Find(key);
            if (found >= 0)
            {
                manager.records[found].bindIndex[stage] = buffer.bindIndex;
                continue;
            }
            MetalConstantBufferRecord& record = manager.records.push_back();
            record = MetalConstantBufferRecord();
            record.key = key;
            record.size = buffer.size;
            record.bindIndex[stage] = buffer.bindIndex;
            const int32_t index = int32_t(manager.records.size() - 1);
            if (buffer.kind == kConstantBufferInstancing)
                record.pool = 1;
            else if (key == drawCallKey || key == eyeIndexKey)
            {
                record.pool = kMetalConstantPoolDrawCall;
                (key == drawCallKey ? manager.drawCallInfo : manager.stereoEyeIndex) = index;
            }
            else
            {
                record.pool = 0;
                if (buffer.name.index == StereoGlobalsName().index)
                    manager.stereoGlobals = index;
            }
            manager.pools[record.pool].state = kMetalPoolLayoutNeeded;
        }
    }
    for (int32_t stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        const GpuProgramMetal* program = dynamic_cast<const GpuProgramMetal*>(m_StagePrograms[stage]);
        if (program != nullptr && m_StageParameters[stage] != nullptr && values != nullptr && values[stage] != nullptr)
            ApplyGpuProgramParameterValuesMetal(*program, *m_StageParameters[stage], values[stage]);
    }
    for (int32_t slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
    {
        MetalBuiltinMatrixBinding& binding = m_BuiltinMatrices[slot];
        binding = MetalBuiltinMatrixBinding();
        for (int32_t stage = 1; stage <= 5 && stage < kShaderTypeCount; ++stage)
        {
            const GpuProgramParameters* table = m_StageParameters[stage];
            if (table == nullptr)
                continue;
            const BuiltinMatrixSlot& entry = table->GetBuiltinMatrixSlot(slot);
            if (entry.index < 0)
                continue;
            binding.stageMask |= 1u << (stage - 1);
            binding.offset[stage - 1] = entry.index;
            binding.record[stage - 1] = manager.Find(MetalConstantBufferManager::MakeKey(entry.constantBufferName.index, entry.constantBufferSize));
        }
    }
    // The new programs' blocks hold none of the per-draw matrices yet.
    m_AllMatricesPending = true;
}

void GfxDeviceMetalBase::WriteBuiltinMatrixMetal(int32_t slot, const Matrix4x4f& matrix)
{
    const MetalBuiltinMatrixBinding& binding = m_BuiltinMatrices[slot];
    for (int32_t stage = 0; stage < 5; ++stage)
        if ((binding.stageMask & (1u << stage)) != 0 && binding.record[stage] >= 0 && binding.offset[stage] >= 0)
            WriteConstantBufferValueMetal(m_Encoder.constantBuffers, binding.record[stage], uint32_t(binding.offset[stage]), matrix.GetPtr(), 64);
}

void GfxDeviceMetalBase::BindConstantBuffersMetal()
{
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    for (const MetalConstantBufferRecord& record : manager.records)
    {
        const MetalConstantPool& pool = manager.pools[record.pool];
        if (record.pool == kMetalConstantPoolDrawCall || (pool.state != kMetalPoolWritten && pool.state != kMetalPoolRebindNeeded))
            continue;
        for (int32_t stage = 0; stage <= 2; ++stage)
            if (record.bindIndex[stage] >= 0)
                SetBufferBindingMetal(stage, record.bindIndex[stage], pool.chunk.buffer, manager.RecordBufferOffset(record), false);
    }
    for (int32_t p = 0; p < kMetalConstantPoolDrawCall; ++p)
        if (manager.pools[p].state == kMetalPoolWritten || manager.pools[p].state == kMetalPoolRebindNeeded)
            manager.pools[p].state = kMetalPoolBound;
}

void GfxDeviceMetalBase::WriteDrawCallConstantsMetal(uint32_t baseInstance, uint32_t instanceCount)
{
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    if (manager.drawCallInfo < 0)
        return;
    const uint32_t info[4] = {baseInstance, std::max(instanceCount, 1u), 0, 0};
    WriteConstantBufferValueMetal(manager, manager.drawCallInfo, 0, info, sizeof(info));
    MetalConstantPool& pool = manager.pools[kMetalConstantPoolDrawCall];
    if (pool.state == kMetalPoolLayoutNeeded && !manager.LayOutPool(kMetalConstantPoolDrawCall))
        return;
    if (pool.state != kMetalPoolWritten && pool.state != kMetalPoolRebindNeeded)
        return;
    for (const int32_t index : {manager.drawCallInfo, manager.stereoEyeIndex})
    {
        if (index < 0)
            continue;
        const MetalConstantBufferRecord& record = manager.records[index];
        for (int32_t stage = 0; stage <= 2; ++stage)
            if (record.bindIndex[stage] >= 0)
                SetBufferBindingMetal(stage, record.bindIndex[stage], pool.chunk.buffer, manager.RecordBufferOffset(record), false);
    }
    pool.state = kMetalPoolBound;
}

void GfxDeviceMetalBase::BeforeDrawCall()
{
    GetWorldViewMatrix();
    EnsureRenderPassMetal();
    WriteBuiltinMatrixMetal(0, m_State.worldMatrix);
    if (m_BuiltinMatrices[1].stageMask != 0)
    {
        Matrix4x4f inverse;
        InvertMatrix4x4Affine(m_State.worldMatrix, inverse);
        WriteBuiltinMatrixMetal(1, inverse);
    }
    const uint32_t changed = GetChangedMatrices() | (m_AllMatricesPending ? 3u : 0u);
    const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
    if ((changed & 1) != 0)
    {
        WriteBuiltinMatrixMetal(2, builtins.matrices[BuiltinShaderParamValues::kMatrixView]);
        WriteBuiltinMatrixMetal(3, builtins.matrices[BuiltinShaderParamValues::kMatrixInverseView]);
    }
    if ((changed & 2) != 0)
        WriteBuiltinMatrixMetal(4, builtins.matrices[BuiltinShaderParamValues::kMatrixProjection]);
    if (changed != 0)
        WriteBuiltinMatrixMetal(5, builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection]);
    ClearChangedMatrices();
    m_AllMatricesPending = false;
    m_StereoSupport.BeforeDrawCall();
    BindRandomWriteTargetsMetal();
    BindConstantBuffersMetal();
    BindPendingBuffersMetal(false, 1, 2);
}

void GfxDeviceMetalBase::UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size)
{
    if (data == nullptr || size <= 0)
        return;
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    const int32_t record = manager.Find(MetalConstantBufferManager::MakeKey(bufferID, uint32_t(size)));
    if (record >= 0)
        WriteConstantBufferValueMetal(manager, record, 0, data, uint32_t(size));
}

void GfxDeviceMetalBase::SetConstantBuffers(const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t)
{
    if (previousKeys == nullptr || keys == nullptr)
        return;
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = manager.Find(previousKeys[i]);
        if (index < 0)
            continue;
        MetalConstantBufferRecord& record = manager.records[index];
        record.key = keys[i];
        record.size = uint32_t(keys[i] >> 32);
        manager.pools[record.pool].state = kMetalPoolLayoutNeeded;
    }
}

// ---------------------------------------------------------------------------------------------
// Parameter values

namespace
{
int32_t TruncateMetal(float value, float low, float high)
{
    // NaN and values outside the type's range have no defined conversion.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, low, high));
}

// Converts the floats to the declared type and writes them at the offset.
void WriteValuesMetal(MetalConstantBufferManager& manager, int32_t record, uint32_t offset, int32_t valueType, const float* floats, uint32_t count)
{
    uint32_t elementSize = 4;
    if (valueType == 2)
        elementSize = 1;
    else if (valueType == 3 || valueType == 4)
        elementSize = 2;
    const size_t bytes = size_t(count) * elementSize;
    uint8_t stackBuffer[1999];
    dynamic_array<uint8_t> heapBuffer(MemLabelIdentifier::TempAlloc);
    uint8_t* converted = stackBuffer;
    if (bytes > sizeof(stackBuffer))
    {
        heapBuffer.resize_uninitialized(bytes);
        converted = heapBuffer.data();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const float value = floats[i];
        switch (valueType)
        {
            case 0:
                std::memcpy(converted + i * 4, &value, 4);
                break;
            case 2:
                converted[i] = value != 0.0f ? 1 : 0;
                break;
            case 3:
            {
                const uint16_t half = FloatToHalf(value);
                std::memcpy(converted + i * 2, &half, 2);
                break;
            }
            case 4:
            {
                const int16_t integer = int16_t(TruncateMetal(value, -32768.0f, 32767.0f));
                std::memcpy(converted + i * 2, &integer, 2);
                break;
            }
            default:
            {
                const int32_t integer = TruncateMetal(value, -2147483648.0f, 2147483520.0f);
                std::memcpy(converted + i * 4, &integer, 4);
                break;
            }
        }
    }
    WriteConstantBufferValueMetal(manager, record, offset, converted, uint32_t(bytes));
}

// Reads one values block; null when an entry names no parameter of the list.
const uint8_t* ReadValueBlockMetal(const uint8_t* cursor, const dynamic_array<GpuProgramValueParameter>& values, MetalConstantBufferManager& manager, int32_t record)
{
    float gathered[2 * 256];
    for (;;)
    {
        uint32_t header;
        std::memcpy(&header, cursor, 4);
        cursor += 4;
        if ((header & 0xFFFFu) == 0xFFFFu)
            return cursor;
        const uint32_t index = header & 0xFFFFu;
        const uint32_t count = header >> 16;
        if (index >= values.size())
        {
            ErrorStringMsg("Metal: a parameter value names parameter %u of %u; the rest of the values are dropped", index, uint32_t(values.size()));
            return nullptr;
        }
        const GpuProgramValueParameter& parameter = values[index];
        const float* data = reinterpret_cast<const float*>(cursor);
        if ((parameter.flags & kGpuProgramValueMatrix) != 0)
        {
            if (record >= 0)
                WriteValuesMetal(manager, record, uint32_t(parameter.index), parameter.valueType, data, 16 * count);
            cursor += 64 * size_t(count);
        }
        else if (parameter.columns <= 1)
        {
            if (record >= 0)
                WriteValuesMetal(manager, record, uint32_t(parameter.index), parameter.valueType, data, count);
            cursor += 4 * size_t(count);
        }
        else
        {
            if (record >= 0 && parameter.columns >= 3)
                WriteValuesMetal(manager, record, uint32_t(parameter.index), parameter.valueType, reinterpret_cast<const float*>(cursor), 4 * count);
            else if (record >= 0)
            {
                // Two-component vectors lie packed in the buffer: x and y of each 16-byte element.
                for (uint32_t first = 0; first < count; first += 256)
                {
                    const uint32_t run = std::min(count - first, 256u);
                    for (uint32_t i = 0; i < run; ++i)
                        std::memcpy(gathered + 2 * i, cursor + 16 * size_t(first + i), 8);
                    WriteValuesMetal(manager, record, uint32_t(parameter.index) + 8 * first, parameter.valueType, gathered, 2 * run);
                }
            }
            cursor += 16 * size_t(count);
        }
    }
}
}

const uint8_t* GfxDeviceMetalBase::ApplyGpuProgramParameterValuesMetal(const GpuProgramMetal& program, const GpuProgramParameters& parameters, const uint8_t* stream)
{
    MetalConstantBufferManager& manager = m_Encoder.constantBuffers;
    const int32_t stage = program.GetStage();
    // Every value lives in a constant buffer on Metal: the global block is skipped.
    const uint8_t* cursor = ReadValueBlockMetal(stream, parameters.GetValueParams(), manager, -1);
    for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        if (cursor == nullptr)
            return nullptr;
        cursor = ReadValueBlockMetal(cursor, buffer.values, manager, manager.Find(MetalConstantBufferManager::MakeKey(buffer.name.index, buffer.size)));
    }
    if (cursor == nullptr)
        return nullptr;
    cursor = ApplyTextureBindings(cursor, *this, ShaderType(stage));
    const dynamic_array<GpuProgramBufferParameter>& buffers = parameters.GetBufferParams();
    for (;;)
    {
        uint32_t pair[2];
        std::memcpy(&pair[0], cursor, 4);
        cursor += 4;
        if (pair[0] == kPreparedBufferEnd)
            break;
        std::memcpy(&pair[1], cursor, 4);
        cursor += 4;
        if (pair[1] != 0 && pair[0] < buffers.size())
            BindComputeBufferForStageMetal(stage, buffers[pair[0]].index, ComputeBufferID(pair[1]));
    }
    uint32_t samplers;
    std::memcpy(&samplers, cursor, 4);
    return cursor + 4 + size_t(samplers) * sizeof(GpuProgramSamplerParameter);
}

void GfxDeviceMetalBase::BindComputeBufferForStageMetal(int32_t stage, int32_t index, ComputeBufferID id)
{
    BufferMetal* buffer = FindComputeBufferMetal(id);
    if (buffer == nullptr || buffer->allocation.buffer == nullptr)
        return;
    buffer->allocation.frame = GetMetalFrameCounter();
    SetBufferBindingMetal(stage, index, buffer->allocation.buffer, uint64_t(buffer->allocation.offset) + buffer->dataOffset, false);
}

BufferMetal* GfxDeviceMetalBase::FindComputeBufferMetal(ComputeBufferID)
{
    return nullptr;
}

BufferMetal* GfxDeviceMetal::FindComputeBufferMetal(ComputeBufferID id)
{
    const ComputeBufferMapMetal::const_iterator found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

void GfxDeviceMetalBase::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    EnsureRenderPassMetal();
    for (int32_t stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        const GpuProgramMetal* program = dynamic_cast<const GpuProgramMetal*>(m_StagePrograms[stage]);
        if (program == nullptr || m_StageParameters[stage] == nullptr)
            continue;
        m_ParameterValues.clear();
        PrepareGpuProgramParameterValues(*m_StageParameters[stage], properties, m_ParameterValues);
        ApplyGpuProgramParameterValuesMetal(*program, *m_StageParameters[stage], m_ParameterValues.data());
    }
}
