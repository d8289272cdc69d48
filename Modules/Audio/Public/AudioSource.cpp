#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace
{
const char* const kAudioSourceFile = "Modules/Audio/Public/AudioSource";

uint32_t HiWord(uint64_t value)
{
    return uint32_t(value >> 32);
}

uint32_t LoWord(uint64_t value)
{
    return uint32_t(value);
}
}

AudioSource::AudioSource()
    : m_MainChannel(nullptr)
    , m_IgnoreListenerPause(false)
    , m_PausedByScript(false)
    , m_HasStartDelay(false)
    , m_HasEndDelay(false)
    , m_PauseStartClock(0)
    , m_ScheduledTime(0.0)
    , m_SourceNode(this)
    , m_ScheduledNode(this)
{
}

AudioSource::~AudioSource() = default;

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
    CheckFMODCall(m_MainChannel->setDelay(type, HiWord(clock), LoWord(clock)), kAudioSourceFile, __LINE__,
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
