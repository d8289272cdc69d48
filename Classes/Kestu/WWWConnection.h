// The shell's side of a web request: the connection delegate builds the platform request,
// runs an NSURLConnection on the one web operation queue, reports redirects instead of following
// them, answers server-trust and Basic-authentication challenges, streams chunked uploads and
// forwards every event to the engine's URL-loading transport (its udata). The engine reaches it
// through the four C entry points declared with the transport
// (Modules/KestuWebRequest/Transport/TransportiPhone.h).
//
// Entry points run on the engine's background jobs; delegate messages on the operation queue.
// cleanup waits for a delegate message that is calling the transport, and no message reaches the
// transport after it.
#pragma once
#include <mutex>
#include "Kits/Foundation/URLLoading/NSURLConnection.h"

// The classes the shell uses, by name (settings nothing here changes).
extern const char* g_WWWConnectionDelegateClassName;
extern const char* g_WWWRequestProviderClassName;
constexpr const char* kKestuWWWRequestProviderProtocol = "KestuWWWRequestProvider";

class KestuWWWConnectionDelegate : public NSURLConnectionDataDelegate
{
    KITS_OBJC_CLASS(KestuWWWConnectionDelegate, NSURLConnectionDataDelegate)

public:
    // An instance of the delegate class (it must be a subclass), sent initWithURL:udata:.
    static kits::Ref<KestuWWWConnectionDelegate> newDelegateWithURL(NSURL* url, void* udata);
    static kits::Ref<KestuWWWConnectionDelegate> newDelegateWithCStringURL(const char* url, void* udata);
    // The provider class's request (the class must adopt KestuWWWRequestProvider).
    static kits::Ref<NSMutableURLRequest> newRequestForHTTPMethod(NSString* method, NSURL* url, NSDictionary* headers);

    // Takes the user and password out of the URL; logs the warning for "http".
    virtual KestuWWWConnectionDelegate* initWithURL(NSURL* url, void* udata);
    // The URL rebuilt from scheme, host, port, path and fragment; the user and password kept.
    kits::Ref<NSURL> extractUserPassFromUrl(NSURL* url);
    void startConnection();
    void cancelConnection();
    void abort() { cancelConnection(); }
    void cleanup();
    // A subclass answers a challenge itself by returning true.
    virtual bool connectionHandleAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) { return false; }

    kits::Ref<NSURLRequest> connectionWillSendRequest(NSURLConnection* connection, NSURLRequest* request, NSURLResponse* redirectResponse) override;
    void connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response) override;
    void connectionDidReceiveData(NSURLConnection* connection, NSData* data) override;
    void connectionDidSendBodyData(NSURLConnection* connection, NSInteger bytesWritten, NSInteger totalBytesWritten, NSInteger totalBytesExpectedToWrite) override;
    void connectionDidFailWithError(NSURLConnection* connection, NSError* error) override;
    void connectionDidFinishLoading(NSURLConnection* connection) override;
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) override;
    void handleResponse(NSURLResponse* response);

    void* udata() const { return _udata; }
    void setUdata(void* udata) { _udata = udata; }
    kits::Ref<NSMutableURLRequest> request() const;
    void setRequest(NSMutableURLRequest* request);
    kits::Ref<NSURLConnection> connection() const;
    void setConnection(NSURLConnection* connection);
    NSURL* url() const { return _url.get(); }
    NSString* user() const { return _user.get(); }
    NSString* password() const { return _password.get(); }
    NSOutputStream* outputStream() const { return _outputStream.get(); }
    void setOutputStream(NSOutputStream* stream) { _outputStream = kits::Ref<NSOutputStream>(stream); }
    bool shouldAbort() const { return _shouldAbort; }
    void setShouldAbort(bool value) { _shouldAbort = value; }
    bool manuallyHandleRedirect() const { return _manuallyHandleRedirect; }
    void setManuallyHandleRedirect(bool value) { _manuallyHandleRedirect = value; }
    bool wantCertificateCallback() const { return _wantCertificateCallback; }
    void setWantCertificateCallback(bool value) { _wantCertificateCallback = value; }
    NSData* data() const { return _data.get(); }

private:
    // Calls into the transport unless cleanup let it go.
    template<typename Call>
    void toTransport(Call call);

    void* _udata = nullptr;
    kits::Ref<NSMutableURLRequest> _request;
    kits::Ref<NSURLConnection> _connection;
    kits::Ref<NSURL> _url;
    kits::Ref<NSString> _user;
    kits::Ref<NSString> _password;
    int64_t _status = 0;
    uint64_t _estimatedLength = 0;
    uint64_t _dataRecievd = 0;
    int32_t _retryCount = 0;
    kits::Ref<NSOutputStream> _outputStream;
    bool _connectionStarted = false;
    bool _connectionCancelled = false;
    bool _shouldAbort = false;
    bool _manuallyHandleRedirect = false;
    bool _wantCertificateCallback = false;
    kits::Ref<NSData> _data;

    mutable std::mutex m_PropertyLock;
    std::recursive_mutex m_TransportLock;
    bool m_Detached = false;
};

class KestuWWWRequestDefaultProvider : public NSObject
{
    KITS_OBJC_CLASS(KestuWWWRequestDefaultProvider, NSObject)

public:
    // The request with the method, every header of the dictionary and a cache policy that
    // ignores the local cache.
    static kits::Ref<NSMutableURLRequest> allocRequestForHTTPMethod(NSString* method, NSURL* url, NSDictionary* headers);
};

// The one web operation queue (created on first use): every connection's messages arrive on it.
NSOperationQueue* GetWWWConnectionQueue();
