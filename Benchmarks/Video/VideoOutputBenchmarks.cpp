// The memory output's per-frame work on the main thread against a plain frame queue:
// - BM_Kestu_SelectPresentRelease: one frame of a playing clip: the due frame selected from a
//   pool of 16 decoded frames, presented (no target) and the queue released up to it; the pool is
//   refilled by its decode jobs outside the timing every 16 frames.
// - BM_Deque_SelectPresentRelease: the same 16 frames in a std::deque under a std::mutex: the
//   front frame whose time is due taken, "presented" and pushed back as free.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
constexpr int kPool = 16;
constexpr double kFrameRate = 30.0;

// Frames of 16 x 16 pixels numbered from 0, as many as asked for.
class CountingMedia : public VideoClipMedia
{
public:
    CountingMedia()
    {
        attributes.SetSize(16, 16);
        attributes.SetFrameRate(kFrameRate);
        attributes.SetFrameCount(1u << 30);
    }
    MediaAttributes* GetAttributes() const override { return const_cast<VP8MediaAttributes*>(&attributes); }
    void* GetNativeHandle() const override { return nullptr; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool DecodeNextFrame(ImageReference&) override { return false; }
    bool ReadAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    bool SeekToTime(double, double) override { return false; }
    bool SeekToFrame(int64_t) override { return false; }
    bool SeekToFrameAndDecode(int64_t, ImageReference&) override { return false; }
    bool SeekToTimeAndDecode(double, ImageReference&) override { return false; }
    int64_t GetFrameCount() const override { return int64_t(attributes.GetFrameCount()); }
    void GetFrameRange(int64_t& first, int64_t& last) const override { first = 0, last = GetFrameCount(); }
    basic_string GetPath() const override { return basic_string("counting.webm"); }
    bool Open(const char*, char, const MediaAttributes*) override { return true; }
    bool Close() override { return true; }
    bool DecodeNextFrameRGBA(ImageReference&, VideoFrameInfo* info) override
    {
        info->frameIndex = next;
        info->time = double(next) / kFrameRate;
        ++next;
        return true;
    }
    void CloseMedia() override {}

    VP8MediaAttributes attributes;
    int64_t next = 0;
};

class PlayingPlayback : public VideoClipPlayback
{
public:
    PlayingPlayback() : VideoClipPlayback("bench.ogv", nullptr, 0, 0, kPool, kVideoMediaFormatOggTheora, false, false, nullptr, nullptr, nullptr) {}
    bool IsPlaying() const override { return true; }
    int64_t GetFrameCount() const override { return 1 << 30; }
    float GetFrameRate() const override { return float(kFrameRate); }
};

void Refill(VideoMediaMemoryOutput& output, CountingMedia& media, std::atomic<uint32_t>& generation)
{
    dynamic_array<AudioSampleProvider::Reference> providers(MemLabelIdentifier::Video);
    JobGroupHandle fence;
    {
        JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
        output.ScheduleDecode(fence, providers, &media, false, &generation, batch, JobGroupHandle(), 1.0f);
    }
    SyncJobGroupHandle(fence);
}

void BM_Kestu_SelectPresentRelease(benchmark::State& state)
{
    CountingMedia media;
    VideoMediaMemoryOutput output(&media, false, kPool);
    PlayingPlayback playback;
    std::atomic<uint32_t> generation{0};
    int64_t frame = 0;
    for (auto _ : state)
    {
        if (frame % kPool == 0)
        {
            state.PauseTiming();
            Refill(output, media, generation);
            state.ResumeTiming();
        }
        VideoClipImage* selected = nullptr;
        output.SelectFrame(playback, selected, double(frame) / kFrameRate);
        int64_t index = -1;
        output.PresentFrame(nullptr, selected, playback, false, &index);
        benchmark::DoNotOptimize(index);
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Kestu_SelectPresentRelease);

struct PlainFrame
{
    int64_t index;
    double time;
    bool ready;
};

void BM_Deque_SelectPresentRelease(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<PlainFrame*> queue;
    std::vector<PlainFrame> frames(kPool);
    for (int i = 0; i < kPool; ++i)
    {
        frames[size_t(i)] = PlainFrame{i, double(i) / kFrameRate, true};
        queue.push_back(&frames[size_t(i)]);
    }
    int64_t frame = 0;
    for (auto _ : state)
    {
        const double t = double(frame) / kFrameRate;
        std::lock_guard<std::mutex> lock(mutex);
        PlainFrame* due = queue.front();
        if (due->ready && due->time < t + 0.01 / kFrameRate)
        {
            queue.pop_front();
            benchmark::DoNotOptimize(due->index);
            // Decoded again at once: due one pool length later.
            due->index += kPool;
            due->time += kPool / kFrameRate;
            queue.push_back(due);
        }
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Deque_SelectPresentRelease);
}
