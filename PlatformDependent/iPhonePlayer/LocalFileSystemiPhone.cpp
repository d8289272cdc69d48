#include "PlatformDependent/iPhonePlayer/LocalFileSystemiPhone.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/SystemInfo.h"

LocalFileSystemiPhone::LocalFileSystemiPhone()
    : m_AssetCatalog(nullptr)
{
}

LocalFileSystemiPhone::~LocalFileSystemiPhone()
{
    if (m_AssetCatalog != nullptr)
    {
        if (FileSystem* fileSystem = GetFileSystemPtr())
            fileSystem->UnmountHandler(m_AssetCatalog);
        KESTU_DELETE(m_AssetCatalog, MemLabelIdentifier::File);
        m_AssetCatalog = nullptr;
    }
}

basic_string LocalFileSystemiPhone::GetApplicationFolder()
{
    return basic_string(GetBundlePath());
}

basic_string LocalFileSystemiPhone::GetContentsFolder()
{
    return GetApplicationFolder();
}

basic_string LocalFileSystemiPhone::GetCachesFolder()
{
    const char* path = GetCachesPath();
    return basic_string(path != nullptr ? path : "");
}

basic_string LocalFileSystemiPhone::GetLibraryFolder()
{
    const char* path = GetLibraryPath();
    return basic_string(path != nullptr ? path : "");
}

bool LocalFileSystemiPhone::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    if (!LocalFileSystemPosix::SetFlags(entry, mask, flags))
        return false;
    // The mark must land on the file that was named, not on one a cut path happens to name.
    if (entry.IsPathTruncated() && (mask & 0x9) != 0)
    {
        entry.SetLastError(kFileErrorOther);
        return false;
    }
    return SetFileBackupFlags(entry.GetPath(), mask, flags);
}

void LocalFileSystemiPhone::MountAssetCatalog()
{
    FileSystem* fileSystem = GetFileSystemPtr();
    if (m_AssetCatalog != nullptr || fileSystem == nullptr)
        return;
    m_AssetCatalog = KESTU_NEW(AssetCatalogFileSystemHandler, MemLabelIdentifier::File, "res:");
    fileSystem->MountHandler(m_AssetCatalog);
}

LocalFileSystemHandler* CreatePlatformLocalFileSystemHandler(MemLabelId label)
{
    return KESTU_NEW(LocalFileSystemiPhone, label);
}
