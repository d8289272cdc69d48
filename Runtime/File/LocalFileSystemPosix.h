// The local handler over the POSIX file calls. Interrupted calls are repeated; failures leave
// the mapped errno in the entry's last error.
#pragma once
#include "Runtime/File/LocalFileSystemHandler.h"

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    KESTU_FILE_HANDLER_PATH_OVERRIDES
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;

    const char* GetName() const override { return "Local"; }
    KESTU_FILE_HANDLER_TREE_OVERRIDES
    bool IsReadOnly(FileEntryData& entry) override;
    bool GetFlags(FileEntryData& entry, uint32_t& flags) override { return false; }
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    bool ResolvesRelativePaths(const char* path) const override { return true; }
    basic_string GetLocalPath(const char* path) const override;

    basic_string GetApplicationFolder() override;
    basic_string GetContentsFolder() override;
    basic_string GetManagedFolder() override;
    basic_string GetDataFolder() override;
    basic_string GetPlayerFolder() override;
    basic_string GetCachesFolder() override;
    basic_string GetLibraryFolder() override;
    basic_string GetUserConfigFolder() override;
    basic_string GetExtraFolder() override;
    basic_string GetLastErrorText() override;
    int GetExtraValue() override { return 0; }
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) override;

    // The folder behind "~": HOME, else the user database entry of the current user.
    const basic_string& GetHomeFolder() const;

private:
    mutable basic_string m_HomeFolder;
    mutable bool m_HomeFolderKnown;
};

// The operating system's errno as an entry's last error.
int32_t FileErrorFromErrno(int error);
