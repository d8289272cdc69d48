// The frame queue between media the engine decodes and the player's texture. Background decode
// jobs fill a fixed pool of frames ahead of time (one job after the other, so the media is never
// decoded by two threads at once); the main thread asks which frame is due at its clock's time,
// uploads it and converts it into the player's texture. A frame handed to the GPU stays held
// until a callback on the device's command stream gives it back, so it is never rewritten while
// the GPU may still read its upload. The decode jobs also rewind the media at the loop point
// themselves: frames of the next pass are due one duration later (the pool's loop offset).
#pragma once
#include <atomic>
#include <cstdint>
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/VideoMedia.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class JobBatchScheduler;
class Texture;
class VideoClipPlayback;

class VideoMediaOutputFrame
{
public:
    virtual ~VideoMediaOutputFrame() = default;
};

// One decoded picture: the luma plane (or the whole RGBA picture) and the chroma planes.
class VideoClipImage : public VideoMediaOutputFrame
{
public:
    // planar: w << alpha by h luma, half of that (rounded up) for chroma, two chroma planes with
    // separate chroma else one two-channel plane; RGBA: one w x h picture. image has no pixels
    // when it cannot be allocated.
    VideoClipImage(int32_t width, int32_t height, bool planar, bool alpha, bool separateChroma);
    ~VideoClipImage() override;

    // A chroma plane's side for a luma side: an odd last column or row keeps a chroma sample of
    // its own (the decoder's 4:2:0 layout), which halving down would drop.
    static int32_t ChromaSide(int32_t lumaSide) { return (lumaSide + 1) / 2; }

    Image image;
    Image* planeU = nullptr;
    Image* planeV = nullptr;
    int64_t frameIndex = 0;
    double time = 0.0;
    double loopOffset = 0.0;
    bool ready = false;
    bool inUse = false;
    // Set by the device's callback on the render thread once it has used a held frame's upload.
    std::atomic<bool> releasedByDevice{false};
    // The pool's lists.
    VideoClipImage* previous = nullptr;
    VideoClipImage* next = nullptr;
};

// An intrusive list of frames; the frames belong to whoever holds the list.
struct VideoFrameList
{
    VideoClipImage* first = nullptr;
    VideoClipImage* last = nullptr;
    bool empty() const { return first == nullptr; }
    void PushBack(VideoClipImage* frame);
    void Unlink(VideoClipImage* frame);
};

struct VideoFramePool
{
    VideoFrameList queue;
    uint64_t frameCount = 0;
    std::atomic<int32_t> jobsInFlight{0};
    VideoFrameList held;
    Mutex mutex;
    std::atomic<float> loopOffset{0.0f};
};

class VideoMediaOutput
{
public:
    virtual ~VideoMediaOutput() = default;
    // A job after dependency that forgets every decoded frame; its fence in fence.
    virtual void ScheduleFlush(JobGroupHandle& fence, JobBatchScheduler& batch, const JobGroupHandle& dependency) = 0;
    virtual bool HasEnoughFrames() const = 0;
    virtual bool FetchNextFrame() { return HasEnoughFrames(); }
    virtual int32_t GetReadyFrameCount() const = 0;
    // The frame due at t; false without one (a catch-up seek may have been asked for).
    virtual bool SelectFrame(VideoClipPlayback& playback, VideoClipImage*& frame, double t) = 0;
    // Main thread: the frame into target; true also when nothing could be drawn.
    virtual bool PresentFrame(Texture* target, VideoClipImage* frame, VideoClipPlayback& playback, bool rewindRunning, int64_t* frameIndex) = 0;
    // 1 when the frames carry alpha.
    virtual uint32_t GetPixelFormat() const = 0;
    virtual bool WrapsAtLoopPoint() const = 0;
    virtual bool GetNextFrameTime(double& time) const = 0;
    virtual void AddLoopOffset(double seconds) = 0;
    // The playback stepped its clock from from to to.
    virtual void Advance(VideoClipPlayback& playback, double from, double to) = 0;
    // Decode jobs for the free slots (at least one) into batch, chained after dependency; the
    // last one's fence in fence. The jobs in flight after scheduling.
    virtual int32_t ScheduleDecode(JobGroupHandle& fence, dynamic_array<AudioSampleProvider::Reference>& providers, VideoClipMedia* media, bool loop,
        const std::atomic<uint32_t>* generation, JobBatchScheduler& batch, const JobGroupHandle& dependency, float speed) = 0;
    virtual int32_t GetFreeSlotCount() const = 0;
    virtual int32_t GetError() const { return m_Error; }
    virtual void Start() {}
    virtual void Release() {}
    // Looping was switched off.
    virtual void ResetLoopOffset() {}
    virtual VideoClipMedia* GetMedia() const = 0;
    virtual double GetCatchUpFrameCount() const { return 20.0; }

protected:
    int32_t m_Error = 0;
};

class VideoMediaMemoryOutput : public VideoMediaOutput
{
public:
    // Error of Start when the conversion shader is missing.
    static constexpr int32_t kErrorNoDecodeShader = 8;

    // A pool of min(the media's frame count, queueLength) frames (fewer when memory runs out).
    VideoMediaMemoryOutput(VideoClipMedia* media, bool textureOutput, uint32_t queueLength);
    ~VideoMediaMemoryOutput() override;

    void ScheduleFlush(JobGroupHandle& fence, JobBatchScheduler& batch, const JobGroupHandle& dependency) override;
    bool HasEnoughFrames() const override;
    int32_t GetReadyFrameCount() const override;
    bool SelectFrame(VideoClipPlayback& playback, VideoClipImage*& frame, double t) override;
    bool PresentFrame(Texture* target, VideoClipImage* frame, VideoClipPlayback& playback, bool rewindRunning, int64_t* frameIndex) override;
    uint32_t GetPixelFormat() const override;
    bool WrapsAtLoopPoint() const override { return true; }
    bool GetNextFrameTime(double& time) const override;
    void AddLoopOffset(double seconds) override;
    void Advance(VideoClipPlayback& playback, double from, double to) override;
    int32_t ScheduleDecode(JobGroupHandle& fence, dynamic_array<AudioSampleProvider::Reference>& providers, VideoClipMedia* media, bool loop,
        const std::atomic<uint32_t>* generation, JobBatchScheduler& batch, const JobGroupHandle& dependency, float speed) override;
    int32_t GetFreeSlotCount() const override;
    void Start() override;
    void ResetLoopOffset() override;
    VideoClipMedia* GetMedia() const override { return m_Media; }
    double GetCatchUpFrameCount() const override;

    uint64_t GetFrameCount() const { return m_Pool.frameCount; }
    bool IsPlanar() const { return m_Planar; }
    double GetCatchUpFactor() const { return m_CatchUpFactor; }
    int32_t GetPlaneTextureID(int32_t plane) const { return plane == 0 ? m_TextureY : plane == 1 ? m_TextureU : m_TextureV; }

private:
    struct DecodeRecord;
    static void DecodeJob(void* userData);
    static void FlushJob(void* userData);
    static void ReleaseHeldFrame(int32_t eventID, void* data);
    int32_t CountReadyFrames() const;
    // Under the mutex: every frame up to frame goes back to the free end of the queue, except
    // frame itself when keep is set, which is held until the device has drawn with it.
    void ReleaseUpTo(VideoClipImage* frame, bool keep);
    void DestroyPlaneTextures();

    VideoClipMedia* m_Media;
    mutable VideoFramePool m_Pool;
    bool m_Planar;
    bool m_Alpha;
    bool m_SeparateChroma;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_AlphaMode;
    int32_t m_TextureY;
    int32_t m_TextureU;
    int32_t m_TextureV;
    dynamic_array<float> m_AudioBuffer;
    double m_CatchUpFactor;
};

// The output of media that decode straight into textures (CanDecodeToTexture): the media selects
// and presents its own frames, so there is no pool. No media of this build decodes to textures,
// so selection, presentation and decoding find nothing to do; the clip playback makes this kind
// only for such media.
class VideoMediaTextureOutput : public VideoMediaOutput
{
public:
    static constexpr int32_t kSlots = 8;

    explicit VideoMediaTextureOutput(VideoClipMedia* media);

    void ScheduleFlush(JobGroupHandle& fence, JobBatchScheduler& batch, const JobGroupHandle& dependency) override;
    bool HasEnoughFrames() const override { return false; }
    int32_t GetReadyFrameCount() const override { return 0; }
    bool SelectFrame(VideoClipPlayback& playback, VideoClipImage*& frame, double t) override;
    bool PresentFrame(Texture* target, VideoClipImage* frame, VideoClipPlayback& playback, bool rewindRunning, int64_t* frameIndex) override;
    uint32_t GetPixelFormat() const override { return 0; }
    bool WrapsAtLoopPoint() const override { return false; }
    // The media's next texture time plus the loop offset; false: no media reports one.
    bool GetNextFrameTime(double& time) const override;
    void AddLoopOffset(double seconds) override { m_TimeOffset += seconds; }
    void Advance(VideoClipPlayback& playback, double from, double to) override;
    int32_t ScheduleDecode(JobGroupHandle& fence, dynamic_array<AudioSampleProvider::Reference>& providers, VideoClipMedia* media, bool loop,
        const std::atomic<uint32_t>* generation, JobBatchScheduler& batch, const JobGroupHandle& dependency, float speed) override;
    // kSlots less the jobs in flight, not below 0.
    int32_t GetFreeSlotCount() const override;
    VideoClipMedia* GetMedia() const override { return m_Media; }

    double GetTimeOffset() const { return m_TimeOffset; }

private:
    VideoClipMedia* m_Media;
    dynamic_array<float> m_AudioBuffer;
    std::atomic<int32_t> m_JobsInFlight{0};
    double m_TimeOffset = 0.0;
    double m_CurrentFrameTime = 0.0;
};
