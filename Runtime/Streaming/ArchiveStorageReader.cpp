#include "Runtime/Streaming/ArchiveStorageReader.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Threads/ProcessorPause.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/VersionNumber.h"

// One decoded block, or one window of a block decoded from its start.
struct ArchiveStorageReader::CachedBlock
{
    explicit CachedBlock(MemLabelId label)
        : output(label)
        , input(label)
    {
    }

    uint32_t blockIndex = kNoBlock;
    uint64_t windowStart = 0; // block-relative offset of output[0]
    dynamic_array<uint8_t> output;
    std::atomic<int32_t> users{0};
    // Held by the thread that decodes into the entry and, for sequential blocks, by the one
    // thread that uses it.
    std::atomic<int32_t> busy{0};
    uint32_t stamp = 0;
    void* streamState = nullptr;
    dynamic_array<uint8_t> input; // compressed bytes read and not yet all handed over
    uint32_t inputPosition = 0;
    uint32_t inputTotal = 0; // compressed bytes of the block read so far

    bool TryTakeBusy()
    {
        int32_t expected = 0;
        return busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }
    void GiveBusyBack() { busy.store(0, std::memory_order_release); }
    uint64_t HeldBytes() const { return output.capacity() + input.capacity(); }
};

namespace
{
bool IsStoredAsIs(const ArchiveBlock& block)
{
    return block.GetCompressionType() == uint32_t(kCompressionNone) ||
        (!block.IsSequential() && block.compressedSize == block.uncompressedSize);
}

// Stored as is with every stream byte in the file, one for one.
bool HoldsStreamBytes(const ArchiveBlock& block)
{
    return IsStoredAsIs(block) && block.compressedSize == block.uncompressedSize;
}
} // namespace

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject<ArchiveStorageReader>(label)
    , m_Blocks(label)
    , m_Directory(label)
    , m_UncompressedOffsets(MemLabelIdentifier::DynamicArray)
    , m_CompressedOffsets(MemLabelIdentifier::DynamicArray)
    , m_StreamBuffer(nullptr)
    , m_DirectoryComplete(false)
    , m_FileOpen(false)
    , m_CloseWhenIdle(true)
    , m_DataStart(0)
    , m_OpenCount(0)
    , m_MountPoint(MemLabelIdentifier::String)
    , m_Folder(MemLabelIdentifier::String)
    , m_WebStreamGap(false)
    , m_Cache(label)
    , m_UseCounter(0)
    , m_CacheByteCap(kDefaultCacheByteCap)
    , m_Label(label)
{
    m_Header.signature.assign(kArchiveSignatureFS);
    m_Header.signatureLength = uint32_t(m_Header.signature.size());
    m_Header.formatVersion = kArchiveMaxFormatVersion;
    m_Header.engineVersion.assign("5.x.x");
    m_Header.engineRevision.assign(GetEngineVersion());
    std::memset(m_DataHash, 0, sizeof(m_DataHash));
    for (std::atomic<IDecompressor*>& decompressor : m_Decompressors)
        decompressor.store(nullptr, std::memory_order_relaxed);
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_StreamBuffer != nullptr)
        m_StreamBuffer->Release();
    for (CachedBlock* entry : m_Cache)
    {
        EndStream(*entry);
        KESTU_DELETE(entry, m_Label);
    }
    m_Cache.clear();
    for (std::atomic<IDecompressor*>& decompressor : m_Decompressors)
    {
        if (IDecompressor* owned = decompressor.exchange(nullptr))
            KESTU_DELETE(owned, m_Label);
    }
    if (m_FileOpen)
        m_Accessor.Close();
}

// ---- opening ----

int ArchiveStorageReader::Open(const FileEntryData& entry, uint64_t archiveOffset, bool closeWhenIdle, bool report)
{
    m_FileEntry = entry;
    m_CloseWhenIdle = closeWhenIdle;
    if (!OpenArchiveFile(report))
        return -1;

    ArchiveDescription description;
    int result;
    {
        MutexLockScope lock(m_FileMutex);
        result = ReadArchiveDescription(m_Accessor, archiveOffset, description);
        if (result == 0)
            result = CheckBlocks(description.blocksInfo.blocks, description.dataStart, m_Accessor.GetFileLength());
    }
    if (result != 0)
    {
        if (result == -1 && report)
            ErrorStringMsg("Unable to read header from archive file: %s", m_FileEntry.GetPath());
        CloseArchiveFile();
        return result;
    }

    m_Header = description.header;
    std::memcpy(m_DataHash, description.blocksInfo.hash, sizeof(m_DataHash));
    m_Blocks = description.blocksInfo.blocks;
    m_Directory = description.directory;
    m_DataStart = description.dataStart;
    m_WebStreamGap = description.webStreamGap;
    m_DirectoryComplete.store(description.directoryComplete, std::memory_order_release);
    ComputeArchiveBlockOffsets(m_Blocks, m_UncompressedOffsets, m_CompressedOffsets);
    return 0;
}

// Block sizes decide allocations later: each must fit in the file, and a block decoded whole
// must fit the engine's limit and what its stored bytes can decode to.
int ArchiveStorageReader::CheckBlocks(const dynamic_array<ArchiveBlock>& blocks, uint64_t dataStart, uint64_t fileLength) const
{
    const uint64_t available = fileLength > dataStart ? fileLength - dataStart : 0;
    for (const ArchiveBlock& block : blocks)
    {
        if (block.compressedSize > available)
            return 1;
        if (IsStoredAsIs(block))
            continue;
        // Sequential blocks are decoded in windows, but the decoder's history grows with them.
        if (!block.IsSequential() && block.uncompressedSize > kArchiveMaxBlockSize)
            return -1;
        if (block.uncompressedSize > MaxArchiveDecodedSize(int32_t(block.GetCompressionType()), block.compressedSize))
            return 1;
    }
    return 0;
}

bool ArchiveStorageReader::OpenArchiveFile(bool report)
{
    MutexLockScope lock(m_FileMutex);
    if (!m_FileOpen)
    {
        if (!m_Accessor.OpenEntry(m_FileEntry, kFileRead, 0))
        {
            // Releases whatever the failed opening left behind; nothing is counted.
            m_Accessor.Close();
            if (report)
                ErrorStringMsg("Unable to open archive file: %s", m_FileEntry.GetPath());
            return false;
        }
        m_FileOpen = true;
    }
    ++m_OpenCount;
    return true;
}

void ArchiveStorageReader::CloseArchiveFile()
{
    if (!m_CloseWhenIdle)
        return;
    {
        MutexLockScope lock(m_FileMutex);
        if (m_OpenCount == 0 || --m_OpenCount > 0)
            return;
        if (m_FileOpen)
            m_Accessor.Close();
        m_FileOpen = false;
    }
    // No file of the archive is open: the cache goes too (entries a new user took meanwhile stay).
    FreeIdleCacheEntries(0);
}

bool ArchiveStorageReader::IsArchiveFileOpen()
{
    MutexLockScope lock(m_FileMutex);
    return m_FileOpen;
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    MutexLockScope lock(m_CacheMutex);
    return m_Cache.size();
}

bool ArchiveStorageReader::IsBlockCached(uint32_t index)
{
    MutexLockScope lock(m_CacheMutex);
    return std::any_of(m_Cache.begin(), m_Cache.end(), [index](const CachedBlock* entry) { return entry->blockIndex == index; });
}

IDecompressor* ArchiveStorageReader::GetDecompressor(uint32_t compressionType)
{
    if (compressionType >= sizeof(m_Decompressors) / sizeof(m_Decompressors[0]))
    {
        // Reported by the factory; nothing to keep.
        CreateDecompressor(int32_t(compressionType), m_Label);
        return nullptr;
    }
    std::atomic<IDecompressor*>& slot = m_Decompressors[compressionType];
    IDecompressor* decompressor = slot.load(std::memory_order_acquire);
    if (decompressor != nullptr)
        return decompressor;
    decompressor = CreateDecompressor(int32_t(compressionType), m_Label);
    if (decompressor == nullptr)
        return nullptr;
    IDecompressor* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, decompressor, std::memory_order_acq_rel))
    {
        // Another thread made one first: use that one.
        KESTU_DELETE(decompressor, m_Label);
        decompressor = expected;
    }
    return decompressor;
}

// ---- reading ----

bool ArchiveStorageReader::FindBlock(uint64_t position, uint32_t& index) const
{
    if (m_UncompressedOffsets.size() < 2 || position >= m_UncompressedOffsets.back())
        return false;
    // The first block start greater than position; the block before it holds position.
    const uint64_t* found = std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), position);
    index = uint32_t(found - m_UncompressedOffsets.begin() - 1);
    return index < m_Blocks.size();
}

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    uint32_t index = 0;
    if (!FindBlock(position, index))
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    for (; index < m_Blocks.size() && copied < size; ++index)
    {
        const uint64_t blockSize = m_Blocks[index].uncompressedSize;
        const uint64_t inBlock = copied == 0 ? position - m_UncompressedOffsets[index] : 0;
        uint64_t part = std::min(blockSize - inBlock, size - copied);
        uint64_t got = 0;
        if (HoldsStreamBytes(m_Blocks[index]))
        {
            // Blocks whose file bytes are their stream bytes lie back to back in the file: a run
            // of them is one read.
            uint32_t last = index;
            uint64_t available = blockSize - inBlock;
            while (available < size - copied && last + 1 < m_Blocks.size() && HoldsStreamBytes(m_Blocks[last + 1]))
                available += m_Blocks[++last].uncompressedSize;
            part = std::min(available, size - copied);
            if (!ReadRaw(m_CompressedOffsets[index] + inBlock, part, out + copied, got))
                return false;
            index = last;
            copied += got;
            if (got < part)
                break;
            continue;
        }
        const bool ok = inBlock == 0 && part == blockSize ? ReadBlock(index, out + copied, got)
                                                          : ReadBlockPart(index, inBlock, part, out + copied, got);
        if (!ok)
            return false;
        copied += got;
        if (got < part)
            break;
    }
    if (copied > 0 && !IsDirectoryComplete())
        CollectWebDirectory(position, out, copied);
    if (bytesRead != nullptr)
        *bytesRead = copied;
    return true;
}

bool ArchiveStorageReader::ReadFileAt(uint64_t position, uint64_t size, uint8_t* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    MutexLockScope lock(m_FileMutex);
    return m_FileOpen && m_Accessor.ReadAt(m_DataStart + position, size, buffer, &bytesRead);
}

bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, uint8_t* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (size == 0)
        return true;
    // A "KestuWeb" stream keeps 8 bytes between its 5 property bytes and its data.
    constexpr uint64_t kPropertiesEnd = 5, kGap = 8;
    if (!m_WebStreamGap || position >= kPropertiesEnd)
        return ReadFileAt(m_WebStreamGap ? position + kGap : position, size, buffer, bytesRead);
    const uint64_t first = std::min(size, kPropertiesEnd - position);
    uint64_t firstRead = 0, secondRead = 0;
    if (!ReadFileAt(position, first, buffer, firstRead))
        return false;
    bytesRead = firstRead;
    if (firstRead < first || first == size)
        return true;
    if (!ReadFileAt(kPropertiesEnd + kGap, size - first, buffer + first, secondRead))
        return false;
    bytesRead += secondRead;
    return true;
}

bool ArchiveStorageReader::ReadBlock(uint32_t index, uint8_t* buffer, uint64_t& bytesRead)
{
    const ArchiveBlock& block = m_Blocks[index];
    if (block.GetCompressionType() == uint32_t(kCompressionNone))
        return ReadRaw(m_CompressedOffsets[index], block.uncompressedSize, buffer, bytesRead);

    // Decoded straight into the caller's buffer, without the cache.
    CachedBlock entry(MemLabelIdentifier::TempAlloc);
    entry.output.assign_external(buffer, buffer + block.uncompressedSize);
    ResetCachedBlock(entry, index, false);
    const int result = block.IsSequential() ? DecodeWindow(entry, block.uncompressedSize) : DecodeWholeBlock(entry);
    bytesRead = result == 0 ? block.uncompressedSize : 0;
    EndStream(entry);
    return result >= 0;
}

bool ArchiveStorageReader::ReadBlockPart(uint32_t index, uint64_t offset, uint64_t size, uint8_t* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    const ArchiveBlock& block = m_Blocks[index];
    if (block.GetCompressionType() == uint32_t(kCompressionNone))
        return ReadRaw(m_CompressedOffsets[index] + offset, size, buffer, bytesRead);

    int status = 0;
    CachedBlock* entry = FindCachedBlock(index, offset);
    if (entry == nullptr)
    {
        entry = AcquireCachedBlock(index, status);
        if (entry == nullptr)
            return status >= 0;
    }
    uint64_t copied = 0;
    while (copied < size)
    {
        const uint64_t wanted = offset + copied;
        const uint64_t windowEnd = entry->windowStart + entry->output.size();
        if (wanted < entry->windowStart || wanted >= windowEnd)
        {
            // Only a block decoded window by window has more to give.
            if (!block.IsSequential())
                break;
            status = DecodeWindow(*entry, kWindowSize);
            if (status < 0 || entry->output.empty())
                break;
            continue;
        }
        const uint64_t count = std::min(windowEnd - wanted, size - copied);
        std::memcpy(buffer + copied, entry->output.data() + (wanted - entry->windowStart), size_t(count));
        copied += count;
    }
    ReleaseCachedBlock(entry);
    bytesRead = copied;
    return status >= 0;
}

// ---- the cache ----

void ArchiveStorageReader::WaitWhileBusy(CachedBlock& entry)
{
    // Decoding a block takes from microseconds (LZ4) to milliseconds (LZMA): spin a little before
    // falling back to sleeping.
    for (int spin = 0; entry.busy.load(std::memory_order_acquire) != 0; ++spin)
    {
        if (spin < 256)
            ProcessorPause();
        else if (spin < 1024)
            Thread::YieldProcessor();
        else
            Thread::Sleep(0.001);
    }
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t index, uint64_t offset)
{
    const bool sequential = m_Blocks[index].IsSequential();
    MutexLockScope lock(m_CacheMutex);
    for (CachedBlock* entry : m_Cache)
    {
        if (entry->blockIndex != index)
            continue;
        if (!sequential)
        {
            // Another thread may still be decoding it: wait without the mutex; the user keeps
            // the entry from being reused or freed meanwhile.
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            m_CacheMutex.Unlock();
            WaitWhileBusy(*entry);
            m_CacheMutex.Lock();
            if (entry->blockIndex != index)
            {
                // The decoding failed and gave the entry up.
                entry->users.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
            entry->stamp = m_UseCounter++;
            return entry;
        }
        if (!entry->TryTakeBusy())
            continue;
        if (entry->windowStart <= offset && offset <= entry->windowStart + entry->output.size())
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            entry->stamp = m_UseCounter++;
            return entry;
        }
        entry->GiveBusyBack();
    }
    return nullptr;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t index, int& status)
{
    const bool sequential = m_Blocks[index].IsSequential();
    CachedBlock* entry = nullptr;
    {
        MutexLockScope lock(m_CacheMutex);
        for (CachedBlock* candidate : m_Cache)
        {
            if (candidate->users.load(std::memory_order_acquire) != 0 || !candidate->TryTakeBusy())
                continue;
            if (entry == nullptr || candidate->stamp < entry->stamp)
            {
                if (entry != nullptr)
                    entry->GiveBusyBack();
                entry = candidate;
            }
            else
            {
                candidate->GiveBusyBack();
            }
        }
        if (entry == nullptr)
        {
            entry = KESTU_NEW(CachedBlock, m_Label, m_Label);
            entry->busy.store(1, std::memory_order_release);
            m_Cache.push_back(entry);
        }
        ResetCachedBlock(*entry, index, true);
        entry->users.store(1, std::memory_order_release);
    }

    status = sequential ? DecodeWindow(*entry, kWindowSize) : DecodeWholeBlock(*entry);
    if (status < 0 || (status == 1 && !sequential))
    {
        MutexLockScope lock(m_CacheMutex);
        ResetCachedBlock(*entry, kNoBlock, true);
        entry->users.fetch_sub(1, std::memory_order_acq_rel);
        entry->GiveBusyBack();
        return nullptr;
    }
    // A whole block is ready for every thread; a sequential entry stays with this one.
    if (!sequential)
        entry->GiveBusyBack();
    return entry;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock* entry)
{
    const bool sequential = m_Blocks[entry->blockIndex].IsSequential();
    entry->users.fetch_sub(1, std::memory_order_acq_rel);
    if (sequential)
        entry->GiveBusyBack();
    FreeIdleCacheEntries(std::max<uint64_t>(m_CacheByteCap.load(std::memory_order_relaxed), 1));
}

// Frees idle entries, oldest first, until the idle ones hold no more than keepBytes.
void ArchiveStorageReader::FreeIdleCacheEntries(uint64_t keepBytes)
{
    MutexLockScope lock(m_CacheMutex);
    // Entries without users and busy flag change only under the cache mutex: they can be
    // measured before any is taken.
    uint64_t idleBytes = 0;
    for (const CachedBlock* entry : m_Cache)
    {
        if (entry->users.load(std::memory_order_acquire) == 0 && entry->busy.load(std::memory_order_acquire) == 0)
            idleBytes += entry->HeldBytes();
    }
    if (idleBytes <= keepBytes && keepBytes != 0)
        return;
    dynamic_array<CachedBlock*> idle(MemLabelIdentifier::TempAlloc);
    idleBytes = 0;
    for (CachedBlock* entry : m_Cache)
    {
        if (entry->users.load(std::memory_order_acquire) != 0 || !entry->TryTakeBusy())
            continue;
        idle.push_back(entry);
        idleBytes += entry->HeldBytes();
    }
    std::sort(idle.begin(), idle.end(), [](const CachedBlock* a, const CachedBlock* b) { return a->stamp < b->stamp; });
    for (CachedBlock* entry : idle)
    {
        if (idleBytes > keepBytes || keepBytes == 0)
        {
            idleBytes -= entry->HeldBytes();
            m_Cache.erase(std::find(m_Cache.begin(), m_Cache.end(), entry));
            EndStream(*entry);
            KESTU_DELETE(entry, m_Label);
        }
        else
        {
            entry->GiveBusyBack();
        }
    }
}

void ArchiveStorageReader::EndStream(CachedBlock& entry)
{
    if (entry.streamState == nullptr)
        return;
    // A stream is only ever started for a sequential block of a code that has a decompressor.
    if (IDecompressor* decompressor = GetDecompressor(m_Blocks[entry.blockIndex].GetCompressionType()))
        decompressor->EndStreaming(entry.streamState);
    entry.streamState = nullptr;
}

void ArchiveStorageReader::ResetCachedBlock(CachedBlock& entry, uint32_t index, bool stamp)
{
    const ArchiveBlock* next = index != kNoBlock ? &m_Blocks[index] : nullptr;
    if (entry.streamState != nullptr)
    {
        // A stream of the same kind is started again in place.
        const ArchiveBlock& previous = m_Blocks[entry.blockIndex];
        if (next == nullptr || !next->IsSequential() || next->GetCompressionType() != previous.GetCompressionType())
            EndStream(entry);
    }
    entry.blockIndex = index;
    entry.windowStart = 0;
    entry.output.resize_uninitialized(0);
    if (next != nullptr && next->IsSequential() && next->GetCompressionType() != uint32_t(kCompressionNone))
    {
        if (IDecompressor* decompressor = GetDecompressor(next->GetCompressionType()))
        {
            if (!decompressor->StartStreaming(entry.streamState, next->uncompressedSize))
                EndStream(entry);
        }
    }
    entry.input.resize_uninitialized(0);
    entry.inputPosition = 0;
    entry.inputTotal = 0;
    if (stamp)
        entry.stamp = m_UseCounter++;
}

// The decoders serve compressed blocks only: blocks of type 0 are read from the file directly.
int ArchiveStorageReader::DecodeWholeBlock(CachedBlock& entry)
{
    const ArchiveBlock& block = m_Blocks[entry.blockIndex];
    IDecompressor* decompressor = GetDecompressor(block.GetCompressionType());
    if (decompressor == nullptr)
        return -1;
    entry.windowStart = 0;
    entry.output.resize_uninitialized(block.uncompressedSize, true);
    entry.input.resize_uninitialized(block.compressedSize, true);
    uint64_t got = 0;
    if (!ReadRaw(m_CompressedOffsets[entry.blockIndex], block.compressedSize, entry.input.data(), got))
        return -2;
    if (got < block.compressedSize)
    {
        entry.output.resize_uninitialized(0);
        return 1;
    }
    size_t sourceSize = block.compressedSize;
    size_t produced = block.uncompressedSize;
    const bool decoded = decompressor->DecompressMemory(entry.input.data(), sourceSize, entry.output.data(), produced);
    // The compressed bytes are no longer needed once the block is decoded.
    entry.input.free_storage();
    if (!decoded || produced != block.uncompressedSize)
    {
        entry.output.resize_uninitialized(0);
        return -1;
    }
    return 0;
}

int ArchiveStorageReader::DecodeWindow(CachedBlock& entry, uint64_t mostBytes)
{
    const ArchiveBlock& block = m_Blocks[entry.blockIndex];
    IDecompressor* decompressor = GetDecompressor(block.GetCompressionType());
    if (decompressor == nullptr)
        return -1;
    const uint64_t compressedOffset = m_CompressedOffsets[entry.blockIndex];

    const uint64_t start = entry.windowStart + entry.output.size();
    const uint64_t length = std::min<uint64_t>(mostBytes, block.uncompressedSize - std::min<uint64_t>(start, block.uncompressedSize));
    entry.windowStart = start;
    entry.output.resize_uninitialized(size_t(length));
    if (length == 0)
        return 0;

    uint64_t produced = 0;
    int result = 0;
    while (produced < length)
    {
        if (entry.inputPosition == entry.input.size() && entry.inputTotal < block.compressedSize)
        {
            const uint64_t chunk = std::min<uint64_t>(kWindowSize, block.compressedSize - entry.inputTotal);
            entry.input.resize_uninitialized(size_t(chunk));
            uint64_t got = 0;
            if (!ReadRaw(compressedOffset + entry.inputTotal, chunk, entry.input.data(), got))
            {
                entry.output.resize_uninitialized(size_t(produced));
                return -2;
            }
            entry.input.resize_uninitialized(size_t(got));
            entry.inputTotal += uint32_t(got);
            entry.inputPosition = 0;
        }
        const uint64_t available = entry.input.size() - entry.inputPosition;
        // No input follows for this block, and this window ends it: the decoder may finish.
        const bool last = entry.inputTotal == block.compressedSize && start + length == block.uncompressedSize;
        if (available == 0 && !last)
        {
            result = 1;
            break;
        }
        const uint8_t* source = entry.input.data() + entry.inputPosition;
        size_t consumed = size_t(available);
        size_t made = size_t(length - produced);
        if (!decompressor->DecompressStreaming(entry.streamState, source, consumed, entry.output.data() + produced, made, last))
        {
            entry.output.resize_uninitialized(size_t(produced));
            return -1;
        }
        if (consumed == 0 && made == 0)
        {
            result = 1;
            break;
        }
        entry.inputPosition += uint32_t(consumed);
        produced += made;
    }
    entry.output.resize_uninitialized(size_t(produced));
    return produced == length ? 0 : result;
}

// ---- directory of a "KestuWeb" stream ----

void ArchiveStorageReader::CollectWebDirectory(uint64_t position, const uint8_t* bytes, uint64_t count)
{
    // Reads may come from several threads: the collection runs under the file mutex.
    MutexLockScope lock(m_FileMutex);
    if (IsDirectoryComplete())
        return;
    ArchiveDirectory directory(m_Label);
    int result = 1;
    if (position == 0 && m_StreamBuffer == nullptr)
    {
        FileAccessor accessor;
        if (OpenMemoryFileForReading(accessor, bytes, size_t(count), MemLabelIdentifier::TempAlloc))
            result = ReadLegacyArchiveDirectory(accessor, directory);
        accessor.Close();
    }
    if (result == 1)
    {
        if (m_StreamBuffer == nullptr)
            m_StreamBuffer = KESTU_NEW(MultiBlocksMemoryFileData, m_Label, m_Label, 8192);
        const uint64_t collected = m_StreamBuffer->GetLength();
        if (position != collected)
            return; // bytes already collected, or a gap before them
        m_StreamBuffer->Write(collected, count, bytes);
        FileAccessor accessor;
        if (OpenMemoryFileForReading(accessor, m_StreamBuffer, m_Label))
            result = ReadLegacyArchiveDirectory(accessor, directory);
        accessor.Close();
        // A directory cut short waits for more of the stream, up to the size of an information area.
        if (result == 1 && m_StreamBuffer->GetLength() <= kArchiveMaxInfoSize)
            return;
    }
    if (m_StreamBuffer != nullptr)
    {
        m_StreamBuffer->Release();
        m_StreamBuffer = nullptr;
    }
    // A directory that cannot be read leaves the archive without one.
    if (result == 0)
        m_Directory = directory;
    m_DirectoryComplete.store(true, std::memory_order_release);
}

// ---- physical location ----

bool ArchiveStorageReader::GetNodeFileLocation(const ArchiveNode& node, basic_string& path, uint64_t& offset, uint64_t& size)
{
    basic_string filePath;
    uint64_t fileOffset = 0, fileSize = 0;
    if (!m_FileEntry.GetFileLocation(filePath, fileOffset, fileSize))
        return false;
    if (node.size > UINT64_MAX - node.offset)
        return false;
    uint32_t first = 0, last = 0;
    if (!FindBlock(node.offset, first) || !FindBlock(node.offset + (node.size != 0 ? node.size - 1 : 0), last))
        return false;
    for (uint32_t index = first; index <= last; ++index)
    {
        if (!IsStoredAsIs(m_Blocks[index]))
            return false;
    }
    path = filePath;
    offset = fileOffset + m_DataStart + node.offset + m_CompressedOffsets[first] - m_UncompressedOffsets[first];
    size = node.size;
    return true;
}
