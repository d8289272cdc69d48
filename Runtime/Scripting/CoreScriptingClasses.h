// The core scripting-class table: the classes and methods of "KestuEngine.CoreModule.dll" that
// native code uses (application events, player-loop types, the value and attribute types of
// script fields, coroutine and yield classes, scene, camera, display and rendering callbacks),
// looked up by name the first time the table is asked for and again whenever the scripting
// manager's start rebuilds the class tables; a rebuild refills the same record, so a reference
// to the table stays valid until scripting shuts down. A slot whose lookup failed is null.
#pragma once
#include "Runtime/Scripting/ScriptingClassTableDefinitions.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// The assembly of the engine's own managed classes.
inline constexpr char kCoreModuleAssemblyName[] = "KestuEngine.CoreModule.dll";

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(CoreScriptingClasses, KESTU_CORE_SCRIPTING_CLASSES)
