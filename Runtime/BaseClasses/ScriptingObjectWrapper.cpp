#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"

namespace
{
const char kWrapperCoreModule[] = "KestuEngine.CoreModule.dll";

ScriptingClassPtr GetManagedEngineObjectClass()
{
    return FindScriptingClass(kWrapperCoreModule, "KestuEngine", "Object");
}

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

ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type)
{
    ScriptingClassPtr engineObject = GetManagedEngineObjectClass();
    if (engineObject == nullptr)
        return nullptr;
    for (; type != nullptr && type != Object::GetTypeStatic(); type = type->base)
    {
        ScriptingClassPtr klass = FindModuleScriptingClass(type->className, type->module);
        if (klass != nullptr && ScriptingClassIsSubclassOf(klass, engineObject))
            return klass;
    }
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
    ScriptingClassPtr klass = GetScriptingClassForNativeType(object->GetType());
    if (klass == nullptr)
        return nullptr;
    return ScriptingObjectNewForNative(klass, object);
}

const TypeRecord* FindNativeTypeForScriptingClass(ScriptingClassPtr klass)
{
    ScriptingClassPtr engineObject = GetManagedEngineObjectClass();
    if (klass == nullptr || engineObject == nullptr)
        return nullptr;
    const TypeRecord* monoBehaviour = FindTypeByName("MonoBehaviour");
    // The script base classes do not change along the walk: look them up once.
    ScriptingClassPtr managedBehaviour = FindScriptingClass(kWrapperCoreModule, "KestuEngine", "MonoBehaviour");
    ScriptingClassPtr managedScriptable = FindScriptingClass(kWrapperCoreModule, "KestuEngine", "ScriptableObject");
    for (; klass != nullptr && ScriptingClassIsSubclassOf(klass, engineObject); klass = ScriptingClassGetParent(klass))
    {
        const char* name = ScriptingClassGetName(klass);
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(klass), "KestuEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* type = FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool isBehaviourType = monoBehaviour != nullptr && type->IsDerivedFrom(monoBehaviour);
        const bool isScriptClass = DerivesFrom(klass, managedBehaviour) || DerivesFrom(klass, managedScriptable);
        if (isBehaviourType == isScriptClass)
            return type;
    }
    return nullptr;
}
