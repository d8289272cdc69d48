// Extended attributes in the platform's calling convention (position and options arguments).
// The platform's attribute names live in the host's "user." namespace: "com.apple.MobileBackup"
// is stored as "user.com.apple.MobileBackup". Failures answer -1 with errno as the host set it
// (ENOTSUP where the file system keeps no user attributes, ENOATTR/ENODATA for a missing one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace kits::system
{
// The host's name of a platform attribute.
const char* HostAttributeName(const char* name, char (&buffer)[256]);

int setxattr(const char* path, const char* name, const void* value, size_t size, uint32_t position, int options);
ssize_t getxattr(const char* path, const char* name, void* value, size_t size, uint32_t position, int options);
int removexattr(const char* path, const char* name, int options);
}
