// The OpenGL ES program: one linked program of every stage, made from a compiled sub-program's
// source text.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // Keeps the source, creates the record's parameter set and makes it ready. The program is not
    // compiled yet, so it stays marked not supported and reads no known vertex channels.
    static GlslGpuProgramGLES* Create(const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput& output);

    GlslGpuProgramGLES(const uint8_t* blob, size_t blobSize);

    const basic_string& GetSource() const { return m_Source; }

private:

    basic_string m_Source;
};
