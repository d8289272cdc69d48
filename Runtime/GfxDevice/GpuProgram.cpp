#include "Runtime/GfxDevice/GpuProgram.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

GpuProgram::GpuProgram()
{
    std::memset(m_ChannelMap, 0xFF, sizeof(m_ChannelMap));
}

CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    if (parameters != nullptr)
        KESTU_DELETE(parameters, MemLabelIdentifier::GfxDevice);
}

GpuProgramParameters* CreateGpuProgramOutput::CreateParameters()
{
    if (parameters != nullptr)
        KESTU_DELETE(parameters, MemLabelIdentifier::GfxDevice);
    parameters = KESTU_NEW(GpuProgramParameters, MemLabelIdentifier::GfxDevice);
    return parameters;
}

namespace
{
bool IsGLESProgramType(int32_t type)
{
    return type >= kShaderGpuProgramGLESFirst && type <= kShaderGpuProgramGLESLast;
}

bool IsGLESRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLES30;
}

bool IsListedGLESProgramType(int32_t type)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const int32_t count = gles.programTypeCount < GraphicsCapsGLES::kMaxProgramTypes ? gles.programTypeCount : GraphicsCapsGLES::kMaxProgramTypes;
    for (int32_t i = 0; i < count; ++i)
        if (gles.programTypes[i] == type)
            return true;
    return false;
}

// Types no back end of this system compiles, with nothing to report.
bool IsIgnoredProgramType(int32_t type)
{
    return (type >= 15 && type <= 22) || type == 1 || (type >= 9 && type <= 12) || type == 25;
}
}

GpuProgram* CreateGpuProgram(int32_t programType, const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput* output)
{
    const int32_t renderer = IsRealGfxDeviceCreated() ? GetUncheckedRealGfxDevice()->GetRenderer() : kGfxRendererNull;
    if (IsGLESProgramType(programType))
    {
        if (!IsGLESRenderer(renderer) || !IsListedGLESProgramType(programType))
            return nullptr;
        return GlslGpuProgramGLES::Create(blob, blobSize, *output);
    }
    if (IsIgnoredProgramType(programType))
        return nullptr;
    if (programType == kShaderGpuProgramMetalVS || programType == kShaderGpuProgramMetalFS)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = nullptr;
        if (programType == kShaderGpuProgramMetalVS && blobSize == 0)
            program = KESTU_NEW(GpuProgramDummyMetal, MemLabelIdentifier::GfxDevice);
        else
            program = CreateGpuProgramMetal(programType, blob, blobSize);
        if (program == nullptr)
            return nullptr;
        program->m_VertexInputMask = output->vertexInputMask;
        std::memcpy(program->m_ChannelMap, output->channelMap, sizeof(program->m_ChannelMap));
        return program;
    }
    DebugStringToFile("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                      "shader asset from an old Kestu version.",
                      kLogModeWarning, __FILE__, __LINE__);
    return nullptr;
}

bool ShouldSkipGpuProgramType(int32_t programType)
{
    const int32_t renderer = IsGfxDeviceCreated() ? GetGfxDevice()->GetRenderer() : kGfxRendererNull;
    if (renderer == kGfxRendererNull)
        return false;
    if (IsGLESProgramType(programType))
        return !(IsGLESRenderer(renderer) && IsListedGLESProgramType(programType));
    if (programType == kShaderGpuProgramMetalVS || programType == kShaderGpuProgramMetalFS)
        return renderer != kGfxRendererMetal;
    return IsIgnoredProgramType(programType) || programType == 13 || programType == 14;
}
