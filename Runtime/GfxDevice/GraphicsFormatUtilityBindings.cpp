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
    return IsSRGBGraphicsFormat(format);
}

// A graphics format without a render-texture form answers the count, as the table does.
int32_t GraphicsFormatUtility_GetRenderTextureFormat(int32_t format)
{
    return GetRenderTextureFormatFromGraphicsFormat(format);
}

// The texture format's own answer: the two ETC variants map to compressed graphics formats but
// do not count as compressed.
ScriptingBool GraphicsFormatUtility_IsCompressedTextureFormat(int32_t format)
{
    return IsCompressedTextureFormat(format);
}
}

void RegisterGraphicsFormatUtilityBindings()
{
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat", &GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat);
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat", &GraphicsFormatUtility_IsSRGBFormat);
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat", &GraphicsFormatUtility_GetRenderTextureFormat);
    AddCoreBinding("KestuEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat", &GraphicsFormatUtility_IsCompressedTextureFormat);
}
