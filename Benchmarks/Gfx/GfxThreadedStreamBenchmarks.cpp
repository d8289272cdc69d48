// The client's data blocks and the ring under it:
//   BM_GfxClient_Upload_64KB, _4MB, _8MB: a copied texture upload of that size through the
//     client's 8 MB ring (64 KB and 4 MB, half the ring, go inline; 8 MB is streamed in 4096-byte
//     pieces) while the render thread consumes it, against a memcpy of the same size
//     (BM_Memcpy_64KB, _4MB, _8MB). Bytes per second are reported.
//   BM_ThreadedStreamBuffer_SPSC: the floor under every recorded command: one thread writes
//     world-matrix commands (an id and a 64-byte matrix, framed as the client frames them) into
//     an 8 MB ring, publishing every 64 commands, and another reads them back, releasing its
//     read position every 64 commands as the render thread does; against the same records
//     through moodycamel::ReaderWriterQueue (BM_ReaderWriterQueue_SPSC).
#include <benchmark/benchmark.h>
#include <readerwriterqueue/readerwriterqueue.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

void PrintGfxThreadedStreamRatios(Kestu::Bench::RatioReporter& reporter);
void SetGfxThreadedStreamDevice(GfxDevice* client);

namespace
{
GfxDevice* s_StreamClient = nullptr;

const std::vector<uint8_t>& UploadBytes()
{
    static const std::vector<uint8_t> bytes(GfxDeviceClient::kMainStreamSize, 0x3C);
    return bytes;
}

void ClientUpload(benchmark::State& state, size_t size)
{
    const std::vector<uint8_t>& bytes = UploadBytes();
    for (auto _ : state)
        s_StreamClient->UploadTexture2D(1, kTexDim2D, bytes.data(), int32_t(size), 1024, 1024, GraphicsFormat(4), 1, 0, 0);
    s_StreamClient->Finish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void Memcpy(benchmark::State& state, size_t size)
{
    const std::vector<uint8_t>& bytes = UploadBytes();
    std::vector<uint8_t> target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

constexpr size_t k64KB = 64 * 1024;
constexpr size_t k4MB = GfxDeviceClient::kMainStreamSize / 2;
constexpr size_t k8MB = GfxDeviceClient::kMainStreamSize;

void BM_GfxClient_Upload_64KB(benchmark::State& state) { ClientUpload(state, k64KB); }
void BM_GfxClient_Upload_4MB(benchmark::State& state) { ClientUpload(state, k4MB); }
void BM_GfxClient_Upload_8MB(benchmark::State& state) { ClientUpload(state, k8MB); }
void BM_Memcpy_64KB(benchmark::State& state) { Memcpy(state, k64KB); }
void BM_Memcpy_4MB(benchmark::State& state) { Memcpy(state, k4MB); }
void BM_Memcpy_8MB(benchmark::State& state) { Memcpy(state, k8MB); }

// One recorded world-matrix command as the ring carries it.
struct MatrixCommand
{
    int32_t id;
    float matrix[16];
};
constexpr int kCommands = 1 << 16;
constexpr int kPublishEvery = 64;

void BM_ThreadedStreamBuffer_SPSC(benchmark::State& state)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, GfxDeviceClient::kMainStreamSize, MemLabelIdentifier::GfxThread);
    float sum = 0.0f;
    for (auto _ : state)
    {
        std::thread writer([&stream] {
            float matrix[16] = {};
            for (int i = 0; i < kCommands; ++i)
            {
                matrix[12] = float(i & 1023);
                WriteGfxItem(stream, int32_t(GfxCommand::SetWorldMatrix));
                WriteGfxItem(stream, matrix);
                if ((i + 1) % kPublishEvery == 0)
                    PublishGfxStream(stream);
            }
            PublishGfxStream(stream);
        });
        for (int i = 0; i < kCommands; ++i)
        {
            const int32_t id = ReadGfxItem<int32_t>(stream);
            const float* matrix = static_cast<const float*>(stream.GetReadPointer(64, 4));
            sum += matrix[12] + float(id);
            if ((i + 1) % kPublishEvery == 0)
                PublishGfxStreamReadPosition(stream);
        }
        PublishGfxStreamReadPosition(stream);
        writer.join();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

void BM_ReaderWriterQueue_SPSC(benchmark::State& state)
{
    moodycamel::ReaderWriterQueue<MatrixCommand> queue(GfxDeviceClient::kMainStreamSize / sizeof(MatrixCommand));
    float sum = 0.0f;
    for (auto _ : state)
    {
        std::thread writer([&queue] {
            MatrixCommand command = {int32_t(GfxCommand::SetWorldMatrix), {}};
            for (int i = 0; i < kCommands; ++i)
            {
                command.matrix[12] = float(i & 1023);
                while (!queue.try_enqueue(command))
                {
                }
            }
        });
        MatrixCommand command;
        for (int i = 0; i < kCommands; ++i)
        {
            while (!queue.try_dequeue(command))
            {
            }
            sum += command.matrix[12] + float(command.id);
        }
        writer.join();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}
}

BENCHMARK(BM_GfxClient_Upload_64KB)->UseRealTime();
BENCHMARK(BM_Memcpy_64KB);
BENCHMARK(BM_GfxClient_Upload_4MB)->UseRealTime();
BENCHMARK(BM_Memcpy_4MB);
BENCHMARK(BM_GfxClient_Upload_8MB)->UseRealTime();
BENCHMARK(BM_Memcpy_8MB);
BENCHMARK(BM_ThreadedStreamBuffer_SPSC)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderWriterQueue_SPSC)->UseRealTime()->Unit(benchmark::kMicrosecond);

void SetGfxThreadedStreamDevice(GfxDevice* client)
{
    s_StreamClient = client;
}

void PrintGfxThreadedStreamRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_GfxClient_Upload_64KB/real_time", "BM_Memcpy_64KB");
    reporter.PrintRatio("BM_GfxClient_Upload_4MB/real_time", "BM_Memcpy_4MB");
    reporter.PrintRatio("BM_GfxClient_Upload_8MB/real_time", "BM_Memcpy_8MB");
    reporter.PrintRatio("BM_ThreadedStreamBuffer_SPSC/real_time", "BM_ReaderWriterQueue_SPSC/real_time");
}
