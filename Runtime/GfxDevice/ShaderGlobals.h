// The shader system's process-wide state: its one-time set-up, the global pass context whose
// sheet holds the global shader values every draw sees, the built-in time values and the per-frame
// lists.
#pragma once

class ShaderPropertySheet;
struct ShaderPassContext;

// Once, at the engine's graphics start.
void InitializeShaderGlobals();
// The global pass context (memory label Shader), from graphics start to graphics shutdown: no
// keywords, no properties, the whole stencil state applied at creation. Null outside its life.
void CreateGlobalShaderPassContext();
void DestroyGlobalShaderPassContext();
ShaderPassContext* GetGlobalShaderPassContext();
// The global pass context's sheet; null outside its life.
ShaderPropertySheet* GetGlobalShaderPropertySheet();
// Writes the built-in time vectors (_Time, _LastTime, _SinTime, _CosTime, _PiTime,
// kestu_DeltaTime) of a time in seconds into the device's built-in values and marks them changed;
// a negative time takes the time manager's time since the last scene load. Delta times come from
// the time manager. Main thread, between cameras; nothing without a device.
void SetBuiltinTimeParams(float time);
// Clears the shader system's per-frame lists.
void ClearShaderFrameState();
