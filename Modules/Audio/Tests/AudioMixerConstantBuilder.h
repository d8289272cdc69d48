// Mixer constants described in a few lines and built in memory through an allocator (the
// reader is shown against hand-laid bytes elsewhere; this serves what is built from a constant:
// the suites and the fuzz target's seeds).
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Utilities/CRC32.h"

namespace mixertest
{
using audiomixer::kNoIndex;

struct MixerLayout
{
    struct Group
    {
        const char* name;
        int32_t parent;
        uint32_t volume;
        uint32_t pitch;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;
    };
    struct Effect
    {
        int32_t type;
        uint32_t group;
        uint32_t send = kNoIndex;
        uint32_t wet = kNoIndex;
        bool bypass = false;
        std::vector<uint32_t> parameters = {};
    };
    struct Snapshot
    {
        const char* name;
        std::vector<float> values;
    };
    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<std::pair<const char*, uint32_t>> exposed;
};

// Group g has GUID (g + 1, 0x6d69, 0x78, 0x72).
inline GUID GroupGUID(uint32_t g)
{
    return GUID(g + 1, 0x6d69, 0x78, 0x72);
}

template<class T>
T* Array(RuntimeBaseAllocator& allocator, uint32_t& count, OffsetPtr<T>& data, size_t n)
{
    count = uint32_t(n);
    T* elements = NewRuntimeRecordArray<T>(&allocator, n);
    data.Set(elements);
    return elements;
}

inline audiomixer::AudioMixerConstant* BuildConstant(const MixerLayout& layout, RuntimeBaseAllocator& allocator)
{
    using namespace audiomixer;
    AudioMixerConstant* c = NewRuntimeRecord<AudioMixerConstant>(&allocator);
    GroupConstant* groups = Array(allocator, c->groupCount, c->groups, layout.groups.size());
    GUID* guids = Array(allocator, c->groupGUIDCount, c->groupGUIDs, layout.groups.size());
    std::string names;
    for (size_t g = 0; g < layout.groups.size(); ++g)
    {
        const MixerLayout::Group& from = layout.groups[g];
        groups[g].parentConstantIndex = from.parent;
        groups[g].volumeIndex = from.volume;
        groups[g].pitchIndex = from.pitch;
        groups[g].mute = from.mute;
        groups[g].solo = from.solo;
        groups[g].bypassEffects = from.bypassEffects;
        guids[g] = GroupGUID(uint32_t(g));
        names += from.name;
        names.push_back(0);
    }
    char* nameBuffer = Array(allocator, c->groupNameBufferSize, c->groupNameBuffer, names.size());
    std::memcpy(nameBuffer, names.data(), names.size());
    EffectConstant* effects = Array(allocator, c->effectCount, c->effects, layout.effects.size());
    Array(allocator, c->effectGUIDCount, c->effectGUIDs, layout.effects.size());
    for (size_t e = 0; e < layout.effects.size(); ++e)
    {
        const MixerLayout::Effect& from = layout.effects[e];
        effects[e].type = from.type;
        effects[e].groupConstantIndex = from.group;
        effects[e].sendTargetEffectIndex = from.send;
        effects[e].wetMixLevelIndex = from.wet;
        effects[e].bypass = from.bypass;
        uint32_t* parameters = Array(allocator, effects[e].parameterCount, effects[e].parameterIndices, from.parameters.size());
        std::copy(from.parameters.begin(), from.parameters.end(), parameters);
        c->numSideChainBuffers += from.type == kEffectReceive || from.type == kEffectDuckVolume ? 1 : 0;
    }
    SnapshotConstant* snapshots = Array(allocator, c->snapshotCount, c->snapshots, layout.snapshots.size());
    Array(allocator, c->snapshotGUIDCount, c->snapshotGUIDs, layout.snapshots.size());
    for (size_t s = 0; s < layout.snapshots.size(); ++s)
    {
        snapshots[s].nameHash = CRC32OfText(layout.snapshots[s].name);
        float* values = Array(allocator, snapshots[s].valueCount, snapshots[s].values, layout.snapshots[s].values.size());
        std::copy(layout.snapshots[s].values.begin(), layout.snapshots[s].values.end(), values);
    }
    uint32_t* exposedNames = Array(allocator, c->exposedParameterCount, c->exposedParameterNames, layout.exposed.size());
    uint32_t* exposedIndices = Array(allocator, c->exposedParameterIndexCount, c->exposedParameterIndices, layout.exposed.size());
    for (size_t i = 0; i < layout.exposed.size(); ++i)
    {
        exposedNames[i] = CRC32OfText(layout.exposed[i].first);
        exposedIndices[i] = layout.exposed[i].second;
    }
    return c;
}

// The game's mixer: Master (0) > Music (1) and SFX (2); parameters 0-2 the volumes (0 dB), 3-5
// the pitches (1); "MusicVolume" exposes the Music volume, "SFXVolume" the SFX one. Snapshot
// "Snapshot" and a "Quiet" one with every volume at -80 dB.
inline MixerLayout GameMixerLayout()
{
    MixerLayout layout;
    layout.groups = {{"Master", -1, 0, 3}, {"Music", 0, 1, 4}, {"SFX", 0, 2, 5}};
    layout.snapshots = {{"Snapshot", {0, 0, 0, 1, 1, 1}}, {"Quiet", {-80, -80, -80, 1, 1, 1}}};
    layout.exposed = {{"MusicVolume", 1}, {"SFXVolume", 2}};
    return layout;
}

} // namespace mixertest
