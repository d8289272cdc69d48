#include "Modules/Audio/Public/AudioSource.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/AudioScriptingInvokers.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Modules/Audio/Public/AudioTypes.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(AudioBehaviour, 180, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(AudioBehaviour)
IMPLEMENT_REGISTER_CLASS(AudioSource, 82, .initialize = &AudioSource::InitializeClass, .cleanup = &AudioSource::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
// Stored values are not trusted: NaN takes the lower bound instead of passing every comparison.
float ClampStored(float value, float minimum, float maximum)
{
    return value >= minimum ? (value <= maximum ? value : maximum) : minimum;
}

const char* const kAudioSourceFile = "Modules/Audio/Public/AudioSource";
}

AudioBehaviour::~AudioBehaviour() = default;

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
    , m_RolloffCustomCurve(label)
    , m_PanLevelCustomCurve(label)
    , m_SpreadCustomCurve(label)
    , m_ReverbZoneMixCustomCurve(label)
    , m_HasLegacyData(false)
    , m_ExternalChannels(label)
    , m_GatheredChannels(label)
    , m_DryGroup(nullptr)
    , m_WetGroup(nullptr)
    , m_SpatializerDSP(nullptr)
    , m_SpatializerData(nullptr)
    , m_AmbisonicData(nullptr)
    , m_Cache()
    , m_IgnoreListenerPause(false)
    , m_IgnoreListenerVolume(false)
    , m_PausedByScript(true)
    , m_PlayOnAwakePending(false)
    , m_HasStartDelay(false)
    , m_HasEndDelay(false)
    , m_PauseStartClock(0)
    , m_ScheduledTime(0.0)
    , m_StartPosition(0)
    , m_IsVirtual(false)
    , m_SourceNode(this)
    , m_ScheduledNode(this)
{
    SetDefaultSettings(1.0f);
}

AudioSource::~AudioSource()
{
    while (!m_OneShots.IsEmpty())
    {
        OneShot* oneShot = m_OneShots.First()->GetData();
        oneShot->node.Unlink();
        KESTU_DELETE(oneShot, MemLabelIdentifier::Audio);
    }
    if (m_AmbisonicData != nullptr)
        KESTU_DELETE(m_AmbisonicData, MemLabelIdentifier::Audio);
}

void AudioSource::SetDefaultSettings(float spatialBlend)
{
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Spatialize = false;
    m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    const AnimationCurve::Keyframe rolloff[] = {AnimationCurve::Keyframe(0.0f, 1.0f), AnimationCurve::Keyframe(1.0f, 0.0f)};
    const AnimationCurve::Keyframe blend(0.0f, spatialBlend), spread(0.0f, 0.0f), reverbMix(0.0f, 1.0f);
    m_RolloffCustomCurve.SetKeys(rolloff, 2);
    m_PanLevelCustomCurve.SetKeys(&blend, 1);
    m_SpreadCustomCurve.SetKeys(&spread, 1);
    m_ReverbZoneMixCustomCurve.SetKeys(&reverbMix, 1);
    AnimationCurve* curves[] = {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve};
    for (AnimationCurve* curve : curves)
        curve->InvalidateCache();
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    SetDefaultSettings(0.0f);
    m_IgnoreListenerPause = false;
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    constexpr float kLargest = 3.402823466e38f;
    m_Volume = ClampStored(m_Volume, 0.0f, 1.0f);
    m_Pitch = ClampStored(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = ClampStored(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = ClampStored(m_MinDistance, 0.0f, kLargest);
    m_MaxDistance = ClampStored(m_MaxDistance, m_MinDistance + 1e-6f, kLargest);

    // An empty curve gets its default key; a single key is clamped into the curve's range.
    const struct
    {
        AnimationCurve* curve;
        float emptyValue;
        float maximum;
    } curves[] = {
        {&m_PanLevelCustomCurve, 0.0f, 1.0f},
        {&m_SpreadCustomCurve, 0.0f, 1.0f},
        {&m_ReverbZoneMixCustomCurve, 1.0f, 1.1f},
    };
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        const AnimationCurve::Keyframe rolloff[] = {AnimationCurve::Keyframe(0.0f, 1.0f), AnimationCurve::Keyframe(1.0f, 0.0f)};
        m_RolloffCustomCurve.SetKeys(rolloff, 2);
        m_RolloffCustomCurve.InvalidateCache();
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        m_RolloffCustomCurve.m_Curve[0].value = ClampStored(m_RolloffCustomCurve.m_Curve[0].value, 0.0f, 1.0f);
    for (const auto& entry : curves)
    {
        if (entry.curve->GetKeyCount() == 0)
        {
            const AnimationCurve::Keyframe key(0.0f, entry.emptyValue);
            entry.curve->SetKeys(&key, 1);
        }
        else if (entry.curve->GetKeyCount() == 1)
            entry.curve->m_Curve[0].value = ClampStored(entry.curve->m_Curve[0].value, 0.0f, entry.maximum);
        entry.curve->InvalidateCache();
    }
    m_RolloffCustomCurve.InvalidateCache();

    // Data of an older version: a clip that is not 3D plays as a 2D sound without reverb send.
    if (m_HasLegacyData && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        const AudioClip* clip = m_AudioClip;
        if (clip != nullptr && !clip->IsLegacy3D())
        {
            m_PanLevelCustomCurve.m_Curve[0].value = 0.0f;
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 1)
                m_ReverbZoneMixCustomCurve.m_Curve[0].value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            m_ReverbZoneMixCustomCurve.InvalidateCache();
        }
    }
}

void AudioSource::ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    const auto gain = [&](float distance) {
        const float denominator = (distance - 1.0f) * rolloffFactor + 1.0f;
        const float weight = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        return std::max(minVolume, std::min(maxVolume, volume * weight));
    };
    m_RolloffCustomCurve.RemoveKeys(0, m_RolloffCustomCurve.GetKeyCount());
    m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, gain(0.0f)));
    // The doubling distances are bounded by the key count a float maximum allows.
    for (float distance = 0.1f; distance < m_MaxDistance && distance < 3.0e38f; distance *= 2.0f)
    {
        AnimationCurve::Keyframe key(distance, gain(distance));
        key.inSlope = (gain(distance) - gain(0.9f * distance)) / (0.1f * distance);
        key.outSlope = (gain(1.1f * distance) - gain(distance)) / (0.1f * distance);
        m_RolloffCustomCurve.AddKey(key);
    }
    m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(m_MaxDistance, gain(m_MaxDistance)));
    m_RolloffCustomCurve.InvalidateCache();
}

Transform* AudioSource::GetTransformPtr() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
}

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddSource(*this);
    if (m_PlayOnAwake && IsWorldPlaying())
    {
        if (manager->GetCurrentListener() != nullptr)
        {
            m_PlayOnAwakePending = false;
            Play(0.0);
        }
        else
        {
            // No ears yet: the first update plays it; the sound gets ready meanwhile.
            m_PlayOnAwakePending = true;
            if (AudioClip* clip = m_AudioClip)
                clip->EnsureSound();
        }
    }
    if (m_ExternalChannels.empty())
        return;
    CreateChannelGroups();
    for (size_t i = 0; i < m_ExternalChannels.size();)
    {
        const SoundChannel& channel = m_ExternalChannels[i];
        if (!channel.IsValid())
        {
            m_ExternalChannels.erase(m_ExternalChannels.begin() + i);
            continue;
        }
        channel->setChannelGroup(m_DryGroup);
        ApplyParameterCache(channel);
        channel->setMute(m_Mute);
        ++i;
    }
    AttachEffectDSPs();
    ApplySettings();
    CopySpatializerData();
    CopyAmbisonicData();
}

void AudioSource::RemoveFromManager()
{
    Cleanup();
    MuteExternalChannels();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    m_SourceNode.Unlink();
    m_ScheduledNode.Unlink();
}

void AudioSource::Cleanup()
{
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(i);
            if (component.Is<MonoBehaviour>())
                if (AudioCustomFilter* filter = static_cast<MonoBehaviour&>(component).GetAudioCustomFilter())
                    filter->Cleanup();
        }
    ReleaseSpatializer();
    if (m_AmbisonicData != nullptr)
        KESTU_DELETE(m_AmbisonicData, MemLabelIdentifier::Audio);
    m_AmbisonicData = nullptr;
    if (m_DryGroup != nullptr)
        CheckFMODCall(m_DryGroup->release(), kAudioSourceFile, __LINE__, "m_dryGroup->release()");
    if (m_WetGroup != nullptr)
        CheckFMODCall(m_WetGroup->release(), kAudioSourceFile, __LINE__, "m_wetGroup->release()");
    m_DryGroup = nullptr;
    m_WetGroup = nullptr;
    m_GatheredChannels.clear();
    MuteExternalChannels();
    m_ExternalChannels.clear();
}

void AudioSource::CleanupBeforeDestroy()
{
    for (const SoundChannel& channel : m_ExternalChannels)
        if (channel.IsValid())
            channel->Stop();
    m_ExternalChannels.clear();
    ReleaseEffectDSPsIfIdle(false);
    AudioBehaviour::CleanupBeforeDestroy();
}

void AudioSource::PostLoad(int32_t mode)
{
    if (IsAddedToManager())
    {
        if ((mode & 0xD) != 0)
            if (const Transform* transform = GetTransformPtr())
                m_CachedPosition = transform->GetPosition();
        ApplySettings();
    }
    else if (GetTransformPtr() != nullptr)
        UpdateParameterCache();
    AudioBehaviour::PostLoad(mode);
}

int32_t AudioSource::GetOneShotCount() const
{
    int32_t count = 0;
    for (ListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End(); node = node->GetNext())
        ++count;
    return count;
}

void AudioSource::SetStartDelay(uint64_t startTime)
{
    m_HasStartDelay = SetDelay(FMOD_DELAYTYPE_DSPCLOCK_START, startTime) || m_HasStartDelay;
}

void AudioSource::SetEndDelay(uint64_t endTime)
{
    m_HasEndDelay = SetDelay(FMOD_DELAYTYPE_DSPCLOCK_END, endTime) || m_HasEndDelay;
}

bool AudioSource::SetDelay(FMOD_DELAYTYPE type, uint64_t clock)
{
    if (!m_MainChannel.IsValid())
        return false;
    m_MainChannel->setDelay(type, Kestu_HiWord(clock), Kestu_LoWord(clock));
    return true;
}

void AudioSource::ShiftScheduledDelays(uint64_t samples)
{
    if (!m_MainChannel.IsValid())
        return;
    const struct
    {
        bool set;
        FMOD_DELAYTYPE type;
    } delays[] = {{m_HasStartDelay, FMOD_DELAYTYPE_DSPCLOCK_START}, {m_HasEndDelay, FMOD_DELAYTYPE_DSPCLOCK_END}};
    for (const auto& delay : delays)
    {
        uint32_t hi = 0, lo = 0;
        if (!delay.set || m_MainChannel->getDelay(delay.type, &hi, &lo) != FMOD_OK)
            continue;
        SetDelay(delay.type, ((uint64_t(hi) << 32) | lo) + samples);
    }
}

void AudioSource::UpdatePauseState()
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const uint64_t now = manager->GetDSPClock();
    bool paused = true;
    if (manager->GetPlayerPaused())
    {
        if (m_PauseStartClock == 0)
            m_PauseStartClock = now;
    }
    else
    {
        const bool listenerPaused = manager->GetPause() && !m_IgnoreListenerPause;
        if (listenerPaused)
        {
            if (m_PauseStartClock == 0)
                m_PauseStartClock = now;
        }
        else if (m_PauseStartClock != 0)
        {
            if (m_HasStartDelay || m_HasEndDelay)
                ShiftScheduledDelays(now - m_PauseStartClock);
            m_PauseStartClock = 0;
        }
        paused = listenerPaused || m_PausedByScript;
    }
    if (SoundChannelInstance* main = m_MainChannel.GetInstance())
    {
        main->m_Paused = paused;
        main->UpdatePauseState();
    }
    for (ListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End(); node = node->GetNext())
        if (SoundChannelInstance* instance = node->GetData()->channel.GetInstance())
        {
            instance->m_Paused = paused;
            instance->UpdatePauseState();
        }
}

bool AudioSource::CheckPlayable()
{
    if (IsAddedToManager())
        return true;
    DebugStringToFile("Can not play a disabled audio source", kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
    return false;
}

void AudioSource::Play(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (!CheckPlayable())
        return;
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->IsAmbisonic() && m_Spatialize)
        DebugStringToFile("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and "
                          "SetSpatializerFloat script calls may not work as expected.",
            kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
    CreateChannelGroups();
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->EnsureSound();
    if (m_MainChannel.IsValid())
    {
        m_MainChannel->setChannelGroup(m_DryGroup);
        if (m_MainChannel->m_Paused)
        {
            // Queued and not started yet, or held by the listener pause: resume, keeping the
            // queued start time.
            ApplySettings();
            ApplyParameterCache(m_MainChannel);
            CopySpatializerData();
            CopyAmbisonicData();
            m_PausedByScript = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    if (clip != nullptr)
    {
        m_MainChannel = clip->CreateChannel(true, 0);
        if (!m_MainChannel.IsValid())
        {
            if (GetAudioScriptingClasses().audioSettingsInvokeOnAudioSourcePlay != nullptr)
                InvokeOnAudioSourcePlay(GetOrCreateScriptingWrapper(this));
            return;
        }
    }
    else
        PlayCustomFilter();
    if (m_MainChannel.IsValid())
    {
        // The group first, then the decoder on the channel, then the effects after them.
        m_MainChannel->setChannelGroup(m_DryGroup);
        if (clip != nullptr && clip->IsAmbisonic())
            SetupAmbisonicDecoder(m_MainChannel);
        AttachEffectDSPs();
        ApplySettings();
        ApplyParameterCache(m_MainChannel);
        CopySpatializerData();
        CopyAmbisonicData();
        m_PausedByScript = false;
        if (m_StartPosition != 0)
            m_MainChannel->SetPositionPCM(m_StartPosition);
        manager->ScheduleSource(*this, time);
    }
    if (GetAudioScriptingClasses().audioSettingsInvokeOnAudioSourcePlay != nullptr)
        InvokeOnAudioSourcePlay(GetOrCreateScriptingWrapper(this));
}

void AudioSource::SetScheduledEndTime(double time)
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || !HasLiveMainChannel())
        return;
    SetEndDelay(DoubleToUInt64Saturating(double(manager->GetOutputSampleRate()) * time) + manager->GetPausedSampleTotal());
}

float AudioSource::GetTime() const
{
    const AudioClip* clip = m_AudioClip;
    if (clip == nullptr || clip->GetFrequency() == 0 || !HasLiveMainChannel())
        return 0.0f;
    uint32_t position = m_StartPosition;
    if (m_MainChannel->GetPositionPCM(&position) != FMOD_OK)
        position = m_StartPosition;
    return float(position) / float(clip->GetFrequency());
}

int32_t AudioSource::GetTimeSamples() const
{
    uint32_t position = 0;
    if (!HasLiveMainChannel() || m_MainChannel->GetPositionPCM(&position) != FMOD_OK)
        return int32_t(m_StartPosition);
    return int32_t(position);
}

void AudioSource::SetTimeSamples(int32_t samples)
{
    m_StartPosition = uint32_t(samples);
    if (HasLiveMainChannel())
        m_MainChannel->SetPositionPCM(m_StartPosition);
}

bool AudioSource::IsPlaying() const
{
    if (m_ScheduledNode.IsInList() && !m_PausedByScript)
        return true;
    if (!m_OneShots.IsEmpty() && !m_PausedByScript)
        return true;
    if (!HasLiveMainChannel())
        return m_PlayOnAwakePending;
    if (m_MainChannel->m_Paused)
        return false;
    bool playing = false;
    if (m_MainChannel->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // Still waiting for its kit channel.
    return m_MainChannel->m_PendingNode.IsInList();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_PlayOnAwakePending = false;
    m_HasStartDelay = false;
    m_HasEndDelay = false;
    if (m_MainChannel.IsValid())
        m_MainChannel->Stop();
    m_MainChannel = SoundChannel();
    if (stopOneShots)
    {
        while (!m_OneShots.IsEmpty())
        {
            OneShot* oneShot = m_OneShots.First()->GetData();
            if (oneShot->channel.IsValid())
                oneShot->channel->Stop();
            oneShot->node.Unlink();
            KESTU_DELETE(oneShot, MemLabelIdentifier::Audio);
        }
    }
    if (m_CustomFilterInUse != nullptr)
    {
        if (FMOD::DSP* dsp = m_CustomFilterInUse->GetDSP())
            CheckFMODCall(dsp->remove(), kAudioSourceFile, __LINE__, "dsp->remove()");
        m_CustomFilterInUse->SetSourceUser(nullptr);
        m_CustomFilterInUse = nullptr;
    }
    ReleaseEffectDSPsIfIdle(false);
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (!CheckPlayable())
        return;
    if (clip.IsAmbisonic() && m_Spatialize)
        DebugStringToFile("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and "
                          "SetSpatializerFloat script calls will not work as expected.",
            kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
    CreateChannelGroups();
    if (clip.GetLoadState() == 0)
        clip.EnsureSound();
    const SoundChannel channel = clip.CreateChannel(true, 0);
    if (!channel.IsValid())
        return;
    channel->m_IsOneShot = true;
    channel->m_OneShotVolume = volumeScale;
    channel->SetLoop(false);
    if (clip.IsAmbisonic())
        SetupAmbisonicDecoder(channel);
    AttachEffectDSPs();
    channel->setChannelGroup(m_DryGroup);
    if (const Transform* transform = GetTransformPtr())
    {
        const Vector3f position = transform->GetPosition();
        const FMOD_VECTOR pos = {position.x, position.y, position.z}, still = {0.0f, 0.0f, 0.0f};
        channel->set3DAttributes(&pos, &still);
    }
    OneShot* oneShot = KESTU_NEW(OneShot, MemLabelIdentifier::Audio, channel);
    m_OneShots.PushBack(oneShot->node);
    ApplySettings();
    ApplyParameterCache(channel);
    CopySpatializerData();
    CopyAmbisonicData();
    if (AudioManager* owner = GetAudioManagerPtr())
        owner->AddSource(*this);
    m_PausedByScript = false;
    UpdatePauseState();
    if (GetAudioScriptingClasses().audioSettingsInvokeOnAudioSourcePlay != nullptr)
        InvokeOnAudioSourcePlay(GetOrCreateScriptingWrapper(this));
}

void AudioSource::SetClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop(false);
    m_AudioClip = clip;
}

void AudioSource::SetReverbZoneMix(float mix)
{
    const AnimationCurve::Keyframe level(0.0f, mix);
    m_ReverbZoneMixCustomCurve.SetKeys(&level, 1);
    m_ReverbZoneMixCustomCurve.InvalidateCache();
}

void AudioSource::AddExternalChannel(const SoundChannel& channel)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || !channel.IsValid())
        return;
    CreateChannelGroups();
    channel->setChannelGroup(m_DryGroup);
    AttachEffectDSPs();
    ApplySettings();
    ApplyParameterCache(channel);
    CopySpatializerData();
    CopyAmbisonicData();
    manager->AddSource(*this);
    m_ExternalChannels.push_back(channel);
}

void AudioSource::RemoveExternalChannel(const SoundChannel& channel)
{
    for (size_t i = 0; i < m_ExternalChannels.size();)
    {
        if (!m_ExternalChannels[i].IsValid() || m_ExternalChannels[i].GetInstance() == channel.GetInstance())
            m_ExternalChannels.erase(m_ExternalChannels.begin() + i);
        else
            ++i;
    }
    ReleaseEffectDSPsIfIdle(false);
}

void AudioSource::MuteExternalChannels()
{
    for (size_t i = 0; i < m_ExternalChannels.size();)
    {
        if (!m_ExternalChannels[i].IsValid())
        {
            m_ExternalChannels.erase(m_ExternalChannels.begin() + i);
            continue;
        }
        m_ExternalChannels[i]->setMute(true);
        ++i;
    }
    ReleaseEffectDSPsIfIdle(true);
}

void AudioSource::ReleaseEffectDSPsIfIdle(bool force)
{
    if (HasLiveMainChannel() || !m_OneShots.IsEmpty() || (!force && !m_ExternalChannels.empty()))
        return;
    dynamic_array<FMOD::DSP*> dsps(MemLabelIdentifier::TempAlloc);
    GetFilterDSPs(dsps, false);
    for (FMOD::DSP* dsp : dsps)
        CheckFMODCall(dsp->remove(), kAudioSourceFile, __LINE__, "dsp->remove()");
    m_ScheduledNode.Unlink();
}

void AudioSource::Update()
{
    if (m_PlayOnAwakePending)
    {
        m_PlayOnAwakePending = false;
        UpdateParameterCache();
        Play(0.0);
    }
    UpdateChannels();
}

void AudioSource::GatherChannels()
{
    m_GatheredChannels.clear();
    if (m_MainChannel.IsValid())
        m_GatheredChannels.push_back(m_MainChannel);
    else
    {
        m_HasStartDelay = false;
        m_HasEndDelay = false;
        m_ScheduledNode.Unlink();
    }
    for (ListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End();)
    {
        ListNode<OneShot>* next = node->GetNext();
        OneShot* oneShot = node->GetData();
        if (oneShot->channel.IsValid())
            m_GatheredChannels.push_back(oneShot->channel);
        else
        {
            oneShot->node.Unlink();
            KESTU_DELETE(oneShot, MemLabelIdentifier::Audio);
        }
        node = next;
    }
    for (const SoundChannel& channel : m_ExternalChannels)
        if (channel.IsValid())
            m_GatheredChannels.push_back(channel);
}

void AudioSource::UpdateChannels()
{
    if (!IsAddedToManager())
        return;
    GatherChannels();
    if (m_GatheredChannels.empty())
        return;
    UpdateParameterCache();
    bool allVirtual = true;
    for (const SoundChannel& channel : m_GatheredChannels)
        allVirtual = ApplyParameterCache(channel) && allVirtual;
    const AudioManager* manager = GetAudioManagerPtr();
    allVirtual = allVirtual && manager != nullptr && manager->GetVirtualizeEffects();
    if (allVirtual != m_IsVirtual)
    {
        SetEffectDSPsActive(!allVirtual);
        m_IsVirtual = allVirtual;
    }
    CopySpatializerData();
    CopyAmbisonicData();
}

// ---- Routing and parameters.

void AudioSource::CreateChannelGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_DryGroup == nullptr)
        CheckFMODCall(system->createChannelGroup("ASrcDryGroup", &m_DryGroup), kAudioSourceFile, __LINE__,
            "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (m_WetGroup == nullptr)
        CheckFMODCall(system->createChannelGroup("ASrcWetGroup", &m_WetGroup), kAudioSourceFile, __LINE__,
            "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && !manager->GetSpatializerPluginSetting().empty())
    {
        if (AudioEffectPluginRef* plugin = manager->FindSpatializerPlugin())
        {
            m_SpatializerDSP = AudioEffectPlugin::CreateDSP(*plugin, system, nullptr, nullptr, nullptr, &m_SpatializerData);
            if (m_SpatializerDSP != nullptr)
                AttachEffectDSPs();
            else
            {
                m_SpatializerData = nullptr;
                DebugStringToFile("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure that the "
                                  "selected spatializer is compatible with the target.",
                    kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
            }
        }
        else
            DebugStringToFile("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, but "
                              "the associated plugin was not found or initialized properly. Please make sure that the selected spatializer is compatible "
                              "with the target.",
                kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
    }
    ApplyRouting();
    // The mixer this source plays into (and those after it) wakes up.
    if (AudioMixerGroup* group = ResolveAudioMixerGroup(m_OutputAudioMixerGroup))
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->ResumeProcessing();
}

void AudioSource::SetOutputAudioMixerGroup(const PPtr<Object>& group)
{
    if (m_OutputAudioMixerGroup.GetInstanceID() == group.GetInstanceID())
        return;
    m_OutputAudioMixerGroup = group;
    ApplyRouting();
}

void AudioSource::ApplyRouting()
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    FMOD::ChannelGroup* output = m_BypassListenerEffects
        ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume())
        : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume());
    // A source with an output mixer group plays into that group's channel group.
    if (AudioMixerGroup* group = ResolveAudioMixerGroup(m_OutputAudioMixerGroup))
        if (AudioMixer* mixer = group->GetAudioMixer())
            if (FMOD::ChannelGroup* mixerGroup = mixer->GetGroupChannelGroup(group->GetGroupID()))
                output = mixerGroup;
    if (output == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    CheckFMODCall(m_DryGroup->getParentGroup(&parent), kAudioSourceFile, __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
    if (m_BypassEffects)
    {
        if (parent != output)
            CheckFMODCall(output->addGroup(m_DryGroup), kAudioSourceFile, __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else if (parent != m_WetGroup)
        CheckFMODCall(m_WetGroup->addGroup(m_DryGroup), kAudioSourceFile, __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    parent = nullptr;
    CheckFMODCall(m_WetGroup->getParentGroup(&parent), kAudioSourceFile, __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != output)
        CheckFMODCall(output->addGroup(m_WetGroup), kAudioSourceFile, __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    // The spatializer follows the effects or sits on the dry group, as the bypass now says.
    AttachEffectDSPs();
}

void AudioSource::ApplySettings()
{
    ApplyRouting();
    m_DopplerLevel = ClampStored(m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_MinDistance = m_MinDistance < 0.0f ? 0.0f : std::min(m_MinDistance, m_MaxDistance);
    m_MaxDistance = std::max(m_MinDistance, m_MaxDistance);
    m_Pan2D = ClampStored(m_Pan2D, -1.0f, 1.0f);
    m_Volume = ClampStored(m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    SetSpatialize(m_Spatialize);
    UpdateParameterCache();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
        CreateChannelGroups();
}

void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP == nullptr)
        return;
    CheckFMODCall(m_SpatializerDSP->release(), kAudioSourceFile, __LINE__, "m_SpatializerDSP->release()");
    m_SpatializerDSP = nullptr;
}

void AudioSource::SetEffectDSPsActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        CheckFMODCall(m_SpatializerDSP->setActive(active), kAudioSourceFile, __LINE__, "m_SpatializerDSP->setActive(active)");
}

float AudioSource::AttenuationOf(FMOD::DSP* dsp, void* callback, float distance, float attenuation)
{
    AudioEffectState* state = callback != nullptr ? GetAudioEffectState(dsp) : nullptr;
    if (state == nullptr)
        return attenuation;
    float replaced = attenuation;
    return reinterpret_cast<AudioEffectDistanceAttenuationCallback>(callback)(state, distance, attenuation, &replaced) == 0 ? replaced : attenuation;
}

namespace
{
void CopyMatrices(AudioSpatialParameters& spatial, const AudioSource::ParameterCache& cache)
{
    std::memcpy(spatial.listenerMatrix, cache.listenerMatrix.GetPtr(), sizeof(spatial.listenerMatrix));
    std::memcpy(spatial.sourceMatrix, cache.sourceMatrix.GetPtr(), sizeof(spatial.sourceMatrix));
}

void CopyLevels(AudioSpatialParameters& spatial, const AudioSource::ParameterCache& cache)
{
    spatial.spatialBlend = cache.spatialBlend;
    spatial.spread = cache.spread;
    spatial.stereoPan = cache.stereoPan;
    spatial.reverbZoneMix = cache.reverbZoneMix;
}
}

void AudioSource::CopySpatializerData()
{
    if (m_SpatializerData != nullptr)
        CopyMatrices(m_SpatializerData->spatial, m_Cache);
}

void AudioSource::CopyAmbisonicData()
{
    if (m_AmbisonicData == nullptr)
        return;
    CopyMatrices(m_AmbisonicData->spatial, m_Cache);
    m_AmbisonicData->speakerCount = m_Cache.speakerCount;
}

void AudioSource::SetupAmbisonicDecoder(const SoundChannel& channel)
{
    if (m_AmbisonicData == nullptr)
        m_AmbisonicData = KESTU_NEW(AudioAmbisonicData, MemLabelIdentifier::Audio, MemLabelIdentifier::Audio);
    AudioManager* manager = GetAudioManagerPtr();
    AudioEffectPluginRef* decoder = manager != nullptr ? manager->FindAmbisonicDecoderPlugin() : nullptr;
    dynamic_array<float>& values = m_AmbisonicData->parameters;
    if (decoder != nullptr && decoder->plugin != nullptr && values.size() != decoder->plugin->GetDefinition().parameterCount)
        values.resize_initialized(decoder->plugin->GetDefinition().parameterCount, std::numeric_limits<float>::infinity());
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr || instance->m_AmbisonicDSP != nullptr)
        return;
    FMOD::DSP* dsp = instance->AttachAmbisonicDecoder(kAudioEffectIsAmbisonicDecoder, m_AmbisonicData);
    if (dsp == nullptr)
    {
        DebugStringToFile("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make sure an "
                          "ambisonic decoder is selected in the audio settings.",
            kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (std::isfinite(values[i]))
            CheckFMODCall(dsp->setParameter(int(i), values[i]), kAudioSourceFile, __LINE__, "dsp->setParameter(i, value)");
        else
            CheckFMODCall(dsp->getParameter(int(i), &values[i], nullptr, 0), kAudioSourceFile, __LINE__, "dsp->getParameter(i, &value, NULL, 0)");
    }
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isnan(pitch))
    {
        DebugStringToFile("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    if (std::isinf(pitch))
    {
        DebugStringToFile("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    const AudioClip* clip = m_AudioClip;
    if (pitch < 0.0f && clip != nullptr && clip->GetLoadType() != 0 && clip->GetCompressionFormat() != 0)
    {
        DebugStringToFile("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which are stored in "
                          "an uncompressed format or will be decompressed at load time.",
            kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    const auto apply = [pitch](const SoundChannel& channel) {
        if (SoundChannelInstance* instance = channel.GetInstance())
        {
            instance->m_Pitch = pitch;
            instance->UpdatePitch();
        }
    };
    apply(m_MainChannel);
    for (ListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End(); node = node->GetNext())
        apply(node->GetData()->channel);
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_MainChannel.IsValid())
        m_MainChannel->SetLoop(loop);
    for (ListNode<OneShot>* node = m_OneShots.First(); node != m_OneShots.End(); node = node->GetNext())
        if (node->GetData()->channel.IsValid())
            node->GetData()->channel->SetLoop(false);
}

namespace
{
// A curve at distance / max when it has more than one key and max is positive, else its first
// key; an empty curve reads fallback.
float EvaluateByDistance(AnimationCurve& curve, float distance, float maxDistance, float fallback)
{
    if (curve.GetKeyCount() == 0)
        return fallback;
    if (curve.GetKeyCount() > 1 && maxDistance > 0.0f)
        return curve.Evaluate(distance / maxDistance);
    return curve.m_Curve[0].value;
}

int32_t SpeakerCount(const AudioManager* manager)
{
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_STEREO;
    if (manager == nullptr || manager->GetFMODSystem() == nullptr || manager->GetFMODSystem()->getSpeakerMode(&mode) != FMOD_OK)
        return 2;
    switch (mode)
    {
        case FMOD_SPEAKERMODE_MONO: return 1;
        case FMOD_SPEAKERMODE_STEREO: return 2;
        case FMOD_SPEAKERMODE_QUAD: return 4;
        case FMOD_SPEAKERMODE_SURROUND: return 5;
        case FMOD_SPEAKERMODE_5POINT1: return 6;
        case FMOD_SPEAKERMODE_7POINT1: return 8;
        default: return 2;
    }
}
}

float AudioSource::ComputeRolloff(float distance)
{
    const float minimum = m_MinDistance, maximum = m_MaxDistance;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
        {
            const AudioManager* manager = GetAudioManagerPtr();
            const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
            if (distance > minimum && scale != 1.0f)
                distance = minimum + scale * (distance - minimum);
            gain = minimum / std::max(distance, 1e-6f);
            break;
        }
        case kRolloffLinear:
            gain = maximum - minimum <= 0.0f ? 1.0f : (maximum - distance) / (maximum - minimum);
            break;
        case kRolloffCustom:
            if (maximum <= 0.0f)
                return 1.0f;
            gain = m_RolloffCustomCurve.Evaluate(distance / maximum);
            break;
        default:
            return 1.0f;
    }
    return ClampStored(gain, 0.0f, 1.0f);
}

void AudioSource::UpdateParameterCache()
{
    const AudioManager* manager = GetAudioManagerPtr();
    const AudioListener* listener = manager != nullptr ? manager->GetCurrentListener() : nullptr;
    ParameterCache& cache = m_Cache;
    const Transform* transform = GetTransformPtr();
    cache.position = transform != nullptr ? transform->GetPosition() : Vector3f();
    cache.velocity = AudioVelocity(cache.position, m_CachedPosition);
    m_CachedPosition = cache.position;
    if (listener != nullptr)
    {
        cache.relativePosition = cache.position - listener->GetPosition();
        cache.relativeVelocity = cache.velocity - listener->GetVelocity();
        cache.distance = Magnitude(cache.relativePosition);
    }
    else
    {
        cache.relativePosition = Vector3f(0.0f, 0.0f, 1.0f);
        cache.relativeVelocity = Vector3f();
        cache.distance = 0.0f;
    }

    cache.spatialBlend = ClampStored(EvaluateByDistance(m_PanLevelCustomCurve, cache.distance, m_MaxDistance, 0.0f), 0.0f, 1.0f);
    const float spread = std::min(EvaluateByDistance(m_SpreadCustomCurve, cache.distance, m_MaxDistance, 0.0f), 1.0f) * 360.0f;
    cache.spread = spread >= 0.0f ? spread : 0.0f;
    cache.stereoPan = ClampStored(m_Pan2D, -1.0f, 1.0f);
    cache.minDistance = m_MinDistance;
    cache.maxDistance = m_MaxDistance;

    cache.reverbZoneMix =
        m_BypassReverbZones ? 0.0f : ClampStored(EvaluateByDistance(m_ReverbZoneMixCustomCurve, cache.distance, m_MaxDistance, 1.0f), 0.0f, 1.1f);
    const float mix = cache.reverbZoneMix;
    cache.reverbRoom = mix > 1.0f ? int32_t((mix - 1.0f) * 10000.0f) : mix > 0.0f ? int32_t(2000.0f * std::log10(mix)) : -10000;

    cache.dopplerPitch = 1.0f;
    if (m_DopplerLevel > 0.0f && cache.spatialBlend > 0.0f)
    {
        const float length = Magnitude(cache.relativePosition);
        const float along = length > 0.0f && cache.distance > 0.0f ? Dot(cache.relativeVelocity, cache.relativePosition) / length : 0.0f;
        const float factor = manager != nullptr ? manager->GetDopplerFactor() : 1.0f;
        const float k = std::max((340.0f - factor * m_DopplerLevel * along) / 340.0f, 1e-6f);
        cache.dopplerPitch = 1.0f - cache.spatialBlend + cache.spatialBlend * k;
        if (!std::isfinite(cache.dopplerPitch))
            cache.dopplerPitch = 1.0f;
    }
    cache.dopplerLevel = m_DopplerLevel;

    if (transform != nullptr)
        cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    else
        cache.sourceMatrix.SetIdentity();
    cache.listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : cache.sourceMatrix;
    cache.speakerCount = SpeakerCount(manager);
    cache.distanceAttenuation = ComputeRolloff(cache.distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
        cache.distanceAttenuation = AttenuationOf(m_SpatializerDSP, m_SpatializerData->spatial.distanceAttenuationCallback, cache.distance, cache.distanceAttenuation);
    cache.volume = m_Volume;
    float audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // How much of the attenuation the spatializer leaves to the source: all of it when the
        // plugin applies it itself, else through the volume or the spatializer's input.
        const float gain = (cache.distanceAttenuation - 1.0f) * m_SpatializerData->spatial.spatialBlend + 1.0f;
        const AudioEffectState* state = GetAudioEffectState(m_SpatializerDSP);
        const bool appliesAttenuation = state != nullptr && (state->plugin->GetDefinition().flags & kAudioEffectAppliesDistanceAttenuation) != 0;
        float inputGain = 1.0f;
        if (appliesAttenuation)
            audibility = gain;
        else if (!m_SpatializePostEffects || m_BypassEffects)
            cache.volume *= gain;
        else
            inputGain = audibility = gain;
        FMOD::DSPConnection* connection = nullptr;
        if (CheckFMODCall(m_SpatializerDSP->getInput(0, nullptr, &connection), kAudioSourceFile, __LINE__, "dsp->getInput(0, NULL, &dspCon)") &&
            connection != nullptr)
            CheckFMODCall(connection->setMix(inputGain), kAudioSourceFile, __LINE__, "dspCon->setMix(gain)");
    }
    if (m_DryGroup != nullptr)
        CheckFMODCall(m_DryGroup->setAudibilityFactor(audibility), kAudioSourceFile, __LINE__, "m_dryGroup->setAudibilityFactor(audibilityFactor)");
    cache.mute = m_Mute;
    cache.priority = m_Priority;
}

bool AudioSource::ApplyParameterCache(const SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return true;
    const ParameterCache& cache = m_Cache;
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const bool decoded = instance->m_AmbisonicDSP != nullptr && m_AmbisonicData != nullptr;
    // A spatializer or a decoder attenuates by distance itself. The instance reports the kit's
    // failures of each call.
    instance->m_DistanceVolume = spatialized || decoded ? 1.0f : cache.distanceAttenuation * cache.spatialBlend + (1.0f - cache.spatialBlend);
    instance->UpdateVolume();
    if (decoded)
    {
        const float attenuation =
            AttenuationOf(instance->m_AmbisonicDSP, m_AmbisonicData->spatial.distanceAttenuationCallback, cache.distance, cache.distanceAttenuation);
        instance->m_AmbisonicVolume = (attenuation - 1.0f) * cache.spatialBlend + 1.0f;
    }
    const FMOD_VECTOR pos = {cache.position.x, cache.position.y, cache.position.z};
    const FMOD_VECTOR vel = {cache.velocity.x, cache.velocity.y, cache.velocity.z};
    instance->set3DAttributes(&pos, &vel);
    if (m_SpatializerDSP != nullptr || instance->m_AmbisonicDSP != nullptr)
    {
        instance->set3DPanLevel(0.0f);
        instance->setPan(0.0f);
    }
    else
    {
        instance->set3DPanLevel(cache.spatialBlend);
        instance->set3DSpread(cache.spread);
        instance->setPan(cache.stereoPan);
    }
    if (m_SpatializerData != nullptr)
    {
        CopyLevels(m_SpatializerData->spatial, cache);
        m_SpatializerData->minDistance = cache.minDistance;
        m_SpatializerData->maxDistance = cache.maxDistance;
    }
    if (m_AmbisonicData != nullptr)
        CopyLevels(m_AmbisonicData->spatial, cache);
    instance->set3DMinMaxDistance(cache.minDistance, cache.maxDistance);
    // With a spatializer or a decoder the reverb send is theirs (the mix is in their data).
    FMOD_REVERB_CHANNELPROPERTIES properties = {};
    instance->getReverbProperties(&properties);
    properties.Room = m_SpatializerData != nullptr || m_AmbisonicData != nullptr ? -10000 : cache.reverbRoom;
    instance->setReverbProperties(&properties);
    instance->m_DopplerPitch = cache.dopplerPitch;
    instance->UpdatePitch();
    instance->m_Volume = decoded ? cache.volume * instance->m_AmbisonicVolume : cache.volume;
    if (decoded)
        m_AmbisonicData->sourceVolume = cache.mute ? 0.0f : cache.volume;
    instance->UpdateVolume();
    instance->setMute(cache.mute);
    instance->setPriority(cache.priority);
    bool isVirtual = false;
    instance->isVirtual(&isVirtual);
    return isVirtual;
}

// ---- Script filters.

namespace
{
void OnSourceDidAddComponent(Object* receiver, int32_t, MessageData*)
{
    AudioSource& source = *static_cast<AudioSource*>(receiver);
    if (source.IsAddedToManager())
        source.AttachEffectDSPs();
}
}

void AudioSource::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioSource>(), kOnDidAddComponent, &OnSourceDidAddComponent, kOnDidAddComponent.parameterType);
}

bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& dsps, bool create)
{
    dsps.clear();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        FMOD::DSP* dsp = create ? behaviour.GetOrCreateCustomFilterDSP() : behaviour.GetCustomFilterDSP();
        if (dsp != nullptr)
            dsps.push_back(dsp);
    }
    return !dsps.empty();
}

void AudioSource::AttachEffectDSPs()
{
    if (m_WetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(MemLabelIdentifier::TempAlloc);
    GetFilterDSPs(dsps, true);
    FMOD::DSP* played = m_CustomFilterInUse != nullptr ? m_CustomFilterInUse->GetDSP() : nullptr;
    for (FMOD::DSP* dsp : dsps)
    {
        if (dsp == played)
            continue;
        CheckFMODCall(dsp->remove(), kAudioSourceFile, __LINE__, "dsp->remove()");
        CheckFMODCall(m_WetGroup->addDSP(dsp, nullptr), kAudioSourceFile, __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP != nullptr)
    {
        CheckFMODCall(m_SpatializerDSP->remove(), kAudioSourceFile, __LINE__, "m_SpatializerDSP->remove()");
        if (m_SpatializePostEffects && !m_BypassEffects)
            CheckFMODCall(m_WetGroup->addDSP(m_SpatializerDSP, nullptr), kAudioSourceFile, __LINE__, "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
        else if (m_DryGroup != nullptr)
            CheckFMODCall(m_DryGroup->addDSP(m_SpatializerDSP, nullptr), kAudioSourceFile, __LINE__, "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
    }
    SetEffectDSPsActive(!m_IsVirtual);
}

void AudioSource::PlayCustomFilter()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr || gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        FMOD::DSP* dsp = behaviour.GetOrCreateCustomFilterDSP();
        if (dsp == nullptr)
            continue;
        AudioCustomFilter* filter = behaviour.GetAudioCustomFilter();
        if (filter == nullptr)
            return;
        m_CustomFilterInUse = filter;
        filter->SetSourceUser(this);
        CheckFMODCall(dsp->remove(), kAudioSourceFile, __LINE__, "dsp->remove()");
        FMOD::System* system = manager->GetFMODSystem();
        FMOD::Channel* channel = nullptr;
        const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel);
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            DebugStringToFile("Ran out of virtual channels. Sound will not be played.", kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
            return;
        }
        if (result != FMOD_OK)
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Sound could not be played. FMOD Error: %s", FMODErrorText(result));
            return;
        }
        CheckFMODCall(channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL), kAudioSourceFile, __LINE__, "channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL)");
        int rate = 0;
        if (CheckFMODCall(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), kAudioSourceFile, __LINE__,
                "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)"))
            CheckFMODCall(channel->setFrequency(float(rate)), kAudioSourceFile, __LINE__, "channel->setFrequency(samplerate)");
        m_MainChannel = SoundChannel::Create(SoundHandle(), true);
        if (m_MainChannel.IsValid())
            m_MainChannel->SetFMODChannel(channel);
        return;
    }
}
