// The transport of every address that is not a local file: the platform's URL loading, through
// the shell's connection delegate (Classes/Kestu/WWWConnection). Send hands one connection to
// the shell and returns; the delegate's messages come back through the static callbacks below on
// the shell's operation queue, and the end of each send (success, failure, a redirect answer,
// an abort or a timeout) is reported to the request exactly once. The transport enforces the
// request's timeout at each callback and maps the platform's error codes to the request's.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Modules/KestuWebRequest/Public/KestuWebRequestTransport.h"
#include "Runtime/Threads/Mutex.h"

class TransportiPhone : public KestuWebRequestTransport
{
public:
    TransportiPhone();
    // Destroys the connection of the last send.
    ~TransportiPhone() override;

    void Abort(WebRequestErrorCode code) override;
    void Cleanup() override;
    void Cancel() override;
    WebRequestErrorCode GetError() const override { return WebRequestErrorCode(m_Error.load(std::memory_order_acquire)); }
    WebRequestErrorCode Send(const TransportRequestInfo& info) override;
    // 10 for a response of 400 or more, else the error so far.
    WebRequestErrorCode GetFinalError() const override;
    uint64_t GetResponseCode() const override;
    bool IsSynchronous() const override { return false; }

    // The connection delegate's callbacks; the user data is the transport.
    static void OnResponseStatus(void* transport, int64_t status);
    static void OnResponseHeader(void* transport, const char* name, const char* value);
    static void OnResponseComplete(void* transport, uint64_t expectedLength);
    static void OnReceiveData(void* transport, const void* bytes, uint64_t length, uint64_t expectedLength);
    static void OnConnectionFailed(void* transport, int64_t platformError);
    static void OnConnectionFinished(void* transport);
    static void OnBodyBytesSent(void* transport, uint64_t totalBytesWritten);
    // At most length bytes of the upload that were not sent yet (length becomes their count);
    // null and 0 when nothing is left.
    static const void* GetNextUploadChunk(void* transport, uint64_t* length);
    static void AdvanceUpload(void* transport, uint64_t count);
    // Whether the request's certificate handler accepts the server's certificate (DER).
    static bool OnServerCertificate(void* transport, const void* der, size_t length);

private:
    // The timeout check: past the timeout the send is aborted with 14 (and true is answered).
    bool CheckTimeout();
    // Reports the end of the send (from a background job), unless it was reported already.
    void ReportDone();
    static void ReportJob(void* transport);
    void DestroyConnection();

    KestuWebRequest* m_Owner;
    UploadHandler* m_UploadHandler;
    DownloadHandler* m_DownloadHandler;
    StatusHelper* m_Response;
    CertificateHandler* m_CertificateHandler;
    Mutex m_ConnectionLock;
    void* m_Connection;
    std::atomic<uint64_t> m_Aborted;
    bool m_CompleteDownloadOnFinish;
    std::atomic<uint64_t> m_CompletionPending;
    std::atomic<int32_t> m_Error;
    std::atomic<int32_t> m_ReportedError;
    double m_StartTime;
    double m_Timeout;
};

// The request's error code for a URL-loading error code of the platform (2 for a code without
// a finer one).
WebRequestErrorCode MapPlatformError(int64_t code);

// The platform's dictionaries (an NSMutableDictionary here), opaque to the engine: made with
// room for the capacity, set from UTF-8 texts, and released by their owner.
void* MakeMutableDictionary(size_t capacity);
void DictionarySetUTF8(void* dictionary, const char* name, const char* value);
void ReleaseMutableDictionary(void* dictionary);

// The shell's connection entry points (Classes/Kestu/WWWConnection). A connection is the shell's
// delegate, retained by Create and released by Destroy.
void* KestuWebConnectionCreate(void* transport, const char* method, void* headers, const char* url);
// Starts the load: with body bytes the body is sent in one piece; without them, a length above 0
// streams the upload in chunks asked from the transport. The fourth argument is not used.
void KestuWebConnectionStart(void* connection, const void* body, uint64_t length, uint64_t unused, uint64_t timeoutSeconds, bool wantCertificateCallback);
void KestuWebConnectionCancel(void* connection);
// Cancels, lets the delegate go and returns once no callback of it runs any more.
void KestuWebConnectionDestroy(void* connection);
