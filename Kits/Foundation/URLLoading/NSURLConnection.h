// URL connections over HTTP/1.1 and HTTPS (HTTPChannel.h). A connection loads one request on a
// thread of its own and sends its delegate the platform's messages, in order, on the delegate
// queue (on the main queue when none is set):
//   server trust (https): a challenge with the server's trust object; default handling proceeds
//     when the trust evaluation trusts the chain and fails when it does not: -1201 when its one
//     fault is an expired certificate, -1204 when it is one not valid yet, else -1202; a trust
//     credential proceeds; cancelling fails with -1012;
//   body upload: didSendBodyData after each piece sent (a body stream goes in chunks unless the
//     request names a "Content-Length");
//   a 401 naming Basic authentication: a challenge; a user credential sends the request again
//     with it, cancelling fails with -1012, default handling delivers the 401;
//   a redirect (301, 302, 303, 307, 308 with "Location"): willSendRequest with the request the
//     redirect leads to (the target resolved against the URL) and the redirect response. The
//     redirect is never followed: the redirect response then arrives as the response;
//   the response, its body in pieces, then finish; or a failure with an NSURLErrorDomain error.
// The request's timeout interval (60 s when not above 0) bounds every wait for the network and
// for the delegate's answers: past it the connection fails with -1001. cancel stops the load at
// once: no message is sent after it, and the connection lets its delegate go.
#pragma once
#include <condition_variable>
#include <mutex>
#include "Kits/Foundation/NSOperationQueue.h"
#include "Kits/Foundation/NSURLError.h"
#include "Kits/Foundation/NSURLRequest.h"
#include "Kits/Foundation/NSURLResponse.h"
#include "Kits/Foundation/URLLoading/NSURLAuthenticationChallenge.h"

class NSURLConnection;
namespace kits::foundation
{
class HTTPChannel;
}

class NSURLConnectionDataDelegate : public NSObject
{
    KITS_OBJC_CLASS(NSURLConnectionDataDelegate, NSObject)

public:
    virtual kits::Ref<NSURLRequest> connectionWillSendRequest(NSURLConnection*, NSURLRequest* request, NSURLResponse* redirectResponse)
    {
        return kits::Ref<NSURLRequest>(request);
    }
    virtual void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse*) {}
    virtual void connectionDidReceiveData(NSURLConnection*, NSData*) {}
    virtual void connectionDidSendBodyData(NSURLConnection*, NSInteger bytesWritten, NSInteger totalBytesWritten, NSInteger totalBytesExpectedToWrite) {}
    virtual void connectionDidFailWithError(NSURLConnection*, NSError*) {}
    virtual void connectionDidFinishLoading(NSURLConnection*) {}
    // Without an override: the default handling.
    virtual void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection*, NSURLAuthenticationChallenge* challenge);
};

class NSURLConnection : public NSObject
{
    KITS_OBJC_CLASS(NSURLConnection, NSObject)

public:
    NSURLConnection() = default;
    // initWithRequest:delegate:startImmediately:; the connection keeps a copy of the request and
    // its delegate until it finished, failed or was cancelled.
    NSURLConnection(NSURLRequest* request, NSURLConnectionDataDelegate* delegate, bool startImmediately);

    // Before start.
    void setDelegateQueue(NSOperationQueue* queue);
    // Once; not after cancel.
    void start();
    void cancel();
    NSURLRequest* originalRequest() const { return m_Request.get(); }

    // What the load asks of the delegate: the kinds of answer a challenge can get.
    enum class Answer
    {
        None,
        UseCredential,
        ContinueWithoutCredential,
        Cancel,
        DefaultHandling,
        RejectProtectionSpace,
    };
    // A challenge's sender reports its answer here (the first one counts).
    void answerChallenge(uint64_t serial, Answer answer, NSURLCredential* credential);

private:
    class Load;
    friend class Load;

    kits::Ref<NSURLRequest> m_Request;
    std::mutex m_Mutex;
    std::condition_variable m_Answered;
    kits::Ref<NSURLConnectionDataDelegate> m_Delegate;
    kits::Ref<NSOperationQueue> m_Queue;
    // The load's channel while it has one, so that cancel can end its waits.
    kits::foundation::HTTPChannel* m_Channel = nullptr;
    bool m_Started = false;
    bool m_Cancelled = false;
    // The question the load waits on.
    uint64_t m_QuestionSerial = 0;
    bool m_HasAnswer = false;
    Answer m_Answer = Answer::None;
    kits::Ref<NSURLCredential> m_Credential;
    kits::Ref<NSURLRequest> m_RedirectAnswer;
};
