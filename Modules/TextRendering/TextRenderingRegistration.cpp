// Text rendering: the font class with its FreeType start and stop, the Font and TextGenerator
// internal calls, the module's interface with its cached text meshes, the text mesh component
// with its rules and its internal call, and the scripting-class table.
#include "Modules/TextRendering/Font.bindings.h"
#include "Modules/TextRendering/TextGenerator.bindings.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(TextRenderingScriptingClasses, KESTU_TEXT_RENDERING_SCRIPTING_CLASSES, "KestuEngine.TextRenderingModule.dll")

const ModuleDeclaration kTextRenderingModule = {
    .name = "TextRendering",
    .engineModule = "TextRendering",
    .classes = {DeclareClass<TextRendering::Font>("Font"), DeclareClass<TextRenderingPrivate::TextMesh>("TextMesh")},
    .requiredComponents = {
        {"TextMesh", "Transform"}, {"TextMesh", "MeshRenderer"}, {nullptr, "Transform"},
    },
    .internalCalls = {&RegisterFontBindings, &RegisterTextGeneratorBindings, &TextRenderingPrivate::RegisterTextMeshBindings},
    .scriptingClassTables = {&GetTextRenderingScriptingClassesDescription},
    .interfaces = {DeclareInterface<TextRendering::ITextRendering>("ITextRendering")},
    .load = &TextRendering::LoadTextRenderingModule,
    .unload = &TextRendering::UnloadTextRenderingModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kTextRenderingModule);
