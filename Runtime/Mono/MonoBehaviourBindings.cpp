#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The bodies raise only before anything with a destructor is alive.
MonoBehaviour* BehaviourBindingTarget(ScriptingObjectPtr wrapper)
{
    Object* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
    if (object == nullptr || !object->Is<MonoBehaviour>())
        RaiseNullReferenceExceptionEmpty();
    return static_cast<MonoBehaviour*>(object);
}

bool MonoBehaviourBinding_IsObjectMonoBehaviour(ScriptingObjectPtr wrapper)
{
    Object* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
    if (object == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return object->GetInstanceID() != 0 && object->Is<MonoBehaviour>();
}

void InvokeDelayedByName(MonoBehaviour& behaviour, ScriptingStringPtr name, float delay, float repeatRate)
{
    InvokeDelayed(behaviour, ScriptingStringToUTF8(name).c_str(), delay, repeatRate);
}

void MonoBehaviourBinding_InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr name, float delay, float repeatRate)
{
    InvokeDelayedByName(*BehaviourBindingTarget(self), name, delay, repeatRate);
}

// A null name stays null: it names every invocation, not the empty name.
void CancelInvokeByName(MonoBehaviour& behaviour, ScriptingStringPtr name)
{
    CancelInvoke(behaviour, name != nullptr ? ScriptingStringToUTF8(name).c_str() : nullptr);
}

void MonoBehaviourBinding_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    CancelInvokeByName(*BehaviourBindingTarget(self), name);
}

bool IsInvokingByName(MonoBehaviour& behaviour, ScriptingStringPtr name)
{
    return IsInvoking(behaviour, name != nullptr ? ScriptingStringToUTF8(name).c_str() : nullptr);
}

bool MonoBehaviourBinding_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return IsInvokingByName(*BehaviourBindingTarget(self), name);
}

void MonoBehaviourBinding_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelInvoke(*BehaviourBindingTarget(self), nullptr);
}

bool MonoBehaviourBinding_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvoking(*BehaviourBindingTarget(self), nullptr);
}

ScriptingObjectPtr StartCoroutineManagedByName(MonoBehaviour& behaviour, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    return CreateManagedCoroutine(StartCoroutineByName(behaviour, ScriptingStringToUTF8(name).c_str(), value));
}

ScriptingObjectPtr MonoBehaviourBinding_StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    return StartCoroutineManagedByName(*BehaviourBindingTarget(self), name, value);
}

ScriptingObjectPtr MonoBehaviourBinding_StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    MonoBehaviour& behaviour = *BehaviourBindingTarget(self);
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, behaviour.GetInstanceID(),
            "Coroutine couldn't be started because the the game object '%s' is inactive!", behaviour.GetName());
        return nullptr;
    }
    return CreateManagedCoroutine(StartCoroutine(behaviour, enumerator, nullptr));
}

void MonoBehaviourBinding_StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    MonoBehaviour& behaviour = *BehaviourBindingTarget(self);
    if (routine == nullptr)
        return;
    StopCoroutineRecord(behaviour, *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(routine) + kScriptingObjectHeaderSize));
}

void MonoBehaviourBinding_StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    StopCoroutineByEnumerator(*BehaviourBindingTarget(self), enumerator);
}

void StopCoroutineByManagedName(MonoBehaviour& behaviour, ScriptingStringPtr name)
{
    if (name == nullptr)
        return;
    StopCoroutineByName(behaviour, ScriptingStringToUTF8(name).c_str());
}

void MonoBehaviourBinding_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    StopCoroutineByManagedName(*BehaviourBindingTarget(self), name);
}

void MonoBehaviourBinding_StopAllCoroutines(ScriptingObjectPtr self)
{
    StopAllCoroutines(*BehaviourBindingTarget(self));
}

bool MonoBehaviourBinding_GetUseGUILayout(ScriptingObjectPtr self)
{
    return BehaviourBindingTarget(self)->GetUseGUILayout();
}

void MonoBehaviourBinding_SetUseGUILayout(ScriptingObjectPtr self, bool use)
{
    BehaviourBindingTarget(self)->SetUseGUILayout(use);
}

void CoroutineBinding_ReleaseCoroutine(void* record)
{
    Coroutine::ReleaseFromManaged(record);
}

ScriptingStringPtr MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
{
    ScriptingClassPtr scriptClass = CoreBindingReceiver<MonoBehaviour>(self).GetScriptClass();
    return scriptClass != nullptr ? ScriptingStringNew(ScriptingClassGetName(scriptClass)) : nullptr;
}
}

void RegisterMonoBehaviourBindings()
{
    struct Binding
    {
        const char* name;
        const void* function;
    };
    static const Binding kBindings[] = {
        {"KestuEngine.MonoBehaviour::IsObjectMonoBehaviour", reinterpret_cast<const void*>(&MonoBehaviourBinding_IsObjectMonoBehaviour)},
        {"KestuEngine.MonoBehaviour::InvokeDelayed", reinterpret_cast<const void*>(&MonoBehaviourBinding_InvokeDelayed)},
        {"KestuEngine.MonoBehaviour::CancelInvoke", reinterpret_cast<const void*>(&MonoBehaviourBinding_CancelInvoke)},
        {"KestuEngine.MonoBehaviour::IsInvoking", reinterpret_cast<const void*>(&MonoBehaviourBinding_IsInvoking)},
        {"KestuEngine.MonoBehaviour::Internal_CancelInvokeAll", reinterpret_cast<const void*>(&MonoBehaviourBinding_CancelInvokeAll)},
        {"KestuEngine.MonoBehaviour::Internal_IsInvokingAll", reinterpret_cast<const void*>(&MonoBehaviourBinding_IsInvokingAll)},
        {"KestuEngine.MonoBehaviour::StartCoroutineManaged", reinterpret_cast<const void*>(&MonoBehaviourBinding_StartCoroutineManaged)},
        {"KestuEngine.MonoBehaviour::StartCoroutineManaged2", reinterpret_cast<const void*>(&MonoBehaviourBinding_StartCoroutineManaged2)},
        {"KestuEngine.MonoBehaviour::StopCoroutineManaged", reinterpret_cast<const void*>(&MonoBehaviourBinding_StopCoroutineManaged)},
        {"KestuEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged",
            reinterpret_cast<const void*>(&MonoBehaviourBinding_StopCoroutineFromEnumeratorManaged)},
        {"KestuEngine.MonoBehaviour::StopCoroutine", reinterpret_cast<const void*>(&MonoBehaviourBinding_StopCoroutine)},
        {"KestuEngine.MonoBehaviour::StopAllCoroutines", reinterpret_cast<const void*>(&MonoBehaviourBinding_StopAllCoroutines)},
        {"KestuEngine.MonoBehaviour::get_useGUILayout", reinterpret_cast<const void*>(&MonoBehaviourBinding_GetUseGUILayout)},
        {"KestuEngine.MonoBehaviour::set_useGUILayout", reinterpret_cast<const void*>(&MonoBehaviourBinding_SetUseGUILayout)},
        {"KestuEngine.MonoBehaviour::GetScriptClassName", reinterpret_cast<const void*>(&MonoBehaviour_GetScriptClassName)},
        {"KestuEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&CoroutineBinding_ReleaseCoroutine)},
    };
    for (const Binding& binding : kBindings)
        ScriptingAddInternalCall(binding.name, binding.function);
}
