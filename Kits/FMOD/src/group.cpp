// Channel groups: a head unit that sums the group's channels and child groups, the chain of
// units added to it, and the volume, mute and pitch that apply to every channel below.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
GroupImpl* NewGroup(SystemImpl& system, const char* name, GroupImpl* parent)
{
    GroupImpl* group = New<GroupImpl>();
    if (group == nullptr)
        return nullptr;
    group->system = &system;
    snprintf(group->name, sizeof(group->name), "%s", name != nullptr ? name : "");
    group->head = NewUnit(system, UnitKind::Head, system.outputChannels);
    Unit* next = parent != nullptr ? parent->head : system.outputUnit;
    if (group->head == nullptr || Connect(group->head, next, 1.0f) == nullptr)
    {
        FreeGroup(group);
        return nullptr;
    }
    group->head->group = group;
    group->tail = group->head;
    group->parent = parent;
    if (parent != nullptr)
        parent->children.push_back(group);
    return group;
}

void FreeGroup(GroupImpl* group)
{
    if (group->head != nullptr)
    {
        DisconnectAll(group->head, true, true);
        FreeUnit(group->head);
    }
    Delete(group);
}

namespace
{

void Adopt(GroupImpl* parent, GroupImpl* child)
{
    Reroute(child->tail, child->parent->head, parent->head);
    EraseValue(child->parent->children, child);
    parent->children.push_back(child);
    child->parent = parent;
}
}
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    CountCall();
    SystemImpl& system = *Impl(this);
    ApiLock lock(system.api);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = system.master;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    CountCall();
    SystemImpl& system = *Impl(this);
    ApiLock lock(system.api);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    GroupImpl* group = NewGroup(system, name, system.master); // a new group starts under the master
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    system.groups.push_back(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::release()
{
    CountCall();
    GroupImpl* group = Impl(this);
    SystemImpl& system = *group->system;
    ApiLock lock(system.api);
    if (group == system.master)
        return FMOD_ERR_INVALID_PARAM;
    while (!group->channels.empty())
        MoveChannel(system, group->channels.back(), system.master);
    while (!group->children.empty())
        Adopt(system.master, group->children.back());
    // Units added to the group stand alone again.
    for (Unit* unit : system.units)
    {
        if (unit->group == group)
        {
            unit->group = nullptr;
            DisconnectAll(unit, true, true);
        }
    }
    EraseValue(group->parent->children, group);
    EraseValue(system.groups, group);
    Unit* head = group->head;
    head->group = nullptr;
    group->head = nullptr;
    RetireUnit(system, head); // the running block may still read it
    Delete(group);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system)
{
    return Locked(this, [&](SystemImpl& owner, GroupImpl&) {
        return Out(system, &owner);
    });
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        if (name == nullptr || namelen <= 0)
            return FMOD_ERR_INVALID_PARAM;
        snprintf(name, size_t(namelen), "%s", group.name);
        return FMOD_OK;
    });
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* child)
{
    return Locked(this, [&](SystemImpl& system, GroupImpl& group) {
        if (child == nullptr || Impl(child)->system != &system || Impl(child) == system.master)
            return FMOD_ERR_INVALID_PARAM;
        for (const GroupImpl* above = &group; above != nullptr; above = above->parent)
        {
            if (above == Impl(child))
                return FMOD_ERR_INVALID_PARAM; // would put a group below itself
        }
        if (Impl(child)->parent != &group)
            Adopt(&group, Impl(child));
        return FMOD_OK;
    });
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(parent, group.parent);
    });
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(numgroups, int(group.children.size()));
    });
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** child)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        if (child == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        *child = nullptr;
        if (index < 0 || size_t(index) >= group.children.size())
            return FMOD_ERR_INVALID_PARAM;
        *child = group.children[index];
        return FMOD_OK;
    });
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(numchannels, int(group.channels.size()));
    });
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    return Locked(this, [&](SystemImpl& system, GroupImpl& group) {
        if (channel == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        *channel = nullptr;
        if (index < 0 || size_t(index) >= group.channels.size())
            return FMOD_ERR_INVALID_PARAM;
        *channel = ChannelOf(system, group.channels[index]);
        return FMOD_OK;
    });
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return SetClamped(group.volume, volume, 0.0f, FLT_MAX);
    });
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(volume, group.volume);
    });
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        group.mute = mute;
        return FMOD_OK;
    });
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(mute, group.mute);
    });
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return pitch < 0.0f ? FMOD_ERR_INVALID_PARAM : SetClamped(group.pitch, pitch, 0.0f, 1024.0f);
    });
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(pitch, group.pitch);
    });
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return SetClamped(group.audibility, factor, 0.0f, FLT_MAX);
    });
}

FMOD_RESULT ChannelGroup::getAudibilityFactor(float* factor)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(factor, group.audibility);
    });
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    return Locked(this, [&](SystemImpl&, GroupImpl& group) {
        return Out(dsp, group.head);
    });
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    return Locked(this, [&](SystemImpl& system, GroupImpl& group) {
        if (connection != nullptr)
            *connection = nullptr;
        if (dsp == nullptr || Impl(dsp)->system != &system)
            return FMOD_ERR_INVALID_PARAM;
        Unit* unit = Impl(dsp);
        for (const ChannelSlot& slot : system.slots)
        {
            if (slot.state != SlotState::Free && slot.dsp == unit)
                return FMOD_ERR_INVALID_PARAM; // played by a channel
        }
        ConnectionImpl* made = nullptr;
        const FMOD_RESULT result = InsertAfter(system, group.tail, unit, &made);
        if (result != FMOD_OK)
            return result;
        unit->group = &group;
        group.tail = unit;
        if (connection != nullptr)
            *connection = made;
        return FMOD_OK;
    });
}
}
