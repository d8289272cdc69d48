#include "Modules/Video/AVFoundation/PlatformVideoHelpers.h"
#include <limits>
#include "Kits/AVFoundation/AVAsset.h"
#include "Modules/Video/AVFoundation/TextureCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
constexpr FourCharCode kPixelFormat32ARGB = 32;
constexpr FourCharCode kPixelFormat32BGRA = 0x42475241; // 'BGRA'
constexpr FourCharCode kCodecProRes4444 = 0x61703468;   // 'ap4h'
}

bool TrackHasAlpha(AVAssetTrack* track)
{
    NSArray* formats = track != nullptr ? track->formatDescriptions() : nullptr;
    if (formats == nullptr || formats->count() == 0)
        return false;
    CMFormatDescriptionRef format = kits::Cast<CMFormatDescription>(formats->objectAtIndex(0));
    const FourCharCode subType = CMFormatDescriptionGetMediaSubType(format);
    if (subType == kPixelFormat32ARGB || subType == kPixelFormat32BGRA)
        return true;
    if (subType != kCodecProRes4444)
        return false;
    NSNumber* depth = kits::Cast<NSNumber>(CMFormatDescriptionGetExtension(format, kCMFormatDescriptionExtension_Depth));
    return depth != nullptr && depth->intValue() == 32;
}

bool IsHttpURL(NSURL* url)
{
    kits::Ref<NSString> scheme = url != nullptr ? url->scheme() : nullptr;
    if (!scheme)
        return false;
    return scheme->caseInsensitiveCompare(NSString::string("http").get()) == NSOrderedSame || scheme->caseInsensitiveCompare(NSString::string("https").get()) == NSOrderedSame;
}

CMTime DivideTime(CMTime t, int32_t divisor)
{
    // The timescale's product in 64 bits: one that leaves 32 bits is no valid timescale.
    const int64_t timescale = int64_t(t.timescale) * divisor;
    if (timescale > 0 && timescale <= std::numeric_limits<int32_t>::max())
    {
        const CMTime divided = CMTimeMake(t.value, CMTimeScale(timescale));
        if (CMTIME_IS_VALID(divided))
            return divided;
    }
    if (divisor != 0)
        return CMTimeMultiplyByFloat64(t, 1.0 / double(divisor));
    if (CMTIME_IS_NUMERIC(t))
    {
        if (t.value == 0)
            return kCMTimeInvalid;
        return (t.value > 0) == (t.timescale > 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    }
    return t;
}

TextureCache* CreateTextureCache(int32_t renderer)
{
    switch (renderer)
    {
    case kGfxRendererMetal:
        return KESTU_NEW(TextureCacheImp<true>, MemLabelIdentifier::Video);
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLES30:
        return KESTU_NEW(TextureCacheImp<false>, MemLabelIdentifier::Video);
    default:
        return nullptr;
    }
}

void DeleteTextureCacheJob(TextureCache* cache)
{
    if (cache != nullptr)
        KESTU_DELETE(cache, MemLabelIdentifier::Video);
}
