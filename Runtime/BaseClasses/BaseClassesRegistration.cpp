// The object model's classes: game objects, components, behaviours and the manager bases, and
// their internal calls with the log's.
#include "Runtime/BaseClasses/BaseClassesBindings.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kBaseClassesModule = {
    .name = "BaseClasses",
    .engineModule = "Core",
    .classes = {
        DeclareClass<Behaviour>("Behaviour"),
        DeclareClass<Kestu::Component>("Component"),
        DeclareClass<EditorExtension>("EditorExtension"),
        DeclareClass<NamedObject>("NamedObject"),
        DeclareClass<GameObject>("GameObject"),
        DeclareClass<GlobalGameManager>("GlobalGameManager"),
        DeclareClass<GameManager>("GameManager"),
        DeclareClass<TagManager>("TagManager"),
        DeclareClass<LevelGameManager>("LevelGameManager"),
    },
    .internalCalls = {&RegisterBaseClassesBindings, &RegisterLogBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kBaseClassesModule);
