#include "Modules/Audio/Public/AudioSource.h"
#include <algorithm>
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/AudioScriptingInvokers.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioTypes.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AudioBehaviour, 180, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(AudioBehaviour)
IMPLEMENT_REGISTER_CLASS(AudioSource, 82);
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
    , m_MainChannel(nullptr)
    , m_IgnoreListenerPause(false)
    , m_PausedByScript(false)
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

AudioSource::~AudioSource() = default;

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

void AudioSource::AddToManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddSource(*this);
}

void AudioSource::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
}

bool AudioSource::HasLiveMainChannel() const
{
    bool paused = false;
    return m_MainChannel != nullptr && m_MainChannel->getPaused(&paused) == FMOD_OK;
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
    if (m_MainChannel == nullptr)
        return false;
    CheckFMODCall(m_MainChannel->setDelay(type, Kestu_HiWord(clock), Kestu_LoWord(clock)), kAudioSourceFile, __LINE__,
        type == FMOD_DELAYTYPE_DSPCLOCK_START ? "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kestu_HiWord(startTime), Kestu_LoWord(startTime))"
                                              : "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Kestu_HiWord(endTime), Kestu_LoWord(endTime))");
    return true;
}

void AudioSource::ShiftScheduledDelays(uint64_t samples)
{
    if (m_MainChannel == nullptr)
        return;
    const struct
    {
        bool set;
        FMOD_DELAYTYPE type;
    } delays[] = {{m_HasStartDelay, FMOD_DELAYTYPE_DSPCLOCK_START}, {m_HasEndDelay, FMOD_DELAYTYPE_DSPCLOCK_END}};
    for (const auto& delay : delays)
    {
        unsigned int hi = 0, lo = 0;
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
    if (m_MainChannel != nullptr)
        m_MainChannel->setPaused(paused);
}

void AudioSource::Play(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (!IsAddedToManager())
    {
        DebugStringToFile("Can not play a disabled audio source", kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    manager->ScheduleSource(*this, time);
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
    unsigned int position = 0;
    if (m_MainChannel->getPosition(&position, FMOD_TIMEUNIT_PCM) != FMOD_OK)
        return 0.0f;
    return float(position) / float(clip->GetFrequency());
}

int32_t AudioSource::GetTimeSamples() const
{
    unsigned int position = 0;
    if (!HasLiveMainChannel() || m_MainChannel->getPosition(&position, FMOD_TIMEUNIT_PCM) != FMOD_OK)
        return int32_t(m_StartPosition);
    return int32_t(position);
}

void AudioSource::SetTimeSamples(int32_t samples)
{
    m_StartPosition = uint32_t(samples);
    if (HasLiveMainChannel())
        CheckFMODCall(m_MainChannel->setPosition(m_StartPosition, FMOD_TIMEUNIT_PCM), kAudioSourceFile, __LINE__,
            "channel->setPosition(position, FMOD_TIMEUNIT_PCM)");
}

bool AudioSource::IsPlaying() const
{
    if (m_ScheduledNode.IsInList())
        return true;
    bool playing = false;
    return HasLiveMainChannel() && m_MainChannel->isPlaying(&playing) == FMOD_OK && playing;
}

void AudioSource::Stop()
{
    m_ScheduledNode.Unlink();
    if (m_MainChannel != nullptr)
        m_MainChannel->stop();
    m_MainChannel = nullptr;
    m_HasStartDelay = false;
    m_HasEndDelay = false;
    m_IsVirtual = false;
}

void AudioSource::PlayOneShot(AudioClip&, float)
{
}

void AudioSource::SetReverbZoneMix(float mix)
{
    const AnimationCurve::Keyframe level(0.0f, mix);
    m_ReverbZoneMixCustomCurve.SetKeys(&level, 1);
    m_ReverbZoneMixCustomCurve.InvalidateCache();
}
