// FileCacherRead: the block cache over one file on disk. Two slots of one block each, filled
// through the asynchronous read manager with high priority (synchronously when a block is
// locked, in the background for the read-ahead of the next block). A block read that fails or
// comes back short leaves its slot empty, so readers report the file instead of using stale
// bytes.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/BasicString.h"

class FileCacherRead : public CacheReaderBase
{
public:
    static constexpr uint64_t kDefaultBlockSize = 7168;
    static constexpr uint64_t kLargeBlockSize = 1048576;

    // The path is made absolute; the file's length is taken once, now.
    FileCacherRead(MemLabelId label, const char* path, uint64_t blockSize, bool readAhead);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    // Reports "m_FileSize - position < size" for a range past the end and reads all the same;
    // whatever could not be read is zero and the answer is false.
    bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    // A block past the end of the file, or one whose read failed, is empty (begin == end).
    void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint64_t block) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const basic_string& GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileLength; }

private:
    static constexpr int kSlotCount = 2;
    static constexpr uint64_t kNoBlock = ~uint64_t(0);

    struct Slot
    {
        uint8_t* memory = nullptr;
        uint64_t block = kNoBlock;
        int locked = 0;
        // Bytes of the block really read; 0 while a read is in flight or after it failed.
        uint64_t validSize = 0;
        uint64_t requestedSize = 0;
        bool pending = false;
        AsyncReadCommand command;
        Semaphore done;
    };

    bool RequestBlock(uint64_t block, int slot, bool synchronous);
    int FindOrRequestBlock(uint64_t block);
    void WaitForPending(int slot);
    bool InProgress(int slot) const;
    static void BackgroundReadDone(AsyncReadCommand* command, int32_t status);

    MemLabelId m_Label;
    uint64_t m_BlockSize;
    uint64_t m_FileLength;
    basic_string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_DirectCommand;
};
