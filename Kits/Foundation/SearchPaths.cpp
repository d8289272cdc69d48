#include "Kits/Foundation/SearchPaths.h"
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation
{
namespace
{
std::mutex s_SearchPathMutex;
std::string s_ContainerOverride;
std::string s_LibraryPath;
std::string s_CachesPath;
bool s_Computed = false;

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder()
{
    if (const char* home = getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/tmp";
}

std::string ContainerFolder()
{
    if (!s_ContainerOverride.empty())
        return s_ContainerOverride;
    if (const char* container = getenv("KESTU_CONTAINER_PATH"); container != nullptr && container[0] != '\0')
        return WithoutTrailingSlashes(container);
    return WithoutTrailingSlashes(HomeFolder()) + "/.local/share/kestu3d";
}

// mkdir -p; existing folders are fine.
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

void ComputeLocked()
{
    if (s_Computed)
        return;
    const std::string container = ContainerFolder();
    s_LibraryPath = container + "/Library";
    s_CachesPath = s_LibraryPath + "/Caches";
    MakeFolders(s_CachesPath);
    s_Computed = true;
}
}

const char* SearchPathForUserDirectory(SearchPathDirectory directory)
{
    std::lock_guard<std::mutex> lock(s_SearchPathMutex);
    ComputeLocked();
    switch (directory)
    {
        case SearchPathLibraryDirectory: return s_LibraryPath.c_str();
        case SearchPathCachesDirectory: return s_CachesPath.c_str();
    }
    return "";
}

void SearchPathSetContainerOverride(const char* path)
{
    std::lock_guard<std::mutex> lock(s_SearchPathMutex);
    s_ContainerOverride = path != nullptr ? WithoutTrailingSlashes(path) : std::string();
    s_Computed = false;
}
}
