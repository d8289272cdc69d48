// The animator's bodies until the animator lands: a controller with three parameters (the trigger
// "Jump", the bool "Grounded", default true, and the float "Speed", default 0.5). Parameter calls
// record what reaches the native side, with names already turned into hashes.
#include <cstring>
#include <map>
#include <string>
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
struct FakeParameter
{
    const char* name;
    int32_t type;
    float defaultFloat;
    int32_t defaultInt;
    bool defaultBool;
};

constexpr int32_t kBoolParameter = 4;
const FakeParameter kParameters[] = {{"Jump", 9, 0.0f, 0, false}, {"Grounded", kBoolParameter, 0.0f, 0, true}, {"Speed", 1, 0.5f, 0, false}};

std::map<int32_t, bool> s_Bools;

int32_t Hash(const char* name)
{
    return int32_t(ScriptingStringCRC32(ScriptingStringNew(name)));
}

void SetFloatID(ScriptingObjectPtr, int32_t id, float value)
{
    RecordFakeCall("SetFloat(" + std::to_string(id) + "," + std::to_string(value) + ")");
}

const FakeParameter* FindBool(int32_t id)
{
    for (const FakeParameter& parameter : kParameters)
    {
        if (parameter.type == kBoolParameter && Hash(parameter.name) == id)
            return &parameter;
    }
    return nullptr;
}

// Parameters of another kind or missing read false and ignore writes.
ScriptingBool GetBoolID(ScriptingObjectPtr, int32_t id)
{
    const FakeParameter* parameter = FindBool(id);
    if (parameter == nullptr)
        return false;
    return s_Bools.count(id) != 0 ? s_Bools[id] : parameter->defaultBool;
}

void SetBoolID(ScriptingObjectPtr, int32_t id, ScriptingBool value)
{
    RecordFakeCall("SetBool(" + std::to_string(id) + "," + (value ? "true" : "false") + ")");
    if (FindBool(id) != nullptr)
        s_Bools[id] = value != 0;
}

void SetTriggerID(ScriptingObjectPtr, int32_t id)
{
    RecordFakeCall("SetTrigger(" + std::to_string(id) + ")");
}

void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SetTriggerID(self, int32_t(ScriptingStringCRC32(name)));
}

void ResetTriggerID(ScriptingObjectPtr, int32_t id)
{
    RecordFakeCall("ResetTrigger(" + std::to_string(id) + ")");
}

void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ResetTriggerID(self, int32_t(ScriptingStringCRC32(name)));
}

ScriptingArrayPtr InternalGetBehaviours(ScriptingObjectPtr, ScriptingObjectPtr type)
{
    if (type == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("type"));
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    return ScriptingArrayNew(klass, sizeof(void*), 0);
}

template<class T>
void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

ScriptingArrayPtr GetParameters(ScriptingObjectPtr)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animatorControllerParameter;
    const int32_t count = int32_t(sizeof(kParameters) / sizeof(kParameters[0]));
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr parameter = ScriptingObjectNewConstructed(klass);
        ScriptingObjectSetFieldReference(parameter, ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, "m_Name")),
            reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(kParameters[i].name)));
        SetField(parameter, klass, "m_Type", kParameters[i].type);
        SetField(parameter, klass, "m_DefaultFloat", kParameters[i].defaultFloat);
        SetField(parameter, klass, "m_DefaultInt", kParameters[i].defaultInt);
        SetField(parameter, klass, "m_DefaultBool", ScriptingBool(kParameters[i].defaultBool));
        ScriptingArraySetObject(array, i, parameter);
    }
    return array;
}

void Play(ScriptingObjectPtr, int32_t state, int32_t layer, float normalizedTime)
{
    RecordFakeCall("Play(" + std::to_string(state) + "," + std::to_string(layer) + "," + std::to_string(normalizedTime) + ")");
}

void SetRuntimeAnimatorController(ScriptingObjectPtr, ScriptingObjectPtr controller)
{
    RecordFakeCall(controller != nullptr ? "set_runtimeAnimatorController(controller)" : "set_runtimeAnimatorController(null)");
}

ScriptingBool GetHasBoundPlayables(ScriptingObjectPtr)
{
    return false;
}

const ManagedFake kAnimatorFakes[] = {
    DeclareManagedFake("KestuEngine.Animator::SetFloatID", &SetFloatID),
    DeclareManagedFake("KestuEngine.Animator::GetBoolID", &GetBoolID),
    DeclareManagedFake("KestuEngine.Animator::SetBoolID", &SetBoolID),
    DeclareManagedFake("KestuEngine.Animator::SetTriggerID", &SetTriggerID),
    DeclareManagedFake("KestuEngine.Animator::SetTriggerString", &SetTriggerString),
    DeclareManagedFake("KestuEngine.Animator::ResetTriggerID", &ResetTriggerID),
    DeclareManagedFake("KestuEngine.Animator::ResetTriggerString", &ResetTriggerString),
    DeclareManagedFake("KestuEngine.Animator::InternalGetBehaviours", &InternalGetBehaviours),
    DeclareManagedFake("KestuEngine.Animator::get_parameters", &GetParameters),
    DeclareManagedFake("KestuEngine.Animator::Play", &Play),
    DeclareManagedFake("KestuEngine.Animator::set_runtimeAnimatorController", &SetRuntimeAnimatorController),
    DeclareManagedFake("KestuEngine.Animator::get_hasBoundPlayables", &GetHasBoundPlayables),
};
ManagedFakeFamily s_AnimatorFakes("animator", kAnimatorFakes);
}
