// Video: its component rules (the classes are not built yet) and its scripting-class table.
#include "Modules/Video/VideoScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(VideoScriptingClasses, KESTU_VIDEO_SCRIPTING_CLASSES, "KestuEngine.VideoModule.dll")

const ModuleDeclaration kVideoModule = {
    .name = "Video",
    .engineModule = "Video",
    .dependsOn = {"Audio"},
    .requiredComponents = {{"VideoPlayer", "Transform"}},
    .multipleInclusion = {"VideoPlayer"},
    .scriptingClassTables = {&GetVideoScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kVideoModule);
