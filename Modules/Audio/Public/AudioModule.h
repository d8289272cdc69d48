// The audio module's one implementation of IAudio: thin forwards to the audio manager (while one
// exists), the sound manager, the script filters, the clips and the video-texture list.
// Loading the engine module "Audio" makes it and publishes it (GetIAudio());
// unloading withdraws and frees it. Its three player-loop callbacks are the declaration's.
//
// Main thread.
#pragma once
#include "Runtime/Misc/AudioInterface.h"

class AudioModule : public IAudio
{
public:
    void SetPause(bool paused) override;
    void SetPlayerPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    int32_t GetOutputSampleRate() override;
    int32_t GetDSPBufferSize() override;
    void StopVideoTextures() override;
    void UpdateVideoTextures() override;
    void VideoTexturesBeforeSceneUnload() override;
    void VideoTexturesOperationA() override;
    void VideoTexturesOperationB() override;
    AudioClip* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType) override;
    bool IsSupportedAudioFile(const char* path) override;
    FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    int32_t SetDSPBypass(FMOD::DSP* dsp, bool bypass) override;
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void AudioManagerPostLoad(int32_t mode) override;
    bool SelectOutputDevice(const FMOD_GUID* device) override;
    void SetPreferredOutputDevice(const FMOD_GUID* device) override;
    int32_t GetNumOutputDrivers() override;
    bool IsAudioDisabled() override;
};

// The declaration's load and unload: a second load, or an unload without a load, does nothing.
void LoadAudioModule();
void UnloadAudioModule();

// The player-loop callbacks: "FixedUpdate/AudioFixedUpdate" (while the world is playing),
// "PostLateUpdate/UpdateAudio" (every frame) and "PostLateUpdate/UpdateVideoTextures" (while
// the graphics device is in a valid state).
void AudioFixedUpdateCallback();
void UpdateAudioCallback();
void UpdateVideoTexturesCallback();
