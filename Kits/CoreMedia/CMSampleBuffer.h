// Sample buffers: one decoded picture (a pixel buffer) with its presentation time and duration.
#pragma once
#include "Kits/CoreMedia/CMFormatDescription.h"
#include "Kits/CoreMedia/CMTime.h"
#include "Kits/CoreVideo/CoreVideo.h"

class CMSampleBuffer : public NSObject
{
    KITS_OBJC_CLASS(CMSampleBuffer, NSObject)

public:
    CMSampleBuffer() = default;
    CMSampleBuffer(CVImageBufferRef imageBuffer, CMTime presentationTime, CMTime duration);

    CVImageBufferRef imageBuffer() const { return m_ImageBuffer.get(); }
    CMTime presentationTime() const { return m_PresentationTime; }
    CMTime duration() const { return m_Duration; }

private:
    kits::Ref<CVPixelBuffer> m_ImageBuffer;
    CMTime m_PresentationTime = kCMTimeInvalid;
    CMTime m_Duration = kCMTimeInvalid;
};
typedef CMSampleBuffer* CMSampleBufferRef;

// Null / the invalid time for null.
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer);
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer);
CMTime CMSampleBufferGetDuration(CMSampleBufferRef buffer);
