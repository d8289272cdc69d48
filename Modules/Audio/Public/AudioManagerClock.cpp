// The audio clock and its pauses, scheduled starts, the per-frame and per-fixed-step updates and
// the configuration-changed notification.
#include <algorithm>
#include <cmath>
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/AudioScriptingInvokers.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
// Without scripts (no scripting manager, or an assembly without the method) the slots are null:
// skipped quietly rather than reported every frame.
void CallOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (GetAudioScriptingClasses().audioSettingsInvokeOnAudioConfigurationChanged != nullptr)
        InvokeOnAudioConfigurationChanged(deviceWasChanged);
}

void CallOnAudioManagerUpdate()
{
    if (GetAudioScriptingClasses().audioSettingsInvokeOnAudioManagerUpdate != nullptr)
        InvokeOnAudioManagerUpdate();
}

AudioScriptEntryPoints s_ScriptEntryPoints = {&CallOnAudioConfigurationChanged, &CallOnAudioManagerUpdate};

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
}

AudioScriptEntryPoints& GetAudioScriptEntryPoints()
{
    return s_ScriptEntryPoints;
}

void ResetAudioScriptEntryPoints()
{
    s_ScriptEntryPoints = {&CallOnAudioConfigurationChanged, &CallOnAudioManagerUpdate};
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rate <= 0)
        return 0.0;
    const uint64_t samples = (m_ListenerPaused || m_PlayerPaused ? m_PauseStartClock : GetDSPClock()) - m_PausedSamples;
    return double(samples) / double(rate);
}

int32_t AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != FMOD_OK)
        return 0;
    return rate;
}

int32_t AudioManager::GetDSPBufferSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    if (!CheckFMODCall(m_FMODSystem->getDSPBufferSize(&blockSize, nullptr), AudioManager::kSourceFile, __LINE__, "m_FMODSystem->getDSPBufferSize(&blockSize, NULL)"))
        return 0;
    return int32_t(blockSize);
}

void AudioManager::SetPause(bool paused)
{
    if (paused == m_ListenerPaused)
        return;
    m_ListenerPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPaused(bool paused)
{
    if (paused == m_PlayerPaused)
        return;
    // A non-real-time output mixes only when the system updates, and no frame runs while the
    // application is paused: the mix is brought up to the present before the pause changes, so
    // that the blocks before it are mixed as they were and the pause's own span paused.
    if (m_FMODSystem != nullptr)
        m_FMODSystem->update();
    m_PlayerPaused = paused;
    if (!paused && m_FMODSystem != nullptr && m_EmulatedNoSound)
    {
        // The devices may have come back while the player was away: one more try.
        ReloadFMOD();
        m_EmulatedNoSound = false;
    }
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if (m_ListenerPaused || m_PlayerPaused)
    {
        if (m_PauseStartClock == 0)
            m_PauseStartClock = now;
    }
    else if (m_PauseStartClock != 0)
    {
        m_PausedSamples += now - m_PauseStartClock;
        m_PauseStartClock = 0;
    }
    for (ListNode<AudioSource>* node = m_Sources.First(); node != m_Sources.End(); node = node->GetNext())
        node->GetData()->UpdatePauseState();
}

void AudioManager::AddSource(AudioSource& source)
{
    m_Sources.PushBack(source.GetSourceNode());
}

void AudioManager::RemoveSource(AudioSource& source)
{
    source.GetSourceNode().Unlink();
    source.GetScheduledNode().Unlink();
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    m_Mixers.PushBack(mixer.GetMixerNode());
}

void AudioManager::AddPlayableOutput(AudioPlayableOutput& output)
{
    m_PlayableOutputs.PushBack(output.GetManagerNode());
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.PushBack(listener.GetListenerNode());
}

void AudioManager::RemoveListener(AudioListener& listener)
{
    listener.GetListenerNode().Unlink();
}

AudioListener* AudioManager::GetCurrentListener() const
{
    AudioListener* current = nullptr;
    for (ListNode<AudioListener>* node = m_Listeners.First(); node != m_Listeners.End(); node = node->GetNext())
        current = node->GetData();
    return current;
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up)
{
    if (m_FMODSystem == nullptr)
        return;
    const FMOD_VECTOR pos = {position.x, position.y, position.z}, vel = {velocity.x, velocity.y, velocity.z};
    const FMOD_VECTOR fwd = {forward.x, forward.y, forward.z}, upward = {up.x, up.y, up.z};
    CheckFMODCall(m_FMODSystem->set3DListenerAttributes(0, &pos, &vel, &fwd, &upward), kSourceFile, __LINE__,
        "m_FMODSystem->set3DListenerAttributes(0, &pos, &vel, &forward, &up)");
}

Vector3f AudioVelocity(const Vector3f& position, const Vector3f& lastPosition)
{
    const TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    if (!std::isfinite(inverseDelta))
        return Vector3f();
    const Vector3f velocity = (position - lastPosition) * inverseDelta;
    return std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z) ? velocity : Vector3f();
}

void AudioManager::ScheduleSource(AudioSource& source, double time)
{
    source.GetScheduledNode().Unlink();
    source.SetScheduledTime(time);
    m_ScheduledSources.PushBack(source.GetScheduledNode());
}

void AudioManager::ProcessScheduledSources()
{
    const uint64_t now = GetDSPClock();
    for (ListNode<AudioSource>* node = m_ScheduledSources.First(); node != m_ScheduledSources.End(); node = node->GetNext())
    {
        AudioSource& source = *node->GetData();
        if (!source.HasLiveMainChannel())
            continue;
        const double time = source.GetScheduledTime();
        if (time != 0.0)
        {
            const double rate = double(GetOutputSampleRate());
            // Script times: NaN, negative or huge values saturate instead of overflowing.
            const uint64_t start = time > 0.0 ? SaturatingAdd(DoubleToUInt64Saturating(time * rate), m_PausedSamples)
                                              : SaturatingAdd(DoubleToUInt64Saturating(-(time * rate)), now);
            source.SetStartDelay(start);
        }
        m_Sources.PushBack(source.GetSourceNode());
        source.UpdatePauseState();
    }
    while (!m_ScheduledSources.IsEmpty())
        m_ScheduledSources.First()->Unlink();
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    UpdateMixers();
    ProcessScheduledSources();
    for (ListNode<AudioListener>* node = m_Listeners.First(); node != m_Listeners.End();)
    {
        ListNode<AudioListener>* next = node->GetNext();
        node->GetData()->Update();
        node = next;
    }
    for (ListNode<AudioSource>* node = m_Sources.First(); node != m_Sources.End();)
    {
        ListNode<AudioSource>* next = node->GetNext();
        node->GetData()->Update();
        node = next;
    }
    AudioEffectHostClock& host = GetAudioEffectHostClock();
    host.sampleRate.store(uint32_t(GetOutputSampleRate()), std::memory_order_relaxed);
    const uint32_t flags = (host.flags.load(std::memory_order_relaxed) & ~uint32_t(kAudioEffectHostPlayerPaused)) | kAudioEffectHostRunsUpdates |
        (m_PlayerPaused ? uint32_t(kAudioEffectHostPlayerPaused) : 0u);
    host.flags.store(flags, std::memory_order_relaxed);
    m_FMODSystem->update();
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ReloadFMOD();
    }
    InvokeOnAudioConfigurationChanged();
    s_ScriptEntryPoints.onAudioManagerUpdate();
}

// Each mixer advances with game time, or with real time when its update mode says so.
void AudioManager::UpdateMixers()
{
    const TimeManager* time = GetTimeManagerPtr();
    for (ListNode<AudioMixer>* node = m_Mixers.First(); node != m_Mixers.End();)
    {
        ListNode<AudioMixer>* next = node->GetNext();
        AudioMixer& mixer = *node->GetData();
        const float delta = time == nullptr ? 0.0f : mixer.GetUpdateMode() == 0 ? time->GetDeltaTime() : time->GetUnscaledDeltaTime();
        mixer.Update(delta);
        node = next;
    }
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (ListNode<AudioSource>* node = m_Sources.First(); node != m_Sources.End();)
    {
        ListNode<AudioSource>* next = node->GetNext();
        node->GetData()->FixedUpdate();
        node = next;
    }
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    const bool deviceWasChanged = m_DeviceChanged;
    m_ConfigurationChanged = false;
    m_DeviceChanged = false;
    const int32_t depth = m_NotificationDepth++;
    if (depth < 2)
    {
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke();
        s_ScriptEntryPoints.onAudioConfigurationChanged(deviceWasChanged);
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. "
                    "Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}
