#include "Kits/System/Debugger.h"
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include "Kits/Sim/SimConfig.h"

bool IsDebuggerAttached()
{
    if (const int32_t forced = kits::sim::GetConfig().debuggerAttached; forced >= 0)
        return forced != 0;
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof(line), status) != nullptr)
    {
        if (strncmp(line, "TracerPid:", 10) == 0)
        {
            traced = strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    fclose(status);
    return traced;
}
