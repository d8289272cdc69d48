// One open archive: its header, block list and directory (any form of the archive format), and
// reads of byte ranges of its uncompressed stream. Stored blocks are read straight from the
// file; compressed blocks are decoded into a small cache of decoded blocks that any number of
// threads share, or straight into the caller's buffer when a read covers a whole block.
//
// Every file opened inside the archive holds a reference and one use of the archive's file;
// with close-when-idle set the file is closed and the cache freed when the last use ends.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SharedObject.h"

class IDecompressor;
class MultiBlocksMemoryFileData;

class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    // Sequential blocks are decoded in windows of this size, from input chunks of at most this size.
    static constexpr uint32_t kWindowSize = 65536;
    // Decoded bytes that idle cache entries may keep by default; the oldest idle entries are
    // freed beyond it.
    static constexpr uint64_t kDefaultCacheByteCap = 64ull << 20;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    explicit ArchiveStorageReader(MemLabelId label);
    virtual ~ArchiveStorageReader();

    // Reads the archive that begins at file position archiveOffset of the entry's file. 0 opened
    // (the file is left open once: balance with CloseArchiveFile), 1 read failure or damaged
    // data, -1 not opened (no file, or not a supported archive; logged when report is set).
    int Open(const FileEntryData& entry, uint64_t archiveOffset, bool closeWhenIdle, bool report);

    // Counted use of the archive's file. A failed opening ("Unable to open archive file: %s"
    // when report is set) counts nothing, and the next use tries again.
    bool OpenArchiveFile(bool report);
    void CloseArchiveFile();

    // Copies up to size bytes of the uncompressed stream from position; bytesRead may be fewer at
    // a short block. False when no block holds position or a block cannot be read.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);

    // The file range that holds a node's bytes, when they lie in blocks stored as they are.
    bool GetNodeFileLocation(const ArchiveNode& node, basic_string& path, uint64_t& offset, uint64_t& size);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const dynamic_array<ArchiveBlock>& GetBlocks() const { return m_Blocks; }
    // A "KestuWeb" archive's directory is inside its stream: empty until the stream has been read
    // from position 0 and IsDirectoryComplete says so; it does not change afterwards.
    const ArchiveDirectory& GetDirectory() const { return m_Directory; }
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(std::memory_order_acquire); }
    uint64_t GetStreamLength() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    const char* GetArchivePath() const { return m_FileEntry.GetPath(); }

    const basic_string& GetMountPoint() const { return m_MountPoint; }
    void SetMountPoint(const char* mountPoint) { m_MountPoint.assign(mountPoint ? mountPoint : ""); }
    const basic_string& GetFolder() const { return m_Folder; }
    void SetFolder(const basic_string& folder) { m_Folder.assign(folder.c_str(), folder.size()); }

    void SetCacheByteCap(uint64_t bytes) { m_CacheByteCap.store(bytes, std::memory_order_relaxed); }

    bool IsArchiveFileOpen();
    size_t GetCacheEntryCount();
    bool IsBlockCached(uint32_t index);

private:
    struct CachedBlock;

    bool FindBlock(uint64_t position, uint32_t& index) const;
    bool ReadBlock(uint32_t index, uint8_t* buffer, uint64_t& bytesRead);
    bool ReadBlockPart(uint32_t index, uint64_t offset, uint64_t size, uint8_t* buffer, uint64_t& bytesRead);
    bool ReadRaw(uint64_t position, uint64_t size, uint8_t* buffer, uint64_t& bytesRead);
    bool ReadFileAt(uint64_t position, uint64_t size, uint8_t* buffer, uint64_t& bytesRead);

    CachedBlock* FindCachedBlock(uint32_t index, uint64_t offset);
    CachedBlock* AcquireCachedBlock(uint32_t index, int& status);
    void ReleaseCachedBlock(CachedBlock* entry);
    void ResetCachedBlock(CachedBlock& entry, uint32_t index, bool stamp);
    int DecodeWholeBlock(CachedBlock& entry);
    int DecodeWindow(CachedBlock& entry, uint64_t mostBytes);
    void EndStream(CachedBlock& entry);
    void FreeIdleCacheEntries(uint64_t keepBytes);
    void WaitWhileBusy(CachedBlock& entry);

    IDecompressor* GetDecompressor(uint32_t compressionType);
    int CheckBlocks(const dynamic_array<ArchiveBlock>& blocks, uint64_t dataStart, uint64_t fileLength) const;
    void CollectWebDirectory(uint64_t position, const uint8_t* bytes, uint64_t count);

    ArchiveHeader m_Header;
    uint8_t m_DataHash[16];
    dynamic_array<ArchiveBlock> m_Blocks;
    ArchiveDirectory m_Directory;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    MultiBlocksMemoryFileData* m_StreamBuffer;
    std::atomic<bool> m_DirectoryComplete;
    FileEntryData m_FileEntry;
    FileAccessor m_Accessor;
    bool m_FileOpen;
    bool m_CloseWhenIdle;
    uint64_t m_DataStart;
    int32_t m_OpenCount;
    Mutex m_FileMutex;
    basic_string m_MountPoint;
    basic_string m_Folder;
    bool m_WebStreamGap;
    dynamic_array<CachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    uint32_t m_UseCounter;
    std::atomic<uint64_t> m_CacheByteCap;
    std::atomic<IDecompressor*> m_Decompressors[5];
    MemLabelId m_Label;
};
