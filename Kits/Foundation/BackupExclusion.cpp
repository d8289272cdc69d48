#include "Kits/Foundation/BackupExclusion.h"
#include <cerrno>
#include <sys/xattr.h>

namespace Foundation
{
bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (path == nullptr)
        return false;
    if (exclude)
    {
        const unsigned char value = 1;
        return setxattr(path, kBackupExclusionAttribute, &value, sizeof(value), 0) == 0;
    }
    // The file ends up without the mark either way.
    return removexattr(path, kBackupExclusionAttribute) == 0 || errno == ENODATA;
}
}
