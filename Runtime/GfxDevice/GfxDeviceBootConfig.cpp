#include "Runtime/GfxDevice/GfxDeviceBootConfig.h"

constinit const BootConfig::Parameter<bool> g_GfxDisableMTRendering("gfx-disable-mt-rendering", false);
constinit const BootConfig::Parameter<bool> g_ForceGfxDirect("force-gfx-direct", false);
constinit const BootConfig::Parameter<bool> g_ForceGfxST("force-gfx-st", false);
constinit const BootConfig::Parameter<bool> g_ForceGfxMT("force-gfx-mt", false);
constinit const BootConfig::Parameter<const char*> g_GfxJobsSync("gfx-jobs-sync", nullptr);
constinit const BootConfig::Parameter<bool> g_GfxEnableGfxJobs("gfx-enable-gfx-jobs", false);
constinit const BootConfig::Parameter<bool> g_GfxEnableNativeGfxJobs("gfx-enable-native-gfx-jobs", false);
constinit const BootConfig::Parameter<bool> g_ForceGfxJobs("force-gfx-jobs", false);
constinit const BootConfig::Parameter<bool> g_DisableGpuSkinning("disable-gpu-skinning", false);
