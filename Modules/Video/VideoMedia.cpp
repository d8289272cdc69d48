#include "Modules/Video/VideoMedia.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"

// ---- Attributes

void MediaAttributes::CopyFrom(const MediaAttributes& other)
{
    SetFlags(other.GetFlags());
    int32_t width = 0, height = 0;
    other.GetSize(width, height);
    SetSize(width, height);
    int32_t x = 0, y = 0, rectWidth = 0, rectHeight = 0;
    other.GetRect(x, y, rectWidth, rectHeight);
    SetRect(x, y, rectWidth, rectHeight);
    uint32_t numerator = 1, denominator = 1;
    other.GetPixelAspectRatio(numerator, denominator);
    SetPixelAspectRatio(numerator, denominator);
    SetFrameRate(other.GetFrameRate());
    SetReserved32(other.GetReserved32());
    SetFrameCount(other.GetFrameCount());
    SetAlphaMode(other.GetAlphaMode());
    SetSplitAlpha(other.GetSplitAlpha());
    SetOutputValue1(other.GetOutputValue1());
    SetOutputValue2(other.GetOutputValue2());
    const uint16_t tracks = other.GetAudioTrackCount();
    SetAudioTrackCount(tracks);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        SetAudioChannelCount(track, other.GetAudioChannelCount(track));
        SetAudioSampleRate(track, other.GetAudioSampleRate(track));
        SetAudioLanguage(track, other.GetAudioLanguage(track));
    }
}

SimpleMediaAttributes::SimpleMediaAttributes()
    : m_Flags(0)
    , m_Width(0)
    , m_Height(0)
    , m_RectX(-1)
    , m_RectY(-1)
    , m_RectWidth(-1)
    , m_RectHeight(-1)
    , m_PixelAspectNumerator(1)
    , m_PixelAspectDenominator(1)
    , m_FrameRate(0.0)
    , m_Reserved32(0)
    , m_FrameCount(0)
    , m_AlphaMode(kVideoMediaOpaque)
    , m_SplitAlpha(1)
    , m_OutputValue1(1)
    , m_OutputValue2(2)
    , m_AudioTracks(MemLabelIdentifier::Video)
{
}

MediaAttributes* SimpleMediaAttributes::Clone(MemLabelId label) const
{
    SimpleMediaAttributes* copy = KESTU_NEW(SimpleMediaAttributes, label);
    copy->CopyFrom(*this);
    return copy;
}

MediaAttributes* VP8MediaAttributes::Clone(MemLabelId label) const
{
    VP8MediaAttributes* copy = KESTU_NEW(VP8MediaAttributes, label);
    copy->CopyFrom(*this);
    return copy;
}

void SimpleMediaAttributes::GetSize(int32_t& width, int32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

void SimpleMediaAttributes::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    SetRect(0, 0, width, height);
}

void SimpleMediaAttributes::GetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = m_RectX;
    y = m_RectY;
    width = m_RectWidth;
    height = m_RectHeight;
}

void SimpleMediaAttributes::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_RectX = x;
    m_RectY = y;
    m_RectWidth = width;
    m_RectHeight = height;
}

void SimpleMediaAttributes::GetPixelAspectRatio(uint32_t& numerator, uint32_t& denominator) const
{
    numerator = m_PixelAspectNumerator;
    denominator = m_PixelAspectDenominator;
}

void SimpleMediaAttributes::SetPixelAspectRatio(uint32_t numerator, uint32_t denominator)
{
    m_PixelAspectNumerator = numerator;
    m_PixelAspectDenominator = denominator;
}

void SimpleMediaAttributes::SetAudioTrackCount(uint16_t count)
{
    m_AudioTracks.resize_initialized(count, AudioTrack());
}

void SimpleMediaAttributes::SetAudioChannelCount(uint16_t track, uint16_t channelCount)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].channelCount = channelCount;
}

uint16_t SimpleMediaAttributes::GetAudioChannelCount(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].channelCount : 0;
}

void SimpleMediaAttributes::SetAudioSampleRate(uint16_t track, uint32_t sampleRate)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].sampleRate = sampleRate;
}

uint32_t SimpleMediaAttributes::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].sampleRate : 0;
}

void SimpleMediaAttributes::SetAudioLanguage(uint16_t track, const basic_string& language)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].language.assign(language.c_str(), language.size());
}

basic_string SimpleMediaAttributes::GetAudioLanguage(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].language : basic_string();
}

// ---- Media

float VideoMedia::GetAttributesFrameRate() const
{
    const MediaAttributes* attributes = GetAttributes();
    return attributes != nullptr ? attributes->GetFrameRate() : 0.0f;
}

double VideoMedia::GetDuration() const
{
    const float frameRate = GetAttributesFrameRate();
    return frameRate > 0.0f ? double(GetFrameCount()) / frameRate : 0.0;
}

int64_t VideoMedia::TimeToFrame(double seconds) const
{
    const double frame = double(GetAttributesFrameRate()) * seconds + 0.5;
    if (!std::isfinite(frame))
        return 0;
    // 2^63 is the first double past the range.
    constexpr double kLimit = 9223372036854775808.0;
    if (frame >= kLimit)
        return INT64_MAX;
    if (frame <= -kLimit)
        return INT64_MIN;
    return int64_t(frame);
}

double VideoMedia::FrameToTime(int64_t frame) const
{
    const float frameRate = GetAttributesFrameRate();
    return frameRate > 0.0f ? double(frame) / frameRate : 0.0;
}

// ---- Running average

void VideoRunningAverage::SetWeight(float weight)
{
    if (std::isnan(weight))
        return;
    m_Weight.store(std::clamp(weight, 0.0f, 1.0f), std::memory_order_relaxed);
}

void VideoRunningAverage::AddSample(float seconds)
{
    float expected = 0.0f;
    m_Average.compare_exchange_strong(expected, seconds, std::memory_order_relaxed);
    const float weight = GetWeight();
    float average = m_Average.load(std::memory_order_relaxed);
    while (!m_Average.compare_exchange_weak(average, seconds * weight + average * (1.0f - weight), std::memory_order_relaxed))
    {
    }
}

// ---- Clip media

bool VideoClipMedia::OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* request)
{
    (void)path, (void)offset, (void)size, (void)mode, (void)request;
    return false;
}

bool VideoClipMedia::OpenClipRange(const char* path, const char* originalPath, uint64_t offset, uint64_t size, char mode, const MediaAttributes* request)
{
    (void)originalPath;
    return OpenRange(path, offset, size, mode, request);
}

bool VideoClipMedia::CompleteOpen(const char* path, uint64_t offset, uint64_t size, const MediaAttributes* request)
{
    (void)path, (void)offset, (void)size, (void)request;
    return true;
}

bool VideoClipMedia::DecodeNextFrameYUV(ImageReference& imageY, ImageReference& imageU, ImageReference& imageV, VideoFrameInfo* info)
{
    (void)imageY, (void)imageU, (void)imageV, (void)info;
    return false;
}

bool VideoClipMedia::SkipFrames(int64_t count)
{
    (void)count;
    return false;
}

bool VideoClipMedia::Rewind()
{
    return false;
}
