// The device's local handler: POSIX files, with the application's folders taken from the system
// and backup exclusion through the file flags. It mounts the asset-catalogue handler for "res:".
#pragma once
#include "Runtime/File/LocalFileSystemPosix.h"

class AssetCatalogFileSystemHandler;

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    LocalFileSystemiPhone();
    // Unmounts and frees the asset-catalogue handler it mounted.
    ~LocalFileSystemiPhone() override;

    basic_string GetApplicationFolder() override;
    basic_string GetContentsFolder() override;
    basic_string GetCachesFolder() override;
    basic_string GetLibraryFolder() override;
    // The POSIX behaviour, then: with mask bit 0 or 3, when the flags carry bit 0 or 3 or the
    // mask carries bit 3, sets (flags bit 0 or 3) or clears the file's backup exclusion and
    // answers whether that worked.
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;

    // Mounts an asset-catalogue handler for "res:" on the file system (once).
    void MountAssetCatalog();
    AssetCatalogFileSystemHandler* GetAssetCatalogHandler() const { return m_AssetCatalog; }

private:
    AssetCatalogFileSystemHandler* m_AssetCatalog;
};
