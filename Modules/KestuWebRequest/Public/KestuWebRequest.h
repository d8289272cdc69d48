// One HTTP or local-file request: URL, method, request headers, optional upload, download and
// certificate handlers, and one response record per hop. A caller creates it, configures it
// while it is created, starts it with Begin and then polls its state or lets it run; it lives
// while references remain (the creator's and, from Begin until the chain ends, the chain's).
//
// The work is a chain of steps on the background job queue, run one runner at a time under the
// request's step lock: send (make the transport), response (hand the request to the transport,
// follow redirects), finish (notify the handlers, set the final state). An asynchronous
// transport resumes the chain through OnTransportDone. Redirect targets are resolved by the
// managed WebRequestUtils.RedirectTo on a background job attached to the managed domain of
// Begin, or on the main thread when there is none.
//
// Failures are WebRequestErrorCode values stored once (the first error wins); the state says
// when the request is done.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Modules/KestuWebRequest/Public/HeaderHelper.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestTransport.h"
#include "Modules/KestuWebRequest/Public/WebRequestErrorCode.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/NonCopyable.h"

class AsyncOperation;
class CertificateHandler;
class DownloadHandler;
class UploadHandler;

// One response: its status code and headers (a repeated name joins its values with ",").
class StatusHelper
{
public:
    virtual uint64_t GetStatusCode() const { return m_StatusCode; }
    virtual void SetStatusCode(uint64_t code) { m_StatusCode = code; }
    virtual bool IsHttpError() const { return m_StatusCode >= 400; }
    // Not final: 300-308 other than 304 and 306, and 100 and 101.
    virtual bool IsFinalResponse() const;
    // 300-308 other than 304 and 306.
    virtual bool IsRedirectStatus() const;

    HeaderHelper& GetHeaders() { return m_Headers; }
    const HeaderHelper& GetHeaders() const { return m_Headers; }

private:
    uint64_t m_StatusCode = 0;
    HeaderHelper m_Headers;
};

class KestuWebRequest : public NonCopyable
{
public:
    enum State : int32_t
    {
        kStateUnderConstruction = 0,
        kStateCreated = 1,
        kStateInProgress = 2,
        kStateDone = 3,
        kStateDoneWithError = 4,     // any error but 10
        kStateDoneWithHttpError = 5, // error 10
    };
    enum Method : int32_t
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };
    static constexpr int32_t kDefaultRedirectLimit = 32;
    static constexpr int32_t kMaxRedirectLimit = 128;

    // State 1 with one reference, registered with the web request manager.
    KestuWebRequest();
    // Unregisters, releases the handlers and frees the transport.
    virtual ~KestuWebRequest();

    // The transport of the first send (label WebRequest): TransportVFS for a local file URL,
    // else the URL-loading transport.
    virtual KestuWebRequestTransport* CreateTransport();
    // 35 unless created; the recorded error when Abort came first (the request is then done);
    // else starts the chain and returns 0.
    virtual WebRequestErrorCode Begin();
    // Records 17 unless an error is recorded, aborts a running transport and tells the download
    // handler once. Any thread.
    virtual void Abort();
    virtual float GetDownloadProgress() const;
    virtual uint64_t GetDownloadedBytes() const;
    virtual float GetUploadProgress() const;
    virtual uint64_t GetUploadedBytes() const;

    void AddRef();
    // At zero the request is aborted, destroyed and freed (label WebRequest).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Configuration: only while the state is 1 (otherwise nothing changes).
    void SetUrl(basic_string_ref url);
    const basic_string& GetUrl() const { return m_Url; }
    // A predefined method (GET, POST, PUT, HEAD); clears the custom method.
    void SetMethod(Method method);
    void SetCustomMethod(const char* method);
    Method GetMethod() const { return m_MethodKind; }
    const basic_string& GetCustomMethod() const { return m_CustomMethod; }
    // 0, or 32 (name), 33 (value) or 34 (forbidden name).
    WebRequestErrorCode SetRequestHeader(const char* name, const char* value, bool replace);
    const HeaderHelper& GetRequestHeaders() const { return m_Headers; }
    // 31 unless created; the request holds its own reference to the handler (null clears).
    WebRequestErrorCode SetDownloadHandler(DownloadHandler* handler);
    WebRequestErrorCode SetUploadHandler(UploadHandler* handler);
    WebRequestErrorCode SetCertificateHandler(CertificateHandler* handler);
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    CertificateHandler* GetCertificateHandler() const { return m_CertificateHandler; }
    // 29 above 128 or below the redirects already followed; a negative limit is stored as -1
    // (no limit).
    WebRequestErrorCode SetRedirectLimit(int32_t limit);
    int32_t GetRedirectLimit() const { return m_RedirectLimit; }
    uint32_t GetRedirectCount() const { return m_RedirectCount; }
    // Held until completion, then notified on the main thread and released.
    void SetCompletionOperation(AsyncOperation* operation);
    // 0 (no timeout) unless set; past it the transport ends the send with 14.
    void SetTimeoutMilliseconds(uint64_t milliseconds);
    // Streams the upload in chunks instead of sending it in one piece.
    void SetChunkedUpload(bool chunked);

    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }
    // 3, 4 or 5.
    bool IsDone() const { return uint32_t(GetState() - kStateDone) < 3u; }
    WebRequestErrorCode GetError() const { return WebRequestErrorCode(m_ErrorCode.load(std::memory_order_acquire)); }
    // The responses are read once the request is done (or by the transport in its send): the
    // chain appends one per send. The last status code; 0 before any.
    uint64_t GetResponseCode() const;
    size_t GetResponseCount() const { return m_Responses.size(); }
    const StatusHelper& GetResponse(size_t index) const { return m_Responses[index]; }
    uint64_t GetTimeoutMilliseconds() const { return m_TimeoutMilliseconds; }
    KestuWebRequestTransport* GetTransport() const { return m_Transport.load(std::memory_order_acquire); }

    // An asynchronous transport's report of its send, once per send, from any thread.
    void OnTransportDone(WebRequestErrorCode code);
    // 300-308 other than 304 and 306; 300 only with a "Location" header.
    static bool IsRedirectResponse(const StatusHelper& response);

private:
    typedef void (*Step)(KestuWebRequest& request);
    struct RedirectResolution;

    // Stores the code unless an error is recorded; returns the code recorded now.
    WebRequestErrorCode RecordError(WebRequestErrorCode code);
    bool HasError() const { return !IsWebRequestSuccess(m_ErrorCode.load(std::memory_order_acquire)); }
    void ScheduleSteps();
    static void RunStepsJob(void* request);
    void RunSteps();

    static void SendStep(KestuWebRequest& request);
    static void ResponseStep(KestuWebRequest& request);
    static void RedirectMethodStep(KestuWebRequest& request);
    static void FinishStep(KestuWebRequest& request);
    static void CompleteRequestStep(KestuWebRequest& request);
    WebRequestErrorCode BeginSend();
    bool ShouldSendRequest() const;
    WebRequestErrorCode SendToTransport();
    WebRequestErrorCode ProcessResponse();
    WebRequestErrorCode CountRedirect(uint64_t status);
    void ResolveRedirectUrl(const basic_string& location);
    static void ResolveRedirectJob(void* resolution);
    void CompleteRequest();
    static void CompleteContentOnMainThread(void* request);
    static void NotifyCompletionOnMainThread(void* operation);
    void DropCompletionOperation();

    std::atomic<int32_t> m_RefCount;
    std::atomic<KestuWebRequestTransport*> m_Transport;
    int32_t m_RedirectLimit;
    uint32_t m_RedirectCount;
    HeaderHelper m_Headers;
    dynamic_array<StatusHelper> m_Responses;
    DownloadHandler* m_DownloadHandler;
    UploadHandler* m_UploadHandler;
    CertificateHandler* m_CertificateHandler;
    basic_string m_Url;
    Method m_MethodKind;
    basic_string m_CustomMethod;
    std::atomic<uint64_t> m_ErrorCode;
    std::atomic<int32_t> m_State;
    dynamic_array<Step> m_PendingSteps;
    Mutex m_StepLock;
    ScriptingDomainPtr m_Domain;
    AsyncOperation* m_CompletionOperation;
    uint64_t m_TimeoutMilliseconds;
    uint8_t m_ChunkedUpload;
};

// A new request, or null while the web request system is not initialised (module not loaded).
KestuWebRequest* CreateKestuWebRequest();

// The absolute address to follow from a response's "Location" value, through the managed
// WebRequestUtils.RedirectTo; a managed exception is logged with "KestuWebRequest redirect
// failed: " and gives the empty text. Main thread or a thread inside a ScriptingThreadScope.
basic_string ResolveRedirectLocation(const basic_string& url, const basic_string& location);
