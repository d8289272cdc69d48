// The OpenGL ES device's compute side (OpenGL ES 3.1): the eight random-write slots a draw binds
// as image units and shader-storage bindings; textures bound as images and compute buffers as
// shader storage, buffer textures and append/counter buffers (their counters live in a shared
// 1024-byte atomic-counter scratch buffer while shaders use them); compute buffer data, counters
// and copies for scripts; compute programs with their reflection into a kernel's tables, loose
// uniforms and constant buffers; and dispatches. Every shader write is tracked for the barrier
// bookkeeping (GfxDeviceGLES.h). Main thread only.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr GLenum kSRGB8 = 0x8C41;
constexpr GLenum kSRGB8Alpha8 = 0x8C43;
constexpr GLenum kRGB8 = 0x8051;
constexpr int32_t kNoBinding = 0x7FFFFFFF;
constexpr uint32_t kBindAsTexture = 0x80000000u;
constexpr uint32_t kBindAsImage = 0x40000000u;
constexpr uint32_t kCounterScratchSize = GfxDeviceGLES::kCounterSlotCount * 4;
// A kernel resource's bind point keeps its flag bits when the reflection moves it.
constexpr uint32_t kBindPointFlags = 0xFFFF0000u;

// The program handle CreateComputeProgram gives out: the linked GL program.
struct ComputeProgramGLES
{
    GLuint program;
};

GLuint ProgramNameOf(const ComputeProgram* program)
{
    return program != nullptr ? reinterpret_cast<const ComputeProgramGLES*>(program)->program : 0;
}

bool HasCompute()
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0;
}

// The formats an image unit takes; any other leaves GL_INVALID_VALUE behind.
bool IsImageUnitFormat(GLenum format)
{
    switch (format)
    {
        case GL_RGBA32F: case GL_RGBA16F: case GL_R32F:
        case GL_RGBA32UI: case GL_RGBA16UI: case GL_RGBA8UI: case GL_R32UI:
        case GL_RGBA32I: case GL_RGBA16I: case GL_RGBA8I: case GL_R32I:
        case GL_RGBA8: case GL_RGBA8_SNORM:
            return true;
        default:
            return false;
    }
}

bool IsRandomWriteSlot(int32_t index)
{
    if (index >= 0 && index < GfxDeviceGLES::kRandomWriteSlotCount)
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}

// A resource's 64-bit value on this device: the counter's binding (low half) and byte offset.
int32_t CounterBindingOf(uint64_t value)
{
    return int32_t(uint32_t(value));
}
int32_t CounterOffsetOf(uint64_t value)
{
    return int32_t(uint32_t(value >> 32));
}
uint64_t CounterValueOf(int32_t binding, int32_t offset)
{
    return uint64_t(uint32_t(binding)) | (uint64_t(uint32_t(offset)) << 32);
}

// The kernel table's type code of a reflected value type (0 float, 1 signed, 5 unsigned; bools
// are set as signed integers).
int32_t ParamTypeOf(int32_t valueType)
{
    return valueType == 5 ? 5 : valueType == 0 ? 0 : 1;
}

ComputeShaderResource* FindResource(dynamic_array<ComputeShaderResource>& table, FastPropertyName name)
{
    for (ComputeShaderResource& resource : table)
        if (resource.name == name)
            return &resource;
    return nullptr;
}

// What the reflection found of a buffer, buffer texture or image.
struct ReflectedBufferGLES
{
    FastPropertyName name;
    int32_t bindPoint;
    uint64_t value;
};
}

// ---------------------------------------------------------------------------------------------
// Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (!IsRandomWriteSlot(index))
        return;
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer)
{
    if (!IsRandomWriteSlot(index))
        return;
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteBuffers[index] = buffer != nullptr ? buffer->GetComputeBufferID() : 0;
    m_RandomWriteTextures[index] = 0;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot; ++slot)
    {
        m_RandomWriteTextures[slot] = 0;
        m_RandomWriteBuffers[slot] = 0;
    }
    m_HighestRandomWriteSlot = -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    const uint32_t targetCount = GetGraphicsCaps().maxRandomWriteTargets;
    const size_t bufferCount = m_ProgramParameters != nullptr ? m_ProgramParameters->GetBufferParams().size() : 0;
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot; ++slot)
    {
        if (m_RandomWriteTextures[slot] == 0 && m_RandomWriteBuffers[slot] == 0)
            continue;
        // GL has fewer image units or storage bindings than slots here: binding one would fail.
        if (uint32_t(slot) >= targetCount)
        {
            if (!m_ReportedRandomWriteSlotLimit)
                ErrorStringMsg("OpenGL ES: random write target %d is not bound: this device binds %u in draws", int(slot), unsigned(targetCount));
            m_ReportedRandomWriteSlotLimit = true;
            break;
        }
        if (m_RandomWriteTextures[slot] != 0)
            BindImageTexture(m_RandomWriteTextures[slot], slot, 0);
        else if (size_t(slot) < bufferCount)
        {
            const GpuProgramBufferParameter& parameter = m_ProgramParameters->GetBufferParams()[size_t(slot)];
            BindComputeBuffer(m_RandomWriteBuffers[slot], slot, parameter.backEndA, parameter.backEndB, false, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Images and storage

void GfxDeviceGLES::BindImageTexture(TextureID texture, int32_t unit, int32_t mip)
{
    if (texture == 0 || gGL->glBindImageTexture == nullptr)
        return;
    TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (record == nullptr || record->name == 0 || record->name == kNoObjectGLES)
        return;
    if (unit < 0 || mip < 0 || mip >= record->levels)
    {
        ErrorStringMsg("OpenGL ES: texture %u cannot be bound as image %d at mip %d (it has %d)", texture, int(unit), int(mip), int(record->levels));
        return;
    }
    GLenum format = record->internalFormat != 0 ? record->internalFormat : gGL->GetTranslate().GetFormatDesc(GraphicsFormat(record->format)).internalFormat;
    GLuint name = record->name;
    if (format == kSRGB8 || format == kSRGB8Alpha8)
    {
        // Image units cannot be sRGB: the texture is written through a linear view of it.
        format = format == kSRGB8 ? kRGB8 : GL_RGBA8;
        if (record->viewName == 0)
        {
            if (!GetGraphicsCaps().gles.hasTextureView || gGL->glTextureView == nullptr)
            {
                ErrorStringMsg("OpenGL ES: sRGB texture %u cannot be bound as an image without texture views", texture);
                return;
            }
            GLuint view = 0;
            gGL->glGenTextures(1, &view);
            // Every level, so that one view serves each mip the texture is bound at.
            gGL->glTextureView(view, record->target, record->name, format, 0, GLuint(record->levels), 0, GLuint(record->depth));
            record->viewName = view;
        }
        name = record->viewName;
    }
    if (!IsImageUnitFormat(format))
    {
        ErrorStringMsg("OpenGL ES: texture %u of GL format 0x%04X cannot be bound as an image", texture, unsigned(format));
        return;
    }
    MarkBarrierUse(kBarrierShaderImageAccessGLES, record->lastShaderWrite);
    record->lastShaderWrite = m_BarrierCommandCounter + 1;
    m_ShaderWritesSinceFlush = true;
    gGL->glBindImageTexture(GLuint(unit), name, mip, GL_TRUE, 0, GL_READ_WRITE, format);
}

TextureID GfxDeviceGLES::EnsureBufferTexture(BufferGLES& buffer)
{
    DataBufferGLES* storage = buffer.GetDataBuffer();
    ComputeBufferRecordGLES& compute = buffer.GetComputeRecord();
    if (compute.bufferTexture == 0)
        compute.bufferTexture = CreateTextureID();
    TextureRecordGLES* record = GetOrCreateGLTextureRecord(compute.bufferTexture);
    if (record == nullptr)
        return 0;
    if (record->name == 0)
    {
        gGL->glGenTextures(1, &record->name);
        record->target = GL_TEXTURE_BUFFER;
        record->format = kFormatR32_SFloat;
        record->internalFormat = gGL->GetTranslate().GetFormatDesc(kFormatR32_SFloat).internalFormat;
        record->levels = 1;
        compute.bufferTextureSource = 0;
    }
    // The buffer's GL buffer changes when one in flight is replaced: the texture follows it.
    storage->EnsureStorage(storage->GetSize());
    if (compute.bufferTextureSource != storage->GetName())
    {
        gGL->SetTextureBuffer(record->name, kFormatR32_SFloat, storage->GetName());
        compute.bufferTextureSource = storage->GetName();
    }
    return compute.bufferTexture;
}

void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool markUsed, bool markWritten)
{
    BufferGLES* buffer = FindComputeBuffer(id);
    DataBufferGLES* storage = buffer != nullptr ? buffer->GetDataBuffer() : nullptr;
    if (storage == nullptr)
        return;
    ComputeBufferRecordGLES& compute = buffer->GetComputeRecord();
    if (binding != kNoBinding)
    {
        const uint32_t bits = uint32_t(binding);
        const int32_t storageBindings = std::min(GetGraphicsCaps().gles.maxStorageBufferBindings, int32_t(ApiGLES::kStorageBufferSlots));
        if ((bits & (kBindAsTexture | kBindAsImage)) != 0)
        {
            if (!GetGraphicsCaps().gles.hasTextureBuffer || gGL->glTexBuffer == nullptr)
                ErrorStringMsg("OpenGL ES: compute buffer %u cannot be read as a buffer texture on this device", id);
            else if (const TextureID texture = EnsureBufferTexture(*buffer); texture != 0 && (bits & kBindAsTexture) != 0)
            {
                MarkBarrierUse(kBarrierTextureFetchGLES, compute.lastShaderWrite);
                BindTextureUnitGLES(m_DeviceState, GetGLTextureRecord(texture)->name, GL_TEXTURE_BUFFER, int32_t(bits & 0xFFFFu), kUnknownSamplerStateGLES);
            }
            else if (texture != 0)
                BindImageTexture(texture, int32_t(bits & ~(kBindAsTexture | kBindAsImage)), 0);
        }
        else if (binding >= storageBindings)
            ErrorStringMsg("OpenGL ES: compute buffer %u cannot be bound to storage binding %d (this device has %d)", id, int(binding), int(storageBindings));
        else
            gGL->BindShaderStorageBuffer(binding, storage->GetName());
    }
    if (markUsed)
        storage->MarkUsed();
    // Storage reads see earlier shader writes only after a shader-storage barrier, draws and
    // dispatches that read arguments from it only after a command barrier.
    MarkBarrierUse(kBarrierShaderStorageGLES, compute.lastShaderWrite);
    if ((buffer->GetDesc().target & 0x100u) != 0)
        MarkBarrierUse(kBarrierCommandGLES, compute.lastShaderWrite);
    if (markWritten)
    {
        compute.lastShaderWrite = m_BarrierCommandCounter + 1;
        storage->MarkUpdated();
        m_ShaderWritesSinceFlush = true;
    }
    if (counterBinding >= 0 && counterOffset >= 0)
        BindComputeBufferCounter(*buffer, counterBinding, counterOffset);
}

void GfxDeviceGLES::BindComputeBufferCounter(BufferGLES& buffer, int32_t counterBinding, int32_t counterOffset)
{
    DataBufferGLES* counter = buffer.GetCounterBuffer();
    ComputeBufferRecordGLES& compute = buffer.GetComputeRecord();
    const ComputeBufferID id = buffer.GetComputeBufferID();
    if (counter == nullptr)
    {
        ErrorStringMsg("OpenGL ES: compute buffer %u has no counter to bind (it is neither an append nor a counter buffer)", id);
        return;
    }
    // The offset comes from the program: a slot past the scratch buffer is refused.
    const int32_t slot = counterOffset / 4;
    const int32_t bindings = std::min(GetGraphicsCaps().gles.maxAtomicCounterBufferBindings, int32_t(ApiGLES::kAtomicCounterSlots));
    if ((counterOffset & 3) != 0 || slot >= kCounterSlotCount || counterBinding >= bindings)
    {
        ErrorStringMsg("OpenGL ES: the counter of compute buffer %u cannot be bound at binding %d, offset %d", id, int(counterBinding), int(counterOffset));
        return;
    }
    compute.counterBinding = counterBinding;
    compute.counterOffset = counterOffset;
    DataBufferGLES& scratch = CounterScratch();
    const ComputeBufferID occupantID = m_CounterSlots[slot];
    if (occupantID != 0 && occupantID != id)
    {
        // Another buffer's counter leaves the slot for its own counter buffer.
        if (BufferGLES* occupant = FindComputeBuffer(occupantID); occupant != nullptr && occupant->GetCounterBuffer() != nullptr)
        {
            IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, occupant->GetComputeRecord().counterLastWritten);
            occupant->GetCounterBuffer()->CopyFrom(scratch, uint64_t(slot) * 4, 0, 4);
            occupant->GetComputeRecord().counterSlot = -1;
        }
        m_CounterSlots[slot] = 0;
    }
    if (compute.counterSlot != slot)
    {
        IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, compute.counterLastWritten);
        if (compute.counterSlot >= 0 && compute.counterSlot < kCounterSlotCount && m_CounterSlots[compute.counterSlot] == id)
        {
            scratch.CopyFrom(scratch, uint64_t(compute.counterSlot) * 4, uint64_t(slot) * 4, 4);
            m_CounterSlots[compute.counterSlot] = 0;
        }
        else
            scratch.CopyFrom(*counter, 0, uint64_t(slot) * 4, 4);
        compute.counterSlot = slot;
        m_CounterSlots[slot] = id;
    }
    else
        MarkBarrierUse(kBarrierAtomicCounterGLES, compute.counterLastWritten);
    compute.counterLastWritten = m_BarrierCommandCounter + 1;
    m_ShaderWritesSinceFlush = true;
    scratch.MarkUsed();
    gGL->BindAtomicCounterBuffer(counterBinding, scratch.GetName());
}

DataBufferGLES& GfxDeviceGLES::CounterScratch()
{
    if (m_CounterScratch == nullptr)
    {
        m_CounterScratch = GetBufferManagerGLES().AcquireBuffer(kCounterScratchSize, kDataBufferComputeGLES, true);
        std::fill(std::begin(m_CounterSlots), std::end(m_CounterSlots), ComputeBufferID(0));
    }
    return *m_CounterScratch;
}

void GfxDeviceGLES::ReleaseComputeBuffer(BufferGLES& buffer)
{
    ComputeBufferRecordGLES& compute = buffer.GetComputeRecord();
    if (compute.counterSlot >= 0 && compute.counterSlot < kCounterSlotCount && m_CounterSlots[compute.counterSlot] == buffer.GetComputeBufferID())
        m_CounterSlots[compute.counterSlot] = 0;
    compute.counterSlot = -1;
    if (compute.bufferTexture != 0)
    {
        DeleteTexture(compute.bufferTexture);
        FreeTextureID(compute.bufferTexture);
        compute.bufferTexture = 0;
    }
}

void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& entry : m_ComputeConstantBuffers)
        entry.value->Release();
    m_ComputeConstantBuffers.Clear();
    if (m_CounterScratch != nullptr)
        m_CounterScratch->Release();
    m_CounterScratch = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Compute buffer data, counters and copies

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    BufferGLES* target = static_cast<BufferGLES*>(buffer);
    if (target == nullptr || !target->HasComputeRecord() || data == nullptr)
        return;
    const uint64_t total = target->GetSize();
    if (size == 0)
        size = size_t(total - std::min<uint64_t>(offset, total));
    // Sizes and offsets come from scripts.
    if (offset > total || size > total - offset)
    {
        ErrorStringMsg("ComputeBuffer.SetData: %zu bytes at offset %zu do not fit the buffer's %llu bytes", size, offset, static_cast<unsigned long long>(total));
        return;
    }
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, target->GetLastShaderWrite());
    // A GL buffer in flight is replaced only when the upload replaces all of it: a partial
    // upload into a fresh buffer would lose the bytes around it.
    DataBufferGLES* storage = offset == 0 && size == total ? target->EnsureDataBuffer(total) : target->GetDataBuffer();
    if (storage == nullptr)
        storage = target->EnsureDataBuffer(total);
    // GL orders an upload with the commands after it: nothing for later shaders to wait for.
    storage->EnsureStorage(total);
    storage->Upload(offset, size, data);
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* data, size_t size, size_t offset)
{
    BufferGLES* source = static_cast<BufferGLES*>(buffer);
    if (source == nullptr || !source->HasComputeRecord() || data == nullptr || size == 0)
        return;
    const uint64_t total = source->GetSize();
    if (offset > total || size > total - offset)
    {
        ErrorStringMsg("ComputeBuffer.GetData: %zu bytes at offset %zu do not fit the buffer's %llu bytes", size, offset, static_cast<unsigned long long>(total));
        return;
    }
    DataBufferGLES* storage = source->GetDataBuffer();
    if (storage == nullptr)
        return;
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, source->GetComputeRecord().lastShaderWrite);
    if (const void* mapped = storage->Map(offset, size, GL_MAP_READ_BIT))
    {
        std::memcpy(data, mapped, size);
        storage->Unmap();
    }
}

void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    BufferGLES* target = static_cast<BufferGLES*>(buffer);
    if (target == nullptr || !target->HasComputeRecord() || target->GetCounterBuffer() == nullptr)
        return;
    const ComputeBufferRecordGLES& compute = target->GetComputeRecord();
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, compute.counterLastWritten);
    target->GetCounterBuffer()->Upload(0, 4, &value);
    if (m_CounterScratch != nullptr && compute.counterSlot >= 0 && compute.counterSlot < kCounterSlotCount && m_CounterSlots[compute.counterSlot] == target->GetComputeBufferID())
        m_CounterScratch->Upload(uint64_t(compute.counterSlot) * 4, 4, &value);
}

void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    BufferGLES* from = static_cast<BufferGLES*>(source);
    BufferGLES* to = static_cast<BufferGLES*>(destination);
    if (from == nullptr || to == nullptr || !from->HasComputeRecord() || !to->HasComputeRecord() || from->GetCounterBuffer() == nullptr)
        return;
    DataBufferGLES* storage = to->GetDataBuffer();
    if (storage == nullptr || uint64_t(offset) + 4 > to->GetSize())
    {
        ErrorStringMsg("CopyCount: the counter does not fit at offset %u of the destination's %llu bytes", offset, static_cast<unsigned long long>(to->GetSize()));
        return;
    }
    const ComputeBufferRecordGLES& compute = from->GetComputeRecord();
    // Counter values written by shaders reach copies after a buffer-update barrier.
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, std::max(compute.counterLastWritten, compute.lastShaderWrite));
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, to->GetComputeRecord().lastShaderWrite);
    const bool inScratch = m_CounterScratch != nullptr && compute.counterSlot >= 0 && compute.counterSlot < kCounterSlotCount &&
                           m_CounterSlots[compute.counterSlot] == from->GetComputeBufferID();
    storage->EnsureStorage(to->GetSize());
    if (inScratch)
        storage->CopyFrom(*m_CounterScratch, uint64_t(compute.counterSlot) * 4, offset, 4);
    else
        storage->CopyFrom(*from->GetCounterBuffer(), 0, offset, 4);
}

void GfxDeviceGLES::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    BufferGLES* from = static_cast<BufferGLES*>(source);
    BufferGLES* to = static_cast<BufferGLES*>(destination);
    DataBufferGLES* read = from != nullptr ? from->GetDataBuffer() : nullptr;
    DataBufferGLES* write = to != nullptr ? to->GetDataBuffer() : nullptr;
    if (read == nullptr || write == nullptr)
        return;
    if (from->GetSize() != to->GetSize())
    {
        ErrorStringMsg("CopyBuffer: the source's %llu bytes differ from the destination's %llu", static_cast<unsigned long long>(from->GetSize()),
                       static_cast<unsigned long long>(to->GetSize()));
        return;
    }
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, from->GetLastShaderWrite());
    IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, to->GetLastShaderWrite());
    read->EnsureStorage(from->GetSize());
    write->EnsureStorage(to->GetSize());
    write->CopyFrom(*read, 0, 0, from->GetSize());
    read->MarkUsed();
}

// ---------------------------------------------------------------------------------------------
// Compute programs

ComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size, const char*)
{
    if (!HasCompute() || code == nullptr || size == 0)
        return nullptr;
    // The GLSL text need not end in a terminator.
    const basic_string source(reinterpret_cast<const char*>(code), size, MemLabelIdentifier::TempAlloc);
    GLuint shader = gGL->CompileShader(5, source.c_str());
    if (!gGL->CheckShader(shader))
    {
        gGL->DeleteShader(shader);
        return nullptr;
    }
    GLuint program = gGL->CreateComputeProgram(shader);
    gGL->DeleteShader(shader);
    if (!gGL->CheckProgram(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        gGL->DeleteProgram(program);
        return nullptr;
    }
    ComputeProgramGLES* handle = KESTU_NEW(ComputeProgramGLES, MemLabelIdentifier::GfxDevice);
    handle->program = program;
    return reinterpret_cast<ComputeProgram*>(handle);
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgram*& program)
{
    if (program == nullptr)
        return;
    ComputeProgramGLES* handle = reinterpret_cast<ComputeProgramGLES*>(program);
    if (m_DeviceState.program == handle->program)
        m_DeviceState.program = kNoObjectGLES;
    gGL->DeleteProgram(handle->program);
    KESTU_DELETE(handle, MemLabelIdentifier::GfxDevice);
    program = nullptr;
}

void GfxDeviceGLES::UpdateComputeBindings(ComputeProgram* program, ComputeShaderKernel* kernel, ComputeShaderCBList* constantBuffers, ComputeProgramParamList* uniforms, bool resourcesResolved)
{
    const GLuint name = ProgramNameOf(program);
    if (name == 0 || kernel == nullptr)
        return;
    if (!resourcesResolved)
    {
        kernel->inBuffers.clear();
        kernel->outBuffers.clear();
        kernel->textures.clear();
    }
    kernel->cbs.clear();
    // Sampler units are set on the program while it reflects.
    m_DeviceState.SetProgram(name, false, 0, 0);
    GpuProgramParameters parameters;
    ReflectGLSLProgramParameters(name, parameters, nullptr, nullptr);
    GLint groupSize[3] = {0, 0, 0};
    gGL->glGetProgramiv(name, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        kernel->threadGroupSize[i] = uint32_t(std::max(groupSize[i], 0));

    // Loose uniforms: vectors are one row of columns components, matrices columns of rows.
    for (const GpuProgramValueParameter& value : parameters.GetValueParams())
    {
        if (uniforms == nullptr || value.index < 0)
            continue;
        ComputeProgramParam& entry = uniforms->push_back();
        entry = ComputeProgramParam();
        entry.name = value.name;
        entry.location = value.index;
        entry.type = value.valueType == 0 ? 0 : value.valueType == 5 ? 2 : 1;
        entry.arraySize = std::max(value.arraySize, 1);
        entry.dimension1 = value.rows > 1 ? value.rows : value.columns;
        entry.dimension2 = value.rows > 1 ? value.columns : 1;
    }

    // Uniform blocks: the variant's list takes each layout once, the kernel its bind point.
    for (const GpuProgramConstantBuffer& block : parameters.GetConstantBuffers())
    {
        if (constantBuffers != nullptr)
        {
            bool known = false;
            for (const ComputeShaderCB& existing : *constantBuffers)
                known = known || existing.name == block.name;
            if (!known)
            {
                ComputeShaderCB& added = constantBuffers->push_back();
                added.name = block.name;
                added.byteSize = int32_t(block.size);
                added.params.clear();
                for (const GpuProgramValueParameter& member : block.values)
                {
                    ComputeShaderParam& param = added.params.push_back();
                    param = ComputeShaderParam();
                    param.name = member.name;
                    param.type = ParamTypeOf(member.valueType);
                    param.offset = member.index;
                    param.arraySize = member.arraySize;
                    param.rowCount = member.rows;
                    param.colCount = member.columns;
                }
            }
        }
        ComputeShaderResource& binding = kernel->cbs.push_back();
        binding = ComputeShaderResource();
        binding.name = block.name;
        binding.bindPoint = block.bindIndex;
    }

    // Samplers.
    for (const GpuProgramTextureParameter& texture : parameters.GetTextureParams())
    {
        const int32_t sampler = texture.samplerIndex < 0 ? -1 : texture.samplerIndex;
        if (!resourcesResolved)
        {
            ComputeShaderResource& added = kernel->textures.push_back();
            added = ComputeShaderResource();
            added.name = texture.name;
            added.bindPoint = texture.index;
            added.samplerBindPoint = sampler;
            added.texDimension = texture.dimension;
        }
        else if (ComputeShaderResource* found = FindResource(kernel->textures, texture.name))
        {
            found->bindPoint = texture.index;
            found->samplerBindPoint = sampler;
        }
        else if (ComputeShaderResource* image = FindResource(kernel->outBuffers, texture.name))
        {
            image->bindPoint = texture.index;
            image->samplerBindPoint = sampler;
        }
    }

    // Storage blocks (written), buffer textures (read) and images (written), with the counters
    // the reflection paired with storage blocks ("<block>_counter").
    dynamic_array<ReflectedBufferGLES> reflected(MemLabelIdentifier::TempAlloc);
    dynamic_array<ReflectedBufferGLES> read(MemLabelIdentifier::TempAlloc);
    for (const GpuProgramBufferParameter& buffer : parameters.GetBufferParams())
    {
        if (buffer.name.index <= 0 || buffer.index == -1)
            continue;
        const bool texture = (uint32_t(buffer.index) & kBindAsTexture) != 0;
        const uint64_t value = texture || buffer.backEndA < 0 ? ComputeShaderResource::kNoValue : CounterValueOf(buffer.backEndA, buffer.backEndB);
        (texture ? read : reflected).push_back(ReflectedBufferGLES{buffer.name, buffer.index, value});
    }
    for (const GpuProgramUAVParameter& image : parameters.GetUAVParams())
        reflected.push_back(ReflectedBufferGLES{image.name, image.index, ComputeShaderResource::kNoValue});
    if (!resourcesResolved)
    {
        for (const ReflectedBufferGLES& entry : read)
        {
            ComputeShaderResource& added = kernel->inBuffers.push_back();
            added = ComputeShaderResource();
            added.name = entry.name;
            added.bindPoint = entry.bindPoint;
        }
        for (const ReflectedBufferGLES& entry : reflected)
        {
            ComputeShaderResource& added = kernel->outBuffers.push_back();
            added = ComputeShaderResource();
            added.name = entry.name;
            added.bindPoint = entry.bindPoint;
            added.value = entry.value;
        }
        return;
    }
    // The compiler's tables: bind points follow the program, entries it lacks go.
    for (dynamic_array<ComputeShaderResource>* table : {&kernel->inBuffers, &kernel->outBuffers})
    {
        for (size_t i = table->size(); i-- > 0;)
        {
            ComputeShaderResource& resource = (*table)[i];
            const ReflectedBufferGLES* found = nullptr;
            for (const dynamic_array<ReflectedBufferGLES>* list : {&reflected, &read})
                for (const ReflectedBufferGLES& entry : *list)
                    if (found == nullptr && entry.name == resource.name)
                        found = &entry;
            if (found == nullptr)
            {
                table->erase(table->begin() + i);
                continue;
            }
            resource.bindPoint = int32_t((uint32_t(resource.bindPoint) & kBindPointFlags) | (uint32_t(found->bindPoint) & ~kBindPointFlags));
            resource.samplerBindPoint = -1;
            resource.value = found->value;
        }
    }
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgram* program, const ComputeProgramParam* parameter, size_t size, const void* data)
{
    const GLuint name = ProgramNameOf(program);
    if (name == 0 || parameter == nullptr || data == nullptr)
        return;
    const int32_t count = std::max(parameter->arraySize, 1);
    const int64_t expected = int64_t(count) * parameter->dimension1 * parameter->dimension2;
    const int64_t supplied = int64_t(size / 4);
    if (supplied > expected)
        WarningStringMsg("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.", int(supplied), int(expected));
    else if (supplied < expected)
    {
        ErrorStringMsg("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.", int(supplied), int(expected));
        return;
    }
    const GLint location = parameter->location;
    const int32_t d1 = parameter->dimension1;
    const int32_t d2 = parameter->dimension2;
    ApiGLES& gl = *gGL;
    if (d1 < 1 || d1 > 4)
        return;
    if (parameter->type == 0)
    {
        const GLfloat* values = static_cast<const GLfloat*>(data);
        if (d2 <= 1)
        {
            decltype(gl.glProgramUniform1fv) const setters[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv, gl.glProgramUniform3fv, gl.glProgramUniform4fv};
            if (setters[d1 - 1] != nullptr)
                setters[d1 - 1](name, location, count, values);
            return;
        }
        // Columns (d2) of d1 components; a column of one component has no setter.
        if (d2 > 4 || d1 < 2)
            return;
        decltype(gl.glProgramUniformMatrix2fv) const setters[3][3] = {
            {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
            {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
            {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv},
        };
        if (auto setter = setters[d2 - 2][d1 - 2]; setter != nullptr)
            setter(name, location, count, GL_FALSE, values);
        return;
    }
    if (parameter->type == 1)
    {
        decltype(gl.glProgramUniform1iv) const setters[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv, gl.glProgramUniform3iv, gl.glProgramUniform4iv};
        if (setters[d1 - 1] != nullptr)
            setters[d1 - 1](name, location, count, static_cast<const GLint*>(data));
        return;
    }
    decltype(gl.glProgramUniform1uiv) const setters[4] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv, gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
    if (setters[d1 - 1] != nullptr)
        setters[d1 - 1](name, location, count, static_cast<const GLuint*>(data));
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* bufferIDs)
{
    if (bufferIDs == nullptr || sizes == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        bufferIDs[i] = 0;
        if (!HasCompute())
            continue;
        bufferIDs[i] = AllocateComputeBufferID();
        m_ComputeConstantBuffers.Insert(bufferIDs[i], GetBufferManagerGLES().AcquireBuffer(std::max(sizes[i], 16u), kDataBufferUniformGLES, true));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs)
{
    for (int32_t i = 0; bufferIDs != nullptr && i < count; ++i)
    {
        if (bufferIDs[i] == 0)
            continue;
        if (DataBufferGLES** entry = m_ComputeConstantBuffers.FindValue(bufferIDs[i]))
        {
            (*entry)->Release();
            m_ComputeConstantBuffers.Erase(bufferIDs[i]);
        }
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* bufferIDs, uint32_t dirtyMask, uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int32_t* bindPoints)
{
    if (bufferIDs == nullptr || sizes == nullptr || offsets == nullptr || bindPoints == nullptr)
        return;
    const int32_t bindings = std::min(GetGraphicsCaps().gles.maxUniformBufferBindings, int32_t(ApiGLES::kUniformBufferSlots));
    for (int32_t i = 0; i < std::min(count, 32); ++i)
    {
        DataBufferGLES** entry = m_ComputeConstantBuffers.FindValue(bufferIDs[i]);
        if (bindPoints[i] < 0 || bindPoints[i] >= bindings || entry == nullptr)
            continue;
        if ((dirtyMask & (1u << i)) != 0 && data != nullptr && uint64_t(offsets[i]) + sizes[i] <= dataSize)
        {
            // A buffer the GPU may still read is swapped for a fresh one.
            if ((*entry)->IsInFlight() || (*entry)->GetSize() < sizes[i])
            {
                const uint64_t size = std::max<uint64_t>((*entry)->GetSize(), sizes[i]);
                (*entry)->Release();
                *entry = GetBufferManagerGLES().AcquireBuffer(size, kDataBufferUniformGLES, false);
            }
            (*entry)->EnsureStorage((*entry)->GetSize());
            (*entry)->Upload(0, sizes[i], data + offsets[i]);
        }
        (*entry)->MarkUsed();
        gGL->BindUniformBuffer(bindPoints[i], (*entry)->GetName());
    }
}

void GfxDeviceGLES::UpdateComputeResources(const ComputeResources* resources)
{
    if (resources == nullptr)
        return;
    const ComputeResources& r = *resources;
    for (uint32_t i = 0; r.textureIds != nullptr && i < r.textureCount; ++i)
    {
        if (r.textureIds[i] == 0)
            continue;
        const TextureRecordGLES* record = GetGLTextureRecord(r.textureIds[i]);
        if (record == nullptr || record->name == 0)
            continue;
        MarkBarrierUse(kBarrierTextureFetchGLES, record->lastShaderWrite);
        const GLenum target = record->target != 0 ? record->target : GetGLTextureTargetOfDimension(r.textureDimensions[i]);
        BindTextureUnitGLES(m_DeviceState, record->name, target, r.textureBindPoints[i], kUnknownSamplerStateGLES);
    }
    for (uint32_t i = 0; r.bufferIds != nullptr && i < r.bufferCount; ++i)
    {
        const uint64_t value = r.bufferValues != nullptr ? r.bufferValues[i] : ComputeShaderResource::kNoValue;
        BindComputeBuffer(r.bufferIds[i], r.bufferBindPoints[i], CounterBindingOf(value), CounterOffsetOf(value), true, false);
    }
    for (uint32_t i = 0; r.randomWriteBindPoints != nullptr && i < r.randomWriteCount; ++i)
    {
        const uint32_t bindPoint = uint32_t(r.randomWriteBindPoints[i]);
        if ((bindPoint & kBindAsTexture) != 0)
        {
            BindImageTexture(r.randomWriteTextureIds[i], int32_t(bindPoint & ~kBindAsTexture), r.randomWriteMipLevels[i]);
            continue;
        }
        const uint64_t value = r.randomWriteValues != nullptr ? r.randomWriteValues[i] : ComputeShaderResource::kNoValue;
        BindComputeBuffer(r.randomWriteBufferIds[i], int32_t(bindPoint), CounterBindingOf(value), CounterOffsetOf(value), true, true);
    }
}

void GfxDeviceGLES::SetComputeProgram(ComputeProgram* program)
{
    if (const GLuint name = ProgramNameOf(program); name != 0)
        m_DeviceState.SetProgram(name, false, 0, 0);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    const GLuint name = ProgramNameOf(program);
    if (name == 0)
        return;
    m_DeviceState.SetProgram(name, false, 0, 0);
    SetNeededBarriers(kBarriersNeededByDispatchGLES);
    FlushPendingBarriers();
    // A flush with nothing pending leaves the needed kinds: the next draw must see its own.
    SetNeededBarriers(kBarriersNeededByDrawGLES);
    gGL->Dispatch(groupsX, groupsY, groupsZ);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    const GLuint name = ProgramNameOf(program);
    BufferGLES* arguments = FindComputeBuffer(argumentBuffer);
    DataBufferGLES* storage = arguments != nullptr ? arguments->GetDataBuffer() : nullptr;
    if (name == 0 || storage == nullptr)
        return;
    // Three group counts at a 4-aligned offset inside the buffer, or GL refuses the dispatch.
    if ((argumentOffset & 3u) != 0 || uint64_t(argumentOffset) + 12 > arguments->GetSize())
    {
        ErrorStringMsg("OpenGL ES: dispatch arguments at offset %u do not fit the %llu bytes of argument buffer %u", argumentOffset,
                       static_cast<unsigned long long>(arguments->GetSize()), argumentBuffer);
        return;
    }
    m_DeviceState.SetProgram(name, false, 0, 0);
    MarkBarrierUse(kBarrierCommandGLES, arguments->GetLastShaderWrite());
    SetNeededBarriers(kBarriersNeededByDispatchGLES | kBarrierBitsGLES[kBarrierCommandGLES]);
    FlushPendingBarriers();
    SetNeededBarriers(kBarriersNeededByDrawGLES);
    storage->EnsureStorage(arguments->GetSize());
    storage->MarkUsed();
    gGL->DispatchIndirect(storage->GetName(), argumentOffset);
}
