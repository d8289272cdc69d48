#include "Tools/ContentBuild/ControllerCompiler.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

using namespace sorvel;

namespace
{
// Sub-state machines nest no deeper, blend trees neither: descriptions are written by hand.
constexpr int kMaxNesting = 32;
const char* const kMusicStateScript = "InteractiveMusicState";
const char* const kMusicLayerScript = "MusicLayerController";

uint32_t TextHash(const std::string& text)
{
    return CRC32End(CRC32Update(CRC32Begin(), text.data(), text.size()));
}

// Counts what a read of the written constant takes from a bump allocator that starts at a
// 16-aligned block, which is how the asset reserves its first block.
class ControllerSizeMeter : public RuntimeBaseAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        m_Used = (m_Used + alignment - 1) / alignment * alignment + size;
        return m_Chain.Allocate(size, alignment);
    }
    void Deallocate(void*) override {}
    size_t Used() const { return m_Used; }

private:
    memory::ChainedAllocator m_Chain{4096, MemLabelIdentifier::Animation};
    size_t m_Used = 0;
};

struct Parameter
{
    std::string name;
    uint32_t hash;
    uint32_t type;
    uint32_t index;
    const JsonValue* defaultValue;
    ContentLocation at;
};

struct MachineBuild
{
    std::string name;
    std::string path;     // "Layer.Sub"
    std::string relative; // "Sub"; empty for the layer's machine
    const JsonValue* json;
    ContentLocation at;
    int parent;
    uint32_t entrySelector;
    int32_t exitSelector;
    std::vector<size_t> machines;
    std::vector<uint32_t> states;
};

struct StateBuild
{
    std::string name;
    std::string path;     // "Sub.State"
    std::string fullPath; // "Layer.Sub.State"
    const JsonValue* json;
    ContentLocation at;
    size_t machine;
    // Per motion set.
    std::vector<const JsonValue*> motions;
    std::vector<ContentLocation> motionAts;
};

struct LayerBuild
{
    std::string name;
    const JsonValue* json;
    ContentLocation at;
    // A synchronized layer: its owner; -1 for a layer with a machine of its own.
    int owner = -1;
    uint32_t machineIndex = 0;
    uint32_t motionSet = 0;
    std::vector<size_t> synced;
    std::vector<MachineBuild> machines;
    std::vector<StateBuild> states;
    uint32_t selectorCount = 0;
    bool music = false;
    // A state or machine of it was refused: a name not found may be that one's.
    bool refusedPart = false;
};

// Per child of a blend tree: how the leaf below plays.
struct ChildPlay
{
    float timeScale = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
};

class ControllerCompiler : public ContentJsonChecks
{
public:
    ControllerCompiler(const std::string& file, AnimatorController& controller, ControllerCompileOutput& output)
        : m_File(file), m_Controller(controller), m_Output(output), m_Allocator(controller.GetConstantAllocatorForBuilding())
    {
    }

    bool Compile(const JsonValue& root)
    {
        ContentLocation at;
        at.file = &m_File;
        at.path = "$";
        if (!Expect(root, at, root.IsObject(), "a controller description object"))
            return false;
        CheckKeys(root, at, {"name", "multiThreaded", "clips", "parameters", "layers"});
        if (!Name(root, at, m_Output.name))
            return false;
        const bool multiThreaded = Bool(root, "multiThreaded", at, true);
        if (const JsonValue* clips = Member(root, "clips"))
            ReadClips(*clips, at.Member("clips"));
        if (const JsonValue* parameters = Member(root, "parameters"))
            ReadParameters(*parameters, at.Member("parameters"));
        const JsonValue* layers = Member(root, "layers");
        if (layers != nullptr)
            ReadLayers(*layers, at.Member("layers"));

        // The build goes on after problems in what was read, over what they left whole, so that
        // its own problems come in the same report; a layer without a machine to build (its
        // machine or its owner refused) is left out.
        ControllerConstant* constant = NewRuntimeRecord<ControllerConstant>(&m_Allocator);
        if (constant == nullptr)
            return Fail(at, "out of memory");
        BuildValues(*constant);
        uint32_t machineCount = 0;
        for (const LayerBuild& layer : m_Layers)
            machineCount += Member(*layer.json, "syncedLayer") == nullptr ? 1 : 0;
        OffsetPtr<StateMachineConstant>* machines = PointerArray(constant->m_StateMachineCount, constant->m_StateMachineArray, machineCount);
        OffsetPtr<LayerConstant>* layerArray = PointerArray(constant->m_LayerCount, constant->m_LayerArray, m_Layers.size());
        for (size_t i = 0; machines != nullptr && layerArray != nullptr && i < m_Layers.size(); ++i)
        {
            LayerBuild& layer = m_Layers[i];
            if (layer.owner < 0 && layer.machines.empty())
                continue;
            if (layer.owner < 0)
                machines[layer.machineIndex].Set(BuildStateMachine(layer, uint32_t(i)));
            layerArray[i].Set(BuildLayer(layer));
        }
        if (!m_Ok)
            return false;

        m_Controller.SetName(m_Output.name.c_str());
        m_Controller.SetMultiThreadedStateMachine(multiThreaded);
        HandOver(*constant, at);
        return m_Ok;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Output.errors.push_back(at.Describe() + ": " + message); }

    void Warn(const ContentLocation& at, const std::string& message)
    {
        const std::string text = at.Describe() + ": " + message;
        m_Output.warnings.push_back(text);
        WarningString(text.c_str());
    }

    // A name that also becomes part of a path: no dot in it.
    bool PathName(const JsonValue& object, const ContentLocation& at, std::string& name)
    {
        if (!Name(object, at, name))
            return false;
        if (name.find('.') != std::string::npos)
            return Fail(at.Member("name"), "a state or state machine name has no '.'");
        return true;
    }

    // The hash of a text, kept in the name table; two texts of one hash are refused.
    uint32_t Hash(const std::string& text, const ContentLocation& at)
    {
        const uint32_t hash = TextHash(text);
        const auto found = m_Names.find(hash);
        if (found == m_Names.end())
            m_Names.emplace(hash, text);
        else if (found->second != text)
            Fail(at, "the names '" + found->second + "' and '" + text + "' have the same hash");
        return hash;
    }

    template<class T>
    OffsetPtr<T>* PointerArray(uint32_t& count, OffsetPtr<OffsetPtr<T>>& field, size_t n)
    {
        OffsetPtr<T>* array = NewRuntimeRecordArray<OffsetPtr<T>>(&m_Allocator, n);
        field.Set(array);
        count = array != nullptr ? uint32_t(n) : 0;
        return array;
    }

    template<class T>
    T* ValueArrayOf(uint32_t& count, OffsetPtr<T>& field, size_t n)
    {
        T* array = NewRuntimeRecordArray<T>(&m_Allocator, n);
        field.Set(array);
        count = array != nullptr ? uint32_t(n) : 0;
        return array;
    }

    // ---- clips and parameters ----

    void ReadClips(const JsonValue& clips, const ContentLocation& at)
    {
        if (!Expect(clips, at, clips.IsArray(), "an array of clip names"))
            return;
        for (rapidjson::SizeType i = 0; i < clips.Size(); ++i)
        {
            std::string name;
            if (!String(clips[i], at.Element(i), name))
                continue;
            if (m_ClipByName.count(name) != 0)
                Fail(at.Element(i), "the clip '" + name + "' is listed twice");
            else
                AddClip(name);
        }
    }

    uint32_t AddClip(const std::string& name)
    {
        const auto found = m_ClipByName.find(name);
        if (found != m_ClipByName.end())
            return found->second;
        const uint32_t index = uint32_t(m_Output.clipNames.size());
        m_Output.clipNames.push_back(name);
        m_ClipByName.emplace(name, index);
        return index;
    }

    void ReadParameters(const JsonValue& parameters, const ContentLocation& at)
    {
        if (!Expect(parameters, at, parameters.IsArray(), "an array of parameters"))
            return;
        uint32_t counts[5] = {};
        for (rapidjson::SizeType i = 0; i < parameters.Size(); ++i)
        {
            const JsonValue& value = parameters[i];
            const ContentLocation here = at.Element(i);
            if (!Expect(value, here, value.IsObject(), "a parameter object"))
                continue;
            CheckKeys(value, here, {"name", "type", "default"});
            Parameter parameter;
            if (!Name(value, here, parameter.name))
                continue;
            if (m_ParameterByName.count(parameter.name) != 0)
            {
                Fail(here.Member("name"), "two parameters are named '" + parameter.name + "'");
                continue;
            }
            // A parameter refused here is no problem again where it is used.
            struct RefusedUnlessKept
            {
                ControllerCompiler& compiler;
                const std::string name;
                const size_t kept;
                ~RefusedUnlessKept()
                {
                    if (compiler.m_Parameters.size() == kept && compiler.m_ParameterByName.count(name) == 0)
                        compiler.m_RefusedParameters.insert(name);
                }
            } refused{*this, parameter.name, m_Parameters.size()};
            const std::string type = Text(value, "type", here);
            int kind;
            if (type == "float")
                parameter.type = kFloatValueType, kind = 0;
            else if (type == "int")
                parameter.type = kIntValueType, kind = 1;
            else if (type == "bool")
                parameter.type = kBoolValueType, kind = 2;
            else if (type == "trigger")
                parameter.type = kTriggerValueType, kind = 2;
            else
            {
                Fail(here.Member("type"), "a parameter's type is \"float\", \"int\", \"bool\" or \"trigger\"");
                continue;
            }
            parameter.index = counts[kind]++;
            parameter.defaultValue = Member(value, "default");
            parameter.at = here;
            if (parameter.defaultValue != nullptr)
            {
                const bool number = parameter.type == kFloatValueType || parameter.type == kIntValueType;
                const JsonValue& given = *parameter.defaultValue;
                if (!Expect(given, here.Member("default"), number ? given.IsNumber() : given.IsBool(), number ? "a number" : "true or false"))
                    continue;
                if (parameter.type == kIntValueType && !given.IsInt())
                {
                    Fail(here.Member("default"), "an int parameter's default is a whole number");
                    continue;
                }
                if (parameter.type == kTriggerValueType && given.GetBool())
                {
                    Fail(here.Member("default"), "a trigger starts unset");
                    continue;
                }
            }
            parameter.hash = Hash(parameter.name, here.Member("name"));
            m_ParameterByName.emplace(parameter.name, m_Parameters.size());
            m_Parameters.push_back(std::move(parameter));
        }
    }

    const Parameter* FindParameter(const std::string& name, const ContentLocation& at)
    {
        const auto found = m_ParameterByName.find(name);
        if (found == m_ParameterByName.end())
        {
            Fail(at, m_RefusedParameters.count(name) != 0 ? std::string() : "no parameter '" + name + "'");
            return nullptr;
        }
        return &m_Parameters[found->second];
    }

    // The id of a float parameter named by object[key]; fallback when the key is absent.
    uint32_t FloatParameter(const JsonValue& object, const char* key, const ContentLocation& at, uint32_t fallback)
    {
        if (Member(object, key) == nullptr)
            return fallback;
        const Parameter* parameter = FindParameter(Text(object, key, at), at.Member(key));
        if (parameter == nullptr)
            return fallback;
        if (parameter->type != kFloatValueType)
        {
            Fail(at.Member(key), "the parameter '" + parameter->name + "' is not a float");
            return fallback;
        }
        return parameter->hash;
    }

    void BuildValues(ControllerConstant& constant)
    {
        ValueArrayConstant* values = NewRuntimeRecord<ValueArrayConstant>(&m_Allocator);
        if (values == nullptr)
            return;
        constant.m_Values.Set(values);
        ValueConstant* entries = ValueArrayOf(values->m_Count, values->m_ValueArray, m_Parameters.size());
        for (size_t i = 0; entries != nullptr && i < m_Parameters.size(); ++i)
            entries[i] = ValueConstant{m_Parameters[i].hash, m_Parameters[i].type, m_Parameters[i].index};
        ValueArray* defaults = CreateValueArray(*values, m_Allocator);
        constant.m_DefaultValues.Set(defaults);
        for (const Parameter& parameter : m_Parameters)
        {
            if (defaults == nullptr || parameter.defaultValue == nullptr)
                continue;
            switch (parameter.type)
            {
                case kFloatValueType: defaults->m_FloatValues[parameter.index] = float(parameter.defaultValue->GetDouble()); break;
                case kIntValueType: defaults->m_IntValues[parameter.index] = parameter.defaultValue->GetInt(); break;
                default: defaults->m_BoolValues[parameter.index] = parameter.defaultValue->GetBool(); break;
            }
        }
    }

    // ---- layers and the shape of their state machines ----

    void ReadLayers(const JsonValue& layers, const ContentLocation& at)
    {
        if (!Expect(layers, at, layers.IsArray(), "an array of layers"))
            return;
        std::map<std::string, size_t> byName;
        for (rapidjson::SizeType i = 0; i < layers.Size(); ++i)
        {
            LayerBuild layer;
            layer.json = &layers[i];
            layer.at = at.Element(i);
            if (!Expect(*layer.json, layer.at, layer.json->IsObject(), "a layer object"))
                continue;
            CheckKeys(*layer.json, layer.at,
                {"name", "weight", "blending", "ikPass", "bodyMask", "skeletonMask", "stateMachine", "syncedLayer", "syncedLayerAffectsTiming", "motions"});
            if (!PathName(*layer.json, layer.at, layer.name))
                continue;
            if (!byName.emplace(layer.name, m_Layers.size()).second)
            {
                Fail(layer.at.Member("name"), "two layers are named '" + layer.name + "'");
                continue;
            }
            const bool synced = Member(*layer.json, "syncedLayer") != nullptr;
            const bool machine = Member(*layer.json, "stateMachine") != nullptr;
            if (synced == machine)
            {
                Fail(layer.at, "a layer has a \"stateMachine\" or a \"syncedLayer\", not both");
                continue;
            }
            if (!synced && Member(*layer.json, "motions") != nullptr)
                Fail(layer.at.Member("motions"), "only a synchronized layer gives \"motions\"");
            m_Layers.push_back(std::move(layer));
        }
        uint32_t machines = 0;
        for (LayerBuild& layer : m_Layers)
        {
            if (Member(*layer.json, "syncedLayer") == nullptr)
                layer.machineIndex = machines++;
        }
        for (size_t i = 0; i < m_Layers.size(); ++i)
        {
            LayerBuild& layer = m_Layers[i];
            if (Member(*layer.json, "syncedLayer") == nullptr)
                continue;
            const std::string ownerName = Text(*layer.json, "syncedLayer", layer.at);
            const auto found = byName.find(ownerName);
            if (found == byName.end() || Member(*m_Layers[found->second].json, "syncedLayer") != nullptr)
            {
                Fail(layer.at.Member("syncedLayer"), "no layer '" + ownerName + "' with a state machine of its own");
                continue;
            }
            LayerBuild& owner = m_Layers[found->second];
            layer.owner = int(found->second);
            layer.machineIndex = owner.machineIndex;
            owner.synced.push_back(i);
            layer.motionSet = uint32_t(owner.synced.size());
        }
        for (LayerBuild& layer : m_Layers)
        {
            // A synchronized layer, also one whose owner was not found, has no machine.
            const JsonValue* machine = Member(*layer.json, "stateMachine");
            if (machine == nullptr)
                continue;
            CollectMachine(layer, *machine, layer.at.Member("stateMachine"), -1, layer.name, 0);
            for (StateBuild& state : layer.states)
            {
                state.motions.assign(1 + layer.synced.size(), nullptr);
                state.motionAts.resize(1 + layer.synced.size());
                if (const JsonValue* motion = Member(*state.json, "motion"))
                {
                    state.motions[0] = motion;
                    state.motionAts[0] = state.at.Member("motion");
                }
            }
        }
        for (LayerBuild& layer : m_Layers)
        {
            if (layer.owner >= 0)
                ReadSyncedMotions(layer);
        }
    }

    void CollectMachine(LayerBuild& layer, const JsonValue& json, const ContentLocation& at, int parent, const std::string& name, int depth)
    {
        if (!Expect(json, at, json.IsObject(), "a state machine object"))
            return;
        if (depth > kMaxNesting)
        {
            Fail(at, "state machines nest too deep");
            return;
        }
        CheckKeys(json, at,
            parent < 0 ? std::initializer_list<const char*>{"defaultState", "states", "stateMachines", "anyStateTransitions", "entryTransitions", "behaviours"}
                       : std::initializer_list<const char*>{"name", "defaultState", "states", "stateMachines", "anyStateTransitions", "entryTransitions",
                             "exitTransitions", "behaviours"});
        const size_t index = layer.machines.size();
        {
            MachineBuild machine;
            machine.name = name;
            machine.json = &json;
            machine.at = at;
            machine.parent = parent;
            if (parent < 0)
                machine.path = name;
            else
            {
                const MachineBuild& above = layer.machines[size_t(parent)];
                machine.path = above.path + "." + name;
                machine.relative = above.relative.empty() ? name : above.relative + "." + name;
            }
            machine.entrySelector = layer.selectorCount++;
            machine.exitSelector = parent < 0 ? -1 : int32_t(layer.selectorCount++);
            layer.machines.push_back(std::move(machine));
        }
        if (parent >= 0)
            layer.machines[size_t(parent)].machines.push_back(index);

        std::map<std::string, bool> names;
        const size_t statesBefore = layer.states.size();
        if (const JsonValue* states = Member(json, "states"))
        {
            const ContentLocation statesAt = at.Member("states");
            if (Expect(*states, statesAt, states->IsArray(), "an array of states"))
            {
                for (rapidjson::SizeType i = 0; i < states->Size(); ++i)
                {
                    const JsonValue& value = (*states)[i];
                    StateBuild state;
                    state.at = statesAt.Element(i);
                    if (!Expect(value, state.at, value.IsObject(), "a state object"))
                        continue;
                    CheckKeys(value, state.at,
                        {"name", "tag", "speed", "speedParameter", "cycleOffset", "cycleOffsetParameter", "mirror", "mirrorParameter", "timeParameter",
                            "ikOnFeet", "writeDefaults", "loop", "motion", "transitions", "behaviours"});
                    if (!PathName(value, state.at, state.name))
                        continue;
                    if (!names.emplace(state.name, true).second)
                    {
                        Fail(state.at.Member("name"), "the name '" + state.name + "' is taken in this state machine");
                        continue;
                    }
                    const MachineBuild& machine = layer.machines[index];
                    state.json = &value;
                    state.machine = index;
                    state.path = machine.relative.empty() ? state.name : machine.relative + "." + state.name;
                    state.fullPath = machine.path + "." + state.name;
                    layer.machines[index].states.push_back(uint32_t(layer.states.size()));
                    layer.states.push_back(std::move(state));
                }
            }
            layer.refusedPart = layer.refusedPart || !states->IsArray() || layer.states.size() - statesBefore != states->Size();
        }
        if (const JsonValue* machines = Member(json, "stateMachines"))
        {
            const ContentLocation machinesAt = at.Member("stateMachines");
            if (Expect(*machines, machinesAt, machines->IsArray(), "an array of state machines"))
            {
                for (rapidjson::SizeType i = 0; i < machines->Size(); ++i)
                {
                    const JsonValue& value = (*machines)[i];
                    const ContentLocation here = machinesAt.Element(i);
                    std::string subName;
                    if (!Expect(value, here, value.IsObject(), "a state machine object") || !PathName(value, here, subName))
                    {
                        layer.refusedPart = true;
                        continue;
                    }
                    if (!names.emplace(subName, true).second)
                    {
                        Fail(here.Member("name"), "the name '" + subName + "' is taken in this state machine");
                        layer.refusedPart = true;
                        continue;
                    }
                    CollectMachine(layer, value, here, int(index), subName, depth + 1);
                }
            }
        }
    }

    void ReadSyncedMotions(LayerBuild& layer)
    {
        LayerBuild& owner = m_Layers[size_t(layer.owner)];
        const JsonValue* motions = Member(*layer.json, "motions");
        if (motions == nullptr)
            return;
        const ContentLocation at = layer.at.Member("motions");
        if (!Expect(*motions, at, motions->IsObject(), "an object of motions by state path"))
            return;
        for (JsonValue::ConstMemberIterator it = motions->MemberBegin(); it != motions->MemberEnd(); ++it)
        {
            const std::string path = it->name.GetString();
            const auto state = std::find_if(owner.states.begin(), owner.states.end(), [&](const StateBuild& s) { return s.path == path; });
            if (state == owner.states.end())
            {
                Fail(at.Member(path.c_str()), "the layer '" + owner.name + "' has no state '" + path + "'");
                continue;
            }
            state->motions[layer.motionSet] = &it->value;
            state->motionAts[layer.motionSet] = at.Member(path.c_str());
        }
    }

    // ---- names inside a layer ----

    // A state or machine named from inside a machine: its siblings first, then a path from the
    // layer's machine. Machines resolve to their entry selector.
    bool Resolve(const LayerBuild& layer, size_t machine, const std::string& name, const ContentLocation& at, uint32_t& destination, std::string& text)
    {
        const MachineBuild& scope = layer.machines[machine];
        for (uint32_t state : scope.states)
        {
            if (layer.states[state].name == name)
            {
                destination = state;
                text = layer.states[state].fullPath;
                return true;
            }
        }
        for (size_t sub : scope.machines)
        {
            if (layer.machines[sub].name == name)
            {
                destination = kSelectorStateIdBase + layer.machines[sub].entrySelector;
                text = layer.machines[sub].path;
                return true;
            }
        }
        size_t current = 0;
        size_t start = 0;
        while (true)
        {
            const size_t dot = name.find('.', start);
            const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            const MachineBuild& here = layer.machines[current];
            if (dot == std::string::npos)
            {
                for (uint32_t state : here.states)
                {
                    if (layer.states[state].name == part)
                    {
                        destination = state;
                        text = layer.states[state].fullPath;
                        return true;
                    }
                }
            }
            const auto sub = std::find_if(here.machines.begin(), here.machines.end(), [&](size_t m) { return layer.machines[m].name == part; });
            if (sub == here.machines.end())
                break;
            current = *sub;
            if (dot == std::string::npos)
            {
                destination = kSelectorStateIdBase + layer.machines[current].entrySelector;
                text = layer.machines[current].path;
                return true;
            }
            start = dot + 1;
        }
        return Fail(at, layer.refusedPart ? std::string() : "no state or state machine '" + name + "' in '" + scope.path + "'");
    }

    // The state a machine starts in, through the defaults of its sub-state machines.
    bool DefaultState(const LayerBuild& layer, size_t machine, uint32_t& state, int depth = 0)
    {
        const MachineBuild& scope = layer.machines[machine];
        const ContentLocation at = scope.at.Member("defaultState");
        if (depth > kMaxNesting)
            return Fail(at, "the default states lead in a circle");
        if (Member(*scope.json, "defaultState") != nullptr)
        {
            const std::string name = Text(*scope.json, "defaultState", scope.at);
            for (uint32_t s : scope.states)
            {
                if (layer.states[s].name == name)
                {
                    state = s;
                    return true;
                }
            }
            for (size_t sub : scope.machines)
            {
                if (layer.machines[sub].name == name)
                    return DefaultState(layer, sub, state, depth + 1);
            }
            return Fail(at, layer.refusedPart ? std::string() : "no state or state machine '" + name + "' in '" + scope.path + "'");
        }
        if (!scope.states.empty())
        {
            state = scope.states.front();
            return true;
        }
        if (!scope.machines.empty())
            return DefaultState(layer, scope.machines.front(), state, depth + 1);
        return Fail(scope.at, layer.refusedPart ? std::string() : "the state machine '" + scope.path + "' has no state");
    }

    // ---- transitions and conditions ----

    void BuildConditions(const JsonValue& object, const ContentLocation& at, uint32_t& count, OffsetPtr<OffsetPtr<ConditionConstant>>& field)
    {
        const JsonValue* conditions = Member(object, "conditions");
        if (conditions == nullptr)
            return;
        const ContentLocation listAt = at.Member("conditions");
        if (!Expect(*conditions, listAt, conditions->IsArray(), "an array of conditions"))
            return;
        OffsetPtr<ConditionConstant>* array = PointerArray(count, field, conditions->Size());
        for (rapidjson::SizeType i = 0; array != nullptr && i < conditions->Size(); ++i)
        {
            const JsonValue& value = (*conditions)[i];
            const ContentLocation here = listAt.Element(i);
            ConditionConstant* condition = NewRuntimeRecord<ConditionConstant>(&m_Allocator);
            array[i].Set(condition);
            if (condition == nullptr || !Expect(value, here, value.IsObject(), "a condition object"))
                continue;
            CheckKeys(value, here, {"parameter", "mode", "threshold"});
            const Parameter* parameter = FindParameter(Text(value, "parameter", here), here.Member("parameter"));
            if (parameter == nullptr)
                continue;
            const std::string mode = Text(value, "mode", here);
            struct Mode
            {
                const char* name;
                uint32_t mode;
                uint32_t types[2];
            };
            static const Mode kModes[] = {
                {"if", kConditionIf, {kBoolValueType, kTriggerValueType}},
                {"ifNot", kConditionIfNot, {kBoolValueType, kBoolValueType}},
                {"greater", kConditionGreater, {kFloatValueType, kIntValueType}},
                {"less", kConditionLess, {kFloatValueType, kIntValueType}},
                {"equals", kConditionEquals, {kIntValueType, kIntValueType}},
                {"notEqual", kConditionNotEqual, {kIntValueType, kIntValueType}},
            };
            const Mode* found = nullptr;
            for (const Mode& m : kModes)
                found = mode == m.name ? &m : found;
            if (found == nullptr)
            {
                Fail(here.Member("mode"), "a condition's mode is \"if\", \"ifNot\", \"greater\", \"less\", \"equals\" or \"notEqual\"");
                continue;
            }
            if (parameter->type != found->types[0] && parameter->type != found->types[1])
            {
                Fail(here.Member("mode"), "the mode \"" + mode + "\" does not test the parameter '" + parameter->name + "'");
                continue;
            }
            condition->m_ConditionMode = found->mode;
            condition->m_EventID = parameter->hash;
            condition->m_EventThreshold = Number(value, "threshold", here, 0.0f);
        }
    }

    // sourceName and sourcePath name the source in the transition's id texts ("AnyState" for
    // the any-state list).
    TransitionConstant* BuildTransition(const LayerBuild& layer, size_t machine, const JsonValue& value, const ContentLocation& at,
        const std::string& sourceName, const std::string& sourcePath)
    {
        if (!Expect(value, at, value.IsObject(), "a transition object"))
            return nullptr;
        CheckKeys(value, at,
            {"name", "to", "toExit", "duration", "offset", "exitTime", "hasExitTime", "fixedDuration", "interruptionSource", "orderedInterruption",
                "canTransitionToSelf", "conditions"});
        TransitionConstant* transition = NewRuntimeRecord<TransitionConstant>(&m_Allocator);
        if (transition == nullptr)
            return nullptr;
        std::string destinationText;
        if (!Destination(layer, machine, value, at, transition->m_DestinationState, destinationText))
            return transition;
        const size_t dot = destinationText.rfind('.');
        const std::string destinationName = dot == std::string::npos ? destinationText : destinationText.substr(dot + 1);
        transition->m_ID = Hash(sourceName + " -> " + destinationName, at);
        transition->m_FullPathID = Hash(sourcePath + " -> " + destinationText, at);
        if (Member(value, "name") != nullptr)
        {
            std::string name;
            if (Name(value, at, name))
                transition->m_UserID = Hash(name, at.Member("name"));
        }
        transition->m_TransitionDuration = Number(value, "duration", at, 0.0f);
        transition->m_TransitionOffset = Number(value, "offset", at, 0.0f);
        transition->m_ExitTime = Number(value, "exitTime", at, transition->m_ExitTime);
        transition->m_HasExitTime = Bool(value, "hasExitTime", at, false);
        transition->m_HasFixedDuration = Bool(value, "fixedDuration", at, false);
        transition->m_OrderedInterruption = Bool(value, "orderedInterruption", at, true);
        transition->m_CanTransitionToSelf = Bool(value, "canTransitionToSelf", at, false);
        if (Member(value, "interruptionSource") != nullptr)
        {
            static const char* const kSources[] = {"none", "source", "destination", "sourceThenDestination", "destinationThenSource"};
            const std::string source = Text(value, "interruptionSource", at);
            const auto found = std::find_if(std::begin(kSources), std::end(kSources), [&](const char* s) { return source == s; });
            if (found == std::end(kSources))
                Fail(at.Member("interruptionSource"),
                    "the interruption source is \"none\", \"source\", \"destination\", \"sourceThenDestination\" or \"destinationThenSource\"");
            else
                transition->m_InterruptionSource = int32_t(found - std::begin(kSources));
        }
        if (transition->m_TransitionDuration < 0.0f)
            Fail(at.Member("duration"), "a transition's duration is not negative");
        if (!Bool(value, "hasExitTime", at, false) && Member(value, "conditions") == nullptr)
            Warn(at, "a transition without an exit time and without conditions never fires");
        BuildConditions(value, at, transition->m_ConditionConstantCount, transition->m_ConditionConstantArray);
        if (layer.music && transition->m_TransitionDuration != 0.0f)
            Rule(at.Member("duration"), "a music transition lasts " + FormatNumber(transition->m_TransitionDuration) + ": it must have duration 0");
        if (layer.music && transition->m_HasExitTime)
            Rule(at.Member("hasExitTime"), "a music transition has an exit time: it must fire on its trigger alone");
        if (layer.music && transition->m_TransitionDuration != 0.0f)
            Warn(at.Member("duration"), "the layer '" + layer.name + "' plays music (" + kMusicStateScript + ") but this transition lasts " +
                FormatNumber(transition->m_TransitionDuration) +
                ": music transitions must have duration 0, so that the state left is exited before the state entered is entered");
        return transition;
    }

    static std::string FormatNumber(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(value));
        return text;
    }

    // "to" or "toExit", exactly one.
    bool Destination(const LayerBuild& layer, size_t machine, const JsonValue& value, const ContentLocation& at, uint32_t& destination, std::string& text)
    {
        const bool toExit = Bool(value, "toExit", at, false);
        const JsonValue* to = Member(value, "to");
        if ((to != nullptr) == toExit)
            return Fail(at, "a transition has \"to\" or \"toExit\": true");
        if (to != nullptr)
        {
            std::string name;
            return String(*to, at.Member("to"), name) && Resolve(layer, machine, name, at.Member("to"), destination, text);
        }
        const MachineBuild& scope = layer.machines[machine];
        // Leaving the layer's own machine starts it again from its entry.
        destination = kSelectorStateIdBase + uint32_t(scope.exitSelector >= 0 ? scope.exitSelector : int32_t(scope.entrySelector));
        text = scope.path + ".Exit";
        return true;
    }

    OffsetPtr<TransitionConstant>* TransitionList(const JsonValue& object, const char* key, const ContentLocation& at, uint32_t& count,
        OffsetPtr<OffsetPtr<TransitionConstant>>& field, rapidjson::SizeType extra = 0)
    {
        const JsonValue* list = Member(object, key);
        if (list == nullptr && extra == 0)
            return nullptr;
        if (list != nullptr && !Expect(*list, at.Member(key), list->IsArray(), "an array of transitions"))
            return nullptr;
        return PointerArray(count, field, (list != nullptr ? list->Size() : 0) + extra);
    }

    // ---- state machines ----

    StateMachineConstant* BuildStateMachine(LayerBuild& layer, uint32_t layerIndex)
    {
        layer.music = IsMusicLayer(layer);
        StateMachineConstant* machine = NewRuntimeRecord<StateMachineConstant>(&m_Allocator);
        if (machine == nullptr)
            return nullptr;
        machine->m_SynchronizedLayerCount = uint32_t(1 + layer.synced.size());
        DefaultState(layer, 0, machine->m_DefaultState);

        OffsetPtr<StateConstant>* states = PointerArray(machine->m_StateConstantCount, machine->m_StateConstantArray, layer.states.size());
        for (size_t s = 0; states != nullptr && s < layer.states.size(); ++s)
            states[s].Set(BuildState(layer, layer.states[s]));
        if (layer.music)
            for (const StateBuild& state : layer.states)
                CheckMusicState(layer, state);

        // Any-state transitions of every machine, in machine order.
        std::vector<std::pair<size_t, rapidjson::SizeType>> anyState;
        for (size_t m = 0; m < layer.machines.size(); ++m)
        {
            const JsonValue* list = Member(*layer.machines[m].json, "anyStateTransitions");
            if (list != nullptr && Expect(*list, layer.machines[m].at.Member("anyStateTransitions"), list->IsArray(), "an array of transitions"))
            {
                for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
                    anyState.emplace_back(m, i);
            }
        }
        OffsetPtr<TransitionConstant>* any = PointerArray(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray, anyState.size());
        for (size_t k = 0; any != nullptr && k < anyState.size(); ++k)
        {
            const MachineBuild& scope = layer.machines[anyState[k].first];
            const JsonValue& list = *Member(*scope.json, "anyStateTransitions");
            any[k].Set(BuildTransition(layer, anyState[k].first, list[anyState[k].second], scope.at.Member("anyStateTransitions").Element(anyState[k].second),
                "AnyState", scope.path + ".AnyState"));
        }

        OffsetPtr<SelectorStateConstant>* selectors = PointerArray(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, layer.selectorCount);
        for (size_t m = 0; selectors != nullptr && m < layer.machines.size(); ++m)
        {
            const MachineBuild& scope = layer.machines[m];
            selectors[scope.entrySelector].Set(BuildEntrySelector(layer, m));
            if (scope.exitSelector >= 0)
                selectors[size_t(scope.exitSelector)].Set(BuildExitSelector(layer, m));
        }
        // A machine's behaviours are listed once and serve its own messages and every state and
        // machine inside it, outermost first, ahead of the inner one's own behaviours.
        std::vector<std::vector<uint32_t>> machineIndices(layer.machines.size());
        for (size_t m = 0; m < layer.machines.size(); ++m)
        {
            const MachineBuild& scope = layer.machines[m];
            if (scope.parent >= 0 && size_t(scope.parent) < m)
                machineIndices[m] = machineIndices[size_t(scope.parent)];
            const size_t own = machineIndices[m].size();
            CollectBehaviours(*scope.json, scope.at, machineIndices[m]);
            if (machineIndices[m].size() > own)
                AddRange(StateKey{Hash(scope.path, m == 0 ? layer.at : scope.at), int32_t(layerIndex)}, machineIndices[m]);
        }
        for (const StateBuild& state : layer.states)
        {
            std::vector<uint32_t> indices = state.machine < machineIndices.size() ? machineIndices[state.machine] : std::vector<uint32_t>();
            CollectBehaviours(*state.json, state.at, indices);
            AddRange(StateKey{TextHash(state.fullPath), int32_t(layerIndex)}, indices);
        }
        return machine;
    }

    // A selector of one machine: its listed transitions in order (each object's destination read by
    // `destination`), then a fallback transition that `fallbackDestination` aims.
    template<class ReadDestination, class FallbackDestination>
    SelectorStateConstant* BuildSelector(const MachineBuild& scope, bool entry, const char* key, const char* what,
        std::initializer_list<const char*> keys, ReadDestination destination, FallbackDestination fallbackDestination)
    {
        SelectorStateConstant* selector = NewRuntimeRecord<SelectorStateConstant>(&m_Allocator);
        if (selector == nullptr)
            return nullptr;
        selector->m_IsEntry = entry;
        selector->m_FullPathID = Hash(scope.path, scope.at);
        const ContentLocation at = scope.at.Member(key);
        const JsonValue* list = Member(*scope.json, key);
        if (list != nullptr && !Expect(*list, at, list->IsArray(), (std::string("an array of ") + what + "s").c_str()))
            list = nullptr;
        const rapidjson::SizeType count = list != nullptr ? list->Size() : 0;
        OffsetPtr<SelectorTransitionConstant>* transitions = PointerArray(selector->m_TransitionConstantCount, selector->m_TransitionConstantArray, count + 1);
        for (rapidjson::SizeType i = 0; transitions != nullptr && i < count; ++i)
        {
            const JsonValue& value = (*list)[i];
            const ContentLocation here = at.Element(i);
            SelectorTransitionConstant* transition = NewRuntimeRecord<SelectorTransitionConstant>(&m_Allocator);
            transitions[i].Set(transition);
            if (transition == nullptr || !Expect(value, here, value.IsObject(), (std::string("an ") + what + " object").c_str()))
                continue;
            CheckKeys(value, here, keys);
            destination(value, here, transition->m_Destination);
            BuildConditions(value, here, transition->m_ConditionConstantCount, transition->m_ConditionConstantArray);
        }
        SelectorTransitionConstant* fallback = NewRuntimeRecord<SelectorTransitionConstant>(&m_Allocator);
        if (transitions != nullptr)
            transitions[count].Set(fallback);
        if (fallback != nullptr)
            fallbackDestination(fallback->m_Destination);
        return selector;
    }

    // The entry transitions, then the machine's default.
    SelectorStateConstant* BuildEntrySelector(const LayerBuild& layer, size_t m)
    {
        return BuildSelector(layer.machines[m], true, "entryTransitions", "entry transition", {"to", "conditions"},
            [&](const JsonValue& value, const ContentLocation& here, uint32_t& to) {
                std::string name, text;
                if (Member(value, "to") == nullptr)
                    Fail(here, "an entry transition has \"to\"");
                else if (String(*Member(value, "to"), here.Member("to"), name))
                    Resolve(layer, m, name, here.Member("to"), to, text);
            },
            [&](uint32_t& to) { DefaultState(layer, m, to); });
    }

    // The machine's exit transitions (in its parent), then the parent's entry.
    SelectorStateConstant* BuildExitSelector(const LayerBuild& layer, size_t m)
    {
        const size_t parent = size_t(layer.machines[m].parent);
        return BuildSelector(layer.machines[m], false, "exitTransitions", "exit transition", {"to", "toExit", "conditions"},
            [&](const JsonValue& value, const ContentLocation& here, uint32_t& to) {
                std::string text;
                Destination(layer, parent, value, here, to, text);
            },
            [&](uint32_t& to) { to = kSelectorStateIdBase + layer.machines[parent].entrySelector; });
    }

    StateConstant* BuildState(const LayerBuild& layer, const StateBuild& build)
    {
        StateConstant* state = NewRuntimeRecord<StateConstant>(&m_Allocator);
        if (state == nullptr)
            return nullptr;
        const JsonValue& json = *build.json;
        const ContentLocation& at = build.at;
        state->m_NameID = Hash(build.name, at.Member("name"));
        state->m_PathID = Hash(build.path, at.Member("name"));
        state->m_FullPathID = Hash(build.fullPath, at.Member("name"));
        if (Member(json, "tag") != nullptr)
            state->m_TagID = Hash(Text(json, "tag", at), at.Member("tag"));
        state->m_SpeedParamID = FloatParameter(json, "speedParameter", at, 0);
        state->m_CycleOffsetParamID = FloatParameter(json, "cycleOffsetParameter", at, 0);
        state->m_TimeParamID = FloatParameter(json, "timeParameter", at, 0);
        if (Member(json, "mirrorParameter") != nullptr)
        {
            const Parameter* mirror = FindParameter(Text(json, "mirrorParameter", at), at.Member("mirrorParameter"));
            if (mirror != nullptr && mirror->type != kBoolValueType)
                Fail(at.Member("mirrorParameter"), "the parameter '" + mirror->name + "' is not a bool");
            else if (mirror != nullptr)
                state->m_MirrorParamID = mirror->hash;
        }
        state->m_Speed = Number(json, "speed", at, 1.0f);
        state->m_CycleOffset = Number(json, "cycleOffset", at, 0.0f);
        state->m_Mirror = Bool(json, "mirror", at, false);
        state->m_IKOnFeet = Bool(json, "ikOnFeet", at, true);
        state->m_WriteDefaultValues = Bool(json, "writeDefaults", at, true);
        state->m_Loop = Bool(json, "loop", at, false);

        OffsetPtr<TransitionConstant>* transitions = TransitionList(json, "transitions", at, state->m_TransitionConstantCount, state->m_TransitionConstantArray);
        for (uint32_t i = 0; transitions != nullptr && i < state->m_TransitionConstantCount; ++i)
            transitions[i].Set(BuildTransition(layer, build.machine, (*Member(json, "transitions"))[i], at.Member("transitions").Element(i), build.name,
                build.fullPath));

        // One index per motion set; a tree for each motion given.
        int32_t* indices = ValueArrayOf(state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, build.motions.size());
        size_t trees = 0;
        for (const JsonValue* motion : build.motions)
            trees += motion != nullptr ? 1 : 0;
        OffsetPtr<BlendTreeConstant>* treeArray = PointerArray(state->m_BlendTreeConstantCount, state->m_BlendTreeConstantArray, trees);
        int32_t next = 0;
        for (size_t set = 0; indices != nullptr && set < build.motions.size(); ++set)
        {
            indices[set] = -1;
            if (build.motions[set] == nullptr || treeArray == nullptr)
                continue;
            treeArray[next].Set(BuildBlendTree(*build.motions[set], build.motionAts[set]));
            indices[set] = next++;
        }
        return state;
    }

    // ---- behaviours and the music lint ----

    static bool IsMusicScript(const std::string& script)
    {
        const size_t dot = script.rfind('.');
        return (dot == std::string::npos ? script : script.substr(dot + 1)) == kMusicStateScript;
    }

    // The scripts of an object's "behaviours" (already checked by CollectBehaviours when null).
    std::vector<std::string> BehaviourScripts(const JsonValue& object, const ContentLocation& at, bool report,
        std::vector<const JsonValue*>* fields = nullptr)
    {
        std::vector<std::string> scripts;
        const JsonValue* list = Member(object, "behaviours");
        if (list == nullptr)
            return scripts;
        const ContentLocation listAt = at.Member("behaviours");
        if (!list->IsArray())
        {
            if (report)
                Expect(*list, listAt, false, "an array of behaviours");
            return scripts;
        }
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            const JsonValue& value = (*list)[i];
            const ContentLocation here = listAt.Element(i);
            std::string script;
            if (value.IsString())
                script = value.GetString();
            else if (value.IsObject())
            {
                if (report)
                    CheckKeys(value, here, {"script", "fields"});
                if (const JsonValue* name = Member(value, "script"); name != nullptr && name->IsString())
                    script = name->GetString();
            }
            const JsonValue* values = value.IsObject() ? Member(value, "fields") : nullptr;
            if (values != nullptr && !values->IsObject())
            {
                if (report)
                    Expect(*values, here.Member("fields"), false, "an object of field values");
                values = nullptr;
            }
            if (script.empty())
            {
                if (report)
                    Fail(here, "a behaviour is a script name or {\"script\": name, \"fields\": values}");
                continue;
            }
            scripts.push_back(script);
            if (fields != nullptr)
                fields->push_back(values);
        }
        return scripts;
    }

    // Lists the object's behaviours and appends their list positions to indices.
    void CollectBehaviours(const JsonValue& object, const ContentLocation& at, std::vector<uint32_t>& indices)
    {
        std::vector<const JsonValue*> fields;
        const std::vector<std::string> scripts = BehaviourScripts(object, at, true, &fields);
        for (size_t i = 0; i < scripts.size(); ++i)
        {
            indices.push_back(uint32_t(m_Behaviours.size()));
            m_Behaviours.push_back(scripts[i]);
            m_Output.behaviourFields.push_back(fields[i] != nullptr ? JsonText(*fields[i]) : std::string());
        }
    }

    static std::string JsonText(const JsonValue& value)
    {
        JsonStringBuffer buffer;
        JsonCompactWriter writer(buffer);
        value.Accept(writer);
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    void AddRange(const StateKey& key, const std::vector<uint32_t>& indices)
    {
        if (indices.empty())
            return;
        std::vector<uint32_t>& range = m_Ranges[key];
        range.insert(range.end(), indices.begin(), indices.end());
    }

    // The scripts a state's messages reach: those of its enclosing machines, outermost first, then its own.
    std::vector<std::string> StateRangeScripts(const LayerBuild& layer, const StateBuild& state)
    {
        std::vector<size_t> chain;
        for (size_t m = state.machine; m < layer.machines.size() && chain.size() <= layer.machines.size();)
        {
            chain.push_back(m);
            if (layer.machines[m].parent < 0)
                break;
            m = size_t(layer.machines[m].parent);
        }
        std::vector<std::string> scripts;
        for (auto m = chain.rbegin(); m != chain.rend(); ++m)
            for (std::string& script : BehaviourScripts(*layer.machines[*m].json, layer.machines[*m].at, false))
                scripts.push_back(std::move(script));
        for (std::string& script : BehaviourScripts(*state.json, state.at, false))
            scripts.push_back(std::move(script));
        return scripts;
    }

    // The layer's controller comes first, so it knows its layer before the music state looks for it.
    void CheckMusicState(const LayerBuild& layer, const StateBuild& state)
    {
        const std::vector<std::string> scripts = StateRangeScripts(layer, state);
        if (scripts.empty() || SimpleName(scripts.front()) != kMusicLayerScript)
            Rule(state.at, "the state '" + state.path + "' of the music layer '" + layer.name + "' does not list the layer's " + kMusicLayerScript + " first");
        if (std::none_of(scripts.begin(), scripts.end(), IsMusicScript))
            Rule(state.at, "the state '" + state.path + "' of the music layer '" + layer.name + "' carries no " + kMusicStateScript +
                               " (a silent state carries a clipless one)");
    }

    static std::string SimpleName(const std::string& script)
    {
        const size_t dot = script.rfind('.');
        return dot == std::string::npos ? script : script.substr(dot + 1);
    }

    void Rule(const ContentLocation& at, const std::string& message) { m_Output.musicRuleProblems.push_back(at.Describe() + ": " + message); }

    bool IsMusicLayer(const LayerBuild& layer)
    {
        for (const MachineBuild& machine : layer.machines)
            for (const std::string& script : BehaviourScripts(*machine.json, machine.at, false))
                if (IsMusicScript(script))
                    return true;
        for (const StateBuild& state : layer.states)
            for (const std::string& script : BehaviourScripts(*state.json, state.at, false))
                if (IsMusicScript(script))
                    return true;
        return false;
    }

    // ---- blend trees ----

    BlendTreeConstant* BuildBlendTree(const JsonValue& motion, const ContentLocation& at)
    {
        BlendTreeConstant* tree = NewRuntimeRecord<BlendTreeConstant>(&m_Allocator);
        if (tree == nullptr)
            return nullptr;
        std::vector<BlendTreeNodeConstant*> nodes;
        AddMotion(motion, at, ChildPlay(), nodes, 0);
        OffsetPtr<BlendTreeNodeConstant>* array = PointerArray(tree->m_NodeCount, tree->m_NodeArray, nodes.size());
        for (size_t i = 0; array != nullptr && i < nodes.size(); ++i)
            array[i].Set(nodes[i]);
        return tree;
    }

    // Adds the motion's node, then its children's subtrees in order; the node's index.
    uint32_t AddMotion(const JsonValue& motion, const ContentLocation& at, const ChildPlay& play, std::vector<BlendTreeNodeConstant*>& nodes, int depth)
    {
        const uint32_t index = uint32_t(nodes.size());
        BlendTreeNodeConstant* node = NewRuntimeRecord<BlendTreeNodeConstant>(&m_Allocator);
        nodes.push_back(node);
        if (node == nullptr)
            return index;
        if (depth > kMaxNesting)
        {
            Fail(at, "blend trees nest too deep");
            return index;
        }
        const JsonValue* clip = motion.IsString() ? &motion : motion.IsObject() ? Member(motion, "clip") : nullptr;
        if (clip != nullptr)
        {
            float timeScale = play.timeScale;
            if (motion.IsObject())
            {
                CheckKeys(motion, at, {"clip", "timeScale"});
                timeScale *= Number(motion, "timeScale", at, 1.0f);
            }
            std::string name;
            if (!String(*clip, motion.IsObject() ? at.Member("clip") : at, name))
                return index;
            if (!(timeScale > 0.0f))
                Fail(at, "a clip's time scale is above 0");
            node->m_ClipID = AddClip(name);
            node->m_Duration = timeScale > 0.0f ? 1.0f / timeScale : 1.0f;
            node->m_CycleOffset = play.cycleOffset;
            node->m_Mirror = play.mirror;
            return index;
        }
        if (!motion.IsObject() || Member(motion, "blendTree") == nullptr)
        {
            Fail(at, "a motion is a clip name, {\"clip\"} or {\"blendTree\"}");
            return index;
        }
        CheckKeys(motion, at, {"blendTree", "parameter", "parameterY", "normalized", "children"});
        static const char* const kTypes[] = {"1d", "simpleDirectional2d", "freeformDirectional2d", "freeformCartesian2d", "direct"};
        const std::string type = Text(motion, "blendTree", at);
        const auto found = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return type == t; });
        if (found == std::end(kTypes))
        {
            Fail(at.Member("blendTree"), "a blend tree is \"1d\", \"simpleDirectional2d\", \"freeformDirectional2d\", \"freeformCartesian2d\" or \"direct\"");
            return index;
        }
        node->m_BlendType = uint32_t(found - std::begin(kTypes));
        const bool twoD = node->m_BlendType >= kBlendSimpleDirectional2d && node->m_BlendType <= kBlendFreeformCartesian2d;
        if (node->m_BlendType != kBlendDirect)
        {
            if (Member(motion, "parameter") == nullptr)
                Fail(at, "the blend tree needs \"parameter\"");
            node->m_BlendEventID = FloatParameter(motion, "parameter", at, kNoIndex);
        }
        if (twoD)
        {
            if (Member(motion, "parameterY") == nullptr)
                Fail(at, "a 2D blend tree needs \"parameterY\"");
            node->m_BlendEventYID = FloatParameter(motion, "parameterY", at, kNoIndex);
        }
        const JsonValue* children = Member(motion, "children");
        const ContentLocation childrenAt = at.Member("children");
        if (children == nullptr || !Expect(*children, childrenAt, children->IsArray() && children->Size() != 0, "a non-empty array of children"))
            return index;
        const uint32_t n = children->Size();
        std::vector<uint32_t> childIndices;
        std::vector<float> thresholds;
        std::vector<Vector2f> positions;
        std::vector<uint32_t> directIDs;
        for (uint32_t k = 0; k < n; ++k)
        {
            const JsonValue& child = (*children)[k];
            const ContentLocation here = childrenAt.Element(k);
            if (!Expect(child, here, child.IsObject(), "a child object"))
                return index;
            CheckKeys(child, here, {"motion", "threshold", "position", "parameter", "timeScale", "cycleOffset", "mirror"});
            ChildPlay childPlay;
            childPlay.timeScale = play.timeScale * Number(child, "timeScale", here, 1.0f);
            childPlay.cycleOffset = Number(child, "cycleOffset", here, 0.0f);
            childPlay.mirror = Bool(child, "mirror", here, false);
            if (node->m_BlendType == kBlend1d)
            {
                if (Member(child, "threshold") == nullptr)
                    Fail(here, "a child of a 1D blend tree has a \"threshold\"");
                thresholds.push_back(Number(child, "threshold", here, 0.0f));
                if (k != 0 && thresholds[k] < thresholds[k - 1])
                    Fail(here.Member("threshold"), "the thresholds ascend");
            }
            else if (twoD)
            {
                const JsonValue* position = Member(child, "position");
                Vector2f p(0.0f, 0.0f);
                if (position == nullptr || !Expect(*position, here.Member("position"), position->IsArray() && position->Size() == 2 && (*position)[0].IsNumber() &&
                                                   (*position)[1].IsNumber(), "a position [x, y]"))
                    Fail(here, "a child of a 2D blend tree has a \"position\" [x, y]");
                else
                    p = Vector2f(float((*position)[0].GetDouble()), float((*position)[1].GetDouble()));
                positions.push_back(p);
            }
            else
            {
                if (Member(child, "parameter") == nullptr)
                    Fail(here, "a child of a direct blend tree has a \"parameter\"");
                directIDs.push_back(FloatParameter(child, "parameter", here, kNoIndex));
            }
            const JsonValue* childMotion = Member(child, "motion");
            if (childMotion == nullptr)
            {
                Fail(here, "a child has a \"motion\"");
                return index;
            }
            childIndices.push_back(AddMotion(*childMotion, here.Member("motion"), childPlay, nodes, depth + 1));
        }
        uint32_t* indices = ValueArrayOf(node->m_ChildCount, node->m_ChildIndices, n);
        for (uint32_t k = 0; indices != nullptr && k < n; ++k)
            indices[k] = childIndices[k];
        if (node->m_BlendType == kBlend1d)
        {
            Blend1dDataConstant* data = NewRuntimeRecord<Blend1dDataConstant>(&m_Allocator);
            node->m_Blend1dData.Set(data);
            float* values = data != nullptr ? ValueArrayOf(data->m_ChildThresholdCount, data->m_ChildThresholdArray, n) : nullptr;
            for (uint32_t k = 0; values != nullptr && k < n; ++k)
                values[k] = thresholds[k];
        }
        else if (twoD)
            node->m_Blend2dData.Set(Build2dData(node->m_BlendType, positions));
        else
        {
            BlendDirectDataConstant* data = NewRuntimeRecord<BlendDirectDataConstant>(&m_Allocator);
            node->m_BlendDirectData.Set(data);
            uint32_t* ids = data != nullptr ? ValueArrayOf(data->m_ChildBlendEventIDCount, data->m_ChildBlendEventIDArray, n) : nullptr;
            for (uint32_t k = 0; ids != nullptr && k < n; ++k)
                ids[k] = directIDs[k];
            if (data != nullptr)
                data->m_NormalizedBlendValues = Bool(motion, "normalized", at, false);
        }
        return index;
    }

    // Positions and their lengths; per ordered pair (i, j) at i + j x n the vector the
    // evaluation projects on (cartesian: p_j - p_i with 1 / |p_j - p_i|^2; directional: the
    // signed angle from p_i to p_j and the magnitude difference, scaled by 2 / (|p_i| + |p_j|));
    // every other child as a neighbour.
    Blend2dDataConstant* Build2dData(uint32_t type, const std::vector<Vector2f>& positions)
    {
        Blend2dDataConstant* data = NewRuntimeRecord<Blend2dDataConstant>(&m_Allocator);
        if (data == nullptr)
            return nullptr;
        const size_t n = positions.size();
        Vector2f* position = ValueArrayOf(data->m_ChildPositionCount, data->m_ChildPositionArray, n);
        float* magnitude = ValueArrayOf(data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, n);
        Vector2f* pairVector = ValueArrayOf(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, n * n);
        float* pairInverse = ValueArrayOf(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, n * n);
        MotionNeighborList* neighbours = ValueArrayOf(data->m_ChildNeighborListCount, data->m_ChildNeighborListArray, n);
        if (position == nullptr || magnitude == nullptr || pairVector == nullptr || pairInverse == nullptr || neighbours == nullptr)
            return data;
        for (size_t i = 0; i < n; ++i)
        {
            position[i] = positions[i];
            magnitude[i] = std::sqrt(positions[i].x * positions[i].x + positions[i].y * positions[i].y);
        }
        for (size_t j = 0; j < n; ++j)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const size_t at = i + j * n;
                if (type == kBlendFreeformCartesian2d)
                {
                    const Vector2f d(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                    const float squared = d.x * d.x + d.y * d.y;
                    pairVector[at] = d;
                    pairInverse[at] = squared > 0.0f ? 1.0f / squared : 0.0f;
                }
                else
                {
                    const Vector2f& a = positions[i];
                    const Vector2f& b = positions[j];
                    const float angle = magnitude[i] > 0.0f && magnitude[j] > 0.0f ? std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) : 0.0f;
                    const float sum = magnitude[i] + magnitude[j];
                    const float inverse = sum > 0.0f ? 2.0f / sum : 0.0f;
                    pairVector[at] = Vector2f(angle, (magnitude[j] - magnitude[i]) * inverse);
                    pairInverse[at] = inverse;
                }
            }
        }
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t* others = ValueArrayOf(neighbours[i].m_NeighborCount, neighbours[i].m_NeighborArray, n - 1);
            uint32_t k = 0;
            for (size_t j = 0; others != nullptr && j < n; ++j)
            {
                if (j != i)
                    others[k++] = uint32_t(j);
            }
        }
        return data;
    }

    // ---- layers ----

    LayerConstant* BuildLayer(const LayerBuild& layer)
    {
        LayerConstant* constant = NewRuntimeRecord<LayerConstant>(&m_Allocator);
        if (constant == nullptr)
            return nullptr;
        const JsonValue& json = *layer.json;
        constant->m_Binding = Hash(layer.name, layer.at.Member("name"));
        constant->m_StateMachineIndex = layer.machineIndex;
        constant->m_StateMachineSynchronizedLayerIndex = layer.motionSet;
        constant->m_DefaultWeight = Number(json, "weight", layer.at, 1.0f);
        constant->m_IKPass = Bool(json, "ikPass", layer.at, true);
        constant->m_SyncedLayerAffectsTiming = Bool(json, "syncedLayerAffectsTiming", layer.at, false);
        if (layer.owner < 0 && Member(json, "syncedLayerAffectsTiming") != nullptr)
            Fail(layer.at.Member("syncedLayerAffectsTiming"), "only a synchronized layer affects timing");
        const std::string blending = Member(json, "blending") != nullptr ? Text(json, "blending", layer.at) : "override";
        if (blending == "additive")
            constant->m_LayerBlendingMode = kLayerBlendingAdditive;
        else if (blending != "override")
            Fail(layer.at.Member("blending"), "a layer's blending is \"override\" or \"additive\"");
        constant->m_BodyMask = HumanPoseMaskFull();
        if (const JsonValue* body = Member(json, "bodyMask"))
        {
            const ContentLocation at = layer.at.Member("bodyMask");
            if (Expect(*body, at, body->IsArray() && body->Size() == 3 && (*body)[0].IsUint() && (*body)[1].IsUint() && (*body)[2].IsUint(),
                    "three 32-bit words [w0, w1, w2]"))
                constant->m_BodyMask = HumanPoseMask{(*body)[0].GetUint(), (*body)[1].GetUint(), (*body)[2].GetUint()};
        }
        if (const JsonValue* skeleton = Member(json, "skeletonMask"))
        {
            const ContentLocation at = layer.at.Member("skeletonMask");
            if (Expect(*skeleton, at, skeleton->IsArray(), "an array of {\"path\", \"weight\"}"))
            {
                SkeletonMask* mask = NewRuntimeRecord<SkeletonMask>(&m_Allocator);
                constant->m_SkeletonMask.Set(mask);
                SkeletonMaskElement* elements = mask != nullptr ? ValueArrayOf(mask->m_Count, mask->m_Data, skeleton->Size()) : nullptr;
                for (rapidjson::SizeType i = 0; elements != nullptr && i < skeleton->Size(); ++i)
                {
                    const JsonValue& entry = (*skeleton)[i];
                    const ContentLocation here = at.Element(i);
                    if (!Expect(entry, here, entry.IsObject(), "a {\"path\", \"weight\"} object"))
                        continue;
                    CheckKeys(entry, here, {"path", "weight"});
                    elements[i].m_PathHash = TextHash(Text(entry, "path", here));
                    elements[i].m_Weight = Number(entry, "weight", here, 1.0f);
                }
            }
        }
        return constant;
    }

    // ---- the result ----

    void HandOver(ControllerConstant& constant, const ContentLocation& at)
    {
        // The behaviour ranges sorted by (state id, layer); each range keeps its behaviours' order.
        StateMachineBehaviourVectorDescription description;
        for (const auto& range : m_Ranges)
        {
            description.m_StateMachineBehaviourRanges.push_back(
                {range.first, StateRange{uint32_t(description.m_StateMachineBehaviourIndices.size()), uint32_t(range.second.size())}});
            for (uint32_t index : range.second)
                description.m_StateMachineBehaviourIndices.push_back(index);
        }
        dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::TempAlloc);
        behaviours.resize_initialized(m_Behaviours.size(), PPtr<MonoBehaviour>());
        m_Output.behaviourScripts = m_Behaviours;
        m_Controller.SetBehaviours(behaviours, description);
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::TempAlloc);
        clips.resize_initialized(m_Output.clipNames.size(), PPtr<AnimationClip>());
        m_Controller.SetAnimationClips(clips);
        AnimatorController::NameTable names(MemLabelIdentifier::Animation);
        for (const auto& entry : m_Names)
        {
            ControllerNameEntry name;
            name.first = entry.first;
            name.second.assign(entry.second.data(), entry.second.size());
            names.push_back(std::move(name));
        }
        m_Controller.SetNameTable(std::move(names));

        // Completed (the layout writer adds any record left out) and measured as a read takes it.
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        {
            BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
            LayoutBinaryWriter writer;
            writer.SetAllocator(&m_Allocator);
            writer.BeginWriting(cache);
            writer.Transfer(constant, "Base");
            writer.CompleteWriting();
            CopyWrittenBytes(cache, bytes);
        }
        ControllerSizeMeter meter;
        {
            uint8_t* block = bytes.data();
            MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() != 0 ? bytes.size() : 1);
            LayoutBinaryReader reader;
            reader.SetAllocator(&meter);
            reader.BeginReading(cacher, 0, bytes.size());
            ControllerConstant* copy = NewRuntimeRecord<ControllerConstant>(&meter);
            if (copy != nullptr)
                reader.Transfer(*copy, "Base");
            reader.EndReading();
        }
        ControllerValidationError error;
        if (!ValidateControllerConstant(constant, uint32_t(m_Output.clipNames.size()), error))
        {
            Fail(at, std::string("the compiled controller does not pass validation: ") + error.text);
            return;
        }
        m_Controller.SetBuiltController(&constant, uint32_t(meter.Used()));
    }

    const std::string& m_File;
    AnimatorController& m_Controller;
    ControllerCompileOutput& m_Output;
    RuntimeBaseAllocator& m_Allocator;
    std::map<uint32_t, std::string> m_Names;
    std::vector<Parameter> m_Parameters;
    std::map<std::string, size_t> m_ParameterByName;
    std::set<std::string> m_RefusedParameters;
    std::map<std::string, uint32_t> m_ClipByName;
    std::vector<LayerBuild> m_Layers;
    // The behaviour list's scripts, and by state key the list positions of its range.
    std::vector<std::string> m_Behaviours;
    std::map<StateKey, std::vector<uint32_t>> m_Ranges;
};
} // namespace

bool CompileControllerText(const std::string& file, const std::string& text, AnimatorController& controller, ControllerCompileOutput& output)
{
    if (controller.GetControllerConstant() != nullptr)
    {
        output.errors.push_back(file + ": the controller already has a constant");
        return false;
    }
    return ParseContentDescription(file, text, output.errors, [&](const JsonValue& document) {
        ControllerCompiler compiler(file, controller, output);
        return compiler.Compile(document);
    });
}

bool CompileControllerFile(const std::string& path, AnimatorController& controller, ControllerCompileOutput& output)
{
    std::string text;
    return ReadContentDescriptionText(path, "controller description", text, output.errors) && CompileControllerText(path, text, controller, output);
}
