#include "Modules/Audio/Public/AudioMixer.h"
#include <algorithm>
#include <limits>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AudioMixer, 240);
IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

using audiomixer::AudioMixerConstant;
using audiomixer::AudioMixerRuntime;

namespace
{
bool AudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}
}

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Snapshots(MemLabelIdentifier::Audio)
    , m_SuspendThreshold(-80.0f)
    , m_EnableSuspend(true)
    , m_UpdateMode(0)
    , m_Allocator(MemLabelIdentifier::Audio)
    , m_MixerNode(this)
{
}

AudioMixer::~AudioMixer()
{
    ReleaseRunTimeState();
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::PostLoad(int32_t mode)
{
    Super::PostLoad(mode);
    if (AudioManager* manager = GetAudioManagerPtr(); manager != nullptr && !m_MixerNode.IsInList())
        manager->AddMixer(*this);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    if (static_cast<AudioMixerSnapshot*>(m_StartSnapshot) == nullptr)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::CleanupBeforeDestroy()
{
    ReleaseRunTimeState();
    // Mixers feeding this one lose their run-time data with it.
    if (AudioManager* manager = GetAudioManagerPtr())
        for (ListNode<AudioMixer>* node = manager->GetMixers().First(); node != manager->GetMixers().End(); node = node->GetNext())
        {
            AudioMixer* other = node->GetData();
            if (other != this && OwnsGroup(other->GetOutputGroup()))
                other->ReleaseRunTimeState();
        }
    m_MixerNode.Unlink();
    Super::CleanupBeforeDestroy();
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioMixerRuntime::Destroy(m_Runtime);
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseRunTimeState()
{
    ReleaseRuntime();
    AudioMixerConstant::Free(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
}

bool AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    ReleaseRunTimeState();
    m_MixerConstant = constant;
    EndReadingConstant(constant != nullptr);
    return m_MixerConstant != nullptr;
}

void AudioMixer::EndReadingConstant(bool stored)
{
    if (m_MixerConstant == nullptr)
        return;
    char error[256];
    if (stored && audiomixer::ValidateAudioMixerConstant(*m_MixerConstant, error, sizeof(error)))
        return;
    if (stored)
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "AudioMixer %s has damaged run-time data and stays silent: %s", GetName(), error);
    AudioMixerConstant::Free(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
}

AudioMixerGroup* AudioMixer::GetOutputGroup() const
{
    return ResolveAudioMixerGroup(PPtr<Object>(m_OutputGroup.GetInstanceID()));
}

AudioMixerGroup* AudioMixer::GetMasterGroup() const
{
    return ResolveAudioMixerGroup(PPtr<Object>(m_MasterGroup.GetInstanceID()));
}

bool AudioMixer::OwnsGroup(const AudioMixerGroup* group) const
{
    return group != nullptr && group->GetAudioMixerInstanceID() == GetInstanceID();
}

void AudioMixer::ReportUninitialized() const
{
    if (!AudioDisabled())
        ErrorString("Mixer is not initialized");
}

bool AudioMixer::EnsureInitialized()
{
    if (AudioDisabled())
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_MixerConstant == nullptr && !SetConstant(GenerateConstant()))
        return false;
    FMOD::System* system = GetAudioManagerPtr()->GetFMODSystem();
    if (system == nullptr)
        return false;
    m_Runtime = AudioMixerRuntime::Create(*m_MixerConstant, system, GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    OnRuntimeCreated();
    UpdateMuteSolo();
    m_Runtime->UpdateBypass();
    return true;
}

int32_t AudioMixer::GetStartSnapshotIndex() const
{
    const AudioMixerSnapshot* start = m_StartSnapshot;
    if (m_MixerConstant == nullptr || start == nullptr)
        return -1;
    const int32_t index = m_MixerConstant->FindSnapshot(start->GetName());
    if (index >= 0)
        return index;
    ErrorStringMsg("Snapshot name does not exist: %s", start->GetName());
    return 0;
}

int32_t AudioMixer::FindExposedParameterOrWarn(const char* name) const
{
    const int32_t index = m_MixerConstant->FindExposedParameter(name != nullptr ? name : "");
    if (index < 0)
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "Exposed name does not exist: %s", name != nullptr ? name : "");
    return index;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    return ChangeExposedValue(name, &value);
}

bool AudioMixer::ClearFloat(const char* name)
{
    return ChangeExposedValue(name, nullptr);
}

bool AudioMixer::ChangeExposedValue(const char* name, const float* value)
{
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return false;
    }
    if (!CanSetExposedValues())
        return false;
    const int32_t index = FindExposedParameterOrWarn(name);
    if (index < 0)
        return false;
    if (value != nullptr)
        m_Runtime->SetExposedValue(uint32_t(index), *value);
    else
        m_Runtime->ClearExposedValue(uint32_t(index));
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr || AudioDisabled())
        return false;
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return false;
    }
    const int32_t index = FindExposedParameterOrWarn(name);
    if (index < 0)
        return false;
    const float current = m_Runtime->GetExposedValue(uint32_t(index));
    if (current == -std::numeric_limits<float>::infinity())
        return false;
    *value = current;
    return true;
}

void AudioMixer::ClearAllExposedValues()
{
    if (m_Runtime != nullptr)
        m_Runtime->ClearAllExposedValues();
}

void AudioMixer::ResetToStartSnapshot()
{
    ClearAllExposedValues();
    ApplySnapshot(m_StartSnapshot);
    Update(0.0f);
}

void AudioMixer::ApplySnapshot(AudioMixerSnapshot* snapshot)
{
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return;
    }
    // Without a snapshot there is no name to look up: the mixer stays where it is.
    if (snapshot == nullptr)
        return;
    int32_t index = m_MixerConstant->FindSnapshot(snapshot->GetName());
    if (index < 0)
    {
        ErrorStringMsg("Snapshot name does not exist: %s", snapshot->GetName());
        index = 0;
    }
    m_Runtime->TransitionToSnapshot(index, 0.0f);
    OnSnapshotApplied(snapshot);
}

void AudioMixer::Update(float deltaSeconds)
{
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return;
    }
    const float threshold = m_EnableSuspend ? audiomixer::DecibelToPowerRatio(m_SuspendThreshold) : 0.0f;
    m_Runtime->Update(deltaSeconds, threshold);
}

void AudioMixer::UpdateMuteSolo()
{
    const AudioMixerConstant& constant = *m_MixerConstant;
    bool anySolo = false;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        anySolo = anySolo || constant.groups[g].solo;
    // The constant was checked at load: every walk up ends at the master.
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        bool soloed = false;
        bool muted = false;
        for (int32_t at = int32_t(g); at >= 0; at = constant.groups[uint32_t(at)].parentConstantIndex)
        {
            soloed = soloed || constant.groups[uint32_t(at)].solo;
            muted = muted || constant.groups[uint32_t(at)].mute;
        }
        m_Runtime->SetGroupSilenced(g, anySolo ? !soloed : muted);
    }
    if (AudioMixerGroup* output = GetOutputGroup())
        if (AudioMixer* target = output->GetAudioMixer(); target != nullptr && target != this)
            target->ReconnectRouting();
    ReconnectRouting();
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& groupID)
{
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return nullptr;
    }
    return m_Runtime->GetGroupChannelGroup(groupID);
}

void AudioMixer::UpdateOutputRouting()
{
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return;
    }
    FMOD::ChannelGroup* target = GetAudioManagerPtr()->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = GetOutputGroup())
    {
        AudioMixer* outputMixer = output->GetAudioMixer();
        FMOD::ChannelGroup* group = outputMixer != nullptr && outputMixer != this ? outputMixer->GetGroupChannelGroup(output->GetGroupID()) : nullptr;
        if (group != nullptr)
            target = group;
        else
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
                "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName());
    }
    m_Runtime->ConnectToOutput(target);
}

void AudioMixer::ReconnectRouting()
{
    if (!EnsureInitialized())
    {
        ReportUninitialized();
        return;
    }
    UpdateOutputRouting();
    AudioManager* manager = GetAudioManagerPtr();
    for (ListNode<AudioSource>* node = manager->GetSources().First(); node != manager->GetSources().End(); node = node->GetNext())
        if (OwnsGroup(ResolveAudioMixerGroup(node->GetData()->m_OutputAudioMixerGroup)))
            node->GetData()->ApplyRouting();
    for (ListNode<AudioMixer>* node = manager->GetMixers().First(); node != manager->GetMixers().End(); node = node->GetNext())
        if (node->GetData() != this && OwnsGroup(node->GetData()->GetOutputGroup()))
            node->GetData()->UpdateOutputRouting();
}

void AudioMixer::ResumeProcessing()
{
    // Mixers feeding each other in a ring would wake each other forever: each is visited once.
    AudioManager* manager = GetAudioManagerPtr();
    size_t remaining = 1;
    if (manager != nullptr)
        for (ListNode<AudioMixer>* node = manager->GetMixers().First(); node != manager->GetMixers().End(); node = node->GetNext())
            ++remaining;
    for (AudioMixer* mixer = this; mixer != nullptr && remaining > 0; --remaining)
    {
        if (!mixer->EnsureInitialized())
        {
            mixer->ReportUninitialized();
            return;
        }
        mixer->m_Runtime->SetSuspended(false);
        AudioMixerGroup* output = mixer->GetOutputGroup();
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}
