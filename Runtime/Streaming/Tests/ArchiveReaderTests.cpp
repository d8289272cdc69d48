#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Streaming/ArchiveStorageReader.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Streaming/Tests/StreamingTestSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

using namespace streamingtest;

namespace
{
const char* const kArchivePath = "memtest:/data.kestu3d";

struct ReaderRelease
{
    void operator()(ArchiveStorageReader* reader) const { reader->Release(); }
};
typedef std::unique_ptr<ArchiveStorageReader, ReaderRelease> ReaderPtr;

ReaderPtr OpenReader(const char* path, int* result, uint64_t archiveOffset = 0)
{
    ReaderPtr reader(KESTU_NEW(ArchiveStorageReader, MemLabelIdentifier::File, MemLabelIdentifier::File));
    *result = reader->Open(FileEntryData(path), archiveOffset, true, true);
    return reader;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// An archive from the writer with enough bytes for several blocks of every shape.
struct WrittenArchive
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> stream;
    ArchiveDescription description;
    dynamic_array<uint64_t> uncompressedOffsets, compressedOffsets;

    uint64_t BlockFilePosition(size_t index) const { return description.dataStart + compressedOffsets[index]; }
};

WrittenArchive WriteArchive(const ArchiveWriterSettings& settings)
{
    ArchiveWriter writer;
    const std::vector<uint8_t> level = MakeSampleBytes(300000, 1), shared = MakeSampleBytes(200000, 2),
                               image = MakeRandomBytes(40000, 3);
    writer.AddFile("level0", level.data(), level.size(), ArchiveNodeFlags::SerializedFileNode);
    writer.AddFile("sharedassets0.assets", shared.data(), shared.size(), ArchiveNodeFlags::SerializedFileNode);
    writer.AddFile("Resources/x.png", image.data(), image.size());
    WrittenArchive archive;
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(writer.WriteKestuFS(settings, bytes));
    archive.bytes = ToVector(bytes);
    archive.stream = ToVector(writer.GetStream());
    FileAccessor accessor;
    EXPECT_TRUE(OpenMemoryFileForReading(accessor, archive.bytes.data(), archive.bytes.size(), MemLabelIdentifier::File));
    EXPECT_EQ(ReadArchiveDescription(accessor, 0, archive.description), 0);
    accessor.Close();
    ComputeArchiveBlockOffsets(archive.description.blocksInfo.blocks, archive.uncompressedOffsets, archive.compressedOffsets);
    return archive;
}

// An archive written with settings, served from memory and opened by a reader.
struct OpenedArchive
{
    explicit OpenedArchive(const ArchiveWriterSettings& settings)
        : archive(WriteArchive(settings))
    {
        mounted.handler.AddFile(kArchivePath, archive.bytes);
        int result = 0;
        reader = OpenReader(kArchivePath, &result);
        ok = result == 0;
    }

    WrittenArchive archive;
    MountedMemoryTestHandler mounted;
    ReaderPtr reader;
    bool ok;
};

std::vector<uint8_t> ReadRange(ArchiveStorageReader& reader, uint64_t position, uint64_t size, bool* ok = nullptr)
{
    std::vector<uint8_t> out(size);
    uint64_t got = 0;
    const bool read = reader.Read(position, size, out.data(), &got);
    if (ok != nullptr)
        *ok = read;
    out.resize(read ? size_t(got) : 0);
    return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t position, uint64_t size)
{
    return std::vector<uint8_t>(bytes.begin() + position, bytes.begin() + position + size);
}

ArchiveWriterSettings Shape(int32_t compression, bool sequential, uint32_t blockSize)
{
    ArchiveWriterSettings settings;
    settings.blockCompression = compression;
    settings.sequentialBlocks = sequential;
    settings.blockSize = blockSize;
    return settings;
}

// Holds the first read that begins at one file position until released.
class ReadGate
{
public:
    ReadGate(MemoryTestHandler& handler, uint64_t position)
    {
        handler.beforeRead = [this, position](uint64_t at, uint64_t) {
            if (at != position || m_Passed.exchange(true))
                return;
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Reached = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_Released; });
        };
    }
    void WaitUntilReached()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ASSERT_TRUE(m_Changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_Reached; }));
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
        m_Changed.notify_all();
    }

private:
    std::atomic<bool> m_Passed{false};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Reached = false;
    bool m_Released = false;
};
} // namespace

TEST(ArchiveReader, Reads)
{
    struct Case
    {
        const char* name;
        ArchiveWriterSettings settings;
    };
    const Case cases[] = {
        {"stored", Shape(kCompressionNone, false, 65536)},
        {"LZ4", Shape(kCompressionLz4, false, 65536)},
        {"LZMA", Shape(kCompressionLzma, false, 65536)},
        {"LZMA sequential", Shape(kCompressionLzma, true, 200000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenedArchive opened(c.settings);
        ASSERT_TRUE(opened.ok);
        const WrittenArchive& archive = opened.archive;
        MemoryTestHandler& handler = opened.mounted.handler;
        ArchiveStorageReader* reader = opened.reader.get();
        const uint64_t length = archive.stream.size();
        ASSERT_EQ(reader->GetStreamLength(), length);
        ASSERT_EQ(reader->GetDirectory().size(), 3u);
        ASSERT_GE(reader->GetBlocks().size(), 3u);
        const bool compressed = c.settings.blockCompression != kCompressionNone;

        // 0 bytes at a valid position; nothing at the stream's end; a read cut by the end.
        bool ok = false;
        EXPECT_TRUE(ReadRange(*reader, 100, 0, &ok).empty());
        EXPECT_TRUE(ok);
        ReadRange(*reader, length, 10, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadRange(*reader, length - 5, 10), Slice(archive.stream, length - 5, 5));

        // A read over three blocks: the ends through the cache, the middle block decoded straight
        // into the caller's buffer (it is never in the cache, not even while it is read). Stored
        // blocks lie in the file as they are: the three are one file read.
        const uint64_t from = archive.uncompressedOffsets[1] - 100, to = archive.uncompressedOffsets[2] + 100;
        int middleInCache = -1;
        handler.beforeRead = [&](uint64_t position, uint64_t) {
            if (position == archive.BlockFilePosition(1))
                middleInCache = reader->IsBlockCached(1) ? 1 : 0;
        };
        handler.ClearReads();
        EXPECT_EQ(ReadRange(*reader, from, to - from), Slice(archive.stream, from, to - from));
        handler.beforeRead = nullptr;
        EXPECT_EQ(middleInCache, compressed ? 0 : -1);
        if (!compressed)
        {
            EXPECT_EQ(handler.ReadCount(), 1);
        }
        EXPECT_FALSE(reader->IsBlockCached(1));
        EXPECT_EQ(reader->IsBlockCached(2), compressed);

        // The whole stream in uneven pieces equals what was written.
        std::vector<uint8_t> whole;
        for (uint64_t position = 0; position < length;)
        {
            const uint64_t size = std::min<uint64_t>(1 + (position * 7919) % 90000, length - position);
            const std::vector<uint8_t> piece = ReadRange(*reader, position, size);
            ASSERT_EQ(piece.size(), size) << position;
            whole.insert(whole.end(), piece.begin(), piece.end());
            position += size;
        }
        EXPECT_EQ(whole, archive.stream);

        if (c.settings.sequentialBlocks)
        {
            // Backwards in a sequential block: its decoding starts over from the block's start.
            handler.ClearReads();
            EXPECT_EQ(ReadRange(*reader, 150000, 64), Slice(archive.stream, 150000, 64));
            EXPECT_EQ(ReadRange(*reader, 10, 64), Slice(archive.stream, 10, 64));
            EXPECT_EQ(handler.ReadsAt(archive.BlockFilePosition(0)), 2);
            // Forwards within the window: no new decoding.
            EXPECT_EQ(ReadRange(*reader, 200, 64), Slice(archive.stream, 200, 64));
            EXPECT_EQ(handler.ReadsAt(archive.BlockFilePosition(0)), 2);
        }
        // The open left the file open once.
        EXPECT_TRUE(reader->IsArchiveFileOpen());
        reader->CloseArchiveFile();
        EXPECT_FALSE(reader->IsArchiveFileOpen());
        EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
    }
}

TEST(ArchiveReader, ArchivesLaidOutByHand)
{
    const std::vector<HandLaidArchive> archives = HandLaidArchives();
    ASSERT_EQ(archives.back().name, "KestuWeb v3") << "the xz tool is needed (Debian package xz-utils)";
    for (const HandLaidArchive& archive : archives)
    {
        SCOPED_TRACE(archive.name);
        MountedMemoryTestHandler mounted;
        MemoryTestHandler& handler = mounted.handler;
        handler.AddFile(kArchivePath, archive.bytes);
        int result = 0;
        ReaderPtr reader = OpenReader(kArchivePath, &result, archive.archiveOffset);
        ASSERT_EQ(result, 0);
        if (archive.directoryInStream)
        {
            // Known once the stream has been read from its start, in pieces read in order; bytes
            // read out of order are not collected.
            EXPECT_FALSE(reader->IsDirectoryComplete());
            EXPECT_TRUE(reader->GetDirectory().empty());
            ReadRange(*reader, 0, 6);
            ReadRange(*reader, 30, 10);
            EXPECT_FALSE(reader->IsDirectoryComplete());
            ReadRange(*reader, 6, 20);
            EXPECT_FALSE(reader->IsDirectoryComplete());
            ReadRange(*reader, 26, 60);
            EXPECT_TRUE(reader->IsDirectoryComplete());
        }
        ASSERT_EQ(reader->GetDirectory().size(), HandLaidFiles().size());
        for (size_t i = 0; i < HandLaidFiles().size(); ++i)
        {
            const ArchiveNode& node = reader->GetDirectory()[i];
            const std::string& contents = HandLaidFiles()[i].second;
            EXPECT_EQ(std::string(node.path.c_str()), HandLaidFiles()[i].first);
            EXPECT_EQ(ReadRange(*reader, node.offset, node.size), std::vector<uint8_t>(contents.begin(), contents.end()));
        }
        reader->CloseArchiveFile();
    }
}

TEST(ArchiveReader, OpeningAndDamage)
{
    MountedMemoryTestHandler mounted;
    MemoryTestHandler& handler = mounted.handler;
    WrittenArchive good = WriteArchive(Shape(kCompressionLz4, false, 65536));

    // Information area with code 4: the decompressor's message, then the header message.
    {
        std::vector<uint8_t> bytes = good.bytes;
        bytes[43] = uint8_t((bytes[43] & ~0x3F) | 4); // low byte of the header flags
        handler.AddFile("memtest:/code4.kestu3d", bytes);
        ConsoleCapture console;
        int result = 0;
        ReaderPtr reader = OpenReader("memtest:/code4.kestu3d", &result);
        EXPECT_EQ(result, -1);
        const std::string& text = console.Text();
        const size_t decompressor = text.find("Decompressing this format (4) is not supported on this platform.");
        const size_t header = text.find("Unable to read header from archive file: memtest:/code4.kestu3d");
        EXPECT_NE(decompressor, std::string::npos) << text;
        EXPECT_NE(header, std::string::npos) << text;
        EXPECT_LT(decompressor, header);
        EXPECT_FALSE(reader->IsArchiveFileOpen());
    }

    // Block records the engine must not size buffers from: refused at the open.
    const size_t blockRecords = 44 + 16 + 4; // stored information area: header, hash, block count
    ArchiveWriterSettings storedInfo = Shape(kCompressionLz4, false, 65536);
    storedInfo.infoCompression = kCompressionNone;
    const WrittenArchive plain = WriteArchive(storedInfo);
    struct Case
    {
        const char* name;
        uint32_t uncompressedSize;
        uint32_t compressedSize;
        int expected;
        const char* message;
    };
    const Case cases[] = {
        {"compressed size beyond the file", 65536, 0x7FFFFFF0u, 1, nullptr},
        {"whole block above the engine's limit", 0x7FFFFFF0u, 60000, -1, "Unable to read header from archive file"},
        {"more than the stored bytes can decode to", 60000000, 1000, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteLayout bytes{plain.bytes};
        bytes.PutU32(blockRecords, c.uncompressedSize);
        bytes.PutU32(blockRecords + 4, c.compressedSize);
        handler.AddFile("memtest:/damaged.kestu3d", bytes.bytes);
        ConsoleCapture console;
        int result = 0;
        ReaderPtr reader = OpenReader("memtest:/damaged.kestu3d", &result);
        EXPECT_EQ(result, c.expected);
        if (c.message != nullptr)
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
        else
            EXPECT_EQ(console.Text(), "");
    }

    // Damaged block data fails the reads that need it, each time, and leaves no cache entry.
    {
        std::vector<uint8_t> bytes = plain.bytes;
        for (uint64_t i = 0; i < 64; ++i)
            bytes[plain.BlockFilePosition(1) + i] = 0xFF;
        handler.AddFile("memtest:/corrupt.kestu3d", bytes);
        int result = 0;
        ReaderPtr reader = OpenReader("memtest:/corrupt.kestu3d", &result);
        ASSERT_EQ(result, 0);
        const uint64_t inBlock1 = plain.uncompressedOffsets[1] + 10;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            bool ok = true;
            ReadRange(*reader, inBlock1, 100, &ok);
            EXPECT_FALSE(ok);
            EXPECT_FALSE(reader->IsBlockCached(1));
        }
        EXPECT_EQ(ReadRange(*reader, 10, 100), Slice(plain.stream, 10, 100)); // other blocks still read
        reader->CloseArchiveFile();
    }

    // The archive's file: opened once by the open, closed when its last user leaves, reopened by
    // the next; a failed reopening is reported, counts nothing, and the next use tries again.
    {
        handler.AddFile(kArchivePath, good.bytes);
        handler.opens = 0;
        int result = 0;
        ReaderPtr reader = OpenReader(kArchivePath, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(handler.opens.load(), 1);
        reader->CloseArchiveFile();
        EXPECT_FALSE(reader->IsArchiveFileOpen());
        ASSERT_TRUE(reader->OpenArchiveFile(true));
        ASSERT_TRUE(reader->OpenArchiveFile(true));
        EXPECT_EQ(handler.opens.load(), 2);
        EXPECT_EQ(ReadRange(*reader, 5000, 10), Slice(good.stream, 5000, 10));
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
        reader->CloseArchiveFile();
        EXPECT_TRUE(reader->IsArchiveFileOpen());
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
        reader->CloseArchiveFile();
        EXPECT_FALSE(reader->IsArchiveFileOpen());
        EXPECT_EQ(reader->GetCacheEntryCount(), 0u);

        handler.refuseOpens = true;
        {
            ConsoleCapture console;
            EXPECT_FALSE(reader->OpenArchiveFile(true));
            EXPECT_NE(console.Text().find("Unable to open archive file: memtest:/data.kestu3d"), std::string::npos);
        }
        bool ok = true;
        ReadRange(*reader, 5000, 10, &ok);
        EXPECT_FALSE(ok) << "a closed file reads nothing";
        handler.refuseOpens = false;
        ASSERT_TRUE(reader->OpenArchiveFile(true));
        EXPECT_EQ(ReadRange(*reader, 5000, 10), Slice(good.stream, 5000, 10));
        reader->CloseArchiveFile();
        EXPECT_FALSE(reader->IsArchiveFileOpen());
    }
}

TEST(ArchiveReader, Threads)
{
    // Two threads reading one LZ4 block: the second waits for the first one's decoding and
    // copies from the same entry.
    {
        OpenedArchive opened(Shape(kCompressionLz4, false, 65536));
        ASSERT_TRUE(opened.ok);
        const WrittenArchive& archive = opened.archive;
        MemoryTestHandler& handler = opened.mounted.handler;
        ArchiveStorageReader* reader = opened.reader.get();
        ReadGate gate(handler, archive.BlockFilePosition(1));
        const uint64_t first = archive.uncompressedOffsets[1] + 100, second = archive.uncompressedOffsets[1] + 5000;
        std::vector<uint8_t> a, b;
        std::thread threadA([&] { a = ReadRange(*reader, first, 1000); });
        gate.WaitUntilReached();
        std::thread threadB([&] { b = ReadRange(*reader, second, 1000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Release();
        threadA.join();
        threadB.join();
        handler.beforeRead = nullptr;
        EXPECT_EQ(a, Slice(archive.stream, first, 1000));
        EXPECT_EQ(b, Slice(archive.stream, second, 1000));
        EXPECT_EQ(handler.ReadsAt(archive.BlockFilePosition(1)), 1);
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
        reader->CloseArchiveFile();
        EXPECT_FALSE(reader->IsArchiveFileOpen());
        EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
    }

    // Two threads reading one sequential LZMA block: each decodes it from its start in an entry
    // of its own. Beyond the cache's byte cap idle entries are freed.
    for (const bool smallCap : {false, true})
    {
        OpenedArchive opened(Shape(kCompressionLzma, true, 200000));
        ASSERT_TRUE(opened.ok);
        const WrittenArchive& archive = opened.archive;
        MemoryTestHandler& handler = opened.mounted.handler;
        ArchiveStorageReader* reader = opened.reader.get();
        if (smallCap)
            reader->SetCacheByteCap(1);
        ReadGate gate(handler, archive.BlockFilePosition(0));
        std::vector<uint8_t> a, b;
        std::thread threadA([&] { a = ReadRange(*reader, 1000, 100); });
        gate.WaitUntilReached();
        std::thread threadB([&] { b = ReadRange(*reader, 1000, 100); });
        // The second thread passes over the busy entry and makes its own before the first goes on.
        for (int wait = 0; wait < 10000 && reader->GetCacheEntryCount() < 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(reader->GetCacheEntryCount(), 2u);
        gate.Release();
        threadA.join();
        threadB.join();
        handler.beforeRead = nullptr;
        EXPECT_EQ(a, Slice(archive.stream, 1000, 100));
        EXPECT_EQ(b, Slice(archive.stream, 1000, 100));
        EXPECT_EQ(handler.ReadsAt(archive.BlockFilePosition(0)), 2);
        EXPECT_EQ(reader->GetCacheEntryCount(), smallCap ? 0u : 2u);
        reader->CloseArchiveFile();
        EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
    }

    // Many threads over every shape at once, the "KestuWeb" directory collected meanwhile.
    {
        const std::string legacy = LegacyStream();
        const std::vector<uint8_t> lzma = XzLzmaAlone(std::vector<uint8_t>(legacy.begin(), legacy.end()));
        ASSERT_GT(lzma.size(), 13u);
        const HandLaidArchive web = LayOutKestuWeb("web", 3, lzma);
        const WrittenArchive lz4 = WriteArchive(Shape(kCompressionLz4, false, 16384));
        const WrittenArchive sequential = WriteArchive(Shape(kCompressionLzma, true, 100000));
        MountedMemoryTestHandler mounted;
        MemoryTestHandler& handler = mounted.handler;
        handler.AddFile("memtest:/web.kestu3d", web.bytes);
        handler.AddFile("memtest:/lz4.kestu3d", lz4.bytes);
        handler.AddFile("memtest:/sequential.kestu3d", sequential.bytes);
        int result = 0;
        ReaderPtr webReader = OpenReader("memtest:/web.kestu3d", &result);
        ASSERT_EQ(result, 0);
        ReaderPtr lz4Reader = OpenReader("memtest:/lz4.kestu3d", &result);
        ASSERT_EQ(result, 0);
        ReaderPtr sequentialReader = OpenReader("memtest:/sequential.kestu3d", &result);
        ASSERT_EQ(result, 0);
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&, t] {
                if (ReadRange(*webReader, 0, legacy.size()) != std::vector<uint8_t>(legacy.begin(), legacy.end()))
                    ++mismatches;
                uint32_t state = uint32_t(t + 1);
                for (int i = 0; i < 60; ++i)
                {
                    const WrittenArchive& archive = i % 2 ? lz4 : sequential;
                    ArchiveStorageReader& reader = i % 2 ? *lz4Reader : *sequentialReader;
                    const uint64_t position = NextRandom(state) % (archive.stream.size() - 3000);
                    const uint64_t size = 1 + NextRandom(state) % 3000;
                    if (ReadRange(reader, position, size) != Slice(archive.stream, position, size))
                        ++mismatches;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(mismatches.load(), 0);
        EXPECT_TRUE(webReader->IsDirectoryComplete());
        EXPECT_EQ(webReader->GetDirectory().size(), HandLaidFiles().size());
        for (ArchiveStorageReader* reader : {webReader.get(), lz4Reader.get(), sequentialReader.get()})
        {
            reader->CloseArchiveFile();
            EXPECT_FALSE(reader->IsArchiveFileOpen());
        }
    }
}
