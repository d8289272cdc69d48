// Media the engine demuxes and decodes itself, and the record that describes a movie: picture
// size and visible rectangle, pixel aspect ratio, frame rate and count, alpha layout and audio
// tracks. The record also travels the other way: a playback fills one with what it asks of the
// media before opening it.
//
// Media formats: 0 the platform's decoder, 3 Ogg Theora (recognised, never decoded here), 4 VP8
// in WebM or Matroska, 6 undetermined.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class ImageReference;

enum VideoMediaFormat : int32_t
{
    kVideoMediaFormatPlatform = 0,
    kVideoMediaFormatOggTheora = 3,
    kVideoMediaFormatVP8 = 4,
    kVideoMediaFormatUndetermined = 6,
};

// Alpha layouts: what the media has, or what a request asks for.
enum VideoMediaAlphaMode : int32_t
{
    kVideoMediaOpaque = 0,
    kVideoMediaHasAlpha = 1,
    kVideoMediaTextureWithoutAlpha = 2,
    kVideoMediaSplitAlpha = 3, // alpha in the right half of each picture
};

class MediaAttributes
{
public:
    virtual ~MediaAttributes() = default;

    // Copies every value through other's getters and this record's setters.
    virtual void CopyFrom(const MediaAttributes& other);
    // A new record of the same class in label, filled by CopyFrom; freed with that label.
    virtual MediaAttributes* Clone(MemLabelId label) const = 0;

    virtual uint32_t GetFlags() const = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    virtual void GetSize(int32_t& width, int32_t& height) const = 0;
    // Also makes the rectangle the whole picture.
    virtual void SetSize(int32_t width, int32_t height) = 0;
    virtual void GetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
    virtual void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void GetPixelAspectRatio(uint32_t& numerator, uint32_t& denominator) const = 0;
    virtual void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator) = 0;
    virtual float GetFrameRate() const = 0;
    virtual void SetFrameRate(double frameRate) = 0;
    virtual int32_t GetFormat() const = 0;
    virtual uint32_t GetReserved32() const = 0;
    virtual void SetReserved32(uint32_t value) = 0;
    virtual uint64_t GetFrameCount() const = 0;
    virtual void SetFrameCount(uint64_t frameCount) = 0;
    virtual int32_t GetAlphaMode() const = 0;
    virtual void SetAlphaMode(int32_t alphaMode) = 0;
    virtual void SetSplitAlpha(int32_t splitAlpha) = 0;
    virtual int32_t GetSplitAlpha() const = 0;
    virtual int32_t GetOutputValue1() const = 0;
    virtual void SetOutputValue1(int32_t value) = 0;
    virtual int32_t GetOutputValue2() const = 0;
    virtual void SetOutputValue2(int32_t value) = 0;

    // Tracks past the end read 0 or an empty string and take no values.
    virtual void SetAudioTrackCount(uint16_t count) = 0;
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual void SetAudioChannelCount(uint16_t track, uint16_t channelCount) = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) const = 0;
    virtual void SetAudioSampleRate(uint16_t track, uint32_t sampleRate) = 0;
    virtual uint32_t GetAudioSampleRate(uint16_t track) const = 0;
    virtual void SetAudioLanguage(uint16_t track, const basic_string& language) = 0;
    virtual basic_string GetAudioLanguage(uint16_t track) const = 0;
};

// The plain record: fields with getters and setters; its format is undetermined (6).
class SimpleMediaAttributes : public MediaAttributes
{
public:
    struct AudioTrack
    {
        uint16_t channelCount = 0;
        uint32_t sampleRate = 0;
        basic_string language;
    };

    SimpleMediaAttributes();
    MediaAttributes* Clone(MemLabelId label) const override;

    uint32_t GetFlags() const override { return m_Flags; }
    void SetFlags(uint32_t flags) override { m_Flags = flags; }
    void GetSize(int32_t& width, int32_t& height) const override;
    void SetSize(int32_t width, int32_t height) override;
    void GetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetPixelAspectRatio(uint32_t& numerator, uint32_t& denominator) const override;
    void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator) override;
    float GetFrameRate() const override { return float(m_FrameRate); }
    void SetFrameRate(double frameRate) override { m_FrameRate = frameRate; }
    int32_t GetFormat() const override { return kVideoMediaFormatUndetermined; }
    uint32_t GetReserved32() const override { return m_Reserved32; }
    void SetReserved32(uint32_t value) override { m_Reserved32 = value; }
    uint64_t GetFrameCount() const override { return m_FrameCount; }
    void SetFrameCount(uint64_t frameCount) override { m_FrameCount = frameCount; }
    int32_t GetAlphaMode() const override { return m_AlphaMode; }
    void SetAlphaMode(int32_t alphaMode) override { m_AlphaMode = alphaMode; }
    void SetSplitAlpha(int32_t splitAlpha) override { m_SplitAlpha = splitAlpha; }
    int32_t GetSplitAlpha() const override { return m_SplitAlpha; }
    int32_t GetOutputValue1() const override { return m_OutputValue1; }
    void SetOutputValue1(int32_t value) override { m_OutputValue1 = value; }
    int32_t GetOutputValue2() const override { return m_OutputValue2; }
    void SetOutputValue2(int32_t value) override { m_OutputValue2 = value; }

    void SetAudioTrackCount(uint16_t count) override;
    uint16_t GetAudioTrackCount() const override { return uint16_t(m_AudioTracks.size()); }
    void SetAudioChannelCount(uint16_t track, uint16_t channelCount) override;
    uint16_t GetAudioChannelCount(uint16_t track) const override;
    void SetAudioSampleRate(uint16_t track, uint32_t sampleRate) override;
    uint32_t GetAudioSampleRate(uint16_t track) const override;
    void SetAudioLanguage(uint16_t track, const basic_string& language) override;
    basic_string GetAudioLanguage(uint16_t track) const override;

private:
    uint32_t m_Flags;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RectX;
    int32_t m_RectY;
    int32_t m_RectWidth;
    int32_t m_RectHeight;
    uint32_t m_PixelAspectNumerator;
    uint32_t m_PixelAspectDenominator;
    double m_FrameRate;
    uint32_t m_Reserved32;
    uint64_t m_FrameCount;
    int32_t m_AlphaMode;
    int32_t m_SplitAlpha;
    int32_t m_OutputValue1;
    int32_t m_OutputValue2;
    dynamic_array<AudioTrack> m_AudioTracks;
};

// The record of VP8 media (format 4).
class VP8MediaAttributes : public SimpleMediaAttributes
{
public:
    MediaAttributes* Clone(MemLabelId label) const override;
    int32_t GetFormat() const override { return kVideoMediaFormatVP8; }
};

// What a decode gives besides the picture.
struct VideoFrameInfo
{
    int64_t frameIndex = 0;
    double time = 0.0;
};

class VideoMedia
{
public:
    virtual ~VideoMedia() = default;

    // Owned by the media; null before it is open.
    virtual MediaAttributes* GetAttributes() const = 0;
    virtual void* GetNativeHandle() const = 0;
    // Whether the track's samples are decoded and kept.
    virtual void SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    virtual bool DecodeNextFrame(ImageReference& image) = 0;
    // The samples decoded for the track since the last read (interleaved).
    virtual bool ReadAudioSamples(uint16_t track, dynamic_array<float>& samples) = 0;
    // lead: seconds to decode ahead of time (the playback's speed on a catch-up seek).
    virtual bool SeekToTime(double time, double lead) = 0;
    virtual bool SeekToFrame(int64_t frame) = 0;
    virtual bool SeekToFrameAndDecode(int64_t frame, ImageReference& image) = 0;
    virtual bool SeekToTimeAndDecode(double time, ImageReference& image) = 0;
    // Seconds: the frame count over the frame rate, 0 without a frame rate.
    virtual double GetDuration() const;
    virtual int64_t GetFrameCount() const = 0;
    virtual void GetFrameRange(int64_t& first, int64_t& last) const = 0;
    // Frame rate x seconds rounded half up (toward zero below 0); 0 without a frame rate or for
    // a time that is not a number, and clamped to the 64-bit range.
    virtual int64_t TimeToFrame(double seconds) const;
    // 0 without a frame rate.
    virtual double FrameToTime(int64_t frame) const;
    // A playback status code (0: none).
    virtual int32_t GetError() const { return 0; }
    virtual basic_string GetPath() const = 0;

protected:
    // The attributes' frame rate, 0 without attributes.
    float GetAttributesFrameRate() const;
};

// A running average of durations in seconds, updated from any thread: the first sample is taken
// as it is, then average = sample x weight + average x (1 - weight).
class VideoRunningAverage
{
public:
    float GetAverage() const { return m_Average.load(std::memory_order_relaxed); }
    float GetWeight() const { return m_Weight.load(std::memory_order_relaxed); }
    // Clamped to 0..1; a weight that is not a number is ignored.
    void SetWeight(float weight);
    void AddSample(float seconds);

private:
    std::atomic<float> m_Average{0.0f};
    std::atomic<float> m_Weight{0.9f};
};

// Media the engine's clip playback reads frame by frame. Callers construct it through the media
// factory, open it on a background job (OpenClipRange), complete the open on the main thread,
// then seek, decode and read audio, and close it. A media marked aborted is abandoned: whoever
// completes its open destroys it instead of using it.
class VideoClipMedia : public VideoMedia
{
public:
    // Open modes.
    static constexpr char kReadMode = 'r';
    static constexpr char kWriteMode = 'w';

    virtual bool IsRemotePath(const char* path) const { (void)path; return false; }
    virtual bool Open(const char* path, char mode, const MediaAttributes* request) = 0;
    // offset and size locate the movie inside a file; 0 and 0 mean the whole file.
    virtual bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* request);
    virtual bool OpenClipRange(const char* path, const char* originalPath, uint64_t offset, uint64_t size, char mode, const MediaAttributes* request);
    // Main thread, after a successful open.
    virtual bool CompleteOpen(const char* path, uint64_t offset, uint64_t size, const MediaAttributes* request);
    virtual bool Close() = 0;
    virtual bool DecodeNextFrameRGBA(ImageReference& image, VideoFrameInfo* info) = 0;
    virtual bool DecodeNextFrameYUV(ImageReference& imageY, ImageReference& imageU, ImageReference& imageV, VideoFrameInfo* info);
    virtual bool SkipFrames(int64_t count);
    virtual bool Rewind();
    virtual void Abort() { m_Aborted.store(true, std::memory_order_release); }
    virtual bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }
    // Clip media keep U and V in separate planes.
    virtual bool IsClipMedia() const { return true; }
    virtual bool CanDecodeToTexture() const { return false; }
    virtual void CloseMedia() = 0;

    // Fed by the decode jobs and the seek jobs.
    VideoRunningAverage& GetDecodeTimeAverage() { return m_DecodeTimeAverage; }
    VideoRunningAverage& GetSeekTimeAverage() { return m_SeekTimeAverage; }

private:
    VideoRunningAverage m_DecodeTimeAverage;
    VideoRunningAverage m_SeekTimeAverage;
    std::atomic<bool> m_Aborted{false};
};
