// The Metal program of one stage, made from a compiled sub-program's library bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize);

    const std::vector<uint8_t>& GetCode() const { return m_Code; }

private:
    std::vector<uint8_t> m_Code;
};

// A vertex (type 23) or fragment (type 24) program, label GfxDevice; null for any other type.
GpuProgram* CreateGpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize);
