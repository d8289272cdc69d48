// Game Center: so far its scripting-class table.
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(GameCenterScriptingClasses, KESTU_GAME_CENTER_SCRIPTING_CLASSES, "KestuEngine.GameCenterModule.dll")

const ModuleDeclaration kGameCenterModule = {
    .name = "GameCenter",
    .engineModule = "GameCenter",
    .scriptingClassTables = {&GetGameCenterScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kGameCenterModule);
