// The scripting bridge: script behaviours, script assets, the scripting and delayed-call
// managers, and their internal calls.
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kMonoModule = {
    .name = "Mono",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<MonoBehaviour>("MonoBehaviour"),
        DeclareClass<DelayedCallManager>("DelayedCallManager"),
        DeclareClass<MonoManager>("MonoManager"),
        DeclareClass<TextAsset>("TextAsset"),
        DeclareClass<MonoScript>("MonoScript"),
    },
    .multipleInclusion = {"MonoBehaviour"},
    .internalCalls = {&RegisterManagedWrapperBindings, &RegisterMonoBehaviourBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kMonoModule);
