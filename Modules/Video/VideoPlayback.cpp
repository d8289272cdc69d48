#include "Modules/Video/VideoPlayback.h"
#include <algorithm>
#include <cmath>
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"

namespace
{
// Channel modes of the provider channels.
constexpr int32_t kVideoDirectChannel = 0;
constexpr int32_t kVideoAudioSourceChannel = 1;

// Correction seeks: the drift is clamped to this many frames, and left alone up to the second.
constexpr double kVideoMaxDriftFrames = 20.0;
constexpr double kVideoToleratedDriftFrames = 5.0;
constexpr double kVideoInitialSyncFactor = 0.5;
constexpr double kVideoSyncFactorGrowth = 1.5;

AudioSource* ResolveVideoAudioSource(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<AudioSource>() ? static_cast<AudioSource*>(object) : nullptr;
}
}

VideoPlayback::VideoPlayback()
    : m_AudioTracks(MemLabelIdentifier::Video)
    , m_FrameDroppedCallback(nullptr)
    , m_FrameDroppedUserData(nullptr)
    , m_SyncFactor(kVideoInitialSyncFactor)
    , m_ClockResyncCallback(nullptr)
    , m_ClockResyncUserData(nullptr)
    , m_SeekCompletedCallback(nullptr)
    , m_SeekCompletedUserData(nullptr)
    , m_LastFrameIndex(-1)
    , m_LastFrameUnknown(true)
    , m_ManagedHandle(nullptr)
{
}

VideoPlayback::~VideoPlayback()
{
    // A channel left behind would keep playing through its source.
    ReleaseAudioTracks();
    SetManagedHandle(nullptr);
}

void VideoPlayback::SetManagedHandle(ScriptingGCHandle* handle)
{
    if (m_ManagedHandle != nullptr)
    {
        m_ManagedHandle->Release();
        KESTU_DELETE(m_ManagedHandle, MemLabelIdentifier::Video);
    }
    m_ManagedHandle = handle;
}

// ---- Control

void VideoPlayback::SetProvidersConsuming(bool consuming)
{
    for (VideoAudioTrack& track : m_AudioTracks)
        if (track.provider)
            track.provider->SetConsumerEnabled(consuming);
}

void VideoPlayback::Play()
{
    DoPlay();
    SetProvidersConsuming(true);
    GetPresentationClock()->Start();
}

void VideoPlayback::Pause()
{
    DoPause();
    SetProvidersConsuming(false);
    GetPresentationClock()->Pause();
}

void VideoPlayback::Stop()
{
    DoStop();
    SetProvidersConsuming(false);
    GetPresentationClock()->Stop();
}

bool VideoPlayback::IsStarted() const
{
    const VideoPresentationClock* clock = GetPresentationClock();
    return clock->IsPlaying() || clock->IsPaused();
}

void VideoPlayback::SetPlaybackSpeed(float speed)
{
    if (!std::isfinite(speed))
    {
        ErrorStringMsg("VideoPlayback: the playback speed must be a finite number (got %f).", double(speed));
        return;
    }
    const float oldRate = GetPlaybackRate();
    SetPlaybackRate(speed);
    GetPresentationClock()->ChangeSpeed(oldRate, GetPlaybackRate());
}

void VideoPlayback::OnSeekCompleted(void* userData)
{
    VideoPlayback& playback = *static_cast<VideoPlayback*>(userData);
    VideoPresentationClock& clock = *playback.GetPresentationClock();
    clock.SetTime(clock.GetClockTime());
    if (playback.m_SeekCompletedCallback != nullptr)
        playback.m_SeekCompletedCallback(playback.m_SeekCompletedUserData);
}

void VideoPlayback::SeekToTimeAndNotify(VideoPlaybackCallback callback, void* userData, double seconds)
{
    if (!std::isfinite(seconds))
    {
        ErrorStringMsg("VideoPlayback: cannot seek to %f s, the time must be a finite number.", seconds);
        return;
    }
    GetPresentationClock()->MarkSeekPending();
    m_SeekCompletedCallback = callback;
    m_SeekCompletedUserData = userData;
    SeekToTime(&OnSeekCompleted, this, seconds);
    m_LastFrameUnknown = true;
}

void VideoPlayback::SeekToFrameAndNotify(VideoPlaybackCallback callback, void* userData, int64_t frame)
{
    GetPresentationClock()->MarkSeekPending();
    m_SeekCompletedCallback = callback;
    m_SeekCompletedUserData = userData;
    SeekToFrame(&OnSeekCompleted, this, frame);
    m_LastFrameUnknown = true;
}

bool VideoPlayback::ReadFrame(Texture* target, int64_t* frameIndex)
{
    int64_t local = -1;
    if (frameIndex == nullptr)
        frameIndex = &local;
    if (!(GetSkipOnDrop() ? ReadFrameSkipping(target, frameIndex) : ReadFrameInOrder(target, frameIndex)))
        return false;
    if (GetPresentationClock()->IsSeekPending())
        return true;
    const int64_t index = *frameIndex;
    // The same frame again skipped nothing, the end of the stream (-1) is no frame; an earlier
    // frame means the clip wrapped at its end.
    if (!m_LastFrameUnknown && IsPlaying() && index != m_LastFrameIndex && index != -1)
    {
        const int64_t dropped = index + (index < m_LastFrameIndex ? GetFrameCount() : 0) - 1 - m_LastFrameIndex;
        if (dropped != 0 && m_FrameDroppedCallback != nullptr)
            m_FrameDroppedCallback(m_FrameDroppedUserData, dropped);
    }
    m_LastFrameIndex = index;
    m_LastFrameUnknown = index == -1;
    return true;
}

void VideoPlayback::SetFrameDroppedCallback(VideoFrameDroppedCallback callback, void* userData)
{
    m_FrameDroppedCallback = callback;
    m_FrameDroppedUserData = userData;
}

void VideoPlayback::SetReferenceClock(VideoReferenceClock* reference, VideoClockResyncCallback callback, void* userData)
{
    GetPresentationClock()->SetReferenceClock(reference);
    m_ClockResyncCallback = callback;
    m_ClockResyncUserData = userData;
}

// ---- Update

void VideoPlayback::Update()
{
    UpdateAudioTracks();
    CorrectDrift();
}

void VideoPlayback::UpdateAudioTracks()
{
    for (uint16_t index = 0; index < m_AudioTracks.size(); ++index)
    {
        VideoAudioTrack& track = m_AudioTracks[index];
        // Tracks without a channel keep their state; a channel whose kit channel has gone (the
        // audio kit dropped it) is dead and its provider takes no more samples.
        bool alive = track.active;
        if (track.channel != nullptr && track.active)
        {
            alive = track.channel->GetChannel().IsValid();
            if (!alive && track.provider && track.provider->GetProducerEnabled())
                track.provider->SetProducerEnabled(false);
        }
        if (track.hasAudioSource)
        {
            AudioSource* source = ResolveVideoAudioSource(track.audioSourceID);
            track.active = alive && source != nullptr;
            const AudioSampleProvider::Reference provider(track.provider);
            if (provider)
            {
                bool consuming = false;
                if (track.active)
                {
                    const GameObject* gameObject = source->GetGameObjectPtr();
                    consuming = source->GetEnabled() && gameObject != nullptr && gameObject->IsActive();
                }
                provider->SetConsumerEnabled(consuming);
                // While nothing plays it, what the decoder queues is dropped, not kept to play
                // late once the source is on again.
                if (!consuming && IsPlaying())
                    provider->ClearQueue();
            }
        }
        else
        {
            if (alive && track.channel != nullptr)
                track.channel->SetVolume(GetDirectAudioMute(index) ? 0.0f : GetDirectAudioVolume(index));
            track.active = alive;
        }
        if (!track.active && track.channel != nullptr)
        {
            if (AudioSource* source = track.hasAudioSource ? ResolveVideoAudioSource(track.audioSourceID) : nullptr)
                source->RemoveExternalChannel(track.channel->GetChannel());
            AudioSampleProviderChannel::Destroy(track.channel);
            track.channel = nullptr;
        }
    }
}

void VideoPlayback::CorrectDrift()
{
    if (!CanSyncToClock() || !IsPlaying() || GetPlaybackSpeed() == 0.0f)
        return;
    VideoPresentationClock& clock = *GetPresentationClock();
    const bool loop = GetLoop();
    const double duration = GetDuration();
    double drift = 0.0;
    if (!clock.ComputeDrift(loop, &drift, duration))
        return;
    const double frameRate = GetFrameRate();
    if (!(frameRate > 0.0))
        return; // no frames to measure the drift in
    drift = std::clamp(drift, -kVideoMaxDriftFrames / frameRate, kVideoMaxDriftFrames / frameRate);
    if (std::fabs(drift) <= kVideoToleratedDriftFrames / frameRate)
    {
        m_SyncFactor = kVideoInitialSyncFactor;
        return;
    }
    // The decoder ahead: start over with the plain factor.
    if (drift < 0.0)
        m_SyncFactor = kVideoInitialSyncFactor;
    // A lagging decoder catches up while the seek runs: aim past the wanted time.
    double target = clock.GetReferenceTime(clock.GetClockSpeed()) + std::fabs(drift) * m_SyncFactor;
    if (loop && duration > 0.0)
    {
        target = std::fmod(target, duration);
        if (target < 0.0)
            target += duration;
    }
    target = std::clamp(target, 0.0, std::max(duration, 0.0));
    // Repeated corrections in the same direction overshoot more each time.
    if (drift > 0.0)
        m_SyncFactor *= kVideoSyncFactorGrowth;
    clock.SetSyncSeekInProgress(true);
    SeekToTime(&OnSyncSeekCompleted, this, target);
}

void VideoPlayback::OnSyncSeekCompleted(void* userData)
{
    VideoPlayback& playback = *static_cast<VideoPlayback*>(userData);
    playback.GetPresentationClock()->SetSyncSeekInProgress(false);
    if (playback.m_ClockResyncCallback != nullptr)
        playback.m_ClockResyncCallback(playback.m_ClockResyncUserData, playback.GetTime());
}

// ---- Audio tracks

void VideoPlayback::SetAudioTrackTarget(uint16_t track, bool enabled, bool apiOnly, AudioSource* source)
{
    for (size_t dropped = size_t(track) + 1; dropped < m_AudioTracks.size(); ++dropped)
        ReleaseAudioTrack(m_AudioTracks[dropped]);
    m_AudioTracks.resize_initialized(size_t(track) + 1, VideoAudioTrack());
    VideoAudioTrack& record = m_AudioTracks[track];
    record.audioSourceID = source != nullptr ? source->GetInstanceID() : 0;
    record.hasAudioSource = source != nullptr;
    record.apiOnly = apiOnly;
    record.enabled = enabled;
    UpdateAudioTrack(track);
}

bool VideoPlayback::IsAudioTrackTargetSet(uint16_t track) const
{
    if (track >= m_AudioTracks.size())
        return false;
    const VideoAudioTrack& record = m_AudioTracks[track];
    return record.apiOnly || ResolveVideoAudioSource(record.audioSourceID) != nullptr;
}

bool VideoPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_AudioTracks.size() && m_AudioTracks[track].enabled;
}

const AudioSampleProvider::Reference& VideoPlayback::GetAudioTrackProvider(uint16_t track) const
{
    static const AudioSampleProvider::Reference s_None;
    if (track < m_AudioTracks.size() && m_AudioTracks[track].active)
        return m_AudioTracks[track].provider;
    return s_None;
}

uint32_t VideoPlayback::GetAudioTrackProviderID(uint16_t track) const
{
    const AudioSampleProvider::Reference& provider = GetAudioTrackProvider(track);
    return provider ? provider->GetId() : 0;
}

bool VideoPlayback::SetupAudioTrackOutput(uint16_t track, uint16_t channelCount, uint32_t sampleRate)
{
    if (channelCount == 0 || sampleRate == 0)
        return true;
    if (!IsAudioTrackEnabled(track))
        return false;
    VideoAudioTrack& record = m_AudioTracks[track];
    // Set up again: the earlier provider and channel would otherwise stay registered and playing.
    ReleaseAudioTrack(record);
    const uint32_t providerID = AudioSampleProvider::Create(channelCount, sampleRate);
    if (!AudioSampleProvider::Lookup(providerID, record.provider))
        return false;
    record.provider->SetConsumerEnabled(IsPlaying());

    bool result = true;
    if (record.hasAudioSource)
    {
        AudioSource* source = ResolveVideoAudioSource(record.audioSourceID);
        if (source != nullptr && source->IsPersistent())
            WarningString("Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
        else if (source != nullptr)
        {
            record.channel = AudioSampleProviderChannel::Create(providerID, kVideoAudioSourceChannel);
            if (record.channel != nullptr)
                source->AddExternalChannel(record.channel->GetChannel());
        }
        result = record.channel != nullptr;
    }
    else if (!record.apiOnly)
    {
        record.channel = AudioSampleProviderChannel::Create(providerID, kVideoDirectChannel);
        result = record.channel != nullptr;
    }
    record.active = result;
    return result;
}

void VideoPlayback::ReleaseAudioTrack(VideoAudioTrack& track)
{
    if (track.channel != nullptr)
    {
        if (AudioSource* source = track.hasAudioSource ? ResolveVideoAudioSource(track.audioSourceID) : nullptr)
            source->RemoveExternalChannel(track.channel->GetChannel());
        AudioSampleProviderChannel::Destroy(track.channel);
        track.channel = nullptr;
    }
    if (track.provider)
    {
        AudioSampleProvider::Destroy(track.provider->GetId());
        track.provider.Reset();
    }
}

void VideoPlayback::ReleaseAudioTracks()
{
    for (VideoAudioTrack& track : m_AudioTracks)
        ReleaseAudioTrack(track);
}

void VideoPlayback::FlushAudioTrackProviders()
{
    for (VideoAudioTrack& track : m_AudioTracks)
        if (track.provider)
            track.provider->ClearQueue();
}
