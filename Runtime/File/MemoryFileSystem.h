// Files whose bytes live in memory: the shared byte stores (MemoryFileData), an open file over
// one store (MemoryFile), and the handler that keeps a tree of named memory files and folders
// under a root prefix (MemoryFileSystem; "mem:/" for the file system's own, which is not
// mounted, so no path is routed to it).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/IFile.h"
#include "Runtime/File/IFileForwardingHandler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/SharedObject.h"

// A reference-counted byte store; every operation runs under the store's own mutex, so open
// files on several threads may share one store. Bytes beyond the length read as zeros once the
// length grows over them again.
class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    explicit MemoryFileData(MemLabelId label) : ThreadSharedObject<MemoryFileData>(label) {}
    virtual ~MemoryFileData() {}

    // Takes the store's mutex and hands out one contiguous view of all the bytes (null when
    // empty); the mutex stays held until Unlock, which gets the same pointer back. Always true.
    virtual bool Lock(void*& view) = 0;
    virtual void Unlock(void* view) = 0;
    // Bytes copied: none from beyond the length.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    // Bytes written; the length grows to the end of the write.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t GetLength() = 0;
    // A new store (label File, one reference) with a copy of the bytes.
    virtual MemoryFileData* Clone() = 0;

protected:
    Mutex m_Mutex;
};

// One contiguous buffer, owned or borrowed from the caller. Borrowed memory never grows through
// writes: they are cut at its capacity.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With memory and size: the store holds those size bytes, borrowed unless takeOwnership (then
    // freed with label at the end). With a size only: empty, with exactly that capacity.
    SingleBlockMemoryFileData(MemLabelId label, void* memory, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool Lock(void*& view) override;
    void Unlock(void* view) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    // A capacity too small grows to the larger of the length and twice the capacity.
    void SetLength(uint64_t length) override;
    uint64_t GetLength() override;
    MemoryFileData* Clone() override;

    uint64_t GetCapacity() const { return m_Capacity; }
    bool OwnsMemory() const { return m_Owned; }

private:
    // Owned storage of exactly capacity bytes holding the current ones, zeros after them.
    void Reallocate(uint64_t capacity);

    uint8_t* m_Data;
    uint64_t m_Length;
    uint64_t m_Capacity;
    bool m_Owned;
};

// Fixed-size blocks, allocated (zero-filled) as they are first written.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;

    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize = kDefaultBlockSize);
    ~MultiBlocksMemoryFileData() override;

    // Up to one block long: the first block itself; longer: a temporary copy of everything.
    bool Lock(void*& view) override;
    void Unlock(void* view) override;
    // Blocks never written read as zeros.
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    // Blocks past the new length are freed and the rest of the last one is cleared.
    void SetLength(uint64_t length) override;
    uint64_t GetLength() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }

private:
    uint64_t ReadLocked(uint64_t position, uint64_t size, void* destination);
    void ResizeTable(size_t count);

    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
};

// An open file over one store, with a position and an open mode (0 read, 1 write, 2 read and
// write, 3 append).
class MemoryFile : public IFile
{
public:
    // Holds one reference to data (adding it); without data it makes a new block store.
    MemoryFile(MemLabelId label, MemoryFileData* data, FilePermission mode);
    ~MemoryFile() override;

    bool IsValid() const { return m_Data != nullptr; }
    MemoryFileData* GetData() const { return m_Data; }

    // Opening an adapter entry over the file succeeds while it is valid.
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override;
    bool Read(uint64_t size, void* buffer, uint64_t* actual) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(uint64_t size, const void* data, uint64_t* written) override;
    // From the end, the offset counts back from the length.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetLength() override;

private:
    MemoryFileData* m_Data;
    FilePermission m_Mode;
    uint64_t m_Position;
};

// Opens accessor for reading over a store through an adapter entry (the memory file and the
// adapter are made with label and freed when the accessor closes). The bytes form borrows bytes
// that the caller keeps alive while the accessor is open.
class FileAccessor;
bool OpenMemoryFileForReading(FileAccessor& accessor, MemoryFileData* data, MemLabelId label);
bool OpenMemoryFileForReading(FileAccessor& accessor, const void* bytes, size_t size, MemLabelId label);

struct MemoryFileNode;

class MemoryFileSystem : public IFileForwardingHandler<FileSystemHandler>
{
public:
    MemoryFileSystem(MemLabelId label, const char* root);
    ~MemoryFileSystem() override;

    const basic_string& GetRoot() const { return m_Root; }
    // The entry key of a path: behind the root (or any leading '/'), less one trailing '/', in
    // small letters.
    basic_string MakeKey(const char* path) const;

    KESTU_FILE_HANDLER_PATH_OVERRIDES
    bool Close(FileEntryData& entry) override;

    const char* GetName() const override { return "Memory"; }
    // IsFlagSet: the entry's attributes hold 4. SetFlags: attributes lose the mask's bits and gain
    // the flags' bits. Copy: the target shares the source's bytes until it is first opened for
    // writing.
    KESTU_FILE_HANDLER_TREE_OVERRIDES
    bool DeleteRecursive(FileEntryData& entry) override;

private:
    size_t LowerBound(const basic_string& key) const;
    MemoryFileNode* Find(const basic_string& key) const;
    // The entry of path, made when missing (a file with a new block store unless asFolder).
    MemoryFileNode* FindOrCreate(const char* path, bool asFolder);
    void Remove(size_t index);
    void CollectBelow(const basic_string& key, bool recursive, dynamic_array<size_t>& indices) const;

    dynamic_array<MemoryFileNode*> m_Entries; // by key, byte-wise
    mutable Mutex m_Mutex;
    basic_string m_Root; // without one trailing '/'
};
