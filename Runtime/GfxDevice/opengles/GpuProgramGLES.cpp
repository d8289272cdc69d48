#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"

GlslGpuProgramGLES::GlslGpuProgramGLES(const uint8_t* blob, size_t blobSize)
    : m_Source(reinterpret_cast<const char*>(blob), blobSize, MemLabelIdentifier::GfxDevice)
{
    m_Kind = 6;
    m_NotSupported = 1;
}

GlslGpuProgramGLES* GlslGpuProgramGLES::Create(const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput& output)
{
    GlslGpuProgramGLES* program = KESTU_NEW(GlslGpuProgramGLES, MemLabelIdentifier::GfxDevice, blob, blobSize);
    output.CreateParameters()->MakeReady();
    return program;
}
