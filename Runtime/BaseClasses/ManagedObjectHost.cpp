#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/SerializableManagedRef.h"

const char kManagedObjectHostAttribute = 0;

IManagedObjectHost* GetIManagedObjectHost(Object* object)
{
    if (object == nullptr)
        return nullptr;
    const ManagedObjectHostAttribute* attribute = static_cast<const ManagedObjectHostAttribute*>(object->GetType()->FindAttribute(&kManagedObjectHostAttribute));
    if (attribute == nullptr || attribute->getHost == nullptr)
        return nullptr;
    return attribute->getHost(object);
}

bool ComponentIsOfScriptingClass(Kestu::Component* component, ScriptingClassPtr klass)
{
    if (component == nullptr || klass == nullptr)
        return false;
    ScriptingClassPtr componentClass;
    if (IManagedObjectHost* host = GetIManagedObjectHost(component))
        componentClass = host->GetManagedReference().GetClass();
    else
        componentClass = GetScriptingClassForNativeType(component->GetType());
    if (componentClass == nullptr)
        return false;
    return componentClass == klass || ScriptingClassIsSubclassOf(componentClass, klass);
}
