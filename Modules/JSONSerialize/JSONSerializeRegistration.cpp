// Objects to and from JSON for scripts: the JsonUtility internal calls and the JSON handler
// tables of script fields.
#include "Modules/JSONSerialize/JsonManagedHandlers.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kJSONSerializeModule = {
    .name = "JSONSerialize",
    .engineModule = "JSONSerialize",
    .dependsOn = {"IMGUI", "Mono"},
    .internalCalls = {&RegisterJsonUtilityBindings},
    .load = &LoadJSONSerializeModule,
    .unload = &UnloadJSONSerializeModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kJSONSerializeModule);
