// Objects that host a managed object (a script) and the managed class an object is seen as.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class SerializableManagedRef;
namespace Kestu { class Component; }

class IManagedObjectHost
{
public:
    virtual SerializableManagedRef& GetManagedReference() = 0;

protected:
    ~IManagedObjectHost() = default;
};

// The class attribute of host classes: its key is the address of kManagedObjectHostAttribute,
// its value a ManagedObjectHostAttribute.
extern const char kManagedObjectHostAttribute;
struct ManagedObjectHostAttribute
{
    IManagedObjectHost* (*getHost)(Object* object);
};

// The object's host interface; null for null and for classes without the attribute.
IManagedObjectHost* GetIManagedObjectHost(Object* object);

// Whether the component, seen from the managed side, is an instance of the class: its script's
// class for a script host, else the class bound to its native class, is the class or derives
// from it. False for a null class and for a host with no cached script class.
bool ComponentIsOfScriptingClass(Kestu::Component* component, ScriptingClassPtr klass);
