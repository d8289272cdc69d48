#include "Runtime/GfxDevice/GraphicsFormatUtilityBindings.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
int32_t GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat(int32_t format, ScriptingBool sRGB)
{
    return GetGraphicsFormat(format, sRGB != 0);
}

ScriptingBool GraphicsFormatUtility_IsSRGBFormat(int32_t format)
{
    return (GetGraphicsFormatDesc(format).flags & kFormatFlagSRGB) != 0;
}

// A graphics format without a render-texture form answers the count, as the table does.
int32_t GraphicsFormatUtility_GetRenderTextureFormat(int32_t format)
{
    return GetRenderTextureFormatFromGraphicsFormat(format);
}

ScriptingBool GraphicsFormatUtility_IsCompressedTextureFormat(int32_t format)
{
    return IsCompressedGraphicsFormat(GetGraphicsFormat(format, false));
}
}

void RegisterGraphicsFormatUtilityBindings()
{
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat", &GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat);
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat", &GraphicsFormatUtility_IsSRGBFormat);
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat", &GraphicsFormatUtility_GetRenderTextureFormat);
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat", &GraphicsFormatUtility_IsCompressedTextureFormat);
}
