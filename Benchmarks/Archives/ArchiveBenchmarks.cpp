// The engine's decompressors and archive reads against direct calls of what they stand on, on
// the same bytes in the same run:
//   BM_Lz4Decompressor_1MiB / BM_Lz4DecompressSafe_1MiB and the LZMA pair: the decompressors
//     against the libraries (above 1: slower than the library).
//   BM_ArchiveRead_Stored / BM_Pread_Stored: 1 MiB of a file inside a stored archive, read through
//     the archive file system, against pread of the same file range (both from the page cache).
//   BM_ArchiveRead_Lz4 / BM_Lz4DecodeRaw_Blocks: 1 MiB over eight whole 128 KiB LZ4 blocks read
//     through the archive file system (file read included), against LZ4_decompress_safe of the
//     same blocks already in memory.
//   BM_ArchiveRead_LzmaPartial / BM_LzmaDecode_WholeBlock: 4 KiB near the start of a 4 MiB
//     sequential LZMA block with nothing cached, against decoding the whole block at once: well
//     below 1 when a read near the start decodes only its first window.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <lz4.h>
#include <lzma/LzmaDec.h>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Streaming/ArchiveFileSystem.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/ArchiveStorageReader.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

namespace
{
constexpr size_t kSize = 1 << 20;

std::vector<uint8_t> MakeContent(size_t size = kSize, uint32_t seed = 12345)
{
    static const char* const words[] = {"mesh ", "texture ", "shader ", "m_GameObject ", "sharedassets ", "transform ",
        "0.000000 ", "\x01\x00\x00\x00", "material "};
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = seed;
    while (bytes.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) < 16)
        {
            // A stretch of noise, as in packed textures.
            for (int i = 0; i < 256 && bytes.size() < size; ++i)
            {
                state = state * 1664525u + 1013904223u;
                bytes.push_back(uint8_t(state >> 16));
            }
            continue;
        }
        for (const char* word = words[(state >> 8) % 9]; *word != 0 && bytes.size() < size; ++word)
            bytes.push_back(uint8_t(*word));
    }
    return bytes;
}

const std::vector<uint8_t>& Content()
{
    static const std::vector<uint8_t> content = MakeContent();
    return content;
}

// ---- archives on disk ----

std::string s_Folder;

// An archive of four 1 MiB files (the first is the one read) written to the benchmark folder.
std::string WriteArchive(const char* name, const ArchiveWriterSettings& settings, size_t fileSize)
{
    ArchiveWriter writer;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> bytes = MakeContent(fileSize, 777 + i);
        writer.AddFile(("file" + std::to_string(i)).c_str(), bytes.data(), bytes.size());
    }
    dynamic_array<uint8_t> out;
    const std::string path = s_Folder + "/" + name;
    if (!writer.WriteKestuFS(settings, out) || !WriteArchiveBytesToFile(path.c_str(), out))
        abort();
    return path;
}

// The archive file system over one archive, with its first file open.
struct MountedFile
{
    explicit MountedFile(const std::string& archive)
        : archives(MemLabelIdentifier::File, s_Folder.c_str())
        , entry((s_Folder + "/file0").c_str())
    {
        if (!archives.MountArchive(archive.c_str(), nullptr) || !archives.Open(entry, kFileRead, 0))
            abort();
    }
    ~MountedFile() { archives.Close(entry); }

    ArchiveFileSystem archives;
    FileEntryData entry;
};

// Reads the whole first file of the archive through the archive file system each iteration.
void ReadFirstFile(benchmark::State& state, const std::string& archive)
{
    MountedFile file(archive);
    std::vector<uint8_t> output(kSize);
    for (auto _ : state)
    {
        uint64_t actual = 0;
        if (!file.archives.ReadAt(file.entry, 0, kSize, output.data(), &actual) || actual != kSize)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

ArchiveWriterSettings StoredBlocks()
{
    ArchiveWriterSettings settings;
    settings.blockCompression = kCompressionNone;
    return settings;
}

void BM_ArchiveRead_Stored(benchmark::State& state)
{
    ReadFirstFile(state, WriteArchive("stored.kestu3d", StoredBlocks(), kSize));
}

void BM_Pread_Stored(benchmark::State& state)
{
    const std::string path = WriteArchive("stored.kestu3d", StoredBlocks(), kSize);
    MountedFile file(path);
    basic_string physical;
    uint64_t offset = 0, size = 0;
    if (!file.archives.GetFileLocation(file.entry, physical, offset, size))
        abort();
    const int descriptor = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> output(kSize);
    for (auto _ : state)
    {
        if (pread(descriptor, output.data(), kSize, off_t(offset)) != ssize_t(kSize))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(output.data());
    }
    close(descriptor);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

ArchiveWriterSettings Lz4Blocks()
{
    ArchiveWriterSettings settings;
    settings.blockCompression = kCompressionLz4;
    settings.blockSize = 128 * 1024;
    return settings;
}

void BM_ArchiveRead_Lz4(benchmark::State& state)
{
    ReadFirstFile(state, WriteArchive("lz4.kestu3d", Lz4Blocks(), kSize));
}

void BM_Lz4DecodeRaw_Blocks(benchmark::State& state)
{
    // The same file's blocks, compressed the same way, already in memory.
    const std::vector<uint8_t> content = MakeContent(kSize, 777);
    const size_t blockSize = Lz4Blocks().blockSize;
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t at = 0; at < content.size(); at += blockSize)
    {
        dynamic_array<uint8_t> out;
        if (!CompressArchiveData(kCompressionLz4, content.data() + at, blockSize, 1, false, out))
            abort();
        blocks.emplace_back(out.begin(), out.end());
    }
    std::vector<uint8_t> output(kSize);
    for (auto _ : state)
    {
        size_t at = 0;
        for (const std::vector<uint8_t>& block : blocks)
        {
            const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                reinterpret_cast<char*>(output.data() + at), int(block.size()), int(blockSize));
            if (produced != int(blockSize))
                state.SkipWithError("decoding failed");
            at += blockSize;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

constexpr size_t kLzmaBlockSize = 4 << 20;

void BM_ArchiveRead_LzmaPartial(benchmark::State& state)
{
    ArchiveWriterSettings settings;
    settings.blockCompression = kCompressionLzma;
    settings.sequentialBlocks = true;
    settings.blockSize = kLzmaBlockSize;
    const std::string path = WriteArchive("lzma.kestu3d", settings, kLzmaBlockSize);
    ArchiveStorageReader* reader = KESTU_NEW(ArchiveStorageReader, MemLabelIdentifier::File, MemLabelIdentifier::File);
    if (reader->Open(FileEntryData(path.c_str()), 0, true, true) != 0)
        abort();
    reader->CloseArchiveFile();
    std::vector<uint8_t> output(4096);
    for (auto _ : state)
    {
        // Opening and closing the archive's file each time leaves nothing cached.
        reader->OpenArchiveFile(true);
        uint64_t actual = 0;
        if (!reader->Read(1000, output.size(), output.data(), &actual) || actual != output.size())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(output.data());
        reader->CloseArchiveFile();
    }
    reader->Release();
}

void BM_LzmaDecode_WholeBlock(benchmark::State& state)
{
    const std::vector<uint8_t> content = MakeContent(kLzmaBlockSize, 777);
    dynamic_array<uint8_t> compressed;
    if (!CompressArchiveData(kCompressionLzma, content.data(), content.size(), 1, false, compressed))
        abort();
    std::vector<uint8_t> output(kLzmaBlockSize);
    LzmaDecompressor decompressor;
    for (auto _ : state)
    {
        size_t sourceSize = compressed.size(), outputSize = output.size();
        if (!decompressor.DecompressMemory(compressed.data(), sourceSize, output.data(), outputSize) || outputSize != output.size())
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
}

std::vector<uint8_t> Compressed(int32_t type)
{
    dynamic_array<uint8_t> out;
    if (!CompressArchiveData(type, Content().data(), Content().size(), 1, false, out))
        abort();
    return std::vector<uint8_t>(out.begin(), out.end());
}

void BM_Lz4Decompressor_1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLz4);
    std::vector<uint8_t> output(kSize);
    Lz4Decompressor decompressor;
    for (auto _ : state)
    {
        size_t sourceSize = compressed.size(), outputSize = output.size();
        if (!decompressor.DecompressMemory(compressed.data(), sourceSize, output.data(), outputSize))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Lz4DecompressSafe_1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLz4);
    std::vector<uint8_t> output(kSize);
    for (auto _ : state)
    {
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()),
            reinterpret_cast<char*>(output.data()), int(compressed.size()), int(output.size()));
        if (produced != int(kSize))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_LzmaDecompressor_OneShot(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLzma);
    std::vector<uint8_t> output(kSize);
    LzmaDecompressor decompressor;
    for (auto _ : state)
    {
        size_t sourceSize = compressed.size(), outputSize = output.size();
        if (!decompressor.DecompressMemory(compressed.data(), sourceSize, output.data(), outputSize) || outputSize != kSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void* PlainAlloc(void*, size_t size)
{
    return malloc(size);
}

void PlainFree(void*, void* address)
{
    free(address);
}

void BM_LzmaDecode_OneShot(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLzma);
    std::vector<uint8_t> output(kSize);
    ISzAlloc allocator = {&PlainAlloc, &PlainFree};
    for (auto _ : state)
    {
        SizeT inputSize = compressed.size() - LZMA_PROPS_SIZE, outputSize = output.size();
        ELzmaStatus status;
        if (LzmaDecode(output.data(), &outputSize, compressed.data() + LZMA_PROPS_SIZE, &inputSize, compressed.data(),
                LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &allocator) != SZ_OK || outputSize != kSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

BENCHMARK(BM_Lz4Decompressor_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lz4DecompressSafe_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzmaDecompressor_OneShot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzmaDecode_OneShot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveRead_Stored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pread_Stored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveRead_Lz4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lz4DecodeRaw_Blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveRead_LzmaPartial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzmaDecode_WholeBlock)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    const TemporaryFolder folder("kestu-bench-archives");
    s_Folder = folder.Path();
    if (s_Folder.empty())
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Lz4Decompressor_1MiB", "BM_Lz4DecompressSafe_1MiB");
        reporter.PrintRatio("BM_LzmaDecompressor_OneShot", "BM_LzmaDecode_OneShot");
        reporter.PrintRatio("BM_ArchiveRead_Stored", "BM_Pread_Stored");
        reporter.PrintRatio("BM_ArchiveRead_Lz4", "BM_Lz4DecodeRaw_Blocks");
        reporter.PrintRatio("BM_ArchiveRead_LzmaPartial", "BM_LzmaDecode_WholeBlock");
    });
    return Kestu::Bench::FinishBenchmarks();
}
