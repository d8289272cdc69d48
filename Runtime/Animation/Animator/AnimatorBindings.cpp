#include "Runtime/Animation/Animator/AnimatorBindings.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Controllers store parameter and state names by this hash, so it must stay the plain CRC-32.
int32_t Animator_StringToHash(ScriptingStringPtr name)
{
    return int32_t(ScriptingStringCRC32(name));
}

// Every parameter call answers a status; anything but done is formatted and then dropped on
// purpose: a failed parameter call is silent for scripts.
void ReportFailedParameterCall(Animator::ParameterStatus status, int32_t id)
{
    if (status != Animator::kParameterDone)
        (void)Animator::ReportParameterErrorByHash(status, id);
}

void ReportFailedParameterCall(Animator::ParameterStatus status, ScriptingStringPtr name)
{
    if (status != Animator::kParameterDone)
        (void)Animator::ReportParameterError(status, ScriptingStringToUTF8(name).c_str());
}

void Animator_SetFloatID(ScriptingObjectPtr self, int32_t id, float value)
{
    ReportFailedParameterCall(CoreBindingReceiver<Animator>(self).SetFloat(id, value), id);
}

float Animator_GetFloatID(ScriptingObjectPtr self, int32_t id)
{
    float value = 0.0f;
    return CoreBindingReceiver<Animator>(self).GetFloat(id, value) == Animator::kParameterDone ? value : 0.0f;
}

float Animator_GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    float value = 0.0f;
    return CoreBindingReceiver<Animator>(self).GetFloat(int32_t(ScriptingStringCRC32(name)), value) == Animator::kParameterDone ? value : 0.0f;
}

void Animator_SetBoolID(ScriptingObjectPtr self, int32_t id, ScriptingBool value)
{
    ReportFailedParameterCall(CoreBindingReceiver<Animator>(self).SetBool(id, value != 0), id);
}

ScriptingBool Animator_GetBoolID(ScriptingObjectPtr self, int32_t id)
{
    bool value = false;
    const Animator::ParameterStatus status = CoreBindingReceiver<Animator>(self).GetBool(id, value);
    ReportFailedParameterCall(status, id);
    return status == Animator::kParameterDone && value ? 1 : 0;
}

void Animator_SetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    ReportFailedParameterCall(CoreBindingReceiver<Animator>(self).SetTrigger(id), id);
}

void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ReportFailedParameterCall(CoreBindingReceiver<Animator>(self).SetTrigger(int32_t(ScriptingStringCRC32(name))), name);
}

void Animator_ResetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    ReportFailedParameterCall(CoreBindingReceiver<Animator>(self).ResetTrigger(id), id);
}

void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ReportFailedParameterCall(CoreBindingReceiver<Animator>(self).ResetTrigger(int32_t(ScriptingStringCRC32(name))), name);
}

void Animator_Play(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    CoreBindingReceiver<Animator>(self).Play(stateNameHash, layer, normalizedTime);
}

// A null or dead controller wrapper clears the controller.
void Animator_set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    CoreBindingReceiver<Animator>(self).SetRuntimeAnimatorController(ScriptingObjectToNative<RuntimeAnimatorController>(controller));
}

ScriptingBool Animator_get_hasBoundPlayables(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Animator>(self).HasBoundPlayables() ? 1 : 0;
}

// The behaviours of the type in every controller playable the animator drives. The receiver is
// checked before the type; the instance IDs are a native temporary resolved before the array.
ScriptingArrayPtr Animator_InternalGetBehaviours(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    Animator& animator = CoreBindingReceiver<Animator>(self);
    if (type == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("type"));
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    ScriptingArrayPtr array = nullptr;
    {
        const dynamic_array<int32_t> ids = animator.GetBehaviourIDs(klass);
        array = ScriptingArrayNew(klass, sizeof(void*), int64_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
            ScriptingArraySetObject(array, int32_t(i), GetScriptingWrapperForInstanceID(ids[i]));
    }
    return array;
}

ScriptingArrayPtr BuildParameterArray(const dynamic_array<Animator::ParameterDescription>& parameters)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animatorControllerParameter;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), int64_t(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const Animator::ParameterDescription& description = parameters[i];
        ScriptingObjectPtr parameter = ScriptingObjectNewConstructed(klass);
        ScriptingObjectSetReferenceField(parameter, klass, "m_Name", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(description.name.c_str())));
        ScriptingObjectSetValueField(parameter, klass, "m_Type", description.type);
        ScriptingObjectSetValueField(parameter, klass, "m_DefaultFloat", description.defaultFloat);
        ScriptingObjectSetValueField(parameter, klass, "m_DefaultInt", description.defaultInt);
        ScriptingObjectSetValueField(parameter, klass, "m_DefaultBool", ScriptingBool(description.defaultBool ? 1 : 0));
        ScriptingArraySetObject(array, int32_t(i), parameter);
    }
    return array;
}

// The parameter list is a native temporary: nothing raises once it exists.
ScriptingArrayPtr Animator_get_parameters(ScriptingObjectPtr self)
{
    const Animator& animator = CoreBindingReceiver<Animator>(self);
    return BuildParameterArray(animator.GetParameters());
}
}

void RegisterAnimatorBindings()
{
    AddCoreBinding("KestuEngine.Animator::StringToHash", &Animator_StringToHash);
    AddCoreBinding("KestuEngine.Animator::SetFloatID", &Animator_SetFloatID);
    AddCoreBinding("KestuEngine.Animator::GetFloatID", &Animator_GetFloatID);
    AddCoreBinding("KestuEngine.Animator::GetFloatString", &Animator_GetFloatString);
    AddCoreBinding("KestuEngine.Animator::SetBoolID", &Animator_SetBoolID);
    AddCoreBinding("KestuEngine.Animator::GetBoolID", &Animator_GetBoolID);
    AddCoreBinding("KestuEngine.Animator::SetTriggerID", &Animator_SetTriggerID);
    AddCoreBinding("KestuEngine.Animator::SetTriggerString", &Animator_SetTriggerString);
    AddCoreBinding("KestuEngine.Animator::ResetTriggerID", &Animator_ResetTriggerID);
    AddCoreBinding("KestuEngine.Animator::ResetTriggerString", &Animator_ResetTriggerString);
    AddCoreBinding("KestuEngine.Animator::Play", &Animator_Play);
    AddCoreBinding("KestuEngine.Animator::set_runtimeAnimatorController", &Animator_set_runtimeAnimatorController);
    AddCoreBinding("KestuEngine.Animator::get_hasBoundPlayables", &Animator_get_hasBoundPlayables);
    AddCoreBinding("KestuEngine.Animator::InternalGetBehaviours", &Animator_InternalGetBehaviours);
    AddCoreBinding("KestuEngine.Animator::get_parameters", &Animator_get_parameters);
}
