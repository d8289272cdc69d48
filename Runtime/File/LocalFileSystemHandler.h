// The handler for the device's own file system, with the application's folders.
#pragma once
#include "Runtime/File/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual basic_string GetApplicationFolder() = 0;
    virtual basic_string GetContentsFolder() = 0;
    virtual basic_string GetManagedFolder() = 0;
    virtual basic_string GetDataFolder() = 0;
    virtual basic_string GetPlayerFolder() = 0;
    virtual basic_string GetCachesFolder() = 0;
    virtual basic_string GetLibraryFolder() = 0;
    virtual basic_string GetUserConfigFolder() = 0;
    virtual basic_string GetExtraFolder() = 0;
    virtual basic_string GetLastErrorText() = 0;
    virtual int GetExtraValue() = 0;
    // Bytes available to unprivileged users on the volume of the path.
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) = 0;
};
