// Compute shaders: named kernels, each a device compute program with the buffers bound to it
// by name, and the constants the shader's kernels read. So far what the device's skinning and
// blend shapes need: constants, buffer bindings per kernel and the dispatch; the kernels come
// from the shader's compiled data (AddKernel).
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class ComputeShader : public NamedObject
{
    REGISTER_CLASS(ComputeShader, NamedObject);

public:
    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;

    // Appends a kernel with its device program (null: the device has none); answers its index.
    int32_t AddKernel(const char* name, ComputeProgram* program);
    int32_t GetKernelCount() const { return int32_t(m_Kernels.size()); }
    int32_t FindKernel(FastPropertyName name) const;

    // Writes the constant (up to 16 bytes) for every kernel that reads it.
    void SetValueParam(FastPropertyName name, int32_t byteCount, const void* value);
    // Binds the compute buffer to the kernel's resource of that name; an index outside the
    // kernels logs "Kernel index (%d) out of range" and binds nothing.
    void SetKernelResource(int32_t kernel, FastPropertyName name, ComputeBufferID buffer);
    // The bound buffer of the kernel's resource, 0 when none.
    ComputeBufferID GetKernelResource(int32_t kernel, FastPropertyName name) const;
    // The constant's bytes, null when it was never set.
    const uint8_t* GetValueParam(FastPropertyName name) const;
    // Dispatches the kernel on the device with its program; false, with the out-of-range error,
    // for an index outside the kernels.
    bool Dispatch(GfxDevice& device, int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);

private:
    struct Binding
    {
        FastPropertyName name;
        ComputeBufferID buffer;
    };
    struct Kernel
    {
        FastPropertyName name;
        ComputeProgram* program;
        dynamic_array<Binding> bindings;
    };
    struct Value
    {
        FastPropertyName name;
        int32_t byteCount;
        uint8_t bytes[16];
    };
    bool IsKernelIndexValid(int32_t kernel) const;

    dynamic_array<Kernel> m_Kernels;
    dynamic_array<Value> m_Values;
};
