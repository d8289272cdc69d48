#include "Modules/Video/AVFoundation/AVFoundationVideoPlayback.h"
#include <cmath>
#include <limits>
#include "Kits/CoreVideo/CoreVideo.h"
#include "Modules/Video/AVFoundation/PlatformVideoHelpers.h"
#include "Modules/Video/AVFoundation/TextureCache.h"
#include "Modules/Video/VideoDecodeShader.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Hidden and not saved.
constexpr uint32_t kBlitTextureHideFlags = 61;
constexpr uint32_t kBlitTextureFlags = Texture2D::kNoCPUData;
constexpr int32_t kBlitTextureLoadMode = 4;
constexpr double kLastTimeBeforeEnd = 2.220446049250313e-16;

}

// ---- The blitter

void PixelBufferBlitter::CreateTextureCache()
{
    cache = IsGfxDeviceCreated() ? ::CreateTextureCache(GetGfxDevice()->GetRenderer()) : nullptr;
}

void PixelBufferBlitter::ReleaseResources()
{
    if (texture != nullptr)
    {
        if (IsGfxDeviceCreated())
            GetGfxDevice()->UnregisterNativeTexture(texture->GetTextureID());
        DestroySingleObject(texture);
        texture = nullptr;
    }
    if (cache != nullptr)
    {
        cache->ScheduleAfterGpu(&DeleteTextureCacheJob);
        cache = nullptr;
    }
}

bool PixelBufferBlitter::Blit(CVPixelBuffer* buffer, Texture* target, bool splitAlpha)
{
    if (cache == nullptr || !IsGfxDeviceCreated())
    {
        CVBufferRelease(buffer);
        return false;
    }
    GfxDevice& device = *GetGfxDevice();
    if ((device.GetRenderer() == kGfxRendererMetal) != cache->IsMetal())
    {
        ReleaseResources();
        CreateTextureCache();
        if (cache == nullptr)
        {
            CVBufferRelease(buffer);
            return false;
        }
    }
    const size_t width = CVPixelBufferGetWidth(buffer);
    const size_t height = CVPixelBufferGetHeight(buffer);
    const intptr_t native = cache->CreateTexture(buffer, width, height);
    if (native == 0)
        return false;
    if (texture == nullptr)
    {
        texture = CreateTexture2DFromCode(kBlitTextureLoadMode, MemLabelIdentifier::BaseObject);
        texture->SetHideFlags(kBlitTextureHideFlags);
        if (!texture->InitTexture(int32_t(width), int32_t(height), kTexFormatARGB32, kBlitTextureFlags, 1, -1, 0, 2))
        {
            DestroySingleObject(texture);
            texture = nullptr;
            cache->ReleaseLastTexture();
            return false;
        }
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
    }
    device.UnregisterNativeTexture(texture->GetTextureID());
    device.RegisterNativeTexture(texture->GetTextureID(), native, kTexDim2D);
    texture->ApplySettings();
    // The buffers are BGRA and arrive with their first row on top (the caches' orientation flag
    // is false): the flipping passes.
    BlitDecodePass(splitAlpha ? kVideoDecodeFlipRGBASplitToRGBA : kVideoDecodeFlipRGBAToRGBA, texture, target);
    cache->ReleaseLastTexture();
    return true;
}

// ---- The private part

bool PlayerPriv::UpdateTexture(Texture* target, CMTime time, int64_t* frameIndex)
{
    CVPixelBuffer* buffer = loader->copyPixelBufferForItemTime(time);
    if (buffer == nullptr)
        return false;
    const bool splitAlpha = fromFileRegion && loader->HasSplitAlpha();
    const bool drawn = blitter.Blit(buffer, target, splitAlpha);
    if (!drawn || frameIndex == nullptr)
        return drawn;
    const double frame = CMTimeGetSeconds(time) * loader->GetFrameRate();
    *frameIndex = std::isfinite(frame) ? int64_t(frame) : 0;
    return true;
}

// ---- The playback

AVFoundationVideoPlayback::AVFoundationVideoPlayback(const char* path, uint64_t offset, uint64_t size, bool splitAlpha, VideoPlaybackErrorCallback errorCallback,
    VideoPlaybackCallback readyCallback, VideoPlaybackCallback reachedEndCallback, void* userData)
    : m_Priv(KESTU_NEW(PlayerPriv, MemLabelIdentifier::Video))
{
    PlayerPriv& priv = *m_Priv;
    priv.playback = this;
    priv.blitter.CreateTextureCache();
    priv.loader = AVFoundationMediaLoader::initWithPlayerPriv(m_Priv, splitAlpha);
    if (!IsDecodeShaderAvailable())
        priv.loader->SetStatus(AVFoundationMediaLoader::kStatusCannotShow);
    priv.fromFileRegion = true;
    priv.loader->SetErrorCallback(errorCallback, userData);
    priv.loader->SetReadyCallback(readyCallback, userData);
    priv.loader->SetReachedEndCallback(reachedEndCallback, userData);
    if (priv.loader->GetStatus() != AVFoundationMediaLoader::kStatusFine)
        return;
    const basic_string text(path != nullptr ? path : "", MemLabelIdentifier::Video);
    if (offset != 0 || size != 0)
    {
        priv.fromFileRegion = true;
        priv.loader->OpenWithFile(text, offset, size);
    }
    else
    {
        priv.fromFileRegion = false;
        priv.loader->OpenWithURL(text);
    }
}

AVFoundationVideoPlayback::~AVFoundationVideoPlayback()
{
    m_Priv->loader->StopOutput();
    ReleaseAudioTracks();
    m_Priv->loader = nullptr;
    m_Priv->blitter.ReleaseResources();
    KESTU_DELETE(m_Priv, MemLabelIdentifier::Video);
    m_Priv = nullptr;
}

bool AVFoundationVideoPlayback::IsPlaying() const
{
    return GetLoader()->IsPlaying();
}

double AVFoundationVideoPlayback::PresentationTime(double time, double duration, bool loop)
{
    if (duration == 0.0)
        return 0.0;
    if (loop)
        return std::fmod(time, duration);
    return std::min(time, duration - kLastTimeBeforeEnd);
}

int64_t AVFoundationVideoPlayback::FrameCountOf(float duration, float frameRate)
{
    const float frames = duration * frameRate;
    if (!(frames >= 0.0f))
        return 0;
    if (frames >= 9.2233720e18f)
        return std::numeric_limits<int64_t>::max();
    return int64_t(uint64_t(frames));
}

double AVFoundationVideoPlayback::GetTime() const
{
    const double duration = GetLoader()->GetDuration();
    return PresentationTime(duration != 0.0 ? CMTimeGetSeconds(GetLoader()->GetCurrentTime()) : 0.0, duration, GetLoader()->GetLoop());
}

bool AVFoundationVideoPlayback::CanStep() const
{
    return GetLoader()->CanStep();
}

bool AVFoundationVideoPlayback::GetLoop() const
{
    return GetLoader()->GetLoop();
}

void AVFoundationVideoPlayback::SetLoop(bool loop)
{
    GetLoader()->SetLoop(loop);
}

uint32_t AVFoundationVideoPlayback::GetWidth() const
{
    return GetLoader()->GetWidth();
}

uint32_t AVFoundationVideoPlayback::GetHeight() const
{
    return GetLoader()->GetHeight();
}

float AVFoundationVideoPlayback::GetFrameRate() const
{
    return float(GetLoader()->GetFrameRate());
}

float AVFoundationVideoPlayback::GetDuration() const
{
    return float(GetLoader()->GetDuration());
}

int64_t AVFoundationVideoPlayback::GetFrameCount() const
{
    return FrameCountOf(GetDuration(), GetFrameRate());
}

uint32_t AVFoundationVideoPlayback::GetPixelFormat() const
{
    return uint32_t(GetLoader()->GetPixelFormat());
}

int32_t AVFoundationVideoPlayback::GetStatus() const
{
    return GetLoader()->GetStatus();
}

bool AVFoundationVideoPlayback::IsReady() const
{
    return GetLoader()->IsReady();
}

uint16_t AVFoundationVideoPlayback::GetAudioTrackCount() const
{
    return GetLoader()->GetAudioTrackCount();
}

basic_string AVFoundationVideoPlayback::GetAudioLanguageCode(uint16_t track) const
{
    return GetLoader()->GetAudioLanguageCode(track);
}

uint16_t AVFoundationVideoPlayback::GetAudioChannelCount(uint16_t track) const
{
    return GetLoader()->GetAudioChannelCount(track);
}

uint32_t AVFoundationVideoPlayback::GetAudioSampleRate(uint16_t track) const
{
    return GetLoader()->GetAudioSampleRate(track);
}

float AVFoundationVideoPlayback::GetDirectAudioVolume(uint16_t track) const
{
    return GetLoader()->GetDirectAudioVolume(track);
}

void AVFoundationVideoPlayback::SetDirectAudioVolume(uint16_t track, float volume)
{
    GetLoader()->SetDirectAudioVolume(volume, track);
}

bool AVFoundationVideoPlayback::GetDirectAudioMute(uint16_t track) const
{
    return GetLoader()->GetDirectAudioMute(track);
}

void AVFoundationVideoPlayback::SetDirectAudioMute(uint16_t track, bool mute)
{
    GetLoader()->SetDirectAudioMute(mute, track);
}

void AVFoundationVideoPlayback::Update()
{
    VideoPlayback::Update();
    GetLoader()->UpdateQueueFlush();
}

void AVFoundationVideoPlayback::DoPlay()
{
    GetLoader()->Play();
}

void AVFoundationVideoPlayback::DoPause()
{
    GetLoader()->Pause();
}

void AVFoundationVideoPlayback::DoStop()
{
    GetLoader()->Stop();
}

void AVFoundationVideoPlayback::SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds)
{
    const CMTime time = CMTimeMakeWithSeconds(seconds, GetLoader()->GetTimeScale());
    GetLoader()->SeekTo(time, true, callback, userData, kCMTimeZero, kCMTimeZero);
}

void AVFoundationVideoPlayback::SeekToFrame(VideoPlaybackCallback callback, void* userData, int64_t frame)
{
    SeekToTime(callback, userData, double(frame) / GetLoader()->GetFrameRate());
}

void AVFoundationVideoPlayback::StepForward()
{
    GetLoader()->StepForward();
}

float AVFoundationVideoPlayback::GetPlaybackRate() const
{
    return GetLoader()->GetPlaybackRate();
}

void AVFoundationVideoPlayback::SetPlaybackRate(float rate)
{
    GetLoader()->SetPlaybackRate(rate);
}

bool AVFoundationVideoPlayback::ReadFrameSkipping(Texture* target, int64_t* frameIndex)
{
    if (!IsReady())
        return false;
    return m_Priv->UpdateTexture(target, GetLoader()->GetCurrentTime(), frameIndex);
}
