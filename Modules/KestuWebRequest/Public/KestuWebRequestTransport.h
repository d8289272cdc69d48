// What carries a web request's sends: one transport per request, made on the first send. The
// local-file transport serves "file://" addresses of local files synchronously; every other
// address goes to the platform's URL-loading transport.
#pragma once
#include <cstdint>
#include "Modules/KestuWebRequest/Public/WebRequestErrorCode.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/NonCopyable.h"

class CertificateHandler;
class DownloadHandler;
class HeaderHelper;
class KestuWebRequest;
class StatusHelper;
class UploadHandler;

// One send, built on the stack by the request.
struct TransportRequestInfo
{
    basic_string url;
    uint64_t timeoutMilliseconds = 0;
    int32_t methodKind = 0;
    basic_string customMethod;
    uint8_t chunkedUpload = 0;
    uint8_t flags[2] = {};
    const HeaderHelper* headers = nullptr;
    // Null unless this is the first send or the previous response was a 307.
    UploadHandler* uploadHandler = nullptr;
    DownloadHandler* downloadHandler = nullptr;
    // The response record appended for this send; the transport fills its headers.
    StatusHelper* status = nullptr;
    CertificateHandler* certificateHandler = nullptr;
    KestuWebRequest* request = nullptr;
};

class KestuWebRequestTransport : public NonCopyable
{
public:
    virtual ~KestuWebRequestTransport() {}
    // Stop as soon as possible and report the code (any thread).
    virtual void Abort(WebRequestErrorCode code) = 0;
    // Release what the last send holds.
    virtual void Cleanup() = 0;
    // Cancel platform activity; the finish step calls it when no error is recorded.
    virtual void Cancel() = 0;
    virtual WebRequestErrorCode GetError() const = 0;
    // Performs the send (synchronous) or starts it and reports through the request's
    // OnTransportDone, once (asynchronous).
    virtual WebRequestErrorCode Send(const TransportRequestInfo& info) = 0;
    // The error to record when the response was not a redirect.
    virtual WebRequestErrorCode GetFinalError() const = 0;
    virtual uint64_t GetResponseCode() const = 0;
    virtual bool IsSynchronous() const = 0;
};

// "file://" (any case) followed by "/" and something other than "/", or by "localhost" or
// "127.0.0.1" (any case). Four slashes, or another host, are not local files.
bool IsLocalFileUrl(const char* url);
// The path of a file URL: "file://" and a following "localhost" or "127.0.0.1" removed. Other
// text comes back as it is. Label String.
basic_string LocalPathFromUrl(const char* url);
