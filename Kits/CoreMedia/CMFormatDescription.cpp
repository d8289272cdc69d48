#include "Kits/CoreMedia/CMFormatDescription.h"
#include "Kits/Foundation/NSValue.h"

const char* const kCMFormatDescriptionExtension_Depth = "Depth";
const char* const kCMFormatDescriptionExtension_PixelAspectRatio = "PixelAspectRatio";
const char* const kCMFormatDescriptionKey_PixelAspectRatioHorizontalSpacing = "HorizontalSpacing";
const char* const kCMFormatDescriptionKey_PixelAspectRatioVerticalSpacing = "VerticalSpacing";

KITS_OBJC_IMPLEMENT_CLASS(CMFormatDescription, nullptr)

CMFormatDescription::CMFormatDescription(CMMediaType mediaType, FourCharCode subType, NSDictionary* extensions)
    : m_MediaType(mediaType)
    , m_SubType(subType)
    , m_Extensions(extensions)
{
}

OSStatus CMVideoFormatDescriptionCreate(void*, CMVideoCodecType codecType, int32_t width, int32_t height, NSDictionary* extensions, CMVideoFormatDescriptionRef* out)
{
    if (out == nullptr)
        return kCMFormatDescriptionError_InvalidParameter;
    *out = nullptr;
    if (width < 1 || height < 1)
        return kCMFormatDescriptionError_InvalidParameter;
    CMFormatDescription* description = new CMFormatDescription(kCMMediaType_Video, codecType, extensions);
    description->m_Dimensions = CMVideoDimensions{width, height};
    *out = description;
    return noErr;
}

OSStatus CMAudioFormatDescriptionCreate(void*, const AudioStreamBasicDescription* stream, size_t, const void*, size_t, const void*, NSDictionary* extensions, CMAudioFormatDescriptionRef* out)
{
    if (out == nullptr)
        return kCMFormatDescriptionError_InvalidParameter;
    *out = nullptr;
    if (stream == nullptr || stream->mChannelsPerFrame == 0 || !(stream->mSampleRate > 0.0))
        return kCMFormatDescriptionError_InvalidParameter;
    CMFormatDescription* description = new CMFormatDescription(kCMMediaType_Audio, stream->mFormatID, extensions);
    description->m_Stream.mASBD = *stream;
    *out = description;
    return noErr;
}

CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef description)
{
    return description != nullptr ? description->mediaType() : 0;
}

FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef description)
{
    return description != nullptr ? description->mediaSubType() : 0;
}

NSDictionary* CMFormatDescriptionGetExtensions(CMFormatDescriptionRef description)
{
    return description != nullptr ? description->extensions() : nullptr;
}

NSObject* CMFormatDescriptionGetExtension(CMFormatDescriptionRef description, const char* key)
{
    NSDictionary* extensions = CMFormatDescriptionGetExtensions(description);
    return extensions != nullptr && key != nullptr ? extensions->objectForKey(std::string(key)) : nullptr;
}

CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef description)
{
    return description != nullptr && description->mediaType() == kCMMediaType_Video ? description->dimensions() : CMVideoDimensions{0, 0};
}

CGSize CMVideoFormatDescriptionGetPresentationDimensions(CMVideoFormatDescriptionRef description, bool usePixelAspectRatio, bool)
{
    const CMVideoDimensions dimensions = CMVideoFormatDescriptionGetDimensions(description);
    CGSize size{CGFloat(dimensions.width), CGFloat(dimensions.height)};
    if (!usePixelAspectRatio)
        return size;
    NSDictionary* ratio = kits::Cast<NSDictionary>(CMFormatDescriptionGetExtension(description, kCMFormatDescriptionExtension_PixelAspectRatio));
    NSNumber* horizontal = ratio != nullptr ? kits::Cast<NSNumber>(ratio->objectForKey(std::string(kCMFormatDescriptionKey_PixelAspectRatioHorizontalSpacing))) : nullptr;
    NSNumber* vertical = ratio != nullptr ? kits::Cast<NSNumber>(ratio->objectForKey(std::string(kCMFormatDescriptionKey_PixelAspectRatioVerticalSpacing))) : nullptr;
    if (horizontal != nullptr && vertical != nullptr && horizontal->doubleValue() > 0.0 && vertical->doubleValue() > 0.0)
        size.width = size.width * horizontal->doubleValue() / vertical->doubleValue();
    return size;
}

const AudioStreamBasicDescription* CMAudioFormatDescriptionGetStreamBasicDescription(CMAudioFormatDescriptionRef description)
{
    return description != nullptr && description->mediaType() == kCMMediaType_Audio ? &description->streamDescription() : nullptr;
}

const AudioFormatListItem* CMAudioFormatDescriptionGetRichestDecodableFormat(CMAudioFormatDescriptionRef description)
{
    return description != nullptr && description->mediaType() == kCMMediaType_Audio ? &description->formatListItem() : nullptr;
}
