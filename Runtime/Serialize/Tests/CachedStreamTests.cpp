#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include <cstring>
#include <unistd.h>
#include "Runtime/Serialize/CacheWriterBase.h"
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/CachedStreamWriter.h"
#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/ResourceImage.h"

using namespace serializetest;

namespace
{
constexpr uint64_t kBlock = FileCacherRead::kDefaultBlockSize;

uint32_t PatternU32(uint64_t at)
{
    const std::string bytes = PatternBytes(size_t(at + 4));
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::string CorruptionMessage(const std::string& path)
{
    return "The file '" + path + "' is corrupted! Remove it and launch kestu again!\n[Position out of bounds!]";
}

// A running read manager and a folder for one test's files.
struct CacherEnvironment
{
    std::string MakeFile(size_t size)
    {
        const std::string path = m_Temp / "data";
        filetest::WriteWholeFile(path, PatternBytes(size));
        return path;
    }

    ScopedAsyncReadManager m_Manager;
    TemporaryFolder m_Temp;
};

TEST(CachedStreamReader, OutOfRangeReadsZeros)
{
    CacherEnvironment environment;
    const std::string path = environment.MakeFile(3 * kBlock);
    FileCacherRead cacher(MemLabelIdentifier::Serialization, path.c_str(), kBlock, false);

    // A value straddling a block boundary is assembled from both blocks; one ending exactly at
    // a block end is read whole.
    {
        ::CachedStreamReader reader;
        reader.InitRead(cacher, 0, 3 * kBlock);
        reader.SetAbsolutePosition(kBlock - 2);
        uint32_t value = 0;
        reader.Read(value);
        EXPECT_EQ(value, PatternU32(kBlock - 2));
        EXPECT_EQ(reader.GetAbsolutePosition(), kBlock + 2);
        reader.ReadAt(value, 2 * kBlock - 4);
        EXPECT_EQ(value, PatternU32(2 * kBlock - 4));
        EXPECT_EQ(reader.End(), 2 * kBlock);
        EXPECT_FALSE(reader.IsOutOfBounds());
    }

    // An 8-byte read 4 bytes before the range end: one report, zeros, and zeros from then on.
    {
        ErrorCapture errors;
        ::CachedStreamReader reader;
        const uint64_t start = 1000, size = 64;
        reader.InitRead(cacher, start, size);
        reader.SetAbsolutePosition(start + size - 4);
        uint64_t straddling = ~uint64_t(0);
        reader.Read(straddling);
        EXPECT_EQ(straddling, 0u);
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{CorruptionMessage(cacher.GetPathName().c_str())});

        uint32_t value = 1;
        reader.ReadAt(value, start);
        EXPECT_EQ(value, 0u);
        uint8_t bulk[3 * kBlock / 2];
        std::memset(bulk, 0xAB, sizeof(bulk));
        reader.Read(bulk, sizeof(bulk));
        EXPECT_EQ(bulk[0], 0);
        EXPECT_EQ(bulk[sizeof(bulk) - 1], 0);
        reader.SetAbsolutePosition(start);
        reader.Read(value);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(reader.IsOutOfBounds());
        EXPECT_EQ(errors.Errors().size(), 1u);
    }

    // A bulk read of 3.5 blocks: the head from block 0, blocks 1 and 2 by one direct read of two
    // blocks, the tail from block 3.
    {
        CountingMemoryCacher memory(5 * kBlock, kBlock);
        ::CachedStreamReader reader;
        reader.InitRead(memory, 0, 5 * kBlock);
        const uint64_t start = kBlock / 4, size = 7 * kBlock / 2;
        reader.SetAbsolutePosition(start);
        std::string read(size, '\0');
        reader.Read(read.data(), size);
        EXPECT_EQ(read, memory.Bytes().substr(start, size));
        ASSERT_EQ(memory.directReads.size(), 1u);
        EXPECT_EQ(memory.directReads[0].position, kBlock);
        EXPECT_EQ(memory.directReads[0].size, 2 * kBlock);
        EXPECT_EQ(reader.End(), start + size);
    }
}

// Blocks after the first are cut at the range end too: a read into the next object is caught.
TEST(CachedStreamReader, LaterBlocksEndAtTheRangeEnd)
{
    CountingMemoryCacher cacher(4 * kBlock, kBlock);
    ErrorCapture errors;
    ::CachedStreamReader reader;
    reader.InitRead(cacher, kBlock - 4, 8);
    uint32_t value = 0;
    reader.Read(value);
    reader.Read(value);
    EXPECT_EQ(value, PatternU32(kBlock));
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{CorruptionMessage("none")});
}

TEST(CachedStreamReader, SkipAndAlign)
{
    CountingMemoryCacher cacher(2 * kBlock, kBlock);
    ::CachedStreamReader reader;
    reader.InitRead(cacher, 0, 2 * kBlock);
    struct Case
    {
        uint64_t at;
        uint64_t aligned;
    } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {kBlock - 1, kBlock}, {kBlock + 6, kBlock + 8}};
    for (const Case& c : cases)
    {
        reader.SetAbsolutePosition(c.at);
        reader.Align();
        EXPECT_EQ(reader.GetAbsolutePosition(), c.aligned) << c.at;
    }
    reader.SetAbsolutePosition(kBlock - 2);
    reader.Skip(6);
    uint8_t byte = 0;
    reader.Read(byte);
    EXPECT_EQ(byte, PatternByte(kBlock + 4));
}

// A file that shrinks after its cacher measured it: the failed block read must not hand out
// the previous block's bytes.
TEST(CachedStreamReader, FailedBlockReadReportsInsteadOfStaleBytes)
{
    CacherEnvironment environment;
    const std::string path = environment.MakeFile(2 * kBlock);
    FileCacherRead cacher(MemLabelIdentifier::Serialization, path.c_str(), kBlock, false);
    ::CachedStreamReader reader;
    reader.InitRead(cacher, 0, 2 * kBlock);
    uint32_t value = 0;
    reader.Read(value);
    EXPECT_EQ(value, PatternU32(0));
    ASSERT_EQ(truncate(path.c_str(), kBlock + 10), 0);

    ErrorCapture errors;
    reader.SetAbsolutePosition(kBlock + 100);
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{CorruptionMessage(cacher.GetPathName().c_str())});
}

TEST(FileCacherRead, BlocksAndTheirEnds)
{
    CacherEnvironment environment;
    const std::string path = environment.MakeFile(100);
    FileCacherRead cacher(MemLabelIdentifier::Serialization, path.c_str(), kBlock, false);
    EXPECT_EQ(cacher.GetFileLength(), 100u);
    EXPECT_EQ(cacher.GetPathName(), basic_string(PathToAbsolute(path.c_str())));
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    cacher.LockCacheBlock(0, &begin, &end);
    ASSERT_EQ(end - begin, 100);
    EXPECT_EQ(std::memcmp(begin, PatternBytes(100).data(), 100), 0);
    cacher.UnlockCacheBlock(0);
    // Past the end of the file: empty, never the bytes of block 0.
    cacher.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(begin, end);
    cacher.UnlockCacheBlock(3);
}

TEST(FileCacherRead, ReadAheadDeliversEveryBlock)
{
    CacherEnvironment environment;
    const uint64_t block = 4096;
    const size_t size = 10 * block + 123;
    const std::string path = environment.MakeFile(size);
    FileCacherRead cacher(MemLabelIdentifier::TempAlloc, path.c_str(), block, true);
    ::CachedStreamReader reader;
    reader.InitRead(cacher, 0, size);
    std::string read(size, '\0');
    for (size_t at = 0; at + 4 <= size; at += 4)
        reader.Read(*reinterpret_cast<uint32_t*>(read.data() + at));
    reader.Read(read.data() + size / 4 * 4, size % 4);
    EXPECT_EQ(read, PatternBytes(size));
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(FileCacherRead, DirectReadPastTheEndReportsAndZeroFills)
{
    CacherEnvironment environment;
    const std::string path = environment.MakeFile(100);
    FileCacherRead cacher(MemLabelIdentifier::Serialization, path.c_str(), kBlock, false);
    ErrorCapture errors;
    uint8_t buffer[64];
    std::memset(buffer, 0xAB, sizeof(buffer));
    EXPECT_FALSE(cacher.DirectRead(buffer, 60, sizeof(buffer)));
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"m_FileSize - position < size"});
    for (uint8_t byte : buffer)
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(cacher.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(errors.Errors().back(), "GetAddressOfMemory called on CacheReaderBase which does not support it");
}

TEST(ReadFromCacher, RangesAndShortBlocks)
{
    CountingMemoryCacher cacher(3 * 16 + 5, 16);
    EXPECT_EQ(cacher.GetPathName(), basic_string("none"));
    EXPECT_EQ(cacher.GetAddressOfMemory(), cacher.Bytes().data());

    // A range ending on a block boundary locks no further block.
    std::string read(20, '\0');
    ASSERT_TRUE(ReadFromCacher(cacher, read.data(), 12, 20));
    EXPECT_EQ(read, cacher.Bytes().substr(12, 20));
    EXPECT_EQ(cacher.lockedBlocks, (std::vector<uint64_t>{0, 1}));
    EXPECT_TRUE(ReadFromCacher(cacher, read.data(), 3, 0));

    // Past the content: the short last block fails the read and nothing stale is left behind.
    std::string tail(10, '\xAB');
    EXPECT_FALSE(ReadFromCacher(cacher, tail.data(), 48, 10));
    EXPECT_EQ(tail, cacher.Bytes().substr(48, 5) + std::string(5, '\0'));
}

// A small block writer: fixed blocks, made on demand.
class TestBlockWriter : public CacheWriterBase
{
public:
    explicit TestBlockWriter(uint64_t blockSize) : m_BlockSize(blockSize), m_Path("TestWriter") {}

    void CompleteWriting(uint64_t size) override { completedSize = size; }
    void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) override
    {
        if (blocks.size() <= block)
            blocks.resize(block + 1, std::string(m_BlockSize, '\0'));
        *begin = reinterpret_cast<uint8_t*>(blocks[block].data());
        *end = *begin + m_BlockSize;
        ++locks;
    }
    void UnlockCacheBlock(uint64_t) override { --locks; }
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const basic_string& GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return completedSize; }

    std::string Contents() const
    {
        std::string all;
        for (const std::string& block : blocks)
            all += block;
        return all.substr(0, completedSize);
    }

    std::vector<std::string> blocks;
    uint64_t completedSize = 0;
    int locks = 0;

private:
    uint64_t m_BlockSize;
    basic_string m_Path;
};

TEST(CachedStreamWriter, WritesAcrossBlocksAndAligns)
{
    TestBlockWriter cacher(16);
    CachedStreamWriter writer;
    writer.InitWrite(cacher);
    const uint32_t words[3] = {0x11223344, 0x55667788, 0x99AABBCC};
    writer.Write(words[0]);
    writer.Write(words[1]);
    writer.Write(words[2]);
    // Ends exactly at the block end: the slow path leaves the cursor at the next block's start.
    const uint32_t last = 0xDDEEFF00;
    writer.Write(last);
    EXPECT_EQ(writer.GetPosition(), 16u);
    EXPECT_EQ(cacher.blocks.size(), 2u);
    const uint8_t byte = 7;
    writer.Write(byte);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 20u);
    const std::string big = PatternBytes(40);
    writer.Write(big.data(), big.size());
    writer.CompleteWriting();

    EXPECT_EQ(cacher.completedSize, 60u);
    EXPECT_EQ(cacher.locks, 0);
    std::string expected(reinterpret_cast<const char*>(words), 12);
    expected.append(reinterpret_cast<const char*>(&last), 4);
    expected += std::string("\x07\0\0\0", 4) + big;
    EXPECT_EQ(cacher.Contents(), expected);
    EXPECT_EQ(cacher.GetAddressOfMemory(), nullptr);
}

TEST(ResourceImage, ReadsTheWholeFile)
{
    CacherEnvironment environment;
    const std::string path = environment.MakeFile(5000);
    ResourceImage image(path.c_str());
    ASSERT_EQ(image.GetSize(), 5000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetContent()), 5000), PatternBytes(5000));

    ErrorCapture errors;
    ResourceImage missing((environment.m_Temp / "missing").c_str());
    EXPECT_EQ(missing.GetSize(), 0u);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Resource image couldn't be loaded completely"});
}
}
