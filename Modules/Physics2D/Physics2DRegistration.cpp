// 2D physics: its component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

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
};
KESTU_REGISTER_MODULE_DECLARATION(kPhysics2DModule);
