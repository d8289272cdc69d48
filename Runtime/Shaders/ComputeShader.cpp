#include "Runtime/Shaders/ComputeShader.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(ComputeShader, 72);

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Kernels(MemLabelIdentifier::Shader)
    , m_Values(MemLabelIdentifier::Shader)
{
}

ComputeShader::~ComputeShader()
{
}

int32_t ComputeShader::AddKernel(const char* name, ComputeProgram* program)
{
    Kernel& kernel = m_Kernels.push_back();
    kernel.name.Init(name);
    kernel.program = program;
    return int32_t(m_Kernels.size()) - 1;
}

int32_t ComputeShader::FindKernel(FastPropertyName name) const
{
    for (size_t i = 0; i < m_Kernels.size(); ++i)
        if (m_Kernels[i].name == name)
            return int32_t(i);
    return -1;
}

bool ComputeShader::IsKernelIndexValid(int32_t kernel) const
{
    if (kernel >= 0 && size_t(kernel) < m_Kernels.size())
        return true;
    ErrorStringMsg("Kernel index (%d) out of range", int(kernel));
    return false;
}

void ComputeShader::SetValueParam(FastPropertyName name, int32_t byteCount, const void* value)
{
    if (byteCount <= 0 || byteCount > 16 || value == nullptr)
        return;
    Value* slot = nullptr;
    for (Value& existing : m_Values)
        if (existing.name == name)
            slot = &existing;
    if (slot == nullptr)
    {
        slot = &m_Values.push_back();
        slot->name = name;
    }
    slot->byteCount = byteCount;
    std::memset(slot->bytes, 0, sizeof(slot->bytes));
    std::memcpy(slot->bytes, value, size_t(byteCount));
}

const uint8_t* ComputeShader::GetValueParam(FastPropertyName name) const
{
    for (const Value& value : m_Values)
        if (value.name == name)
            return value.bytes;
    return nullptr;
}

void ComputeShader::SetKernelResource(int32_t kernel, FastPropertyName name, ComputeBufferID buffer)
{
    if (!IsKernelIndexValid(kernel))
        return;
    for (Binding& binding : m_Kernels[size_t(kernel)].bindings)
        if (binding.name == name)
        {
            binding.buffer = buffer;
            return;
        }
    m_Kernels[size_t(kernel)].bindings.push_back(Binding{name, buffer});
}

ComputeBufferID ComputeShader::GetKernelResource(int32_t kernel, FastPropertyName name) const
{
    if (kernel < 0 || size_t(kernel) >= m_Kernels.size())
        return 0;
    for (const Binding& binding : m_Kernels[size_t(kernel)].bindings)
        if (binding.name == name)
            return binding.buffer;
    return 0;
}

bool ComputeShader::Dispatch(GfxDevice& device, int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (!IsKernelIndexValid(kernel))
        return false;
    ComputeProgram* program = m_Kernels[size_t(kernel)].program;
    device.SetComputeProgram(program);
    device.DispatchComputeProgram(program, groupsX, groupsY, groupsZ);
    return true;
}
