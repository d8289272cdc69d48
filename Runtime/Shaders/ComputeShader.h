// Compute shaders: an asset holding compiled kernels per target renderer (ComputeShaderVariant,
// Runtime/ShaderProperties/ComputeShaderKernel.h). After loading it picks the variant of the
// running renderer, has the device make one compute program per kernel and one constant buffer
// per layout of the variant, and keeps per kernel the bindings the device needs at dispatch
// (ComputeKernelRuntime). Callers set values, textures and buffers by property name, then
// dispatch; whatever they did not set is taken from a pass context's sheet at every dispatch.
// Main thread; the device calls go to the device the caller names (the running one for loading).
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderProperties/ComputeShaderKernel.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class GfxDevice;
class ShaderPropertySheet;
struct ShaderPassContext;

// What a value or resource left unset is taken as from a sheet: 0 float, 1 vector, 2 matrix,
// 3 texture, 4 buffer, with its element count.
struct ComputeUnsetEntry
{
    FastPropertyName name;
    int32_t kind;
    int32_t count;
};

// One kernel's bindings (fixed tables; the device reads them as ComputeResources).
struct ComputeKernelRuntime
{
    static constexpr int32_t kMaxConstantBuffers = 16;
    static constexpr int32_t kMaxTextures = 64;
    static constexpr int32_t kMaxSamplers = 32;
    static constexpr int32_t kMaxInBuffers = 32;
    static constexpr int32_t kMaxOutBuffers = 8;

    // Null when the device made none.
    ComputeProgram* program = nullptr;
    // By the variant's constant-buffer index; -1 where the kernel does not use the buffer.
    int32_t constantBufferBindPoints[kMaxConstantBuffers] = {};
    int32_t textureCount = 0;
    int32_t textureBindPoints[kMaxTextures] = {};
    int32_t textureSamplerBindPoints[kMaxTextures] = {};
    TextureID textureIds[kMaxTextures] = {};
    int32_t textureDimensions[kMaxTextures] = {};
    int32_t samplerCount = 0;
    uint32_t samplerCodes[kMaxSamplers] = {};
    int32_t samplerBindPoints[kMaxSamplers] = {};
    int32_t inBufferCount = 0;
    int32_t inBindPoints[kMaxInBuffers] = {};
    uint64_t inValues[kMaxInBuffers] = {};
    ComputeBufferID inBufferIds[kMaxInBuffers] = {};
    // Random-write targets: bit 31 of the bind point is set while a texture is bound.
    int32_t outBufferCount = 0;
    int32_t outBindPoints[kMaxOutBuffers] = {};
    uint64_t outValues[kMaxOutBuffers] = {};
    ComputeBufferID outBufferIds[kMaxOutBuffers] = {};
    TextureID outTextureIds[kMaxOutBuffers] = {};
    int32_t outDimensions[kMaxOutBuffers] = {};
    uint8_t outMips[kMaxOutBuffers] = {};
    // Uniforms of the program outside constant buffers (the device's reflection fills them).
    ComputeProgramParamList looseUniforms{MemLabelIdentifier::Shader};
    // Textures and buffers not set explicitly, ordered by name.
    dynamic_array<ComputeUnsetEntry> unsetResources{MemLabelIdentifier::Shader};
};

// Whether the texture of an ID is memoryless: such a texture is never bound to a kernel. The
// texture class installs the answer (it lives in a layer above this one); without one, none is.
typedef bool (*MemorylessTextureQuery)(TextureID texture);
void SetMemorylessTextureQuery(MemorylessTextureQuery query);

class ComputeShader : public NamedObject
{
    REGISTER_CLASS(ComputeShader, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // GetPlatformVariant's renderer for the running device.
    static constexpr int32_t kRunningRenderer = 24;

    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;

    // The name, then "variants".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Variants, "variants");
        transfer.Align();
    }
    // The variants as loaded (also the loaders' way in).
    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    // The variant of the renderer (kRunningRenderer: the running device's, at its OpenGL ES
    // level): an exact match, or for the running OpenGL ES renderers the highest level of the
    // same family below the device's; another renderer takes its first variant. Without one an
    // empty variant is appended. Never null.
    ComputeShaderVariant& GetPlatformVariant(int32_t renderer, int32_t level);

    // Loading: the device objects go and are made again for the running renderer (the running
    // device's).
    void PostLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    // The device's programs and constant buffers of the device's variant's kernels, their tables
    // (counts above the limits are reported and capped) and the unset maps.
    void CreateKernels(GfxDevice& device);
    // The programs and constant buffers go back to the device.
    void ReleaseKernels(GfxDevice& device);
    // The run-time state goes (values and bindings set explicitly with it).
    void ClearKernels();

    int32_t GetKernelCount() const { return int32_t(m_Kernels.size()); }
    const ComputeKernelRuntime* GetKernel(int32_t kernel) const { return IsKernelIndex(kernel) ? &m_Kernels[size_t(kernel)] : nullptr; }
    // The index of the first kernel of the name; -1 with "Kernel '%s' not found".
    int32_t FindKernel(FastPropertyName name) const;

    // A constant-buffer value (flag bit 0: from a sheet, stays unset and converts floats for
    // integer parameters); without a constant buffer of the name, every kernel's loose uniform of
    // that name is set on the device. A buffer's dirty bit is set only when its bytes change.
    int32_t SetValueParam(GfxDevice& device, FastPropertyName name, int32_t byteCount, const void* data, uint32_t flags = 0);
    // Binds a texture to the kernel's texture slots of the name and its first random-write slot
    // (refused for a texture without random-write usage). 0 for a kernel out of range.
    int32_t SetTextureParam(int32_t kernel, FastPropertyName name, TextureID texture, int32_t dimension, int32_t mip, uint32_t flags, bool notRandomWritable);
    // Binds a buffer to the kernel's in-buffer and random-write slots of the name; 0 with
    // "Kernel index (%i) out of range".
    int32_t SetKernelResource(int32_t kernel, FastPropertyName name, ComputeBufferID buffer, uint32_t flags = 0);
    // The buffer bound to the kernel's first slot of the name, 0 when none.
    ComputeBufferID GetKernelResource(int32_t kernel, FastPropertyName name) const;
    // The constant-buffer bytes of the name's parameter, null when no constant buffer has it.
    const uint8_t* GetValueParam(FastPropertyName name) const;
    uint32_t GetConstantBufferDirtyMask() const { return m_DirtyMask; }

    // The kernel current on the device with the values and bindings of the context's sheet (null:
    // the global one) for what was not set, validated and sent; 1 when a dispatch may follow.
    int32_t PrepareDispatch(GfxDevice& device, int32_t kernel, const ShaderPassContext* context);
    // 1 when the device was asked to dispatch; group counts below 1 report "Thread group size must
    // be above zero" after the preparation reached the device.
    int32_t Dispatch(GfxDevice& device, int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ, const ShaderPassContext* context = nullptr);
    int32_t DispatchIndirect(GfxDevice& device, int32_t kernel, ComputeBufferID arguments, uint32_t offset, const ShaderPassContext* context = nullptr);
    // The dirty bits of the constant buffers the kernel uses clear.
    void ClearKernelConstantBufferDirty(int32_t kernel);
    // 1 when every binding of the kernel is complete; else the first problem, once per message.
    int32_t ValidateKernel(int32_t kernel);

private:
    // For the running renderer, the level is the device's and a lower one of its family may do.
    ComputeShaderVariant& SelectVariant(int32_t renderer, int32_t level, bool running);
    bool IsKernelIndex(int32_t kernel) const { return kernel >= 0 && size_t(kernel) < m_Kernels.size(); }
    // The variant the kernels were made for (null before CreateKernels).
    ComputeShaderVariant* Variant() { return m_VariantIndex >= 0 && size_t(m_VariantIndex) < m_Variants.size() ? &m_Variants[size_t(m_VariantIndex)] : nullptr; }
    const ComputeShaderVariant* Variant() const { return m_VariantIndex >= 0 && size_t(m_VariantIndex) < m_Variants.size() ? &m_Variants[size_t(m_VariantIndex)] : nullptr; }
    // Unset entries ordered by name; a name present keeps its first entry.
    static void AddUnset(dynamic_array<ComputeUnsetEntry>& map, FastPropertyName name, int32_t kind, int32_t count);
    static void RemoveUnset(dynamic_array<ComputeUnsetEntry>& map, FastPropertyName name);
    void PullUnsetValues(GfxDevice& device, int32_t kernel, const ShaderPropertySheet& sheet);

    dynamic_array<ComputeShaderVariant> m_Variants{MemLabelIdentifier::Shader};
    int32_t m_VariantIndex = -1;
    dynamic_array<ComputeKernelRuntime> m_Kernels{MemLabelIdentifier::Shader};
    // The variant's constant buffers back to back, their layout and device handles.
    dynamic_array<uint8_t> m_ConstantBufferData{MemLabelIdentifier::Shader};
    int32_t m_ConstantBufferCount = 0;
    uint32_t m_DirtyMask = 0;
    uint32_t m_ConstantBufferOffsets[ComputeKernelRuntime::kMaxConstantBuffers] = {};
    uint32_t m_ConstantBufferSizes[ComputeKernelRuntime::kMaxConstantBuffers] = {};
    ComputeBufferID m_ConstantBufferHandles[ComputeKernelRuntime::kMaxConstantBuffers] = {};
    dynamic_array<ComputeUnsetEntry> m_UnsetValues{MemLabelIdentifier::Shader};
};
