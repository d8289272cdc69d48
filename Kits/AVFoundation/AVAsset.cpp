#include "Kits/AVFoundation/AVAsset.h"
#include <cmath>
#include <cstdio>
#include "Kits/AVFoundation/AVFoundationQueue.h"
#include "Kits/Foundation/NSLog.h"

const char* const AVMediaTypeVideo = "vide";
const char* const AVMediaTypeAudio = "soun";
const char* const AVURLAssetPreferPreciseDurationAndTimingKey = "AVURLAssetPreferPreciseDurationAndTimingKey";
const char* const AVFoundationErrorDomain = "AVFoundationErrorDomain";

KITS_OBJC_IMPLEMENT_CLASS(AVAssetTrack, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAsset, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVURLAsset, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAssetResourceLoadingContentInformationRequest, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAssetResourceLoadingDataRequest, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAssetResourceLoadingRequest, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVAssetResourceLoader, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVMutableComposition, nullptr)

using kits::avfoundation::Media;

namespace
{
kits::Ref<NSError> AVCannotOpen()
{
    return NSError::error(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open");
}

// The whole file, refused above the media limit.
bool AVReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        error = "cannot open " + path;
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && uint64_t(size) <= kits::avfoundation::kMaxMediaBytes && fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(size_t(size));
        ok = size == 0 || fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    fclose(file);
    if (!ok)
        error = "cannot read " + path;
    return ok;
}

// The media of a movie's bytes: YUV4MPEG2, with the sound of the file at audioPath (when given
// and readable).
std::shared_ptr<const Media> AVDecodeMedia(std::shared_ptr<const std::vector<uint8_t>> bytes, const std::string& audioPath, const std::string& name)
{
    auto media = std::make_shared<Media>();
    std::string error;
    if (!kits::avfoundation::ParseY4M(std::move(bytes), media->video, error))
    {
        NSLog("AVFoundation: cannot open %s: %s", name.c_str(), error.c_str());
        return nullptr;
    }
    media->timescale = media->video.rateNumerator;
    media->duration = CMTimeMake(CMTimeValue(media->video.frameCount()) * media->video.rateDenominator, media->timescale);
    if (!audioPath.empty())
    {
        std::vector<uint8_t> audioBytes;
        if (AVReadFile(audioPath, audioBytes, error))
        {
            if (kits::avfoundation::ParseWav(audioBytes.data(), audioBytes.size(), media->audio, error))
                media->hasAudio = true;
            else
                NSLog("AVFoundation: ignoring the sound of %s: %s", audioPath.c_str(), error.c_str());
        }
    }
    return media;
}

// The movie's name with the extension ".wav".
std::string AVSoundPathFor(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + ".wav";
}

bool AVIsWebScheme(const NSString* scheme)
{
    return scheme != nullptr && (scheme->caseInsensitiveCompare(NSString::string("http").get()) == NSOrderedSame || scheme->caseInsensitiveCompare(NSString::string("https").get()) == NSOrderedSame);
}
}

size_t Media::frameAt(double seconds) const
{
    const size_t count = video.frameCount();
    if (count == 0 || !(seconds > 0.0))
        return 0;
    // A micro-frame of slack: times that land on a frame's start in decimal seconds show it.
    const double index = std::floor(seconds * frameRate() + 1e-6);
    return index >= double(count) ? count - 1 : size_t(index);
}

// ---- AVAsset

CMTime AVAsset::duration() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_Media ? m_Media->duration : kCMTimeZero;
}

bool AVAsset::isPlayable() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_Media != nullptr;
}

kits::Ref<NSArray> AVAsset::tracks() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    std::vector<kits::Ref<NSObject>> objects(m_Tracks.begin(), m_Tracks.end());
    return kits::New<NSArray>(std::move(objects));
}

kits::Ref<NSArray> AVAsset::tracksWithMediaType(const char* mediaType) const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    std::vector<kits::Ref<NSObject>> objects;
    for (const kits::Ref<AVAssetTrack>& track : m_Tracks)
        if (track->hasMediaType(mediaType))
            objects.emplace_back(track.get());
    return kits::New<NSArray>(std::move(objects));
}

std::shared_ptr<const Media> AVAsset::media() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_Media;
}

// ---- AVURLAsset

// The bytes of a URL read through the resource loader's delegate, one loading request at a time.
struct AVURLAsset::Reading : std::enable_shared_from_this<AVURLAsset::Reading>
{
    kits::Ref<AVURLAsset> asset;
    std::vector<uint8_t> bytes;
    long long contentLength = -1;
    kits::Ref<AVAssetResourceLoadingRequest> current;

    void fail() { asset->finishLoading(nullptr, AVCannotOpen()); }

    void issue()
    {
        const bool first = contentLength < 0;
        const long long offset = (long long)bytes.size();
        const NSInteger length = first ? 2 : NSInteger(contentLength - offset);
        std::shared_ptr<Reading> self = shared_from_this();
        current = kits::New<AVAssetResourceLoadingRequest>(asset->URL(), first, offset, length, [self](bool success) {
            kits::avfoundation::PostWork([self, success] { self->finished(success); });
        });
        AVAssetResourceLoader* loader = asset->resourceLoader();
        dispatch_queue_t queue = loader->delegateQueue();
        if (loader->delegate() == nullptr || queue == nullptr)
        {
            fail();
            return;
        }
        kits::Ref<AVAssetResourceLoadingRequest> request = current;
        kits::Ref<AVAssetResourceLoader> keepLoader(loader);
        dispatch_async(queue, [self, request, keepLoader] {
            bool handled = false;
            {
                // Held through the call: the delegate is not retained, and clearing it waits.
                std::lock_guard<std::recursive_mutex> lock(keepLoader->delegateCallMutex());
                NSObject* delegate = keepLoader->delegate();
                if (delegate != nullptr)
                    handled = kits::objc::objc_msgSend<bool, AVAssetResourceLoader*, AVAssetResourceLoadingRequest*>(
                        delegate, "resourceLoader:shouldWaitForLoadingOfRequestedResource:", keepLoader.get(), request.get());
            }
            if (!handled && !request->isFinished())
                kits::avfoundation::PostWork([self] { self->fail(); });
        });
    }

    void finished(bool success)
    {
        kits::Ref<AVAssetResourceLoadingRequest> request = std::move(current);
        if (!success || !request)
        {
            fail();
            return;
        }
        if (contentLength < 0)
        {
            AVAssetResourceLoadingContentInformationRequest* information = request->contentInformationRequest();
            contentLength = information != nullptr ? information->contentLength() : 0;
            if (contentLength <= 0 || uint64_t(contentLength) > kits::avfoundation::kMaxMediaBytes)
            {
                fail();
                return;
            }
            bytes.reserve(size_t(contentLength));
        }
        std::vector<uint8_t> received = request->dataRequest() != nullptr ? request->dataRequest()->takeBytes() : std::vector<uint8_t>();
        const size_t room = size_t(contentLength) - bytes.size();
        if (received.empty())
        {
            fail();
            return;
        }
        bytes.insert(bytes.end(), received.begin(), received.begin() + std::min(room, received.size()));
        if (bytes.size() < size_t(contentLength))
        {
            issue();
            return;
        }
        auto whole = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        std::shared_ptr<const Media> media = AVDecodeMedia(whole, std::string(), asset->URL()->absoluteString()->utf8());
        asset->finishLoading(media, media ? nullptr : AVCannotOpen());
    }
};

AVURLAsset::AVURLAsset(NSURL* url, NSDictionary* options)
    : m_URL(url)
    , m_Options(options)
    , m_ResourceLoader(kits::New<AVAssetResourceLoader>())
{
}

AVURLAsset::~AVURLAsset() = default;

kits::Ref<AVURLAsset> AVURLAsset::initWithURL(NSURL* url, NSDictionary* options)
{
    return url != nullptr ? kits::New<AVURLAsset>(url, options) : nullptr;
}

bool AVURLAsset::IsKnownKey(const std::string& key)
{
    return key == "tracks" || key == "playable" || key == "duration";
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(NSArray* keys, std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> lock(m_AssetMutex);
        for (size_t i = 0; keys != nullptr && i < keys->count(); ++i)
            if (NSString* key = kits::Cast<NSString>(keys->objectAtIndex(i)))
                m_RequestedKeys.insert(key->utf8());
    }
    loadMedia(std::move(handler));
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(const char* key, NSError** error) const
{
    if (error != nullptr)
        *error = nullptr;
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    if (key == nullptr || m_RequestedKeys.count(key) == 0)
        return AVKeyValueStatusUnknown;
    if (!IsKnownKey(key))
    {
        if (!m_UnknownKeyError)
            m_UnknownKeyError = NSError::error(AVFoundationErrorDomain, AVErrorUnknown, "The operation could not be completed");
        if (error != nullptr)
            *error = m_UnknownKeyError.get();
        return AVKeyValueStatusFailed;
    }
    switch (m_LoadState)
    {
    case 1: return AVKeyValueStatusLoading;
    case 2: return AVKeyValueStatusLoaded;
    case 3:
        if (error != nullptr)
            *error = m_LoadError.get();
        return AVKeyValueStatusFailed;
    default: return AVKeyValueStatusUnknown;
    }
}

NSError* AVURLAsset::loadError() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_LoadError.get();
}

void AVURLAsset::loadMedia(std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> lock(m_AssetMutex);
        if (m_LoadState >= 2)
        {
            kits::avfoundation::PostWork(std::move(done));
            return;
        }
        if (done)
            m_LoadWaiters.push_back(std::move(done));
        if (m_LoadState == 1)
            return;
        m_LoadState = 1;
    }
    kits::Ref<AVURLAsset> self(this);
    kits::Ref<NSString> scheme = m_URL->scheme();
    const std::string servedPath = AVIsWebScheme(scheme.get()) ? kits::avfoundation::WebMoviePath(m_URL->absoluteString()->utf8()) : std::string();
    if (m_URL->isFileURL() || !servedPath.empty())
    {
        kits::avfoundation::PostWork([self, servedPath] {
            const std::string path = servedPath.empty() ? self->m_URL->path()->utf8() : servedPath;
            auto bytes = std::make_shared<std::vector<uint8_t>>();
            std::string error;
            std::shared_ptr<const Media> media;
            if (AVReadFile(path, *bytes, error))
                media = AVDecodeMedia(std::move(bytes), AVSoundPathFor(path), path);
            else
                NSLog("AVFoundation: %s", error.c_str());
            self->finishLoading(media, media ? nullptr : AVCannotOpen());
        });
        return;
    }
    if (scheme == nullptr || AVIsWebScheme(scheme.get()) || m_ResourceLoader->delegate() == nullptr)
    {
        kits::avfoundation::PostWork([self] { self->finishLoading(nullptr, AVCannotOpen()); });
        return;
    }
    auto reading = std::make_shared<Reading>();
    reading->asset = self;
    kits::avfoundation::PostWork([reading] { reading->issue(); });
}

void AVURLAsset::finishLoading(std::shared_ptr<const Media> media, kits::Ref<NSError> error)
{
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard<std::mutex> lock(m_AssetMutex);
        if (m_LoadState != 1)
            return;
        m_Media = media;
        m_LoadError = error;
        m_LoadState = media ? 2 : 3;
        if (media)
        {
            kits::Ref<AVAssetTrack> video = kits::New<AVAssetTrack>();
            video->m_Asset = this;
            video->m_TrackID = 1;
            video->m_MediaType = AVMediaTypeVideo;
            CMVideoFormatDescriptionRef description = nullptr;
            CMVideoFormatDescriptionCreate(nullptr, kAVVideoCodecTypeY4M420, media->video.width, media->video.height, nullptr, &description);
            video->m_FormatDescriptions = kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{kits::Adopt<NSObject>(description)});
            video->m_NaturalSize = CGSize{CGFloat(media->video.width), CGFloat(media->video.height)};
            video->m_NaturalTimeScale = media->timescale;
            video->m_TimeRange = CMTimeRangeMake(CMTimeMake(0, media->timescale), media->duration);
            video->m_NominalFrameRate = float(media->frameRate());
            video->m_EstimatedDataRate = float(double(media->video.pictureBytes) * 8.0 * media->frameRate());
            m_Tracks.push_back(video);
            if (media->hasAudio)
            {
                const struct { int32_t channels, sampleRate; } info{media->audio.channels, media->audio.sampleRate};
                kits::Ref<AVAssetTrack> audio = kits::New<AVAssetTrack>();
                audio->m_Asset = this;
                audio->m_TrackID = 2;
                audio->m_MediaType = AVMediaTypeAudio;
                AudioStreamBasicDescription stream = {};
                stream.mSampleRate = double(info.sampleRate);
                stream.mFormatID = kAudioFormatLinearPCM;
                stream.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
                stream.mBytesPerPacket = stream.mBytesPerFrame = uint32_t(4 * info.channels);
                stream.mFramesPerPacket = 1;
                stream.mChannelsPerFrame = uint32_t(info.channels);
                stream.mBitsPerChannel = 32;
                CMAudioFormatDescriptionRef audioDescription = nullptr;
                CMAudioFormatDescriptionCreate(nullptr, &stream, 0, nullptr, 0, nullptr, nullptr, &audioDescription);
                audio->m_FormatDescriptions = kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{kits::Adopt<NSObject>(audioDescription)});
                audio->m_NaturalTimeScale = info.sampleRate;
                audio->m_TimeRange = CMTimeRangeMake(CMTimeMake(0, info.sampleRate), CMTimeMake(CMTimeValue(media->audio.frameCount()), info.sampleRate));
                audio->m_EstimatedDataRate = float(double(info.sampleRate) * info.channels * 32.0);
                audio->m_LanguageCode = NSString::string("und");
                m_Tracks.push_back(audio);
            }
        }
        waiters.swap(m_LoadWaiters);
    }
    for (std::function<void()>& waiter : waiters)
        waiter();
}

// ---- Resource loading

long long AVAssetResourceLoadingDataRequest::currentOffset() const
{
    std::lock_guard<std::mutex> lock(m_DataMutex);
    return m_CurrentOffset;
}

void AVAssetResourceLoadingDataRequest::respondWithData(NSData* data)
{
    if (data == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_DataMutex);
    ++m_Responses;
    const long long end = m_RequestedOffset + (long long)m_RequestedLength;
    const size_t room = m_CurrentOffset < end ? size_t(end - m_CurrentOffset) : 0;
    const size_t take = std::min<size_t>(room, data->length());
    const uint8_t* bytes = static_cast<const uint8_t*>(data->bytes());
    if (take > 0)
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + take);
    m_CurrentOffset += (long long)take;
}

std::vector<uint8_t> AVAssetResourceLoadingDataRequest::takeBytes()
{
    std::lock_guard<std::mutex> lock(m_DataMutex);
    return std::move(m_Bytes);
}

size_t AVAssetResourceLoadingDataRequest::responseCount() const
{
    std::lock_guard<std::mutex> lock(m_DataMutex);
    return m_Responses;
}

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(NSURL* url, bool contentInformation, long long offset, NSInteger length, std::function<void(bool)> finished)
    : m_Request(NSURLRequest::requestWithURL(url))
    , m_ContentInformation(contentInformation ? kits::New<AVAssetResourceLoadingContentInformationRequest>() : nullptr)
    , m_DataRequest(length > 0 ? kits::New<AVAssetResourceLoadingDataRequest>(offset, length) : nullptr)
    , m_OnFinished(std::move(finished))
{
}

bool AVAssetResourceLoadingRequest::isCancelled() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Cancelled;
}

bool AVAssetResourceLoadingRequest::isFinished() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Finished;
}

void AVAssetResourceLoadingRequest::finishLoading()
{
    finish(true);
}

void AVAssetResourceLoadingRequest::finishLoadingWithError(NSError*)
{
    finish(false);
}

void AVAssetResourceLoadingRequest::cancel()
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Cancelled = true;
}

void AVAssetResourceLoadingRequest::finish(bool success)
{
    std::function<void(bool)> finished;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        if (m_Finished)
            return;
        m_Finished = true;
        finished = std::move(m_OnFinished);
    }
    if (finished)
        finished(success);
}

void AVAssetResourceLoader::setDelegate(NSObject* delegate, dispatch_queue_t queue)
{
    std::lock_guard<std::recursive_mutex> lock(m_DelegateMutex);
    m_Delegate = delegate;
    m_Queue = queue;
}

NSObject* AVAssetResourceLoader::delegate() const
{
    std::lock_guard<std::recursive_mutex> lock(m_DelegateMutex);
    return m_Delegate;
}

dispatch_queue_t AVAssetResourceLoader::delegateQueue() const
{
    std::lock_guard<std::recursive_mutex> lock(m_DelegateMutex);
    return m_Queue;
}

// ---- Compositions

bool AVMutableComposition::insertTimeRange(CMTimeRange range, AVAsset* asset, CMTime atTime, NSError** error)
{
    if (error != nullptr)
        *error = nullptr;
    std::shared_ptr<const Media> media = asset != nullptr ? asset->media() : nullptr;
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    if (!media || m_Source || !CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_NUMERIC(range.start) || !CMTIME_IS_NUMERIC(range.duration) || CMTimeCompare(atTime, kCMTimeZero) != 0)
    {
        m_Error = NSError::error(AVFoundationErrorDomain, AVErrorUnknown, "The operation could not be completed");
        if (error != nullptr)
            *error = m_Error.get();
        return false;
    }
    m_Source = asset;
    m_SourceRange = range;
    m_Duration = range.duration;
    m_Media = media;
    kits::Ref<NSArray> sourceTracks = asset->tracks();
    for (size_t i = 0; i < sourceTracks->count(); ++i)
    {
        AVAssetTrack* source = static_cast<AVAssetTrack*>(sourceTracks->objectAtIndex(i));
        kits::Ref<AVAssetTrack> track = kits::New<AVAssetTrack>();
        track->m_Asset = this;
        track->m_TrackID = source->trackID();
        track->m_MediaType = source->mediaType();
        track->m_FormatDescriptions = source->formatDescriptions();
        track->m_NaturalSize = source->naturalSize();
        track->m_NaturalTimeScale = source->naturalTimeScale();
        track->m_TimeRange = CMTimeRangeMake(kCMTimeZero, m_Duration);
        track->m_NominalFrameRate = source->nominalFrameRate();
        track->m_EstimatedDataRate = source->estimatedDataRate();
        track->m_LanguageCode = source->languageCode();
        m_Tracks.push_back(track);
    }
    return true;
}

void AVMutableComposition::scaleTimeRange(CMTimeRange range, CMTime duration)
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    if (!m_Source || CMTimeCompare(range.start, kCMTimeZero) != 0 || CMTimeCompare(range.duration, m_Duration) != 0 || !CMTIME_IS_NUMERIC(duration) ||
        CMTimeCompare(duration, kCMTimeZero) <= 0)
        return;
    m_Duration = duration;
    for (kits::Ref<AVAssetTrack>& track : m_Tracks)
        track->m_TimeRange = CMTimeRangeMake(kCMTimeZero, m_Duration);
}

CMTime AVMutableComposition::duration() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_Duration;
}

bool AVMutableComposition::isPlayable() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_Source && m_Source->isPlayable();
}

AVAsset* AVMutableComposition::sourceAsset() const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    return m_Source.get();
}

double AVMutableComposition::mediaSecondsForTime(double seconds) const
{
    std::lock_guard<std::mutex> lock(m_AssetMutex);
    const double total = CMTimeGetSeconds(m_Duration);
    const double start = CMTimeGetSeconds(m_SourceRange.start);
    if (!(total > 0.0))
        return start;
    return start + seconds * (CMTimeGetSeconds(m_SourceRange.duration) / total);
}
