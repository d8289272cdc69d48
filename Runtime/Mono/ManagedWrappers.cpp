#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
bool IsInActiveHierarchy(const Kestu::Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Hidden, persistent and inactive objects are not found; neither objects nor components are
// tested for activity, and a scriptable object needs no game object.
bool IsFoundByType(const Object& object)
{
    if (object.IsHiddenFromSaving() || object.IsPersistent())
        return false;
    if (object.Is<GameObject>())
        return static_cast<const GameObject&>(object).IsActive();
    if (object.Is<MonoBehaviour>())
    {
        const MonoBehaviour& behaviour = static_cast<const MonoBehaviour&>(object);
        return behaviour.GetScriptType() == 1 || IsInActiveHierarchy(behaviour);
    }
    if (object.Is<Kestu::Component>())
        return IsInActiveHierarchy(static_cast<const Kestu::Component&>(object));
    return true;
}

MonoBehaviour* CreateScriptableObjectHost()
{
    return ProduceObject<MonoBehaviour>(MemLabelIdentifier::BaseObject);
}

// A scriptable object class gets its script record first, so the host is bound by script.
void BindScriptableObjectClass(MonoBehaviour& host, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    ScriptingClassPtr scriptableObject = GetCoreScriptingClasses().scriptableObject;
    if (scriptableObject != nullptr && ScriptingClassHasParent(klass, scriptableObject))
        FindOrCreateMonoScriptForClass(klass);
    host.GetManagedReference().SetClass(host, klass, existingInstance);
}

void ResetAndPostLoad(MonoBehaviour& host)
{
    host.Reset();
    host.SmartReset();
    host.PostLoad(kPostLoadModeCreated);
}

void ScriptableObject_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateScriptableObjectForNew(self);
}

ScriptingObjectPtr ScriptableObject_CreateScriptableObjectInstanceFromType(ScriptingObjectPtr systemType)
{
    return CreateScriptableObjectFromType(systemType, true);
}
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const TypeRecord* nativeType = FindNativeTypeForScriptingClass(klass);
    if (nativeType == nullptr)
    {
        ErrorStringMsg("FindAllObjectsOfType: The type has to be derived from KestuEngine.Object. Type is %s.", ScriptingClassGetName(klass));
        return nullptr;
    }

    dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(nativeType, objects, true);
    // Every wrapper kept here is held by its native object's pinned strong handle: it neither
    // moves nor dies while the array is filled.
    dynamic_array<ScriptingObjectPtr, 0> wrappers(MemLabelIdentifier::TempAlloc);
    wrappers.reserve(objects.size());
    for (Object* object : objects)
    {
        if (!IsFoundByType(*object))
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            wrappers.push_back(wrapper);
    }
    return CreateScriptingObjectArray(wrappers.data(), wrappers.size(), klass);
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr systemType, bool reset)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* host = CreateScriptableObjectHost();
    BindScriptableObjectClass(*host, klass, nullptr);
    if (reset)
        ResetAndPostLoad(*host);
    return host->GetInstance();
}

void CreateScriptableObjectForNew(ScriptingObjectPtr object)
{
    if (object == nullptr || ScriptingObjectGetCachedPtr(object) != nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    WarningStringMsg("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
        nameSpace[0] != '\0' ? "." : "", name, name);
    MonoBehaviour* host = CreateScriptableObjectHost();
    BindScriptableObjectClass(*host, klass, object);
    ResetAndPostLoad(*host);
}

void RegisterManagedWrapperBindings()
{
    ScriptingAddInternalCall("KestuEngine.ScriptableObject::CreateScriptableObject", reinterpret_cast<const void*>(&ScriptableObject_CreateScriptableObject));
    ScriptingAddInternalCall("KestuEngine.ScriptableObject::CreateScriptableObjectInstanceFromType",
        reinterpret_cast<const void*>(&ScriptableObject_CreateScriptableObjectInstanceFromType));
}
