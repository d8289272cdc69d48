#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr uint32_t kPatchElementSize[3] = {4, 16, 64};
constexpr ShaderPropertyKind kPatchPropertyKind[3] = {kShaderPropertyFloat, kShaderPropertyVector, kShaderPropertyMatrix};

FastPropertyName PatchName(const ParameterPatch& patch)
{
    FastPropertyName name;
    name.index = patch.name;
    return name;
}

bool IsBuiltinName(int32_t name)
{
    return name != -1 && (uint32_t(name) >> 30) != 0;
}

// The bytes of the built-in value block a built-in name starts at, and how many follow it.
const uint8_t* BuiltinSource(const BuiltinShaderParamValues& builtins, int32_t name, size_t& available)
{
    const uint32_t index = uint32_t(name) & 0x3FFFFFFFu;
    switch (uint32_t(name) >> 30)
    {
        case 1:
            available = index < uint32_t(BuiltinShaderParamValues::kVectorCount) ? (BuiltinShaderParamValues::kVectorCount - index) * sizeof(Vector4f) : 0;
            return available != 0 ? reinterpret_cast<const uint8_t*>(&builtins.vectors[index]) : nullptr;
        case 2:
            available = index < uint32_t(BuiltinShaderParamValues::kMatrixCount) ? (BuiltinShaderParamValues::kMatrixCount - index) * sizeof(Matrix4x4f) : 0;
            return available != 0 ? reinterpret_cast<const uint8_t*>(&builtins.matrices[index]) : nullptr;
        default:
            available = index < uint32_t(BuiltinShaderParamValues::kTexEnvCount) ? (BuiltinShaderParamValues::kTexEnvCount - index) * sizeof(BuiltinShaderParamValues::TexEnv) : 0;
            return available != 0 ? reinterpret_cast<const uint8_t*>(&builtins.texEnvs[index]) : nullptr;
    }
}

// The sheet's value bytes from the offset on, or null when the offset lies outside them.
const uint8_t* SheetSource(const ShaderPropertySheet* sheet, size_t offset, size_t& available)
{
    available = 0;
    if (sheet == nullptr || offset >= sheet->GetValueByteCount())
        return nullptr;
    available = sheet->GetValueByteCount() - offset;
    return sheet->GetValueBytes() + offset;
}

// One float, vector or matrix patch: n slots, each filled from its source or with the default.
void ResolveValuePatch(int kind, const ParameterPatch& patch, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* sheet, uint8_t* out)
{
    const uint32_t elementSize = kPatchElementSize[kind];
    const uint32_t slots = patch.slotCount;
    const uint8_t* source = nullptr;
    size_t available = 0;
    uint32_t elements = 0;
    if (IsBuiltinName(patch.name))
    {
        source = BuiltinSource(builtins, patch.name, available);
        elements = slots;
    }
    else if (patch.sourceIndex < 0)
    {
        const int index = sheet != nullptr ? sheet->FindPropertyOfKind(PatchName(patch), kPatchPropertyKind[kind]) : -1;
        if (index >= 0)
        {
            const uint32_t descriptor = sheet->GetDescriptor(index);
            source = SheetSource(sheet, GetShaderPropertyOffset(descriptor), available);
            elements = std::min(GetShaderPropertyCount(descriptor), slots);
        }
    }
    else
    {
        source = SheetSource(sheet, size_t(patch.sourceIndex), available);
        elements = std::min<uint32_t>(patch.elementCount, slots);
    }
    // Never past the end of the source, whatever the recorded counts say.
    elements = std::min<uint32_t>(elements, uint32_t(available / elementSize));
    if (elements != 0)
        std::memcpy(out, source, size_t(elements) * elementSize);
    for (uint32_t i = elements; i < slots; ++i)
    {
        uint8_t* slot = out + size_t(i) * elementSize;
        if (kind == kParameterPatchMatrix)
            std::memcpy(slot, &Matrix4x4f::identity, sizeof(Matrix4x4f));
        else
            std::memset(slot, 0, elementSize);
    }
}

GfxTextureBinding ResolveTexturePatch(const ParameterPatch& patch, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* sheet)
{
    const uint8_t* source = nullptr;
    size_t available = 0;
    if (IsBuiltinName(patch.name))
        source = BuiltinSource(builtins, int32_t((uint32_t(patch.name) & 0x3FFFFFFFu) | 0xC0000000u), available);
    else if (patch.sourceIndex >= 0)
        source = SheetSource(sheet, size_t(patch.sourceIndex), available);
    if (source == nullptr || available < sizeof(TextureBinding))
    {
        GfxTextureBinding empty;
        empty.samplerIndex = 0;
        return empty;
    }
    TextureBinding environment;
    std::memcpy(&environment, source, sizeof(environment));
    GfxTextureBinding binding;
    SetupTextureBinding(&environment, patch.textureUnit, patch.samplerIndex, patch.samplerMultisampled != 0, binding);
    return binding;
}

uint32_t ResolveBufferPatch(const ParameterPatch& patch, const ShaderPropertySheet* sheet)
{
    int64_t offset = patch.sourceIndex;
    if (offset < 0)
        offset = sheet != nullptr ? sheet->FindValueOffset(PatchName(patch), kShaderPropertyBuffer) : -1;
    size_t available = 0;
    const uint8_t* source = offset >= 0 ? SheetSource(sheet, size_t(offset), available) : nullptr;
    uint32_t value = 0;
    if (source != nullptr && available >= sizeof(value))
        std::memcpy(&value, source, sizeof(value));
    return value;
}

// The bytes a patch takes in the transfer and in the recorded data.
uint32_t PatchBytes(int kind, const ParameterPatch& patch)
{
    if (kind < kParameterPatchTexture)
        return uint32_t(patch.slotCount) * kPatchElementSize[kind];
    return kind == kParameterPatchTexture ? uint32_t(sizeof(GfxTextureBinding)) : 4u;
}

// Every patch of the list, resolved, handed to the sink with the patch it belongs to.
template<typename Sink>
void ResolvePatches(const ParameterPatchInfo& info, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* sheet, Sink sink)
{
    dynamic_array<uint8_t> buffer(MemLabelIdentifier::TempAlloc);
    for (int kind = 0; kind < kParameterPatchKindCount; ++kind)
        for (const ParameterPatch& patch : info.patches[kind])
        {
            const uint32_t size = PatchBytes(kind, patch);
            if (buffer.size() < size)
                buffer.resize_uninitialized(size);
            uint8_t* scratch = buffer.data();
            if (kind < kParameterPatchTexture)
                ResolveValuePatch(kind, patch, builtins, sheet, scratch);
            else if (kind == kParameterPatchTexture)
            {
                const GfxTextureBinding binding = ResolveTexturePatch(patch, builtins, sheet);
                std::memcpy(scratch, &binding, sizeof(binding));
            }
            else
            {
                const uint32_t value = ResolveBufferPatch(patch, sheet);
                std::memcpy(scratch, &value, sizeof(value));
            }
            sink(patch, scratch, size);
        }
}
}

ThreadedDisplayList::ThreadedDisplayList(const void* data, uint32_t size, const GfxClientRecordingContext& context)
    : GfxDisplayList(MemLabelIdentifier::GfxDevice)
    , m_Data(MemLabelIdentifier::DynamicArray)
    , m_PatchInfo(context.patchInfo)
    , m_ShadersSet(context.shadersSet)
    , m_StencilRef(context.stencilRef)
{
    m_Data.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_Data.data(), data, size);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_StageActive[stage] = context.stageActive[stage];
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    GfxDevice& device = *GetGfxDevice();
    if (!device.IsThreadedClient())
    {
        ErrorString("A display list recorded by the threaded device can't be called without it");
        return;
    }
    static_cast<GfxDeviceClient&>(device).CallDisplayList(*this, properties);
}

void ThreadedDisplayList::WritePatchValues(ThreadedStreamBuffer& stream, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* properties) const
{
    ResolvePatches(m_PatchInfo, builtins, properties, [&stream](const ParameterPatch&, const uint8_t* bytes, uint32_t size) {
        if (void* target = stream.GetWritePointer(size, 4))
            std::memcpy(target, bytes, size);
    });
}

void ThreadedDisplayList::ReadPatchValues(ThreadedStreamBuffer& stream)
{
    for (int kind = 0; kind < kParameterPatchKindCount; ++kind)
        for (const ParameterPatch& patch : m_PatchInfo.patches[kind])
        {
            const uint32_t size = PatchBytes(kind, patch);
            const void* source = stream.GetReadPointer(size, 4);
            if (source != nullptr && patch.position + size <= m_Data.size())
                std::memcpy(m_Data.data() + patch.position, source, size);
        }
}

void ThreadedDisplayList::PatchInPlace(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* properties)
{
    ResolvePatches(m_PatchInfo, builtins, properties, [this](const ParameterPatch& patch, const uint8_t* bytes, uint32_t size) {
        if (patch.position + size <= m_Data.size())
            std::memcpy(m_Data.data() + patch.position, bytes, size);
    });
}
