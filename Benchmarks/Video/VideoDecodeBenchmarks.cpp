// WebM decoding, each against an anchor in the same run (the ratios are printed by the main in
// VideoBenchmarks.cpp):
// - BM_Kestu_ConvertYUVToRGBA: ConvertYUVToRGBA (fixed-point BT.601) on a 640 x 360 picture,
//   against BM_Float_ConvertYUVToRGBA, a plain per-pixel float BT.601 loop.
// - BM_Kestu_DecodeNextFrameYUV: VP8VideoMedia::DecodeNextFrameYUV over a 320 x 180 clip, against
//   BM_Libvpx_Decode, vpx_codec_decode + vpx_codec_get_frame on the same packets (the media adds
//   demuxing and the plane copies).
// - BM_Kestu_DecodeJobs/<workers>: the memory outputs' decode jobs on a job queue of 1, 2 and 8
//   workers: 8 looping clips (320 x 180) whose outputs each fill their pool of 16 frames through
//   a chain of 16 decode jobs, all chains at once, then are flushed; wall time per decoded frame.
//   One output's jobs run one after another, so the chains of the 8 clips are what the workers
//   share; the main thread helps while it waits. The ratios 2 / 1 and 8 / 1 workers tell the
//   scaling (below 1: faster with more workers).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Modules/Video/VP8VideoMedia.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/VideoYUVConversion.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Planes
{
    std::vector<uint8_t> y, u, v, rgba;
    Planes() : y(size_t(kWidth * kHeight)), u(size_t(kWidth * kHeight / 4)), v(size_t(kWidth * kHeight / 4)), rgba(size_t(kWidth * kHeight * 4))
    {
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(16 + i * 7 % 220);
        for (size_t i = 0; i < u.size(); ++i)
            u[i] = uint8_t(16 + i * 3 % 224), v[i] = uint8_t(240 - i * 5 % 224);
    }
};

Planes& GetPlanes()
{
    static Planes planes;
    return planes;
}

void BM_Kestu_ConvertYUVToRGBA(benchmark::State& state)
{
    Planes& planes = GetPlanes();
    VideoYUVConversion conversion;
    conversion.planeY = planes.y.data();
    conversion.planeU = planes.u.data();
    conversion.planeV = planes.v.data();
    conversion.strideY = kWidth;
    conversion.strideU = conversion.strideV = kWidth / 2;
    conversion.destination = planes.rgba.data();
    conversion.width = kWidth;
    conversion.height = kHeight;
    conversion.destinationStride = kWidth * 4;
    for (auto _ : state)
    {
        ConvertYUVToRGBA(conversion);
        benchmark::DoNotOptimize(planes.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

uint8_t ClampFloat(float value)
{
    return uint8_t(value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value);
}

void BM_Float_ConvertYUVToRGBA(benchmark::State& state)
{
    Planes& planes = GetPlanes();
    for (auto _ : state)
    {
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x)
            {
                const float y = 1.164f * (float(planes.y[size_t(row * kWidth + x)]) - 16.0f);
                const float u = float(planes.u[size_t(row / 2 * (kWidth / 2) + x / 2)]) - 128.0f;
                const float v = float(planes.v[size_t(row / 2 * (kWidth / 2) + x / 2)]) - 128.0f;
                uint8_t* out = planes.rgba.data() + (row * kWidth + x) * 4;
                out[0] = ClampFloat(y + 1.596f * v);
                out[1] = ClampFloat(y - 0.813f * v - 0.391f * u);
                out[2] = ClampFloat(y + 2.018f * u);
                out[3] = 255;
            }
        benchmark::DoNotOptimize(planes.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

struct Clip
{
    std::string path;
    WebMTestOutput output;
};

Clip& GetClip()
{
    static Clip clip = [] {
        Clip made;
        WebMTestClip description;
        description.width = 320;
        description.height = 180;
        description.frames = 50;
        made.output = WriteWebMTestClip(description);
        made.path = std::string(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp") + "/kestu-bench-video-" + std::to_string(getpid()) + ".webm";
        std::ofstream(made.path, std::ios::binary).write(reinterpret_cast<const char*>(made.output.bytes.data()), std::streamsize(made.output.bytes.size()));
        std::atexit([] { std::remove(GetClip().path.c_str()); });
        return made;
    }();
    return clip;
}

void BM_Kestu_DecodeNextFrameYUV(benchmark::State& state)
{
    Clip& clip = GetClip();
    VP8VideoMedia media;
    if (!media.OpenRange(clip.path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr))
    {
        state.SkipWithError("the clip does not open");
        return;
    }
    Image y(320, 180, kTexFormatAlpha8), u(160, 90, kTexFormatAlpha8), v(160, 90, kTexFormatAlpha8);
    int64_t frames = 0;
    for (auto _ : state)
    {
        if (!media.DecodeNextFrameYUV(y, u, v, nullptr))
        {
            state.PauseTiming();
            media.Rewind();
            state.ResumeTiming();
            continue;
        }
        ++frames;
    }
    state.SetItemsProcessed(frames);
}

void BM_Libvpx_Decode(benchmark::State& state)
{
    Clip& clip = GetClip();
    vpx_codec_ctx_t codec;
    vpx_codec_dec_cfg_t config = {1, 320, 180};
    vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &config, 0);
    size_t next = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        if (next == clip.output.packets.size())
        {
            next = 0;
            continue;
        }
        const std::vector<uint8_t>& packet = clip.output.packets[next++];
        vpx_codec_decode(&codec, packet.data(), unsigned(packet.size()), nullptr, 0);
        vpx_codec_iter_t iterator = nullptr;
        benchmark::DoNotOptimize(vpx_codec_get_frame(&codec, &iterator));
        ++frames;
    }
    state.SetItemsProcessed(frames);
    vpx_codec_destroy(&codec);
}

// The job system again with that many workers (the run's own count when -1).
void UseJobWorkers(int32_t workers)
{
    if (workers != -1 && IsJobQueueCreated() && GetJobQueueWorkerCount() == uint32_t(workers))
        return;
    ShutdownJobSystem();
    InitializeJobSystem(workers);
}

void BM_Kestu_DecodeJobs(benchmark::State& state)
{
    constexpr int kClips = 8;
    constexpr int kQueue = 16;
    Clip& clip = GetClip();
    UseJobWorkers(int32_t(state.range(0)));
    std::vector<std::unique_ptr<VP8VideoMedia>> media;
    std::vector<std::unique_ptr<VideoMediaMemoryOutput>> outputs;
    for (int i = 0; i < kClips; ++i)
    {
        media.push_back(std::make_unique<VP8VideoMedia>());
        if (!media.back()->OpenRange(clip.path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr))
        {
            state.SkipWithError("the clip does not open");
            return;
        }
        outputs.push_back(std::make_unique<VideoMediaMemoryOutput>(media.back().get(), true, kQueue));
    }
    std::atomic<uint32_t> generation{0};
    int64_t frames = 0;
    for (auto _ : state)
    {
        std::vector<JobGroupHandle> fences(kClips);
        {
            JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
            for (int i = 0; i < kClips; ++i)
            {
                dynamic_array<AudioSampleProvider::Reference> providers(MemLabelIdentifier::Video);
                outputs[size_t(i)]->ScheduleDecode(fences[size_t(i)], providers, media[size_t(i)].get(), true, &generation, batch, JobGroupHandle(), 1.0f);
            }
        }
        for (JobGroupHandle& fence : fences)
            SyncJobGroupHandle(fence);
        state.PauseTiming();
        for (const std::unique_ptr<VideoMediaMemoryOutput>& output : outputs)
            frames += output->GetReadyFrameCount();
        {
            JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
            for (int i = 0; i < kClips; ++i)
                outputs[size_t(i)]->ScheduleFlush(fences[size_t(i)], batch, JobGroupHandle());
        }
        for (JobGroupHandle& fence : fences)
            SyncJobGroupHandle(fence);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(frames);
    outputs.clear();
    media.clear();
    UseJobWorkers(-1);
}

BENCHMARK(BM_Kestu_ConvertYUVToRGBA);
BENCHMARK(BM_Float_ConvertYUVToRGBA);
BENCHMARK(BM_Kestu_DecodeNextFrameYUV);
BENCHMARK(BM_Libvpx_Decode);
BENCHMARK(BM_Kestu_DecodeJobs)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
