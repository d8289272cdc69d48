// The local handler over the POSIX file calls. Interrupted calls are repeated; failures leave
// the mapped errno in the entry's last error.
#pragma once
#include "Runtime/File/LocalFileSystemHandler.h"

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t GetLength(FileEntryData& entry) override;

    bool HandlesPath(const char* path) const override { return true; }
    basic_string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override;
    const char* GetName() const override { return "Local"; }
    bool GetParentPath(const char* path, basic_string& parent) const override;
    const char* GetFileName(const char* path) const override;
    bool IsDirectory(FileEntryData& entry) override;
    bool IsFlagSet(FileEntryData& entry) override { return false; }
    bool IsSymLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime GetLastModificationDate(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool GetFlags(FileEntryData& entry, uint32_t& flags) override { return false; }
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return true; }
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDir(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool GetRealPath(FileEntryData& entry, FileEntryData& real) override;
    bool Lock(FileEntryData& entry, FileLockOperation operation) override;
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsForWrite(FileEntryData& entry, uint32_t flag) override;
    bool GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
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
