#include "Runtime/GfxDevice/GpuProgram.h"

GpuProgram* CreateGpuProgram(int32_t, const uint8_t*, size_t, CreateGpuProgramOutput*)
{
    // No back end of this build compiles programs from blobs yet: shaders draw nothing.
    return nullptr;
}
