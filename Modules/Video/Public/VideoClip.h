// The movie asset: where a movie's bytes lie (a stream inside a resource file of the build), its
// picture size, frame rate and frame count, its audio tracks and its container format. A video
// player reads it to ask for a playback and to answer frame-rate and frame-count questions
// before the playback is ready. Nothing but its fields and their transfer.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamedResource.h"

class VideoClip : public NamedObject
{
    REGISTER_CLASS(VideoClip, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // The container format is decided from the path.
    static constexpr int32_t kFormatUndetermined = 6;

    VideoClip(MemLabelId label, ObjectCreationMode mode);
    ~VideoClip() override;

    const basic_string& GetOriginalPath() const { return m_OriginalPath; }
    const StreamedResource& GetExternalResources() const { return m_ExternalResources; }
    uint32_t GetWidth() const { return Width; }
    uint32_t GetHeight() const { return Height; }
    uint32_t GetPixelAspectRatioNumerator() const { return m_PixelAspecRatioNum; }
    uint32_t GetPixelAspectRatioDenominator() const { return m_PixelAspecRatioDen; }
    double GetFrameRate() const { return m_FrameRate; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetFormat() const { return m_Format; }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    // The length of the channel-count list, as a 16-bit count (longer lists are cut).
    uint16_t GetAudioTrackCount() const;
    const dynamic_array<uint16_t>& GetAudioChannelCounts() const { return m_AudioChannelCount; }
    const dynamic_array<uint32_t>& GetAudioSampleRates() const { return m_AudioSampleRate; }
    const dynamic_array<basic_string>& GetAudioLanguages() const { return m_AudioLanguage; }

    // Clips made in code (tools and tests).
    void SetOriginalPath(const char* path) { m_OriginalPath = path; }
    void SetExternalResources(const StreamedResource& resources) { m_ExternalResources = resources; }
    void SetPicture(uint32_t width, uint32_t height, uint32_t aspectNumerator, uint32_t aspectDenominator);
    void SetTiming(double frameRate, uint64_t frameCount);
    void SetFormat(int32_t format) { m_Format = format; }
    void SetSplitAlpha(bool splitAlpha) { m_HasSplitAlpha = splitAlpha; }
    void SetProxySize(uint32_t width, uint32_t height);
    // count tracks: entry i of each list describes track i.
    void SetAudioTracks(const uint16_t* channelCounts, const uint32_t* sampleRates, const char* const* languages, size_t count);

    // NamedObject's fields, then the clip's in the stored order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    basic_string m_OriginalPath;
    uint32_t m_ProxyWidth;
    uint32_t m_ProxyHeight;
    uint32_t Width;
    uint32_t Height;
    uint32_t m_PixelAspecRatioNum;
    uint32_t m_PixelAspecRatioDen;
    double m_FrameRate;
    uint64_t m_FrameCount;
    int32_t m_Format;
    dynamic_array<uint16_t> m_AudioChannelCount;
    dynamic_array<uint32_t> m_AudioSampleRate;
    dynamic_array<basic_string> m_AudioLanguage;
    StreamedResource m_ExternalResources;
    bool m_HasSplitAlpha;
};

template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_OriginalPath, "m_OriginalPath", MetaHiddenField);
    transfer.Transfer(m_ProxyWidth, "m_ProxyWidth", MetaHiddenField);
    transfer.Transfer(m_ProxyHeight, "m_ProxyHeight", MetaHiddenField);
    transfer.Transfer(Width, "Width", MetaHiddenField);
    transfer.Transfer(Height, "Height", MetaHiddenField);
    transfer.Transfer(m_PixelAspecRatioNum, "m_PixelAspecRatioNum", MetaHiddenField);
    transfer.Transfer(m_PixelAspecRatioDen, "m_PixelAspecRatioDen", MetaHiddenField);
    transfer.Transfer(m_FrameRate, "m_FrameRate", MetaHiddenField);
    transfer.Transfer(m_FrameCount, "m_FrameCount", MetaHiddenField);
    transfer.Transfer(m_Format, "m_Format", MetaHiddenField);
    transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate", MetaHiddenField);
    transfer.Transfer(m_AudioLanguage, "m_AudioLanguage", MetaHiddenField);
    transfer.Transfer(m_ExternalResources, "m_ExternalResources");
    transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
}
