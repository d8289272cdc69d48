// The audio module's interface as the rest of the engine sees it (GetIAudio): the audio module
// implements it and publishes its instance (SetIAudio) while it is loaded. Declared here, below the modules, because engine code (the
// player's pause, the director's audio clock) calls it. Operations in their fixed slot order; each
// forwards to the audio manager, the sound manager, the script filters, the clips or the
// video-texture list. The operations that need the audio manager answer as for a missing manager
// when there is none.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/ModuleInterface.h"

class AudioClip;
class AudioCustomFilter;
class IWWWStream;
class MonoBehaviour;
struct FMOD_GUID;
namespace FMOD
{
class DSP;
}

class IAudio
{
public:
    // The listener pause flag.
    virtual void SetPause(bool paused) = 0;
    // The player's pause state: true when the player pauses, false when it resumes.
    virtual void SetPlayerPaused(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    // The audio manager's update, then the sound manager's.
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int32_t GetOutputSampleRate() = 0;
    virtual int32_t GetDSPBufferSize() = 0;
    // The video textures: the player's quit stops them all; once per rendered frame each playing
    // one updates; scene loading tells them before it destroys the loaded scenes.
    virtual void StopVideoTextures() = 0;
    virtual void UpdateVideoTextures() = 0;
    virtual void VideoTexturesBeforeSceneUnload() = 0;
    virtual void VideoTexturesOperationA() = 0;
    virtual void VideoTexturesOperationB() = 0;
    // A new clip streaming from a download (audio type 0: from the URL's extension); null when
    // it cannot be set up.
    virtual AudioClip* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType) = 0;
    // Whether the file name's or URL's extension names a type the kit plays.
    virtual bool IsSupportedAudioFile(const char* path) = 0;
    // The script filters of behaviours with an audio filter callback.
    virtual FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) = 0;
    // The kit's result.
    virtual int32_t SetDSPBypass(FMOD::DSP* dsp, bool bypass) = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void AudioManagerPostLoad(int32_t mode) = 0;
    // A 16-byte device GUID; null or all zero selects the first device.
    virtual bool SelectOutputDevice(const FMOD_GUID* device) = 0;
    virtual void SetPreferredOutputDevice(const FMOD_GUID* device) = 0;
    virtual int32_t GetNumOutputDrivers() = 0;
    // True without an audio manager and while the audio settings disable audio.
    virtual bool IsAudioDisabled() = 0;

protected:
    ~IAudio() = default;
};

// Null while no audio module is loaded.
inline IAudio* GetIAudio()
{
    return GetModuleInterface<IAudio>();
}

inline void SetIAudio(IAudio* audio)
{
    SetModuleInterface<IAudio>(audio);
}
