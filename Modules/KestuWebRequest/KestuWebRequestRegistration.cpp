// Web requests: the request manager switched on when the engine module loads and off (running
// requests aborted) when it unloads, its player-loop system, the certificate handler's release
// and the scripting-class table.
#include "Modules/KestuWebRequest/KestuWebRequestScriptingClasses.h"
#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(KestuWebRequestScriptingClasses, KESTU_WEB_REQUEST_SCRIPTING_CLASSES, "KestuEngine.KestuWebRequestModule.dll")

namespace
{
bool s_Loaded = false;

void LoadKestuWebRequestModule()
{
    if (s_Loaded)
        return;
    s_Loaded = true;
    if (KestuWebRequestManager* manager = KestuWebRequestManager::Get())
        manager->Initialize();
}

void UnloadKestuWebRequestModule()
{
    if (!s_Loaded)
        return;
    s_Loaded = false;
    if (KestuWebRequestManager* manager = KestuWebRequestManager::Get())
        manager->Shutdown();
}
}

const ModuleDeclaration kKestuWebRequestModule = {
    .name = "KestuWebRequest",
    .engineModule = "WebRequest",
    .dependsOn = {"TLS"},
    .internalCalls = {&RegisterCertificateHandlerBindings},
    .scriptingClassTables = {&GetKestuWebRequestScriptingClassesDescription},
    .playerLoop = {{"EarlyUpdate/KestuWebRequestUpdate", &KestuWebRequestManagerUpdate}},
    .interfaces = {DeclareInterface<IWebRequest>("IWebRequest")},
    .load = &LoadKestuWebRequestModule,
    .unload = &UnloadKestuWebRequestModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kKestuWebRequestModule);
