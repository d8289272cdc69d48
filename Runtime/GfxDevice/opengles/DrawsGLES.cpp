// The OpenGL ES device's programs and draws: binding a pass's GLSL program with its values, the
// built-in matrices before each draw, and the draw calls with their frame statistics.
#include <algorithm>
#include <cstring>
#include <GLES3/gl3.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
DataBufferGLES* StorageOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
}

// The prepared values' buffer section, which follows the textures: (parameter, buffer id) pairs
// up to the end word. Programs of any stage read storage blocks and buffer textures through the
// same bindings as compute programs.
void ApplyDrawBufferBindings(const uint8_t* cursor, GfxDeviceGLES& device, const GpuProgramParameters& parameters)
{
    const dynamic_array<GpuProgramBufferParameter>& buffers = parameters.GetBufferParams();
    for (;;)
    {
        uint32_t pair[2];
        std::memcpy(&pair[0], cursor, sizeof(uint32_t));
        cursor += sizeof(uint32_t);
        if (pair[0] == kPreparedBufferEnd)
            return;
        std::memcpy(&pair[1], cursor, sizeof(uint32_t));
        cursor += sizeof(uint32_t);
        if (pair[1] != 0 && pair[0] < buffers.size())
        {
            const GpuProgramBufferParameter& buffer = buffers[pair[0]];
            // A counter no storage block claimed binds only its counter.
            const int32_t binding = buffer.index == -1 ? 0x7FFFFFFF : buffer.index;
            device.BindComputeBuffer(ComputeBufferID(pair[1]), binding, buffer.backEndA, buffer.backEndB, false, false);
        }
    }
}
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount], const uint8_t* const values[kShaderTypeCount])
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    if (vertex != nullptr && vertex->m_Kind == 6 && parameters != nullptr && parameters[kShaderVertex] != nullptr)
    {
        m_Program = static_cast<GlslGpuProgramGLES*>(vertex);
        m_ProgramParameters = parameters[kShaderVertex];
        m_UniformBuffers.ClearBindings();
        const uint8_t* cursor = m_Program->ApplyValues(m_ProgramChangeCounter, *m_ProgramParameters, values != nullptr ? values[kShaderVertex] : nullptr, m_UniformBuffers, true);
        if (cursor != nullptr)
            ApplyDrawBufferBindings(ApplyTextureBindings(cursor, *this, kShaderFragment), *this, *m_ProgramParameters);
        m_Program->MarkNeedsApply();
        ++m_ProgramChangeCounter;
    }
    else
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
    }
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty() || m_Program == nullptr || m_ProgramParameters == nullptr)
        return;
    m_ParameterValues.clear();
    PrepareGpuProgramParameterValues(*m_ProgramParameters, properties, m_ParameterValues);
    const uint8_t* cursor = m_Program->ApplyValues(m_ProgramChangeCounter, *m_ProgramParameters, m_ParameterValues.data(), m_UniformBuffers, false);
    if (cursor != nullptr)
        ApplyDrawBufferBindings(ApplyTextureBindings(cursor, *this, kShaderFragment), *this, *m_ProgramParameters);
    ++m_ProgramChangeCounter;
}

bool GfxDeviceGLES::IsShaderActive(ShaderType stage)
{
    if (m_Program == nullptr)
        return false;
    switch (stage)
    {
        case kShaderVertex: return m_Program->HasStage(kGlslVertexGLES);
        case kShaderFragment: return m_Program->HasStage(kGlslFragmentGLES);
        default: return false;
    }
}

void GfxDeviceGLES::DestroySubProgram(SubProgram*)
{
    // A sub-program destroys its GPU program itself (DestroyGpuProgram).
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_Program)
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
    }
    // A later program may get a GL name of this one: it must take the matrices anew.
    m_MatricesProgram = kNoObjectGLES;
    KESTU_DELETE(program, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr && program->m_Kind == 6 && program->IsSupported())
        static_cast<GlslGpuProgramGLES*>(program)->SetDebugName(name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const DataBufferGLES* storage = StorageOf(buffer);
    if (storage != nullptr && name != nullptr && GetGraphicsCaps().gles.hasDebugLabel)
        gGL->SetObjectLabel(kLabelBuffer, storage->GetName(), name);
}

// ---------------------------------------------------------------------------------------------
// Before and after a draw

void GfxDeviceGLES::SendBuiltinMatrix(int32_t slot, const Matrix4x4f& matrix)
{
    const GlslProgramVariant* variant = m_Program != nullptr ? m_Program->GetCurrentVariant() : nullptr;
    if (variant == nullptr || m_ProgramParameters == nullptr || variant->builtinLocations[slot] < 0)
        return;
    if (m_ProgramParameters->GetBuiltinMatrixSlot(slot).vectorized)
        gGL->glUniform4fv(variant->builtinLocations[slot], 4, matrix.GetPtr());
    else
        gGL->glUniformMatrix4fv(variant->builtinLocations[slot], 1, GL_FALSE, matrix.GetPtr());
}

void GfxDeviceGLES::BeforeDrawCall()
{
    FramebufferGLES::ApplyPendingLoadActions();
    GetWorldViewMatrix();
    if (m_Program != nullptr && m_ProgramParameters != nullptr)
        m_Program->PrepareForDraw(m_ProgramChangeCounter, m_InstancingArraySize);

    const GlslProgramVariant* variant = m_Program != nullptr ? m_Program->GetCurrentVariant() : nullptr;
    if (variant != nullptr && m_ProgramParameters != nullptr)
    {
        // GL keeps uniform values per program: a program the matrices did not go to yet takes
        // all of them.
        const bool newProgram = m_DeviceState.program != m_MatricesProgram;
        const uint32_t changed = newProgram ? 3u : GetChangedMatrices();
        const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
        if (m_DeviceState.matricesDirty || newProgram)
        {
            SendBuiltinMatrix(0, m_State.worldMatrix);
            if (variant->builtinLocations[1] >= 0)
            {
                Matrix4x4f inverse;
                InvertMatrix4x4Affine(m_State.worldMatrix, inverse);
                SendBuiltinMatrix(1, inverse);
            }
        }
        if (changed != 0)
        {
            if ((changed & 1) != 0)
            {
                SendBuiltinMatrix(2, builtins.matrices[BuiltinShaderParamValues::kMatrixView]);
                SendBuiltinMatrix(3, builtins.matrices[BuiltinShaderParamValues::kMatrixInverseView]);
            }
            if ((changed & 2) != 0)
                SendBuiltinMatrix(4, builtins.matrices[BuiltinShaderParamValues::kMatrixProjection]);
            SendBuiltinMatrix(5, builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection]);
        }
        m_MatricesProgram = m_DeviceState.program;
    }
    ClearChangedMatrices();
    m_DeviceState.matricesDirty = false;
    // The stereo support uploads the changed uniform buffers and binds those of the active eye
    // (all of them, each its own, while stereo is off).
    m_StereoSupport.BeforeDrawCall();
    if (GetGraphicsCaps().maxRandomWriteTargets > 0)
        BindRandomWriteTargets();
    FlushPendingBarriers();
}

void GfxDeviceGLES::AfterDrawCall()
{
    m_StereoSupport.AfterDrawCall();
}

void GfxDeviceGLES::CheckGeometryTopology(GfxPrimitiveType topology)
{
    if (m_Program != nullptr && m_Program->HasStage(kGlslGeometryGLES) && m_Program->GetGeometryInputTopology() != int32_t(topology) && !m_ReportedGeometryTopology)
    {
        m_ReportedGeometryTopology = true;
        ErrorString("The given primitive topology does not match with the topology expected by the geometry shader");
    }
}

// ---------------------------------------------------------------------------------------------
// Draws

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount,
                                VertexDeclaration* declaration)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    streamCount = std::clamp(streamCount, 0, int32_t(kVertexStreamCount));
    GfxVertexStreamGLES glStreams[kVertexStreamCount];
    for (int32_t s = 0; s < streamCount && streams != nullptr; ++s)
        glStreams[s] = GfxVertexStreamGLES{streams[s].buffer, streams[s].stride};
    uint32_t largestVertexCount = 0;
    for (int32_t r = 0; r < rangeCount; ++r)
        largestVertexCount = std::max(largestVertexCount, ranges[r].vertexCount);
    const VertexDeclarationGLES& glDeclaration = *static_cast<VertexDeclarationGLES*>(declaration);
    const uint32_t channelMask = m_Program != nullptr && m_Program->m_VertexInputMask > 0 ? uint32_t(m_Program->m_VertexInputMask) : 0u;
    if (GetGraphicsCaps().gles.hasDrawBaseVertex)
        BindVertexAttributesGLES(channelMask, glDeclaration, glStreams, streamCount, 0, largestVertexCount);
    BeforeDrawCall();
    m_StereoSupport.DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
    if (DataBufferGLES* storage = StorageOf(indexBuffer))
        storage->MarkUsed();
    for (int32_t s = 0; s < streamCount; ++s)
        if (DataBufferGLES* storage = StorageOf(glStreams[s].buffer))
            storage->MarkUsed();
    m_UniformBuffers.MarkAllUsed();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawBuffersStereo(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount,
                                      VertexDeclaration* declaration, bool stereoInstancing)
{
    if (declaration == nullptr || ranges == nullptr)
        return;
    streamCount = std::clamp(streamCount, 0, int32_t(kVertexStreamCount));
    GfxVertexStreamGLES glStreams[kVertexStreamCount];
    uint32_t largestVertexCount = 0;
    for (int32_t s = 0; s < streamCount && streams != nullptr; ++s)
        glStreams[s] = GfxVertexStreamGLES{streams[s].buffer, streams[s].stride};
    for (int32_t r = 0; r < rangeCount; ++r)
        largestVertexCount = std::max(largestVertexCount, ranges[r].vertexCount);
    const VertexDeclarationGLES& glDeclaration = *static_cast<VertexDeclarationGLES*>(declaration);
    const uint32_t channelMask = m_Program != nullptr && m_Program->m_VertexInputMask > 0 ? uint32_t(m_Program->m_VertexInputMask) : 0u;
    const bool baseVertexDraws = GetGraphicsCaps().gles.hasDrawBaseVertex;
    const DataBufferGLES* indexStorage = StorageOf(indexBuffer);
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (!baseVertexDraws && (r == 0 || range.baseVertex != ranges[r - 1].baseVertex))
            BindVertexAttributesGLES(channelMask, glDeclaration, glStreams, streamCount, range.baseVertex, largestVertexCount);
        CheckGeometryTopology(range.topology);
        uint32_t instances = range.instanceCount;
        if (stereoInstancing)
            instances = instances == 0 ? 2 : instances * 2;
        const bool indexed = indexStorage != nullptr;
        // Ranges come from validated meshes; GL ES checks none of them without a robust context.
        AssertMsg(!indexed || uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * (indexStride == 4 ? 4u : 2u) <= indexBuffer->GetSize(), "draw range beyond its index buffer");
        AssertMsg(streamCount == 0 || glStreams[0].buffer == nullptr || glStreams[0].stride == 0 ||
                      (uint64_t(indexed ? range.baseVertex : range.firstVertex) + range.vertexCount) * glStreams[0].stride <= glStreams[0].buffer->GetSize(),
                  "draw range beyond its vertex stream");
        if (indexed)
        {
            gGL->BindElementArrayBuffer(indexStorage->GetName());
            gGL->DrawElements(range.topology, range.firstIndexByte, range.indexCount, baseVertexDraws ? int32_t(range.baseVertex) : 0, instances, indexStride == 4 ? 4 : 2);
        }
        else
            gGL->DrawArrays(range.topology, range.firstVertex, range.vertexCount, instances);

        const uint64_t counted = std::max<uint32_t>(instances, 1);
        const uint64_t primitives = counted * CountDrawPrimitives(range.topology, indexed ? range.indexCount : range.vertexCount);
        GfxDeviceStats::Counters& stats = m_Stats.counters;
        ++stats.drawCalls;
        stats.primitives += primitives;
        stats.primitivesSecond += primitives;
        stats.vertices += counted * range.vertexCount;
        if (r == 0)
            ++stats.batches;
    }
}

// Indirect draws read their arguments from a compute buffer: 5 values for indexed draws
// (count, instances, first index, base vertex, reserved), 4 for the others.
constexpr uint32_t kIndexedArgumentsSize = 20;
constexpr uint32_t kArrayArgumentsSize = 16;

GLuint GfxDeviceGLES::IndirectArgumentsBuffer(ComputeBufferID id, uint32_t offset, uint32_t argumentSize)
{
    const BufferGLES* arguments = FindComputeBuffer(id);
    const DataBufferGLES* storage = arguments != nullptr ? arguments->GetDataBuffer() : nullptr;
    if (storage == nullptr || !GetGraphicsCaps().gles.hasDrawIndirect)
        return 0;
    // GL refuses an unaligned offset or arguments past the buffer's end with an error and draws
    // nothing; the engine says why instead.
    if ((offset & 3u) != 0 || uint64_t(offset) + argumentSize > arguments->GetSize())
    {
        ErrorStringMsg("OpenGL ES: indirect draw arguments at offset %u do not fit the %llu bytes of argument buffer %u", offset, static_cast<unsigned long long>(arguments->GetSize()), id);
        return 0;
    }
    // Arguments a shader wrote are read as a command after a command barrier.
    MarkBarrierUse(kBarrierCommandGLES, arguments->GetLastShaderWrite());
    return storage->GetName();
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology,
                                        ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    if (declaration == nullptr || argumentBuffer == 0)
        return;
    DataBufferGLES* indexStorage = StorageOf(indexBuffer);
    const GLuint arguments = IndirectArgumentsBuffer(argumentBuffer, argumentOffset, indexStorage != nullptr ? kIndexedArgumentsSize : kArrayArgumentsSize);
    if (arguments == 0)
        return;
    // The draw reads its arguments as a command.
    SetNeededBarriers(kBarriersNeededByIndirectDrawGLES);
    streamCount = std::clamp(streamCount, 0, int32_t(kVertexStreamCount));
    GfxVertexStreamGLES glStreams[kVertexStreamCount];
    for (int32_t s = 0; s < streamCount && streams != nullptr; ++s)
        glStreams[s] = GfxVertexStreamGLES{streams[s].buffer, streams[s].stride};
    const uint32_t channelMask = m_Program != nullptr && m_Program->m_VertexInputMask > 0 ? uint32_t(m_Program->m_VertexInputMask) : 0u;
    BindVertexAttributesGLES(channelMask, *static_cast<VertexDeclarationGLES*>(declaration), glStreams, streamCount, 0, 0);
    BeforeDrawCall();
    CheckGeometryTopology(topology);
    if (indexStorage != nullptr)
    {
        gGL->BindElementArrayBuffer(indexStorage->GetName());
        gGL->DrawElementsIndirect(topology, arguments, argumentOffset, indexBuffer->GetDesc().stride == 4 ? 4 : 2);
        indexStorage->MarkUsed();
    }
    else
        gGL->DrawArraysIndirect(topology, arguments, argumentOffset);
    for (int32_t s = 0; s < streamCount; ++s)
        if (DataBufferGLES* storage = StorageOf(glStreams[s].buffer))
            storage->MarkUsed();
    m_UniformBuffers.MarkAllUsed();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    if (vertexCount <= 0)
        return;
    BeforeDrawCall();
    gGL->DrawArrays(topology, 0, uint32_t(vertexCount), uint32_t(std::max(instanceCount, 0)));
    AfterDrawCall();
}

void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t firstIndex)
{
    const DataBufferGLES* storage = StorageOf(indexBuffer);
    if (storage == nullptr || indexCount <= 0 || firstIndex < 0)
        return;
    BeforeDrawCall();
    const int32_t indexSize = indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    gGL->BindElementArrayBuffer(storage->GetName());
    gGL->DrawElements(topology, uintptr_t(firstIndex) * uintptr_t(indexSize), uint32_t(indexCount), 0, uint32_t(std::max(instanceCount, 0)), indexSize);
    AfterDrawCall();
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    if (argumentBuffer == 0)
        return;
    const GLuint arguments = IndirectArgumentsBuffer(argumentBuffer, argumentOffset, kArrayArgumentsSize);
    if (arguments == 0)
        return;
    SetNeededBarriers(kBarriersNeededByIndirectDrawGLES);
    BeforeDrawCall();
    gGL->DrawArraysIndirect(topology, arguments, argumentOffset);
    AfterDrawCall();
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    const DataBufferGLES* storage = StorageOf(indexBuffer);
    if (storage == nullptr || argumentBuffer == 0)
        return;
    const GLuint arguments = IndirectArgumentsBuffer(argumentBuffer, argumentOffset, kIndexedArgumentsSize);
    if (arguments == 0)
        return;
    SetNeededBarriers(kBarriersNeededByIndirectDrawGLES);
    BeforeDrawCall();
    gGL->BindElementArrayBuffer(storage->GetName());
    gGL->DrawElementsIndirect(topology, arguments, argumentOffset, indexBuffer->GetDesc().stride == 4 ? 4 : 2);
    AfterDrawCall();
}

// ---------------------------------------------------------------------------------------------
// Single-pass stereo back end

void SinglePassStereoGLES::SetViewport(const RectInt& rect)
{
    m_Device.SendRect(0, rect);
}

void SinglePassStereoGLES::ApplyScissorRects(const RectInt[2])
{
    // The flag alone would leave GL's test off: the device's SetScissorRect, which follows,
    // enables it only when the flag is clear.
    if (!m_Device.m_ScissorEnabled)
    {
        gGL->Enable(kGLESScissorTest);
        m_Device.m_ScissorEnabled = true;
    }
}

void SinglePassStereoGLES::SetScissorRect(const RectInt& rect)
{
    m_Device.SendRect(1, rect);
}

void SinglePassStereoGLES::SetActiveEye(int32_t eye, bool switching)
{
    m_Device.m_UniformBuffers.UploadAndBind(eye, switching);
}

void SinglePassStereoGLES::InitStereoConstantBuffer(int32_t recordIndex, uint64_t bufferKey, const void* data)
{
    const uint32_t entry = m_Device.m_UniformBuffers.GetOrCreate(bufferKey, data, uint32_t(bufferKey >> 32));
    if (recordIndex == kStereoRecordMono || recordIndex == kStereoRecordLeftRight)
        m_RecordBuffers[recordIndex] = entry;
}

uint32_t SinglePassStereoGLES::GetRecordBuffer(int32_t recordIndex) const
{
    return recordIndex == kStereoRecordMono || recordIndex == kStereoRecordLeftRight ? m_RecordBuffers[recordIndex] : UniformBufferListGLES::kNotFound;
}

void SinglePassStereoGLES::WriteRecord(int32_t recordIndex, uint32_t byteOffset, const void* data, uint32_t size)
{
    WriteUniformBufferValueGLES(m_Device.m_UniformBuffers, GetRecordBuffer(recordIndex), byteOffset, data, size);
}

void SinglePassStereoGLES::UploadStereoRecord(int32_t recordIndex, const StereoGlobalsRecord& record)
{
    WriteRecord(recordIndex, 0, &record, uint32_t(sizeof(record)));
}

void SinglePassStereoGLES::UpdateStereoRecord64(int32_t recordIndex, uint32_t byteOffset, const void* data)
{
    WriteRecord(recordIndex, byteOffset, data, 64);
}

void SinglePassStereoGLES::UpdateStereoRecord16(int32_t recordIndex, uint32_t byteOffset, const void* data)
{
    WriteRecord(recordIndex, byteOffset, data, 16);
}

void SinglePassStereoGLES::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
                                       int32_t rangeCount, VertexDeclaration* declaration, bool drawBothEyes)
{
    m_Device.DrawBuffersStereo(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, drawBothEyes);
}
