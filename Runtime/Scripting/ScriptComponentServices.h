// What the game-object rules (Runtime/Misc/GameObjectUtility.h) ask of script components and
// script assets. Defined with the scripting bridge (Runtime/Mono); without a scripting manager
// the finders answer null and the lists stay empty.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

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
