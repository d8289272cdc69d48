#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Allocator/MemoryMacros.h"

GpuProgramMetal::GpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize)
    : m_Code(blob, blob + blobSize)
{
    m_Kind = programType == kShaderGpuProgramMetalVS ? 1 : 2;
    m_BackEnd = 2;
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize)
{
    if (programType != kShaderGpuProgramMetalVS && programType != kShaderGpuProgramMetalFS)
        return nullptr;
    return KESTU_NEW(GpuProgramMetal, MemLabelIdentifier::GfxDevice, programType, blob, blobSize);
}
