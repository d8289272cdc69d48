// Game Center: its internal calls, the result delivery in the player loop and the
// scripting-class table.
#include "Modules/GameCenter/GameCenter.h"
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(GameCenterScriptingClasses, KESTU_GAME_CENTER_SCRIPTING_CLASSES, "KestuEngine.GameCenterModule.dll")

const ModuleDeclaration kGameCenterModule = {
    .name = "GameCenter",
    .engineModule = "GameCenter",
    .dependsOn = {"ImageConversion"},
    .internalCalls = {&RegisterGameCenterBindings},
    .scriptingClassTables = {&GetGameCenterScriptingClassesDescription},
    .playerLoop = {{"PostLateUpdate/ExecuteGameCenterCallbacks", &GameCenter::ExecuteCallbacks}},
};
KESTU_REGISTER_MODULE_DECLARATION(kGameCenterModule);
