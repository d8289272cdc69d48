#include "Modules/Video/Public/VideoClip.h"
#include <algorithm>
#include <limits>
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(VideoClip, 329);
IMPLEMENT_OBJECT_SERIALIZE(VideoClip)

VideoClip::VideoClip(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_OriginalPath(MemLabelIdentifier::Video)
    , m_ProxyWidth(0)
    , m_ProxyHeight(0)
    , Width(0)
    , Height(0)
    , m_PixelAspecRatioNum(1)
    , m_PixelAspecRatioDen(1)
    , m_FrameRate(0.0)
    , m_FrameCount(0)
    , m_Format(kFormatUndetermined)
    , m_AudioChannelCount(MemLabelIdentifier::Video)
    , m_AudioSampleRate(MemLabelIdentifier::Video)
    , m_AudioLanguage(MemLabelIdentifier::Video)
    , m_HasSplitAlpha(false)
{
}

VideoClip::~VideoClip() = default;

uint16_t VideoClip::GetAudioTrackCount() const
{
    return uint16_t(std::min<size_t>(m_AudioChannelCount.size(), std::numeric_limits<uint16_t>::max()));
}

void VideoClip::SetPicture(uint32_t width, uint32_t height, uint32_t aspectNumerator, uint32_t aspectDenominator)
{
    Width = width;
    Height = height;
    m_PixelAspecRatioNum = aspectNumerator;
    m_PixelAspecRatioDen = aspectDenominator;
}

void VideoClip::SetTiming(double frameRate, uint64_t frameCount)
{
    m_FrameRate = frameRate;
    m_FrameCount = frameCount;
}

void VideoClip::SetProxySize(uint32_t width, uint32_t height)
{
    m_ProxyWidth = width;
    m_ProxyHeight = height;
}

void VideoClip::SetAudioTracks(const uint16_t* channelCounts, const uint32_t* sampleRates, const char* const* languages, size_t count)
{
    m_AudioChannelCount.assign(channelCounts, channelCounts + count);
    m_AudioSampleRate.assign(sampleRates, sampleRates + count);
    m_AudioLanguage.clear();
    for (size_t i = 0; i < count; ++i)
        m_AudioLanguage.push_back(basic_string(languages[i], MemLabelIdentifier::Video));
}
