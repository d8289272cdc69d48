// The playback backend that plays a video through AVFoundation: every operation of the playback
// interface maps onto its media loader, and the frame reads turn the loader's BGRA pixel buffer
// for the current time into a texture through a CoreVideo texture cache, drawn into the target
// with the video decode material. Its own presentation clock (VideoNativePlayback).
//
// Main thread: construction and destruction (by the playback manager), Update, the frame reads
// and all control calls. The cache's deferred releases run where TextureCache.h says.
#pragma once
#include "Kits/CoreMedia/CMTime.h"
#include "Modules/Video/AVFoundation/AVFoundationMediaLoader.h"
#include "Modules/Video/VideoPlayback.h"

class AVFoundationVideoPlayback;
class CVPixelBuffer;
class Texture;
class Texture2D;
class TextureCache;

// Turns pixel buffers into the target's picture: the texture cache of the device in use and one
// engine texture whose ID carries the native texture of the latest buffer.
struct PixelBufferBlitter
{
    TextureCache* cache = nullptr;
    Texture2D* texture = nullptr;

    // Takes over the buffer. False (the buffer released) without a cache or a native texture.
    // A change of the device between Metal and OpenGL ES replaces the cache and the texture.
    bool Blit(CVPixelBuffer* buffer, Texture* target, bool splitAlpha);
    // The cache for the current device's renderer (none for renderers without one).
    void CreateTextureCache();
    // The texture goes now; the cache once the GPU has finished everything given to it.
    void ReleaseResources();
};

struct PlayerPriv
{
    kits::Ref<AVFoundationMediaLoader> loader;
    AVFoundationVideoPlayback* playback = nullptr;
    // Opened over a region of a file: only then is split alpha honoured.
    bool fromFileRegion = true;
    PixelBufferBlitter blitter;

    // The loader's new picture at the time into target; false when there is none. frameIndex
    // (may be null) receives the time's frame.
    bool UpdateTexture(Texture* target, CMTime time, int64_t* frameIndex);
};

class AVFoundationVideoPlayback : public VideoNativePlayback
{
public:
    // Opens a region of the file when offset or size is not 0, else the path as a URL. A status
    // other than 0 afterwards (8: no decode material, 2: the open failed) ends the playback.
    AVFoundationVideoPlayback(const char* path, uint64_t offset, uint64_t size, bool splitAlpha, VideoPlaybackErrorCallback errorCallback, VideoPlaybackCallback readyCallback,
        VideoPlaybackCallback reachedEndCallback, void* userData);
    ~AVFoundationVideoPlayback() override;

    bool IsPlaying() const override;
    bool CanSyncToClock() const override { return true; }
    // The loader's time; modulo the duration when looping, else at most the duration less 2^-52.
    double GetTime() const override;
    bool CanStep() const override;
    bool GetLoop() const override;
    void SetLoop(bool loop) override;
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;
    float GetFrameRate() const override;
    float GetDuration() const override;
    // Duration x frame rate in single precision, truncated.
    int64_t GetFrameCount() const override;
    uint32_t GetPixelFormat() const override;
    int32_t GetStatus() const override;
    bool IsReady() const override;
    uint16_t GetAudioTrackCount() const override;
    basic_string GetAudioLanguageCode(uint16_t track) const override;
    uint16_t GetAudioChannelCount(uint16_t track) const override;
    uint32_t GetAudioSampleRate(uint16_t track) const override;
    bool SupportsDirectAudioOutput() const override { return true; }
    float GetDirectAudioVolume(uint16_t track) const override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) const override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;
    // The base's upkeep, then the loader's queued work.
    void Update() override;

    void DoPlay() override;
    void DoPause() override;
    void DoStop() override;
    // An exact seek (zero tolerances) at the loader's timescale.
    void SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds) override;
    void SeekToFrame(VideoPlaybackCallback callback, void* userData, int64_t frame) override;
    void StepForward() override;
    float GetPlaybackRate() const override;
    void SetPlaybackRate(float rate) override;
    bool ReadFrameSkipping(Texture* target, int64_t* frameIndex) override;

    // The time rule of GetTime and the count of GetFrameCount (a count that is no number, or a
    // negative one, gives 0).
    static double PresentationTime(double time, double duration, bool loop);
    static int64_t FrameCountOf(float duration, float frameRate);

    PlayerPriv* GetPriv() const { return m_Priv; }
    AVFoundationMediaLoader* GetLoader() const { return m_Priv->loader.get(); }

private:
    PlayerPriv* m_Priv;
};
