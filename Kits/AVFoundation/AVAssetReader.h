// Reading an asset's decoded pictures in order: a reader over a time range of an asset whose
// media are read, with one track output per video track (32-bit BGRA pixel buffers, backed by a
// surface both texture caches take). Sound is not read this way here.
#pragma once
#include <mutex>
#include "Kits/AVFoundation/AVAsset.h"
#include "Kits/CoreMedia/CMSampleBuffer.h"

enum AVAssetReaderStatus : NSInteger
{
    AVAssetReaderStatusUnknown = 0,
    AVAssetReaderStatusReading = 1,
    AVAssetReaderStatusCompleted = 2,
    AVAssetReaderStatusFailed = 3,
    AVAssetReaderStatusCancelled = 4,
};

class AVAssetReader;

class AVAssetReaderTrackOutput : public NSObject
{
    KITS_OBJC_CLASS(AVAssetReaderTrackOutput, NSObject)

public:
    AVAssetReaderTrackOutput() = default;
    AVAssetReaderTrackOutput(AVAssetTrack* track, NSDictionary* settings) : m_Track(track), m_Settings(settings) {}

    // Null for a track that is not video or settings asking another pixel format than BGRA.
    static kits::Ref<AVAssetReaderTrackOutput> initWithTrack(AVAssetTrack* track, NSDictionary* outputSettings);
    AVAssetTrack* track() const { return m_Track.get(); }
    bool alwaysCopiesSampleData() const { return m_AlwaysCopies; }
    void setAlwaysCopiesSampleData(bool copies) { m_AlwaysCopies = copies; }
    // The next picture of the reader's range (the caller owns it), null at the end (the reader
    // has then completed) or while the reader is not reading.
    CMSampleBufferRef copyNextSampleBuffer();

private:
    friend class AVAssetReader;
    kits::Ref<AVAssetTrack> m_Track;
    kits::Ref<NSDictionary> m_Settings;
    bool m_AlwaysCopies = true;
    AVAssetReader* m_Reader = nullptr;
    size_t m_NextFrame = 0;
};

class AVAssetReader : public NSObject
{
    KITS_OBJC_CLASS(AVAssetReader, NSObject)

public:
    AVAssetReader() = default;
    explicit AVAssetReader(AVAsset* asset);
    ~AVAssetReader() override;

    // Null, with the error "Cannot Open", for an asset whose media are not read.
    static kits::Ref<AVAssetReader> initWithAsset(AVAsset* asset, NSError** error);
    AVAsset* asset() const { return m_Asset.get(); }
    CMTimeRange timeRange() const { return m_TimeRange; }
    void setTimeRange(CMTimeRange range);
    bool canAddOutput(AVAssetReaderTrackOutput* output) const;
    void addOutput(AVAssetReaderTrackOutput* output);
    bool startReading();
    void cancelReading();
    AVAssetReaderStatus status() const;
    NSError* error() const { return m_Error.get(); }

private:
    friend class AVAssetReaderTrackOutput;
    mutable std::mutex m_ReaderMutex;
    kits::Ref<AVAsset> m_Asset;
    std::shared_ptr<const kits::avfoundation::Media> m_Media;
    CMTimeRange m_TimeRange = {kCMTimeZero, kCMTimePositiveInfinity};
    std::vector<kits::Ref<AVAssetReaderTrackOutput>> m_Outputs;
    AVAssetReaderStatus m_Status = AVAssetReaderStatusUnknown;
    kits::Ref<NSError> m_Error;
};
