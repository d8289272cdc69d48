// An audio module for tests that does nothing: every operation answers as without audio. Tests
// derive from it and override the operations they watch.
#pragma once
#include "Runtime/Misc/AudioInterface.h"

class SilentAudio : public IAudio
{
public:
    void SetPause(bool) override {}
    void SetPlayerPaused(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return 0; }
    int32_t GetOutputSampleRate() override { return 0; }
    int32_t GetDSPBufferSize() override { return 0; }
    void StopVideoTextures() override {}
    void UpdateVideoTextures() override {}
    void VideoTexturesBeforeSceneUnload() override {}
    void VideoTexturesOperationA() override {}
    void VideoTexturesOperationB() override {}
    AudioClip* CreateAudioClipFromStream(IWWWStream*, const char*, bool, bool, int32_t) override { return nullptr; }
    bool IsSupportedAudioFile(const char*) override { return false; }
    FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) override { return nullptr; }
    void DestroyAudioCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
    int32_t SetDSPBypass(FMOD::DSP*, bool) override { return 0; }
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void AudioManagerPostLoad(int32_t) override {}
    bool SelectOutputDevice(const FMOD_GUID*) override { return false; }
    void SetPreferredOutputDevice(const FMOD_GUID*) override {}
    int32_t GetNumOutputDrivers() override { return 0; }
    bool IsAudioDisabled() override { return true; }
};
