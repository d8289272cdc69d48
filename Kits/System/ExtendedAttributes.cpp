#include "Kits/System/ExtendedAttributes.h"
#include <cerrno>
#include <cstdio>
#include <sys/xattr.h>

namespace kits::system
{
const char* HostAttributeName(const char* name, char (&buffer)[256])
{
    const int length = snprintf(buffer, sizeof(buffer), "user.%s", name != nullptr ? name : "");
    return length > 0 && size_t(length) < sizeof(buffer) ? buffer : nullptr;
}

int setxattr(const char* path, const char* name, const void* value, size_t size, uint32_t position, int options)
{
    char hostName[256];
    if (path == nullptr || HostAttributeName(name, hostName) == nullptr || position != 0 || options != 0)
    {
        errno = EINVAL;
        return -1;
    }
    return ::setxattr(path, hostName, value, size, 0);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size, uint32_t position, int options)
{
    char hostName[256];
    if (path == nullptr || HostAttributeName(name, hostName) == nullptr || position != 0 || options != 0)
    {
        errno = EINVAL;
        return -1;
    }
    return ::getxattr(path, hostName, value, size);
}

int removexattr(const char* path, const char* name, int options)
{
    char hostName[256];
    if (path == nullptr || HostAttributeName(name, hostName) == nullptr || options != 0)
    {
        errno = EINVAL;
        return -1;
    }
    return ::removexattr(path, hostName);
}
}
