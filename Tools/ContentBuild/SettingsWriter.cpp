#include "Tools/ContentBuild/SettingsWriter.h"
#include <cmath>
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Tools/ContentBuild/ContentFieldValues.h"

namespace
{
constexpr uint32_t kContentLayerCount = 32;

class ProjectSectionReader : public ContentJsonChecks
{
public:
    explicit ProjectSectionReader(ContentDescription& description) : m_Description(description) {}

    void SortingLayers(const JsonValue& layers, const ContentLocation& at)
    {
        if (!Expect(layers, at, layers.IsArray(), "an array of sorting layer names"))
            return;
        for (rapidjson::SizeType i = 0; i < layers.Size(); ++i)
        {
            DescribedName layer;
            layer.at = at.Element(i);
            if (!String(layers[i], layer.at, layer.name))
                continue;
            if (layer.name.empty() || layer.name == "Default")
            {
                Fail(layer.at, "a sorting layer has a name other than \"Default\" (the first layer, always there)");
                continue;
            }
            m_Description.sortingLayers.push_back(std::move(layer));
        }
    }

    void LayerCollisions(const JsonValue& pairs, const ContentLocation& at)
    {
        if (!Expect(pairs, at, pairs.IsObject(), "an object of layer names by layer name"))
            return;
        CheckRepeatedKeys(pairs, at);
        for (JsonValue::ConstMemberIterator it = pairs.MemberBegin(); it != pairs.MemberEnd(); ++it)
        {
            DescribedLayerCollisions entry;
            entry.at = at.Member(it->name.GetString());
            entry.layer = it->name.GetString();
            if (!Expect(it->value, entry.at, it->value.IsArray(), "an array of layer names"))
                continue;
            for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i)
            {
                std::string name;
                if (String(it->value[i], entry.at.Element(i), name))
                    entry.with.push_back(std::move(name));
            }
            m_Description.layerCollisions2D.push_back(std::move(entry));
        }
    }

    void ExecutionOrders(const JsonValue& orders, const ContentLocation& at)
    {
        if (!Expect(orders, at, orders.IsObject(), "an object of execution orders by script class"))
            return;
        CheckRepeatedKeys(orders, at);
        for (JsonValue::ConstMemberIterator it = orders.MemberBegin(); it != orders.MemberEnd(); ++it)
        {
            DescribedName order;
            order.at = at.Member(it->name.GetString());
            order.name = it->name.GetString();
            if (!Expect(it->value, order.at, it->value.IsInt(), "a whole number (an execution order)"))
                continue;
            order.index = it->value.GetInt();
            m_Description.executionOrders.push_back(std::move(order));
        }
    }

    using ContentJsonChecks::Member;

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    ContentDescription& m_Description;
};

bool Problem(ContentDescription& description, const ContentLocation& at, const std::string& message)
{
    description.AddError(at, message);
    return false;
}

bool SetSettingsField(Object& manager, const char* managerName, const char* field, const JsonValue& value, const ContentLocation& at,
    ContentDescription& description)
{
    ContentFieldOwner owner;
    owner.name = std::string("settings of ") + managerName;
    return SetNativeFieldValues(manager, {DescribedField{field, &value, at}}, owner, {}, description);
}
}

bool ReadProjectSections(const JsonValue& root, const ContentLocation& at, ContentDescription& description)
{
    ProjectSectionReader reader(description);
    if (const JsonValue* layers = ProjectSectionReader::Member(root, "sortingLayers"))
        reader.SortingLayers(*layers, at.Member("sortingLayers"));
    if (const JsonValue* pairs = ProjectSectionReader::Member(root, "layerCollisions2D"))
        reader.LayerCollisions(*pairs, at.Member("layerCollisions2D"));
    if (const JsonValue* orders = ProjectSectionReader::Member(root, "executionOrders"))
        reader.ExecutionOrders(*orders, at.Member("executionOrders"));
    return reader.IsOk();
}

uint32_t SortingLayerUniqueID(const std::string& name)
{
    // FNV-1a: the same name keeps its ID when layers are added or moved.
    uint32_t hash = 2166136261u;
    for (const char c : name)
    {
        hash ^= uint8_t(c);
        hash *= 16777619u;
    }
    return hash;
}

bool ApplySortingLayers(Object& tagManager, ContentDescription& description)
{
    if (description.sortingLayers.empty())
        return true;
    JsonDocument& value = description.MakeValue();
    value.SetArray();
    auto add = [&](const std::string& name, uint32_t id) {
        JsonValue entry(rapidjson::kObjectType);
        entry.AddMember("name", JsonValue(name.c_str(), rapidjson::SizeType(name.size()), value.GetAllocator()), value.GetAllocator());
        entry.AddMember("uniqueID", JsonValue(id), value.GetAllocator());
        value.PushBack(entry, value.GetAllocator());
    };
    add("Default", 0);
    bool ok = true;
    const std::vector<DescribedName>& layers = description.sortingLayers;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const uint32_t id = SortingLayerUniqueID(layers[i].name);
        for (size_t j = 0; j < i; ++j)
        {
            if (layers[j].name == layers[i].name)
                ok = Problem(description, layers[i].at, "the sorting layer '" + layers[i].name + "' is given twice (the other at " + layers[j].at.Describe() + ")");
            else if (SortingLayerUniqueID(layers[j].name) == id)
                ok = Problem(description, layers[i].at, "the sorting layers '" + layers[j].name + "' and '" + layers[i].name + "' would share a unique ID: rename one");
        }
        if (id == 0)
            ok = Problem(description, layers[i].at, "the sorting layer '" + layers[i].name + "' would take the default layer's unique ID 0: rename it");
        add(layers[i].name, id);
    }
    return ok && SetSettingsField(tagManager, "TagManager", "m_SortingLayers", value, layers.front().at, description);
}

bool LayerCollisionRows2D(const TagManager& tags, ContentDescription& description, uint32_t (&rows)[32])
{
    for (uint32_t& row : rows)
        row = description.layerCollisions2D.empty() ? 0xFFFFFFFFu : 0u;
    bool ok = true;
    auto layerOf = [&](const std::string& name, const ContentLocation& at) -> int32_t {
        const int32_t layer = tags.StringToLayer(name.c_str());
        if (layer < 0 || uint32_t(layer) >= kContentLayerCount)
        {
            ok = Problem(description, at, "unknown layer '" + name + "' (user layers are named under \"layers\")");
            return -1;
        }
        return layer;
    };
    for (const DescribedLayerCollisions& entry : description.layerCollisions2D)
    {
        const int32_t layer = layerOf(entry.layer, entry.at);
        for (size_t i = 0; i < entry.with.size(); ++i)
        {
            const int32_t other = layerOf(entry.with[i], entry.at.Element(i));
            if (layer < 0 || other < 0)
                continue;
            rows[layer] |= 1u << uint32_t(other);
            rows[other] |= 1u << uint32_t(layer);
        }
    }
    return ok;
}

bool ApplyLayerCollisions2D(Object& physicsSettings, const TagManager& tags, ContentDescription& description)
{
    if (description.layerCollisions2D.empty())
        return true;
    uint32_t rows[kContentLayerCount];
    if (!LayerCollisionRows2D(tags, description, rows))
        return false;
    JsonDocument& value = description.MakeValue();
    value.SetArray();
    for (uint32_t row : rows)
        value.PushBack(JsonValue(row), value.GetAllocator());
    return SetSettingsField(physicsSettings, "Physics2DSettings", "m_LayerCollisionMatrix", value, description.layerCollisions2D.front().at, description);
}

int32_t DescribedExecutionOrder(const ContentDescription& description, const std::string& nameSpace, const std::string& className)
{
    const std::string fullName = nameSpace.empty() ? className : nameSpace + "." + className;
    for (const DescribedName& order : description.executionOrders)
    {
        if (order.name == fullName)
            return order.index;
    }
    return 0;
}

namespace
{
// A new record holds these shared values.
struct QualityLevelDefault
{
    const char* name;
    void (*take)(QualitySetting& level, const QualitySetting& shared);
};

const QualityLevelDefault kQualityLevelDefaults[] = {
    {"shadowProjection", [](QualitySetting& level, const QualitySetting& shared) { level.shadowProjection = shared.shadowProjection; }},
    {"shadowNearPlaneOffset", [](QualitySetting& level, const QualitySetting& shared) { level.shadowNearPlaneOffset = shared.shadowNearPlaneOffset; }},
    {"shadowCascade2Split", [](QualitySetting& level, const QualitySetting& shared) { level.shadowCascade2Split = shared.shadowCascade2Split; }},
    {"shadowCascade4Split", [](QualitySetting& level, const QualitySetting& shared) { level.shadowCascade4Split = shared.shadowCascade4Split; }},
    {"streamingMipmapsAddAllCameras",
        [](QualitySetting& level, const QualitySetting& shared) { level.streamingMipmapsAddAllCameras = shared.streamingMipmapsAddAllCameras; }},
    {"streamingMipmapsMemoryBudget",
        [](QualitySetting& level, const QualitySetting& shared) { level.streamingMipmapsMemoryBudget = shared.streamingMipmapsMemoryBudget; }},
    {"streamingMipmapsRenderersPerFrame",
        [](QualitySetting& level, const QualitySetting& shared) { level.streamingMipmapsRenderersPerFrame = shared.streamingMipmapsRenderersPerFrame; }},
    {"streamingMipmapsMaxLevelReduction",
        [](QualitySetting& level, const QualitySetting& shared) { level.streamingMipmapsMaxLevelReduction = shared.streamingMipmapsMaxLevelReduction; }},
    {"streamingMipmapsMaxFileIORequests",
        [](QualitySetting& level, const QualitySetting& shared) { level.streamingMipmapsMaxFileIORequests = shared.streamingMipmapsMaxFileIORequests; }},
    {"asyncUploadTimeSlice", [](QualitySetting& level, const QualitySetting& shared) { level.asyncUploadTimeSlice = shared.asyncUploadTimeSlice; }},
    {"asyncUploadBufferSize", [](QualitySetting& level, const QualitySetting& shared) { level.asyncUploadBufferSize = shared.asyncUploadBufferSize; }},
    {"asyncUploadPersistentBuffer",
        [](QualitySetting& level, const QualitySetting& shared) { level.asyncUploadPersistentBuffer = shared.asyncUploadPersistentBuffer; }},
    {"resolutionScalingFixedDPIFactor",
        [](QualitySetting& level, const QualitySetting& shared) { level.resolutionScalingFixedDPIFactor = shared.resolutionScalingFixedDPIFactor; }},
};
} // namespace

void ApplyQualityLevelDefaults(QualitySettings& settings, const std::vector<DescribedField>& fields)
{
    const QualitySetting shared;
    dynamic_array<QualitySetting>& levels = settings.GetLevels();
    for (const DescribedField& field : fields)
    {
        if (field.name != "m_QualitySettings" || field.value == nullptr || !field.value->IsArray())
            continue;
        for (rapidjson::SizeType i = 0; i < field.value->Size() && i < levels.size(); ++i)
        {
            const JsonValue& described = (*field.value)[i];
            if (!described.IsObject())
                continue;
            for (const QualityLevelDefault& entry : kQualityLevelDefaults)
                if (!described.HasMember(entry.name))
                    entry.take(levels[i], shared);
        }
    }
}
