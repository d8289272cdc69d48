#include "Tools/ContentBuild/ContentValidator.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include "Modules/JSONSerialize/RapidJson.h"

namespace
{
const char* const kGameLayers[] = {"Ball", "Actor", "ActorHeld", "CellFree", "CellOccupied", "Block", "BlockLifted", "Kill"};
constexpr int32_t kFirstGameLayer = 8;
const char* const kGameSortingLayers[] = {"Actors", "BallsBack", "BallsFront", "Held"};

bool Is(const std::vector<std::string>& classes, const char* name)
{
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

const JsonValue* FieldValue(const std::vector<DescribedField>& fields, const char* name, ContentLocation* at = nullptr)
{
    for (const DescribedField& field : fields)
    {
        if (field.name == name)
        {
            if (at != nullptr)
                *at = field.at;
            return field.value;
        }
    }
    return nullptr;
}

// A whole number the description gives, else the fallback.
int64_t WholeField(const std::vector<DescribedField>& fields, const char* name, int64_t fallback)
{
    const JsonValue* value = FieldValue(fields, name);
    return value != nullptr && value->IsInt64() ? value->GetInt64() : fallback;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

class GameContentRules
{
public:
    GameContentRules(const ContentCheckInput& input, ContentDescription& report) : m_Input(input), m_Report(report) {}

    bool Check()
    {
        for (const std::string& problem : m_Input.musicProblems)
            Fail(ContentLocation(), problem);
        Names();
        for (const ContentCheckAsset& asset : m_Input.assets)
        {
            if (Is(asset.classes, "ProgressStore"))
                ProgressStore(*asset.described);
            if (Is(asset.classes, "MusicClock"))
                MusicClock(*asset.described);
        }
        for (const ContentCheckScene& scene : m_Input.scenes)
        {
            SceneNumberRange(scene);
            Scene(scene);
        }
        for (const ContentCheckScene& scene : m_Input.scenes)
            for (const ContentCheckObject& object : scene.objects)
                for (const ContentCheckComponent& component : object.components)
                    if (Is(component.classes, "SceneAnimatorFlow"))
                        AnimatorFlow(scene, object, component);
        return m_Ok;
    }

private:
    void Fail(const ContentLocation& at, const std::string& message)
    {
        m_Report.AddError(at, message);
        m_Ok = false;
    }

    void Names()
    {
        for (int32_t i = 0; i < int32_t(sizeof(kGameLayers) / sizeof(kGameLayers[0])); ++i)
        {
            const int32_t layer = kFirstGameLayer + i;
            if (size_t(layer) >= m_Input.layerNames.size() || m_Input.layerNames[size_t(layer)] != kGameLayers[i])
                Fail(ContentLocation(), "the game's layer " + std::to_string(layer) + " is named '" + kGameLayers[i] + "' (under \"layers\")");
        }
        for (const char* name : kGameSortingLayers)
            if (std::find(m_Input.sortingLayers.begin(), m_Input.sortingLayers.end(), name) == m_Input.sortingLayers.end())
                Fail(ContentLocation(), std::string("the game's sorting layer '") + name + "' is missing (under \"sortingLayers\")");
    }

    int32_t BootstrapIndex() const
    {
        for (const ContentCheckScene& scene : m_Input.scenes)
            for (const ContentCheckObject& object : scene.objects)
                for (const ContentCheckComponent& component : object.components)
                    if (Is(component.classes, "GameBootstrap"))
                        return scene.described->buildIndex;
        return -1;
    }

    void ProgressStore(const DescribedAsset& asset)
    {
        const std::string where = "the ProgressStore '" + asset.name + "': ";
        const int64_t count = int64_t(m_Input.scenes.size());
        const int64_t bootstrap = BootstrapIndex();
        // The initial values of the class.
        const int64_t manager = WholeField(asset.fields, "managerSceneIndex", 0);
        const struct
        {
            const char* name;
            int64_t value;
        } indices[] = {{"managerSceneIndex", manager}, {"firstSceneIndex", WholeField(asset.fields, "firstSceneIndex", 1)},
            {"firstLevelIndex", WholeField(asset.fields, "firstLevelIndex", 2)}};
        for (const auto& index : indices)
        {
            ContentLocation at = asset.at;
            FieldValue(asset.fields, index.name, &at);
            const std::string value = std::string(index.name) + " " + std::to_string(index.value);
            if (index.value < 0 || index.value >= count)
                Fail(at, where + value + " is not in the build list (" + std::to_string(count) + " scenes)");
            else if (index.value == bootstrap)
                Fail(at, where + value + " is the start-up scene of GameBootstrap (build index " + std::to_string(bootstrap) + ")");
            else if (index.value == manager && index.name != indices[0].name)
                Fail(at, where + value + " is the persistent scene (managerSceneIndex)");
        }
        ContentLocation namesAt = asset.at;
        const JsonValue* names = FieldValue(asset.fields, "sceneNames", &namesAt);
        if (names == nullptr || !names->IsArray())
            return;
        if (int64_t(names->Size()) != count)
            Fail(namesAt, where + "sceneNames holds " + std::to_string(names->Size()) + " names for the " + std::to_string(count) + " scenes of the build list");
        for (rapidjson::SizeType i = 0; i < names->Size() && int64_t(i) < count; ++i)
        {
            const std::string name = (*names)[i].IsString() ? (*names)[i].GetString() : std::string();
            if (name != m_Input.scenes[i].described->name)
                Fail(namesAt.Element(i), where + "sceneNames[" + std::to_string(i) + "] is '" + name + "', the build list's scene " + std::to_string(i) +
                                             " is '" + m_Input.scenes[i].described->name + "'");
        }
    }

    void MusicClock(const DescribedAsset& asset)
    {
        ContentLocation at = asset.at;
        const JsonValue* clock = FieldValue(asset.fields, "beatClock", &at);
        if (clock == nullptr || !clock->IsObject())
            return;
        const std::string where = "the MusicClock '" + asset.name + "': ";
        if (clock->HasMember("beatsPerBar") && (*clock)["beatsPerBar"].IsNumber() && !((*clock)["beatsPerBar"].GetDouble() >= 1.0))
            Fail(at.Member("beatsPerBar"), where + "beatsPerBar " + Number((*clock)["beatsPerBar"].GetDouble()) + " is below 1");
        if (clock->HasMember("bpm") && (*clock)["bpm"].IsNumber() && !((*clock)["bpm"].GetDouble() > 0.0))
            Fail(at.Member("bpm"), where + "bpm " + Number((*clock)["bpm"].GetDouble()) + " is not above 0");
    }

    // The digits after the prefix ("Level3" -> "3"), else empty: the scene patterns of the level parser.
    static std::string SceneDigits(const std::string& name, const char* prefix)
    {
        const size_t length = std::strlen(prefix);
        if (name.size() <= length || name.compare(0, length, prefix) != 0)
            return std::string();
        for (size_t i = length; i < name.size(); ++i)
            if (name[i] < '0' || name[i] > '9')
                return std::string();
        return name.substr(length);
    }

    // The number of the digits, or -1 above the largest 32-bit integer (the parser's range).
    static int64_t ParsedNumber(const std::string& digits)
    {
        int64_t number = 0;
        for (char digit : digits)
        {
            number = number * 10 + (digit - '0');
            if (number > INT32_MAX)
                return -1;
        }
        return number;
    }

    // The number after the prefix ("Level3" -> 3), else -1.
    static int64_t SceneNumber(const std::string& name, const char* prefix)
    {
        const std::string digits = SceneDigits(name, prefix);
        return digits.empty() ? -1 : ParsedNumber(digits);
    }

    // The level parser reads the number of every numbered build scene as a 32-bit integer.
    void SceneNumberRange(const ContentCheckScene& scene)
    {
        const std::string& name = scene.described->name;
        for (const char* prefix : {"Level", "Bonus"})
        {
            const std::string digits = SceneDigits(name, prefix);
            if (!digits.empty() && ParsedNumber(digits) < 0)
                Fail(scene.described->at, "scene '" + name + "': the number " + digits + " after '" + prefix + "' does not fit a 32-bit integer");
        }
    }

    // The flow's entry arrays reach every level and secondary number of the build list.
    void AnimatorFlow(const ContentCheckScene& scene, const ContentCheckObject& object, const ContentCheckComponent& component)
    {
        const struct
        {
            const char* field;
            const char* prefix;
        } arrays[] = {{"levelEntries", "Level"}, {"levelEntriesB", "Level"}, {"secondaryEntries", "Bonus"}};
        for (const auto& entries : arrays)
        {
            int64_t highest = -1;
            for (const ContentCheckScene& listed : m_Input.scenes)
                highest = std::max(highest, SceneNumber(listed.described->name, entries.prefix));
            if (highest < 0)
                continue;
            ContentLocation at = component.described->at;
            const JsonValue* value = FieldValue(component.described->fields, entries.field, &at);
            const int64_t count = value != nullptr && value->IsArray() ? int64_t(value->Size()) : 0;
            if (count <= highest)
                Fail(at, "scene '" + scene.described->name + "', object '" + object.described->path + "': the SceneAnimatorFlow's " + entries.field + " holds " +
                             std::to_string(count) + (count == 1 ? " entry" : " entries") + ", not one for every number up to " + entries.prefix + std::to_string(highest));
        }
    }

    void Scene(const ContentCheckScene& scene)
    {
        const std::string& name = scene.described->name;
        std::map<std::pair<std::string, int64_t>, const ContentCheckObject*> cues;
        int32_t portals = 0;
        const ContentCheckObject* lastPortal = nullptr;
        const int32_t ball = BallLayer();
        for (const ContentCheckObject& object : scene.objects)
        {
            bool trigger = false;
            bool target = false;
            for (const ContentCheckComponent& component : object.components)
            {
                const std::vector<DescribedField>& fields = component.described->fields;
                if (Is(component.classes, "SharedListSoundCue"))
                {
                    const JsonValue* sequence = FieldValue(fields, "sequence");
                    const std::string key = sequence != nullptr && sequence->IsObject() && sequence->HasMember("asset") && (*sequence)["asset"].IsString()
                        ? (*sequence)["asset"].GetString()
                        : std::string();
                    const int64_t order = WholeField(fields, "order", 0);
                    const auto inserted = cues.emplace(std::make_pair(key, order), &object);
                    if (!inserted.second)
                        Fail(component.described->at, "scene '" + name + "': the SharedListSoundCues of '" + inserted.first->second->described->path + "' and '" +
                                                          object.described->path + "' both have order " + std::to_string(order) + " on the sequence '" + key + "'");
                }
                if (Is(component.classes, "StepPortal"))
                {
                    ++portals;
                    lastPortal = &object;
                }
                if (Is(component.classes, "BallTarget"))
                    target = true;
                if (Is(component.classes, "Collider2D"))
                {
                    const JsonValue* isTrigger = FieldValue(fields, "m_IsTrigger");
                    trigger = trigger || (isTrigger != nullptr && isTrigger->IsBool() && isTrigger->GetBool());
                }
            }
            const bool meetsBall = ball >= 0 && object.layer >= 0 && object.layer < 32 && (m_Input.collisionRows[object.layer] & (1u << uint32_t(ball))) != 0;
            if (trigger && meetsBall && !target && LayerName(object.layer) != "Kill")
                Fail(object.described->at, "scene '" + name + "', object '" + object.described->path + "': a trigger collider on the layer '" +
                                               LayerName(object.layer) + "', which collides with Ball, needs a BallTarget (or the layer Kill)");
        }
        if (portals != 0 && portals != 2)
            Fail(lastPortal->described->at, "scene '" + name + "' holds " + std::to_string(portals) + " StepPortal" + (portals == 1 ? "" : "s") +
                                                ": portals come in pairs");
    }

    int32_t BallLayer() const
    {
        for (size_t i = 0; i < m_Input.layerNames.size(); ++i)
            if (m_Input.layerNames[i] == "Ball")
                return int32_t(i);
        return -1;
    }

    std::string LayerName(int32_t layer) const
    {
        return layer >= 0 && size_t(layer) < m_Input.layerNames.size() ? m_Input.layerNames[size_t(layer)] : std::string();
    }

    const ContentCheckInput& m_Input;
    ContentDescription& m_Report;
    bool m_Ok = true;
};
}

bool CheckGameContent(const ContentCheckInput& input, ContentDescription& report)
{
    GameContentRules rules(input, report);
    return rules.Check();
}
