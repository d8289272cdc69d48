#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Modules/KestuWebRequest/KestuWebRequestScriptingClasses.h"
#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Modules/KestuWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Modules/KestuWebRequest/Transport/TransportVFS.h"
#include "Modules/KestuWebRequest/Transport/TransportiPhone.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Names a script may not set, compared with exact case; the "sec-" and "proxy-" prefixes are
// refused in any case.
const char* const kForbiddenHeaderNames[] = {
    "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection", "Content-Length",
    "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade",
    "Via", "X-Kestu-Version",
};

bool IsForbiddenHeaderName(const char* name)
{
    if (BeginsWithCaseInsensitive(name, "sec-") || BeginsWithCaseInsensitive(name, "proxy-"))
        return true;
    for (const char* forbidden : kForbiddenHeaderNames)
    {
        if (StrCmp(name, forbidden) == 0)
            return true;
    }
    return false;
}

// Comments are not part of these headers' grammar.
bool AllowsComments(const char* name)
{
    return StrICmp(name, "Accept-Encoding") != 0 && StrICmp(name, "Accept-Language") != 0 && StrICmp(name, "From") != 0;
}

template<class Handler>
WebRequestErrorCode ReplaceHandler(int32_t state, Handler*& slot, Handler* handler)
{
    if (state != KestuWebRequest::kStateCreated)
        return kWebErrorHandlerChangeRefused;
    if (slot == handler)
        return kWebErrorOK;
    if (slot != nullptr)
        slot->Release();
    slot = handler;
    if (handler != nullptr)
        handler->AddRef();
    return kWebErrorOK;
}
}

bool StatusHelper::IsRedirectStatus() const
{
    return m_StatusCode >= 300 && m_StatusCode <= 308 && m_StatusCode != 304 && m_StatusCode != 306;
}

bool StatusHelper::IsFinalResponse() const
{
    return !IsRedirectStatus() && m_StatusCode != 100 && m_StatusCode != 101;
}

// What a redirect resolution needs until it has run.
struct KestuWebRequest::RedirectResolution
{
    KestuWebRequest* request;
    basic_string location;
};

KestuWebRequest::KestuWebRequest()
    : m_RefCount(1)
    , m_Transport(nullptr)
    , m_RedirectLimit(kDefaultRedirectLimit)
    , m_RedirectCount(0)
    , m_Responses(MemLabelIdentifier::WebRequest)
    , m_DownloadHandler(nullptr)
    , m_UploadHandler(nullptr)
    , m_CertificateHandler(nullptr)
    , m_Url(MemLabelIdentifier::WebRequest)
    , m_MethodKind(kMethodGet)
    , m_CustomMethod(MemLabelIdentifier::WebRequest)
    , m_ErrorCode(kWebErrorOK)
    , m_State(kStateUnderConstruction)
    , m_PendingSteps(MemLabelIdentifier::WebRequest)
    , m_Domain(nullptr)
    , m_CompletionOperation(nullptr)
    , m_TimeoutMilliseconds(0)
    , m_ChunkedUpload(0)
{
    KestuWebRequestManager::Register(this);
    m_State.store(kStateCreated, std::memory_order_release);
}

KestuWebRequest::~KestuWebRequest()
{
    KestuWebRequestManager::Unregister(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_CertificateHandler != nullptr)
        m_CertificateHandler->Release();
    KESTU_DELETE(m_Transport.load(std::memory_order_acquire), MemLabelIdentifier::WebRequest);
    DropCompletionOperation();
}

KestuWebRequestTransport* KestuWebRequest::CreateTransport()
{
    if (IsLocalFileUrl(m_Url.c_str()))
        return KESTU_NEW(TransportVFS, MemLabelIdentifier::WebRequest);
    return KESTU_NEW(TransportiPhone, MemLabelIdentifier::WebRequest);
}

void KestuWebRequest::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void KestuWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Abort();
    KESTU_DELETE(this, MemLabelIdentifier::WebRequest);
}

void KestuWebRequest::SetUrl(basic_string_ref url)
{
    if (GetState() == kStateCreated)
        m_Url.assign(url.data(), url.size());
}

void KestuWebRequest::SetMethod(Method method)
{
    if (GetState() != kStateCreated || method == kMethodCustom)
        return;
    m_MethodKind = method;
    m_CustomMethod.resize(0);
}

void KestuWebRequest::SetCustomMethod(const char* method)
{
    if (GetState() != kStateCreated || method == nullptr)
        return;
    m_MethodKind = kMethodCustom;
    m_CustomMethod.assign(method);
}

WebRequestErrorCode KestuWebRequest::SetRequestHeader(const char* name, const char* value, bool replace)
{
    if (name == nullptr || !IsValidHeaderName(name))
        return kWebErrorInvalidHeaderName;
    if (value == nullptr || !IsValidHeaderValue(value, AllowsComments(name)))
        return kWebErrorInvalidHeaderValue;
    if (IsForbiddenHeaderName(name))
        return kWebErrorForbiddenHeader;
    m_Headers.HeaderListSet(name, value, replace);
    return kWebErrorOK;
}

WebRequestErrorCode KestuWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    return ReplaceHandler(GetState(), m_DownloadHandler, handler);
}

WebRequestErrorCode KestuWebRequest::SetUploadHandler(UploadHandler* handler)
{
    return ReplaceHandler(GetState(), m_UploadHandler, handler);
}

WebRequestErrorCode KestuWebRequest::SetCertificateHandler(CertificateHandler* handler)
{
    return ReplaceHandler(GetState(), m_CertificateHandler, handler);
}

WebRequestErrorCode KestuWebRequest::SetRedirectLimit(int32_t limit)
{
    // Signed against the maximum, unsigned against the count: a negative limit passes both.
    if (limit > kMaxRedirectLimit || uint32_t(limit) < m_RedirectCount)
        return kWebErrorInvalidRedirectLimit;
    m_RedirectLimit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

void KestuWebRequest::SetCompletionOperation(AsyncOperation* operation)
{
    if (GetState() != kStateCreated || operation == m_CompletionOperation)
        return;
    DropCompletionOperation();
    m_CompletionOperation = operation;
    if (operation != nullptr)
        operation->AddRef();
}

void KestuWebRequest::SetTimeoutMilliseconds(uint64_t milliseconds)
{
    if (GetState() == kStateCreated)
        m_TimeoutMilliseconds = milliseconds;
}

void KestuWebRequest::SetChunkedUpload(bool chunked)
{
    if (GetState() == kStateCreated)
        m_ChunkedUpload = chunked ? 1 : 0;
}

void KestuWebRequest::DropCompletionOperation()
{
    AsyncOperation* operation = m_CompletionOperation;
    m_CompletionOperation = nullptr;
    if (operation != nullptr)
        operation->Release();
}

uint64_t KestuWebRequest::GetResponseCode() const
{
    return m_Responses.empty() ? 0 : m_Responses.back().GetStatusCode();
}

float KestuWebRequest::GetDownloadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t KestuWebRequest::GetDownloadedBytes() const
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0;
}

float KestuWebRequest::GetUploadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t KestuWebRequest::GetUploadedBytes() const
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetPosition() : 0;
}

WebRequestErrorCode KestuWebRequest::RecordError(WebRequestErrorCode code)
{
    uint64_t expected = m_ErrorCode.load(std::memory_order_acquire);
    while (IsWebRequestSuccess(expected) && !m_ErrorCode.compare_exchange_weak(expected, uint64_t(code), std::memory_order_acq_rel))
    {
    }
    return GetError();
}

WebRequestErrorCode KestuWebRequest::Begin()
{
    if (GetState() != kStateCreated)
        return kWebErrorAlreadySent;
    if (HasError())
    {
        // Aborted before it started: done without any transfer.
        DropCompletionOperation();
        const WebRequestErrorCode error = GetError();
        m_State.store(error == kWebErrorHTTPError ? kStateDoneWithHttpError : kStateDoneWithError, std::memory_order_release);
        return error;
    }
    m_Domain = ScriptingGetDomain();
    {
        MutexLockScope lock(m_StepLock);
        m_PendingSteps.push_back(&FinishStep);
        m_PendingSteps.push_back(&ResponseStep);
        m_PendingSteps.push_back(&SendStep);
    }
    m_State.store(kStateInProgress, std::memory_order_release);
    AddRef();
    ScheduleSteps();
    return kWebErrorOK;
}

void KestuWebRequest::Abort()
{
    const int32_t state = GetState();
    const uint64_t oldError = m_ErrorCode.load(std::memory_order_acquire);
    RecordError(kWebErrorAborted);
    if (state == kStateInProgress)
    {
        if (KestuWebRequestTransport* transport = GetTransport())
            transport->Abort(kWebErrorAborted);
    }
    else if (state != kStateCreated)
        return;
    if (oldError != kWebErrorAborted && m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
}

void KestuWebRequest::ScheduleSteps()
{
    GetBackgroundJobQueue().ScheduleJob(&RunStepsJob, this, JobGroupHandle(), 0);
}

void KestuWebRequest::RunStepsJob(void* request)
{
    static_cast<KestuWebRequest*>(request)->RunSteps();
}

void KestuWebRequest::RunSteps()
{
    m_StepLock.Lock();
    for (;;)
    {
        if (m_PendingSteps.empty())
        {
            m_StepLock.Unlock();
            Release();
            return;
        }
        const Step step = m_PendingSteps.back();
        m_PendingSteps.pop_back();
        // A null entry suspends the chain until someone schedules it again.
        if (step == nullptr)
        {
            m_StepLock.Unlock();
            return;
        }
        step(*this);
    }
}

void KestuWebRequest::SendStep(KestuWebRequest& request)
{
    request.RecordError(request.BeginSend());
}

WebRequestErrorCode KestuWebRequest::BeginSend()
{
    if (HasError())
        return GetError();
    // The two headers the engine sets itself skip the validation of SetRequestHeader.
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Rewind();
        if (m_Headers.Find("Content-Type") == nullptr)
        {
            const basic_string& contentType = m_UploadHandler->GetContentType();
            m_Headers.HeaderListSet("Content-Type", contentType.empty() ? basic_string_ref("application/octet-stream") : basic_string_ref(contentType), true);
        }
    }
    m_Headers.HeaderListSet("X-Kestu-Version", GetEngineVersion(), true);
    if (HasError())
        return GetError();
    if (m_DownloadHandler != nullptr)
    {
        const WebRequestErrorCode started = m_DownloadHandler->OnStart();
        if (!IsWebRequestSuccess(started))
            return RecordError(started);
    }
    KestuWebRequestTransport* transport = GetTransport();
    if (transport == nullptr)
    {
        transport = CreateTransport();
        if (transport == nullptr)
            return kWebErrorMalformedUrl;
        m_Transport.store(transport, std::memory_order_release);
    }
    if (HasError())
        transport->Abort(GetError());
    return transport->GetError();
}

bool KestuWebRequest::ShouldSendRequest() const
{
    const uint64_t code = m_ErrorCode.load(std::memory_order_acquire);
    if (code != kWebErrorOK)
        return false;
    return m_Responses.empty() || !m_Responses.back().IsFinalResponse();
}

void KestuWebRequest::ResponseStep(KestuWebRequest& request)
{
    if (!request.ShouldSendRequest())
        return;
    const WebRequestErrorCode sent = request.SendToTransport();
    KestuWebRequestTransport* transport = request.GetTransport();
    const bool synchronous = transport->IsSynchronous();
    const WebRequestErrorCode recorded = request.RecordError(sent);
    if (synchronous ? !IsWebRequestSuccess(recorded) : !IsWebRequestSuccess(sent))
    {
        request.m_Responses.back().SetStatusCode(transport->GetResponseCode());
        return;
    }
    if (!synchronous)
    {
        request.m_PendingSteps.push_back(nullptr);
        return;
    }
    request.RecordError(request.ProcessResponse());
}

WebRequestErrorCode KestuWebRequest::SendToTransport()
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Rewind();
    const bool sendsBody = m_Responses.empty() || (IsRedirectResponse(m_Responses.back()) && m_Responses.back().GetStatusCode() == 307);
    StatusHelper& status = m_Responses.push_back();

    TransportRequestInfo info;
    info.url = basic_string(m_Url, MemLabelIdentifier::WebRequest);
    info.timeoutMilliseconds = m_TimeoutMilliseconds;
    info.methodKind = m_MethodKind;
    info.customMethod = basic_string(m_CustomMethod, MemLabelIdentifier::WebRequest);
    info.chunkedUpload = m_ChunkedUpload;
    info.headers = &m_Headers;
    info.uploadHandler = sendsBody ? m_UploadHandler : nullptr;
    info.downloadHandler = m_DownloadHandler;
    info.status = &status;
    info.certificateHandler = m_CertificateHandler;
    info.request = this;
    return GetTransport()->Send(info);
}

bool KestuWebRequest::IsRedirectResponse(const StatusHelper& response)
{
    if (!response.IsRedirectStatus())
        return false;
    return response.GetStatusCode() != 300 || response.GetHeaders().Find("Location") != nullptr;
}

WebRequestErrorCode KestuWebRequest::CountRedirect(uint64_t status)
{
    StatusHelper counted;
    counted.SetStatusCode(status);
    if (counted.IsRedirectStatus())
        ++m_RedirectCount;
    if (m_RedirectLimit != -1 && m_RedirectCount > uint32_t(m_RedirectLimit))
        return kWebErrorRedirectLimitExceeded;
    return kWebErrorOK;
}

WebRequestErrorCode KestuWebRequest::ProcessResponse()
{
    KestuWebRequestTransport* transport = GetTransport();
    StatusHelper& response = m_Responses.back();
    response.SetStatusCode(transport->GetResponseCode());
    if (!IsRedirectResponse(response))
        return transport->GetFinalError();
    const WebRequestErrorCode counted = CountRedirect(response.GetStatusCode());
    if (counted != kWebErrorOK)
        return counted;
    const basic_string* location = response.GetHeaders().Find("Location");
    if (location == nullptr)
        return kWebErrorNoLocationHeader;
    // Suspend, then change the method, then send again.
    m_PendingSteps.push_back(&ResponseStep);
    m_PendingSteps.push_back(&RedirectMethodStep);
    m_PendingSteps.push_back(nullptr);
    ResolveRedirectUrl(*location);
    return kWebErrorOK;
}

void KestuWebRequest::ResolveRedirectUrl(const basic_string& location)
{
    RedirectResolution* resolution = KESTU_NEW(RedirectResolution, MemLabelIdentifier::WebRequest, RedirectResolution{this, basic_string(location, MemLabelIdentifier::WebRequest)});
    if (m_Domain == nullptr)
        GetBackgroundJobQueue().ScheduleMainThreadJob(&ResolveRedirectJob, resolution);
    else
        GetBackgroundJobQueue().ScheduleJob(&ResolveRedirectJob, resolution, JobGroupHandle(), 0);
}

void KestuWebRequest::ResolveRedirectJob(void* data)
{
    RedirectResolution* resolution = static_cast<RedirectResolution*>(data);
    KestuWebRequest& request = *resolution->request;
    basic_string target(MemLabelIdentifier::WebRequest);
    if (request.m_Domain != nullptr)
    {
        ScriptingThreadScope scope(request.m_Domain);
        target = ResolveRedirectLocation(request.m_Url, resolution->location);
    }
    else
        target = ResolveRedirectLocation(request.m_Url, resolution->location);
    KESTU_DELETE(resolution, MemLabelIdentifier::WebRequest);

    // A response may not send the request on to the device's own files.
    if (BeginsWithCaseInsensitive(target.c_str(), "file:"))
    {
        ErrorStringMsg("KestuWebRequest refused a redirect to a local file: %s", target.c_str());
        request.RecordError(kWebErrorMalformedUrl);
    }
    else
    {
        MutexLockScope lock(request.m_StepLock);
        request.m_Url.assign(target.data(), target.size());
    }
    request.ScheduleSteps();
}

void KestuWebRequest::RedirectMethodStep(KestuWebRequest& request)
{
    KestuWebRequestTransport* transport = request.GetTransport();
    const uint64_t status = transport->GetResponseCode();
    if (status == 302 || status == 303)
    {
        request.m_MethodKind = kMethodGet;
        if (request.m_DownloadHandler == nullptr)
            WarningStringMsg("Redirect to %s expects a GET, but DownloadHandler is not set", request.m_Url.c_str());
    }
    request.RecordError(transport->GetFinalError());
}

void KestuWebRequest::FinishStep(KestuWebRequest& request)
{
    if (KestuWebRequestTransport* transport = request.GetTransport())
    {
        if (!request.HasError())
            transport->Cancel();
        transport->Cleanup();
    }
    if (DownloadHandler* handler = request.m_DownloadHandler)
    {
        while (handler->IsBusy())
            Thread::Sleep(0.01);
        if (request.HasError())
            handler->OnAbort();
        else
        {
            handler->OnPreCompletion();
            if (handler->CompletionNeedsMainThread())
            {
                request.m_PendingSteps.push_back(&CompleteRequestStep);
                request.m_PendingSteps.push_back(nullptr);
                GetBackgroundJobQueue().ScheduleMainThreadJob(&CompleteContentOnMainThread, &request);
                return;
            }
            handler->CompleteContent();
        }
    }
    request.CompleteRequest();
}

void KestuWebRequest::CompleteContentOnMainThread(void* data)
{
    KestuWebRequest& request = *static_cast<KestuWebRequest*>(data);
    request.m_DownloadHandler->CompleteContent();
    request.ScheduleSteps();
}

void KestuWebRequest::CompleteRequestStep(KestuWebRequest& request)
{
    request.CompleteRequest();
}

void KestuWebRequest::CompleteRequest()
{
    if (m_DownloadHandler != nullptr)
        RecordError(m_DownloadHandler->GetErrorCode());
    const WebRequestErrorCode error = GetError();
    AsyncOperation* operation = m_CompletionOperation;
    m_CompletionOperation = nullptr;
    m_State.store(IsWebRequestSuccess(error) ? kStateDone : (error == kWebErrorHTTPError ? kStateDoneWithHttpError : kStateDoneWithError),
        std::memory_order_release);
    if (operation != nullptr)
        GetBackgroundJobQueue().ScheduleMainThreadJob(&NotifyCompletionOnMainThread, operation);
}

void KestuWebRequest::NotifyCompletionOnMainThread(void* data)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(data);
    operation->InvokeCompletionEvent();
    operation->Release();
}

void KestuWebRequest::OnTransportDone(WebRequestErrorCode code)
{
    {
        MutexLockScope lock(m_StepLock);
        const WebRequestErrorCode recorded = RecordError(code);
        if (!IsWebRequestSuccess(recorded))
            m_Responses.back().SetStatusCode(GetTransport()->GetResponseCode());
        else
            RecordError(ProcessResponse());
    }
    ScheduleSteps();
}

KestuWebRequest* CreateKestuWebRequest()
{
    if (!KestuWebRequestManager::IsInitialized())
        return nullptr;
    return KESTU_NEW(KestuWebRequest, MemLabelIdentifier::WebRequest);
}

basic_string ResolveRedirectLocation(const basic_string& url, const basic_string& location)
{
    const ScriptingMethodPtr redirectTo = GetKestuWebRequestScriptingClasses().webRequestUtilsRedirectTo;
    if (redirectTo == nullptr)
        return basic_string(MemLabelIdentifier::WebRequest);
    ScriptingInvocation invocation(redirectTo);
    invocation.Arguments().AddString(url.c_str());
    invocation.Arguments().AddString(location.c_str());
    invocation.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    const ScriptingStringPtr target = invocation.InvokeReturningString(&exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, "KestuWebRequest redirect failed: ");
        return basic_string(MemLabelIdentifier::WebRequest);
    }
    return basic_string(ScriptingStringToUTF8(target), MemLabelIdentifier::WebRequest);
}
