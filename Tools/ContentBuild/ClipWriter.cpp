#include "Tools/ContentBuild/ClipWriter.h"
#include <cstring>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Renderer/RendererAnimationBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/ContentBuild/ContentDescription.h"

namespace
{
// Settings kept in the clip settings record, by their description keys.
template<class T>
struct ClipSetting
{
    const char* key;
    T AnimationClipSettings::*member;
};
const ClipSetting<bool> kFlagSettings[] = {
    {"loopTime", &AnimationClipSettings::m_LoopTime},
    {"loopBlend", &AnimationClipSettings::m_LoopBlend},
    {"loopBlendOrientation", &AnimationClipSettings::m_LoopBlendOrientation},
    {"loopBlendPositionY", &AnimationClipSettings::m_LoopBlendPositionY},
    {"loopBlendPositionXZ", &AnimationClipSettings::m_LoopBlendPositionXZ},
    {"keepOriginalOrientation", &AnimationClipSettings::m_KeepOriginalOrientation},
    {"keepOriginalPositionY", &AnimationClipSettings::m_KeepOriginalPositionY},
    {"keepOriginalPositionXZ", &AnimationClipSettings::m_KeepOriginalPositionXZ},
    {"heightFromFeet", &AnimationClipSettings::m_HeightFromFeet},
    {"mirror", &AnimationClipSettings::m_Mirror},
};
const ClipSetting<float> kNumberSettings[] = {
    {"startTime", &AnimationClipSettings::m_StartTime},
    {"stopTime", &AnimationClipSettings::m_StopTime},
    {"orientationOffsetY", &AnimationClipSettings::m_OrientationOffsetY},
    {"level", &AnimationClipSettings::m_Level},
    {"cycleOffset", &AnimationClipSettings::m_CycleOffset},
};

void Components(float* out, Vector3f& v) { v = Vector3f(out[0], out[1], out[2]); }
void Components(float* out, Quaternionf& q) { q = Quaternionf(out[0], out[1], out[2], out[3]); }
void Components(float* out, float& f) { f = out[0]; }

class ClipDescriptionReader : public ContentJsonChecks
{
public:
    ClipDescriptionReader(const std::string& file, AnimationClip& clip, ClipWriteOutput& output, ClipReferences* references)
        : m_File(file), m_Clip(clip), m_Output(output), m_References(references)
    {
    }

    bool Build(const JsonValue& root)
    {
        ContentLocation at;
        at.file = &m_File;
        at.path = "$";
        if (!Expect(root, at, root.IsObject(), "a clip description object"))
            return false;
        CheckKeys(root, at, {"name", "settings", "curves", "events"});
        if (!Name(root, at, m_Output.name))
            return false;
        bool startGiven = false, stopGiven = false;
        if (const JsonValue* settings = Member(root, "settings"))
            ReadSettings(*settings, at.Member("settings"), startGiven, stopGiven);
        if (const JsonValue* curves = Member(root, "curves"))
        {
            const ContentLocation here = at.Member("curves");
            if (Expect(*curves, here, curves->IsArray(), "an array of curves"))
                for (rapidjson::SizeType i = 0; i < curves->Size(); ++i)
                    ReadCurve((*curves)[i], here.Element(i));
        }
        if (const JsonValue* events = Member(root, "events"))
        {
            const ContentLocation here = at.Member("events");
            if (Expect(*events, here, events->IsArray(), "an array of events"))
                for (rapidjson::SizeType i = 0; i < events->Size(); ++i)
                    ReadEvent((*events)[i], here.Element(i));
        }
        if (!m_Ok)
            return false;

        m_Clip.SetName(m_Output.name.c_str());
        // Without a stated start or stop, the clip plays the range its curves and events span.
        float begin, end;
        m_Clip.GetRange(begin, end);
        AnimationClipSettings& settings = m_Clip.GetSettings();
        if (!startGiven)
            settings.m_StartTime = begin;
        if (!stopGiven)
            settings.m_StopTime = end;
        if (settings.m_StopTime < settings.m_StartTime)
            return Fail(at.Member("settings"), "the stop time lies before the start time");
        m_Clip.BuildMuscleClip();
        if (m_Clip.IsLegacy())
            return true;
        const sorvel::ClipMuscleConstant* constant = m_Clip.GetMuscleClip();
        if (constant == nullptr)
            return Fail(at, "the clip has nothing to play: no usable curve and no event");
        const dynamic_array<GenericBinding>& bindings = m_Clip.GetGenericBindings();
        if (const char* problem = ValidateClipRuntimeForm(*constant, bindings.data(), bindings.size()))
            return Fail(at, std::string("the built run-time form is refused: ") + problem);
        return true;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Output.errors.push_back(at.Describe() + ": " + message); }

    void ReadSettings(const JsonValue& object, const ContentLocation& at, bool& startGiven, bool& stopGiven)
    {
        if (!Expect(object, at, object.IsObject(), "a settings object"))
            return;
        CheckKeys(object, at,
            {"sampleRate", "legacy", "compressed", "highQuality", "startTime", "stopTime", "orientationOffsetY", "level", "cycleOffset",
                "loopTime", "loopBlend", "loopBlendOrientation", "loopBlendPositionY", "loopBlendPositionXZ", "keepOriginalOrientation",
                "keepOriginalPositionY", "keepOriginalPositionXZ", "heightFromFeet", "mirror"});
        const float rate = Number(object, "sampleRate", at, m_Clip.GetSampleRate());
        if (!(rate > 0.0f))
            Fail(at.Member("sampleRate"), "the sample rate is above 0");
        m_Clip.SetSampleRate(rate);
        m_Clip.SetLegacy(Bool(object, "legacy", at, false));
        m_Clip.SetCompressed(Bool(object, "compressed", at, false));
        m_Clip.SetUseHighQualityCurve(Bool(object, "highQuality", at, true));
        AnimationClipSettings& settings = m_Clip.GetSettings();
        for (const ClipSetting<bool>& flag : kFlagSettings)
            settings.*flag.member = Bool(object, flag.key, at, settings.*flag.member);
        for (const ClipSetting<float>& number : kNumberSettings)
            settings.*number.member = Number(object, number.key, at, settings.*number.member);
        startGiven = Member(object, "startTime") != nullptr;
        stopGiven = Member(object, "stopTime") != nullptr;
    }

    // null, or {"file", "localID"}: the instance ID the player gives that object; in a full build
    // also "@Name" (script: false) or a script class name (script: true).
    PPtr<Object> Reference(const JsonValue* value, const ContentLocation& at, bool script = false)
    {
        if (value == nullptr || value->IsNull())
            return PPtr<Object>();
        if (m_References != nullptr && value->IsString())
        {
            std::string problem;
            const int32_t id = script ? m_References->Script(value->GetString(), problem) : m_References->Asset(*value, problem);
            if (id == 0)
                Fail(at, problem);
            return PPtr<Object>(id);
        }
        if (!Expect(*value, at, value->IsObject(),
                m_References == nullptr ? "null or a reference {\"file\", \"localID\"}"
                                        : (script ? "null, a script class name or a reference {\"file\", \"localID\"}"
                                                  : "null, \"@<asset>\" or a reference {\"file\", \"localID\"}")))
            return PPtr<Object>();
        CheckKeys(*value, at, {"file", "localID"});
        const std::string file = Text(*value, "file", at);
        const JsonValue* localID = Member(*value, "localID");
        if (file.empty())
            Fail(at.Member("file"), "a reference names its file");
        if (localID == nullptr)
            Fail(at, "\"localID\" is missing");
        else
            Expect(*localID, at.Member("localID"), localID->IsInt64(), "a whole number");
        if (file.empty() || localID == nullptr || !localID->IsInt64() || localID->GetInt64() == 0)
            return PPtr<Object>();
        return PPtr<Object>(GetPersistentManager().GetInstanceIDFromPathAndLocalID(file.c_str(), localID->GetInt64()));
    }

    // n numbers, as one number (n = 1) or an array of n.
    bool Numbers(const JsonValue& value, const ContentLocation& at, float* out, int n)
    {
        if (n == 1)
            return Float(value, at, out[0]);
        if (!Expect(value, at, value.IsArray() && value.Size() == rapidjson::SizeType(n), n == 3 ? "an array of 3 numbers" : "an array of 4 numbers"))
            return false;
        for (int i = 0; i < n; ++i)
            if (!Float(value[rapidjson::SizeType(i)], at.Element(size_t(i)), out[i]))
                return false;
        return true;
    }

    // Key times rise strictly: two keys at one time would leave a segment of no length.
    bool KeyTime(const JsonValue& key, const ContentLocation& at, float previous, bool first, float& time)
    {
        if (Member(key, "time") == nullptr)
            return Fail(at, "\"time\" is missing");
        time = Number(key, "time", at, 0.0f);
        if (!first && !(time > previous))
            return Fail(at.Member("time"), "keys come in rising time order");
        return true;
    }

    template<class T>
    void ReadKeys(const JsonValue& keys, const ContentLocation& at, int n, AnimationCurveTpl<T>& curve)
    {
        // The order is checked against the key before, whatever was wrong with its value.
        float previous = 0.0f;
        bool first = true;
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
        {
            const JsonValue& key = keys[i];
            const ContentLocation here = at.Element(i);
            if (!Expect(key, here, key.IsObject(), "a key object"))
                continue;
            CheckKeys(key, here, {"time", "value", "inSlope", "outSlope"});
            KeyframeTpl<T> frame;
            if (!KeyTime(key, here, previous, first, frame.time))
                continue;
            previous = frame.time;
            first = false;
            float numbers[4] = {};
            const JsonValue* value = Member(key, "value");
            if (value == nullptr)
            {
                Fail(here, "\"value\" is missing");
                continue;
            }
            if (!Numbers(*value, here.Member("value"), numbers, n))
                continue;
            Components(numbers, frame.value);
            if (const JsonValue* slope = Member(key, "inSlope"); slope != nullptr && Numbers(*slope, here.Member("inSlope"), numbers, n))
                Components(numbers, frame.inSlope);
            if (const JsonValue* slope = Member(key, "outSlope"); slope != nullptr && Numbers(*slope, here.Member("outSlope"), numbers, n))
                Components(numbers, frame.outSlope);
            curve.m_Curve.push_back(frame);
        }
        curve.InvalidateCache();
    }

    void ReadPPtrKeys(const JsonValue& keys, const ContentLocation& at, dynamic_array<PPtrKeyframe>& curve)
    {
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
        {
            const JsonValue& key = keys[i];
            const ContentLocation here = at.Element(i);
            if (!Expect(key, here, key.IsObject(), "a key object"))
                continue;
            CheckKeys(key, here, {"time", "value"});
            PPtrKeyframe frame;
            if (!KeyTime(key, here, curve.empty() ? 0.0f : curve.back().time, curve.empty(), frame.time))
                continue;
            frame.value = Reference(Member(key, "value"), here.Member("value"));
            curve.push_back(frame);
        }
    }

    // The class a float or pptr curve binds: a class the engine knows by name.
    const TypeRecord* BoundClass(const JsonValue& object, const ContentLocation& at)
    {
        if (Member(object, "class") == nullptr)
        {
            Fail(at, "\"class\" is missing");
            return nullptr;
        }
        const std::string name = Text(object, "class", at);
        const TypeRecord* type = name.empty() ? nullptr : FindTypeByName(name.c_str());
        if (type == nullptr)
            Fail(at.Member("class"), "no class is named " + Quoted(name.c_str()));
        return type;
    }

    void ReadCurve(const JsonValue& object, const ContentLocation& at)
    {
        if (!Expect(object, at, object.IsObject(), "a curve object"))
            return;
        const std::string type = Text(object, "type", at);
        const bool bound = type == "float" || type == "pptr";
        if (bound)
            CheckKeys(object, at, {"type", "path", "keys", "class", "attribute", "script"});
        else
            CheckKeys(object, at, {"type", "path", "keys"});
        const std::string path = Text(object, "path", at);
        const JsonValue* keys = Member(object, "keys");
        if (keys == nullptr)
        {
            Fail(at, "\"keys\" is missing");
            return;
        }
        if (!Expect(*keys, at.Member("keys"), keys->IsArray(), "an array of keys"))
            return;
        const ContentLocation keysAt = at.Member("keys");
        if (type == "position" || type == "euler" || type == "scale")
        {
            AnimationCurveTpl<Vector3f> curve;
            ReadKeys(*keys, keysAt, 3, curve);
            if (type == "position")
                m_Clip.AddPositionCurve(curve, path.c_str());
            else if (type == "euler")
                m_Clip.AddEulerCurve(curve, path.c_str());
            else
                m_Clip.AddScaleCurve(curve, path.c_str());
            return;
        }
        if (type == "rotation")
        {
            AnimationCurveTpl<Quaternionf> curve;
            ReadKeys(*keys, keysAt, 4, curve);
            m_Clip.AddRotationCurve(curve, path.c_str());
            return;
        }
        if (!bound)
        {
            Fail(at.Member("type"), "a curve's type is \"position\", \"rotation\", \"euler\", \"scale\", \"float\" or \"pptr\"");
            return;
        }
        const TypeRecord* classType = BoundClass(object, at);
        const std::string attribute = Text(object, "attribute", at);
        if (attribute.empty())
            Fail(at.Member("attribute"), "a bound curve names its attribute");
        const PPtr<Object> script = Reference(Member(object, "script"), at.Member("script"), true);
        if (type == "float")
        {
            AnimationCurve curve;
            ReadKeys(*keys, keysAt, 1, curve);
            m_Clip.AddFloatCurve(curve, path.c_str(), classType, attribute.c_str(), script);
        }
        else
        {
            dynamic_array<PPtrKeyframe> curve(MemLabelIdentifier::TempAlloc);
            ReadPPtrKeys(*keys, keysAt, curve);
            m_Clip.AddPPtrCurve(curve.data(), curve.size(), path.c_str(), classType, attribute.c_str(), script);
        }
    }

    void ReadEvent(const JsonValue& object, const ContentLocation& at)
    {
        if (!Expect(object, at, object.IsObject(), "an event object"))
            return;
        CheckKeys(object, at, {"time", "function", "data", "float", "int", "object", "messageOptions"});
        AnimationEvent event;
        if (Member(object, "time") == nullptr)
            Fail(at, "\"time\" is missing");
        event.time = Number(object, "time", at, 0.0f);
        const std::string function = Text(object, "function", at);
        if (function.empty())
            Fail(at.Member("function"), "an event names its function");
        event.functionName = function.c_str();
        event.data = Text(object, "data", at).c_str();
        event.floatParameter = Number(object, "float", at, 0.0f);
        event.objectReferenceParameter = Reference(Member(object, "object"), at.Member("object"));
        for (const char* key : {"int", "messageOptions"})
        {
            const JsonValue* value = Member(object, key);
            if (value != nullptr && Expect(*value, at.Member(key), value->IsInt(), "a whole number"))
                (std::strcmp(key, "int") == 0 ? event.intParameter : event.messageOptions) = value->GetInt();
        }
        m_Clip.AddEvent(event);
    }

    const std::string& m_File;
    AnimationClip& m_Clip;
    ClipWriteOutput& m_Output;
    ClipReferences* m_References;
};
} // namespace

bool BuildClipFromText(const std::string& file, const std::string& text, AnimationClip& clip, ClipWriteOutput& output, ClipReferences* references)
{
    if (!clip.GetRotationCurves().empty() || !clip.GetFloatCurves().empty() || !clip.GetEvents().empty())
    {
        output.errors.push_back(file + ": the clip is not new");
        return false;
    }
    return ParseContentDescription(file, text, output.errors, [&](const JsonValue& document) {
        ClipDescriptionReader reader(file, clip, output, references);
        return reader.Build(document);
    });
}

bool BuildClipFromFile(const std::string& path, AnimationClip& clip, ClipWriteOutput& output, ClipReferences* references)
{
    std::string text;
    return ReadContentDescriptionText(path, "clip description", text, output.errors) && BuildClipFromText(path, text, clip, output, references);
}

namespace
{
// What LoadClipBindings started, for UnloadClipBindings.
bool s_LoadedAnimationModule = false;
bool s_StartedBindings[4] = {false, false, false, false};
// The renderers' bindings (material references, material properties, the renderer's values).
bool s_StartedRendererBindings = false;

// Starts a class's binding, or enters the live one in the registry that may be newer than it.
template<class Binding>
bool StartBinding(const TypeRecord* type)
{
    if (Binding* live = Binding::Get())
    {
        GetIAnimation()->RegisterCustomBinding(type, Binding::kBindingType, live);
        return false;
    }
    Binding::InitializeBinding();
    return true;
}
} // namespace

void LoadClipBindings()
{
    s_LoadedAnimationModule = GetIAnimation() == nullptr;
    LoadAnimationModule();
    s_StartedBindings[0] = StartBinding<MonoBehaviourPropertyBinding>(TypeOf<MonoBehaviour>());
    s_StartedBindings[1] = StartBinding<RectTransformPropertyBinding>(TypeOf<UI::RectTransform>());
    s_StartedBindings[2] = StartBinding<SpriteRendererAnimationBinding>(TypeOf<SpriteRenderer>());
    s_StartedBindings[3] = StartBinding<ParticleSystemPropertyBinding>(TypeOf<ParticleSystem>());
    s_StartedRendererBindings = GetRendererMaterialAnimationBinding() == nullptr;
    InitializeRendererAnimationBindings();
}

void UnloadClipBindings()
{
    if (s_StartedRendererBindings)
        CleanupRendererAnimationBindings();
    s_StartedRendererBindings = false;
    if (s_StartedBindings[3])
        ParticleSystemPropertyBinding::CleanupBinding();
    if (s_StartedBindings[2])
        SpriteRendererAnimationBinding::CleanupBinding();
    if (s_StartedBindings[1])
        RectTransformPropertyBinding::CleanupBinding();
    if (s_StartedBindings[0])
        MonoBehaviourPropertyBinding::CleanupBinding();
    s_StartedBindings[0] = s_StartedBindings[1] = s_StartedBindings[2] = s_StartedBindings[3] = false;
    if (s_LoadedAnimationModule)
        UnloadAnimationModule();
    s_LoadedAnimationModule = false;
}
