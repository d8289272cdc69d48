// Crash reports: the report record with its JSON, the uploader that posts reports through web
// requests, and the analytics user id they carry. The uploader is a static object of its own.
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kCrashReportingModule = {
    .name = "CrashReporting",
    .engineModule = "Core",
    .dependsOn = {"JSONSerialize", "KestuWebRequest"},
};
KESTU_REGISTER_MODULE_DECLARATION(kCrashReportingModule);
