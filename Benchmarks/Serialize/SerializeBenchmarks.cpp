// Serialized-file reading against the raw system calls and memcpy it stands on:
//   BM_CachedStreamReader_ReadU32   4-byte reads through the cursor's inline fast path
//   BM_Memcpy_ReadU32               the same values copied out of a plain buffer one by one
//                                   through a bounds-checked cursor, not vectorised (anchor)
//   BM_FileCacherRead_Scan/<block>  a 64 MB file block by block through FileCacherRead, every
//                                   byte looked at in the locked block: 7168-byte blocks, and
//                                   1 MB blocks with read-ahead of the next block
//   BM_Pread_Scan                   the same file in 1 MB pread calls, every byte looked at
//                                   (anchor)
//   BM_ParseMetadata_10kObjects     opening a version 17 file of 10,000 objects (header and
//                                   metadata decoded, type trees included)
//   BM_HandParse_Metadata_10kObjects the same header and metadata read with one pread and
//                                   decoded by a parser written for this one layout, on malloc
//                                   (anchor)
//   BM_AsyncRead_SmallReads/<files> 4 KB synchronous reads through the read manager over 8 files
//                                   (every open is a cache hit) and 12 files (every open misses)
//   BM_AsyncRead_SmallReadsQueued   the same over 8 files, queued to the manager's thread
//   BM_Pread_SmallReads             4 KB pread calls on descriptors kept open (anchor)
// The files sit in the page cache. After the run, one "ratio" line per pair (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Threads/Semaphore.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr size_t kScanSize = 64 << 20;
constexpr size_t kValueBytes = 1 << 20;
constexpr size_t kSmallRead = 4096;
constexpr size_t kSmallFileSize = 1 << 20;
constexpr int kSmallFileCount = 12;

std::string s_Folder;
std::string s_ScanPath;
std::string s_MetadataPath;
uint64_t s_MetadataBytes = 0;
std::vector<std::string> s_SmallPaths;

// Removed with its files at exit.
const TemporaryFolder s_Temp("kestu-bench-serialize");

bool WriteFile(const std::string& path, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + 7);
    bool ok = true;
    for (size_t written = 0; written < size && ok; written += block.size())
    {
        const size_t count = size - written < block.size() ? size - written : block.size();
        ok = fwrite(block.data(), 1, count, file) == count;
    }
    return fclose(file) == 0 && ok;
}

// A version 17 file: 5 classes with type trees, 10,000 objects of 32 bytes each.
bool WriteMetadataFile(const std::string& path)
{
    std::vector<std::unique_ptr<TypeTree>> trees;
    SerializedFileWriterDesc desc;
    for (int t = 0; t < 5; ++t)
    {
        trees.push_back(std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree));
        TypeTree& tree = *trees.back();
        tree.SetType(tree.Root(), "Sample");
        tree.SetName(tree.Root(), "Base");
        for (int f = 0; f < 12; ++f)
        {
            TypeTreeIterator field = tree.AddChildNode(tree.Root());
            tree.SetType(field, f % 2 ? "float" : "int");
            tree.SetName(field, f % 3 ? "m_Value" : "m_Name");
            tree.GetNode(field.GetIndex()).m_ByteSize = 4;
        }
        SerializedFileWriterType& type = desc.types.push_back();
        type = SerializedFileWriterType();
        type.classID = 1 + t;
        type.oldTypeHash = Hash128(t + 1, 77);
        type.tree = &tree;
    }
    static char data[32] = {};
    for (int i = 0; i < 10000; ++i)
    {
        SerializedFileWriterObject& object = desc.objects.push_back();
        object = SerializedFileWriterObject();
        object.pathID = i + 1;
        object.typeID = uint32_t(i % 5);
        object.data = data;
        object.size = sizeof(data);
    }
    SerializedFileWriterLayout layout;
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::Serialization);
    if (!WriteSerializedFile(desc, bytes, &layout))
        return false;
    s_MetadataBytes = layout.metadataOffset + layout.metadataSize;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// Every byte of the file once, so the page cache holds it before the timed runs.
void Warm(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    while (fd != -1 && read(fd, buffer.data(), buffer.size()) > 0)
    {
    }
    if (fd != -1)
        close(fd);
}

// ---------------------------------------------------------------------------------------------

void BM_CachedStreamReader_ReadU32(benchmark::State& state)
{
    std::vector<uint8_t> content(kValueBytes, 3);
    uint8_t* blocks[1] = {content.data()};
    MemoryCacherReadBlocks cacher(blocks, content.size(), content.size());
    for (auto _ : state)
    {
        CachedStreamReader reader;
        reader.InitRead(cacher, 0, content.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < kValueBytes / 4; ++i)
        {
            uint32_t value;
            reader.Read(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        reader.End();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueBytes / 4));
}

// A plain cursor over one block: each read checks that the value fits before the block's end
// (a miss would go to a refill), as the engine's cursor does. Kept scalar: one value per read.
struct PlainCursor
{
    const uint8_t* cursor;
    const uint8_t* end;
};

__attribute__((noinline)) void PlainCursorRefill(PlainCursor& cursor)
{
    cursor.cursor = cursor.end;
}

__attribute__((optimize("no-tree-vectorize"))) void BM_Memcpy_ReadU32(benchmark::State& state)
{
    std::vector<uint8_t> content(kValueBytes, 3);
    for (auto _ : state)
    {
        PlainCursor reader{content.data(), content.data() + content.size()};
        benchmark::DoNotOptimize(reader.cursor);
        uint32_t sum = 0;
        for (size_t i = 0; i < kValueBytes / 4; ++i)
        {
            uint32_t value = 0;
            if (reader.end - reader.cursor < 4)
                PlainCursorRefill(reader);
            else
            {
                std::memcpy(&value, reader.cursor, 4);
                reader.cursor += 4;
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueBytes / 4));
}

// What a reader does with a block: look at every byte once.
uint64_t Consume(const uint8_t* begin, const uint8_t* end)
{
    uint64_t sum = 0;
    for (; begin + 8 <= end; begin += 8)
    {
        uint64_t word;
        std::memcpy(&word, begin, 8);
        sum += word;
    }
    for (; begin < end; ++begin)
        sum += *begin;
    return sum;
}

void BM_FileCacherRead_Scan(benchmark::State& state)
{
    const uint64_t blockSize = uint64_t(state.range(0));
    const bool readAhead = blockSize >= FileCacherRead::kLargeBlockSize;
    for (auto _ : state)
    {
        FileCacherRead cacher(MemLabelIdentifier::TempAlloc, s_ScanPath.c_str(), blockSize, readAhead);
        uint64_t sum = 0;
        uint64_t bytes = 0;
        for (uint64_t block = 0; block * blockSize < kScanSize; ++block)
        {
            uint8_t* begin = nullptr;
            uint8_t* end = nullptr;
            cacher.LockCacheBlock(block, &begin, &end);
            sum += Consume(begin, end);
            bytes += uint64_t(end - begin);
            cacher.UnlockCacheBlock(block);
        }
        if (bytes != kScanSize)
            state.SkipWithError("short scan");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kScanSize));
}

void BM_Pread_Scan(benchmark::State& state)
{
    std::vector<uint8_t> destination(1 << 20);
    for (auto _ : state)
    {
        const int fd = open(s_ScanPath.c_str(), O_RDONLY);
        uint64_t sum = 0;
        for (off_t position = 0; position < off_t(kScanSize); position += off_t(destination.size()))
        {
            const ssize_t count = pread(fd, destination.data(), destination.size(), position);
            sum += Consume(destination.data(), destination.data() + (count > 0 ? count : 0));
        }
        close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kScanSize));
}

void BM_ParseMetadata_10kObjects(benchmark::State& state)
{
    for (auto _ : state)
    {
        SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
        if (file->InitializeRead(s_MetadataPath.c_str(), nullptr, FileCacherRead::kDefaultBlockSize, false, 0, 0, -1) != 0 ||
            file->GetObjects().size() != 10000)
            state.SkipWithError("the file did not open");
        file->Release();
    }
}

// The fair anchor: the same version 17 header and metadata read with one pread and decoded
// by a parser written for exactly this layout, with the same bounds checks and the same copies
// (type trees and the object table into buffers of their own), on glibc malloc.
struct HandCursor
{
    const uint8_t* begin;
    const uint8_t* at;
    const uint8_t* end;

    template<typename T>
    bool Read(T& value)
    {
        if (size_t(end - at) < sizeof(T))
            return false;
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    bool Skip(size_t count)
    {
        if (size_t(end - at) < count)
            return false;
        at += count;
        return true;
    }
    bool Align4() { return Skip(((size_t(at - begin) + 3) & ~size_t(3)) - size_t(at - begin)); }
    bool String()
    {
        const void* nul = std::memchr(at, 0, size_t(end - at));
        if (nul == nullptr)
            return false;
        at = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
};

struct HandType
{
    int32_t classID;
    int16_t scriptTypeIndex;
    uint8_t stripped;
    uint8_t typeHash[16];
    uint8_t* nodes;
    uint8_t* strings;
};

struct HandObject
{
    int64_t pathID;
    uint32_t byteStart;
    uint32_t byteSize;
    uint32_t typeIndex;
};

uint32_t BigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

bool HandParseMetadata(const uint8_t* file, size_t fileBytes, HandType*& types, int32_t& typeCount, HandObject*& objects, int32_t& objectCount)
{
    if (fileBytes < 20)
        return false;
    const uint32_t metadataSize = BigEndian32(file);
    const uint32_t version = BigEndian32(file + 8);
    const uint32_t dataOffset = BigEndian32(file + 12);
    const uint64_t fileSize = BigEndian32(file + 4);
    if (version != 17 || file[16] != 0 || metadataSize > fileBytes - 20)
        return false;
    HandCursor cursor{file + 20, file + 20, file + 20 + metadataSize};
    int32_t platform = 0;
    uint8_t hasTrees = 0;
    if (!cursor.String() || !cursor.Read(platform) || !cursor.Read(hasTrees) || !cursor.Read(typeCount) || typeCount < 0 ||
        size_t(typeCount) > size_t(cursor.end - cursor.at) / 23)
        return false;
    types = static_cast<HandType*>(calloc(size_t(typeCount) + 1, sizeof(HandType)));
    for (int32_t t = 0; t < typeCount; ++t)
    {
        HandType& type = types[t];
        if (!cursor.Read(type.classID) || !cursor.Read(type.stripped) || !cursor.Read(type.scriptTypeIndex))
            return false;
        if ((type.classID < 0 || type.classID == 114 || type.scriptTypeIndex >= 0) && !cursor.Skip(16))
            return false;
        if (!cursor.Read(type.typeHash))
            return false;
        if (hasTrees == 0)
            continue;
        uint32_t nodeCount = 0;
        uint32_t stringBytes = 0;
        if (!cursor.Read(nodeCount) || !cursor.Read(stringBytes) || nodeCount == 0 ||
            uint64_t(nodeCount) * 24 + stringBytes > uint64_t(cursor.end - cursor.at))
            return false;
        type.nodes = static_cast<uint8_t*>(malloc(size_t(nodeCount) * 24));
        std::memcpy(type.nodes, cursor.at, size_t(nodeCount) * 24);
        type.strings = static_cast<uint8_t*>(malloc(stringBytes + 1));
        std::memcpy(type.strings, cursor.at + size_t(nodeCount) * 24, stringBytes);
        cursor.at += size_t(nodeCount) * 24 + stringBytes;
        // The node levels checked as the engine does: one root, no jumps.
        if (type.nodes[2] != 0)
            return false;
        for (uint32_t n = 1; n < nodeCount; ++n)
        {
            if (type.nodes[n * 24 + 2] == 0 || type.nodes[n * 24 + 2] > type.nodes[(n - 1) * 24 + 2] + 1)
                return false;
        }
    }
    if (!cursor.Read(objectCount) || objectCount < 0 || size_t(objectCount) > size_t(cursor.end - cursor.at) / 20)
        return false;
    objects = static_cast<HandObject*>(malloc((size_t(objectCount) + 1) * sizeof(HandObject)));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        HandObject& object = objects[i];
        if (!cursor.Align4() || !cursor.Read(object.pathID) || !cursor.Read(object.byteStart) || !cursor.Read(object.byteSize) ||
            !cursor.Read(object.typeIndex))
            return false;
        const uint64_t start = uint64_t(object.byteStart) + dataOffset;
        if (start + object.byteSize > fileSize || object.typeIndex >= uint32_t(typeCount))
            return false;
        object.byteStart = uint32_t(start);
    }
    int32_t scriptCount = 0;
    if (!cursor.Read(scriptCount) || scriptCount < 0 || size_t(scriptCount) > size_t(cursor.end - cursor.at) / 12)
        return false;
    for (int32_t i = 0; i < scriptCount; ++i)
    {
        int32_t fileIndex = 0;
        int64_t id = 0;
        if (!cursor.Read(fileIndex) || !cursor.Align4() || !cursor.Read(id))
            return false;
    }
    int32_t externalCount = 0;
    if (!cursor.Read(externalCount) || externalCount < 0 || size_t(externalCount) > size_t(cursor.end - cursor.at) / 22)
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        int32_t type = 0;
        if (!cursor.String() || !cursor.Skip(16) || !cursor.Read(type) || !cursor.String())
            return false;
    }
    return cursor.String() && cursor.at == cursor.end;
}

void BM_HandParse_Metadata_10kObjects(benchmark::State& state)
{
    for (auto _ : state)
    {
        const int fd = open(s_MetadataPath.c_str(), O_RDONLY);
        uint8_t* bytes = static_cast<uint8_t*>(malloc(s_MetadataBytes));
        const bool read = fd >= 0 && pread(fd, bytes, s_MetadataBytes, 0) == ssize_t(s_MetadataBytes);
        HandType* types = nullptr;
        HandObject* objects = nullptr;
        int32_t typeCount = 0;
        int32_t objectCount = 0;
        if (!read || !HandParseMetadata(bytes, s_MetadataBytes, types, typeCount, objects, objectCount) || objectCount != 10000)
            state.SkipWithError("the hand-written parser refused the file");
        benchmark::DoNotOptimize(objects);
        for (int32_t t = 0; types != nullptr && t < typeCount; ++t)
        {
            free(types[t].nodes);
            free(types[t].strings);
        }
        free(types);
        free(objects);
        free(bytes);
        if (fd >= 0)
            close(fd);
    }
}

uint64_t SmallOffset(uint64_t i)
{
    return (i * 7919 % (kSmallFileSize / kSmallRead)) * kSmallRead;
}

void BM_AsyncRead_SmallReads(benchmark::State& state)
{
    const int files = int(state.range(0));
    std::vector<uint8_t> buffer(kSmallRead);
    AsyncReadCommand command;
    command.buffer = buffer.data();
    command.size = kSmallRead;
    uint64_t i = 0;
    for (auto _ : state)
    {
        command.fileName = s_SmallPaths[size_t(i % uint64_t(files))].c_str();
        command.offset = SmallOffset(i++);
        AsyncReadRequestSync(&command);
        if (command.status.load() != kAsyncReadDone)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSmallRead));
}

void ReadDone(AsyncReadCommand* command, int32_t)
{
    static_cast<Semaphore*>(command->userData)->Signal();
}

void BM_AsyncRead_SmallReadsQueued(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kSmallRead);
    Semaphore done;
    AsyncReadCommand command;
    command.buffer = buffer.data();
    command.size = kSmallRead;
    command.callback = &ReadDone;
    command.userData = &done;
    uint64_t i = 0;
    for (auto _ : state)
    {
        command.fileName = s_SmallPaths[size_t(i % 8)].c_str();
        command.offset = SmallOffset(i++);
        AsyncReadRequest(&command);
        done.WaitForSignal();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSmallRead));
}

void BM_Pread_SmallReads(benchmark::State& state)
{
    std::vector<int> descriptors;
    for (int f = 0; f < 8; ++f)
        descriptors.push_back(open(s_SmallPaths[size_t(f)].c_str(), O_RDONLY));
    std::vector<uint8_t> buffer(kSmallRead);
    uint64_t i = 0;
    for (auto _ : state)
    {
        const int fd = descriptors[size_t(i % 8)];
        benchmark::DoNotOptimize(pread(fd, buffer.data(), kSmallRead, off_t(SmallOffset(i++))));
    }
    for (int fd : descriptors)
        close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSmallRead));
}

BENCHMARK(BM_CachedStreamReader_ReadU32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_ReadU32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileCacherRead_Scan)->Arg(7168)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pread_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMetadata_10kObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandParse_Metadata_10kObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncRead_SmallReads)->Arg(8)->Arg(kSmallFileCount);
BENCHMARK(BM_AsyncRead_SmallReadsQueued);
BENCHMARK(BM_Pread_SmallReads);


bool Prepare()
{
    s_Folder = s_Temp.Path();
    if (s_Folder.empty())
        return false;
    s_ScanPath = s_Folder + "/scan";
    s_MetadataPath = s_Folder + "/metadata";
    bool ok = WriteFile(s_ScanPath, kScanSize) && WriteMetadataFile(s_MetadataPath);
    for (int f = 0; f < kSmallFileCount && ok; ++f)
    {
        s_SmallPaths.push_back(s_Folder + "/small" + std::to_string(f));
        ok = WriteFile(s_SmallPaths.back(), kSmallFileSize);
        Warm(s_SmallPaths.back());
    }
    Warm(s_ScanPath);
    Warm(s_MetadataPath);
    return ok;
}

}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    CreateAsyncReadManager();
    if (!Prepare())
    {
        fprintf(stderr, "could not create the benchmark files\n");
        return 1;
    }
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_CachedStreamReader_ReadU32", "BM_Memcpy_ReadU32");
        reporter.PrintRatio("BM_FileCacherRead_Scan/7168", "BM_Pread_Scan");
        reporter.PrintRatio("BM_FileCacherRead_Scan/1048576", "BM_Pread_Scan");
        reporter.PrintRatio("BM_ParseMetadata_10kObjects", "BM_HandParse_Metadata_10kObjects");
        reporter.PrintRatio("BM_AsyncRead_SmallReads/8", "BM_Pread_SmallReads");
        reporter.PrintRatio("BM_AsyncRead_SmallReads/12", "BM_Pread_SmallReads");
        reporter.PrintRatio("BM_AsyncRead_SmallReadsQueued", "BM_Pread_SmallReads");
    });
    DestroyAsyncReadManager();
    return Kestu::Bench::FinishBenchmarks();
}
