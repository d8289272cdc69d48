#include "Runtime/Serialize/FileCacher.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"

FileCacherRead::FileCacherRead(MemLabelId label, const char* path, uint64_t blockSize, bool readAhead)
    : m_Label(label)
    , m_BlockSize(blockSize != 0 ? blockSize : kDefaultBlockSize)
    , m_FileLength(0)
    , m_Path(PathToAbsolute(path != nullptr ? path : ""))
    , m_ReadAhead(readAhead)
{
    m_FileLength = GetFileLengthAtPath(m_Path.c_str());
    for (Slot& slot : m_Slots)
    {
        slot.memory = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(m_Label, size_t(m_BlockSize), 16));
        slot.command.fileName = m_Path;
        slot.command.buffer = slot.memory;
        slot.command.priority = 1;
        slot.command.userData = &slot.done;
    }
    m_DirectCommand.fileName = m_Path;
    m_DirectCommand.priority = 1;
}

FileCacherRead::~FileCacherRead()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        WaitForPending(i);
        KESTU_FREE(m_Label, m_Slots[i].memory);
    }
    AsyncReadForceCloseFile(m_Path.c_str());
}

void FileCacherRead::BackgroundReadDone(AsyncReadCommand* command, int32_t status)
{
    Semaphore* done = static_cast<Semaphore*>(command->userData);
    command->status.store(status, std::memory_order_release);
    done->Signal();
}

bool FileCacherRead::InProgress(int slot) const
{
    return m_Slots[slot].command.status.load(std::memory_order_acquire) == kAsyncReadInProgress;
}

void FileCacherRead::WaitForPending(int index)
{
    Slot& slot = m_Slots[index];
    if (!slot.pending)
        return;
    slot.done.WaitForSignal();
    slot.pending = false;
    slot.validSize = slot.command.status.load(std::memory_order_acquire) == kAsyncReadDone ? slot.requestedSize : 0;
}

bool FileCacherRead::RequestBlock(uint64_t block, int index, bool synchronous)
{
    if (block > m_FileLength / m_BlockSize)
        return false;
    const uint64_t start = block * m_BlockSize;
    if (start >= m_FileLength)
        return false;
    WaitForPending(index);

    Slot& slot = m_Slots[index];
    const uint64_t left = m_FileLength - start;
    slot.requestedSize = left < m_BlockSize ? left : m_BlockSize;
    slot.validSize = 0;
    slot.block = block;
    AsyncReadCommand& command = slot.command;
    command.size = slot.requestedSize;
    command.offset = start;
    command.callback = synchronous ? nullptr : &BackgroundReadDone;
    slot.pending = !synchronous;
    if (synchronous)
    {
        AsyncReadRequestSync(&command);
        // A failed read leaves nothing to read in the slot, never the bytes of an older block.
        const bool ok = command.status.load(std::memory_order_acquire) == kAsyncReadDone;
        slot.validSize = ok ? slot.requestedSize : 0;
        return ok;
    }
    AsyncReadRequest(&command);
    return true;
}

int FileCacherRead::FindOrRequestBlock(uint64_t block)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Slots[i].block == block)
            return i;
    }
    // The last slot whose read is not in flight, preferring one nobody holds locked.
    int chosen = -1;
    for (int i = kSlotCount - 1; i >= 0 && chosen < 0; --i)
    {
        if (!InProgress(i) && m_Slots[i].locked == 0)
            chosen = i;
    }
    for (int i = kSlotCount - 1; i >= 0 && chosen < 0; --i)
    {
        if (!InProgress(i))
            chosen = i;
    }
    if (chosen < 0)
        chosen = 0;
    WaitForPending(chosen);
    RequestBlock(block, chosen, true);
    return chosen;
}

void FileCacherRead::LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end)
{
    if (block >= (m_FileLength + m_BlockSize - 1) / m_BlockSize)
    {
        // Past the end of the file: nothing to read, and no slot gives up its block for it.
        *begin = *end = m_Slots[0].memory;
        return;
    }
    const int index = FindOrRequestBlock(block);
    WaitForPending(index);
    Slot& slot = m_Slots[index];
    ++slot.locked;
    *begin = slot.memory;
    *end = slot.memory + (slot.block == block ? slot.validSize : 0);

    if (m_ReadAhead && block != kNoBlock - 1)
    {
        const int other = 1 - index;
        if (!InProgress(other) && m_Slots[other].block != block + 1 && m_Slots[other].locked == 0)
            RequestBlock(block + 1, other, false);
    }
}

void FileCacherRead::UnlockCacheBlock(uint64_t block)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == block && slot.locked > 0)
        {
            --slot.locked;
            return;
        }
    }
}

bool FileCacherRead::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    if (position > m_FileLength || m_FileLength - position < size)
        ErrorString("m_FileSize - position < size");
    m_DirectCommand.buffer = destination;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    AsyncReadRequestSync(&m_DirectCommand);
    if (m_DirectCommand.status.load(std::memory_order_acquire) == kAsyncReadDone)
        return true;
    std::memset(destination, 0, size_t(size));
    return false;
}
