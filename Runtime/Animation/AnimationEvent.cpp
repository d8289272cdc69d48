#include "Runtime/Animation/AnimationEvent.h"
#include <cstring>
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/SerializableManagedRef.h"

namespace
{
// Source values of the script-side event.
constexpr int32_t kSourceLegacy = 1;
constexpr int32_t kSourceAnimator = 2;

// The script-side copy of the event, or null when it cannot be made.
ScriptingObjectPtr MakeScriptingEvent(ScriptingClassPtr klass, const AnimationEvent& event)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ScriptingObjectSetValueField(object, klass, "m_Time", event.time);
    ScriptingObjectSetReferenceField(object, klass, "m_FunctionName", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(event.functionName.c_str())));
    ScriptingObjectSetReferenceField(object, klass, "m_StringParameter", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(event.data.c_str())));
    ScriptingObjectSetReferenceField(object, klass, "m_ObjectReferenceParameter", GetScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
    ScriptingObjectSetValueField(object, klass, "m_FloatParameter", event.floatParameter);
    ScriptingObjectSetValueField(object, klass, "m_IntParameter", event.intParameter);
    ScriptingObjectSetValueField(object, klass, "m_MessageOptions", event.messageOptions);
    const int32_t source = event.stateSender != nullptr ? kSourceLegacy : (event.animatorStateInfo != nullptr ? kSourceAnimator : 0);
    ScriptingObjectSetValueField(object, klass, "m_Source", source);
    if (event.stateSender != nullptr)
        ScriptingObjectSetReferenceField(object, klass, "m_StateSender", GetOrCreateScriptingWrapper(event.stateSender));
    AnimatorStateInfo stateInfo{};
    if (event.animatorStateInfo != nullptr)
        stateInfo = *event.animatorStateInfo;
    ScriptingObjectSetValueField(object, klass, "m_AnimatorStateInfo", stateInfo);
    AnimatorClipInfo clipInfo{0, 0.0f};
    if (event.animatorClipInfo != nullptr)
    {
        clipInfo = *event.animatorClipInfo;
        if (InstanceIDMapFind(clipInfo.clipInstanceID) == nullptr)
            clipInfo.clipInstanceID = 0;
    }
    ScriptingObjectSetValueField(object, klass, "m_AnimatorClipInfo", clipInfo);
    return object;
}

// The argument for a one-parameter method; false when the parameter cannot be given.
bool AddEventArgument(ScriptingArguments& arguments, ScriptingClassPtr parameterClass, const AnimationEvent& event)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (parameterClass == common.single)
    {
        arguments.AddFloat(event.floatParameter);
        return true;
    }
    if (parameterClass == common.int32)
    {
        arguments.AddInt(event.intParameter);
        return true;
    }
    if (parameterClass == common.string)
    {
        arguments.AddString(event.data.c_str());
        return true;
    }
    const ScriptingClassPtr eventClass = GetAnimationScriptingClasses().animationEvent;
    if (eventClass != nullptr && parameterClass == eventClass)
    {
        ScriptingObjectPtr object = MakeScriptingEvent(eventClass, event);
        if (object == nullptr)
            return false;
        arguments.AddObject(object);
        return true;
    }
    const ScriptingClassPtr engineObject = GetCoreScriptingClasses().kestuObject;
    if (engineObject != nullptr && ScriptingClassIsSubclassOf(parameterClass, engineObject))
    {
        ScriptingObjectPtr object = GetScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID());
        if (object == nullptr)
        {
            arguments.AddObject(nullptr);
            return true;
        }
        if (ScriptingClassIsSubclassOf(ScriptingObjectGetClass(object), parameterClass))
        {
            arguments.AddObject(object);
            return true;
        }
    }
    if (ScriptingClassIsEnum(parameterClass))
    {
        arguments.AddEnum(event.intParameter);
        return true;
    }
    return false;
}

// Clears the event's run-time fields on every way out of one call.
struct DispatchFields
{
    DispatchFields(AnimationEvent& event, Object* state, const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo) : event(event)
    {
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
    }
    ~DispatchFields()
    {
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    AnimationEvent& event;
};
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Object& receiver, Object* legacyState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo)
{
    Kestu::Component* receiverComponent = dynamic_cast<Kestu::Component*>(&receiver);
    GameObject* gameObject = receiverComponent != nullptr ? receiverComponent->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    static const TypeRecord* s_ScriptType = FindTypeByName("MonoBehaviour");
    // By instance ID: a called method may add or destroy components.
    dynamic_array<int32_t> components(MemLabelIdentifier::TempAlloc);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.GetType() == s_ScriptType)
            components.push_back(component.GetInstanceID());
    }
    for (int32_t id : components)
    {
        Object* component = InstanceIDMapFind(id);
        IManagedObjectHost* host = GetIManagedObjectHost(component);
        if (host == nullptr)
            continue;
        SerializableManagedRef& reference = host->GetManagedReference();
        const ScriptingClassPtr klass = reference.GetClass();
        const ScriptingObjectPtr instance = reference.GetInstance(*component);
        if (klass == nullptr || instance == nullptr)
            continue;
        const ScriptingMethodPtr method = ScriptingClassFindMethod(klass, event.functionName.c_str(), 0);
        if (method == nullptr)
            continue;
        DispatchFields fields(event, legacyState, stateInfo, clipInfo);
        ScriptingInvocation invocation(instance, method);
        invocation.SetLogInstanceID(id);
        const int32_t parameterCount = ScriptingMethodGetArgumentCount(method);
        bool usable = parameterCount == 0;
        if (parameterCount == 1)
            usable = AddEventArgument(invocation.Arguments(), ScriptingClassFromType(ScriptingMethodGetArgumentType(method, 0)), event);
        if (!usable)
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, id,
                "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                ScriptingMethodGetName(method), ScriptingClassGetName(klass));
            continue;
        }
        DisallowedCallFlagsScope restriction(kInScriptCallback);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    return true;
}
