#include "Runtime/Shaders/ComputeShader.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/FormatString.h"

IMPLEMENT_REGISTER_CLASS(ComputeShader, 72);
IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

namespace
{
constexpr uint32_t kShaderCapsComputeBit = 1u << 14;
constexpr uint32_t kTextureBindPointBit = 0x80000000u;
constexpr int32_t kUnsetFloat = 0;
constexpr int32_t kUnsetVector = 1;
constexpr int32_t kUnsetMatrix = 2;
constexpr int32_t kUnsetTexture = 3;
constexpr int32_t kUnsetBuffer = 4;

MemorylessTextureQuery s_MemorylessTextureQuery = nullptr;

bool IsGLESRenderer(int32_t renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}

// The levels of one family: the OpenGL ES ones (1 to 4) or the desktop ones (5 to 12).
bool IsSameLevelFamily(int32_t a, int32_t b)
{
    return (a >= 1 && a <= 4) == (b >= 1 && b <= 4);
}

// A constant-buffer parameter's bytes: columns of 16 bytes for matrices, 16 per array element,
// else 4 per column.
uint32_t ParamByteSize(const ComputeShaderParam& param)
{
    if (param.rowCount > 1)
        return uint32_t(std::max(param.colCount, 0)) * 16u * uint32_t(param.arraySize >= 1 ? param.arraySize : 1);
    if (param.arraySize >= 1)
        return uint32_t(param.arraySize) * 16u;
    return uint32_t(std::max(param.colCount, 0)) * 4u;
}

int32_t UnsetKindOf(const ComputeShaderParam& param)
{
    if (param.colCount == 1 && param.rowCount <= 1)
        return kUnsetFloat;
    return param.rowCount <= 1 ? kUnsetVector : kUnsetMatrix;
}

void ReportLimit(const ComputeShader& shader, const char* what, int32_t count, int32_t limit, const ComputeShaderKernel& kernel)
{
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, shader.GetInstanceID(), "There are more %s (%d) than the maximum supported (%d) in ComputeShader '%s' kernel '%s'.", what,
                            int(count), int(limit), shader.GetName(), kernel.name.GetName());
}
}

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

ComputeShader::~ComputeShader()
{
    ClearKernels();
}

ComputeShaderVariant& ComputeShader::GetPlatformVariant(int32_t renderer, int32_t level)
{
    if (renderer != kRunningRenderer)
        return SelectVariant(renderer, level, false);
    const GfxDevice* device = GetUncheckedGfxDevice();
    return SelectVariant(device != nullptr ? int32_t(device->GetRenderer()) : 0, 0, true);
}

ComputeShaderVariant& ComputeShader::SelectVariant(int32_t renderer, int32_t level, bool running)
{
    if (running && IsGLESRenderer(renderer))
        level = GetGraphicsCaps().gles.level;
    if (IsGLESRenderer(renderer))
    {
        int32_t kept = -1;
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = m_Variants[i];
            if (variant.targetRenderer != renderer)
                continue;
            if (variant.targetLevel == level)
                return m_Variants[i];
            if (running && IsSameLevelFamily(variant.targetLevel, level) && variant.targetLevel < level && (kept < 0 || variant.targetLevel > m_Variants[size_t(kept)].targetLevel))
                kept = int32_t(i);
        }
        if (kept >= 0)
            return m_Variants[size_t(kept)];
    }
    else
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }
    ComputeShaderVariant& added = m_Variants.push_back();
    added.targetRenderer = renderer;
    added.targetLevel = level;
    return added;
}

void ComputeShader::PostLoad(int32_t mode)
{
    NamedObject::PostLoad(mode);
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr)
        ReleaseKernels(*device);
    ClearKernels();
    if (device != nullptr)
        CreateKernels(*device);
}

void ComputeShader::CleanupBeforeDestroy()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        ReleaseKernels(*device);
    NamedObject::CleanupBeforeDestroy();
}

void ComputeShader::AddUnset(dynamic_array<ComputeUnsetEntry>& map, FastPropertyName name, int32_t kind, int32_t count)
{
    auto at = std::lower_bound(map.begin(), map.end(), name.index, [](const ComputeUnsetEntry& entry, int32_t index) { return entry.name.index < index; });
    if (at != map.end() && at->name == name)
        return;
    map.insert(at, ComputeUnsetEntry{name, kind, count});
}

void ComputeShader::RemoveUnset(dynamic_array<ComputeUnsetEntry>& map, FastPropertyName name)
{
    auto at = std::lower_bound(map.begin(), map.end(), name.index, [](const ComputeUnsetEntry& entry, int32_t index) { return entry.name.index < index; });
    if (at != map.end() && at->name == name)
        map.erase(at);
}

void ComputeShader::CreateKernels(GfxDevice& device)
{
    ComputeShaderVariant& variant = SelectVariant(int32_t(device.GetRenderer()), 0, true);
    m_VariantIndex = int32_t(&variant - m_Variants.begin());
    // The OpenGL ES device rebuilds the layouts from its programs.
    if (IsGLESRenderer(variant.targetRenderer))
        variant.constantBuffers.clear();
    m_Kernels.clear();
    m_Kernels.resize_initialized(variant.kernels.size(), ComputeKernelRuntime());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeKernelRuntime& runtime = m_Kernels[k];
        const basic_string label = FormatString("%s.%s", GetName(), kernel.name.GetName());
        runtime.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size(), label.c_str());
        device.UpdateComputeBindings(runtime.program, &kernel, &variant.constantBuffers, &runtime.looseUniforms, variant.resourcesResolved);

        const auto capped = [&](const char* what, size_t count, int32_t limit) {
            if (count > size_t(limit))
                ReportLimit(*this, what, int32_t(count), limit, kernel);
            return int32_t(std::min(count, size_t(limit)));
        };
        const int32_t constantBuffers = capped("constant buffers", kernel.cbs.size(), ComputeKernelRuntime::kMaxConstantBuffers);
        runtime.textureCount = capped("textures", kernel.textures.size(), ComputeKernelRuntime::kMaxTextures);
        runtime.samplerCount = capped("texture samplers", kernel.builtinSamplers.size(), ComputeKernelRuntime::kMaxSamplers);
        runtime.inBufferCount = capped("buffers", kernel.inBuffers.size(), ComputeKernelRuntime::kMaxInBuffers);
        runtime.outBufferCount = capped("uavs", kernel.outBuffers.size(), ComputeKernelRuntime::kMaxOutBuffers);

        std::fill(std::begin(runtime.constantBufferBindPoints), std::end(runtime.constantBufferBindPoints), -1);
        for (int32_t c = 0; c < constantBuffers; ++c)
            for (size_t b = 0; b < variant.constantBuffers.size() && b < size_t(ComputeKernelRuntime::kMaxConstantBuffers); ++b)
                if (variant.constantBuffers[b].name == kernel.cbs[size_t(c)].name)
                    runtime.constantBufferBindPoints[b] = kernel.cbs[size_t(c)].bindPoint;
        for (int32_t t = 0; t < runtime.textureCount; ++t)
        {
            const ComputeShaderResource& texture = kernel.textures[size_t(t)];
            runtime.textureBindPoints[t] = texture.bindPoint;
            runtime.textureSamplerBindPoints[t] = texture.samplerBindPoint;
            runtime.textureIds[t] = 0;
            runtime.textureDimensions[t] = kTexDim2D;
            AddUnset(runtime.unsetResources, texture.name, kUnsetTexture, 1);
        }
        for (int32_t s = 0; s < runtime.samplerCount; ++s)
        {
            runtime.samplerCodes[s] = kernel.builtinSamplers[size_t(s)].sampler;
            runtime.samplerBindPoints[s] = kernel.builtinSamplers[size_t(s)].bindPoint;
        }
        for (int32_t b = 0; b < runtime.inBufferCount; ++b)
        {
            const ComputeShaderResource& buffer = kernel.inBuffers[size_t(b)];
            runtime.inBindPoints[b] = buffer.bindPoint;
            runtime.inValues[b] = buffer.value;
            runtime.inBufferIds[b] = 0;
            AddUnset(runtime.unsetResources, buffer.name, kUnsetBuffer, 1);
        }
        for (int32_t o = 0; o < runtime.outBufferCount; ++o)
        {
            const ComputeShaderResource& target = kernel.outBuffers[size_t(o)];
            runtime.outBindPoints[o] = target.bindPoint;
            runtime.outValues[o] = target.value;
            runtime.outBufferIds[o] = 0;
            runtime.outTextureIds[o] = 0;
            runtime.outDimensions[o] = kTexDim2D;
            runtime.outMips[o] = 0;
            AddUnset(runtime.unsetResources, target.name, kUnsetBuffer, 1);
        }
    }

    // The variant's constant buffers back to back, all dirty; a variant's buffers beyond the
    // tables are left out.
    m_ConstantBufferCount = int32_t(std::min(variant.constantBuffers.size(), size_t(ComputeKernelRuntime::kMaxConstantBuffers)));
    uint32_t total = 0;
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
    {
        m_ConstantBufferOffsets[i] = total;
        m_ConstantBufferSizes[i] = uint32_t(std::max(variant.constantBuffers[size_t(i)].byteSize, 0));
        total += m_ConstantBufferSizes[i];
    }
    m_DirtyMask = m_ConstantBufferCount >= 32 ? ~0u : (1u << m_ConstantBufferCount) - 1u;
    m_ConstantBufferData.clear();
    m_ConstantBufferData.resize_initialized(total, 0);
    std::fill(std::begin(m_ConstantBufferHandles), std::end(m_ConstantBufferHandles), ComputeBufferID(0));
    if (m_ConstantBufferCount > 0)
        device.CreateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferSizes, m_ConstantBufferHandles);
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(i)].params)
            AddUnset(m_UnsetValues, param.name, UnsetKindOf(param), param.arraySize > 1 ? param.arraySize : 1);
}

void ComputeShader::ReleaseKernels(GfxDevice& device)
{
    for (ComputeKernelRuntime& kernel : m_Kernels)
    {
        device.DestroyComputeProgram(kernel.program);
        kernel.looseUniforms.clear();
    }
    if (m_ConstantBufferCount > 0)
        device.DestroyComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferHandles);
    std::fill(std::begin(m_ConstantBufferHandles), std::end(m_ConstantBufferHandles), ComputeBufferID(0));
}

void ComputeShader::ClearKernels()
{
    m_Kernels.clear();
    m_ConstantBufferData.clear();
    m_ConstantBufferCount = 0;
    m_DirtyMask = 0;
    m_UnsetValues.clear();
}

int32_t ComputeShader::FindKernel(FastPropertyName name) const
{
    // Before the kernels are made (no device yet) the running renderer's own variant answers.
    const ComputeShaderVariant* variant = Variant();
    if (variant == nullptr)
    {
        const GfxDevice* device = GetUncheckedGfxDevice();
        const int32_t renderer = device != nullptr ? int32_t(device->GetRenderer()) : 0;
        for (const ComputeShaderVariant& candidate : m_Variants)
            if (variant == nullptr && candidate.targetRenderer == renderer)
                variant = &candidate;
    }
    if (variant != nullptr)
        for (size_t i = 0; i < variant->kernels.size(); ++i)
            if (variant->kernels[i].name == name)
                return int32_t(i);
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Kernel '%s' not found", name.GetName());
    return -1;
}

int32_t ComputeShader::SetValueParam(GfxDevice& device, FastPropertyName name, int32_t byteCount, const void* data, uint32_t flags)
{
    if ((flags & 1u) == 0)
        RemoveUnset(m_UnsetValues, name);
    const ComputeShaderVariant* variant = Variant();
    if (variant == nullptr || data == nullptr || byteCount <= 0)
        return 1;
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
    {
        for (const ComputeShaderParam& param : variant->constantBuffers[size_t(i)].params)
        {
            if (param.name != name)
                continue;
            const uint32_t size = ParamByteSize(param);
            uint32_t count = std::min(size, uint32_t(byteCount));
            // The parameter's bytes must lie in its buffer: a layout from a file may say otherwise.
            if (param.offset < 0 || uint64_t(param.offset) + count > m_ConstantBufferSizes[i])
                count = param.offset < 0 || uint32_t(param.offset) >= m_ConstantBufferSizes[i] ? 0 : m_ConstantBufferSizes[i] - uint32_t(param.offset);
            dynamic_array<uint8_t> converted(MemLabelIdentifier::TempAlloc);
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            // A sheet holds floats: integer parameters take each element truncated toward zero
            // (unsigned ones clamp negatives to 0).
            if (flags != 0 && (param.type == 1 || param.type == 4 || param.type == 5))
            {
                converted.resize_uninitialized(count);
                for (uint32_t at = 0; at + 4 <= count; at += 4)
                {
                    float value;
                    std::memcpy(&value, bytes + at, 4);
                    uint32_t word;
                    if (param.type == 5)
                        word = value <= 0.0f || value != value ? 0u : value >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(value);
                    else
                    {
                        const int32_t signedValue = value != value ? 0 : value >= 2147483520.0f ? INT32_MAX : value <= -2147483648.0f ? INT32_MIN : int32_t(value);
                        std::memcpy(&word, &signedValue, 4);
                    }
                    std::memcpy(converted.data() + at, &word, 4);
                }
                bytes = converted.data();
            }
            uint8_t* target = m_ConstantBufferData.data() + m_ConstantBufferOffsets[i] + uint32_t(std::max(param.offset, 0));
            const uint32_t bit = 1u << i;
            if ((m_DirtyMask & bit) != 0)
                std::memcpy(target, bytes, count);
            else if (count != 0 && std::memcmp(target, bytes, count) != 0)
            {
                m_DirtyMask |= bit;
                std::memcpy(target, bytes, count);
            }
            return 1;
        }
    }
    for (ComputeKernelRuntime& kernel : m_Kernels)
        for (const ComputeProgramParam& uniform : kernel.looseUniforms)
            if (uniform.name == name)
                device.SetComputeUniform(kernel.program, &uniform, size_t(byteCount), data);
    return 1;
}

const uint8_t* ComputeShader::GetValueParam(FastPropertyName name) const
{
    const ComputeShaderVariant* variant = Variant();
    for (int32_t i = 0; variant != nullptr && i < m_ConstantBufferCount; ++i)
        for (const ComputeShaderParam& param : variant->constantBuffers[size_t(i)].params)
            if (param.name == name && param.offset >= 0 && uint32_t(param.offset) < m_ConstantBufferSizes[i])
                return m_ConstantBufferData.data() + m_ConstantBufferOffsets[i] + uint32_t(param.offset);
    return nullptr;
}

void SetMemorylessTextureQuery(MemorylessTextureQuery query)
{
    s_MemorylessTextureQuery = query;
}

int32_t ComputeShader::SetTextureParam(int32_t kernel, FastPropertyName name, TextureID texture, int32_t dimension, int32_t mip, uint32_t flags, bool notRandomWritable)
{
    if (!IsKernelIndex(kernel))
        return 0;
    ComputeKernelRuntime& runtime = m_Kernels[size_t(kernel)];
    if ((flags & 1u) == 0)
        RemoveUnset(runtime.unsetResources, name);
    // A memoryless texture has no storage a kernel could read or write.
    if (texture != 0 && s_MemorylessTextureQuery != nullptr && s_MemorylessTextureQuery(texture))
        return 1;
    const ComputeShaderKernel& description = Variant()->kernels[size_t(kernel)];
    for (int32_t t = 0; t < runtime.textureCount; ++t)
        if (description.textures[size_t(t)].name == name)
        {
            runtime.textureIds[t] = texture;
            runtime.textureDimensions[t] = dimension;
        }
    for (int32_t o = 0; o < runtime.outBufferCount; ++o)
    {
        if (description.outBuffers[size_t(o)].name != name)
            continue;
        if (notRandomWritable)
        {
            ErrorStringMsg("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag set!", int(texture));
            return 0;
        }
        runtime.outTextureIds[o] = texture;
        runtime.outBindPoints[o] = int32_t(uint32_t(runtime.outBindPoints[o]) | kTextureBindPointBit);
        runtime.outDimensions[o] = dimension;
        runtime.outMips[o] = uint8_t(std::clamp(mip, 0, 255));
        break;
    }
    return 1;
}

int32_t ComputeShader::SetKernelResource(int32_t kernel, FastPropertyName name, ComputeBufferID buffer, uint32_t flags)
{
    if (!IsKernelIndex(kernel))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Kernel index (%i) out of range", int(kernel));
        return 0;
    }
    ComputeKernelRuntime& runtime = m_Kernels[size_t(kernel)];
    if ((flags & 1u) == 0)
        RemoveUnset(runtime.unsetResources, name);
    const ComputeShaderKernel& description = Variant()->kernels[size_t(kernel)];
    for (int32_t b = 0; b < runtime.inBufferCount; ++b)
        if (description.inBuffers[size_t(b)].name == name)
        {
            runtime.inBufferIds[b] = buffer;
            break;
        }
    for (int32_t o = 0; o < runtime.outBufferCount; ++o)
        if (description.outBuffers[size_t(o)].name == name)
        {
            runtime.outBufferIds[o] = buffer;
            runtime.outBindPoints[o] = int32_t(uint32_t(runtime.outBindPoints[o]) & ~kTextureBindPointBit);
            break;
        }
    return 1;
}

ComputeBufferID ComputeShader::GetKernelResource(int32_t kernel, FastPropertyName name) const
{
    if (!IsKernelIndex(kernel))
        return 0;
    const ComputeKernelRuntime& runtime = m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& description = Variant()->kernels[size_t(kernel)];
    for (int32_t b = 0; b < runtime.inBufferCount; ++b)
        if (description.inBuffers[size_t(b)].name == name)
            return runtime.inBufferIds[b];
    for (int32_t o = 0; o < runtime.outBufferCount; ++o)
        if (description.outBuffers[size_t(o)].name == name)
            return runtime.outBufferIds[o];
    return 0;
}

void ComputeShader::PullUnsetValues(GfxDevice& device, int32_t kernel, const ShaderPropertySheet& sheet)
{
    // Setting a value takes it out of the map only without flag bit 0: a copy is walked.
    const dynamic_array<ComputeUnsetEntry> values(m_UnsetValues);
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (const ComputeUnsetEntry& entry : values)
    {
        const uint32_t handle = uint32_t(entry.name.index);
        if (entry.name.IsBuiltin())
        {
            const int32_t index = int32_t(handle & 0x3FFFFFFFu);
            const uint32_t tag = handle & 0xC0000000u;
            if (tag == 0x40000000u && index < BuiltinShaderParamValues::kVectorCount)
            {
                const int32_t count = std::min<int32_t>({entry.count, GetBuiltinVectorParamArraySize(index), BuiltinShaderParamValues::kVectorCount - index});
                SetValueParam(device, entry.name, count * 16, &builtins.vectors[index], 1);
            }
            else if (tag == 0x80000000u && index < BuiltinShaderParamValues::kMatrixCount)
            {
                const int32_t count = std::min<int32_t>({entry.count, GetBuiltinMatrixParamArraySize(index), BuiltinShaderParamValues::kMatrixCount - index});
                SetValueParam(device, entry.name, count * 64, &builtins.matrices[index], 1);
            }
            else if (tag == 0xC0000000u && index < BuiltinShaderParamValues::kTexEnvCount)
                SetValueParam(device, entry.name, int32_t(sizeof(builtins.texEnvs[index])), &builtins.texEnvs[index], 1);
            continue;
        }
        int32_t kind = entry.kind;
        int found = sheet.FindPropertyOfKind(entry.name, kind == kUnsetFloat ? kShaderPropertyFloat : kind == kUnsetVector ? kShaderPropertyVector : kShaderPropertyMatrix);
        if (found < 0 && kind == kUnsetVector)
        {
            found = sheet.FindPropertyOfKind(entry.name, kShaderPropertyMatrix);
            kind = kUnsetMatrix;
        }
        if (found < 0)
            continue;
        const uint32_t descriptor = sheet.GetDescriptor(found);
        const int32_t count = std::min<int32_t>(entry.count, int32_t(GetShaderPropertyCount(descriptor)));
        const uint8_t* bytes = sheet.GetValueBytes() + GetShaderPropertyOffset(descriptor);
        if (kind == kUnsetVector)
            SetValueParam(device, entry.name, count * 16, bytes, 1);
        else if (kind == kUnsetMatrix)
            SetValueParam(device, entry.name, count * 64, bytes, 1);
        else if (count <= 1)
            SetValueParam(device, entry.name, 4, bytes, 1);
        else
        {
            // Float arrays are laid out with a 16-byte stride in constant buffers.
            dynamic_array<uint8_t> strided(MemLabelIdentifier::TempAlloc);
            strided.resize_initialized(size_t(count) * 16, 0);
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(strided.data() + size_t(i) * 16, bytes + size_t(i) * 4, 4);
            SetValueParam(device, entry.name, count * 16, strided.data(), 1);
        }
    }
    const dynamic_array<ComputeUnsetEntry> resources(m_Kernels[size_t(kernel)].unsetResources);
    for (const ComputeUnsetEntry& entry : resources)
    {
        if (entry.kind == kUnsetBuffer)
        {
            const int found = sheet.FindPropertyOfKind(entry.name, kShaderPropertyBuffer);
            if (found < 0)
                continue;
            ComputeBufferID buffer;
            std::memcpy(&buffer, sheet.GetValueBytes() + GetShaderPropertyOffset(sheet.GetDescriptor(found)), sizeof(buffer));
            SetKernelResource(kernel, entry.name, buffer, 1);
        }
        else if (entry.kind == kUnsetTexture)
        {
            const int32_t offset = sheet.FindTextureValueOffset(entry.name);
            if (offset < 0)
                continue;
            const TextureBinding& binding = sheet.GetTextureValueAt(offset).binding;
            SetTextureParam(kernel, entry.name, binding.textureID, binding.dimension, 0, 1, false);
        }
    }
}

int32_t ComputeShader::ValidateKernel(int32_t kernel)
{
    const ComputeKernelRuntime& runtime = m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& description = Variant()->kernels[size_t(kernel)];
    const auto notSet = [&](FastPropertyName name) {
        LogMessageOnce(FormatString("Compute shader (%s): Property (%s) at kernel index (%i) is not set", GetName(), name.GetName(), int(kernel)), kLogModeDetailedError, GetInstanceID());
        return 0;
    };
    for (int32_t t = 0; t < runtime.textureCount; ++t)
    {
        const ComputeShaderResource& texture = description.textures[size_t(t)];
        if (runtime.textureIds[t] == 0)
            return notSet(texture.name);
        if (texture.texDimension != -1 && texture.texDimension != runtime.textureDimensions[t])
        {
            LogMessageOnce(FormatString("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching texture dimension (expected %d, got %d)", GetName(), texture.name.GetName(),
                                        int(kernel), int(texture.texDimension), int(runtime.textureDimensions[t])),
                           kLogModeDetailedError, 0);
            return 0;
        }
    }
    for (int32_t b = 0; b < runtime.inBufferCount; ++b)
        if (runtime.inBufferIds[b] == 0)
            return notSet(description.inBuffers[size_t(b)].name);
    for (int32_t o = 0; o < runtime.outBufferCount; ++o)
    {
        const ComputeShaderResource& target = description.outBuffers[size_t(o)];
        if ((uint32_t(runtime.outBindPoints[o]) & kTextureBindPointBit) != 0)
        {
            if (runtime.outTextureIds[o] == 0)
                return notSet(target.name);
            if (target.texDimension != -1 && target.texDimension != runtime.outDimensions[o])
            {
                LogMessageOnce(FormatString("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching output texture dimension (expected %d, got %d)", GetName(),
                                            target.name.GetName(), int(kernel), int(target.texDimension), int(runtime.outDimensions[o])),
                               kLogModeDetailedError, 0);
                return 0;
            }
        }
        else if (runtime.outBufferIds[o] == 0 && std::strstr(target.name.GetName(), "_counterBuf") == nullptr)
            return notSet(target.name);
    }
    return 1;
}

int32_t ComputeShader::PrepareDispatch(GfxDevice& device, int32_t kernel, const ShaderPassContext* context)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsComputeBit) == 0)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Platform does not support compute shaders");
        return 0;
    }
    if (!IsKernelIndex(kernel))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Kernel index (%i) out of range", int(kernel));
        return 0;
    }
    ComputeKernelRuntime& runtime = m_Kernels[size_t(kernel)];
    if (runtime.program == nullptr)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Kernel at index (%i) is invalid", int(kernel));
        return 0;
    }
    device.SetComputeProgram(runtime.program);
    const ShaderPropertySheet* sheet = context != nullptr ? &context->properties : GetGlobalShaderPropertySheet();
    if (sheet != nullptr)
        PullUnsetValues(device, kernel, *sheet);
    if (!ValidateKernel(kernel))
        return 0;
    device.UpdateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferHandles, m_DirtyMask, uint32_t(m_ConstantBufferData.size()), m_ConstantBufferData.data(),
                                        m_ConstantBufferSizes, m_ConstantBufferOffsets, runtime.constantBufferBindPoints);
    ComputeResources resources;
    resources.textureCount = uint32_t(runtime.textureCount);
    resources.textureIds = runtime.textureIds;
    resources.textureDimensions = runtime.textureDimensions;
    resources.textureBindPoints = runtime.textureBindPoints;
    resources.textureSamplerBindPoints = runtime.textureSamplerBindPoints;
    resources.samplerCount = uint32_t(runtime.samplerCount);
    resources.samplerCodes = runtime.samplerCodes;
    resources.samplerBindPoints = runtime.samplerBindPoints;
    resources.bufferCount = uint32_t(runtime.inBufferCount);
    resources.bufferIds = runtime.inBufferIds;
    resources.bufferBindPoints = runtime.inBindPoints;
    resources.bufferValues = runtime.inValues;
    resources.randomWriteCount = uint32_t(runtime.outBufferCount);
    resources.randomWriteBufferIds = runtime.outBufferIds;
    resources.randomWriteTextureIds = runtime.outTextureIds;
    resources.randomWriteDimensions = runtime.outDimensions;
    resources.randomWriteMipLevels = runtime.outMips;
    resources.randomWriteBindPoints = runtime.outBindPoints;
    resources.randomWriteValues = runtime.outValues;
    device.UpdateComputeResources(&resources);
    return 1;
}

int32_t ComputeShader::Dispatch(GfxDevice& device, int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ, const ShaderPassContext* context)
{
    if (!PrepareDispatch(device, kernel, context))
        return 0;
    if (groupsX < 1 || groupsY < 1 || groupsZ < 1)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Thread group size must be above zero");
        return 0;
    }
    device.DispatchComputeProgram(m_Kernels[size_t(kernel)].program, groupsX, groupsY, groupsZ);
    ClearKernelConstantBufferDirty(kernel);
    return 1;
}

int32_t ComputeShader::DispatchIndirect(GfxDevice& device, int32_t kernel, ComputeBufferID arguments, uint32_t offset, const ShaderPassContext* context)
{
    if (!PrepareDispatch(device, kernel, context))
        return 0;
    device.DispatchComputeProgramIndirect(m_Kernels[size_t(kernel)].program, arguments, offset);
    ClearKernelConstantBufferDirty(kernel);
    return 1;
}

void ComputeShader::ClearKernelConstantBufferDirty(int32_t kernel)
{
    if (!IsKernelIndex(kernel))
        return;
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
        if (m_Kernels[size_t(kernel)].constantBufferBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
}
