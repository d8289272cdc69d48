#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(SampleClip, 271);
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_REGISTER_CLASS(AudioClip, 83);
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
constexpr FMOD_MODE kHardwareBase = FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL; // 0x32
constexpr FMOD_MODE kSoftwareBase = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL; // 0x52
// Background loading cannot apply to tracker modules.
const char kTrackerBackgroundError[] =
    "At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip "
    "such that it is loaded when the scene is initialized.";
}

// ---- SampleClip

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Frequency(0)
    , m_Channels(0)
    , m_BitsPerSample(0)
    , m_IsTrackerFormat(false)
    , m_Ambisonic(false)
    , m_Length(0.0f)
    , m_LoadType(kDecompressOnLoad)
    , m_SubsoundIndex(0)
    , m_PreloadAudioData(true)
    , m_LoadInBackground(false)
    , m_Legacy3D(false)
    , m_CompressionFormat(0)
    , m_WeakData(KESTU_NEW(WeakPtr<SampleClip>::SharedData, MemLabelIdentifier::Audio, this, MemLabelIdentifier::Audio))
{
}

SampleClip::~SampleClip()
{
    m_WeakData->ClearTarget();
    m_WeakData->Release();
    m_WeakData = nullptr;
}

void SampleClip::CleanupBeforeDestroy()
{
    m_WeakData->ClearTarget();
    NamedObject::CleanupBeforeDestroy();
}

bool SampleClip::IsAudioRunning()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled();
}

int32_t SampleClip::GetLoadState() const
{
    const AudioManager* manager = GetAudioManagerPtr();
    if ((manager != nullptr && manager->IsAudioDisabled()) || !m_Sound.IsValid())
        return SoundHandle::kLoadStateNone;
    return m_Sound->GetLoadState();
}

bool SampleClip::EnsureSound()
{
    if (IsAudioRunning())
        RequestSound();
    return true;
}

void SampleClip::RequestSound()
{
    SoundManager* sounds = IsAudioRunning() ? GetSoundManager() : nullptr;
    if (sounds == nullptr || m_Resource.m_Source.empty())
        return;
    m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, CalculateMode(), CalculateFlags(), this, false);
}

void SampleClip::ReleaseSoundIfCurrent(const SoundHandle& sound)
{
    if (m_Sound.IsValid() && m_Sound == sound)
        m_Sound.Release();
}

FMOD_MODE SampleClip::CalculateMode() const
{
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? kHardwareBase : kSoftwareBase;
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            DebugStringToFileFormat(kLogModeError, AudioClip::kSourceFile, __LINE__, GetInstanceID(), "%s", kTrackerBackgroundError);
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    int32_t loadType = m_LoadType;
    if (m_Channels <= 2 && loadType == kStreaming && m_Length < 0.5f)
        loadType = kCompressedInMemory;
    else if (m_Channels >= 3 && loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    switch (loadType)
    {
    case kDecompressOnLoad: mode |= FMOD_CREATESAMPLE; break;
    case kCompressedInMemory: mode |= FMOD_CREATECOMPRESSEDSAMPLE; break;
    case kStreaming: mode |= FMOD_CREATESTREAM; break;
    default: break;
    }
    return mode;
}

uint32_t SampleClip::CalculateFlags() const
{
    const FMOD_MODE mode = CalculateMode();
    uint32_t flags = 0;
    if ((mode & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory))
        flags |= SoundHandle::kOnePlaybackPerInstance;
    return flags;
}

uint32_t SampleClip::GetSampleCount() const
{
    // Serialized values: a negative or NaN length counts no samples.
    return FloatToUInt32Saturating(m_Length * float(m_Frequency) + 0.5f);
}

void SampleClip::SetFormat(int32_t frequency, int32_t channels, float lengthSeconds)
{
    m_Frequency = frequency;
    m_Channels = channels;
    m_Length = lengthSeconds;
}

void SampleClip::SetLoading(int32_t loadType, bool preload, bool loadInBackground)
{
    m_LoadType = loadType;
    m_PreloadAudioData = preload;
    m_LoadInBackground = loadInBackground;
}

// ---- AudioClip

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode), m_PendingInstance(nullptr)
{
}

AudioClip::~AudioClip()
{
    // A sound opened on the loading thread and never integrated: nobody else knows it.
    if (m_PendingInstance != nullptr)
        KESTU_DELETE(m_PendingInstance, MemLabelIdentifier::Audio);
    FreeDownload();
}

void AudioClip::CleanupBeforeDestroy()
{
    CleanupSound();
    ReleaseDownloadStream();
    SampleClip::CleanupBeforeDestroy();
}

void AudioClip::PostLoadThreaded()
{
    SampleClip::PostLoadThreaded();
    if (!IsAudioRunning() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty() || m_PendingInstance != nullptr)
        return;
    const uint32_t size = uint32_t(m_Resource.m_Size > 0xFFFFFFFFu ? 0xFFFFFFFFu : m_Resource.m_Size);
    const uint32_t offset = uint32_t(m_Resource.m_Offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : m_Resource.m_Offset);
    CreateSoundInstance(&m_PendingInstance, m_Resource.m_Source.c_str(), CalculateMode(), this, size, offset);
}

void AudioClip::PostLoad(int32_t mode)
{
    SampleClip::PostLoad(mode);
    SoundManager* sounds = IsAudioRunning() ? GetSoundManager() : nullptr;
    if (sounds == nullptr)
        return;
    if ((mode & 2) != 0)
    {
        if (m_PendingInstance == nullptr)
            return; // the sound is requested at the first play
        m_Sound = sounds->IntegrateFMODSound(m_PendingInstance, m_Resource, CalculateFlags(), m_SubsoundIndex, SoundHandle::kLoadStateBackground);
        m_PendingInstance = nullptr;
    }
    else if (m_PreloadAudioData && m_LoadType != kStreaming)
        ReloadSound();
}

bool AudioClip::ReloadSound()
{
    if (!IsAudioRunning())
        return false;
    CleanupSound();
    if (m_Download != nullptr)
        m_Sound = CreateDownloadSound();
    else
        RequestSound();
    return m_Sound.IsValid();
}

void AudioClip::CleanupSound()
{
    SoundManager* sounds = IsAudioRunning() ? GetSoundManager() : nullptr;
    if (sounds == nullptr)
        return;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        sounds->UnloadClip(this);
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!IsAudioRunning())
        return SoundChannel();
    if (!m_Sound.IsValid())
        RequestSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
        CheckFMODCall(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kestu_HiWord(startTime), Kestu_LoWord(startTime)), kSourceFile, __LINE__,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kestu_HiWord(startTime), Kestu_LoWord(startTime))");
    return channel;
}
