// The scripting-class tables of the engine's module assemblies besides the core module: the
// managed classes and methods that the audio, canvas, immediate-mode GUI, text, web-request,
// Game Center, 2D physics, video, animation and XR code reach by slot. Built on first use, kept
// until scripting shuts down (see ScriptingClassTables.h).
#pragma once
#include "Runtime/Scripting/ScriptingClassTableDefinitions.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(AudioScriptingClasses, KESTU_AUDIO_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(UIScriptingClasses, KESTU_UI_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(IMGUIScriptingClasses, KESTU_IMGUI_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(TextRenderingScriptingClasses, KESTU_TEXT_RENDERING_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(KestuWebRequestScriptingClasses, KESTU_WEB_REQUEST_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(GameCenterScriptingClasses, KESTU_GAME_CENTER_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(Physics2DScriptingClasses, KESTU_PHYSICS2D_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(VideoScriptingClasses, KESTU_VIDEO_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(AnimationScriptingClasses, KESTU_ANIMATION_SCRIPTING_CLASSES)
KESTU_DECLARE_SCRIPTING_CLASS_TABLE(XRScriptingClasses, KESTU_XR_SCRIPTING_CLASSES)
