// The GI input stream over engine files: which reads the block buffer serves, which go straight
// to the file, how writes gather and fail, and reads equal to the C library's on a real file.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/IFile.h"
#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"

namespace
{
// A file of bytes in memory that logs every transfer; writes beyond the capacity are cut short.
class LoggingFile : public IFile
{
public:
    explicit LoggingFile(size_t size, size_t capacity = ~size_t(0)) : m_Capacity(capacity)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(uint8_t(i * 7 + 3));
    }
    bool Open(FileEntryData&, FilePermission, uint32_t) override { return true; }
    bool Close() override { return true; }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override
    {
        reads.push_back({position, size});
        const uint64_t count = position < bytes.size() ? std::min<uint64_t>(size, bytes.size() - position) : 0;
        if (count != 0)
            std::memcpy(buffer, bytes.data() + position, size_t(count));
        *actual = count;
        return count != 0;
    }
    bool Read(uint64_t, void*, uint64_t* actual) override
    {
        *actual = 0;
        return false;
    }
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) override
    {
        writes.push_back({position, size});
        const uint64_t count = position < m_Capacity ? std::min<uint64_t>(size, m_Capacity - position) : 0;
        if (bytes.size() < position + count)
            bytes.resize(size_t(position + count));
        std::memcpy(bytes.data() + position, data, size_t(count));
        *written = count;
        return count != 0;
    }
    bool Write(uint64_t, const void*, uint64_t* written) override
    {
        *written = 0;
        return false;
    }
    bool Seek(int64_t, FileOrigin) override { return true; }
    uint64_t GetPosition() override { return 0; }
    bool SetLength(uint64_t length) override
    {
        bytes.resize(size_t(length));
        return true;
    }
    uint64_t GetLength() override { return bytes.size(); }

    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint64_t, uint64_t>> reads, writes;

private:
    size_t m_Capacity;
};

struct OpenFile
{
    FileAccessor accessor;
    explicit OpenFile(LoggingFile& file, FilePermission mode = kFileRead)
    {
        EXPECT_TRUE(accessor.OpenEntry(CreateIFileAdapterEntry(MemLabelIdentifier::File, &file, false), mode, 0));
    }
    ~OpenFile() { accessor.Close(); }
};

typedef std::vector<std::pair<uint64_t, uint64_t>> Transfers;
} // namespace

TEST(KestuGeoStream, ReadsInsideOneBlockComeFromTheBufferAndOthersStraightFromTheFile)
{
    // Crossing a block boundary: one direct read, and the flag says so.
    {
        LoggingFile file(8192);
        OpenFile open(file);
        KestuGeoStream stream(open.accessor);
        EXPECT_EQ(8192u, stream.GetLength());
        ASSERT_TRUE(stream.SetPosition(4090));
        uint8_t out[16];
        EXPECT_EQ(1u, stream.Read(out, 16, 1));
        EXPECT_EQ((Transfers{{4090, 16}}), file.reads);
        EXPECT_TRUE(stream.GetDirectTransferFlag());
        EXPECT_EQ(file.bytes[4090], out[0]);
        EXPECT_EQ(file.bytes[4105], out[15]);
        EXPECT_EQ(4106u, stream.GetPosition());

        // Beyond the buffered block: the new block is read.
        file.reads.clear();
        stream.SetPosition(5000);
        EXPECT_EQ(2u, stream.Read(out, 4, 2));
        EXPECT_EQ(file.bytes[5007], out[7]);
        stream.SetPosition(100);
        EXPECT_EQ(1u, stream.Read(out, 1, 1));
        EXPECT_EQ((Transfers{{4096, 4096}, {0, 4096}}), file.reads);
    }
    // A small file: one short block read, every later read inside it from memory.
    {
        LoggingFile file(1000);
        OpenFile open(file);
        KestuGeoStream stream(open.accessor);
        std::vector<uint8_t> out(1000);
        size_t at = 0;
        for (size_t size : {4, 4, 100, 800, 92})
        {
            ASSERT_EQ(1u, stream.Read(out.data() + at, size, 1)) << at;
            at += size;
        }
        EXPECT_EQ(file.bytes, out);
        EXPECT_EQ((Transfers{{0, 4096}}), file.reads);
        EXPECT_FALSE(stream.GetDirectTransferFlag());
        EXPECT_TRUE(stream.IsOk());
        EXPECT_EQ(0u, stream.Read(out.data(), 4, 0)) << "nothing asked, nothing read";

        // Past the end: nothing, and the stream stays failed.
        uint8_t byte = 0;
        EXPECT_EQ(0u, stream.Read(&byte, 1, 1));
        EXPECT_FALSE(stream.IsOk());
        stream.SetPosition(0);
        EXPECT_EQ(1u, stream.Read(&byte, 1, 1));
        EXPECT_FALSE(stream.IsOk());
    }
    // A count whose byte size overflows is a failed read, not a wrapped one.
    {
        LoggingFile file(64);
        OpenFile open(file);
        KestuGeoStream stream(open.accessor);
        uint8_t out[16];
        EXPECT_EQ(0u, stream.Read(out, size_t(1) << 33, size_t(1) << 32));
        EXPECT_FALSE(stream.IsOk());
        EXPECT_TRUE(file.reads.empty());
    }
}

TEST(KestuGeoStream, WritesGatherInTheBufferUntilAWriteLeavesIt)
{
    LoggingFile file(0);
    {
        OpenFile open(file, kFileWrite);
        KestuGeoStream stream(open.accessor);
        const uint32_t words[3] = {1, 2, 3};
        EXPECT_EQ(3u, stream.Write(words, 4, 3));
        EXPECT_EQ(1u, stream.Write(words, 4, 1));
        EXPECT_TRUE(file.writes.empty()) << "gathered";
        // A jump flushes what was gathered first.
        stream.SetPosition(10000);
        EXPECT_EQ(1u, stream.Write(words, 4, 1));
        EXPECT_EQ((Transfers{{0, 16}}), file.writes);
        // Larger than a block: straight to the file after the flush.
        const std::vector<uint8_t> big(5000, 0xAB);
        EXPECT_EQ(1u, stream.Write(big.data(), big.size(), 1));
        EXPECT_EQ((Transfers{{0, 16}, {10000, 4}, {10004, 5000}}), file.writes);
        EXPECT_TRUE(stream.IsOk());
        EXPECT_EQ(3u, file.bytes[8]);
        EXPECT_EQ(0xAB, file.bytes[15003]);
    }
    // A flush the file takes only part of fails the stream.
    LoggingFile small(0, 10);
    OpenFile open(small, kFileWrite);
    KestuGeoStream stream(open.accessor);
    const uint8_t bytes[16] = {};
    EXPECT_EQ(1u, stream.Write(bytes, 16, 1));
    stream.SetPosition(6000);
    EXPECT_EQ(0u, stream.Write(bytes, 1, 1));
    EXPECT_FALSE(stream.IsOk());
}

TEST(KestuGeoStream, RandomReadsOfARealFileEqualTheCLibrarys)
{
    TemporaryFolder folder;
    const std::string path = folder / "random.bin";
    std::string contents(100000, '\0');
    std::mt19937 random(11);
    for (char& c : contents)
        c = char(random());
    testfiles::WriteWholeFile(path, contents);
    FILE* reference = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, reference);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kFileRead, 0));
    KestuGeoStream stream(accessor);
    std::uniform_int_distribution<int> offsets(0, 99999);
    std::uniform_int_distribution<int> sizes(1, 9000);
    std::vector<uint8_t> ours(9000), theirs(9000);
    for (int i = 0; i < 1000; ++i)
    {
        const int offset = offsets(random);
        const int size = std::min(sizes(random), 100000 - offset);
        stream.SetPosition(uint64_t(offset));
        ASSERT_EQ(1u, stream.Read(ours.data(), size_t(size), 1)) << offset << "+" << size;
        std::fseek(reference, offset, SEEK_SET);
        ASSERT_EQ(size_t(size), std::fread(theirs.data(), 1, size_t(size), reference));
        ASSERT_EQ(0, std::memcmp(ours.data(), theirs.data(), size_t(size))) << offset << "+" << size;
        ASSERT_EQ(uint64_t(offset + size), stream.GetPosition());
    }
    EXPECT_TRUE(stream.IsOk());
    std::fclose(reference);
    accessor.Close();
}
