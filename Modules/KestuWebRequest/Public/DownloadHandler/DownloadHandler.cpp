#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include <algorithm>
#include <cstring>
#include "Modules/KestuWebRequest/Public/HeaderHelper.h"
#include "Modules/KestuWebRequest/Public/WebRequestHandlerReferences.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/SystemInfo.h"

DownloadHandler::DownloadHandler()
    : m_HeadersReceived(false)
    , m_Done(false)
    , m_ContentLengthKnown(0)
    , m_Aborted(0)
    , m_RefCount(1)
    , m_ReceivedBytes(0)
    , m_ContentLength(0)
    , m_StartTime(0.0)
    , m_ContentType(MemLabelIdentifier::WebRequest)
{
}

DownloadHandler::~DownloadHandler()
{
    SetManagedWrapper(nullptr);
}

WebRequestErrorCode DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return kWebErrorOK;
}

void DownloadHandler::OnAbort()
{
    m_Aborted.store(1, std::memory_order_release);
}

void DownloadHandler::OnResponseHeaders(const HeaderHelper& headers)
{
    if (const basic_string* contentType = headers.Find("Content-Type"))
        m_ContentType.assign(contentType->data(), contentType->size());
    if (const basic_string* contentLength = headers.Find("Content-Length"))
    {
        m_ContentLength = StringToUInt64(*contentLength);
        m_ContentLengthKnown.store(1, std::memory_order_release);
    }
}

double DownloadHandler::EstimateRemainingSeconds() const
{
    const int32_t received = int32_t(GetReceivedBytes());
    const int64_t remaining = std::max<int64_t>(int64_t(GetDataSize()) - received, 0);
    if (remaining == 0)
        return 0.0;
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    const double rate = double(received) / elapsed;
    return double(remaining) / rate;
}

void DownloadHandler::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void DownloadHandler::Release()
{
    ReleaseWebRequestHandler(m_RefCount, this);
}

void DownloadHandler::SetManagedWrapper(ScriptingObjectPtr wrapper)
{
    AttachManagedWrapper(*this, m_ManagedWrapper, wrapper);
}

DownloadHandlerBuffer::DownloadHandlerBuffer()
    : m_Body(MemLabelIdentifier::WebRequest)
    , m_AnnouncedLength(0)
{
}

size_t DownloadHandlerBuffer::ReceiveData(const void* bytes, size_t length)
{
    if (length == 0)
        return 0;
    const size_t size = m_Body.size();
    m_Body.resize_uninitialized(size + length);
    std::memcpy(m_Body.data() + size, bytes, length);
    m_ReceivedBytes.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    m_AnnouncedLength.store(length, std::memory_order_release);
    const uint64_t reserved = std::min(length, kMaxReservedBytes);
    if (reserved > m_Body.capacity())
        m_Body.reserve_exact(size_t(reserved));
}

void DownloadHandlerBuffer::CompleteContent()
{
    m_Done.store(true, std::memory_order_release);
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    uint64_t announced = m_AnnouncedLength.load(std::memory_order_acquire);
    if (announced == 0 && IsContentLengthKnown())
        announced = m_ContentLength;
    if (announced == 0)
        return 0.0f;
    return std::min(float(double(GetReceivedBytes()) / double(announced)), 1.0f);
}

DownloadHandlerBuffer* CreateDownloadHandlerBuffer()
{
    return KESTU_NEW(DownloadHandlerBuffer, MemLabelIdentifier::WebRequest);
}
