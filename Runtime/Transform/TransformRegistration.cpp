// Transforms and rect transforms; changed rect transforms are brought up to date late in the frame.
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kTransformModule = {
    .name = "Transform",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<UI::RectTransform>("RectTransform"),
        DeclareClass<Transform>("Transform"),
    },
    .internalCalls = {&RegisterTransformBindings},
    .playerLoop = {
        {"PostLateUpdate/UpdateRectTransform", &UI::RectTransform::UpdateAllChangedRectTransforms},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kTransformModule);
