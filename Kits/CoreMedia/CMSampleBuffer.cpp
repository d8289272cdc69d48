#include "Kits/CoreMedia/CMSampleBuffer.h"

KITS_OBJC_IMPLEMENT_CLASS(CMSampleBuffer, nullptr)

CMSampleBuffer::CMSampleBuffer(CVImageBufferRef imageBuffer, CMTime presentationTime, CMTime duration)
    : m_ImageBuffer(imageBuffer)
    , m_PresentationTime(presentationTime)
    , m_Duration(duration)
{
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer)
{
    return buffer != nullptr ? buffer->imageBuffer() : nullptr;
}

CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer)
{
    return buffer != nullptr ? buffer->presentationTime() : kCMTimeInvalid;
}

CMTime CMSampleBufferGetDuration(CMSampleBufferRef buffer)
{
    return buffer != nullptr ? buffer->duration() : kCMTimeInvalid;
}
