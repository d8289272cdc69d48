// The scripting-class table of "KestuEngine.TextRenderingModule.dll": the text generator and its
// character, line and vertex records, and the font's texture-rebuilt callback. Built on first use
// and kept until scripting shuts down (Runtime/Scripting/ScriptingClassTables.h); the module's
// declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 6 slots.
#define KESTU_TEXT_RENDERING_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(characterInfo, Optional, "KestuEngine", "CharacterInfo") \
    METHOD(fontInvokeTextureRebuilt_Internal, Required, "KestuEngine", "Font", "InvokeTextureRebuilt_Internal") \
    CLASS(textGenerator, Optional, "KestuEngine", "TextGenerator") \
    CLASS(uiCharInfo, Optional, "KestuEngine", "UICharInfo") \
    CLASS(uiLineInfo, Optional, "KestuEngine", "UILineInfo") \
    CLASS(uiVertex, Optional, "KestuEngine", "UIVertex")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(TextRenderingScriptingClasses, KESTU_TEXT_RENDERING_SCRIPTING_CLASSES)
