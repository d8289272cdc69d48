#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// Appends to the array, growing it as needed. The reserve made at the start (the program's
// prepared size, an upper bound of what is written) keeps the array from moving in the usual
// case; a block larger than that still comes out whole.
class PreparedBlockWriter
{
public:
    PreparedBlockWriter(dynamic_array<uint8_t>& out, size_t reserve)
        : m_Out(out), m_Position(out.size())
    {
        if (reserve != 0)
            m_Out.resize_uninitialized(m_Position + reserve);
    }

    size_t Position() const { return m_Position; }

    uint8_t* Reserve(size_t bytes)
    {
        if (m_Position + bytes > m_Out.size())
            m_Out.resize_uninitialized(std::max(m_Position + bytes, m_Out.size() * 2));
        uint8_t* at = m_Out.data() + m_Position;
        m_Position += bytes;
        return at;
    }
    void Bytes(const void* data, size_t bytes)
    {
        if (bytes != 0)
            std::memcpy(Reserve(bytes), data, bytes);
    }
    void Zero(size_t bytes)
    {
        if (bytes != 0)
            std::memset(Reserve(bytes), 0, bytes);
    }
    void Word(uint32_t word) { Bytes(&word, sizeof(word)); }
    void SetWord(size_t position, uint32_t word) { std::memcpy(m_Out.data() + position, &word, sizeof(word)); }

    // Trims the array to what was written.
    void Finish() { m_Out.resize_uninitialized(m_Position); }

private:
    dynamic_array<uint8_t>& m_Out;
    size_t m_Position;
};

enum PreparedValueKind
{
    kPreparedFloat = 0,
    kPreparedVector = 1,
    kPreparedMatrix = 2,
};

const uint32_t kPreparedElementBytes[3] = {4, 16, 64};

PreparedValueKind KindAt(size_t k, uint32_t floatCount, uint32_t vectorCount)
{
    if (k < floatCount)
        return kPreparedFloat;
    return k < size_t(floatCount) + vectorCount ? kPreparedVector : kPreparedMatrix;
}

uint32_t SlotCount(int32_t arraySize)
{
    return arraySize > 0 ? uint32_t(arraySize) : 1u;
}

uint32_t PreparedHeader(uint32_t slots, size_t k)
{
    return (slots << 16) | uint32_t(k & 0xFFFFu);
}

void WriteGroupWithGlobals(PreparedBlockWriter& writer, const dynamic_array<GpuProgramValueParameter>& values,
                           uint32_t floatCount, uint32_t vectorCount, const ShaderPropertySheet* local,
                           const ShaderPropertySheet* global, uint64_t baseOffset, ParameterPatchInfo* patchInfo)
{
    for (size_t k = 0; k < values.size(); ++k)
    {
        const GpuProgramValueParameter& entry = values[k];
        const PreparedValueKind kind = KindAt(k, floatCount, vectorCount);
        FetchedParamValue value = kind == kPreparedFloat    ? FetchFloatParamValue(local, global, entry.name)
                                 : kind == kPreparedVector ? FetchVectorParamValue(local, global, entry.name)
                                                           : FetchMatrixParamValue(local, global, entry.name);
        const uint32_t elementBytes = kPreparedElementBytes[kind];
        const uint32_t slots = SlotCount(entry.arraySize);
        const uint32_t available = std::min(slots, uint32_t(std::max(value.count, 0)));
        writer.Word(PreparedHeader(slots, k));
        const size_t firstElement = writer.Position();
        uint8_t* at = writer.Reserve(size_t(elementBytes) * slots);
        // A built-in float is the first part of a built-in vector.
        const uint32_t sourceStride = kind == kPreparedFloat && value.source == kShaderParamSourceBuiltin ? 16u : elementBytes;
        const uint8_t* source = static_cast<const uint8_t*>(value.value);
        for (uint32_t i = 0; i < available; ++i)
            std::memcpy(at + size_t(i) * elementBytes, source + size_t(i) * sourceStride, elementBytes);
        std::memset(at + size_t(available) * elementBytes, 0, size_t(slots - available) * elementBytes);
        if (patchInfo != nullptr && value.source != kShaderParamSourceLocal && value.source != kShaderParamSourceNotInitialized)
        {
            ParameterPatch& patch = patchInfo->patches[kind].push_back();
            patch = ParameterPatch();
            patch.position = baseOffset + firstElement;
            patch.name = entry.name.index;
            patch.sourceIndex = value.valueOffset;
            patch.elementCount = uint16_t(value.count);
            patch.slotCount = uint16_t(slots);
            patchInfo->totals[kind] += slots;
        }
    }
    writer.Word(kPreparedGroupTerminator);
}

void WriteGroupFromSheet(PreparedBlockWriter& writer, const dynamic_array<GpuProgramValueParameter>& values,
                         uint32_t floatCount, uint32_t vectorCount, const ShaderPropertySheet& sheet)
{
    for (size_t k = 0; k < values.size(); ++k)
    {
        const GpuProgramValueParameter& entry = values[k];
        const PreparedValueKind kind = KindAt(k, floatCount, vectorCount);
        const int index = sheet.FindPropertyOfKind(entry.name, kind);
        if (index < 0)
            continue;
        const uint32_t descriptor = sheet.GetDescriptor(index);
        const uint32_t count = std::min(GetShaderPropertyCount(descriptor), SlotCount(entry.arraySize));
        writer.Word(PreparedHeader(count, k));
        writer.Bytes(sheet.GetValueBytes() + GetShaderPropertyOffset(descriptor), size_t(count) * kPreparedElementBytes[kind]);
    }
    writer.Word(kPreparedGroupTerminator);
}
}

void PrepareGpuProgramParameterValuesWithGlobals(const GpuProgramParameters& params, const ShaderPropertySheet* local,
                                                 const ShaderPropertySheet* global, dynamic_array<uint8_t>& out,
                                                 uint64_t baseOffset, ParameterPatchInfo* patchInfo, bool* usesDefaultTexture)
{
    PreparedBlockWriter writer(out, std::max<uint32_t>(params.GetPreparedSize(), 16u));
    WriteGroupWithGlobals(writer, params.GetValueParams(), params.GetFloatCount(), params.GetVectorCount(), local, global,
                          baseOffset, patchInfo);
    for (const GpuProgramConstantBuffer& buffer : params.GetConstantBuffers())
    {
        if (buffer.kind == kConstantBufferGathered)
            WriteGroupWithGlobals(writer, buffer.values, buffer.floatCount, buffer.vectorCount, local, global, baseOffset, patchInfo);
        else
            writer.Word(kPreparedGroupTerminator);
    }

    const size_t countPosition = writer.Position();
    writer.Word(0);
    bool defaultTexture = false;
    const dynamic_array<GpuProgramTextureParameter>& textures = params.GetTextureParams();
    for (const GpuProgramTextureParameter& texture : textures)
    {
        const FetchedParamValue value = FetchTextureParamValue(local, global, texture.name, texture.dimension, texture.multisampled != 0);
        const size_t position = writer.Position();
        GfxTextureBinding binding;
        SetupTextureBinding(static_cast<const TextureBinding*>(value.value), texture.index, texture.samplerIndex, texture.multisampled != 0,
                            binding);
        writer.Bytes(&binding, sizeof(binding));
        if (patchInfo == nullptr || value.source == kShaderParamSourceLocal)
            continue;
        if (value.source == kShaderParamSourceDefault)
        {
            defaultTexture = true;
            continue;
        }
        ParameterPatch& patch = patchInfo->patches[kParameterPatchTexture].push_back();
        patch = ParameterPatch();
        patch.position = baseOffset + position;
        patch.name = value.source == kShaderParamSourceBuiltin ? int32_t(uint32_t(value.valueOffset) | 0xC0000000u) : texture.name.index;
        patch.sourceIndex = value.valueOffset;
        patch.textureUnit = texture.index;
        patch.samplerIndex = texture.samplerIndex;
        patch.samplerMultisampled = texture.multisampled != 0 ? 1 : 0;
        ++patchInfo->totals[kParameterPatchTexture];
    }
    if (!textures.empty())
        writer.SetWord(countPosition, uint32_t(textures.size()));

    const dynamic_array<GpuProgramBufferParameter>& buffers = params.GetBufferParams();
    for (size_t j = 0; j < buffers.size(); ++j)
    {
        const FetchedParamValue value = FetchBufferParamValue(local, global, buffers[j].name);
        writer.Word(uint32_t(j));
        const size_t position = writer.Position();
        writer.Bytes(value.value, sizeof(uint32_t));
        if (patchInfo != nullptr && value.source != kShaderParamSourceLocal)
        {
            ParameterPatch& patch = patchInfo->patches[kParameterPatchBuffer].push_back();
            patch = ParameterPatch();
            patch.position = baseOffset + position;
            patch.name = buffers[j].name.index;
            patch.sourceIndex = value.valueOffset;
            ++patchInfo->totals[kParameterPatchBuffer];
        }
    }
    writer.Word(kPreparedBufferEnd);

    const dynamic_array<GpuProgramSamplerParameter>& samplers = params.GetSamplerParams();
    writer.Word(uint32_t(samplers.size()));
    writer.Bytes(samplers.data(), samplers.size() * sizeof(GpuProgramSamplerParameter));

    if (usesDefaultTexture != nullptr)
        *usesDefaultTexture = defaultTexture;
    writer.Finish();
}

void PrepareGpuProgramParameterValues(const GpuProgramParameters& params, const ShaderPropertySheet& sheet,
                                      dynamic_array<uint8_t>& out)
{
    PreparedBlockWriter writer(out, 0);
    WriteGroupFromSheet(writer, params.GetValueParams(), params.GetFloatCount(), params.GetVectorCount(), sheet);
    for (const GpuProgramConstantBuffer& buffer : params.GetConstantBuffers())
    {
        if (buffer.kind == kConstantBufferBuiltin)
            writer.Word(kPreparedGroupTerminator);
        else
            WriteGroupFromSheet(writer, buffer.values, buffer.floatCount, buffer.vectorCount, sheet);
    }

    const size_t countPosition = writer.Position();
    writer.Word(0);
    uint32_t written = 0;
    for (const GpuProgramTextureParameter& texture : params.GetTextureParams())
    {
        const int32_t offset = sheet.FindTextureValueOffset(texture.name);
        if (offset < 0)
            continue;
        const TextureBinding& value = sheet.GetTextureValueAt(offset).binding;
        if (value.textureID == 0 || (texture.dimension != kTexDimAny && value.dimension != texture.dimension))
            continue;
        GfxTextureBinding binding;
        SetupTextureBinding(&value, texture.index, texture.samplerIndex, texture.multisampled != 0, binding);
        writer.Bytes(&binding, sizeof(binding));
        ++written;
    }
    if (written != 0)
        writer.SetWord(countPosition, written);

    const dynamic_array<GpuProgramBufferParameter>& buffers = params.GetBufferParams();
    for (size_t j = 0; j < buffers.size(); ++j)
    {
        const int32_t offset = sheet.FindValueOffset(buffers[j].name, kShaderPropertyBuffer);
        if (offset < 0)
            continue;
        writer.Word(uint32_t(j));
        writer.Bytes(sheet.GetValueBytes() + offset, sizeof(uint32_t));
    }
    writer.Word(kPreparedBufferEnd);
    writer.Word(0);
    writer.Finish();
}

namespace
{
// The section's entry count, with the cursor moved past it.
uint32_t ReadSectionCount(const uint8_t*& cursor)
{
    uint32_t count;
    std::memcpy(&count, cursor, sizeof(count));
    cursor += sizeof(count);
    return count;
}
}

const uint8_t* ApplyTextureBindings(const uint8_t* cursor, GfxDevice& device, ShaderType stage)
{
    const uint32_t count = ReadSectionCount(cursor);
    if (count != 0)
        device.SetTextures(stage, int32_t(count), reinterpret_cast<const GfxTextureBinding*>(cursor));
    return cursor + size_t(count) * sizeof(GfxTextureBinding);
}

const uint8_t* ApplySamplerBindings(const uint8_t* cursor, GfxDevice& device, ShaderType stage)
{
    // No device of this system binds separate sampler states: the call only passes the section.
    const uint32_t count = ReadSectionCount(cursor);
    if (count != 0)
        device.SetStageBuffers(stage, 0, nullptr);
    return cursor + size_t(count) * sizeof(GpuProgramSamplerParameter);
}
