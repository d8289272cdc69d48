// A path resolved to the handler that serves it, and the accessor that opens one file through it.
#pragma once
#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"

class FileEntryData
{
public:
    FileEntryData();
    explicit FileEntryData(const char* path);
    // Copies path and handlers, not the handle or the error, and binds the copy to the owner.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    // Empty path, no handlers.
    void Clear();
    // Releases the entry from its owner, keeps at most kMaxPathLength - 1 bytes of the path with
    // '\' turned into '/', and binds it to the handler that serves the new path.
    void SetPath(const char* path);
    const char* GetPath() const { return m_Path; }
    // The path given was longer than an entry holds and was cut: operations that change the file
    // system refuse such an entry, since the cut path may name a different file.
    bool IsPathTruncated() const { return m_PathTruncated; }

    FileSystemHandler* GetOwner() const { return m_Owner; }
    FileAccessorHandler* GetOperatingHandler() const { return m_OperatingHandler; }
    void SetHandlers(FileSystemHandler* owner, FileAccessorHandler* operating)
    {
        m_Owner = owner;
        m_OperatingHandler = operating;
    }
    void SetOperatingHandler(FileAccessorHandler* operating) { m_OperatingHandler = operating; }
    void* GetHandle() const { return m_Handle; }
    void SetHandle(void* handle) { m_Handle = handle; }
    int32_t GetLastError() const { return m_LastError; }
    void SetLastError(int32_t error) { m_LastError = error; }

    // Forwarders to the owner; false or 0 without one.
    bool Exists();
    bool IsDirectory();
    bool IsDirectoryAndExists();
    bool CreateAsDir();
    bool Delete(bool recursive);
    bool IsLocked();
    bool GetFileLocation(basic_string& physicalPath, uint64_t& offset, uint64_t& size);
    // Asks the operating handler.
    uint64_t GetLength();
    // The owner's lock; on success an accessor given here takes over the locked handle.
    bool Lock(FileLockOperation operation, class FileAccessor* accessor);

private:
    void CopyFrom(const FileEntryData& other);

    char m_Path[kMaxPathLength];
    FileSystemHandler* m_Owner;
    FileAccessorHandler* m_OperatingHandler;
    void* m_Handle;
    int32_t m_LastError;
    bool m_PathTruncated;
};

// Opens, reads, writes and closes one file through its entry.
class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Modes: 0 read, 1 write (create, truncate), 2 read and write, 3 append. The accessor counts
    // as open whatever the outcome, so Close releases what a failed open left behind.
    bool Open(const char* path, FilePermission mode, uint32_t flags);
    bool OpenEntry(const FileEntryData& entry, FilePermission mode, uint32_t flags);
    bool Read(uint64_t size, void* buffer, uint64_t* actual);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual);
    bool Write(uint64_t size, const void* data, uint64_t* written);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written);
    bool Seek(int64_t offset, FileOrigin origin);
    int64_t GetPosition();
    uint64_t GetFileLength();
    // True when never opened; else the operating handler's close.
    bool Close();

    bool IsOpen() const { return m_IsOpen; }
    FileEntryData& GetEntry() { return m_Entry; }
    const FileEntryData& GetEntry() const { return m_Entry; }

private:
    friend class FileEntryData;

    FileEntryData m_Entry;
    bool m_IsOpen;
};

// An entry with no path and no owner whose operating handler is a new adapter over an open
// IFile; the adapter serves one opening and is freed when the entry is closed.
class IFile;
FileEntryData CreateIFileAdapterEntry(MemLabelId label, IFile* file, bool ownsFile);
