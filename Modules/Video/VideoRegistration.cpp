// Video: the clip and player classes (the player's class initialisation makes the video
// manager), the player's and clip's internal calls, the pause callback and the two player-loop
// systems of the manager, the component rules and the scripting-class table.
#include "Modules/Video/Public/ScriptBindings/VideoBindings.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/VideoManager.h"
#include "Modules/Video/VideoScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(VideoScriptingClasses, KESTU_VIDEO_SCRIPTING_CLASSES, "KestuEngine.VideoModule.dll")

const ModuleDeclaration kVideoModule = {
    .name = "Video",
    .engineModule = "Video",
    .dependsOn = {"Audio", "Camera", "Graphics", "KestuWebRequest"},
    .classes = {DeclareClass<VideoClip>("VideoClip"), DeclareClass<VideoPlayer>("VideoPlayer")},
    .requiredComponents = {{"VideoPlayer", "Transform"}},
    .multipleInclusion = {"VideoPlayer"},
    .internalCalls = {&RegisterVideoBindings},
    .scriptingClassTables = {&GetVideoScriptingClassesDescription},
    .playerLoop = {
        {"PreUpdate/UpdateVideo", &UpdateVideoCallback},
        {"PostLateUpdate/UpdateVideo", &UpdateVideoTargetTexturesCallback},
    },
    .interfaces = {DeclareInterface<IVideo>("IVideo")},
    .load = &LoadVideoModule,
    .unload = &UnloadVideoModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kVideoModule);
