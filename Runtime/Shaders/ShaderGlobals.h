// The shader system's process-wide state: its one-time set-up, the global property sheet that
// every draw sees, the built-in time parameters, the per-frame lists and the per-frame error
// handling step.
#pragma once

class ShaderPropertySheet;

// Once, at the engine's graphics start.
void InitializeShaderGlobals();
// The global shader property sheet (memory label Shader); null outside its life.
void CreateGlobalShaderPropertySheet();
void DestroyGlobalShaderPropertySheet();
ShaderPropertySheet* GetGlobalShaderPropertySheet();
// The built-in time parameters for a time in seconds (-1 before the first frame).
void SetBuiltinTimeParams(double time);
// Clears the shader system's per-frame lists.
void ClearShaderFrameState();
// The frame's shader error handling ("PostLateUpdate/ShaderHandleErrors").
void HandleShaderErrors();
