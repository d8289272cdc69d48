#include "Runtime/GfxDevice/CompressedFormatSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

bool IsCompressedFormatUnsupported(TextureFormat format, bool sRGB)
{
    // Formats come from texture files: a value outside the table is not compressed and indexes
    // nothing.
    return IsCompressedTextureFormat(format) && !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, sRGB), kFormatUsageSample, 0);
}
