// What the game-object rules (Runtime/Misc/GameObjectUtility.h) and the internal-call bodies
// below the scripting bridge ask of script components, script hosts and script assets. Defined
// with the scripting bridge (Runtime/Mono); without a scripting manager the finders answer null
// and the lists stay empty.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

class GameObject;
class Object;
namespace Kestu { class Component; }

// The script asset whose class name matches (a name with a dot also matches the namespace), or
// null.
Object* FindMonoScriptByClassName(const char* name);
// The first script asset of the scripting manager whose class is the class, or null.
Object* FindMonoScriptForClass(ScriptingClassPtr klass);
// The kind of a script asset (0 addable, -1 not compiled, -3 name mismatch, -4 abstract,
// -5 interface, -6 generic, other values not a behaviour); -1 for anything but a script.
int32_t GetMonoScriptType(const Object* script);
// The class, among the class and its bases, that allows one instance per game object, or null.
ScriptingClassPtr FindSingleInstanceRestrictingClass(ScriptingClassPtr klass);
// The classes the script class requires through its requirement attributes, in order.
void GetScriptRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result);
// Binds a script host to the script asset when one is given, else to the class.
void BindScriptToBehaviour(Object& behaviour, Object* script, ScriptingClassPtr klass);
// The class of a script asset, or null.
ScriptingClassPtr GetMonoScriptClass(const Object* script);

// Adds a script component bound to the class (a class deriving from MonoBehaviour) by the
// game-object rules, making a run-time script asset for the class first when the scripting
// manager lists none. Null on refusal, with the reason appended to error (when given).
Kestu::Component* AddComponentForScriptClass(GameObject& gameObject, ScriptingClassPtr klass, basic_string* error);

// The body of Object.FindObjectsOfType: a new array of the searched class with the wrappers of
// the loaded objects of the type's native type, by increasing instance ID, leaving out objects
// hidden from saving, objects from files and objects outside the active hierarchy (scriptable
// objects excepted). Null, with an error, for a missing type or one that is not an engine class.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType);
