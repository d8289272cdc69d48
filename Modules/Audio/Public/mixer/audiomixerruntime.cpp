#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogSystem.h"

namespace audiomixer
{
namespace
{
constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();
constexpr int32_t kFaderApplyGain = 1;

// Kit failures of the mixer go to the console, not the log, and the work carries on.
void CheckKit(FMOD_RESULT result, int line)
{
    if (result != FMOD_OK)
        PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", "Modules/Audio/Public/mixer/audiomixerruntime", line, FMODErrorText(result), int(result));
}
#define MIXER_KIT_CHECK(call) CheckKit(call, __LINE__)
} // namespace

float FastExp2(float y)
{
    const float k = std::floor(y);
    const float f = y - k;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(k));
}

float DecibelToGain(float decibels)
{
    if (!(decibels > -80.0f))
        return 0.0f;
    return FastExp2(std::max(3.322996f * decibels * 0.05f, -127.0f));
}

float DecibelToPowerRatio(float decibels)
{
    return FastExp2(std::max(3.322996f * decibels * 0.1f, -127.0f));
}

float EvaluateTransitionCurve(uint32_t curve, float from, float target, float t)
{
    if (from == target)
        return target;
    const float w = std::clamp(t, 0.0f, 1.0f);
    switch (curve)
    {
        case 0: return from + t * (target - from);
        case 1: return from + (3.0f * w * w - 2.0f * w * w * w) * (target - from);
        case 2: return from + t * t * (target - from);
        case 3: return from + std::sqrt(t) * (target - from);
        case 4: return t > 1e-9f ? target : from;
        case 5: return t >= 1.0f ? target : from;
        default: return 0.0f;
    }
}

AudioMixerRuntime::AudioMixerRuntime(const AudioMixerConstant& constant)
    : m_Constant(constant)
    , m_GroupChannelGroups(MemLabelIdentifier::Audio)
    , m_VUStates(MemLabelIdentifier::Audio)
    , m_GroupSilenced(MemLabelIdentifier::Audio)
    , m_FromValues(MemLabelIdentifier::Audio)
    , m_CurrentValues(MemLabelIdentifier::Audio)
    , m_AppliedValues(MemLabelIdentifier::Audio)
    , m_Changed(MemLabelIdentifier::Audio)
    , m_ExposedOverrides(MemLabelIdentifier::Audio)
{
}

AudioMixerRuntime* AudioMixerRuntime::Create(const AudioMixerConstant& constant, FMOD::System* system, int32_t startSnapshotIndex)
{
    // Group 0 is the master and snapshot 0 sizes the parameters: without either there is no mixer.
    if (system == nullptr || constant.groupCount == 0 || constant.snapshotCount == 0)
        return nullptr;
    AudioMixerRuntime* runtime = KESTU_NEW(AudioMixerRuntime, MemLabelIdentifier::Audio, constant);
    const uint32_t groupCount = constant.groupCount;
    const uint32_t parameterCount = constant.GetParameterCount();
    runtime->m_GroupChannelGroups.resize_initialized(groupCount, nullptr);
    runtime->m_VUStates.resize_initialized(groupCount, AudioMixerFaderState());
    runtime->m_GroupSilenced.resize_initialized(groupCount, 0);
    runtime->m_FromValues.assign(constant.snapshots[0].values.Get(), constant.snapshots[0].values.Get() + parameterCount);
    runtime->m_CurrentValues = runtime->m_FromValues;
    runtime->m_AppliedValues.resize_initialized(parameterCount, kNegativeInfinity);
    runtime->m_Changed.resize_initialized(parameterCount, 0);
    runtime->m_ExposedOverrides.resize_initialized(constant.exposedParameterCount, kNegativeInfinity);
    runtime->m_TargetSnapshot = std::clamp(startSnapshotIndex, 0, int32_t(constant.snapshotCount) - 1);

    MIXER_KIT_CHECK(system->createChannelGroup("MuteGroup", &runtime->m_MuteChannelGroup));
    if (runtime->m_MuteChannelGroup != nullptr)
        MIXER_KIT_CHECK(runtime->m_MuteChannelGroup->setMute(true));
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        MIXER_KIT_CHECK(system->createChannelGroup(constant.GetGroupName(g), &runtime->m_GroupChannelGroups[g]));
        runtime->m_VUStates[g].flags |= kFaderApplyGain;
    }
    // Until it is connected to an output, the master waits under the muted group.
    if (runtime->m_MuteChannelGroup != nullptr && runtime->m_GroupChannelGroups[0] != nullptr)
        MIXER_KIT_CHECK(runtime->m_MuteChannelGroup->addGroup(runtime->m_GroupChannelGroups[0]));
    for (uint32_t g = 1; g < groupCount; ++g)
    {
        FMOD::ChannelGroup* parent = runtime->m_GroupChannelGroups[uint32_t(constant.groups[g].parentConstantIndex)];
        if (parent != nullptr && runtime->m_GroupChannelGroups[g] != nullptr)
            MIXER_KIT_CHECK(parent->addGroup(runtime->m_GroupChannelGroups[g]));
    }
    runtime->Update(0.0f);
    return runtime;
}

void AudioMixerRuntime::Destroy(AudioMixerRuntime* runtime)
{
    if (runtime == nullptr)
        return;
    for (FMOD::ChannelGroup* group : runtime->m_GroupChannelGroups)
        if (group != nullptr)
            MIXER_KIT_CHECK(group->release());
    if (runtime->m_MuteChannelGroup != nullptr)
        MIXER_KIT_CHECK(runtime->m_MuteChannelGroup->release());
    KESTU_DELETE(runtime, MemLabelIdentifier::Audio);
}

void AudioMixerRuntime::Update(float deltaSeconds)
{
    if (m_TransitionTime <= 0.0f)
        m_Progress = 1.0f;
    else
        m_Progress += deltaSeconds / m_TransitionTime;
    m_Progress = std::min(m_Progress, 1.0f);

    const uint32_t parameterCount = uint32_t(m_CurrentValues.size());
    const SnapshotConstant& target = m_Constant.snapshots[uint32_t(m_TargetSnapshot)];
    const float t = m_Progress;
    for (uint32_t p = 0; p < parameterCount; ++p)
        m_CurrentValues[p] = EvaluateTransitionCurve(0, m_FromValues[p], target.values[p], t);
    for (uint32_t i = 0; i < target.transitionIndexCount; ++i)
    {
        const uint32_t p = target.transitionIndices[i];
        m_CurrentValues[p] = EvaluateTransitionCurve(target.transitionTypes[i], m_FromValues[p], target.values[p], t);
    }
    // An override wins over snapshots and transitions.
    for (uint32_t i = 0; i < uint32_t(m_ExposedOverrides.size()); ++i)
        if (m_ExposedOverrides[i] != kNegativeInfinity)
            m_CurrentValues[m_Constant.exposedParameterIndices[i]] = m_ExposedOverrides[i];
    for (uint32_t p = 0; p < parameterCount; ++p)
        m_Changed[p] = m_CurrentValues[p] != m_AppliedValues[p];

    for (uint32_t g = 0; g < m_Constant.groupCount; ++g)
    {
        const GroupConstant& group = m_Constant.groups[g];
        FMOD::ChannelGroup* channelGroup = m_GroupChannelGroups[g];
        if (m_Changed[group.volumeIndex])
        {
            const float gain = DecibelToGain(m_CurrentValues[group.volumeIndex]);
            m_VUStates[g].targetGain = gain;
            if (channelGroup != nullptr)
                MIXER_KIT_CHECK(channelGroup->setAudibilityFactor(gain));
        }
        if (m_Changed[group.pitchIndex] && channelGroup != nullptr)
            MIXER_KIT_CHECK(channelGroup->setPitch(m_CurrentValues[group.pitchIndex]));
    }
    m_AppliedValues = m_CurrentValues;
}

void AudioMixerRuntime::TransitionToSnapshot(int32_t index, float seconds)
{
    if (index != m_TargetSnapshot && index >= 0 && uint32_t(index) < m_Constant.snapshotCount)
    {
        m_FromValues = m_CurrentValues;
        m_Progress = 0.0f;
        m_TargetSnapshot = index;
    }
    m_TransitionTime = seconds;
}

void AudioMixerRuntime::SetExposedValue(uint32_t index, float value)
{
    if (index < m_ExposedOverrides.size())
        m_ExposedOverrides[index] = value;
}

void AudioMixerRuntime::ClearExposedValue(uint32_t index)
{
    if (index < m_ExposedOverrides.size())
        m_ExposedOverrides[index] = kNegativeInfinity;
}

void AudioMixerRuntime::ClearAllExposedValues()
{
    std::fill(m_ExposedOverrides.begin(), m_ExposedOverrides.end(), kNegativeInfinity);
}

float AudioMixerRuntime::GetExposedValue(uint32_t index) const
{
    if (index >= m_ExposedOverrides.size())
        return kNegativeInfinity;
    if (m_ExposedOverrides[index] != kNegativeInfinity)
        return m_ExposedOverrides[index];
    return m_CurrentValues[m_Constant.exposedParameterIndices[index]];
}

FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const GUID& guid) const
{
    const int32_t group = m_Constant.FindGroup(guid);
    if (group < 0)
        return nullptr;
    return m_GroupSilenced[uint32_t(group)] ? m_MuteChannelGroup : m_GroupChannelGroups[uint32_t(group)];
}

void AudioMixerRuntime::SetGroupSilenced(uint32_t group, bool silenced)
{
    if (group < m_GroupSilenced.size())
        m_GroupSilenced[group] = silenced ? 1 : 0;
}

void AudioMixerRuntime::ConnectToOutput(FMOD::ChannelGroup* target)
{
    if (target != nullptr && m_GroupChannelGroups[0] != nullptr)
        MIXER_KIT_CHECK(target->addGroup(m_GroupChannelGroups[0]));
}
} // namespace audiomixer
