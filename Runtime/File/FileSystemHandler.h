// The handler interface of the file system: per-file operations (FileAccessorHandler) and the
// path operations (FileSystemHandler). Every path is served by one handler; the local handler
// serves whatever no mounted handler claims.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/NonCopyable.h"

class FileEntryData;

// Paths hold at most this many bytes including the terminator.
constexpr size_t kMaxPathLength = 1040;

// Last-error codes of an entry.
enum FileSystemError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAlreadyExists = 7,
    kFileErrorAccessDenied = 9,
    kFileErrorAcrossDevices = 10,
    kFileErrorOther = 14,
    kFileErrorNotSupported = 15,
};

// Open modes.
enum FilePermission : int32_t
{
    kFileRead = 0,
    kFileWrite = 1,      // create, truncate
    kFileReadWrite = 2,
    kFileAppend = 3,
};

// Seek origins.
enum FileOrigin : int32_t
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3,
};

// Lock operations (the values of flock).
enum FileLockOperation : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

// Enumeration filter bits; 0 lists everything.
enum FileEnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 0x02,
    kEnumerateSkipHiddenFolders = 0x04,
    kEnumerateSkipFiles = 0x08,
    kEnumerateSkipFolders = 0x10,
    kEnumerateSkipSystemNames = 0x20,    // ".name", "cvs" in any case, "name~"
    kEnumerateSkipTemporaryFiles = 0x40, // files ending ".tmp" in any case
    kEnumerateSizeOnly = 0x80,           // add file sizes to the total, list nothing
};

struct FileEnumerationRecord
{
    char path[kMaxPathLength];
    DateTime modificationDate;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

// Listed directory records. Records live in chunks of 32 that never move, so growing a long
// listing copies nothing.
class EnumerationResult
{
public:
    static constexpr size_t kChunkSize = 32;

    explicit EnumerationResult(MemLabelId label = MemLabelIdentifier::DynamicArray);
    ~EnumerationResult();
    EnumerationResult(const EnumerationResult&) = delete;
    EnumerationResult& operator=(const EnumerationResult&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const FileEnumerationRecord& operator[](size_t index) const { return m_Chunks[index / kChunkSize][index % kChunkSize]; }
    // A new zeroed record at the end.
    FileEnumerationRecord& push_back();
    void Reserve(size_t count);
    void clear();

private:
    dynamic_array<FileEnumerationRecord*> m_Chunks;
    size_t m_Size;
    MemLabelId m_Label;
};

// Two handler-specific words; zeros for handlers that keep none.
struct FileExtraInfo
{
    uint64_t first = 0;
    uint64_t second = 0;
};

// The operations on one open file. The entry's handle is the handler's own data.
class FileAccessorHandler : public NonCopyable
{
public:
    virtual ~FileAccessorHandler() {}

    virtual bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual);
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual);
    virtual bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written);
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* written);
    virtual bool Close(FileEntryData& entry);
    virtual bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin);
    virtual int64_t GetPosition(FileEntryData& entry);
    virtual bool SetLength(FileEntryData& entry, uint64_t length);
    virtual uint64_t GetLength(FileEntryData& entry);
};

// Path operations. Defaults answer false, 0 or an empty text; those documented as unsupported
// also set the entry's last error to 15.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool HandlesPath(const char* path) const = 0;
    virtual basic_string ToAbsolute(const char* path) const;
    virtual bool IsAbsolute(const char* path) const;
    // Makes this handler the entry's owner and operating handler.
    virtual void BindEntry(FileEntryData& entry);
    virtual void ReleaseEntry(FileEntryData& entry);
    virtual const char* GetName() const = 0;
    virtual bool GetParentPath(const char* path, basic_string& parent) const;
    virtual const char* GetFileName(const char* path) const;
    virtual bool IsDirectory(FileEntryData& entry);
    virtual bool IsFlagSet(FileEntryData& entry);
    virtual bool IsSymLink(FileEntryData& entry);
    virtual bool IsReadOnly(FileEntryData& entry);                     // unsupported
    virtual DateTime GetLastModificationDate(FileEntryData& entry);
    virtual bool IsLocked(FileEntryData& entry);
    virtual bool GetFlags(FileEntryData& entry, uint32_t& flags);
    virtual bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags);
    virtual bool CreateAsFile(FileEntryData& entry);
    virtual bool CreateAsDir(FileEntryData& entry);
    virtual bool Delete(FileEntryData& entry, bool recursive);
    virtual bool DeleteRecursive(FileEntryData& entry);                // Delete with recursive set
    virtual bool GetRealPath(FileEntryData& entry, FileEntryData& real);
    virtual bool Lock(FileEntryData& entry, FileLockOperation operation);
    virtual bool SetReadOnly(FileEntryData& entry, bool readOnly);     // unsupported
    virtual bool Copy(FileEntryData& from, FileEntryData& to);
    virtual bool Move(FileEntryData& from, FileEntryData& to);         // unsupported
    virtual FileExtraInfo GetExtraInfo(FileEntryData& entry);
    virtual bool ExistsForWrite(FileEntryData& entry, uint32_t flag);  // unsupported
    virtual bool GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size);
    virtual bool Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags);
    virtual bool Touch(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry);
    // Sets the last error to 15 and answers false.
    virtual bool UnsupportedOperation(FileEntryData& entry);
    virtual bool ResolvesRelativePaths(const char* path) const;
    virtual basic_string GetLocalPath(const char* path) const;
};

// The overrides of a handler that serves paths of its own, declared in its class: opening an
// entry, its length, which paths the handler serves and their absolute form, and whether an
// entry exists.
#define KESTU_FILE_HANDLER_PATH_OVERRIDES                                         \
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override; \
    uint64_t GetLength(FileEntryData& entry) override;                            \
    bool HandlesPath(const char* path) const override;                            \
    basic_string ToAbsolute(const char* path) const override;                     \
    bool IsAbsolute(const char* path) const override;                             \
    bool Exists(FileEntryData& entry) override;

// The further overrides of a handler that serves a whole tree of its own: path parts, the kind
// and attributes of an entry, creating, deleting, copying and moving entries, their location and
// listing.
#define KESTU_FILE_HANDLER_TREE_OVERRIDES                                                                                 \
    bool GetParentPath(const char* path, basic_string& parent) const override;                                            \
    const char* GetFileName(const char* path) const override;                                                             \
    bool IsDirectory(FileEntryData& entry) override;                                                                      \
    bool IsFlagSet(FileEntryData& entry) override;                                                                        \
    bool IsSymLink(FileEntryData& entry) override;                                                                        \
    DateTime GetLastModificationDate(FileEntryData& entry) override;                                                      \
    bool IsLocked(FileEntryData& entry) override;                                                                         \
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;                                          \
    bool CreateAsFile(FileEntryData& entry) override;                                                                     \
    bool CreateAsDir(FileEntryData& entry) override;                                                                      \
    bool Delete(FileEntryData& entry, bool recursive) override;                                                           \
    bool GetRealPath(FileEntryData& entry, FileEntryData& real) override;                                                 \
    bool Lock(FileEntryData& entry, FileLockOperation operation) override;                                                \
    bool Copy(FileEntryData& from, FileEntryData& to) override;                                                           \
    bool Move(FileEntryData& from, FileEntryData& to) override;                                                           \
    bool ExistsForWrite(FileEntryData& entry, uint32_t flag) override;                                                    \
    bool GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size) override;    \
    bool Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags) override; \
    bool Touch(FileEntryData& entry) override;

// Whether an enumeration filter drops a directory entry of that name and kind.
bool ShouldSkipEnumeratedEntry(const char* name, bool isDirectory, bool isHidden, uint32_t flags);
