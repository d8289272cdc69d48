// Text rendering: its component rules (the classes are not built yet) and its scripting-class
// table.
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(TextRenderingScriptingClasses, KESTU_TEXT_RENDERING_SCRIPTING_CLASSES, "KestuEngine.TextRenderingModule.dll")

const ModuleDeclaration kTextRenderingModule = {
    .name = "TextRendering",
    .engineModule = "TextRendering",
    .requiredComponents = {
        {"TextMesh", "Transform"}, {"TextMesh", "MeshRenderer"}, {nullptr, "Transform"},
    },
    .scriptingClassTables = {&GetTextRenderingScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kTextRenderingModule);
