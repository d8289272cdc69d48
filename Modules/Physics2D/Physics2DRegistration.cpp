// 2D physics: the rigid body, the colliders, the physics material and the settings, the manager (made by the engine's initialisation,
// published as IPhysics2D), its two player-loop systems, the scripts' internal calls, the component rules and
// the scripting-class table.
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PhysicsScripting2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(Physics2DScriptingClasses, KESTU_PHYSICS2D_SCRIPTING_CLASSES, "KestuEngine.Physics2DModule.dll")

const ModuleDeclaration kPhysics2DModule = {
    .name = "Physics2D",
    .engineModule = "Physics2D",
    .classes = {
        DeclareClass<Rigidbody2D>("Rigidbody2D"),
        DeclareClass<Physics2DSettings>("Physics2DSettings"),
        DeclareClass<Collider2D>("Collider2D"),
        DeclareClass<CircleCollider2D>("CircleCollider2D"),
        DeclareClass<BoxCollider2D>("BoxCollider2D"),
        DeclareClass<PolygonCollider2D>("PolygonCollider2D"),
        DeclareClass<PhysicsMaterial2D>("PhysicsMaterial2D"),
    },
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
    .internalCalls = {&RegisterPhysics2DBindings},
    .scriptingClassTables = {&GetPhysics2DScriptingClassesDescription},
    .playerLoop = {
        {"FixedUpdate/Physics2DFixedUpdate", &Physics2DFixedUpdate},
        {"PreUpdate/Physics2DUpdate", &Physics2DUpdate},
    },
    .interfaces = {DeclareInterface<IPhysics2D>("IPhysics2D")},
};
KESTU_REGISTER_MODULE_DECLARATION(kPhysics2DModule);
