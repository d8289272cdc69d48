// The real-time GI module's entry points: the module's start and end, its per-frame system and
// the graphics start that picks the irradiance output format.
#pragma once

class EnlightenRuntimeManager;

// Installs the kit allocator, makes the manager and registers it as the GI module.
void InitializeGIModule();
void CleanupGIModule();
// "PostLateUpdate/EnlightenRuntimeUpdate".
void EnlightenRuntimeUpdate();
// Output 0 is RGB9E5 where the device samples graphics format 73, else RGBM in RGBA32.
void OnGraphicsReady();
// Null while the module is not loaded.
EnlightenRuntimeManager* GetGIModuleManager();
