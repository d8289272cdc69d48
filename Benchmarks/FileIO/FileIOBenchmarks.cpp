// File::Read in 1 MB blocks against raw pread on the same descriptor-level work:
//   BM_FileRead_Engine   File::Read through the file system and the local handler
//   BM_FileRead_Pread    pread on an open descriptor (the anchor)
// The file (16 MB) sits in the page cache, so the ratio measures the engine's own overhead.
// After the run one line: "ratio BM_FileRead_Engine / BM_FileRead_Pread = x" (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/File/File.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kFileSize = 16 * kBlockSize;
std::string s_Path;

bool MakeFile(const TemporaryFolder& folder)
{
    const std::string path = folder / "data";
    const int fd = folder.Path().empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd == -1)
        return false;
    std::vector<char> block(kBlockSize);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 31);
    bool ok = true;
    for (size_t written = 0; written < kFileSize && ok; written += kBlockSize)
        ok = write(fd, block.data(), block.size()) == ssize_t(block.size());
    close(fd);
    s_Path = path;
    return ok;
}

void BM_FileRead_Engine(benchmark::State& state)
{
    std::vector<char> buffer(kBlockSize);
    File file;
    if (!file.Open(s_Path.c_str(), kFileRead))
    {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
    {
        for (uint64_t position = 0; position < kFileSize; position += kBlockSize)
            benchmark::DoNotOptimize(file.Read(position, buffer.data(), kBlockSize));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_FileRead_Pread(benchmark::State& state)
{
    std::vector<char> buffer(kBlockSize);
    const int fd = open(s_Path.c_str(), O_RDONLY);
    if (fd == -1)
    {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
    {
        for (off_t position = 0; position < off_t(kFileSize); position += off_t(kBlockSize))
            benchmark::DoNotOptimize(pread(fd, buffer.data(), kBlockSize, position));
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

BENCHMARK(BM_FileRead_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileRead_Pread)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    const TemporaryFolder folder("kestu-bench-file");
    if (!MakeFile(folder))
    {
        fprintf(stderr, "could not create the benchmark file\n");
        return 1;
    }
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_FileRead_Engine", "BM_FileRead_Pread");
    });
    return Kestu::Bench::FinishBenchmarks();
}
