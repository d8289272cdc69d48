#include "Kits/AVFoundation/AVAssetReader.h"
#include <cmath>
#include "Kits/CoreVideo/CoreVideo.h"

KITS_OBJC_IMPLEMENT_CLASS(AVAssetReaderTrackOutput, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAssetReader, nullptr)

kits::Ref<AVAssetReaderTrackOutput> AVAssetReaderTrackOutput::initWithTrack(AVAssetTrack* track, NSDictionary* outputSettings)
{
    if (track == nullptr || !track->hasMediaType(AVMediaTypeVideo))
        return nullptr;
    NSNumber* format = outputSettings != nullptr ? kits::Cast<NSNumber>(outputSettings->objectForKey(std::string(kCVPixelBufferPixelFormatTypeKey))) : nullptr;
    if (format != nullptr && uint32_t(format->longLongValue()) != kCVPixelFormatType_32BGRA)
        return nullptr;
    return kits::New<AVAssetReaderTrackOutput>(track, outputSettings);
}

CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer()
{
    AVAssetReader* reader = m_Reader;
    if (reader == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(reader->m_ReaderMutex);
    if (reader->m_Status != AVAssetReaderStatusReading)
        return nullptr;
    const kits::avfoundation::Media& media = *reader->m_Media;
    const double end = CMTIME_IS_POSITIVE_INFINITY(reader->m_TimeRange.duration) ? media.durationSeconds() : CMTimeGetSeconds(CMTimeRangeGetEnd(reader->m_TimeRange));
    const CMTime frameDuration = CMTimeMake(media.video.rateDenominator, media.timescale);
    const CMTime time = CMTimeMake(CMTimeValue(m_NextFrame) * media.video.rateDenominator, media.timescale);
    if (m_NextFrame >= media.video.frameCount() || !(CMTimeGetSeconds(time) < end))
    {
        reader->m_Status = AVAssetReaderStatusCompleted;
        return nullptr;
    }
    // Backed by a surface the texture caches of both interfaces take, as the platform's are.
    kits::Ref<NSMutableDictionary> attributes = kits::New<NSMutableDictionary>();
    if (m_Settings)
        for (const auto& [key, value] : m_Settings->entries())
            attributes->setObject(value.get(), key);
    attributes->setObject(kits::New<NSDictionary>().get(), kCVPixelBufferIOSurfacePropertiesKey);
    attributes->setObject(NSNumber::numberWithBool(true).get(), kCVPixelBufferOpenGLESCompatibilityKey);
    attributes->setObject(NSNumber::numberWithBool(true).get(), kCVPixelBufferMetalCompatibilityKey);
    CVPixelBufferRef pixels = nullptr;
    if (CVPixelBufferCreate(nullptr, size_t(media.video.width), size_t(media.video.height), kCVPixelFormatType_32BGRA, attributes.get(), &pixels) != kCVReturnSuccess)
        return nullptr;
    CVPixelBufferLockBaseAddress(pixels, 0);
    kits::avfoundation::ConvertY4MPictureToBGRA(media.video, m_NextFrame, static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(pixels)), CVPixelBufferGetBytesPerRow(pixels));
    CVPixelBufferUnlockBaseAddress(pixels, 0);
    ++m_NextFrame;
    CMSampleBufferRef sample = new CMSampleBuffer(pixels, time, frameDuration);
    CVBufferRelease(pixels);
    return sample;
}

AVAssetReader::AVAssetReader(AVAsset* asset)
    : m_Asset(asset)
    , m_Media(asset != nullptr ? asset->media() : nullptr)
{
}

AVAssetReader::~AVAssetReader()
{
    for (kits::Ref<AVAssetReaderTrackOutput>& output : m_Outputs)
        output->m_Reader = nullptr;
}

kits::Ref<AVAssetReader> AVAssetReader::initWithAsset(AVAsset* asset, NSError** error)
{
    if (error != nullptr)
        *error = nullptr;
    if (asset == nullptr || !asset->media())
    {
        // Kept for the process, as the platform's autoreleased error would outlive the call.
        static kits::ProcessRef<NSError> s_CannotOpen;
        static std::once_flag s_Once;
        std::call_once(s_Once, [] { s_CannotOpen.ref = NSError::error(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open"); });
        if (error != nullptr)
            *error = s_CannotOpen.ref.get();
        return nullptr;
    }
    return kits::New<AVAssetReader>(asset);
}

void AVAssetReader::setTimeRange(CMTimeRange range)
{
    std::lock_guard<std::mutex> lock(m_ReaderMutex);
    if (m_Status == AVAssetReaderStatusUnknown && CMTIMERANGE_IS_VALID(range))
        m_TimeRange = range;
}

bool AVAssetReader::canAddOutput(AVAssetReaderTrackOutput* output) const
{
    std::lock_guard<std::mutex> lock(m_ReaderMutex);
    return output != nullptr && output->m_Reader == nullptr && m_Status == AVAssetReaderStatusUnknown && output->track() != nullptr && output->track()->asset() == m_Asset.get();
}

void AVAssetReader::addOutput(AVAssetReaderTrackOutput* output)
{
    if (!canAddOutput(output))
        return;
    std::lock_guard<std::mutex> lock(m_ReaderMutex);
    output->m_Reader = this;
    m_Outputs.emplace_back(output);
}

bool AVAssetReader::startReading()
{
    std::lock_guard<std::mutex> lock(m_ReaderMutex);
    if (m_Status != AVAssetReaderStatusUnknown)
        return false;
    if (m_Outputs.empty())
    {
        m_Status = AVAssetReaderStatusFailed;
        m_Error = NSError::error(AVFoundationErrorDomain, AVErrorUnknown, "The operation could not be completed");
        return false;
    }
    const double start = CMTimeGetSeconds(m_TimeRange.start);
    for (kits::Ref<AVAssetReaderTrackOutput>& output : m_Outputs)
    {
        const double frame = std::ceil(start * m_Media->frameRate() - 1e-6);
        output->m_NextFrame = frame > 0.0 ? size_t(frame) : 0;
    }
    m_Status = AVAssetReaderStatusReading;
    return true;
}

void AVAssetReader::cancelReading()
{
    std::lock_guard<std::mutex> lock(m_ReaderMutex);
    if (m_Status == AVAssetReaderStatusReading || m_Status == AVAssetReaderStatusUnknown)
        m_Status = AVAssetReaderStatusCancelled;
}

AVAssetReaderStatus AVAssetReader::status() const
{
    std::lock_guard<std::mutex> lock(m_ReaderMutex);
    return m_Status;
}
