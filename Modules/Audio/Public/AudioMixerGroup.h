// A group of a mixer (its GUID finds it in the mixer's constant) and a named snapshot of a mixer
// (found in the constant by the CRC-32 of its name). Both only carry their fields: the mixer does
// the work.
#pragma once
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/GUID.h"

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
    REGISTER_CLASS(AudioMixerGroup, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;
    // A group made at run time gets a GUID of its own.
    void PostLoad(int32_t mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        TRANSFER(m_AudioMixer);
        TRANSFER(m_GroupID);
        TRANSFER(m_Children);
        transfer.Align();
    }

    AudioMixer* GetAudioMixer() const;
    // The owner's instance ID, readable while the owner is being destroyed.
    int32_t GetAudioMixerInstanceID() const { return m_AudioMixer.GetInstanceID(); }
    const GUID& GetGroupID() const { return m_GroupID; }
    void SetAudioMixer(AudioMixer* mixer);
    void SetGroupID(const GUID& id) { m_GroupID = id; }
    const dynamic_array<PPtr<AudioMixerGroup>>& GetChildren() const { return m_Children; }
    void SetChildren(const dynamic_array<PPtr<AudioMixerGroup>>& children) { m_Children = children; }

private:
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;
    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
};

// The group a reference names, or null when it names nothing or something else.
AudioMixerGroup* ResolveAudioMixerGroup(const PPtr<Object>& reference);

class AudioMixerSnapshot : public NamedObject
{
    REGISTER_CLASS(AudioMixerSnapshot, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;
    void PostLoad(int32_t mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        TRANSFER(m_AudioMixer);
        TRANSFER(m_SnapshotID);
    }

    AudioMixer* GetAudioMixer() const;
    void SetAudioMixer(AudioMixer* mixer);
    const GUID& GetSnapshotID() const { return m_SnapshotID; }
    void SetSnapshotID(const GUID& id) { m_SnapshotID = id; }

private:
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};
