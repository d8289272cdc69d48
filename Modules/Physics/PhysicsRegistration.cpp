// 3D physics: no 3D physics world exists in this build. The module brings the 3D physics manager
// (global manager 9, for its layer matrix) and the adapters a 3D physics library would be given
// (PhysXAdapters.h), which the engine's start-up creates and its shutdown frees. The engine's
// module list has no 3D physics module: it joins the core one.
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kPhysicsModule = {
    .name = "Physics",
    .engineModule = "Core",
    .classes = {DeclareClass<PhysicsManager>("PhysicsManager")},
};
KESTU_REGISTER_MODULE_DECLARATION(kPhysicsModule);
