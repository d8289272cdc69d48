#include "Tools/ContentBuild/MixerWriter.h"
#include <cstring>
#include <map>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CityHash.h"
#include "Tools/ContentBuild/ContentFieldValues.h"

namespace
{
using audiomixer::AudioMixerConstant;
using audiomixer::kNoIndex;

constexpr float kMinimumVolume = -80.0f;
constexpr float kMaximumVolume = 20.0f;

struct MixerGroupDescription
{
    std::string name;
    int32_t parent = -1;
    float volume = 0.0f;
    float pitch = 1.0f;
};

struct MixerDescription
{
    std::vector<MixerGroupDescription> groups;
    std::string snapshot = "Snapshot";
    // Name and parameter index.
    std::vector<std::pair<std::string, uint32_t>> exposed;
    // The AudioMixer's own serialized fields.
    std::vector<DescribedField> mixerFields;
};

// The fields of an "AudioMixerController", checked for their shape and meaning.
class MixerDescriptionReader : public ContentJsonChecks
{
public:
    MixerDescriptionReader(const DescribedAsset& asset, ContentDescription& report) : m_Asset(asset), m_Report(report) {}

    bool Read(MixerDescription& out)
    {
        const DescribedField* groups = nullptr;
        const DescribedField* exposed = nullptr;
        for (const DescribedField& field : m_Asset.fields)
        {
            if (field.name == "groups")
                groups = &field;
            else if (field.name == "exposedParameters")
                exposed = &field;
            else if (field.name == "snapshot")
                ReadSnapshot(field, out);
            else
                out.mixerFields.push_back(field);
        }
        if (groups == nullptr)
            return Fail(m_Asset.at.Member("fields"), "a mixer takes \"groups\": the first is its master group");
        ReadGroups(*groups, out);
        if (exposed != nullptr && m_Ok)
            ReadExposed(*exposed, out);
        return m_Ok;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Report.AddError(at, message); }

    std::string Where() const { return "mixer '" + m_Asset.name + "'"; }

    void ReadSnapshot(const DescribedField& field, MixerDescription& out)
    {
        if (!String(*field.value, field.at, out.snapshot))
            return;
        if (out.snapshot.empty())
            Fail(field.at, "a snapshot's name is not empty");
        else if (out.snapshot.find('\0') != std::string::npos)
            Fail(field.at, "a snapshot's name holds no zero character");
    }

    int32_t FindGroup(const MixerDescription& out, const std::string& name) const
    {
        for (size_t g = 0; g < out.groups.size(); ++g)
            if (out.groups[g].name == name)
                return int32_t(g);
        return -1;
    }

    void ReadGroups(const DescribedField& field, MixerDescription& out)
    {
        const JsonValue& groups = *field.value;
        if (!Expect(groups, field.at, groups.IsArray(), "an array of groups"))
            return;
        if (groups.Empty())
        {
            Fail(field.at, "a mixer has at least its master group");
            return;
        }
        for (rapidjson::SizeType i = 0; i < groups.Size(); ++i)
        {
            const JsonValue& value = groups[i];
            const ContentLocation at = field.at.Element(i);
            if (!Expect(value, at, value.IsObject(), "a group object"))
                continue;
            CheckKeys(value, at, {"name", "parent", "volume", "pitch"});
            MixerGroupDescription group;
            if (!Name(value, at, group.name))
                continue;
            // The constant keeps the names one after the other, each ended by a zero.
            if (group.name.find('\0') != std::string::npos)
            {
                Fail(at.Member("name"), Where() + ": a group's name holds no zero character");
                continue;
            }
            if (FindGroup(out, group.name) >= 0)
            {
                Fail(at.Member("name"), Where() + ": two groups are named '" + group.name + "'");
                continue;
            }
            const JsonValue* parent = Member(value, "parent");
            if (i == 0 && parent != nullptr)
                Fail(at.Member("parent"), Where() + ": the first group is the master group and has no parent");
            else if (i != 0 && parent == nullptr)
                Fail(at, Where() + ": group '" + group.name + "' names its \"parent\", a group listed before it");
            std::string parentName;
            if (i != 0 && parent != nullptr && String(*parent, at.Member("parent"), parentName))
            {
                group.parent = FindGroup(out, parentName);
                if (group.parent < 0)
                    Fail(at.Member("parent"), Where() + ": no group '" + parentName + "' is listed before group '" + group.name + "'");
            }
            group.volume = Number(value, "volume", at, 0.0f);
            if (group.volume < kMinimumVolume || group.volume > kMaximumVolume)
                Fail(at.Member("volume"), Where() + ": a group's volume is from -80 to 20 dB");
            group.pitch = Number(value, "pitch", at, 1.0f);
            if (!(group.pitch > 0.0f))
                Fail(at.Member("pitch"), Where() + ": a group's pitch is a positive factor");
            out.groups.push_back(std::move(group));
        }
    }

    void ReadExposed(const DescribedField& field, MixerDescription& out)
    {
        const JsonValue& exposed = *field.value;
        if (!Expect(exposed, field.at, exposed.IsArray(), "an array of exposed parameters"))
            return;
        const uint32_t groupCount = uint32_t(out.groups.size());
        for (rapidjson::SizeType i = 0; i < exposed.Size(); ++i)
        {
            const JsonValue& value = exposed[i];
            const ContentLocation at = field.at.Element(i);
            if (!Expect(value, at, value.IsObject(), "an exposed parameter object"))
                continue;
            CheckKeys(value, at, {"name", "group", "parameter"});
            std::string name;
            if (!Name(value, at, name))
                continue;
            // Scripts find the parameter by the CRC-32 of its name: two names of one hash would
            // hide the second.
            for (const auto& earlier : out.exposed)
                if (CRC32OfText(earlier.first.c_str()) == CRC32OfText(name.c_str()))
                    Fail(at.Member("name"), Where() + ": the exposed name '" + name + "' is given twice");
            const std::string groupName = Text(value, "group", at);
            const int32_t group = FindGroup(out, groupName);
            if (group < 0)
            {
                Fail(Member(value, "group") != nullptr ? at.Member("group") : at, Where() + ": an exposed parameter names one of the mixer's groups");
                continue;
            }
            const std::string parameter = Member(value, "parameter") != nullptr ? Text(value, "parameter", at) : "volume";
            if (parameter != "volume" && parameter != "pitch")
            {
                Fail(at.Member("parameter"), Where() + ": an exposed parameter is a group's \"volume\" or \"pitch\"");
                continue;
            }
            out.exposed.emplace_back(name, parameter == "volume" ? uint32_t(group) : groupCount + uint32_t(group));
        }
    }

    const DescribedAsset& m_Asset;
    ContentDescription& m_Report;
};

// A GUID of its own for each named part of a mixer, the same in every build.
GUID NamedGUID(const std::string& mixer, const char* kind, const std::string& name)
{
    const std::string key = mixer + '\0' + kind + '\0' + name;
    const uint64_t low = CityHash64(key.data(), key.size());
    const std::string salted = key + '\0';
    const uint64_t high = CityHash64(salted.data(), salted.size());
    return GUID(uint32_t(low), uint32_t(low >> 32), uint32_t(high), uint32_t(high >> 32));
}

template<class T>
T* NewArray(RuntimeBaseAllocator& allocator, uint32_t& count, OffsetPtr<T>& data, size_t n)
{
    count = uint32_t(n);
    T* elements = NewRuntimeRecordArray<T>(&allocator, n);
    data.Set(elements);
    return elements;
}

char* NewNameBuffer(RuntimeBaseAllocator& allocator, uint32_t& size, OffsetPtr<char>& data, const std::string& names)
{
    char* buffer = NewArray(allocator, size, data, names.size());
    std::memcpy(buffer, names.data(), names.size());
    return buffer;
}

// Groups, one attenuation unit per group, the snapshot and the exposed parameters, in the
// mixer's allocator.
AudioMixerConstant* BuildMixerConstant(const std::string& mixer, const MixerDescription& description, RuntimeBaseAllocator& allocator)
{
    using namespace audiomixer;
    const size_t groupCount = description.groups.size();
    AudioMixerConstant* constant = NewRuntimeRecord<AudioMixerConstant>(&allocator);
    GroupConstant* groups = NewArray(allocator, constant->groupCount, constant->groups, groupCount);
    GUID* groupGUIDs = NewArray(allocator, constant->groupGUIDCount, constant->groupGUIDs, groupCount);
    EffectConstant* effects = NewArray(allocator, constant->effectCount, constant->effects, groupCount);
    GUID* effectGUIDs = NewArray(allocator, constant->effectGUIDCount, constant->effectGUIDs, groupCount);
    std::string groupNames;
    for (size_t g = 0; g < groupCount; ++g)
    {
        const MixerGroupDescription& from = description.groups[g];
        groups[g].parentConstantIndex = from.parent;
        groups[g].volumeIndex = uint32_t(g);
        groups[g].pitchIndex = uint32_t(groupCount + g);
        groupGUIDs[g] = NamedGUID(mixer, "group", from.name);
        effects[g].type = kEffectEmbeddedFader;
        effects[g].groupConstantIndex = uint32_t(g);
        effectGUIDs[g] = NamedGUID(mixer, "attenuation", from.name);
        groupNames += from.name;
        groupNames.push_back('\0');
    }
    NewNameBuffer(allocator, constant->groupNameBufferSize, constant->groupNameBuffer, groupNames);

    SnapshotConstant* snapshot = NewArray(allocator, constant->snapshotCount, constant->snapshots, 1);
    snapshot->nameHash = CRC32OfText(description.snapshot.c_str());
    float* values = NewArray(allocator, snapshot->valueCount, snapshot->values, 2 * groupCount);
    for (size_t g = 0; g < groupCount; ++g)
    {
        values[g] = description.groups[g].volume;
        values[groupCount + g] = description.groups[g].pitch;
    }
    *NewArray(allocator, constant->snapshotGUIDCount, constant->snapshotGUIDs, 1) = NamedGUID(mixer, "snapshot", description.snapshot);
    NewNameBuffer(allocator, constant->snapshotNameBufferSize, constant->snapshotNameBuffer, description.snapshot + '\0');

    uint32_t* names = NewArray(allocator, constant->exposedParameterCount, constant->exposedParameterNames, description.exposed.size());
    uint32_t* indices = NewArray(allocator, constant->exposedParameterIndexCount, constant->exposedParameterIndices, description.exposed.size());
    for (size_t i = 0; i < description.exposed.size(); ++i)
    {
        names[i] = CRC32OfText(description.exposed[i].first.c_str());
        indices[i] = description.exposed[i].second;
    }
    return constant;
}
} // namespace

bool WriteMixerAsset(const DescribedAsset& asset, const std::function<Object*(const TypeRecord*)>& make, ContentReferenceResolver& references,
    ContentDescription& report, std::vector<std::pair<std::string, Object*>>& named)
{
    MixerDescription description;
    MixerDescriptionReader reader(asset, report);
    if (!reader.Read(description))
        return false;

    AudioMixer* mixer = static_cast<AudioMixer*>(make(TypeOf<AudioMixer>()));
    if (mixer == nullptr)
        return false;
    mixer->SetName(asset.name.c_str());
    named.emplace_back(asset.name, mixer);
    std::vector<AudioMixerGroup*> groups;
    for (const MixerGroupDescription& from : description.groups)
    {
        AudioMixerGroup* group = static_cast<AudioMixerGroup*>(make(TypeOf<AudioMixerGroup>()));
        if (group == nullptr)
            return false;
        group->SetName(from.name.c_str());
        group->SetAudioMixer(mixer);
        group->SetGroupID(NamedGUID(asset.name, "group", from.name));
        groups.push_back(group);
        named.emplace_back(asset.name + "/" + from.name, group);
    }
    for (size_t g = 0; g < groups.size(); ++g)
    {
        dynamic_array<PPtr<AudioMixerGroup>> children(MemLabelIdentifier::Audio);
        for (size_t child = 0; child < groups.size(); ++child)
            if (description.groups[child].parent == int32_t(g))
                children.push_back(PPtr<AudioMixerGroup>(groups[child]));
        groups[g]->SetChildren(children);
    }
    AudioMixerSnapshot* snapshot = static_cast<AudioMixerSnapshot*>(make(TypeOf<AudioMixerSnapshot>()));
    if (snapshot == nullptr)
        return false;
    snapshot->SetName(description.snapshot.c_str());
    snapshot->SetAudioMixer(mixer);
    snapshot->SetSnapshotID(NamedGUID(asset.name, "snapshot", description.snapshot));

    mixer->SetMasterGroup(groups[0]);
    dynamic_array<PPtr<AudioMixerSnapshot>> snapshots(MemLabelIdentifier::Audio);
    snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot));
    mixer->SetSnapshots(snapshots);
    mixer->SetStartSnapshot(snapshot);
    if (!mixer->SetConstant(BuildMixerConstant(asset.name, description, mixer->GetConstantAllocator())))
    {
        report.AddError(asset.at, "mixer '" + asset.name + "': its run-time data does not check");
        return false;
    }
    // The mixer's own fields go over what is built (the constant is written and read back with them).
    ContentFieldOwner owner;
    owner.name = "asset '" + asset.name + "'";
    owner.references = &references;
    return SetNativeFieldValues(*mixer, description.mixerFields, owner,
        {"m_Name", "m_MasterGroup", "m_Snapshots", "m_StartSnapshot", "m_MixerConstant"}, report);
}
