// Crash reports: the report record, written as JSON, and its uploader. Nothing to register yet.
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kCrashReportingModule = {
    .name = "CrashReporting",
    .engineModule = "Core",
    .dependsOn = {"JSONSerialize"},
};
KESTU_REGISTER_MODULE_DECLARATION(kCrashReportingModule);
