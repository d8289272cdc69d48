// The compiled, read-only description of one mixer: group tree, effect chains, snapshots with one
// value per mixer parameter, exposed parameters and the names the audio kit needs. Every array is
// a count plus a relative pointer (OffsetPtr), read through the mixer's allocator. Arrays that
// belong together (groups and their GUIDs, ...) keep a count each as stored, so that a damaged
// file with differing counts is caught by ValidateAudioMixerConstant before anything indexes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/OffsetPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/GUID.h"

namespace audiomixer
{
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// Effect kinds below 0 are made by the engine; 1..999 are kit DSP types; 1000+n is plug-in n.
enum EffectType : int32_t
{
    kEffectDuckVolume = -5,
    kEffectReceive = -4,
    kEffectSend = -3,
    kEffectEmbeddedFader = -2,
    kEffectFirstPlugin = 1000,
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(parentConstantIndex);
        TRANSFER(volumeIndex);
        TRANSFER(pitchIndex);
        TRANSFER(mute);
        TRANSFER(solo);
        TRANSFER(bypassEffects);
        transfer.Align();
    }
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kNoIndex;
    uint32_t sendTargetEffectIndex = kNoIndex;
    uint32_t wetMixLevelIndex = kNoIndex;
    uint32_t prevEffectIndex = kNoIndex;
    bool bypass = false;
    uint32_t parameterCount = 0;
    OffsetPtr<uint32_t> parameterIndices;

    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(type);
        TRANSFER(groupConstantIndex);
        TRANSFER(sendTargetEffectIndex);
        TRANSFER(wetMixLevelIndex);
        TRANSFER(prevEffectIndex);
        TRANSFER(bypass);
        transfer.Align();
        TRANSFER_OFFSET_ARRAY(parameterCount, parameterIndices);
    }
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    uint32_t transitionTypeCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    uint32_t transitionIndexCount = 0;
    OffsetPtr<uint32_t> transitionIndices;

    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(nameHash);
        TRANSFER_OFFSET_ARRAY(valueCount, values);
        TRANSFER_OFFSET_ARRAY(transitionTypeCount, transitionTypes);
        TRANSFER_OFFSET_ARRAY(transitionIndexCount, transitionIndices);
    }
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    uint32_t groupGUIDCount = 0;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    uint32_t effectGUIDCount = 0;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    uint32_t snapshotGUIDCount = 0;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    uint32_t exposedParameterIndexCount = 0;
    OffsetPtr<uint32_t> exposedParameterIndices;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(groupCount, groups);
        TRANSFER_OFFSET_ARRAY(groupGUIDCount, groupGUIDs);
        TRANSFER_OFFSET_ARRAY(effectCount, effects);
        TRANSFER_OFFSET_ARRAY(effectGUIDCount, effectGUIDs);
        TRANSFER(numSideChainBuffers);
        TRANSFER_OFFSET_ARRAY(snapshotCount, snapshots);
        TRANSFER_OFFSET_ARRAY(snapshotGUIDCount, snapshotGUIDs);
        TRANSFER_OFFSET_ARRAY(groupNameBufferSize, groupNameBuffer);
        transfer.Align();
        TRANSFER_OFFSET_ARRAY(snapshotNameBufferSize, snapshotNameBuffer);
        transfer.Align();
        TRANSFER_OFFSET_ARRAY(pluginEffectNameBufferSize, pluginEffectNameBuffer);
        transfer.Align();
        TRANSFER_OFFSET_ARRAY(exposedParameterCount, exposedParameterNames);
        TRANSFER_OFFSET_ARRAY(exposedParameterIndexCount, exposedParameterIndices);
    }

    // The number of mixer parameters: the value count of snapshot 0.
    uint32_t GetParameterCount() const { return snapshotCount != 0 ? snapshots[0].valueCount : 0; }
    // First match by the CRC-32 of the UTF-8 name; -1 when absent.
    int32_t FindSnapshot(const char* name) const;
    int32_t FindExposedParameter(const char* name) const;
    // Four-word comparison against groupGUIDs; -1 when absent.
    int32_t FindGroup(const GUID& guid) const;
    // The n-th zero-terminated name of the buffer, or null when the buffer holds fewer.
    const char* GetGroupName(uint32_t n) const;
    const char* GetPluginEffectName(uint32_t n) const;

    // Releases the inner arrays of every effect and snapshot, then the top-level arrays, then the
    // record itself, all through the allocator that read them.
    static void Free(AudioMixerConstant* constant, RuntimeBaseAllocator& allocator);
};

// Checks every count and index the runtime relies on; on failure the first fault is written to
// error and false is returned.
bool ValidateAudioMixerConstant(const AudioMixerConstant& constant, char* error, size_t errorSize);
} // namespace audiomixer
