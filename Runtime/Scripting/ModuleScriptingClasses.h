// The scripting-class tables of the engine's module assemblies besides the core module: the
// managed classes and methods that the audio, canvas, immediate-mode GUI, text, web-request,
// Game Center, 2D physics, video, animation and XR code reach by slot. Built on first use, kept
// until scripting shuts down (see ScriptingClassTables.h).
#pragma once
#include "Runtime/Scripting/ScriptingClassTableDefinitions.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

#define KESTU_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(Name, LIST, assembly) KESTU_DECLARE_SCRIPTING_CLASS_TABLE(Name, LIST)
KESTU_SCRIPTING_MODULE_CLASS_TABLES(KESTU_DECLARE_MODULE_SCRIPTING_CLASS_TABLE)
#undef KESTU_DECLARE_MODULE_SCRIPTING_CLASS_TABLE
