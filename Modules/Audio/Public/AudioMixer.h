// The audio mixer asset: a tree of groups with volumes, pitches and effect chains, and named
// snapshots, compiled into an AudioMixerConstant. The runtime (the kit graph and the per-frame
// evaluation) is built from the constant on first use while audio runs, released when the kit
// closes and built again on the next use. The audio manager updates every loaded mixer once per
// frame; scripts change its exposed parameters by name.
#pragma once
#include <type_traits>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"

namespace audiomixer
{
class AudioMixerRuntime;
}

class AudioMixer : public NamedObject
{
    REGISTER_CLASS(AudioMixer, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixer() override;

    // The run-time state goes, with that of every mixer that outputs into this one; then the
    // mixer leaves the audio manager's list.
    void CleanupBeforeDestroy() override;
    // Joins the audio manager's list of mixers (once).
    void PostLoad(int32_t mode) override;
    // A start snapshot that does not resolve becomes the first snapshot (or none).
    void CheckConsistency() override;
    void Reset() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Hooks a derived mixer may change.
    virtual void OnSnapshotApplied(AudioMixerSnapshot*) {}
    // True when the exposed parameter exists and its override was stored (or removed); it takes
    // effect at the next Update.
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanSetExposedValues() const { return true; }
    virtual void OnExposedValuesChanged() {}
    // The constant's index of m_StartSnapshot; -1 without one, 0 (after an error) for a name
    // the constant does not hold.
    virtual int32_t GetStartSnapshotIndex() const;
    virtual void OnRuntimeCreated() {}
    // Drops every override, applies the start snapshot and updates with a delta of 0.
    virtual void ResetToStartSnapshot();
    virtual void ClearAllExposedValues();
    // No constant is made at run time.
    virtual audiomixer::AudioMixerConstant* GenerateConstant() { return nullptr; }

    // ---- Operations of the engine.
    // Builds the runtime on first use; false without a message while audio is disabled, false
    // when there is no usable constant or kit.
    bool EnsureInitialized();
    // The value is written only on true: the override when set, else the evaluated value.
    bool GetFloat(const char* name, float* value);
    // Advances the runtime one frame.
    void Update(float deltaSeconds);
    // Switches to the snapshot at the next Update; an unknown name gives snapshot 0.
    void ApplySnapshot(AudioMixerSnapshot* snapshot);
    // The channel group a source routed to the group attaches to ("MuteGroup" while the group is
    // silenced), or null.
    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& groupID);
    // Wakes this mixer and each mixer along its output chain.
    void ResumeProcessing();
    // Connects the master group under the output, then re-parents the sources and mixers that
    // output into this mixer.
    void ReconnectRouting();
    // Connects the master group under the output group's channel group, or "FX_UseVol".
    void UpdateOutputRouting();
    // Releases the runtime and keeps the constant (the kit is closing); the next use builds it
    // again.
    void ReleaseRuntime();

    // ---- State.
    const audiomixer::AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    audiomixer::AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    ListNode<AudioMixer>& GetMixerNode() { return m_MixerNode; }
    // The group of another mixer this one feeds, or null.
    AudioMixerGroup* GetOutputGroup() const;
    AudioMixerGroup* GetMasterGroup() const;
    const dynamic_array<PPtr<AudioMixerSnapshot>>& GetSnapshots() const { return m_Snapshots; }
    AudioMixerSnapshot* GetStartSnapshot() const { return m_StartSnapshot; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    bool GetEnableSuspend() const { return m_EnableSuspend; }
    float GetSuspendThreshold() const { return m_SuspendThreshold; }

    // ---- The content builder's side: a constant built in the mixer's allocator is handed over
    // (checked like a loaded one; false and dropped when it fails the check).
    RuntimeBaseAllocator& GetConstantAllocator() { return m_Allocator; }
    bool SetConstant(audiomixer::AudioMixerConstant* constant);
    void SetOutputGroup(AudioMixerGroup* group) { m_OutputGroup = group; }
    void SetMasterGroup(AudioMixerGroup* group) { m_MasterGroup = group; }
    void SetSnapshots(const dynamic_array<PPtr<AudioMixerSnapshot>>& snapshots) { m_Snapshots = snapshots; }
    void SetStartSnapshot(AudioMixerSnapshot* snapshot) { m_StartSnapshot = snapshot; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    void SetSuspendThreshold(float decibels) { m_SuspendThreshold = decibels; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }

private:
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    // After a read: a constant that fails the check is logged and dropped.
    void EndReadingConstant(bool stored);
    void ReportUninitialized() const;
    // Runtime and constant both go.
    void ReleaseRunTimeState();
    void UpdateMuteSolo();
    // Stores the override (or removes it for null) after the checks SetFloat and ClearFloat share.
    bool ChangeExposedValue(const char* name, const float* value);
    // The exposed parameter's index, or -1 after the warning.
    int32_t FindExposedParameterOrWarn(const char* name) const;
    // True when the group belongs to this mixer.
    bool OwnsGroup(const AudioMixerGroup* group) const;

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold;
    bool m_EnableSuspend;
    int32_t m_UpdateMode;

    sorvel::memory::HeapAllocator m_Allocator;
    audiomixer::AudioMixerConstant* m_MixerConstant = nullptr;
    audiomixer::AudioMixerRuntime* m_Runtime = nullptr;
    ListNode<AudioMixer> m_MixerNode;
};

template<class TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    using audiomixer::AudioMixerConstant;
    RuntimeBaseAllocator* const previous = transfer.GetAllocator();
    if constexpr (TransferFunction::IsReading())
    {
        ReleaseRunTimeState();
        m_MixerConstant = NewRuntimeRecord<AudioMixerConstant>(&m_Allocator);
        transfer.SetAllocator(&m_Allocator);
        transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        transfer.SetAllocator(previous);
        EndReadingConstant(transfer.DidReadLastProperty());
    }
    else if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
    {
        if (m_MixerConstant == nullptr)
            SetConstant(GenerateConstant());
        if (m_MixerConstant == nullptr)
            ErrorStringMsg("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
        transfer.SetAllocator(nullptr);
        AudioMixerConstant empty;
        transfer.Transfer(m_MixerConstant != nullptr ? *m_MixerConstant : empty, "m_MixerConstant");
        transfer.SetAllocator(previous);
    }
    else if constexpr (!std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        AudioMixerConstant empty;
        transfer.Transfer(m_MixerConstant != nullptr ? *m_MixerConstant : empty, "m_MixerConstant");
    }
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    TRANSFER(m_OutputGroup);
    TRANSFER(m_MasterGroup);
    TRANSFER(m_Snapshots);
    transfer.Align();
    TRANSFER(m_StartSnapshot);
    TRANSFER(m_SuspendThreshold);
    TRANSFER(m_EnableSuspend);
    transfer.Align();
    TRANSFER(m_UpdateMode);
    transfer.Align();
    TransferConstant(transfer);
    transfer.Align();
}
