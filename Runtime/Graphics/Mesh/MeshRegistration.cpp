// Meshes and their internal calls.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kMeshModule = {
    .name = "Mesh",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {DeclareClass<Mesh>("Mesh")},
    .internalCalls = {&RegisterMeshBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kMeshModule);
