#include "PlatformDependent/iPhonePlayer/LocalFileSystemiPhone.h"
#include "Kits/Foundation/BackupExclusion.h"
#include "Kits/Foundation/SearchPaths.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr uint32_t kBackupFlagBits = 0x1 | 0x8;
constexpr uint32_t kBackupFlagMaskOnly = 0x8;
}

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
    return basic_string(GetApplicationFolderPath());
}

basic_string LocalFileSystemiPhone::GetContentsFolder()
{
    return GetApplicationFolder();
}

basic_string LocalFileSystemiPhone::GetCachesFolder()
{
    return basic_string(Foundation::SearchPathForUserDirectory(Foundation::SearchPathCachesDirectory));
}

basic_string LocalFileSystemiPhone::GetLibraryFolder()
{
    return basic_string(Foundation::SearchPathForUserDirectory(Foundation::SearchPathLibraryDirectory));
}

bool LocalFileSystemiPhone::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    if (!LocalFileSystemPosix::SetFlags(entry, mask, flags))
        return false;
    if ((mask & kBackupFlagBits) == 0 || ((flags & kBackupFlagBits) == 0 && (mask & kBackupFlagMaskOnly) == 0))
        return true;
    // The mark must land on the file that was named, not on one a cut path happens to name.
    if (entry.IsPathTruncated())
    {
        entry.SetLastError(kFileErrorOther);
        return false;
    }
    return Foundation::SetExcludedFromBackup(entry.GetPath(), (flags & kBackupFlagBits) != 0);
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
