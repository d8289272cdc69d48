// The director: playables, playable graphs and the ten player-loop systems that evaluate them;
// the internal calls through which scripts test playable handles. The director itself is made
// at engine start-up (GetDirectorManager).
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kDirectorModule = {
    .name = "Director",
    .engineModule = "Core",
    .dependsOn = {"Input"},
    .internalCalls = {&RegisterPlayableHandleBindings},
    .playerLoop = {
        {"EarlyUpdate/DirectorSampleTime", &DirectorSampleTime},
        {"FixedUpdate/DirectorFixedSampleTime", &DirectorFixedSampleTime},
        {"FixedUpdate/DirectorFixedUpdate", &DirectorFixedUpdate},
        {"FixedUpdate/DirectorFixedUpdatePostPhysics", &DirectorFixedUpdatePostPhysics},
        {"Update/DirectorUpdate", &DirectorUpdate},
        {"PreLateUpdate/DirectorUpdateAnimationBegin", &DirectorUpdateAnimationBegin},
        {"PreLateUpdate/DirectorUpdateAnimationEnd", &DirectorUpdateAnimationEnd},
        {"PreLateUpdate/DirectorDeferredEvaluate", &DirectorDeferredEvaluate},
        {"PostLateUpdate/DirectorLateUpdate", &DirectorLateUpdate},
        {"PostLateUpdate/DirectorRenderImage", &DirectorRenderImage},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kDirectorModule);
