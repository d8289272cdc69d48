// The static bodies of the device facts (system information): the operating system, the
// processor, memory and the graphics device's capabilities.
#include "Runtime/GfxDevice/SystemInfoBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
ScriptingStringPtr SystemInfoString(const basic_string& text)
{
    return ScriptingStringNewLen(text.c_str(), text.size());
}

ScriptingStringPtr SystemInfo_GetOperatingSystem()
{
    return SystemInfoString(systeminfo::GetOperatingSystem());
}

ScriptingStringPtr SystemInfo_GetProcessorType()
{
    return SystemInfoString(systeminfo::GetProcessorType());
}

int32_t SystemInfo_GetProcessorCount()
{
    return systeminfo::GetProcessorCount();
}

int32_t SystemInfo_GetPhysicalMemoryMB()
{
    return systeminfo::GetPhysicalMemoryMB();
}

ScriptingStringPtr SystemInfo_GetDeviceModel()
{
    const basic_string model = systeminfo::GetDeviceModel();
    return model.empty() ? nullptr : SystemInfoString(model);
}

// The capabilities' video memory, whole megabytes (truncated).
int32_t SystemInfo_GetGraphicsMemorySize()
{
    return int32_t(GetGraphicsCaps().videoMemoryMB);
}

ScriptingStringPtr SystemInfo_GetGraphicsDeviceName()
{
    return SystemInfoString(GetGraphicsCaps().rendererString);
}

int32_t SystemInfo_GetGraphicsDeviceType()
{
    return IsGfxDeviceCreated() ? GetGfxDevice()->GetRenderer() : kGfxRendererNull;
}

ScriptingStringPtr SystemInfo_GetGraphicsDeviceVersion()
{
    return SystemInfoString(GetGraphicsCaps().versionString);
}

int32_t SystemInfo_GetGraphicsShaderLevel()
{
    return GetShaderLevelFromRequirements(GetGraphicsCaps().shaderCaps);
}

// A render-texture format is supported when its own graphics format renders.
ScriptingBool SystemInfo_HasRenderTextureNative(int32_t format)
{
    return GetGraphicsCaps().IsFormatSupported(GetGraphicsFormatForRenderTextureFormat(format, false), kFormatUsageRender, 0);
}

// A texture format is supported when its graphics format, or a fallback of it, can be sampled;
// floating-point and block-compressed formats only by themselves.
ScriptingBool SystemInfo_SupportsTextureFormatNative(int32_t format)
{
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(format, false);
    const bool exact = IsIEEEFloatGraphicsFormat(graphicsFormat) || IsCompressedGraphicsFormat(graphicsFormat);
    return GetGraphicsCaps().IsFormatSupported(graphicsFormat, kFormatUsageSample, exact ? 0 : 1);
}

} // namespace

bool IsGraphicsFormatSupportedForScripts(GraphicsFormat format, int32_t usage)
{
    if (format == 0)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = caps.IsFormatSupported(format, usage, 0);
    // A usage of textures or render textures needs a format scripts can make them with.
    if (usage >= 13 || usage == 2 || usage == 5 || usage == 6)
        return supported;
    if (usage == kFormatUsageSample || usage == kFormatUsageLinear)
        return supported && caps.IsFormatSupported(format, kFormatUsageSample, 0) && GetTextureFormatFromGraphicsFormat(format) != 0;
    return supported && caps.IsFormatSupported(format, kFormatUsageRender, 0) && GetRenderTextureFormatFromGraphicsFormat(format) != kRTFormatCount;
}

namespace
{
ScriptingBool SystemInfo_IsFormatSupported(int32_t format, int32_t usage)
{
    return IsGraphicsFormatSupportedForScripts(format, usage);
}
}

void RegisterSystemInfoBindings()
{
    AddCoreBinding("KestuEngine.SystemInfo::GetOperatingSystem", &SystemInfo_GetOperatingSystem);
    AddCoreBinding("KestuEngine.SystemInfo::GetProcessorType", &SystemInfo_GetProcessorType);
    AddCoreBinding("KestuEngine.SystemInfo::GetProcessorCount", &SystemInfo_GetProcessorCount);
    AddCoreBinding("KestuEngine.SystemInfo::GetPhysicalMemoryMB", &SystemInfo_GetPhysicalMemoryMB);
    AddCoreBinding("KestuEngine.SystemInfo::GetDeviceModel", &SystemInfo_GetDeviceModel);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsMemorySize", &SystemInfo_GetGraphicsMemorySize);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsDeviceName", &SystemInfo_GetGraphicsDeviceName);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsDeviceType", &SystemInfo_GetGraphicsDeviceType);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsDeviceVersion", &SystemInfo_GetGraphicsDeviceVersion);
    AddCoreBinding("KestuEngine.SystemInfo::GetGraphicsShaderLevel", &SystemInfo_GetGraphicsShaderLevel);
    AddCoreBinding("KestuEngine.SystemInfo::HasRenderTextureNative", &SystemInfo_HasRenderTextureNative);
    AddCoreBinding("KestuEngine.SystemInfo::SupportsTextureFormatNative", &SystemInfo_SupportsTextureFormatNative);
    AddCoreBinding("KestuEngine.SystemInfo::IsFormatSupported", &SystemInfo_IsFormatSupported);
}
