// 2D physics: its component rules (the classes are not built yet) and its scripting-class table.
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(Physics2DScriptingClasses, KESTU_PHYSICS2D_SCRIPTING_CLASSES, "KestuEngine.Physics2DModule.dll")

const ModuleDeclaration kPhysics2DModule = {
    .name = "Physics2D",
    .engineModule = "Physics2D",
    .requiredComponents = {
        {"Rigidbody2D", "Transform"}, {"Collider2D", "Transform"}, {"CircleCollider2D", "Transform"},
        {"BoxCollider2D", "Transform"}, {"PolygonCollider2D", "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"},
        {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"},
        {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"}, {nullptr, "Rigidbody2D"},
    },
    .multipleInclusion = {"CircleCollider2D", "BoxCollider2D", "PolygonCollider2D"},
    .scriptingClassTables = {&GetPhysics2DScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kPhysics2DModule);
