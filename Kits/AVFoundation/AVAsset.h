// Assets and their tracks: a movie at a URL (AVURLAsset) whose keys load asynchronously, the
// tracks of its media, a composition that maps a time-scaled timeline onto an asset, and the
// resource loader through which an asset of a private URL scheme asks its delegate for bytes.
//
// Loading reads the whole movie first (a file URL from the file; a URL of another scheme, with a
// resource-loader delegate, through loading requests on the delegate's queue: the content
// information with the first two bytes, then the rest, asked again from where each finished
// request stopped), then sniffs it. YUV4MPEG2 becomes a video track (ID 1) and, for a file URL,
// a WAV file of the same name with the extension ".wav" an audio track (ID 2). Anything else, a
// web address (nothing is downloaded; tests may serve one from a file, AVFoundationQueue.h), a
// declined request or a request finished without new
// bytes fails every key with the error "Cannot Open" (AVFoundationErrorDomain, -11828).
// Completion handlers run on AVFoundation's thread (AVFoundationQueue.h).
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "Kits/AVFoundation/AVMediaDecoding.h"
#include "Kits/CoreMedia/CMFormatDescription.h"
#include "Kits/CoreMedia/CMTime.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSURLRequest.h"
#include "Kits/Foundation/NSValue.h"

extern const char* const AVMediaTypeVideo;
extern const char* const AVMediaTypeAudio;
extern const char* const AVURLAssetPreferPreciseDurationAndTimingKey;
extern const char* const AVFoundationErrorDomain;
constexpr NSInteger AVErrorUnknown = -11800;
constexpr NSInteger AVErrorFileFormatNotRecognized = -11828;
// The picture format of the movies read here: 8-bit planar 4:2:0 ('y420').
constexpr FourCharCode kAVVideoCodecTypeY4M420 = 0x79343230;

enum AVKeyValueStatus : NSInteger
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4,
};

namespace kits::avfoundation
{
// The decoded media of an asset, shared by everything that reads it.
struct Media
{
    Y4MMovie video;
    bool hasAudio = false;
    WavSound audio;
    // The video track's timescale: one tick per frame of the rate's denominator.
    CMTimeScale timescale = 0;
    CMTime duration = kCMTimeZero;

    double frameRate() const { return double(video.rateNumerator) / double(video.rateDenominator); }
    double durationSeconds() const { return CMTimeGetSeconds(duration); }
    // The picture shown at a time (seconds of the media), clamped to the pictures there are.
    size_t frameAt(double seconds) const;
};
}

class AVAsset;

class AVAssetTrack : public NSObject
{
    KITS_OBJC_CLASS(AVAssetTrack, NSObject)

public:
    AVAssetTrack() = default;
    // A track of no asset, with its media type and formats only (tests).
    AVAssetTrack(const char* mediaType, NSArray* formatDescriptions) : m_MediaType(mediaType != nullptr ? mediaType : ""), m_FormatDescriptions(formatDescriptions) {}

    // The asset it belongs to (not retained: the asset holds its tracks).
    AVAsset* asset() const { return m_Asset; }
    int32_t trackID() const { return m_TrackID; }
    const std::string& mediaType() const { return m_MediaType; }
    bool hasMediaType(const char* mediaType) const { return mediaType != nullptr && m_MediaType == mediaType; }
    NSArray* formatDescriptions() const { return m_FormatDescriptions.get(); }
    CGSize naturalSize() const { return m_NaturalSize; }
    CMTimeScale naturalTimeScale() const { return m_NaturalTimeScale; }
    CMTimeRange timeRange() const { return m_TimeRange; }
    float nominalFrameRate() const { return m_NominalFrameRate; }
    // Bits per second.
    float estimatedDataRate() const { return m_EstimatedDataRate; }
    // Null when the track has none.
    NSString* languageCode() const { return m_LanguageCode.get(); }
    bool isPlayable() const { return true; }
    bool isEnabled() const { return true; }

private:
    friend class AVURLAsset;
    friend class AVMutableComposition;

    AVAsset* m_Asset = nullptr;
    int32_t m_TrackID = 0;
    std::string m_MediaType;
    kits::Ref<NSArray> m_FormatDescriptions;
    CGSize m_NaturalSize;
    CMTimeScale m_NaturalTimeScale = 0;
    CMTimeRange m_TimeRange = kCMTimeRangeZero;
    float m_NominalFrameRate = 0.0f;
    float m_EstimatedDataRate = 0.0f;
    kits::Ref<NSString> m_LanguageCode;
};

class AVAsset : public NSObject
{
    KITS_OBJC_CLASS(AVAsset, NSObject)

public:
    // Zero (and no tracks) until the media are read.
    virtual CMTime duration() const;
    virtual bool isPlayable() const;
    kits::Ref<NSArray> tracks() const;
    kits::Ref<NSArray> tracksWithMediaType(const char* mediaType) const;

    // The media behind the asset, null until read (or when they cannot be).
    std::shared_ptr<const kits::avfoundation::Media> media() const;
    // Seconds of the media at seconds of the asset's own timeline.
    virtual double mediaSecondsForTime(double seconds) const { return seconds; }

protected:
    mutable std::mutex m_AssetMutex;
    std::shared_ptr<const kits::avfoundation::Media> m_Media;
    std::vector<kits::Ref<AVAssetTrack>> m_Tracks;
};

class AVAssetResourceLoader;

class AVURLAsset : public AVAsset
{
    KITS_OBJC_CLASS(AVURLAsset, AVAsset)

public:
    AVURLAsset() = default;
    AVURLAsset(NSURL* url, NSDictionary* options);
    ~AVURLAsset() override;

    // Null without a URL.
    static kits::Ref<AVURLAsset> initWithURL(NSURL* url, NSDictionary* options);
    NSURL* URL() const { return m_URL.get(); }
    AVAssetResourceLoader* resourceLoader() const { return m_ResourceLoader.get(); }

    // Loads the keys ("tracks", "playable", "duration"; any other fails) unless they are known,
    // then calls the handler once on AVFoundation's thread.
    void loadValuesAsynchronouslyForKeys(NSArray* keys, std::function<void()> handler);
    // The error (kept by the asset) comes with a failed key.
    AVKeyValueStatus statusOfValueForKey(const char* key, NSError** error) const;

    // Reads the media when that has not been asked for yet; the callback (AVFoundation's
    // thread) follows the reading, at once when it is done already.
    void loadMedia(std::function<void()> done);
    NSError* loadError() const;

private:
    struct Reading;
    void finishLoading(std::shared_ptr<const kits::avfoundation::Media> media, kits::Ref<NSError> error);
    static bool IsKnownKey(const std::string& key);

    kits::Ref<NSURL> m_URL;
    kits::Ref<NSDictionary> m_Options;
    kits::Ref<AVAssetResourceLoader> m_ResourceLoader;
    std::set<std::string> m_RequestedKeys;
    mutable kits::Ref<NSError> m_UnknownKeyError;
    // 0 not asked for, 1 reading, 2 read, 3 failed.
    int32_t m_LoadState = 0;
    kits::Ref<NSError> m_LoadError;
    std::vector<std::function<void()>> m_LoadWaiters;
};

// ---- Resource loading

class AVAssetResourceLoadingContentInformationRequest : public NSObject
{
    KITS_OBJC_CLASS(AVAssetResourceLoadingContentInformationRequest, NSObject)

public:
    NSString* contentType() const { return m_ContentType.get(); }
    void setContentType(NSString* type) { m_ContentType = type; }
    long long contentLength() const { return m_ContentLength; }
    void setContentLength(long long length) { m_ContentLength = length; }
    bool isByteRangeAccessSupported() const { return m_ByteRangeAccessSupported; }
    void setByteRangeAccessSupported(bool supported) { m_ByteRangeAccessSupported = supported; }

private:
    kits::Ref<NSString> m_ContentType;
    long long m_ContentLength = 0;
    bool m_ByteRangeAccessSupported = false;
};

class AVAssetResourceLoadingDataRequest : public NSObject
{
    KITS_OBJC_CLASS(AVAssetResourceLoadingDataRequest, NSObject)

public:
    AVAssetResourceLoadingDataRequest() = default;
    AVAssetResourceLoadingDataRequest(long long offset, NSInteger length) : m_RequestedOffset(offset), m_RequestedLength(length), m_CurrentOffset(offset) {}

    long long requestedOffset() const { return m_RequestedOffset; }
    NSInteger requestedLength() const { return m_RequestedLength; }
    bool requestsAllDataToEndOfResource() const { return false; }
    long long currentOffset() const;
    // Appends the bytes at the current offset (bytes past the requested range are dropped).
    void respondWithData(NSData* data);
    // The bytes responded so far, in order (the asset's reading takes them).
    std::vector<uint8_t> takeBytes();
    // How often respondWithData was called (tests).
    size_t responseCount() const;

private:
    mutable std::mutex m_DataMutex;
    long long m_RequestedOffset = 0;
    NSInteger m_RequestedLength = 0;
    long long m_CurrentOffset = 0;
    std::vector<uint8_t> m_Bytes;
    size_t m_Responses = 0;
};

class AVAssetResourceLoadingRequest : public NSObject
{
    KITS_OBJC_CLASS(AVAssetResourceLoadingRequest, NSObject)

public:
    AVAssetResourceLoadingRequest() = default;
    // A request for the URL: content information when asked, and a data request of the range
    // when the length is above 0. finished(true) follows finishLoading, finished(false)
    // finishLoadingWithError:, once.
    AVAssetResourceLoadingRequest(NSURL* url, bool contentInformation, long long offset, NSInteger length, std::function<void(bool)> finished = nullptr);

    NSURLRequest* request() const { return m_Request.get(); }
    AVAssetResourceLoadingContentInformationRequest* contentInformationRequest() const { return m_ContentInformation.get(); }
    AVAssetResourceLoadingDataRequest* dataRequest() const { return m_DataRequest.get(); }
    bool isCancelled() const;
    bool isFinished() const;
    void finishLoading();
    void finishLoadingWithError(NSError* error);
    // AVFoundation no longer needs the data (a delegate reads isCancelled).
    void cancel();

private:
    void finish(bool success);

    kits::Ref<NSURLRequest> m_Request;
    kits::Ref<AVAssetResourceLoadingContentInformationRequest> m_ContentInformation;
    kits::Ref<AVAssetResourceLoadingDataRequest> m_DataRequest;
    mutable std::mutex m_StateMutex;
    bool m_Cancelled = false;
    bool m_Finished = false;
    std::function<void(bool)> m_OnFinished;
};

// The delegate answers "resourceLoader:shouldWaitForLoadingOfRequestedResource:" with
// bool(AVAssetResourceLoader*, AVAssetResourceLoadingRequest*), sent on the delegate's queue.
// It is not retained.
class AVAssetResourceLoader : public NSObject
{
    KITS_OBJC_CLASS(AVAssetResourceLoader, NSObject)

public:
    void setDelegate(NSObject* delegate, dispatch_queue_t queue);
    NSObject* delegate() const;
    dispatch_queue_t delegateQueue() const;
    // Held while the delegate is called, so that clearing the delegate waits for the call.
    std::recursive_mutex& delegateCallMutex() const { return m_DelegateMutex; }

private:
    mutable std::recursive_mutex m_DelegateMutex;
    NSObject* m_Delegate = nullptr;
    dispatch_queue_t m_Queue = nullptr;
};

// ---- Compositions

// One segment: an asset's time range inserted at time 0, whose whole range may be scaled to a
// new duration (scaling any other range is ignored). Its tracks copy the asset's, with their
// IDs; the media are the asset's.
class AVMutableComposition : public AVAsset
{
    KITS_OBJC_CLASS(AVMutableComposition, AVAsset)

public:
    static kits::Ref<AVMutableComposition> composition() { return kits::New<AVMutableComposition>(); }

    // False (with the error when asked) for an asset without media, a second insertion, a time
    // other than zero or an invalid range.
    bool insertTimeRange(CMTimeRange range, AVAsset* asset, CMTime atTime, NSError** error);
    void scaleTimeRange(CMTimeRange range, CMTime duration);

    CMTime duration() const override;
    bool isPlayable() const override;
    double mediaSecondsForTime(double seconds) const override;
    AVAsset* sourceAsset() const;

private:
    kits::Ref<AVAsset> m_Source;
    CMTimeRange m_SourceRange = kCMTimeRangeZero;
    CMTime m_Duration = kCMTimeZero;
    kits::Ref<NSError> m_Error;
};
