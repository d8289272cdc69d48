#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
TextureFormat s_OutputFormats[2] = {kTexFormatRGB9E5Float, kTexFormatRGBA32};
} // namespace

TextureFormat GetGIOutputTextureFormat(int32_t output)
{
    return output == 0 || output == 1 ? s_OutputFormats[output] : kTexFormatNone;
}

void SetGIOutputTextureFormat(int32_t output, TextureFormat format)
{
    if (output == 0 || output == 1)
        s_OutputFormats[output] = format;
}

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(static_cast<uint32_t>(systeminfo::GetProcessorCount()))
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    ReleaseKitUpdateManager(*this);
}
