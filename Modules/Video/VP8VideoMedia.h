// The engine's own media: WebM and Matroska files with VP8 video (and a second VP8 stream for an
// alpha channel) and Vorbis audio tracks, read through a video data provider, demuxed by
// WebMDemux, decoded by libvpx and libvorbis, and converted into RGBA images or Y, U and V
// planes. All of it runs on the playback's background jobs, one at a time per media object.
#pragma once
#include <atomic>
#include <cstdint>
#include <vorbis/codec.h>
#include <vpx/vpx_decoder.h>
#include "Modules/Video/VideoMedia.h"
#include "Runtime/Utilities/NonCopyable.h"

class VideoDataProvider;
class WebMDemux;
struct WebMBlock;

namespace vpx_types
{
// Positioned reads of a movie for the demuxer, over a data provider it owns.
class KestuVP8Reader : public NonCopyable
{
public:
    KestuVP8Reader() : m_Provider(nullptr) {}
    virtual ~KestuVP8Reader();
    // -1 for a null path; otherwise the provider's Init result (a URL gets the web provider).
    int Open(const char* path, uint64_t offset, uint64_t size);
    // 0 when exactly length bytes were read at position, else -1; 0 for length 0.
    virtual int Read(long long position, long length, unsigned char* buffer);
    // Both outputs (each when not null) get the provider's size; -1 without a provider.
    virtual int Length(long long* total, long long* available);

private:
    VideoDataProvider* m_Provider;
};
}

// One Vorbis audio track: its decoder and the samples decoded and not read yet.
class VP8AudioTrack
{
public:
    // Null (with the error logged) for a codec other than Vorbis or headers the decoder refuses.
    static VP8AudioTrack* Create(int64_t trackNumber, const basic_string& codecId, const dynamic_array<uint8_t>& codecPrivate, const basic_string& language,
        int32_t audioTrackIndex, const char* path);
    VP8AudioTrack();
    ~VP8AudioTrack();

    int64_t GetTrackNumber() const { return m_TrackNumber; }
    const basic_string& GetLanguage() const { return m_Language; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    uint16_t GetChannelCount() const { return uint16_t(m_Info.channels); }
    uint32_t GetSampleRate() const { return uint32_t(m_Info.rate); }
    // Decodes the block's frames when enabled; a decoder error ends the block.
    void DecodeBlock(vpx_types::KestuVP8Reader& reader, const WebMDemux& demux, const WebMBlock& block);
    // A non-empty out smaller than what waits takes the first out.size() samples; otherwise out
    // takes them all.
    void ReadSamples(dynamic_array<float>& out);
    // Restarts the decoder and drops the waiting samples.
    void Restart();

private:
    bool ParseHeaders(const dynamic_array<uint8_t>& codecPrivate);
    bool StartSynthesis();
    void StopSynthesis();

    int64_t m_TrackNumber;
    basic_string m_Language;
    bool m_Ready;
    bool m_Enabled;
    bool m_SynthesisStarted;
    dynamic_array<uint8_t> m_BlockData;
    dynamic_array<float> m_Samples;
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    int64_t m_PacketCount;
};

class VP8VideoMedia : public VideoClipMedia
{
public:
    VP8VideoMedia();
    ~VP8VideoMedia() override;

    // Null until open.
    MediaAttributes* GetAttributes() const override;
    void* GetNativeHandle() const override { return nullptr; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override;
    bool DecodeNextFrame(ImageReference& image) override { return DecodeNextFrameRGBA(image, nullptr); }
    bool ReadAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToTime(double time, double lead) override;
    bool SeekToFrame(int64_t frame) override { return SeekToTime(FrameToTime(frame), 0.0); }
    bool SeekToFrameAndDecode(int64_t frame, ImageReference& image) override { return SeekToFrame(frame) && DecodeNextFrame(image); }
    bool SeekToTimeAndDecode(double time, ImageReference& image) override { return SeekToTime(time, 0.0) && DecodeNextFrame(image); }
    int64_t GetFrameCount() const override { return m_FrameCount; }
    void GetFrameRange(int64_t& first, int64_t& last) const override { first = 0, last = m_FrameCount; }
    basic_string GetPath() const override { return m_Path; }
    bool IsRemotePath(const char* path) const override;
    bool Open(const char* path, char mode, const MediaAttributes* request) override { return OpenRange(path, 0, 0, mode, request); }
    bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* request) override;
    bool Close() override;
    // image: width x height RGBA32 (the reported size), rows bottom-up.
    bool DecodeNextFrameRGBA(ImageReference& image, VideoFrameInfo* info) override;
    // Alpha8 planes: Y of the decoded width (with the alpha picture's luma beside it), U and V of
    // half the size rounded up.
    bool DecodeNextFrameYUV(ImageReference& imageY, ImageReference& imageU, ImageReference& imageV, VideoFrameInfo* info) override;
    bool SkipFrames(int64_t count) override;
    bool Rewind() override;
    void CloseMedia() override { Close(); }
    // 2 (the file cannot be read) once decoding reached the damage the demuxer found, or after
    // kMaxFailedFrames frames in a row could not be read or decoded; 0 before.
    int32_t GetError() const override { return m_Error.load(std::memory_order_acquire); }

    static constexpr int32_t kMaxFailedFrames = 30;

    // The next frame: 0 read, 1 end of the stream, -1 read error.
    int32_t ReadNextVideoFrame(dynamic_array<uint8_t>& frameData, dynamic_array<uint8_t>& alphaData);

    static int32_t GetLiveCount() { return s_LiveCount.load(std::memory_order_relaxed); }

private:
    // Decodes frameData (and alphaData) into the decoders' pictures, flipped bottom-up.
    bool DecodePictures(vpx_image_t*& picture, vpx_image_t*& alphaPicture);
    // Reads and decodes the next frame; at the end of the stream corrects the frame count and
    // gives the last frame in info.
    bool DecodeNextPictures(vpx_image_t*& picture, vpx_image_t*& alphaPicture, VideoFrameInfo* info);
    void EstimateFrameRate();
    void ReleaseDemux();
    // Disables every audio track into flags (their old values); RestoreAudio puts them back.
    void DisableAudio(dynamic_array<uint8_t>& flags);
    void RestoreAudio(const dynamic_array<uint8_t>& flags);
    void FinishFrame(VideoFrameInfo* info);
    // Counts a frame that could not be read or decoded; damaged: the stream ends at its damage.
    void NoteFailedFrame(bool damaged);

    double m_CurrentTime;
    int64_t m_FrameCount;
    int32_t m_Width;
    int32_t m_Height;
    VP8MediaAttributes m_Attributes;
    char m_OpenMode;
    bool m_Opened;
    basic_string m_Path;
    vpx_codec_ctx_t m_VideoDecoder;
    vpx_codec_ctx_t m_AlphaDecoder;
    bool m_VideoDecoderReady;
    bool m_AlphaDecoderReady;
    vpx_codec_dec_cfg_t m_DecoderConfig;
    uint32_t m_Fourcc;
    uint32_t m_PixelWidth;
    uint32_t m_PixelHeight;
    uint32_t m_DisplayWidth;
    uint32_t m_DisplayHeight;
    bool m_HasAlpha;
    bool m_SplitAlpha;
    double m_FrameRate;
    vpx_types::KestuVP8Reader* m_Reader;
    dynamic_array<VP8AudioTrack*> m_AudioTracks;
    WebMDemux* m_Demux;
    // The demuxer's position: the next block and the next frame in it.
    size_t m_BlockIndex;
    uint32_t m_FrameInBlock;
    int64_t m_VideoTrackNumber;
    uint64_t m_LastFrameTimeNs;
    uint64_t m_DurationNs;
    dynamic_array<uint8_t> m_FrameData;
    dynamic_array<uint8_t> m_AlphaData;
    int32_t m_FailedFrames;
    // Written by the decode job, read by the playback on the main thread.
    std::atomic<int32_t> m_Error;

    static std::atomic<int32_t> s_LiveCount;
};
