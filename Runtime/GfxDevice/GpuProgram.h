// A compiled GPU program, the record its creation fills, and the factory that makes a program
// from a compiled blob for the running renderer.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

constexpr int32_t kGpuProgramChannelCount = 14;

// The serialized type codes of compiled sub-programs that this system tells apart.
enum ShaderGpuProgramType : int32_t
{
    kShaderGpuProgramGLESFirst = 2,
    kShaderGpuProgramGLESLast = 8,
    kShaderGpuProgramMetalVS = 23,
    kShaderGpuProgramMetalFS = 24,
};

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() {}
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    bool IsSupported() const { return m_NotSupported == 0; }

    // 1 vertex, 2 fragment, 6 one linked program of every stage; -1 when not known.
    int32_t m_Kind = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_SecondFlag = 0;
    // 1 OpenGL ES and the placeholder, 2 Metal.
    int32_t m_BackEnd = 1;
    // Bit c: the program reads vertex channel c; -1 when not known.
    int32_t m_VertexInputMask = -1;
    // The program's input slot per vertex channel, -1 where it reads none.
    int32_t m_ChannelMap[kGpuProgramChannelCount];
};

// A Metal vertex sub-program whose blob is empty: the base under its own class, always supported.
class GpuProgramDummyMetal : public GpuProgram
{
};

// One shader stage of a pass as GfxDevice::SetShadersMainThread takes it: the stage's parameter
// set, its sub-program and its program.
struct GfxStageProgram
{
    const GpuProgramParameters* parameters = nullptr;
    SubProgram* subProgram = nullptr;
    GpuProgram* program = nullptr;
};

// The stages of a pass by ShaderType (slot 0 unused); null, or a null program, for a stage
// without a program.
struct GfxPassPrograms
{
    const GfxStageProgram* stages[kShaderTypeCount] = {};
};

// What the caller of CreateGpuProgram hands in and reads back (a stack object of the caller).
class CreateGpuProgramOutput
{
public:
    CreateGpuProgramOutput() = default;
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    // An empty parameter set for a back end that reflects the program (label GfxDevice); the
    // record owns it.
    GpuProgramParameters* CreateParameters();

    GpuProgramParameters* parameters = nullptr;
    dynamic_array<int32_t>* workList = nullptr;
    // Only for messages; null prints as "<unknown>".
    const char* shaderName = nullptr;
    int32_t vertexInputMask = -1;
    int32_t channelMap[kGpuProgramChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    GpuProgramParameters currentParameters;
};

// The program for the blob's type on the real device's renderer (label GfxDevice), owned by the
// caller, or null: OpenGL ES types 2 to 8 on renderers 8, 11 and 17 when the capabilities list
// the type, Metal types 23 and 24 on renderer 16. Unrecognised types (0, 13, 14, 26 and above)
// log a warning. Runs on the real device's thread.
GpuProgram* CreateGpuProgram(int32_t programType, const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput* output);
// Whether the shader code should not load a sub-program of the type on the main-thread device's
// renderer (never on renderer 4).
bool ShouldSkipGpuProgramType(int32_t programType);
