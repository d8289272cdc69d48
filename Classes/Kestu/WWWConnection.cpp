#include "Classes/Kestu/WWWConnection.h"
#include <cinttypes>
#include <cstdio>
#include <strings.h>
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSStream.h"
#include "Modules/KestuWebRequest/Transport/TransportiPhone.h"

const char* g_WWWConnectionDelegateClassName = "KestuWWWConnectionDelegate";
const char* g_WWWRequestProviderClassName = "KestuWWWRequestDefaultProvider";

namespace
{
constexpr uint64_t kUploadChunkSize = 1024;

typedef std::function<kits::objc::Object*(kits::objc::Object*, NSURL*, void*)> InitWithURL;
typedef std::function<kits::Ref<NSMutableURLRequest>(kits::objc::Class*, NSString*, NSURL*, NSDictionary*)> AllocRequest;

void SetUpDelegateClass(kits::objc::Class* cls)
{
    kits::objc::class_addMethod(cls, "initWithURL:udata:", InitWithURL([](kits::objc::Object* self, NSURL* url, void* udata) -> kits::objc::Object* {
        return static_cast<KestuWWWConnectionDelegate*>(self)->initWithURL(url, udata);
    }));
}

void SetUpProviderClass(kits::objc::Class* cls)
{
    cls->addProtocol(kKestuWWWRequestProviderProtocol);
    cls->setClassMethod("allocRequestForHTTPMethod:url:headers:", std::any(AllocRequest([](kits::objc::Class*, NSString* method, NSURL* url, NSDictionary* headers) {
        return KestuWWWRequestDefaultProvider::allocRequestForHTTPMethod(method, url, headers);
    })));
}

std::string Utf8(const NSString* text)
{
    return text != nullptr ? text->utf8() : std::string();
}
}

KITS_OBJC_IMPLEMENT_CLASS(KestuWWWConnectionDelegate, &SetUpDelegateClass)
KITS_OBJC_IMPLEMENT_CLASS(KestuWWWRequestDefaultProvider, &SetUpProviderClass)

NSOperationQueue* GetWWWConnectionQueue()
{
    static NSOperationQueue* const s_Queue = [] {
        NSOperationQueue* queue = new NSOperationQueue();
        queue->setName(NSString::string("com.kestu.www").get());
        queue->setQualityOfService(NSQualityOfServiceUtility);
        return queue;
    }();
    return s_Queue;
}

kits::Ref<KestuWWWConnectionDelegate> KestuWWWConnectionDelegate::newDelegateWithURL(NSURL* url, void* udata)
{
    kits::objc::Class* cls = kits::objc::NSClassFromString(g_WWWConnectionDelegateClassName);
    if (cls == nullptr || !cls->isSubclassOfClass(KestuWWWConnectionDelegate::staticClass()))
        NSAssertionHandler::currentHandler()->handleFailure("newDelegateWithURL:udata:", staticClass(), "WWWConnection", 96, "You MUST subclass KestuWWWConnectionDelegate");
    kits::Ref<kits::objc::Object> instance = cls != nullptr ? cls->createInstance() : nullptr;
    kits::objc::Object* initialised = kits::objc::objc_msgSend<kits::objc::Object*>(instance.get(), "initWithURL:udata:", url, udata);
    return kits::Ref<KestuWWWConnectionDelegate>(kits::Cast<KestuWWWConnectionDelegate>(initialised));
}

kits::Ref<KestuWWWConnectionDelegate> KestuWWWConnectionDelegate::newDelegateWithCStringURL(const char* url, void* udata)
{
    const kits::Ref<NSString> text = NSString::stringWithUTF8String(url);
    const kits::Ref<NSURL> parsed = NSURL::URLWithString(text.get());
    return newDelegateWithURL(parsed.get(), udata);
}

kits::Ref<NSMutableURLRequest> KestuWWWConnectionDelegate::newRequestForHTTPMethod(NSString* method, NSURL* url, NSDictionary* headers)
{
    kits::objc::Class* provider = kits::objc::NSClassFromString(g_WWWRequestProviderClassName);
    if (provider == nullptr || !provider->conformsToProtocol(kKestuWWWRequestProviderProtocol))
        NSAssertionHandler::currentHandler()->handleFailure("newRequestForHTTPMethod:url:headers:", staticClass(), "WWWConnection", 109, "You MUST implement KestuWWWRequestProvider protocol");
    return kits::objc::objc_msgSendClass<kits::Ref<NSMutableURLRequest>>(provider, "allocRequestForHTTPMethod:url:headers:", method, url, headers);
}

kits::Ref<NSMutableURLRequest> KestuWWWRequestDefaultProvider::allocRequestForHTTPMethod(NSString* method, NSURL* url, NSDictionary* headers)
{
    kits::Ref<NSMutableURLRequest> request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod(method);
    if (headers != nullptr)
    {
        for (const auto& entry : headers->entries())
        {
            const kits::Ref<NSString> name = NSString::string(entry.first);
            request->setValue(kits::Cast<NSString>(entry.second.get()), name.get());
        }
    }
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    return request;
}

KestuWWWConnectionDelegate* KestuWWWConnectionDelegate::initWithURL(NSURL* url, void* udata)
{
    _retryCount = 0;
    kits::Ref<NSURL> kept(url);
    if (url != nullptr && url->user())
        kept = extractUserPassFromUrl(url);
    _url = kept;
    _udata = udata;
    if (url != nullptr && url->scheme() && strcasecmp(url->scheme()->utf8().c_str(), "http") == 0)
        NSLog("You are using download over http. Currently Kestu adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be removed soon. Please consider updating to https.");
    return this;
}

kits::Ref<NSURL> KestuWWWConnectionDelegate::extractUserPassFromUrl(NSURL* url)
{
    _user = url->user();
    _password = url->password();
    const kits::Ref<NSNumber> port = url->port();
    const kits::Ref<NSString> fragment = url->fragment();
    // "%@://%@%s%s%@%s%s": scheme, host, port, path and fragment; no user and no query.
    std::string text = Utf8(url->scheme().get()) + "://" + Utf8(url->host().get());
    if (port)
        text += ":" + std::to_string(port->integerValue());
    text += Utf8(url->path().get());
    if (fragment)
        text += "#" + fragment->utf8();
    return NSURL::URLWithString(NSString::string(text).get());
}

kits::Ref<NSMutableURLRequest> KestuWWWConnectionDelegate::request() const
{
    std::lock_guard<std::mutex> lock(m_PropertyLock);
    return _request;
}

void KestuWWWConnectionDelegate::setRequest(NSMutableURLRequest* request)
{
    kits::Ref<NSMutableURLRequest> replaced(request);
    std::lock_guard<std::mutex> lock(m_PropertyLock);
    std::swap(_request, replaced);
}

kits::Ref<NSURLConnection> KestuWWWConnectionDelegate::connection() const
{
    std::lock_guard<std::mutex> lock(m_PropertyLock);
    return _connection;
}

void KestuWWWConnectionDelegate::setConnection(NSURLConnection* connection)
{
    kits::Ref<NSURLConnection> replaced(connection);
    {
        std::lock_guard<std::mutex> lock(m_PropertyLock);
        std::swap(_connection, replaced);
    }
}

void KestuWWWConnectionDelegate::startConnection()
{
    bool start;
    {
        std::lock_guard<std::mutex> lock(m_PropertyLock);
        start = !_connectionCancelled;
        _connectionStarted = true;
    }
    if (start)
        kits::msg(connection(), &NSURLConnection::start);
}

void KestuWWWConnectionDelegate::cancelConnection()
{
    bool cancel;
    {
        std::lock_guard<std::mutex> lock(m_PropertyLock);
        cancel = _connectionStarted;
        _connectionCancelled = true;
    }
    if (cancel)
        kits::msg(connection(), &NSURLConnection::cancel);
}

void KestuWWWConnectionDelegate::cleanup()
{
    cancelConnection();
    {
        // A message that is calling the transport ends first; none calls it afterwards.
        std::lock_guard<std::recursive_mutex> lock(m_TransportLock);
        m_Detached = true;
    }
    setConnection(nullptr);
    setRequest(nullptr);
}

template<typename Call>
void KestuWWWConnectionDelegate::toTransport(Call call)
{
    std::lock_guard<std::recursive_mutex> lock(m_TransportLock);
    if (!m_Detached)
        call(_udata);
}

kits::Ref<NSURLRequest> KestuWWWConnectionDelegate::connectionWillSendRequest(NSURLConnection*, NSURLRequest* request, NSURLResponse* redirectResponse)
{
    if (redirectResponse == nullptr || !_manuallyHandleRedirect)
        return kits::Ref<NSURLRequest>(request);
    if (const NSHTTPURLResponse* http = kits::Cast<NSHTTPURLResponse>(redirectResponse))
    {
        // The engine follows the redirect: it gets the target as an absolute "Location".
        kits::Ref<NSMutableDictionary> fields = kits::New<NSMutableDictionary>();
        if (const NSDictionary* original = http->allHeaderFields())
        {
            for (const auto& entry : original->entries())
            {
                if (strcasecmp(entry.first.c_str(), "Location") != 0)
                    fields->setObject(entry.second.get(), entry.first);
            }
        }
        fields->setObject(request->URL()->absoluteString().get(), "Location");
        const kits::Ref<NSHTTPURLResponse> rebuilt = kits::New<NSHTTPURLResponse>(http->URL(), http->statusCode(), nullptr, fields.get());
        handleResponse(rebuilt.get());
    }
    else
        handleResponse(redirectResponse);
    cancelConnection();
    return nullptr;
}

void KestuWWWConnectionDelegate::connectionDidReceiveResponse(NSURLConnection*, NSURLResponse* response)
{
    handleResponse(response);
}

void KestuWWWConnectionDelegate::handleResponse(NSURLResponse* response)
{
    toTransport([&](void* transport) {
        const NSHTTPURLResponse* http = kits::Cast<NSHTTPURLResponse>(response);
        if (http != nullptr)
        {
            _status = http->statusCode();
            TransportiPhone::OnResponseStatus(transport, _status);
            if (const NSDictionary* fields = http->allHeaderFields())
            {
                for (const auto& entry : fields->entries())
                {
                    if (const NSString* value = kits::Cast<NSString>(entry.second.get()))
                        TransportiPhone::OnResponseHeader(transport, entry.first.c_str(), value->utf8().c_str());
                }
            }
        }
        const int64_t expected = response != nullptr ? response->expectedContentLength() : -1;
        _estimatedLength = expected > 0 && (_status < 300 || _status > 399) ? uint64_t(expected) : 0;
        _dataRecievd = 0;
        TransportiPhone::OnResponseComplete(transport, _estimatedLength);
    });
}

void KestuWWWConnectionDelegate::connectionDidReceiveData(NSURLConnection*, NSData* data)
{
    toTransport([&](void* transport) { TransportiPhone::OnReceiveData(transport, data->bytes(), data->length(), _estimatedLength); });
}

void KestuWWWConnectionDelegate::connectionDidFailWithError(NSURLConnection*, NSError* error)
{
    toTransport([&](void* transport) { TransportiPhone::OnConnectionFailed(transport, error != nullptr ? error->code() : NSURLErrorUnknown); });
}

void KestuWWWConnectionDelegate::connectionDidFinishLoading(NSURLConnection*)
{
    toTransport([&](void* transport) { TransportiPhone::OnConnectionFinished(transport); });
}

void KestuWWWConnectionDelegate::connectionDidSendBodyData(NSURLConnection*, NSInteger, NSInteger totalBytesWritten, NSInteger)
{
    toTransport([&](void* transport) {
        TransportiPhone::OnBodyBytesSent(transport, uint64_t(totalBytesWritten));
        NSOutputStream* stream = _outputStream.get();
        if (stream == nullptr)
            return;
        uint64_t length = kUploadChunkSize;
        const void* chunk = TransportiPhone::GetNextUploadChunk(transport, &length);
        NSInteger written = 0;
        if (chunk != nullptr && length != 0)
        {
            written = stream->write(static_cast<const uint8_t*>(chunk), NSUInteger(length));
            if (written > 0)
                TransportiPhone::AdvanceUpload(transport, uint64_t(written));
        }
        // The last, short chunk (an empty one included) went out whole: the body ends here.
        if (length < kUploadChunkSize && written == NSInteger(length))
        {
            stream->close();
            _outputStream = nullptr;
        }
    });
}

void KestuWWWConnectionDelegate::connectionWillSendRequestForAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge)
{
    NSURLAuthenticationChallengeSender* sender = challenge->sender();
    NSURLProtectionSpace* space = challenge->protectionSpace();
    if (space->authenticationMethod() == NSURLAuthenticationMethodServerTrust)
    {
        if (!_wantCertificateCallback)
        {
            sender->performDefaultHandlingForAuthenticationChallenge(challenge);
            return;
        }
        SecTrustRef trust = space->serverTrust();
        SecTrustResultType result = kSecTrustResultOtherError;
        if (trust == nullptr || SecTrustEvaluate(trust, &result) != errSecSuccess)
            result = kSecTrustResultOtherError;
        if (result != kSecTrustResultProceed && result != kSecTrustResultUnspecified && result != kSecTrustResultRecoverableTrustFailure)
        {
            sender->performDefaultHandlingForAuthenticationChallenge(challenge);
            return;
        }
        bool accepted = false;
        if (SecCertificateRef leaf = SecTrustGetCertificateAtIndex(trust, 0))
        {
            CFDataRef der = SecCertificateCopyData(leaf);
            toTransport([&](void* transport) { accepted = TransportiPhone::OnServerCertificate(transport, der->bytes(), der->length()); });
            CFRelease(der);
        }
        if (accepted)
            sender->useCredential(NSURLCredential::credentialForTrust(trust).get(), challenge);
        else
            sender->cancelAuthenticationChallenge(challenge);
        return;
    }
    if (connectionHandleAuthenticationChallenge(connection, challenge))
        return;
    ++_retryCount;
    if (_retryCount <= 1 && _user && !_user->utf8().empty() && _password && !_password->utf8().empty())
        sender->useCredential(NSURLCredential::credentialWithUser(_user.get(), _password.get(), NSURLCredentialPersistenceNone).get(), challenge);
    else
        sender->cancelAuthenticationChallenge(challenge);
}

void* KestuWebConnectionCreate(void* transport, const char* method, void* headers, const char* url)
{
    kits::Ref<KestuWWWConnectionDelegate> delegate = KestuWWWConnectionDelegate::newDelegateWithCStringURL(url, transport);
    const kits::Ref<NSString> methodText = NSString::stringWithUTF8String(method);
    delegate->setRequest(KestuWWWConnectionDelegate::newRequestForHTTPMethod(methodText.get(), delegate->url(), static_cast<NSDictionary*>(headers)).get());
    return delegate.leak();
}

void KestuWebConnectionStart(void* connection, const void* body, uint64_t length, uint64_t, uint64_t timeoutSeconds, bool wantCertificateCallback)
{
    KestuWWWConnectionDelegate* delegate = static_cast<KestuWWWConnectionDelegate*>(connection);
    const kits::Ref<NSMutableURLRequest> request = delegate->request();
    if (length != 0 && body != nullptr)
    {
        request->setHTTPBody(NSData::dataWithBytes(body, length).get());
        char text[32];
        std::snprintf(text, sizeof(text), "%" PRIu64, length);
        request->setValue(NSString::string(text).get(), NSString::string("Content-Length").get());
    }
    else if (length != 0)
    {
        // A streamed body: the first chunk now, the next ones as the connection sends them.
        uint64_t chunkLength = kUploadChunkSize;
        const void* chunk = TransportiPhone::GetNextUploadChunk(delegate->udata(), &chunkLength);
        if (chunk != nullptr)
        {
            CFReadStreamRef readEnd = nullptr;
            CFWriteStreamRef writeEnd = nullptr;
            CFStreamCreateBoundPair(kCFAllocatorDefault, &readEnd, &writeEnd, CFIndex(kUploadChunkSize));
            const kits::Ref<NSInputStream> input = kits::Adopt(readEnd);
            const kits::Ref<NSOutputStream> output = kits::Adopt(writeEnd);
            request->setHTTPBodyStream(input.get());
            request->setValue(NSString::string("chunked").get(), NSString::string("Transfer-Encoding").get());
            output->open();
            const NSInteger written = output->write(static_cast<const uint8_t*>(chunk), NSUInteger(chunkLength));
            if (written > 0)
                TransportiPhone::AdvanceUpload(delegate->udata(), uint64_t(written));
            if (chunkLength == kUploadChunkSize || written != NSInteger(chunkLength))
                delegate->setOutputStream(output.get());
            else
                output->close();
        }
    }
    request->setTimeoutInterval(double(timeoutSeconds));
    NSOperationQueue* queue = GetWWWConnectionQueue();
    if (wantCertificateCallback)
        delegate->setWantCertificateCallback(true);
    const kits::Ref<NSURLConnection> urlConnection = kits::New<NSURLConnection>(request.get(), delegate, false);
    delegate->setConnection(urlConnection.get());
    delegate->setManuallyHandleRedirect(true);
    urlConnection->setDelegateQueue(queue);
    delegate->startConnection();
}

void KestuWebConnectionCancel(void* connection)
{
    static_cast<KestuWWWConnectionDelegate*>(connection)->cancelConnection();
}

void KestuWebConnectionDestroy(void* connection)
{
    KestuWWWConnectionDelegate* delegate = static_cast<KestuWWWConnectionDelegate*>(connection);
    delegate->cleanup();
    delegate->release();
}
