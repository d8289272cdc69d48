// The scripting-class table of "KestuEngine.Physics2DModule.dll": the collider, collision, contact
// and query records. Built on first use and kept until scripting shuts down
// (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 6 slots.
#define KESTU_PHYSICS2D_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(collider2D, Optional, "KestuEngine", "Collider2D") \
    CLASS(collision2D, Required, "KestuEngine", "Collision2D") \
    CLASS(contactFilter2D, Optional, "KestuEngine", "ContactFilter2D") \
    CLASS(contactPoint2D, Required, "KestuEngine", "ContactPoint2D") \
    CLASS(physicsJobOptions2D, Optional, "KestuEngine", "PhysicsJobOptions2D") \
    CLASS(raycastHit2D, Optional, "KestuEngine", "RaycastHit2D")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(Physics2DScriptingClasses, KESTU_PHYSICS2D_SCRIPTING_CLASSES)
