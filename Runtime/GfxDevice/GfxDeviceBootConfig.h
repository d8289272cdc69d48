// Boot options of the graphics device, read when the device and its threading mode are chosen.
#pragma once
#include "Runtime/Utilities/BootConfig.h"

// Forces the single-threaded device instead of the render thread.
extern const BootConfig::Parameter<bool> g_GfxDisableMTRendering;
// Force a threading mode: direct (0), single-threaded client (1), multi-threaded (2); checked in
// that order.
extern const BootConfig::Parameter<bool> g_ForceGfxDirect;
extern const BootConfig::Parameter<bool> g_ForceGfxST;
extern const BootConfig::Parameter<bool> g_ForceGfxMT;
// Graphics jobs sync point: "end-of-frame", "after-script-update", "after-script-late-update"
// or "wait-for-present"; null when not given.
extern const BootConfig::Parameter<const char*> g_GfxJobsSync;
// Switches kept for configuration compatibility.
extern const BootConfig::Parameter<bool> g_GfxEnableGfxJobs;
extern const BootConfig::Parameter<bool> g_GfxEnableNativeGfxJobs;
extern const BootConfig::Parameter<bool> g_ForceGfxJobs;
extern const BootConfig::Parameter<bool> g_DisableGpuSkinning;
