// A compiled GPU program of one shader stage and the factory that makes one from a compiled
// blob for the running renderer.
#pragma once
#include <cstddef>
#include <cstdint>

class CreateGpuProgramOutput;

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() {}
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
};

// The program for the blob's type on the running renderer (memory label GfxDevice), or null when
// no back end of this build compiles that type.
GpuProgram* CreateGpuProgram(int32_t programType, const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput* output);
