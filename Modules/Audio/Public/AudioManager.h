// The audio manager (global manager of table slot 3): the audio project settings, the kit system
// it brings up with a chain of fallbacks ending on the kit's no-sound output, the master group
// with the four default groups every source ends in, the master DSP that drives the effect
// plugins' clock, the sound manager, the audio clock with its pauses and scheduled starts, the
// output device and the configuration-changed notification to scripts.
//
// The default groups form two chains under the master group: master -> "FX_IgnoreVol" ->
// "FX_UseVol" and master -> "NoFX_IgnoreVol" -> "NoFX_UseVol"; the manager's volume applies to
// the two UseVol groups only.
//
// Kit failures are reported two ways: a start-up step logs "%s: \"%s\" (%d)" (message, the
// kit's text, the code), keeps them as the last kit error and fails the step; a call whose
// failure does not stop the work logs "%s(%d) : Error executing %s (%s)" and the work goes on.
//
// Main thread, except the kit's memory and file callbacks (any kit thread; they keep no state)
// and the master DSP's process callback (the mixer thread).
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/AudioEffectPlugin.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/LinkedList.h"

class AudioListener;
class AudioMixer;
class AudioPlayableOutput;
class IWWWStream;
class SampleClip;
class AudioScriptBuffers;
class AudioSource;
class SoundManager;

// Units per second of a move since the last frame, by the time manager's inverse frame delta;
// zero when that is not finite (a pause frame has a zero delta) or without a time manager.
Vector3f AudioVelocity(const Vector3f& position, const Vector3f& lastPosition);

// The configuration scripts read and reset (20 bytes, this order).
struct AudioConfiguration
{
    int32_t speakerMode;
    int32_t dspBufferSize;
    int32_t sampleRate;
    int32_t numRealVoices;
    int32_t numVirtualVoices;
};
static_assert(sizeof(AudioConfiguration) == 20, "the configuration is five ints");

// The managed entry points the manager calls: by default the audio module's scripting-class
// table (skipped quietly while the table has no method); tests put fakes in their place.
struct AudioScriptEntryPoints
{
    void (*onAudioConfigurationChanged)(bool deviceWasChanged);
    void (*onAudioManagerUpdate)();
};
AudioScriptEntryPoints& GetAudioScriptEntryPoints();
void ResetAudioScriptEntryPoints();

// The generic report of a kit call whose failure does not stop the work: logs
// "%s(%d) : Error executing %s (%s)" unless the result is FMOD_OK; true for FMOD_OK.
bool CheckFMODCall(FMOD_RESULT result, const char* file, int32_t line, const char* callText);
// The kit's text for a result: its table for 0 to 95, "Unknown error." above.
const char* FMODErrorText(FMOD_RESULT result);

class AudioManager : public GlobalGameManager
{
    REGISTER_CLASS(AudioManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr const char* kSourceFile = "Modules/Audio/Public/AudioManager";
    // Output types.
    static constexpr FMOD_OUTPUTTYPE kAutomaticOutput = FMOD_OUTPUTTYPE_AUTODETECT;
    static constexpr FMOD_OUTPUTTYPE kNoSoundOutput = FMOD_OUTPUTTYPE_NOSOUND;

    AudioManager(MemLabelId label, ObjectCreationMode mode);
    // Frees the manager's own strings and containers; the kit system is released by
    // CleanupBeforeDestroy.
    ~AudioManager() override;

    // Closes and releases the kit system, leaves the lists, frees the effect plugins.
    void CleanupBeforeDestroy() override;
    // Starts audio when it is not running (unless disabled), restarts it when the settings differ
    // from the configuration in force, applies the volume and the rolloff scale.
    void PostLoad(int32_t mode) override;
    // Clamps the settings into their ranges.
    void CheckConsistency() override;
    // The default settings; the device GUIDs cleared.
    void Reset() override;

    // Serialized version 2; version 1 data sets the requested buffer size from m_DSPBufferSize.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Start-up and shut-down.
    // The start-up: false when a step failed (the system object is kept) or audio is disabled.
    bool InitFMOD(FMOD_OUTPUTTYPE outputType);
    // Releases everything the engine made in the kit and closes the system; the system object
    // stays for the next start-up.
    void CloseFMOD();
    // Close, start up on the automatic output, bring the audio objects back, notify scripts.
    void ReloadFMOD();
    int32_t GetNumDrivers();
    // A device by GUID (null or zero: the first device); true when it is (or already was) the
    // current one, or when the switch waits for a recording to stop.
    bool SelectOutputDevice(const FMOD_GUID* device);
    void SetPreferredOutputDevice(const FMOD_GUID* device);
    const FMOD_GUID& GetPreferredOutputDevice() const { return m_PreferredDevice; }
    const FMOD_GUID& GetCurrentOutputDevice() const { return m_CurrentDevice; }
    // Ends a recording of the output: false (with an error) when none runs.
    bool StopRecording();
    bool IsRecording() const { return m_IsRecording; }

    // A new sound instance reading the download through the download file callbacks (streamed
    // while it plays while downloading, else a compressed or decoded sample); null without a kit
    // system or when the kit refuses it (its result then is the last kit error).
    SoundHandle::Instance* CreateFMODSoundFromStream(IWWWStream* stream, FMOD_SOUND_TYPE audioType, int32_t channels, int32_t frequency, bool playWhileDownloading,
        bool keepCompressed, SampleClip* clip);

    // ---- The clock, pauses and updates.
    // The kit's DSP clock (0 without a system).
    uint64_t GetDSPClock() const;
    // Seconds of mixed audio, standing still during pauses; 0 without a system.
    double GetDSPTime() const;
    int32_t GetOutputSampleRate() const;
    int32_t GetDSPBufferSize() const;
    // The listener pause and the player pause; a change updates the pause accounting.
    void SetPause(bool paused);
    bool GetPause() const { return m_ListenerPaused; }
    void SetPlayerPaused(bool paused);
    bool GetPlayerPaused() const { return m_PlayerPaused; }
    uint64_t GetPausedSampleTotal() const { return m_PausedSamples; }
    uint64_t GetPauseStartClock() const { return m_PauseStartClock; }
    // Queues a source's start for the next update (see ProcessScheduledSources).
    void ScheduleSource(AudioSource& source, double time);
    // The per-frame and per-fixed-step work (nothing without a system).
    void Update();
    void FixedUpdate();
    // Sources link and unlink themselves while enabled.
    void AddSource(AudioSource& source);
    void RemoveSource(AudioSource& source);
    // The sources in update order.
    const List<AudioSource>& GetSources() const { return m_Sources; }
    // Listeners link and unlink themselves while enabled; the one that joined last is current.
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    AudioListener* GetCurrentListener() const;

    // Mixers join when loaded and leave when destroyed; each is updated first in every frame.
    void AddMixer(AudioMixer& mixer);
    const List<AudioMixer>& GetMixers() const { return m_Mixers; }
    // Audio playable outputs join while they live; a kit close releases their resources.
    void AddPlayableOutput(AudioPlayableOutput& output);
    const List<AudioPlayableOutput>& GetPlayableOutputs() const { return m_PlayableOutputs; }
    // Kit listener 0 (nothing without a system).
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up);

    // ---- Settings for scripts.
    AudioConfiguration GetConfiguration() const;
    // False (nothing changed) without a system; else the settings take the values and the system
    // restarts; true unless the restarted system reports it is not initialised.
    bool ResetConfiguration(const AudioConfiguration& configuration);
    // The configured spatializer (ambisonic decoder) plugin's name when a registered plugin with
    // that role has it; "" otherwise.
    basic_string GetSpatializerPluginName();
    basic_string GetAmbisonicDecoderPluginName();
    AudioEffectPluginRef* FindSpatializerPlugin();
    AudioEffectPluginRef* FindAmbisonicDecoderPlugin();

    // ---- State.
    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The script sample arrays, made on first use (main thread); the mixer thread only reads them
    // through GetScriptBuffersIfExists.
    AudioScriptBuffers* GetScriptBuffers();
    AudioScriptBuffers* GetScriptBuffersIfExists() const { return m_ScriptBuffers; }
    AudioSpatializerData& GetDefaultSpatializerData() { return m_DefaultSpatializerData; }
    dynamic_array<AudioEffectPluginRef*>& GetEffectPluginArray() { return m_EffectPlugins; }
    const AudioConfiguration& GetActiveConfiguration() const { return m_ActiveConfiguration; }
    const basic_string& GetLastFMODErrorString() const { return m_LastErrorString; }
    FMOD_RESULT GetLastFMODError() const { return m_LastError; }
    bool IsEmulatedNoSound() const { return m_EmulatedNoSound; }
    bool IsConfigurationChanged() const { return m_ConfigurationChanged; }
    bool IsDeviceChanged() const { return m_DeviceChanged; }
    bool IsResetRequested() const { return m_ResetRequested; }
    int32_t GetDefaultDSPBufferLength() const { return m_DefaultDSPBufferLength; }

    // The settings.
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int32_t GetSpeakerModeSetting() const { return m_DefaultSpeakerMode; }
    void SetSpeakerModeSetting(int32_t mode) { m_DefaultSpeakerMode = mode; }
    int32_t GetSampleRateSetting() const { return m_SampleRate; }
    void SetSampleRateSetting(int32_t rate) { m_SampleRate = rate; }
    int32_t GetDSPBufferSizeSetting() const { return m_DSPBufferSize; }
    int32_t GetRequestedDSPBufferSize() const { return m_RequestedDSPBufferSize; }
    void SetRequestedDSPBufferSize(int32_t size) { m_RequestedDSPBufferSize = size; }
    int32_t GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    void SetVirtualVoiceCount(int32_t count) { m_VirtualVoiceCount = count; }
    int32_t GetRealVoiceCount() const { return m_RealVoiceCount; }
    void SetRealVoiceCount(int32_t count) { m_RealVoiceCount = count; }
    const basic_string& GetSpatializerPluginSetting() const { return m_SpatializerPlugin; }
    void SetSpatializerPluginSetting(const char* name) { m_SpatializerPlugin.assign(name); }
    const basic_string& GetAmbisonicDecoderPluginSetting() const { return m_AmbisonicDecoderPlugin; }
    void SetAmbisonicDecoderPluginSetting(const char* name) { m_AmbisonicDecoderPlugin.assign(name); }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }

    // The kit's callbacks (public for the kit; they keep no manager state but the flags).
    static void* FMODAlloc(unsigned int size, FMOD_MEMORY_TYPE type);
    static void* FMODRealloc(void* pointer, unsigned int size, FMOD_MEMORY_TYPE type);
    static void FMODFree(void* pointer, FMOD_MEMORY_TYPE type);
    static FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
    static FMOD_RESULT FMODFileClose(void* handle, void* userData);
    static FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
    static FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void* userData);
    static float Rolloff3DCallback(FMOD_CHANNEL* channel, float distance);
    static FMOD_RESULT OnFMODSystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE kind, void* data1, void* data2);

private:
    struct OutputRecorder;

    // A start-up step's report: true for FMOD_OK; else keeps the kit's text and code, logs
    // "%s: \"%s\" (%d)" and answers false.
    bool ReportFMODError(FMOD_RESULT result, const char* message);
    bool SelectOutputAndFormat(bool forceDriverRate, FMOD_OUTPUTTYPE outputType);
    bool SetSoftwareFormat(int32_t rate, FMOD_SOUND_FORMAT format, FMOD_DSP_RESAMPLER resampler);
    bool CreateChannelGroups();
    void RerouteReverbDSP();
    void ReleaseChannelGroups();
    void UpdatePauseState();
    void ProcessScheduledSources();
    void UpdateMixers();
    void InvokeOnAudioConfigurationChanged();
    void ApplyDeferredDeviceSwitch();
    AudioEffectPluginRef* FindEffectPlugin(const basic_string& setting, basic_string& cache, uint64_t mask);

    // Settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    basic_string m_SpatializerPlugin;
    basic_string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;
    int32_t m_RequestedDSPBufferSize;

    // State.
    float m_AppliedVolume;
    bool m_ListenerPaused;
    bool m_PlayerPaused;
    bool m_DeviceSwitchDeferred;
    FMOD_GUID m_DeferredDevice;
    List<AudioSource> m_Sources;
    List<AudioListener> m_Listeners;
    List<AudioMixer> m_Mixers;
    List<AudioPlayableOutput> m_PlayableOutputs;
    AudioScriptBuffers* m_ScriptBuffers = nullptr;
    List<AudioSource> m_ScheduledSources;
    FMOD::System* m_FMODSystem;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume;
    FMOD_CAPS m_DriverCaps;
    int32_t m_DriverSpeakerMode;
    int32_t m_RequestedDSPBufferSizeInForce;
    basic_string m_CachedSpatializerName;
    basic_string m_CachedAmbisonicDecoderName;
    AudioSpatializerData m_DefaultSpatializerData;
    AudioConfiguration m_ActiveConfiguration;
    basic_string m_LastErrorString;
    FMOD_RESULT m_LastError;
    uint64_t m_PausedSamples;
    uint64_t m_PauseStartClock;
    int32_t m_DefaultDSPBufferLength;
    SoundManager* m_SoundManager;
    bool m_ConfigurationChanged;
    bool m_DeviceChanged;
    bool m_ResetRequested;
    int32_t m_NotificationDepth;
    FMOD::DSP* m_MasterDSP;
    AudioEffectPluginRef* m_MasterDSPPlugin;
    dynamic_array<AudioEffectPluginRef*> m_EffectPlugins;
    FMOD_GUID m_PreferredDevice;
    FMOD_GUID m_CurrentDevice;
    bool m_EmulatedNoSound;
    bool m_IsRecording;
    unsigned int m_RecorderPluginHandle;
    FMOD_OUTPUTTYPE m_RecorderRestoreOutput;
    OutputRecorder* m_Recorder;
};

// The audio manager while one exists (the first made, until it is destroyed); null otherwise.
AudioManager* GetAudioManagerPtr();

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Volume);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    TRANSFER(m_SampleRate);
    TRANSFER(m_DSPBufferSize);
    TRANSFER(m_VirtualVoiceCount);
    TRANSFER(m_RealVoiceCount);
    TRANSFER(m_SpatializerPlugin);
    transfer.Align();
    TRANSFER(m_AmbisonicDecoderPlugin);
    transfer.Align();
    TRANSFER(m_DisableAudio);
    TRANSFER(m_VirtualizeEffects);
    transfer.Align();
    TRANSFER(m_RequestedDSPBufferSize);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            m_RequestedDSPBufferSize = m_DSPBufferSize;
    }
}
