#include "Modules/Video/VideoMediaOutput.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoDecodeShader.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr uint32_t kPlaneTextureHideFlags = 61;
constexpr uint32_t kPlaneTextureCreationFlags = 16;

Texture2D* ResolvePlaneTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}

int32_t CreatePlaneTexture(const char* name, int32_t width, int32_t height, TextureFormat format)
{
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Video);
    texture->SetHideFlags(kPlaneTextureHideFlags);
    texture->SetName(name);
    if (!texture->InitTexture(width, height, format, kPlaneTextureCreationFlags, 1))
    {
        DestroySingleObject(texture);
        return 0;
    }
    texture->SetFilterMode(0);
    return texture->GetInstanceID();
}
}

// ---- Frames

VideoClipImage::VideoClipImage(int32_t width, int32_t height, bool planar, bool alpha, bool separateChroma)
    : image()
{
    if (!planar)
    {
        image.Reformat(width, height, kTexFormatRGBA32, true);
        return;
    }
    const int32_t lumaWidth = width << (alpha ? 1 : 0);
    image.Reformat(lumaWidth, height, kTexFormatAlpha8, true);
    if (image.GetImageData() == nullptr)
        return;
    if (separateChroma)
    {
        planeU = KESTU_NEW(Image, MemLabelIdentifier::Video, ChromaSide(lumaWidth), ChromaSide(height), kTexFormatAlpha8);
        planeV = KESTU_NEW(Image, MemLabelIdentifier::Video, ChromaSide(lumaWidth), ChromaSide(height), kTexFormatAlpha8);
    }
    else
        planeU = KESTU_NEW(Image, MemLabelIdentifier::Video, ChromaSide(lumaWidth), ChromaSide(height), kTexFormatRG16);
}

VideoClipImage::~VideoClipImage()
{
    KESTU_DELETE(planeU, MemLabelIdentifier::Video);
    KESTU_DELETE(planeV, MemLabelIdentifier::Video);
}

void VideoFrameList::PushBack(VideoClipImage* frame)
{
    frame->previous = last;
    frame->next = nullptr;
    if (last != nullptr)
        last->next = frame;
    else
        first = frame;
    last = frame;
}

void VideoFrameList::Unlink(VideoClipImage* frame)
{
    if (frame->previous != nullptr)
        frame->previous->next = frame->next;
    else
        first = frame->next;
    if (frame->next != nullptr)
        frame->next->previous = frame->previous;
    else
        last = frame->previous;
    frame->previous = frame->next = nullptr;
}

// ---- The memory output

struct VideoMediaMemoryOutput::DecodeRecord
{
    VideoMediaMemoryOutput* output;
    VideoClipMedia* media;
    bool planar;
    bool loop;
    uint32_t generation;
    const std::atomic<uint32_t>* generationPointer;
    dynamic_array<AudioSampleProvider::Reference> providers{MemLabelIdentifier::Video};
    std::atomic<int32_t> holders{0};
};

VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoClipMedia* media, bool textureOutput, uint32_t queueLength)
    : m_Media(media)
    , m_Planar(false)
    , m_Alpha(false)
    , m_SeparateChroma(false)
    , m_Width(0)
    , m_Height(0)
    , m_AlphaMode(0)
    , m_TextureY(0)
    , m_TextureU(0)
    , m_TextureV(0)
    , m_AudioBuffer(MemLabelIdentifier::Video)
    , m_CatchUpFactor(1.0)
{
    const MediaAttributes* attributes = media != nullptr ? media->GetAttributes() : nullptr;
    if (attributes == nullptr)
        return;
    const int32_t format = attributes->GetFormat();
    attributes->GetSize(m_Width, m_Height);
    m_AlphaMode = attributes->GetAlphaMode();
    m_Planar = textureOutput && (format == 0 || format == 1 || format == 3 || format == 4 || format == 5);
    m_Alpha = m_Planar && (m_AlphaMode == kVideoMediaHasAlpha || m_AlphaMode == kVideoMediaSplitAlpha);
    m_SeparateChroma = media->IsClipMedia();

    const uint64_t count = std::min<uint64_t>(uint64_t(std::max<int64_t>(media->GetFrameCount(), 0)), queueLength);
    MutexLockScope lock(m_Pool.mutex);
    for (uint64_t i = 0; i < count; ++i)
    {
        VideoClipImage* frame = KESTU_NEW(VideoClipImage, MemLabelIdentifier::Video, m_Width, m_Height, m_Planar, m_Alpha, m_SeparateChroma);
        const bool planesMade = !m_Planar || (frame->planeU != nullptr && frame->planeU->GetImageData() != nullptr && (!m_SeparateChroma || frame->planeV->GetImageData() != nullptr));
        if (frame->image.GetImageData() == nullptr || !planesMade)
        {
            KESTU_DELETE(frame, MemLabelIdentifier::Video);
            break;
        }
        m_Pool.queue.PushBack(frame);
        ++m_Pool.frameCount;
    }
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    DestroyPlaneTextures();
    VideoFrameList frames;
    {
        MutexLockScope lock(m_Pool.mutex);
        while (VideoClipImage* frame = m_Pool.queue.first)
        {
            m_Pool.queue.Unlink(frame);
            frames.PushBack(frame);
        }
        while (VideoClipImage* frame = m_Pool.held.first)
        {
            m_Pool.held.Unlink(frame);
            frames.PushBack(frame);
        }
    }
    // The device may still read uploads of held frames: they die after its commands so far. An
    // output whose open was abandoned dies on the open job's thread and never reached the device.
    GfxDevice* device = IsGfxDeviceCreated() && Thread::CurrentThreadIsMainThread() ? GetGfxDevice() : nullptr;
    if (device != nullptr && !frames.empty())
    {
        VideoFrameList* detached = KESTU_NEW(VideoFrameList, MemLabelIdentifier::Video, frames);
        // The list itself goes (a size of 0): a threaded device would hand the callback a copy.
        device->IssuePluginEventAndData(&ReleaseFrameImageListLater, 0, detached, 0);
    }
    else
        ReleaseFrameImageList(frames);
}

void VideoMediaMemoryOutput::DestroyPlaneTextures()
{
    for (int32_t* id : {&m_TextureY, &m_TextureU, &m_TextureV})
    {
        if (Texture2D* texture = ResolvePlaneTexture(*id))
            DestroySingleObject(texture);
        *id = 0;
    }
}

void VideoMediaMemoryOutput::FlushJob(void* userData)
{
    VideoMediaMemoryOutput* output = static_cast<VideoMediaMemoryOutput*>(userData);
    MutexLockScope lock(output->m_Pool.mutex);
    for (VideoClipImage* frame = output->m_Pool.queue.first; frame != nullptr; frame = frame->next)
        frame->ready = frame->inUse = false;
    output->m_Pool.loopOffset.store(0.0f, std::memory_order_relaxed);
}

void VideoMediaMemoryOutput::ScheduleFlush(JobGroupHandle& fence, JobBatchScheduler& batch, const JobGroupHandle& dependency)
{
    batch.ScheduleJob(fence, &FlushJob, this, dependency);
}

int32_t VideoMediaMemoryOutput::CountReadyFrames() const
{
    int32_t ready = 0;
    for (const VideoClipImage* frame = m_Pool.queue.first; frame != nullptr; frame = frame->next)
        ready += frame->ready ? 1 : 0;
    return ready;
}

int32_t VideoMediaMemoryOutput::GetReadyFrameCount() const
{
    MutexLockScope lock(m_Pool.mutex);
    return CountReadyFrames();
}

bool VideoMediaMemoryOutput::HasEnoughFrames() const
{
    return uint64_t(GetReadyFrameCount()) >= m_Pool.frameCount / 2;
}

uint32_t VideoMediaMemoryOutput::GetPixelFormat() const
{
    if (m_Planar)
        return m_Alpha ? 1 : 0;
    return m_AlphaMode == kVideoMediaHasAlpha || m_AlphaMode == kVideoMediaSplitAlpha ? 1 : 0;
}

bool VideoMediaMemoryOutput::GetNextFrameTime(double& time) const
{
    MutexLockScope lock(m_Pool.mutex);
    for (const VideoClipImage* frame = m_Pool.queue.first; frame != nullptr; frame = frame->next)
        if (frame->ready)
        {
            time = frame->time + frame->loopOffset;
            return true;
        }
    return false;
}

void VideoMediaMemoryOutput::AddLoopOffset(double seconds)
{
    float expected = m_Pool.loopOffset.load(std::memory_order_relaxed);
    while (!m_Pool.loopOffset.compare_exchange_weak(expected, expected + float(seconds), std::memory_order_acq_rel))
    {
    }
}

int32_t VideoMediaMemoryOutput::GetFreeSlotCount() const
{
    const int64_t free = int64_t(m_Pool.frameCount) - GetReadyFrameCount() - m_Pool.jobsInFlight.load(std::memory_order_acquire);
    return int32_t(std::max<int64_t>(free, 0));
}

double VideoMediaMemoryOutput::GetCatchUpFrameCount() const
{
    const MediaAttributes* attributes = m_Media != nullptr ? m_Media->GetAttributes() : nullptr;
    const double frameRate = attributes != nullptr ? attributes->GetFrameRate() : 0.0;
    const double decodeTime = m_Media != nullptr ? m_Media->GetDecodeTimeAverage().GetAverage() : 0.0;
    const double frames = m_CatchUpFactor * double(m_Pool.frameCount) * decodeTime * frameRate;
    return std::clamp(std::isfinite(frames) ? frames : 50.0, 5.0, 50.0);
}

void VideoMediaMemoryOutput::Start()
{
    if (!m_Planar)
        return;
    const int32_t lumaWidth = m_Width << (m_Alpha ? 1 : 0);
    m_TextureY = CreatePlaneTexture("VideoMediaMemoryOutput_YTex", lumaWidth, m_Height, kTexFormatAlpha8);
    const int32_t chromaWidth = VideoClipImage::ChromaSide(lumaWidth), chromaHeight = VideoClipImage::ChromaSide(m_Height);
    m_TextureU = CreatePlaneTexture("VideoMediaMemoryOutput_UTex", chromaWidth, chromaHeight, m_SeparateChroma ? kTexFormatAlpha8 : kTexFormatRG16);
    if (m_SeparateChroma)
        m_TextureV = CreatePlaneTexture("VideoMediaMemoryOutput_VTex", chromaWidth, chromaHeight, kTexFormatAlpha8);
    if (!IsDecodeShaderAvailable())
        m_Error = kErrorNoDecodeShader;
}

int32_t VideoMediaMemoryOutput::ScheduleDecode(JobGroupHandle& fence, dynamic_array<AudioSampleProvider::Reference>& providers, VideoClipMedia* media, bool loop,
    const std::atomic<uint32_t>* generation, JobBatchScheduler& batch, const JobGroupHandle& dependency, float speed)
{
    const int32_t count = std::max(GetFreeSlotCount(), 1);
    DecodeRecord* record = KESTU_NEW(DecodeRecord, MemLabelIdentifier::Video);
    record->output = this;
    record->media = media;
    record->planar = m_Planar;
    record->loop = loop && speed != 0.0f && WrapsAtLoopPoint();
    record->generation = generation->load(std::memory_order_acquire);
    record->generationPointer = generation;
    record->providers.swap(providers);
    record->holders.store(count, std::memory_order_relaxed);
    const int32_t inFlight = m_Pool.jobsInFlight.fetch_add(count, std::memory_order_acq_rel) + count;
    JobGroupHandle previous = dependency;
    for (int32_t i = 0; i < count; ++i)
    {
        JobGroupHandle next;
        batch.ScheduleJob(next, &DecodeJob, record, previous);
        previous = next;
    }
    fence = previous;
    return inFlight;
}

void VideoMediaMemoryOutput::DecodeJob(void* userData)
{
    DecodeRecord* record = static_cast<DecodeRecord*>(userData);
    VideoMediaMemoryOutput* output = record->output;
    VideoFramePool& pool = output->m_Pool;
    VideoClipMedia* media = record->media;
    const auto generationMoved = [record] { return record->generationPointer->load(std::memory_order_acquire) != record->generation; };

    VideoClipImage* frame = nullptr;
    if (!generationMoved() && (record->loop || !(pool.loopOffset.load(std::memory_order_acquire) > 0.0f)))
    {
        MutexLockScope lock(pool.mutex);
        if (uint64_t(output->CountReadyFrames()) < pool.frameCount)
            for (VideoClipImage* candidate = pool.queue.first; candidate != nullptr; candidate = candidate->next)
                if (!candidate->inUse)
                {
                    frame = candidate;
                    frame->inUse = true;
                    frame->ready = false;
                    break;
                }
    }
    if (frame != nullptr)
    {
        const double started = GetTimeSinceStartup();
        VideoFrameInfo info;
        bool decoded;
        if (record->planar)
        {
            ImageReference none;
            decoded = media->DecodeNextFrameYUV(frame->image, *frame->planeU, frame->planeV != nullptr ? static_cast<ImageReference&>(*frame->planeV) : none, &info);
        }
        else
            decoded = media->DecodeNextFrameRGBA(frame->image, &info);
        if (!decoded)
        {
            MutexLockScope lock(pool.mutex);
            frame->ready = frame->inUse = false;
        }
        else
        {
            const MediaAttributes* attributes = media->GetAttributes();
            for (size_t track = 0; track < record->providers.size() && !generationMoved(); ++track)
            {
                const AudioSampleProvider::Reference& provider = record->providers[track];
                if (!provider || attributes == nullptr)
                    continue;
                output->m_AudioBuffer.resize_uninitialized(size_t(attributes->GetAudioChannelCount(uint16_t(track))) * provider->GetFreeSampleFrameCount());
                media->ReadAudioSamples(uint16_t(track), output->m_AudioBuffer);
                if (!output->m_AudioBuffer.empty() && provider->GetChannelCount() != 0)
                    provider->QueueSampleFrames(output->m_AudioBuffer.data(), uint32_t(output->m_AudioBuffer.size() / provider->GetChannelCount()));
            }
            {
                MutexLockScope lock(pool.mutex);
                frame->frameIndex = info.frameIndex;
                frame->time = info.time;
                frame->loopOffset = pool.loopOffset.load(std::memory_order_acquire);
                frame->ready = true;
            }
            media->GetDecodeTimeAverage().AddSample(float(GetTimeSinceStartup() - started));
            if (info.frameIndex >= media->GetFrameCount() - 1 && record->loop)
            {
                media->Rewind();
                output->AddLoopOffset(media->GetDuration());
            }
        }
    }
    pool.jobsInFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (record->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(record, MemLabelIdentifier::Video);
}

bool VideoMediaMemoryOutput::SelectFrame(VideoClipPlayback& playback, VideoClipImage*& frame, double t)
{
    const MediaAttributes* attributes = m_Media != nullptr ? m_Media->GetAttributes() : nullptr;
    const double frameRate = attributes != nullptr ? attributes->GetFrameRate() : 0.0;
    const double d = frameRate != 0.0 ? 1.0 / frameRate : 0.0;
    VideoClipImage* selected = nullptr;
    double firstTime = 0.0, lastTime = 0.0;
    bool any = false;
    {
        MutexLockScope lock(m_Pool.mutex);
        for (VideoClipImage* held = m_Pool.held.first; held != nullptr;)
        {
            VideoClipImage* next = held->next;
            if (held->releasedByDevice.exchange(false, std::memory_order_acquire))
                held->ready = held->inUse = false;
            if (!held->inUse && !held->ready)
            {
                m_Pool.held.Unlink(held);
                m_Pool.queue.PushBack(held);
            }
            held = next;
        }
        double best = -DBL_MAX;
        for (VideoClipImage* candidate = m_Pool.queue.first; candidate != nullptr && candidate->ready; candidate = candidate->next)
        {
            const double due = candidate->time + candidate->loopOffset;
            if (!any)
                firstTime = due;
            lastTime = due;
            any = true;
            if (due < t + 0.01 * d && due > best)
            {
                best = due;
                selected = candidate;
            }
        }
    }
    frame = selected;
    if (!any)
        return false;

    if (playback.GetSkipOnDrop() && playback.GetFrameCount() > 20 && playback.GetPlaybackRate() != 0.0f && playback.IsPlaying())
    {
        const double speed = std::max(std::fabs(double(playback.GetPlaybackSpeed())), 1.0);
        const auto lead = [&](double k) { return speed * k * d * double(playback.GetFrameRate()) / 30.0; };
        const double window = lead(GetCatchUpFrameCount());
        const double threshold = lead(5.0);
        const bool catchUp = selected != nullptr ? t - (selected->time + selected->loopOffset) > threshold : (t - lastTime > threshold || firstTime - t > window);
        if (catchUp)
        {
            const double duration = double(playback.GetDuration());
            const bool looping = playback.GetLoop() && duration > 0.0;
            const double clipTime = looping ? std::fmod(t, duration) : std::min(std::max(duration - DBL_EPSILON, DBL_EPSILON), t);
            double target = clipTime + lead(GetCatchUpFrameCount()) + double(m_Media->GetSeekTimeAverage().GetAverage());
            target = looping ? std::fmod(target, duration) : std::min(duration, target);
            if (!playback.HasPendingOrQueuedSeek())
                playback.RequestCatchUpSeek(target);
            m_CatchUpFactor *= 1.25;
        }
    }
    if (selected == nullptr)
        return false;
    m_CatchUpFactor = 1.0;
    return true;
}

void VideoMediaMemoryOutput::ReleaseHeldFrame(int32_t eventID, void* data)
{
    (void)eventID;
    VideoClipImage* frame = static_cast<VideoClipImage*>(data);
    // The frame outlives every callback issued for it (its output's list release is issued after
    // them), its pool may not: only the frame's own atomic flag is touched here, and the next
    // selection frees the frame under the pool's lock.
    frame->releasedByDevice.store(true, std::memory_order_release);
}

void VideoMediaMemoryOutput::ReleaseUpTo(VideoClipImage* frame, bool keep)
{
    bool held = false;
    {
        MutexLockScope lock(m_Pool.mutex);
        bool found = false;
        for (VideoClipImage* f = m_Pool.queue.first; f != nullptr; f = f->next)
            found |= f == frame;
        if (!found)
            return;
        while (VideoClipImage* first = m_Pool.queue.first)
        {
            m_Pool.queue.Unlink(first);
            if (first == frame && keep)
            {
                first->releasedByDevice.store(false, std::memory_order_relaxed);
                m_Pool.held.PushBack(first);
                held = true;
            }
            else
            {
                first->ready = first->inUse = false;
                m_Pool.queue.PushBack(first);
            }
            if (first == frame)
                break;
        }
        if (held)
            frame->inUse = true;
    }
    if (!held)
        return;
    if (GfxDevice* device = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr)
        // The frame itself (a size of 0): a threaded device would hand the callback a copy of
        // its first bytes otherwise.
        device->IssuePluginEventAndData(&ReleaseHeldFrame, 0, frame, 0);
    else
    {
        MutexLockScope lock(m_Pool.mutex);
        frame->ready = frame->inUse = false;
    }
}

bool VideoMediaMemoryOutput::PresentFrame(Texture* target, VideoClipImage* frame, VideoClipPlayback& playback, bool rewindRunning, int64_t* frameIndex)
{
    (void)rewindRunning;
    if (frame == nullptr)
        return false;
    bool presented = false;
    if (m_Planar)
    {
        Texture2D* textureY = ResolvePlaneTexture(m_TextureY);
        Texture2D* textureU = ResolvePlaneTexture(m_TextureU);
        Texture2D* textureV = ResolvePlaneTexture(m_TextureV);
        if (frame->image.IsValidImage() && textureY != nullptr && textureU != nullptr && frame->planeU != nullptr)
        {
            textureY->UploadExternalImage(frame->image, 0);
            textureU->UploadExternalImage(*frame->planeU, 0);
            if (m_SeparateChroma && textureV != nullptr && frame->planeV != nullptr)
                textureV->UploadExternalImage(*frame->planeV, 0);
            const int32_t pass = !m_Alpha ? kVideoDecodeYCbCrToRGB1 : m_Media->GetAttributes()->GetFormat() == 1 ? kVideoDecodeYCbCrAToRGBA : kVideoDecodeYCbCrAToRGBAFull;
            if (textureV != nullptr)
                BlitDecodePassWithThird(pass, textureY, textureU, textureV, target);
            else
                BlitDecodePassWithSecond(pass, textureY, textureU, target);
            if (frameIndex != nullptr)
                *frameIndex = frame->frameIndex;
            presented = true;
        }
    }
    else if (frame->image.IsValidImage())
    {
        if (target != nullptr && target->Is<Texture2D>())
            static_cast<Texture2D*>(target)->UploadExternalImage(frame->image, 0);
        else if (target != nullptr && IsGfxDeviceCreated())
            GetGfxDevice()->UploadTextureSubData2D(target->GetTextureID(), frame->image.GetImageData(), frame->image.GetRowBytes() * frame->image.GetHeight(), 0, 0, 0,
                frame->image.GetWidth(), frame->image.GetHeight(), GetGraphicsFormat(kTexFormatRGBA32, false), 0);
        if (frameIndex != nullptr)
            *frameIndex = frame->frameIndex;
        presented = true;
    }
    if (playback.IsPlaying())
        ReleaseUpTo(frame, presented);
    return true;
}

void VideoMediaMemoryOutput::Advance(VideoClipPlayback& playback, double from, double to)
{
    (void)playback;
    const MediaAttributes* attributes = m_Media != nullptr ? m_Media->GetAttributes() : nullptr;
    const double frameRate = attributes != nullptr ? attributes->GetFrameRate() : 0.0;
    const double d = frameRate != 0.0 ? 1.0 / frameRate : 0.0;
    VideoClipImage* selected = nullptr;
    double best = -DBL_MAX;
    {
        MutexLockScope lock(m_Pool.mutex);
        for (VideoClipImage* candidate = m_Pool.queue.first; candidate != nullptr && candidate->ready; candidate = candidate->next)
        {
            const double due = candidate->time + candidate->loopOffset;
            if (due < from + 0.01 * d && due > best)
            {
                best = due;
                selected = candidate;
            }
        }
    }
    if (selected != nullptr && best < to)
        ReleaseUpTo(selected, false);
}

void VideoMediaMemoryOutput::ResetLoopOffset()
{
    MutexLockScope lock(m_Pool.mutex);
    double smallest = DBL_MAX;
    for (const VideoClipImage* frame = m_Pool.queue.first; frame != nullptr; frame = frame->next)
        if (frame->inUse)
            smallest = std::min(smallest, frame->loopOffset);
    bool dropped = false;
    for (VideoClipImage* frame = m_Pool.queue.first; frame != nullptr; frame = frame->next)
    {
        if (!frame->inUse)
            continue;
        if (frame->loopOffset <= smallest)
            frame->loopOffset = 0.0;
        else
        {
            frame->ready = frame->inUse = false;
            dropped = true;
        }
    }
    if (!dropped)
        m_Pool.loopOffset.store(0.0f, std::memory_order_release);
}

// ---- Texture output

VideoMediaTextureOutput::VideoMediaTextureOutput(VideoClipMedia* media) : m_Media(media), m_AudioBuffer(MemLabelIdentifier::Video)
{
}

void VideoMediaTextureOutput::ScheduleFlush(JobGroupHandle& fence, JobBatchScheduler& batch, const JobGroupHandle& dependency)
{
    (void)batch;
    fence = dependency;
}

bool VideoMediaTextureOutput::SelectFrame(VideoClipPlayback& playback, VideoClipImage*& frame, double t)
{
    (void)playback;
    (void)t;
    frame = nullptr;
    return false;
}

bool VideoMediaTextureOutput::PresentFrame(Texture* target, VideoClipImage* frame, VideoClipPlayback& playback, bool rewindRunning, int64_t* frameIndex)
{
    (void)target;
    (void)frame;
    (void)playback;
    (void)rewindRunning;
    (void)frameIndex;
    return false;
}

bool VideoMediaTextureOutput::GetNextFrameTime(double& time) const
{
    (void)time;
    return false;
}

void VideoMediaTextureOutput::Advance(VideoClipPlayback& playback, double from, double to)
{
    (void)playback;
    (void)from;
    m_CurrentFrameTime = to;
}

int32_t VideoMediaTextureOutput::ScheduleDecode(JobGroupHandle& fence, dynamic_array<AudioSampleProvider::Reference>& providers, VideoClipMedia* media, bool loop,
    const std::atomic<uint32_t>* generation, JobBatchScheduler& batch, const JobGroupHandle& dependency, float speed)
{
    (void)providers;
    (void)media;
    (void)loop;
    (void)generation;
    (void)batch;
    (void)speed;
    fence = dependency;
    return m_JobsInFlight.load(std::memory_order_acquire);
}

int32_t VideoMediaTextureOutput::GetFreeSlotCount() const
{
    return std::max(kSlots - m_JobsInFlight.load(std::memory_order_acquire), 0);
}
