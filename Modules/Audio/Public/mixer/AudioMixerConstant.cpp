#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Utilities/CRC32.h"

namespace audiomixer
{
namespace
{
const char* NthName(const OffsetPtr<char>& buffer, uint32_t size, uint32_t n)
{
    const char* text = buffer.Get();
    if (text == nullptr)
        return nullptr;
    uint32_t at = 0;
    for (uint32_t skipped = 0; skipped < n; ++skipped)
    {
        while (at < size && text[at] != 0)
            ++at;
        if (at >= size)
            return nullptr;
        ++at;
    }
    // The name must end inside the buffer.
    for (uint32_t end = at; end < size; ++end)
        if (text[end] == 0)
            return text + at;
    return nullptr;
}

class Validator
{
public:
    Validator(const AudioMixerConstant& constant, char* error, size_t errorSize)
        : m_Constant(constant), m_Error(error), m_ErrorSize(errorSize)
    {
        if (m_ErrorSize != 0)
            m_Error[0] = 0;
    }

    bool Run()
    {
        const AudioMixerConstant& c = m_Constant;
        if (!Array(c.groupCount, c.groups, "the group array") || !Array(c.groupGUIDCount, c.groupGUIDs, "the group GUIDs") ||
            !Array(c.effectCount, c.effects, "the effect array") || !Array(c.effectGUIDCount, c.effectGUIDs, "the effect GUIDs") ||
            !Array(c.snapshotCount, c.snapshots, "the snapshot array") || !Array(c.snapshotGUIDCount, c.snapshotGUIDs, "the snapshot GUIDs") ||
            !Array(c.groupNameBufferSize, c.groupNameBuffer, "the group names") ||
            !Array(c.snapshotNameBufferSize, c.snapshotNameBuffer, "the snapshot names") ||
            !Array(c.pluginEffectNameBufferSize, c.pluginEffectNameBuffer, "the plug-in names") ||
            !Array(c.exposedParameterCount, c.exposedParameterNames, "the exposed names") ||
            !Array(c.exposedParameterIndexCount, c.exposedParameterIndices, "the exposed indices"))
            return false;
        if (!Shared(c.groupCount, c.groupGUIDCount, "groups", "group GUIDs") || !Shared(c.effectCount, c.effectGUIDCount, "effects", "effect GUIDs") ||
            !Shared(c.snapshotCount, c.snapshotGUIDCount, "snapshots", "snapshot GUIDs") ||
            !Shared(c.exposedParameterCount, c.exposedParameterIndexCount, "exposed names", "exposed indices"))
            return false;
        m_ParameterCount = c.GetParameterCount();
        return Snapshots() && Groups() && Effects() && Exposed();
    }

private:
    bool Fail(const char* format, ...)
    {
        if (m_ErrorSize != 0)
        {
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(m_Error, m_ErrorSize, format, arguments);
            va_end(arguments);
        }
        return false;
    }

    template<class T>
    bool Array(uint32_t count, const OffsetPtr<T>& data, const char* what)
    {
        if (count != 0 && data.IsNull())
            return Fail("%s claims %u entries but has none", what, count);
        return true;
    }

    bool Shared(uint32_t a, uint32_t b, const char* whatA, const char* whatB)
    {
        if (a != b)
            return Fail("%u %s but %u %s", a, whatA, b, whatB);
        return true;
    }

    bool Parameter(uint32_t index, const char* what, uint32_t owner)
    {
        if (index >= m_ParameterCount)
            return Fail("%s %u names parameter %u of %u", what, owner, index, m_ParameterCount);
        return true;
    }

    bool Snapshots()
    {
        const AudioMixerConstant& c = m_Constant;
        for (uint32_t s = 0; s < c.snapshotCount; ++s)
        {
            const SnapshotConstant& snapshot = c.snapshots[s];
            if (!Array(snapshot.valueCount, snapshot.values, "snapshot values") ||
                !Array(snapshot.transitionTypeCount, snapshot.transitionTypes, "snapshot transition types") ||
                !Array(snapshot.transitionIndexCount, snapshot.transitionIndices, "snapshot transition indices"))
                return false;
            if (snapshot.valueCount < m_ParameterCount)
                return Fail("snapshot %u holds %u values for %u parameters", s, snapshot.valueCount, m_ParameterCount);
            if (!Shared(snapshot.transitionTypeCount, snapshot.transitionIndexCount, "transition types", "transition indices"))
                return false;
            for (uint32_t i = 0; i < snapshot.transitionIndexCount; ++i)
                if (!Parameter(snapshot.transitionIndices[i], "a transition index of snapshot", s))
                    return false;
        }
        return true;
    }

    bool Groups()
    {
        const AudioMixerConstant& c = m_Constant;
        for (uint32_t g = 0; g < c.groupCount; ++g)
        {
            const GroupConstant& group = c.groups[g];
            // Group 0 is the master; every other group hangs below another one.
            const int32_t parent = group.parentConstantIndex;
            if (g == 0 ? parent != -1 : (parent < 0 || uint32_t(parent) >= c.groupCount))
                return Fail("group %u has parent %d of %u groups", g, parent, c.groupCount);
            if (!Parameter(group.volumeIndex, "the volume of group", g) || !Parameter(group.pitchIndex, "the pitch of group", g))
                return false;
            // A walk up must reach the master within as many steps as there are groups.
            uint32_t at = g;
            uint32_t steps = 0;
            while (c.groups[at].parentConstantIndex >= 0)
            {
                at = uint32_t(c.groups[at].parentConstantIndex);
                if (++steps > c.groupCount)
                    return Fail("group %u is part of a parent cycle", g);
            }
        }
        if (c.groupCount != 0 && c.GetGroupName(c.groupCount - 1) == nullptr)
            return Fail("the group names hold fewer than %u names", c.groupCount);
        return true;
    }

    bool Effects()
    {
        const AudioMixerConstant& c = m_Constant;
        for (uint32_t e = 0; e < c.effectCount; ++e)
        {
            const EffectConstant& effect = c.effects[e];
            if (effect.groupConstantIndex >= c.groupCount)
                return Fail("effect %u sits on group %u of %u", e, effect.groupConstantIndex, c.groupCount);
            if (effect.sendTargetEffectIndex != kNoIndex && effect.sendTargetEffectIndex >= c.effectCount)
                return Fail("effect %u sends to effect %u of %u", e, effect.sendTargetEffectIndex, c.effectCount);
            if (effect.prevEffectIndex != kNoIndex && effect.prevEffectIndex >= c.effectCount)
                return Fail("effect %u follows effect %u of %u", e, effect.prevEffectIndex, c.effectCount);
            if (effect.wetMixLevelIndex != kNoIndex && !Parameter(effect.wetMixLevelIndex, "the wet level of effect", e))
                return false;
            if (!Array(effect.parameterCount, effect.parameterIndices, "effect parameters"))
                return false;
            for (uint32_t n = 0; n < effect.parameterCount; ++n)
                if (!Parameter(effect.parameterIndices[n], "a parameter of effect", e))
                    return false;
        }
        return true;
    }

    bool Exposed()
    {
        const AudioMixerConstant& c = m_Constant;
        for (uint32_t i = 0; i < c.exposedParameterIndexCount; ++i)
            if (!Parameter(c.exposedParameterIndices[i], "exposed parameter", i))
                return false;
        return true;
    }

    const AudioMixerConstant& m_Constant;
    char* m_Error;
    size_t m_ErrorSize;
    uint32_t m_ParameterCount = 0;
};
} // namespace

int32_t AudioMixerConstant::FindSnapshot(const char* name) const
{
    const uint32_t hash = CRC32OfText(name);
    for (uint32_t i = 0; i < snapshotCount && !snapshots.IsNull(); ++i)
        if (snapshots[i].nameHash == hash)
            return int32_t(i);
    return -1;
}

int32_t AudioMixerConstant::FindExposedParameter(const char* name) const
{
    const uint32_t hash = CRC32OfText(name);
    for (uint32_t i = 0; i < exposedParameterCount && !exposedParameterNames.IsNull(); ++i)
        if (exposedParameterNames[i] == hash)
            return int32_t(i);
    return -1;
}

int32_t AudioMixerConstant::FindGroup(const GUID& guid) const
{
    for (uint32_t i = 0; i < groupGUIDCount && !groupGUIDs.IsNull(); ++i)
        if (groupGUIDs[i] == guid)
            return int32_t(i);
    return -1;
}

const char* AudioMixerConstant::GetGroupName(uint32_t n) const
{
    return NthName(groupNameBuffer, groupNameBufferSize, n);
}

const char* AudioMixerConstant::GetPluginEffectName(uint32_t n) const
{
    return NthName(pluginEffectNameBuffer, pluginEffectNameBufferSize, n);
}

void AudioMixerConstant::Free(AudioMixerConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    for (uint32_t e = 0; e < constant->effectCount && !constant->effects.IsNull(); ++e)
        DeleteRuntimeRecord(constant->effects[e].parameterIndices.Get(), allocator);
    for (uint32_t s = 0; s < constant->snapshotCount && !constant->snapshots.IsNull(); ++s)
    {
        SnapshotConstant& snapshot = constant->snapshots[s];
        DeleteRuntimeRecord(snapshot.values.Get(), allocator);
        DeleteRuntimeRecord(snapshot.transitionTypes.Get(), allocator);
        DeleteRuntimeRecord(snapshot.transitionIndices.Get(), allocator);
    }
    DeleteRuntimeRecord(constant->groups.Get(), allocator);
    DeleteRuntimeRecord(constant->groupGUIDs.Get(), allocator);
    DeleteRuntimeRecord(constant->effects.Get(), allocator);
    DeleteRuntimeRecord(constant->effectGUIDs.Get(), allocator);
    DeleteRuntimeRecord(constant->snapshots.Get(), allocator);
    DeleteRuntimeRecord(constant->snapshotGUIDs.Get(), allocator);
    DeleteRuntimeRecord(constant->groupNameBuffer.Get(), allocator);
    DeleteRuntimeRecord(constant->snapshotNameBuffer.Get(), allocator);
    DeleteRuntimeRecord(constant->pluginEffectNameBuffer.Get(), allocator);
    DeleteRuntimeRecord(constant->exposedParameterNames.Get(), allocator);
    DeleteRuntimeRecord(constant->exposedParameterIndices.Get(), allocator);
    DeleteRuntimeRecord(constant, allocator);
}

bool ValidateAudioMixerConstant(const AudioMixerConstant& constant, char* error, size_t errorSize)
{
    return Validator(constant, error, errorSize).Run();
}
} // namespace audiomixer
