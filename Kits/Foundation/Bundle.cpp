#include "Kits/Foundation/Bundle.h"
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace Foundation
{
namespace
{
std::mutex s_BundleMutex;
std::string s_BundleOverride;
std::string s_BundlePath;
bool s_BundleComputed = false;

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    path.resize(slash);
    return path;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ComputeMainPath()
{
    if (!s_BundleOverride.empty())
        return s_BundleOverride;
    if (const char* fromEnvironment = getenv("KESTU_BUNDLE_PATH"); fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return WithoutTrailingSlash(fromEnvironment);
    return ExecutableFolder();
}
}

const char* BundleMainPath()
{
    std::lock_guard<std::mutex> lock(s_BundleMutex);
    if (!s_BundleComputed)
    {
        s_BundlePath = ComputeMainPath();
        s_BundleComputed = true;
    }
    return s_BundlePath.c_str();
}

void BundleSetMainPathOverride(const char* path)
{
    std::lock_guard<std::mutex> lock(s_BundleMutex);
    s_BundleOverride = path != nullptr ? WithoutTrailingSlash(path) : std::string();
    s_BundleComputed = false;
}
}
