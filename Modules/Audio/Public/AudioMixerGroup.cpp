#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AudioMixerGroup, 273);
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)
IMPLEMENT_REGISTER_CLASS(AudioMixerSnapshot, 272);
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)

AudioMixerGroup::AudioMixerGroup(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Children(MemLabelIdentifier::Audio)
{
}

AudioMixerGroup::~AudioMixerGroup() = default;

void AudioMixerGroup::PostLoad(int32_t mode)
{
    Super::PostLoad(mode);
    if ((mode & kPostLoadModeCreated) != 0)
        m_GroupID = NewGUID();
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    Object* mixer = DereferenceInstanceID(m_AudioMixer.GetInstanceID());
    return mixer != nullptr && mixer->Is<AudioMixer>() ? static_cast<AudioMixer*>(mixer) : nullptr;
}

void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer)
{
    m_AudioMixer = mixer;
}

AudioMixerGroup* ResolveAudioMixerGroup(const PPtr<Object>& reference)
{
    Object* object = reference;
    return object != nullptr && object->Is<AudioMixerGroup>() ? static_cast<AudioMixerGroup*>(object) : nullptr;
}

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AudioMixerSnapshot::~AudioMixerSnapshot() = default;

void AudioMixerSnapshot::PostLoad(int32_t mode)
{
    Super::PostLoad(mode);
    if ((mode & kPostLoadModeCreated) != 0)
        m_SnapshotID = NewGUID();
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    Object* mixer = DereferenceInstanceID(m_AudioMixer.GetInstanceID());
    return mixer != nullptr && mixer->Is<AudioMixer>() ? static_cast<AudioMixer*>(mixer) : nullptr;
}

void AudioMixerSnapshot::SetAudioMixer(AudioMixer* mixer)
{
    m_AudioMixer = mixer;
}
