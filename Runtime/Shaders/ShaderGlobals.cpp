#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
ShaderPropertySheet* s_GlobalShaderPropertySheet = nullptr;
}

void InitializeShaderGlobals()
{
    // No shader program is compiled: there is no global state to set up.
}

void CreateGlobalShaderPropertySheet()
{
    if (s_GlobalShaderPropertySheet == nullptr)
        s_GlobalShaderPropertySheet = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
}

void DestroyGlobalShaderPropertySheet()
{
    KESTU_DELETE(s_GlobalShaderPropertySheet, MemLabelIdentifier::Shader);
    s_GlobalShaderPropertySheet = nullptr;
}

ShaderPropertySheet* GetGlobalShaderPropertySheet()
{
    return s_GlobalShaderPropertySheet;
}

void SetBuiltinTimeParams(double time)
{
    // No shader reads the time parameters yet.
}

void ClearShaderFrameState()
{
    // No per-frame shader lists are kept yet.
}

void HandleShaderErrors()
{
    // No shader compiles here yet, so none can fail.
}
