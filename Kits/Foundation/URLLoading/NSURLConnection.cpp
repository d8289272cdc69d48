#include "Kits/Foundation/URLLoading/NSURLConnection.h"
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <strings.h>
#include <thread>
#include <vector>
#include "Kits/Foundation/Base64.h"
#include "Kits/Foundation/URLLoading/HTTPChannel.h"
#include "Kits/Foundation/URLLoading/HTTPMessage.h"

const char* const NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
const char* const NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
const char* const NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

KITS_OBJC_IMPLEMENT_CLASS(NSURLProtectionSpace, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSURLCredential, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSURLAuthenticationChallengeSender, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSURLAuthenticationChallenge, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSURLConnectionDataDelegate, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSURLConnection, nullptr)

using kits::foundation::HTTPChannel;
using kits::foundation::HTTPFields;
using kits::foundation::HTTPResponseParser;

kits::Ref<NSURLCredential> NSURLCredential::credentialForTrust(SecTrustRef trust)
{
    kits::Ref<NSURLCredential> credential = kits::New<NSURLCredential>();
    credential->m_Trust = kits::Ref<SecTrust>(trust);
    credential->m_Persistence = NSURLCredentialPersistenceForSession;
    return credential;
}

kits::Ref<NSURLCredential> NSURLCredential::credentialWithUser(const NSString* user, const NSString* password, NSURLCredentialPersistence persistence)
{
    kits::Ref<NSURLCredential> credential = kits::New<NSURLCredential>();
    credential->m_User = user != nullptr ? user->utf8() : std::string();
    credential->m_Password = password != nullptr ? password->utf8() : std::string();
    credential->m_HasUser = true;
    credential->m_Persistence = persistence;
    return credential;
}

void NSURLConnectionDataDelegate::connectionWillSendRequestForAuthenticationChallenge(NSURLConnection*, NSURLAuthenticationChallenge* challenge)
{
    kits::msg(kits::msg(challenge, &NSURLAuthenticationChallenge::sender), &NSURLAuthenticationChallengeSender::performDefaultHandlingForAuthenticationChallenge, challenge);
}

namespace
{
// Reports each answer of one challenge to its connection.
class ChallengeSender : public NSURLAuthenticationChallengeSender
{
public:
    ChallengeSender(NSURLConnection* connection, uint64_t serial) : m_Connection(connection), m_Serial(serial) {}

    void useCredential(NSURLCredential* credential, NSURLAuthenticationChallenge*) override
    {
        m_Connection->answerChallenge(m_Serial, NSURLConnection::Answer::UseCredential, credential);
    }
    void continueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge*) override
    {
        m_Connection->answerChallenge(m_Serial, NSURLConnection::Answer::ContinueWithoutCredential, nullptr);
    }
    void cancelAuthenticationChallenge(NSURLAuthenticationChallenge*) override
    {
        m_Connection->answerChallenge(m_Serial, NSURLConnection::Answer::Cancel, nullptr);
    }
    void performDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge*) override
    {
        m_Connection->answerChallenge(m_Serial, NSURLConnection::Answer::DefaultHandling, nullptr);
    }
    void rejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge*) override
    {
        m_Connection->answerChallenge(m_Serial, NSURLConnection::Answer::RejectProtectionSpace, nullptr);
    }

private:
    kits::Ref<NSURLConnection> m_Connection;
    uint64_t m_Serial;
};

constexpr NSInteger kRequestBodyStreamExhausted = -1021;
// The largest body piece a data message carries.
constexpr size_t kMaxDataPiece = 262144;
// Credentials sent again and refused this often end the retries: the 401 is then the answer.
constexpr NSInteger kMaxAuthenticationAttempts = 16;

const char* ErrorDescription(NSInteger code)
{
    switch (code)
    {
        case NSURLErrorBadURL: return "bad URL";
        case NSURLErrorTimedOut: return "The request timed out.";
        case NSURLErrorUnsupportedURL: return "unsupported URL";
        case NSURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost: return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost: return "The network connection was lost.";
        case NSURLErrorUserCancelledAuthentication: return "The authentication was cancelled.";
        case NSURLErrorCannotParseResponse: return "cannot parse response";
        case NSURLErrorSecureConnectionFailed: return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case NSURLErrorServerCertificateHasBadDate: return "The certificate for this server has expired.";
        case NSURLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
        case NSURLErrorServerCertificateNotYetValid: return "The certificate for this server is not yet valid.";
        case kRequestBodyStreamExhausted: return "request body stream exhausted";
        default: return "The operation couldn't be completed.";
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

bool HasField(const std::vector<std::pair<std::string, std::string>>& fields, const char* name)
{
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return strcasecmp(field.first.c_str(), name) == 0; });
}

const std::string* FindField(const HTTPFields& fields, const char* name)
{
    for (const auto& field : fields)
    {
        if (strcasecmp(field.first.c_str(), name) == 0)
            return &field.second;
    }
    return nullptr;
}

// A repeated field once, its values joined with ", " (the first spelling of the name kept).
kits::Ref<NSDictionary> MergedFields(const HTTPFields& fields)
{
    HTTPFields merged;
    for (const auto& field : fields)
    {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& entry) { return strcasecmp(entry.first.c_str(), field.first.c_str()) == 0; });
        if (it == merged.end())
            merged.push_back(field);
        else
            it->second += ", " + field.second;
    }
    kits::Ref<NSMutableDictionary> dictionary = kits::New<NSMutableDictionary>();
    for (const auto& field : merged)
        dictionary->setObject(NSString::string(field.second).get(), field.first);
    return dictionary;
}

// The realm of a Basic challenge in "WWW-Authenticate", when it names one; false when the field
// asks for another scheme.
bool ParseBasicChallenge(const std::string& field, std::string& realm)
{
    const std::string lower = Lower(field);
    const size_t basic = lower.find("basic");
    if (basic == std::string::npos || (basic != 0 && lower[basic - 1] != ' ' && lower[basic - 1] != ','))
        return false;
    const size_t key = lower.find("realm=\"", basic);
    if (key != std::string::npos)
    {
        const size_t start = key + 7;
        const size_t end = field.find('"', start);
        if (end != std::string::npos)
            realm = field.substr(start, end - start);
    }
    return true;
}

class Collector : public HTTPResponseParser::Events
{
public:
    void onHead(int status, const HTTPFields& fields) override
    {
        this->status = status;
        this->fields = fields;
        hasHead = true;
    }
    void onBody(const uint8_t* bytes, size_t length) override { body.insert(body.end(), bytes, bytes + length); }

    int status = 0;
    HTTPFields fields;
    bool hasHead = false;
    std::vector<uint8_t> body;
};
}

// One load, on the connection's own thread.
class NSURLConnection::Load
{
public:
    explicit Load(NSURLConnection* connection) : m_Connection(connection) {}
    void run();

private:
    enum class Outcome
    {
        Done,
        Retry,
        Stopped,
    };
    typedef std::function<void(NSURLConnection*, NSURLConnectionDataDelegate*)> Message;

    void post(Message message, bool last);
    void fail(NSInteger code) { post([code](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionDidFailWithError(c, NSError::error(NSURLErrorDomain, code, ErrorDescription(code)).get()); }, true); }
    bool cancelled();
    bool publish(HTTPChannel* channel);
    // Posts the question and waits for its answer: 0, NSURLErrorCancelled or NSURLErrorTimedOut.
    NSInteger ask(const std::function<void(uint64_t serial)>& question, Answer& answer, kits::Ref<NSURLCredential>& credential);
    NSInteger challenge(NSURLProtectionSpace* space, NSInteger failures, NSURLResponse* response, Answer& answer, kits::Ref<NSURLCredential>& credential);
    NSInteger trustServer(HTTPChannel& channel);
    Outcome exchange();
    Outcome sendStream(HTTPChannel& channel, NSInputStream* stream, bool chunked, int64_t expected);
    Outcome receive(HTTPChannel& channel);
    Outcome handleHead(const Collector& collected, kits::Ref<NSHTTPURLResponse>& response);

    NSURLConnection* m_Connection;
    NSURLRequest* m_Request = nullptr;
    NSURL* m_URL = nullptr;
    kits::Ref<NSOperationQueue> m_Queue;
    double m_Timeout = NSURLRequest::kDefaultTimeoutInterval;
    std::string m_Scheme;
    std::string m_Host;
    uint16_t m_Port = 0;
    std::string m_Method;
    std::string m_Authorization;
    NSInteger m_Failures = 0;
};

void NSURLConnection::Load::post(Message message, bool last)
{
    kits::Ref<NSURLConnection> connection(m_Connection);
    auto block = [connection, message = std::move(message), last] {
        kits::Ref<NSURLConnectionDataDelegate> delegate;
        {
            std::lock_guard<std::mutex> lock(connection->m_Mutex);
            if (connection->m_Cancelled)
                return;
            delegate = connection->m_Delegate;
            if (last)
                connection->m_Delegate = nullptr;
        }
        if (delegate)
            message(connection.get(), delegate.get());
    };
    (m_Queue ? m_Queue.get() : NSOperationQueue::mainQueue())->addOperationWithBlock(std::move(block));
}

bool NSURLConnection::Load::cancelled()
{
    std::lock_guard<std::mutex> lock(m_Connection->m_Mutex);
    return m_Connection->m_Cancelled;
}

bool NSURLConnection::Load::publish(HTTPChannel* channel)
{
    std::lock_guard<std::mutex> lock(m_Connection->m_Mutex);
    m_Connection->m_Channel = channel;
    return !m_Connection->m_Cancelled;
}

NSInteger NSURLConnection::Load::ask(const std::function<void(uint64_t serial)>& question, Answer& answer, kits::Ref<NSURLCredential>& credential)
{
    uint64_t serial;
    {
        std::lock_guard<std::mutex> lock(m_Connection->m_Mutex);
        if (m_Connection->m_Cancelled)
            return NSURLErrorCancelled;
        serial = ++m_Connection->m_QuestionSerial;
        m_Connection->m_HasAnswer = false;
        m_Connection->m_Answer = Answer::None;
        m_Connection->m_Credential = nullptr;
        m_Connection->m_RedirectAnswer = nullptr;
    }
    question(serial);
    std::unique_lock<std::mutex> lock(m_Connection->m_Mutex);
    m_Connection->m_Answered.wait_for(lock, std::chrono::duration<double>(m_Timeout), [&] { return m_Connection->m_HasAnswer || m_Connection->m_Cancelled; });
    if (m_Connection->m_Cancelled)
        return NSURLErrorCancelled;
    if (!m_Connection->m_HasAnswer)
        return NSURLErrorTimedOut;
    answer = m_Connection->m_Answer;
    credential = m_Connection->m_Credential;
    return 0;
}

NSInteger NSURLConnection::Load::challenge(NSURLProtectionSpace* space, NSInteger failures, NSURLResponse* response, Answer& answer, kits::Ref<NSURLCredential>& credential)
{
    kits::Ref<NSURLProtectionSpace> keptSpace(space);
    kits::Ref<NSURLResponse> keptResponse(response);
    return ask(
        [&](uint64_t serial) {
            kits::Ref<NSURLAuthenticationChallengeSender> sender = kits::New<ChallengeSender>(m_Connection, serial);
            kits::Ref<NSURLAuthenticationChallenge> challenge = kits::New<NSURLAuthenticationChallenge>(keptSpace.get(), failures, keptResponse.get(), sender.get());
            post([challenge](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionWillSendRequestForAuthenticationChallenge(c, challenge.get()); }, false);
        },
        answer, credential);
}

NSInteger NSURLConnection::Load::trustServer(HTTPChannel& channel)
{
    kits::Ref<NSMutableArray> certificates = kits::New<NSMutableArray>();
    for (const std::vector<uint8_t>& der : channel.peerCertificates())
    {
        kits::Ref<NSData> data = NSData::dataWithBytes(der.data(), der.size());
        if (SecCertificateRef certificate = SecCertificateCreateWithData(kCFAllocatorDefault, data.get()))
        {
            certificates->addObject(certificate);
            CFRelease(certificate);
        }
    }
    if (certificates->count() == 0)
        return NSURLErrorSecureConnectionFailed;
    kits::Ref<NSString> hostName = NSString::string(m_Host);
    SecPolicyRef policy = SecPolicyCreateSSL(true, hostName.get());
    SecTrustRef created = nullptr;
    const OSStatus status = SecTrustCreateWithCertificates(certificates.get(), policy, &created);
    CFRelease(policy);
    if (status != errSecSuccess || created == nullptr)
        return NSURLErrorSecureConnectionFailed;
    kits::Ref<SecTrust> trust = kits::Adopt(created);
    kits::Ref<NSURLProtectionSpace> space = kits::New<NSURLProtectionSpace>(m_Host, NSInteger(m_Port), m_Scheme, std::string(), NSURLAuthenticationMethodServerTrust, trust.get());
    Answer answer = Answer::None;
    kits::Ref<NSURLCredential> credential;
    const NSInteger asked = challenge(space.get(), 0, nullptr, answer, credential);
    if (asked != 0)
        return asked;
    if (answer == Answer::Cancel)
        return NSURLErrorUserCancelledAuthentication;
    if (answer == Answer::UseCredential && credential && credential->trust() != nullptr)
        return 0;
    SecTrustResultType result = kSecTrustResultInvalid;
    if (SecTrustEvaluate(trust.get(), &result) == errSecSuccess && (result == kSecTrustResultProceed || result == kSecTrustResultUnspecified))
        return 0;
    // A chain whose only fault is a date says which; anything else is an untrusted server.
    switch (trust->problems())
    {
        case kits::security::kTrustProblemExpired: return NSURLErrorServerCertificateHasBadDate;
        case kits::security::kTrustProblemNotYetValid: return NSURLErrorServerCertificateNotYetValid;
        default: return NSURLErrorServerCertificateUntrusted;
    }
}

void NSURLConnection::Load::run()
{
    {
        std::lock_guard<std::mutex> lock(m_Connection->m_Mutex);
        m_Queue = m_Connection->m_Queue;
    }
    m_Request = m_Connection->m_Request.get();
    m_URL = m_Request != nullptr ? m_Request->URL() : nullptr;
    if (m_Request != nullptr && m_Request->timeoutInterval() > 0.0)
        m_Timeout = m_Request->timeoutInterval();
    const kits::Ref<NSString> scheme = kits::msg(m_URL, &NSURL::scheme);
    m_Scheme = scheme ? Lower(scheme->utf8()) : std::string();
    if (m_URL == nullptr || (m_Scheme != "http" && m_Scheme != "https"))
        return fail(NSURLErrorUnsupportedURL);
    const kits::Ref<NSString> host = m_URL->host();
    if (!host || host->utf8().empty())
        return fail(NSURLErrorBadURL);
    m_Host = host->utf8();
    const kits::Ref<NSNumber> port = m_URL->port();
    m_Port = port ? uint16_t(port->integerValue()) : uint16_t(m_Scheme == "https" ? 443 : 80);
    m_Method = m_Request->HTTPMethod()->utf8();
    while (exchange() == Outcome::Retry)
        ++m_Failures;
    publish(nullptr);
}

NSURLConnection::Load::Outcome NSURLConnection::Load::exchange()
{
    HTTPChannel channel;
    if (!publish(&channel))
        return Outcome::Stopped;
    // The channel goes when this exchange ends; cancel must not reach it after that.
    struct Unpublish
    {
        Load& load;
        ~Unpublish() { load.publish(nullptr); }
    } unpublish{*this};

    NSInteger code = channel.connect(m_Host, m_Port, m_Timeout);
    if (code == 0 && m_Scheme == "https")
        code = channel.startTLS(m_Host, m_Timeout);
    if (code == 0 && m_Scheme == "https")
        code = trustServer(channel);
    if (code != 0 || cancelled())
    {
        if (code != NSURLErrorCancelled && !cancelled())
            fail(code);
        return Outcome::Stopped;
    }

    const std::vector<std::pair<std::string, std::string>>& requestFields = m_Request->headerFields();
    HTTPFields fields;
    const bool hostInBrackets = m_Host.find(':') != std::string::npos;
    std::string hostField = hostInBrackets ? "[" + m_Host + "]" : m_Host;
    if (m_URL->port())
        hostField += ":" + std::to_string(m_Port);
    fields.emplace_back("Host", hostField);
    for (const auto& field : requestFields)
    {
        if (strcasecmp(field.first.c_str(), "Host") != 0 && strcasecmp(field.first.c_str(), "Connection") != 0)
            fields.push_back(field);
    }
    if (!m_Authorization.empty() && !HasField(requestFields, "Authorization"))
        fields.emplace_back("Authorization", m_Authorization);
    NSData* body = m_Request->HTTPBody();
    NSInputStream* stream = body == nullptr ? m_Request->HTTPBodyStream() : nullptr;
    const bool hasLength = HasField(requestFields, "Content-Length");
    const std::string* coding = FindField(requestFields, "Transfer-Encoding");
    bool chunked = coding != nullptr && Lower(*coding).find("chunked") != std::string::npos;
    if (body != nullptr && !hasLength)
        fields.emplace_back("Content-Length", std::to_string(body->length()));
    if (stream != nullptr && !hasLength && !chunked)
    {
        fields.emplace_back("Transfer-Encoding", "chunked");
        chunked = true;
    }
    fields.emplace_back("Connection", "close");
    const std::string head = kits::foundation::BuildHTTPRequestHead(m_Method, m_URL->requestTarget(), fields);
    code = channel.send(head.data(), head.size(), m_Timeout);
    if (code == 0 && body != nullptr && body->length() != 0)
    {
        code = channel.send(body->bytes(), body->length(), m_Timeout);
        const NSInteger length = NSInteger(body->length());
        if (code == 0)
            post([length](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionDidSendBodyData(c, length, length, length); }, false);
    }
    if (code != 0)
    {
        if (!cancelled())
            fail(code);
        return Outcome::Stopped;
    }
    if (stream != nullptr)
    {
        int64_t expected = -1;
        if (const kits::Ref<NSString> length = m_Request->valueForHTTPHeaderField(NSString::string("Content-Length").get()); length && !chunked)
            expected = std::atoll(length->utf8().c_str());
        if (sendStream(channel, stream, chunked, expected) == Outcome::Stopped)
            return Outcome::Stopped;
    }
    return receive(channel);
}

NSURLConnection::Load::Outcome NSURLConnection::Load::sendStream(HTTPChannel& channel, NSInputStream* stream, bool chunked, int64_t expected)
{
    if (stream->streamStatus() == NSStreamStatusNotOpen)
        stream->open();
    NSInteger total = 0;
    std::vector<uint8_t> buffer(16384);
    for (;;)
    {
        // Waits in slices, so that a cancel is seen soon.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_Timeout);
        bool ready = false;
        while (!ready && !cancelled() && std::chrono::steady_clock::now() < deadline)
            ready = stream->waitForBytes(0.05);
        if (cancelled())
            return Outcome::Stopped;
        if (!ready)
        {
            fail(NSURLErrorTimedOut);
            return Outcome::Stopped;
        }
        const NSInteger read = stream->read(buffer.data(), buffer.size());
        if (read < 0)
        {
            fail(kRequestBodyStreamExhausted);
            return Outcome::Stopped;
        }
        NSInteger code = 0;
        if (read == 0)
        {
            if (chunked)
            {
                const std::string last = kits::foundation::FrameHTTPChunk(nullptr, 0);
                code = channel.send(last.data(), last.size(), m_Timeout);
            }
        }
        else if (chunked)
        {
            const std::string chunk = kits::foundation::FrameHTTPChunk(buffer.data(), size_t(read));
            code = channel.send(chunk.data(), chunk.size(), m_Timeout);
        }
        else
            code = channel.send(buffer.data(), size_t(read), m_Timeout);
        if (code != 0)
        {
            if (!cancelled())
                fail(code);
            return Outcome::Stopped;
        }
        if (read == 0)
            return Outcome::Done;
        total += read;
        post([read, total, expected](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionDidSendBodyData(c, read, total, NSInteger(expected)); }, false);
    }
}

NSURLConnection::Load::Outcome NSURLConnection::Load::handleHead(const Collector& collected, kits::Ref<NSHTTPURLResponse>& response)
{
    kits::Ref<NSDictionary> fields = MergedFields(collected.fields);
    response = kits::New<NSHTTPURLResponse>(m_URL, NSInteger(collected.status), NSString::string("HTTP/1.1").get(), fields.get());
    Answer answer = Answer::None;
    kits::Ref<NSURLCredential> credential;
    std::string realm;
    const std::string* authenticate = FindField(collected.fields, "WWW-Authenticate");
    if (collected.status == 401 && authenticate != nullptr && ParseBasicChallenge(*authenticate, realm) && m_Failures < kMaxAuthenticationAttempts)
    {
        kits::Ref<NSURLProtectionSpace> space = kits::New<NSURLProtectionSpace>(m_Host, NSInteger(m_Port), m_Scheme, realm, NSURLAuthenticationMethodHTTPBasic, nullptr);
        const NSInteger asked = challenge(space.get(), m_Failures, response.get(), answer, credential);
        if (asked != 0)
        {
            if (asked != NSURLErrorCancelled)
                fail(asked);
            return Outcome::Stopped;
        }
        if (answer == Answer::Cancel)
        {
            fail(NSURLErrorUserCancelledAuthentication);
            return Outcome::Stopped;
        }
        if (answer == Answer::UseCredential && credential && credential->hasPassword())
        {
            const std::string pair = credential->user()->utf8() + ":" + credential->password()->utf8();
            m_Authorization = "Basic " + EncodeBase64(reinterpret_cast<const uint8_t*>(pair.data()), pair.size());
            return Outcome::Retry;
        }
        return Outcome::Done;
    }
    const int status = collected.status;
    const std::string* location = FindField(collected.fields, "Location");
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location != nullptr)
    {
        kits::Ref<NSURL> target = NSURL::URLWithString(NSString::string(*location).get(), m_URL);
        if (!target)
            return Outcome::Done;
        kits::Ref<NSMutableURLRequest> proposed = m_Request->mutableCopy();
        proposed->setURL(target.get());
        if (status == 303 || ((status == 301 || status == 302) && m_Method == "POST"))
        {
            proposed->setHTTPMethod(NSString::string("GET").get());
            proposed->setHTTPBody(nullptr);
            proposed->setHTTPBodyStream(nullptr);
            proposed->setValue(nullptr, NSString::string("Content-Length").get());
            proposed->setValue(nullptr, NSString::string("Content-Type").get());
        }
        kits::Ref<NSHTTPURLResponse> redirect = response;
        const NSInteger asked = ask(
            [&](uint64_t serial) {
                post(
                    [proposed, redirect, serial](NSURLConnection* c, NSURLConnectionDataDelegate* d) {
                        kits::Ref<NSURLRequest> next = d->connectionWillSendRequest(c, proposed.get(), redirect.get());
                        {
                            std::lock_guard<std::mutex> lock(c->m_Mutex);
                            if (serial == c->m_QuestionSerial)
                                c->m_RedirectAnswer = next;
                        }
                        c->answerChallenge(serial, Answer::DefaultHandling, nullptr);
                    },
                    false);
            },
            answer, credential);
        if (asked != 0)
        {
            if (asked != NSURLErrorCancelled)
                fail(asked);
            return Outcome::Stopped;
        }
    }
    return Outcome::Done;
}

NSURLConnection::Load::Outcome NSURLConnection::Load::receive(HTTPChannel& channel)
{
    HTTPResponseParser parser(m_Method == "HEAD");
    Collector collected;
    bool handled = false;
    // The body bytes held for a larger piece go out before anything else is said.
    auto deliverBody = [&] {
        if (!handled || collected.body.empty())
            return;
        kits::Ref<NSData> data = kits::New<NSData>(std::move(collected.body));
        collected.body.clear();
        post([data](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionDidReceiveData(c, data.get()); }, false);
    };
    std::vector<uint8_t> buffer(65536);
    for (;;)
    {
        const ptrdiff_t count = channel.receive(buffer.data(), buffer.size(), m_Timeout);
        if (cancelled())
            return Outcome::Stopped;
        if (count < 0)
        {
            deliverBody();
            fail(NSInteger(count));
            return Outcome::Stopped;
        }
        const bool parsed = count == 0 ? parser.finish() : parser.feed(buffer.data(), size_t(count), collected);
        if (!parsed)
        {
            // What arrived before the server closed early (or before the bytes that do not
            // parse) is the delegate's, as on the device.
            deliverBody();
            fail(count == 0 ? NSURLErrorNetworkConnectionLost : NSURLErrorCannotParseResponse);
            return Outcome::Stopped;
        }
        if (collected.hasHead && !handled)
        {
            handled = true;
            kits::Ref<NSHTTPURLResponse> response;
            const Outcome outcome = handleHead(collected, response);
            if (outcome != Outcome::Done)
                return outcome;
            post([response](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionDidReceiveResponse(c, response.get()); }, false);
        }
        // Bytes that are already waiting join the piece: fewer, larger data messages.
        if (collected.body.size() >= kMaxDataPiece || parser.isComplete() || !channel.readable())
            deliverBody();
        if (parser.isComplete())
        {
            post([](NSURLConnection* c, NSURLConnectionDataDelegate* d) { d->connectionDidFinishLoading(c); }, true);
            return Outcome::Done;
        }
    }
}

NSURLConnection::NSURLConnection(NSURLRequest* request, NSURLConnectionDataDelegate* delegate, bool startImmediately)
    : m_Request(request != nullptr ? request->copy() : nullptr)
    , m_Delegate(delegate)
{
    if (startImmediately)
        start();
}

void NSURLConnection::setDelegateQueue(NSOperationQueue* queue)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Started)
        m_Queue = kits::Ref<NSOperationQueue>(queue);
}

void NSURLConnection::start()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Started || m_Cancelled)
            return;
        m_Started = true;
    }
    std::thread([connection = kits::Ref<NSURLConnection>(this)] { Load(connection.get()).run(); }).detach();
}

void NSURLConnection::cancel()
{
    kits::Ref<NSURLConnectionDataDelegate> released;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Cancelled)
            return;
        m_Cancelled = true;
        if (m_Channel != nullptr)
            m_Channel->shutdown();
        released = std::move(m_Delegate);
        m_Delegate = nullptr;
        m_Answered.notify_all();
    }
}

void NSURLConnection::answerChallenge(uint64_t serial, Answer answer, NSURLCredential* credential)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (serial != m_QuestionSerial || m_HasAnswer)
        return;
    m_HasAnswer = true;
    m_Answer = answer;
    m_Credential = kits::Ref<NSURLCredential>(credential);
    m_Answered.notify_all();
}
