// Format descriptions of media samples: the media type and subtype (a four-character code), an
// extensions dictionary, and the video dimensions or the audio stream format.
#pragma once
#include "Kits/CoreGraphics/CGGeometry.h"
#include "Kits/CoreMedia/CoreAudioTypes.h"
#include "Kits/Foundation/NSCollections.h"

typedef FourCharCode CMMediaType;
constexpr CMMediaType kCMMediaType_Video = 0x76696465; // 'vide'
constexpr CMMediaType kCMMediaType_Audio = 0x736F756E; // 'soun'
typedef FourCharCode CMVideoCodecType;

// A number: bits per pixel of the stored pictures.
extern const char* const kCMFormatDescriptionExtension_Depth;
// A dictionary of the two numbers below: the width of a pixel relative to its height.
extern const char* const kCMFormatDescriptionExtension_PixelAspectRatio;
extern const char* const kCMFormatDescriptionKey_PixelAspectRatioHorizontalSpacing;
extern const char* const kCMFormatDescriptionKey_PixelAspectRatioVerticalSpacing;

constexpr OSStatus kCMFormatDescriptionError_InvalidParameter = -12710;

struct CMVideoDimensions
{
    int32_t width;
    int32_t height;
};

class CMFormatDescription : public NSObject
{
    KITS_OBJC_CLASS(CMFormatDescription, NSObject)

public:
    CMFormatDescription() = default;
    CMFormatDescription(CMMediaType mediaType, FourCharCode subType, NSDictionary* extensions);

    CMMediaType mediaType() const { return m_MediaType; }
    FourCharCode mediaSubType() const { return m_SubType; }
    NSDictionary* extensions() const { return m_Extensions.get(); }
    CMVideoDimensions dimensions() const { return m_Dimensions; }
    const AudioStreamBasicDescription& streamDescription() const { return m_Stream.mASBD; }
    const AudioFormatListItem& formatListItem() const { return m_Stream; }

private:
    friend OSStatus CMVideoFormatDescriptionCreate(void*, CMVideoCodecType, int32_t, int32_t, NSDictionary*, CMFormatDescription**);
    friend OSStatus CMAudioFormatDescriptionCreate(void*, const AudioStreamBasicDescription*, size_t, const void*, size_t, const void*, NSDictionary*, CMFormatDescription**);

    CMMediaType m_MediaType = 0;
    FourCharCode m_SubType = 0;
    kits::Ref<NSDictionary> m_Extensions;
    CMVideoDimensions m_Dimensions = {0, 0};
    AudioFormatListItem m_Stream = {};
};
typedef CMFormatDescription* CMFormatDescriptionRef;
typedef CMFormatDescription* CMVideoFormatDescriptionRef;
typedef CMFormatDescription* CMAudioFormatDescriptionRef;

// The description belongs to the caller (release()). Sizes below 1 are refused.
OSStatus CMVideoFormatDescriptionCreate(void* allocator, CMVideoCodecType codecType, int32_t width, int32_t height, NSDictionary* extensions, CMVideoFormatDescriptionRef* out);
// The subtype is the stream's format ID; a channel count of 0 or a rate not above 0 is refused.
// The layout and the magic cookie are ignored.
OSStatus CMAudioFormatDescriptionCreate(void* allocator, const AudioStreamBasicDescription* stream, size_t layoutSize, const void* layout, size_t magicCookieSize,
                                        const void* magicCookie, NSDictionary* extensions, CMAudioFormatDescriptionRef* out);

// 0 for null.
CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef description);
FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef description);
NSDictionary* CMFormatDescriptionGetExtensions(CMFormatDescriptionRef description);
// The extension's value, null when absent.
NSObject* CMFormatDescriptionGetExtension(CMFormatDescriptionRef description, const char* key);
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(CMVideoFormatDescriptionRef description);
// The picture size; with the pixel aspect ratio the width is stretched by it. The clean aperture
// is the whole picture here. 0 x 0 for a description that is not video.
CGSize CMVideoFormatDescriptionGetPresentationDimensions(CMVideoFormatDescriptionRef description, bool usePixelAspectRatio, bool useCleanAperture);
// Null for a description that is not audio.
const AudioStreamBasicDescription* CMAudioFormatDescriptionGetStreamBasicDescription(CMAudioFormatDescriptionRef description);
// The one format an audio description holds; null for a description that is not audio.
const AudioFormatListItem* CMAudioFormatDescriptionGetRichestDecodableFormat(CMAudioFormatDescriptionRef description);
