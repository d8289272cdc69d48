#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return base != nullptr && ScriptingClassIsSubclassOf(klass, base);
}
}

ScriptingClassPtr FindModuleScriptingClass(const char* className, const char* moduleName)
{
    static const char* const kNamespaces[] = {"KestuEngine", "KestuEngine.Audio", "KestuEngine.Playables", "KestuEngine.Playables.Audio",
        "KestuEngine.Z2I", "KestuEngine.AI", "KestuEngine.Profiling", "KestuEngine.XR", "KestuEngine.Rendering", "KestuEngine.Animations",
        "KestuEngine.Tilemaps", "KestuEngine.Experimental.Z2I", "KestuEngine.Video", "KestuEngine.Experimental.VFX"};
    char assembly[256];
    std::snprintf(assembly, sizeof(assembly), "KestuEngine.%sModule.dll", moduleName);
    for (const char* nameSpace : kNamespaces)
        if (ScriptingClassPtr found = FindScriptingClass(assembly, nameSpace, className))
            return found;
    return nullptr;
}

ScriptingObjectPtr BindScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object)
{
    LockObjectCreation();
    ScriptingObjectPtr bound = object->GetScriptingHandle().Resolve();
    if (bound == nullptr)
    {
        ScriptingObjectSetCachedPtr(wrapper, object);
        object->SetCachedScriptingObject(wrapper);
        bound = wrapper;
    }
    UnlockObjectCreation();
    return bound;
}

ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr live = object->GetScriptingHandle().Resolve())
        return live;
    if (object->SuppressesWrapperCreation())
        return nullptr;
    for (const TypeRecord* type = object->GetType(); type != nullptr && type != Object::GetTypeStatic(); type = type->base)
    {
        if (ScriptingClassPtr klass = GetScriptingClassForNativeType(type))
            return ScriptingObjectNewForNative(klass, object);
    }
    return nullptr;
}

int32_t ScriptingObjectGetInstanceID(ScriptingObjectPtr wrapper)
{
    const Object* object = static_cast<const Object*>(ScriptingObjectGetCachedPtr(wrapper));
    return object != nullptr ? object->GetInstanceID() : 0;
}

ScriptingObjectPtr GetScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(PPtr<Object>(instanceID));
}

const TypeRecord* FindNativeTypeForScriptingClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (klass == nullptr || core.kestuObject == nullptr)
        return nullptr;
    const TypeRecord* monoBehaviour = FindTypeByName("MonoBehaviour");
    for (; klass != nullptr && ScriptingClassIsSubclassOf(klass, core.kestuObject); klass = ScriptingClassGetParent(klass))
    {
        const char* name = ScriptingClassGetName(klass);
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(klass), "KestuEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* type = FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool isBehaviourType = monoBehaviour != nullptr && type->IsDerivedFrom(monoBehaviour);
        const bool isScriptClass = DerivesFrom(klass, core.monoBehaviour) || DerivesFrom(klass, core.scriptableObject);
        if (isBehaviourType == isScriptClass)
            return type;
    }
    return nullptr;
}

ScriptingObjectPtr GetOrCreateCachedScriptingObject(ScriptingGCHandle* record, ScriptingClassPtr klass)
{
    if (record == nullptr || klass == nullptr)
        return nullptr;
    if (ScriptingObjectPtr live = record->Resolve())
        return live;
    if (record->HasTarget())
        record->Release();
    // The record's address goes into the first field: a class without room for it would have a
    // neighbouring object overwritten.
    if (ScriptingClassGetInstanceSize(klass) < int32_t(kScriptingObjectCachedPtrOffset + sizeof(void*)))
    {
        ErrorStringMsg("The managed class %s has no field to hold its native record.", ScriptingClassGetName(klass));
        return nullptr;
    }
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    record->AcquireStrong(object);
    ScriptingObjectSetCachedPtr(object, record);
    return object;
}

ScriptingArrayPtr CreateScriptingObjectArray(const ScriptingObjectPtr* objects, size_t count, ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, int32_t(sizeof(ScriptingObjectPtr)), int64_t(count));
    for (size_t i = 0; array != nullptr && i < count; ++i)
        ScriptingArraySetObject(array, int32_t(i), objects[i]);
    return array;
}
