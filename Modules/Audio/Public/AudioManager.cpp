// The audio manager's start-up and shut-down, its output and device handling and the callbacks it
// gives the kit. The clock and the updates are in AudioManagerClock.cpp, the settings in
// AudioManagerSettings.cpp.
#include "Modules/Audio/Public/AudioManager.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/FormatString.h"

IMPLEMENT_REGISTER_CLASS(AudioManager, 11);
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

namespace
{
AudioManager* s_AudioManager = nullptr;
const char* const kFile = AudioManager::kSourceFile;

// The kit debug level the engine asks for.
constexpr FMOD_DEBUGLEVEL kConfiguredDebugLevel = 0x09000000;
// The default groups, in the order they are made.
const char* const kGroupNames[] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
// Stream and mixer thread stacks, at byte offsets 116 and 124 of the advanced settings.
constexpr uint32_t kStreamThreadStackSize = 131072;
constexpr uint32_t kMixerThreadStackSize = 1048576;
constexpr unsigned int kStreamBufferBytes = 64000;
constexpr FMOD_SPEAKERMODE kStereo = FMOD_SPEAKERMODE_STEREO;
constexpr int32_t kSpeakerModeKeptAsSet = 7;

// The extra driver data of the device's own output: the audio session's category and two
// switches from the player settings.
struct __attribute__((packed)) DriverExtraData
{
    uint32_t category;
    uint8_t forceSpeakersWhenRecording;
    uint8_t mixWithOthers;
};

DriverExtraData MakeDriverExtraData()
{
    DriverExtraData data = {1, 0, 1};
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        data.category = settings->prepareIOSForRecording ? 4u : settings->muteOtherAudioSources ? 2u : 1u;
        data.forceSpeakersWhenRecording = settings->forceIOSSpeakersWhenRecording ? 1 : 0;
        data.mixWithOthers = settings->muteOtherAudioSources ? 0 : 1;
    }
    return data;
}

MemLabelId LabelOfKitMemory(FMOD_MEMORY_TYPE type)
{
    switch (type & 0xFFFFu)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE: return MemLabelIdentifier::FMODStream;
    case FMOD_MEMORY_SAMPLEDATA: return MemLabelIdentifier::FMODSample;
    case FMOD_MEMORY_DSP_BUFFER: return MemLabelIdentifier::FMODExtraDSP;
    default: return MemLabelIdentifier::FMOD;
    }
}

bool IsZeroGuid(const FMOD_GUID& guid)
{
    static const FMOD_GUID kZero = {};
    return std::memcmp(&guid, &kZero, sizeof(FMOD_GUID)) == 0;
}

bool SameGuid(const FMOD_GUID& a, const FMOD_GUID& b)
{
    return std::memcmp(&a, &b, sizeof(FMOD_GUID)) == 0;
}

// The master DSP: passes its input on and moves the effect plugins' clock on by every block.
int32_t MasterDSPProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    static_cast<AudioEffectHostClock*>(state->effectData)->dspTick.fetch_add(length, std::memory_order_relaxed);
    const int32_t channels = std::min(inChannels, outChannels);
    if (channels > 0)
        std::memcpy(outBuffer, inBuffer, size_t(length) * size_t(channels) * sizeof(float));
    return 0;
}

AudioEffectDefinition MakeMasterDSPDefinition()
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::memcpy(definition.name, "MasterDSP", sizeof("MasterDSP"));
    definition.process = &MasterDSPProcess;
    return definition;
}

// The output recorder "KestuAudioRenderer": one device; its init keeps the output's state,
// rate and channel count and asks for float samples.
struct RecorderOutput
{
    FMOD_OUTPUT_STATE* state = nullptr;
    int rate = 0;
    int channels = 0;
} s_RecorderOutput;

FMOD_RESULT RecorderDriverCount(FMOD_OUTPUT_STATE*, int* count)
{
    *count = 1;
    return FMOD_OK;
}

FMOD_RESULT RecorderDriverName(FMOD_OUTPUT_STATE*, int, char* name, int length)
{
    if (name != nullptr && length > 0)
        snprintf(name, size_t(length), "%s", "KestuAudioRenderer");
    return FMOD_OK;
}

FMOD_RESULT RecorderInit(FMOD_OUTPUT_STATE* state, int, FMOD_INITFLAGS, int* rate, int channels, FMOD_SOUND_FORMAT* format, int, int, void*)
{
    s_RecorderOutput.state = state;
    s_RecorderOutput.rate = rate != nullptr ? *rate : 0;
    s_RecorderOutput.channels = channels;
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}

FMOD_OUTPUT_DESCRIPTION s_RecorderDescription = {
    FMOD_OUTPUT_PLUGIN_VERSION, "KestuAudioRenderer", &RecorderDriverCount, &RecorderDriverName, &RecorderInit, nullptr, nullptr, nullptr, nullptr};
}

// What the recorder switch needs: the plugin's handle.
struct AudioManager::OutputRecorder
{
    unsigned int pluginHandle;
};

const char* FMODErrorText(FMOD_RESULT result)
{
    return result >= 0 && result <= 95 ? FMOD_ErrorString(result) : "Unknown error.";
}

bool CheckFMODCall(FMOD_RESULT result, const char* file, int32_t line, const char* callText)
{
    if (result == FMOD_OK)
        return true;
    DebugStringToFileFormat(kLogModeError, file, line, 0, "%s(%d) : Error executing %s (%s)", file, line, callText, FMODErrorText(result));
    return false;
}

AudioManager* GetAudioManagerPtr()
{
    return s_AudioManager;
}

SoundManager* GetSoundManager()
{
    CheckSoundMainThread("SoundManager *GetSoundManager()");
    return s_AudioManager != nullptr ? s_AudioManager->GetSoundManager() : nullptr;
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Volume(1.0f)
    , m_RolloffScale(1.0f)
    , m_DopplerFactor(1.0f)
    , m_DefaultSpeakerMode(kStereo)
    , m_SampleRate(0)
    , m_DSPBufferSize(0)
    , m_VirtualVoiceCount(512)
    , m_RealVoiceCount(32)
    , m_SpatializerPlugin(label)
    , m_AmbisonicDecoderPlugin(label)
    , m_DisableAudio(false)
    , m_VirtualizeEffects(true)
    , m_RequestedDSPBufferSize(0)
    , m_AppliedVolume(1.0f)
    , m_ListenerPaused(false)
    , m_PlayerPaused(false)
    , m_DeviceSwitchDeferred(false)
    , m_DeferredDevice()
    , m_FMODSystem(nullptr)
    , m_ChannelGroup_FMODMaster(nullptr)
    , m_ChannelGroup_FX_IgnoreVolume(nullptr)
    , m_ChannelGroup_FX_UseVolume(nullptr)
    , m_ChannelGroup_NoFX_IgnoreVolume(nullptr)
    , m_ChannelGroup_NoFX_UseVolume(nullptr)
    , m_DriverCaps(FMOD_CAPS_NONE)
    , m_DriverSpeakerMode(kStereo)
    , m_RequestedDSPBufferSizeInForce(0)
    , m_CachedSpatializerName(label)
    , m_CachedAmbisonicDecoderName(label)
    , m_ActiveConfiguration{kStereo, 0, 0, 32, 512}
    , m_LastErrorString(label)
    , m_LastError(FMOD_OK)
    , m_PausedSamples(0)
    , m_PauseStartClock(0)
    , m_DefaultDSPBufferLength(0)
    , m_SoundManager(nullptr)
    , m_ConfigurationChanged(false)
    , m_DeviceChanged(false)
    , m_ResetRequested(false)
    , m_NotificationDepth(0)
    , m_MasterDSP(nullptr)
    , m_MasterDSPPlugin(nullptr)
    , m_EffectPlugins(MemLabelIdentifier::Audio)
    , m_PreferredDevice()
    , m_CurrentDevice()
    , m_EmulatedNoSound(false)
    , m_IsRecording(false)
    , m_RecorderPluginHandle(0)
    , m_RecorderRestoreOutput(kAutomaticOutput)
    , m_Recorder(nullptr)
{
    InitializeAudioSpatializerData(m_DefaultSpatializerData);
    if (s_AudioManager == nullptr)
        s_AudioManager = this;
}

AudioManager::~AudioManager()
{
    if (m_ScriptBuffers != nullptr)
    {
        m_ScriptBuffers->Release();
        KESTU_DELETE(m_ScriptBuffers, MemLabelIdentifier::Audio);
    }
    if (s_AudioManager == this)
        s_AudioManager = nullptr;
}

bool AudioManager::ReportFMODError(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorString.assign(FMODErrorText(result));
    m_LastError = result;
    DebugStringToFileFormat(kLogModeError, kFile, __LINE__, GetInstanceID(), "%s: \"%s\" (%d)", message, m_LastErrorString.c_str(), int(result));
    return false;
}

bool AudioManager::InitFMOD(FMOD_OUTPUTTYPE outputType)
{
    if (m_DisableAudio)
        return false;
    FMOD_DEBUGLEVEL level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != kConfiguredDebugLevel && FMOD::Debug_SetLevel(kConfiguredDebugLevel) == FMOD_ERR_UNSUPPORTED)
        ErrorString("This version of FMOD does not support debug output. Please rebuild Kestu with the Debug (-D postfixed) version of the FMOD libraries, "
                    "or turn off the FMOD logging switches.");

    if (m_FMODSystem == nullptr)
    {
        FMOD::Memory_Initialize(nullptr, 0, &FMODAlloc, &FMODRealloc, &FMODFree, FMOD_MEMORY_ALL);
        if (!ReportFMODError(FMOD::System_Create(&m_FMODSystem), "FMOD failed to create System object ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        CheckFMODCall(m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, nullptr, nullptr, -1), kFile, __LINE__,
            "m_FMODSystem->setFileSystem(FMODFileOpen, FMODFileClose, FMODFileRead, FMODFileSeek, NULL, NULL, -1)");
    }
    unsigned int version = 0;
    CheckFMODCall(m_FMODSystem->getVersion(&version), kFile, __LINE__, "m_FMODSystem->getVersion(&version)");

    if (!ReportFMODError(m_FMODSystem->registerOutput(&s_RecorderDescription, &m_RecorderPluginHandle), "FMOD failed to register internal output recorder ... "))
        return false;
    if (m_Recorder == nullptr && m_RecorderPluginHandle != 0)
        m_Recorder = KESTU_NEW(OutputRecorder, MemLabelIdentifier::Audio, OutputRecorder{m_RecorderPluginHandle});
    if (!ReportFMODError(m_Recorder != nullptr ? FMOD_OK : FMOD_ERR_INTERNAL, "FMOD failed to create internal output recorder ... "))
        return false;
    if (!ReportFMODError(m_FMODSystem->setStreamBufferSize(kStreamBufferBytes, FMOD_TIMEUNIT_RAWBYTES), "FMOD failed to set stream buffer size ... "))
        return false;
    if (!ReportFMODError(m_FMODSystem->setCallback(&OnFMODSystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!ReportFMODError(m_FMODSystem->set3DRolloffCallback(&Rolloff3DCallback), "FMOD failed to setup 3D rolloffs ... "))
        return false;

    if (!SelectOutputAndFormat(false, outputType) && !SelectOutputAndFormat(true, outputType))
    {
        if (!SelectOutputAndFormat(false, kNoSoundOutput))
        {
            ErrorString("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction");
            CloseFMOD();
            m_FMODSystem->release();
            m_FMODSystem = nullptr;
            m_DisableAudio = true;
            return false;
        }
        if (IsInteractiveSession())
        {
            PrintConsole("FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio drivers and/or "
                         "hardware for malfunction.\n");
            m_EmulatedNoSound = true;
        }
        else
            PrintConsole("FMOD initialized on nosound output\n");
    }

    if (!ReportFMODError(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup master channel groups ... "))
        return false;

    AudioEffectHostClock& host = GetAudioEffectHostClock();
    int rate = 0;
    unsigned int blockLength = 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_FMODSystem->getDSPBufferSize(&blockLength, nullptr);
    m_FMODSystem->getDSPClock(&hi, &lo);
    host.sampleRate.store(uint32_t(rate), std::memory_order_relaxed);
    host.dspBufferSize.store(blockLength, std::memory_order_relaxed);
    host.dspTick.store((uint64_t(hi) << 32) | lo, std::memory_order_relaxed);

    if (m_MasterDSPPlugin == nullptr)
        m_MasterDSPPlugin = KESTU_NEW(AudioEffectPluginRef, MemLabelIdentifier::Audio, MakeMasterDSPDefinition());
    m_MasterDSP = AudioEffectPlugin::CreateDSP(*m_MasterDSPPlugin, m_FMODSystem, &host, nullptr, nullptr, nullptr);
    if (m_MasterDSP != nullptr)
        CheckFMODCall(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr), kFile, __LINE__, "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");

    if (!CreateChannelGroups())
        return false;
    RerouteReverbDSP();

    m_ActiveConfiguration.speakerMode = m_DefaultSpeakerMode;
    m_ActiveConfiguration.sampleRate = m_SampleRate;
    m_ActiveConfiguration.dspBufferSize = m_DSPBufferSize;
    m_ActiveConfiguration.numVirtualVoices = m_VirtualVoiceCount;
    m_ActiveConfiguration.numRealVoices = m_RealVoiceCount;
    m_SoundManager = KESTU_NEW(SoundManager, MemLabelIdentifier::Audio, m_FMODSystem);
    // A restarted kit may mix wider blocks: the filter array follows.
    if (m_ScriptBuffers != nullptr)
        m_ScriptBuffers->Init();
    return true;
}

AudioScriptBuffers* AudioManager::GetScriptBuffers()
{
    if (m_ScriptBuffers == nullptr)
    {
        m_ScriptBuffers = KESTU_NEW(AudioScriptBuffers, MemLabelIdentifier::Audio);
        m_ScriptBuffers->Init();
    }
    return m_ScriptBuffers;
}

bool AudioManager::CreateChannelGroups()
{
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_NoFX_UseVolume};
    FMOD_RESULT result = FMOD_OK;
    for (size_t i = 0; i < 4 && result == FMOD_OK; ++i)
        result = m_FMODSystem->createChannelGroup(kGroupNames[i], groups[i]);
    if (result == FMOD_OK)
        result = m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume);
    return ReportFMODError(result, "FMOD failed to setup channel groups ... ");
}

bool AudioManager::SetSoftwareFormat(int32_t rate, FMOD_SOUND_FORMAT format, FMOD_DSP_RESAMPLER resampler)
{
    return m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler) == FMOD_OK;
}

bool AudioManager::SelectOutputAndFormat(bool forceDriverRate, FMOD_OUTPUTTYPE outputType)
{
    CheckConsistency();
    const FMOD_RESULT output = m_FMODSystem->setOutput(outputType);
    if (output != FMOD_OK)
        return ReportFMODError(output, FormatString("FMOD was unable to select requested output: %d", int(outputType)).c_str());
    int driverCount = 0;
    if (!ReportFMODError(m_FMODSystem->getNumDrivers(&driverCount), "FMOD failed to get number of drivers ... "))
        return false;
    if (driverCount == 0)
        return false;
    int driver = 0;
    if (!ReportFMODError(m_FMODSystem->getDriver(&driver), "FMOD failed to get driver the current driver ... "))
        return false;
    int driverRate = 0;
    FMOD_SPEAKERMODE driverSpeakerMode = kStereo;
    if (!ReportFMODError(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, &driverRate, &driverSpeakerMode), "FMOD failed to get driver capabilities ... "))
        return false;
    m_DriverSpeakerMode = driverSpeakerMode;

    m_ActiveConfiguration.sampleRate = m_SampleRate;
    m_DSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveConfiguration.dspBufferSize = m_RequestedDSPBufferSize;
    m_RequestedDSPBufferSizeInForce = m_RequestedDSPBufferSize;
    int32_t speakerMode = m_DefaultSpeakerMode;
    if (m_DriverSpeakerMode < speakerMode && speakerMode != kSpeakerModeKeptAsSet)
        speakerMode = m_DriverSpeakerMode;
    m_ActiveConfiguration.speakerMode = speakerMode;
    m_ActiveConfiguration.numVirtualVoices = m_VirtualVoiceCount;
    m_ActiveConfiguration.numRealVoices = m_RealVoiceCount;
    DriverExtraData extraDriverData = MakeDriverExtraData();

    if (m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE(speakerMode)) != FMOD_OK)
    {
        WarningStringMsg("FMOD could not set speaker mode to the one specified in the project settings (%d). Falling back to stereo.", m_DefaultSpeakerMode);
        if (!ReportFMODError(m_FMODSystem->setSpeakerMode(kStereo), "FMOD failed to set speaker mode ... "))
            return false;
    }

    unsigned int blockLength = 0;
    int blockCount = 0;
    if (!ReportFMODError(m_FMODSystem->getDSPBufferSize(&blockLength, &blockCount), "FMOD failed to get number of DSP buffers"))
        return false;
    if (m_DefaultDSPBufferLength == 0)
        m_DefaultDSPBufferLength = int32_t(blockLength);
    const unsigned int requested = unsigned(m_RequestedDSPBufferSize != 0 ? m_RequestedDSPBufferSize : m_DefaultDSPBufferLength);
    if (!ReportFMODError(m_FMODSystem->setDSPBufferSize(requested, blockCount), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int currentRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!ReportFMODError(m_FMODSystem->getSoftwareFormat(&currentRate, &format, nullptr, nullptr, &resampler, nullptr), "FMOD failed to get software format ... "))
        return false;
    bool rateSet = false;
    if (!forceDriverRate)
    {
        if (m_SampleRate != 0)
        {
            rateSet = SetSoftwareFormat(m_SampleRate, format, resampler);
            if (!rateSet)
                WarningStringMsg("FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d", m_SampleRate, currentRate);
        }
        if (!rateSet)
        {
            rateSet = SetSoftwareFormat(currentRate, format, resampler);
            if (!rateSet)
                WarningStringMsg("FMOD failed to set the software format to the previously acquired software sample rate %d, trying device driver's system output rate %d",
                    currentRate, driverRate);
        }
    }
    if (!rateSet)
    {
        WarningStringMsg("Forced to initialize FMOD to to the device driver's system output rate %d, this may impact performance and/or give inconsistent "
                         "experiences compared to selected sample rate %d",
            driverRate, m_SampleRate != 0 ? m_SampleRate : currentRate);
        if (!ReportFMODError(m_FMODSystem->setSoftwareFormat(driverRate, format, 0, 8, resampler), "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }

    if (!ReportFMODError(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    FMOD_ADVANCEDSETTINGS advanced;
    std::memset(&advanced, 0, sizeof(advanced));
    advanced.cbsize = int(sizeof(advanced));
    std::memcpy(reinterpret_cast<uint8_t*>(&advanced) + 116, &kStreamThreadStackSize, sizeof(uint32_t));
    std::memcpy(reinterpret_cast<uint8_t*>(&advanced) + 124, &kMixerThreadStackSize, sizeof(uint32_t));
    if (m_FMODSystem->setAdvancedSettings(&advanced) != FMOD_OK)
        PrintConsole("Audio: Failed to set FMOD advanced settings.\n");
    if (!ReportFMODError(m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &extraDriverData), "FMOD failed to initialize the output device."))
        return false;
    unsigned int realLength = 0;
    if (m_FMODSystem->getDSPBufferSize(&realLength, nullptr) == FMOD_OK)
        m_DSPBufferSize = int32_t(realLength);
    return true;
}

void AudioManager::RerouteReverbDSP()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    m_FMODSystem->update();
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    if (!CheckFMODCall(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster), kFile, __LINE__, "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)") || dspMaster == nullptr)
        return;
    if (!CheckFMODCall(dspMaster->getOutput(0, &dspMasterParent, nullptr), kFile, __LINE__, "dspMaster->getOutput(0, &dspMasterParent, NULL)") || dspMasterParent == nullptr)
        return;
    if (!CheckFMODCall(dspMaster->getInput(0, &dspTarget, nullptr), kFile, __LINE__, "dspMaster->getInput(0, &dspTarget, NULL)") || dspTarget == nullptr)
        return;
    if (!CheckFMODCall(dspTarget->getInput(0, &dspTarget, nullptr), kFile, __LINE__, "dspTarget->getInput(0, &dspTarget, NULL)") || dspTarget == nullptr)
        return;
    int numInputs = 0;
    if (!CheckFMODCall(dspMasterParent->getNumInputs(&numInputs), kFile, __LINE__, "dspMasterParent->getNumInputs(&numInputs)"))
        return;
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (!CheckFMODCall(dspMasterParent->getInput(n, &dspToBeRerouted, nullptr), kFile, __LINE__, "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)") ||
            dspToBeRerouted == nullptr)
            return;
        char namebuf[256] = {};
        if (!CheckFMODCall(dspToBeRerouted->getInfo(namebuf, nullptr, nullptr, nullptr, nullptr), kFile, __LINE__, "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)"))
            return;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        CheckFMODCall(dspToBeRerouted->disconnectAll(false, true), kFile, __LINE__, "dspToBeRerouted->disconnectAll(false, true)");
        CheckFMODCall(dspTarget->addInput(dspToBeRerouted, nullptr), kFile, __LINE__, "dspTarget->addInput(dspToBeRerouted, NULL)");
    }
}

void AudioManager::ReleaseChannelGroups()
{
    struct Group
    {
        FMOD::ChannelGroup** group;
        const char* callText;
    };
    const Group groups[] = {
        {&m_ChannelGroup_FX_IgnoreVolume, "m_ChannelGroup_FX_IgnoreVolume->release()"},
        {&m_ChannelGroup_NoFX_IgnoreVolume, "m_ChannelGroup_NoFX_IgnoreVolume->release()"},
        {&m_ChannelGroup_FX_UseVolume, "m_ChannelGroup_FX_UseVolume->release()"},
        {&m_ChannelGroup_NoFX_UseVolume, "m_ChannelGroup_NoFX_UseVolume->release()"},
    };
    for (const Group& group : groups)
    {
        if (*group.group != nullptr)
            CheckFMODCall((*group.group)->release(), kFile, __LINE__, group.callText);
        *group.group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        CheckFMODCall(m_MasterDSP->release(), kFile, __LINE__, "m_MasterDSP->release()");
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
}

void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    if (m_IsRecording)
        StopRecording();
    KESTU_DELETE(m_Recorder, MemLabelIdentifier::Audio);
    m_Recorder = nullptr;
    for (ListNode<AudioSource>* node = m_Sources.First(); node != m_Sources.End(); node = node->GetNext())
        node->GetData()->Cleanup();
    for (ListNode<AudioListener>* node = m_Listeners.First(); node != m_Listeners.End(); node = node->GetNext())
        node->GetData()->ReleaseFilterDSPs();
    // Mixers build their graphs again on their next use.
    for (ListNode<AudioMixer>* node = m_Mixers.First(); node != m_Mixers.End(); node = node->GetNext())
        node->GetData()->ReleaseRuntime();
    for (ListNode<AudioPlayableOutput>* node = m_PlayableOutputs.First(); node != m_PlayableOutputs.End(); node = node->GetNext())
        AudioPlayableOutput::ReleaseResources(*node->GetData());
    ReleaseChannelGroups();

    AudioSampleProviderChannel::ReleaseAll();

    // Clips give their sounds up while the sound manager can still destroy them.
    if (m_SoundManager != nullptr)
    {
        dynamic_array<Object*, 0> clips(MemLabelIdentifier::TempAlloc);
        Object::FindAllDerivedObjects(TypeOf<AudioClip>(), clips, false);
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->CleanupSound();
    }
    KESTU_DELETE(m_SoundManager, MemLabelIdentifier::Audio);
    m_SoundManager = nullptr;
    CheckFMODCall(m_FMODSystem->close(), kFile, __LINE__, "m_FMODSystem->close()");
}

void AudioManager::ReloadFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD(kAutomaticOutput);
    m_ConfigurationChanged = true;
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::PostLoad(int32_t mode)
{
    Super::PostLoad(mode);
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD(kAutomaticOutput);
        m_ListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    const AudioConfiguration& active = m_ActiveConfiguration;
    if (active.sampleRate != m_SampleRate || active.dspBufferSize != m_DSPBufferSize || active.speakerMode != m_DefaultSpeakerMode ||
        active.numVirtualVoices != m_VirtualVoiceCount || active.numRealVoices != m_RealVoiceCount || m_RequestedDSPBufferSize != m_RequestedDSPBufferSizeInForce)
    {
        ReloadFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        CheckFMODCall(m_ChannelGroup_FX_UseVolume->setVolume(m_AppliedVolume), kFile, __LINE__, "m_ChannelGroup_FX_UseVolume->setVolume(m_Volume)");
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        CheckFMODCall(m_ChannelGroup_NoFX_UseVolume->setVolume(m_AppliedVolume), kFile, __LINE__, "m_ChannelGroup_NoFX_UseVolume->setVolume(m_Volume)");
    CheckFMODCall(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale), kFile, __LINE__, "m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale)");
}

void AudioManager::CleanupBeforeDestroy()
{
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    while (!m_Sources.IsEmpty())
        m_Sources.First()->Unlink();
    while (!m_ScheduledSources.IsEmpty())
        m_ScheduledSources.First()->Unlink();
    while (!m_Mixers.IsEmpty())
        m_Mixers.First()->Unlink();
    while (!m_PlayableOutputs.IsEmpty())
        m_PlayableOutputs.First()->Unlink();
    for (AudioEffectPluginRef* plugin : m_EffectPlugins)
        KESTU_DELETE(plugin, MemLabelIdentifier::Audio);
    m_EffectPlugins.free_storage();
    KESTU_DELETE(m_MasterDSPPlugin, MemLabelIdentifier::Audio);
    m_MasterDSPPlugin = nullptr;
    Super::CleanupBeforeDestroy();
}

int32_t AudioManager::GetNumDrivers()
{
    int count = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getNumDrivers(&count) != FMOD_OK)
        return 0;
    return count;
}

void AudioManager::SetPreferredOutputDevice(const FMOD_GUID* device)
{
    m_PreferredDevice = device != nullptr ? *device : FMOD_GUID{};
}

bool AudioManager::SelectOutputDevice(const FMOD_GUID* device)
{
    if (m_IsRecording)
    {
        m_DeviceSwitchDeferred = true;
        m_DeferredDevice = device != nullptr ? *device : FMOD_GUID{};
        return true;
    }
    if (m_FMODSystem == nullptr)
        return false;
    if (device == nullptr || IsZeroGuid(*device))
    {
        m_CurrentDevice = FMOD_GUID{};
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    const FMOD_GUID requested = *device;
    int driverCount = 0;
    int current = -1;
    if (m_FMODSystem->getNumDrivers(&driverCount) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64] = {};
    FMOD_GUID guid = {};
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &guid) == FMOD_OK && SameGuid(guid, requested))
        return true;
    for (int i = 0; i < driverCount; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &guid) != FMOD_OK || !SameGuid(guid, requested))
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
        {
            m_ConfigurationChanged = true;
            m_DeviceChanged = true;
            m_CurrentDevice = requested;
            return true;
        }
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

bool AudioManager::StopRecording()
{
    if (!m_IsRecording)
    {
        ErrorString("Error: AudioRender.Stop() called while system was not recording.");
        return false;
    }
    ReportFMODError(m_FMODSystem->setOutput(m_RecorderRestoreOutput), "FMOD failed to switch back to normal output ... ");
    m_IsRecording = false;
    ApplyDeferredDeviceSwitch();
    return true;
}

void AudioManager::ApplyDeferredDeviceSwitch()
{
    if (!m_DeviceSwitchDeferred)
        return;
    m_DeviceSwitchDeferred = false;
    const FMOD_GUID device = m_DeferredDevice;
    if (SelectOutputDevice(&device))
    {
        m_ConfigurationChanged = true;
        m_DeviceChanged = true;
    }
    else
    {
        WarningString("Default audio device was changed while the system was recording, but the audio system failed to initialize it. Attempting to reset sound system.");
        m_ResetRequested = true;
    }
}

void* AudioManager::FMODAlloc(unsigned int size, FMOD_MEMORY_TYPE type)
{
    return AllocateMemoryWithOptions(size, 16, LabelOfKitMemory(type), AllocateOptionMayFail, __FILE__, __LINE__);
}

void* AudioManager::FMODRealloc(void* pointer, unsigned int size, FMOD_MEMORY_TYPE type)
{
    return ReallocateMemory(pointer, size, 16, LabelOfKitMemory(type), AllocateOptionMayFail, __FILE__, __LINE__);
}

void AudioManager::FMODFree(void* pointer, FMOD_MEMORY_TYPE type)
{
    FreeMemory(pointer, LabelOfKitMemory(type));
}

FMOD_RESULT AudioManager::FMODFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    void* memory = AllocateMemoryWithOptions(sizeof(FileAccessor), alignof(FileAccessor), MemLabelIdentifier::Audio, AllocateOptionMayFail, __FILE__, __LINE__);
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    FileAccessor* file = new (memory) FileAccessor();
    const basic_string path = PathToAbsolute(name != nullptr ? name : "");
    if (!file->Open(path.c_str(), kFileRead, 0))
    {
        KESTU_DELETE(file, MemLabelIdentifier::Audio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    const uint64_t length = file->GetFileLength();
    *fileSize = length > UINT_MAX ? UINT_MAX : unsigned(length);
    *handle = file;
    return FMOD_OK;
}

FMOD_RESULT AudioManager::FMODFileClose(void* handle, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return FMOD_ERR_FILE_BAD;
    const bool closed = file->Close();
    KESTU_DELETE(file, MemLabelIdentifier::Audio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioManager::FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t actual = 0;
    if (!file->Read(size, buffer, &actual))
        return FMOD_ERR_FILE_BAD;
    *bytesRead = unsigned(actual);
    return actual < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioManager::FMODFileSeek(void* handle, unsigned int position, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return FMOD_ERR_INTERNAL;
    return file->Seek(int64_t(position), kFileOriginBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

float AudioManager::Rolloff3DCallback(FMOD_CHANNEL*, float)
{
    return 1.0f;
}

FMOD_RESULT AudioManager::OnFMODSystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE kind, void*, void* data2)
{
    constexpr int kParameterCheck = 7;
    if (int(kind) == kParameterCheck)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    if (kind != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    int driverCount = 0;
    const FMOD_RESULT result = system->getNumDrivers(&driverCount);
    if (result != FMOD_OK)
        return result;
    AudioManager* manager = GetAudioManagerPtr();
    if (driverCount == 0 || manager == nullptr)
        return FMOD_OK;
    const FMOD_GUID current = manager->m_CurrentDevice;
    if (manager->SelectOutputDevice(&current))
    {
        manager->m_ConfigurationChanged = true;
        manager->m_DeviceChanged = true;
    }
    else
    {
        WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
        manager->m_ResetRequested = true;
    }
    return FMOD_OK;
}
