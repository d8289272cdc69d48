// Serves paths beginning with its prefix ("res:") from the data assets of the application's
// asset catalogue. Read-only.
#pragma once
#include "Runtime/File/FileSystemHandler.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);

    const basic_string& GetPrefix() const { return m_Prefix; }
    // The path without the prefix and the '/' characters after it.
    const char* GetAssetName(const char* path) const;

    KESTU_FILE_HANDLER_PATH_OVERRIDES
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;

    const char* GetName() const override { return "AssetCatalog"; }
    bool Lock(FileEntryData& entry, FileLockOperation operation) override { return true; }
    bool ExistsForWrite(FileEntryData& entry, uint32_t flag) override { return UnsupportedOperation(entry); }
    bool GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size) override
    {
        return UnsupportedOperation(entry);
    }

private:
    basic_string m_Prefix;
};
