#include "Modules/KestuWebRequest/Transport/TransportiPhone.h"
#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/KestuWebRequest/Public/HeaderHelper.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Modules/KestuWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Modules/TLS/TLSInterface.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr uint64_t kAllOnes = ~uint64_t(0);

TransportiPhone& From(void* transport)
{
    return *static_cast<TransportiPhone*>(transport);
}

const char* MethodText(const TransportRequestInfo& info)
{
    switch (info.methodKind)
    {
        case KestuWebRequest::kMethodGet: return "GET";
        case KestuWebRequest::kMethodPost: return "POST";
        case KestuWebRequest::kMethodPut: return "PUT";
        case KestuWebRequest::kMethodHead: return "HEAD";
        case KestuWebRequest::kMethodCustom: return info.customMethod.c_str();
        default: return "unknown";
    }
}
}

WebRequestErrorCode MapPlatformError(int64_t code)
{
    switch (code)
    {
        case -999: return kWebErrorAborted;
        case -1001: return kWebErrorTimeout;
        case -1002: return kWebErrorMalformedUrl;
        case -1003: return kWebErrorHostResolve;
        case -1004:
        case -1005: return kWebErrorCannotConnect;
        case -1007: return kWebErrorRedirectLimitExceeded;
        case -1009: return kWebErrorNotConnected;
        case -1010: return kWebErrorNoLocationHeader;
        case -1015:
        case -1016: return kWebErrorContentDecoding;
        case -1102: return kWebErrorReadFailed;
        case -1200: return kWebErrorSecureConnection;
        case -1201:
        case -1202:
        case -1203:
        case -1204:
        case -1205:
        case -1206: return kWebErrorCertificateRejected;
        case -3003: return kWebErrorWriteFailed;
        case -72007: return kWebErrorTimeout;
        case 122: return kWebErrorStream;
        case 300: return kWebErrorAuthenticationType;
        case 303: return kWebErrorInvalidHeaderName;
        case 305: return kWebErrorMalformedUrl;
        case 306: return kWebErrorProxyConnect;
        default: return kWebErrorGeneric;
    }
}

TransportiPhone::TransportiPhone()
    : m_Owner(nullptr)
    , m_UploadHandler(nullptr)
    , m_DownloadHandler(nullptr)
    , m_Response(nullptr)
    , m_CertificateHandler(nullptr)
    , m_Connection(nullptr)
    , m_Aborted(0)
    , m_CompleteDownloadOnFinish(false)
    , m_CompletionPending(0)
    , m_Error(kWebErrorOK)
    , m_ReportedError(kWebErrorOK)
    , m_StartTime(0.0)
    , m_Timeout(0.0)
{
}

TransportiPhone::~TransportiPhone()
{
    DestroyConnection();
}

void TransportiPhone::DestroyConnection()
{
    void* connection;
    {
        MutexLockScope lock(m_ConnectionLock);
        connection = m_Connection;
        m_Connection = nullptr;
    }
    if (connection != nullptr)
        KestuWebConnectionDestroy(connection);
}

void TransportiPhone::ReportDone()
{
    uint64_t pending = 1;
    if (!m_CompletionPending.compare_exchange_strong(pending, 0, std::memory_order_acq_rel))
        return;
    // From a job of its own: the delegate's messages call in holding the delegate's lock, which the
    // chain's clean-up takes under the step lock the report needs.
    m_ReportedError.store(GetError(), std::memory_order_release);
    GetBackgroundJobQueue().ScheduleJob(&ReportJob, this, JobGroupHandle(), 0);
}

void TransportiPhone::ReportJob(void* transport)
{
    TransportiPhone& self = From(transport);
    self.m_Owner->OnTransportDone(WebRequestErrorCode(self.m_ReportedError.load(std::memory_order_acquire)));
}

void TransportiPhone::Abort(WebRequestErrorCode code)
{
    if (m_Aborted.exchange(1, std::memory_order_acq_rel) == 1)
        return;
    m_Error.store(code, std::memory_order_release);
    Cancel();
    ReportDone();
}

void TransportiPhone::Cleanup()
{
    DestroyConnection();
}

void TransportiPhone::Cancel()
{
    MutexLockScope lock(m_ConnectionLock);
    if (m_Connection != nullptr)
        KestuWebConnectionCancel(m_Connection);
}

WebRequestErrorCode TransportiPhone::GetFinalError() const
{
    return GetResponseCode() >= 400 ? kWebErrorHTTPError : GetError();
}

uint64_t TransportiPhone::GetResponseCode() const
{
    return m_Response != nullptr ? m_Response->GetStatusCode() : 0;
}

WebRequestErrorCode TransportiPhone::Send(const TransportRequestInfo& info)
{
    m_Owner = info.request;
    m_UploadHandler = info.uploadHandler;
    m_DownloadHandler = info.downloadHandler;
    m_Response = info.status;
    m_CertificateHandler = info.certificateHandler;
    if (m_Aborted.load(std::memory_order_acquire) != 0)
        return kWebErrorAborted;
    const char* method = MethodText(info);
    m_StartTime = GetTimeSinceStartup();
    m_Timeout = double(info.timeoutMilliseconds) / 1000.0;

    void* headers = nullptr;
    if (info.headers != nullptr && info.headers->size() != 0)
    {
        headers = MakeMutableDictionary(info.headers->size());
        for (size_t i = 0; i < info.headers->size(); ++i)
            DictionarySetUTF8(headers, (*info.headers)[i].name.c_str(), (*info.headers)[i].value.c_str());
    }
    m_CompleteDownloadOnFinish = info.timeoutMilliseconds == kAllOnes && m_DownloadHandler != nullptr;

    DestroyConnection();
    m_CompletionPending.store(1, std::memory_order_release);
    void* connection = KestuWebConnectionCreate(this, method, headers, info.url.c_str());
    if (headers != nullptr)
        ReleaseMutableDictionary(headers);
    {
        MutexLockScope lock(m_ConnectionLock);
        m_Connection = connection;
    }

    uint64_t bodyLength = 0;
    const uint8_t* body = nullptr;
    TempAllocScope bodyScope;
    if (m_UploadHandler != nullptr)
    {
        bodyLength = m_UploadHandler->GetRemaining();
        if (info.chunkedUpload == 0 && bodyLength != 0)
        {
            uint8_t* buffer = static_cast<uint8_t*>(bodyScope.Allocate(size_t(bodyLength), __FILE__, __LINE__));
            uint64_t read = 0;
            while (read < bodyLength)
            {
                const uint64_t count = m_UploadHandler->Read(buffer + read, 1, size_t(bodyLength - read));
                if (count == UploadHandler::kNoData)
                {
                    // Nothing was started: there is no end to report.
                    m_CompletionPending.store(0, std::memory_order_release);
                    return kWebErrorAborted;
                }
                if (count == 0)
                    break;
                read += count;
            }
            bodyLength = read;
            body = buffer;
        }
    }
    const uint64_t seconds = info.timeoutMilliseconds == kAllOnes ? kAllOnes : info.timeoutMilliseconds / 1000;
    KestuWebConnectionStart(connection, body, bodyLength, 0, seconds, m_CertificateHandler != nullptr);
    return kWebErrorOK;
}

bool TransportiPhone::CheckTimeout()
{
    if (m_Timeout <= 0.0 || GetTimeSinceStartup() - m_StartTime < m_Timeout)
        return false;
    Abort(kWebErrorTimeout);
    return true;
}

void TransportiPhone::OnResponseStatus(void* transport, int64_t status)
{
    TransportiPhone& self = From(transport);
    if (self.m_Aborted.load(std::memory_order_acquire) != 0)
        return;
    self.m_Response->SetStatusCode(uint64_t(status));
    if (status >= 400)
        self.m_Error.store(kWebErrorHTTPError, std::memory_order_release);
}

void TransportiPhone::OnResponseHeader(void* transport, const char* name, const char* value)
{
    TransportiPhone& self = From(transport);
    if (self.m_Aborted.load(std::memory_order_acquire) != 0 || self.CheckTimeout())
        return;
    self.m_Response->GetHeaders().HeaderListSet(name, value, false);
}

void TransportiPhone::OnResponseComplete(void* transport, uint64_t expectedLength)
{
    TransportiPhone& self = From(transport);
    if (self.m_Aborted.load(std::memory_order_acquire) != 0 || self.CheckTimeout())
        return;
    if (DownloadHandler* handler = self.m_DownloadHandler)
    {
        handler->SetHeadersReceived();
        handler->OnResponseHeaders(self.m_Response->GetHeaders());
    }
    // A redirect ends this send: the request follows it (the shell cancels the connection).
    if (KestuWebRequest::IsRedirectResponse(*self.m_Response))
    {
        self.ReportDone();
        return;
    }
    if (expectedLength != 0 && self.m_DownloadHandler != nullptr)
        self.m_DownloadHandler->ReceiveContentLength(expectedLength);
}

void TransportiPhone::OnReceiveData(void* transport, const void* bytes, uint64_t length, uint64_t expectedLength)
{
    TransportiPhone& self = From(transport);
    if (self.m_Aborted.load(std::memory_order_acquire) != 0 || self.CheckTimeout() || KestuWebRequest::IsRedirectResponse(*self.m_Response))
        return;
    if (DownloadHandler* handler = self.m_DownloadHandler)
    {
        handler->ReceiveContentLength(expectedLength);
        handler->ReceiveData(bytes, size_t(length));
    }
}

void TransportiPhone::OnConnectionFailed(void* transport, int64_t platformError)
{
    TransportiPhone& self = From(transport);
    self.m_Error.store(MapPlatformError(platformError), std::memory_order_release);
    OnConnectionFinished(transport);
}

void TransportiPhone::OnConnectionFinished(void* transport)
{
    TransportiPhone& self = From(transport);
    if (self.m_CompleteDownloadOnFinish)
    {
        self.m_CompleteDownloadOnFinish = false;
        self.m_DownloadHandler->CompleteContent();
    }
    self.m_DownloadHandler = nullptr;
    self.ReportDone();
}

void TransportiPhone::OnBodyBytesSent(void* transport, uint64_t totalBytesWritten)
{
    TransportiPhone& self = From(transport);
    if (self.CheckTimeout())
        return;
    if (self.m_UploadHandler != nullptr)
        self.m_UploadHandler->OnBytesSent(totalBytesWritten);
}

const void* TransportiPhone::GetNextUploadChunk(void* transport, uint64_t* length)
{
    TransportiPhone& self = From(transport);
    const uint64_t wanted = *length;
    *length = 0;
    if (self.m_Aborted.load(std::memory_order_acquire) != 0 || self.CheckTimeout() || self.m_UploadHandler == nullptr)
        return nullptr;
    uint64_t available = wanted;
    const uint8_t* chunk = self.m_UploadHandler->GetNextChunk(available);
    if (chunk == nullptr)
        return nullptr;
    *length = available < wanted ? available : wanted;
    return chunk;
}

void TransportiPhone::AdvanceUpload(void* transport, uint64_t count)
{
    TransportiPhone& self = From(transport);
    if (self.m_UploadHandler != nullptr)
        self.m_UploadHandler->Advance(count);
}

bool TransportiPhone::OnServerCertificate(void* transport, const void* der, size_t length)
{
    TransportiPhone& self = From(transport);
    if (self.m_CertificateHandler == nullptr)
        return false;
    TlsErrorState state = TlsErrorStateCreate();
    TlsX509List* list = TlsX509ListParse(static_cast<const uint8_t*>(der), length, &state);
    if (list == nullptr || !TlsErrorStateIsOK(&state))
    {
        TlsX509ListFree(list);
        return false;
    }
    const bool accepted = self.m_CertificateHandler->ValidateCertificateChain(TlsX509ListGetRef(list, &state)) != 0;
    TlsX509ListFree(list);
    return accepted;
}
