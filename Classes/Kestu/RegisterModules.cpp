#include "Classes/Kestu/RegisterModules.h"

namespace
{
const void* const kRegisteredMonoModuleTable[] = {nullptr};
}

void RegisterModulesHook()
{
}

const void* RegisteredMonoModules()
{
    return kRegisteredMonoModuleTable;
}
