#include "Kits/Sim/SimCloud.h"
#include <sys/stat.h>
#include "Kits/Sim/SimConfig.h"

namespace kits::sim
{
namespace
{
CloudConfig& Stored()
{
    static CloudConfig s_Config;
    static const bool s_HookAdded = (AddResetHook([] { s_Config = CloudConfig(); }), true);
    (void)s_HookAdded;
    return s_Config;
}

void MakeFolder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}
}

CloudConfig& GetCloudConfig()
{
    return Stored();
}

std::string CloudPath()
{
    std::string path = Stored().cloudDir;
    if (path.empty())
    {
        const std::string& home = HomePath();
        if (HomeIsTemporary())
            path = home + "/.kits-cloud";
        else
        {
            const size_t slash = home.rfind('/');
            path = (slash == std::string::npos || slash == 0 ? std::string() : home.substr(0, slash)) + "/kits-cloud";
        }
    }
    MakeFolder(path);
    return path;
}

}
