// URL loading against servers on 127.0.0.1 that the tests start themselves: URLs, bound stream
// pairs, serial operation queues, the response parser's framing and limits, and connections
// (responses, bodies both ways, failures, redirects, Basic authentication, server trust, cancel).
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Foundation/NSOperationQueue.h"
#include "Kits/Foundation/NSStream.h"
#include "Kits/Foundation/URLLoading/HTTPChannel.h"
#include "Kits/Foundation/URLLoading/HTTPMessage.h"
#include "Kits/Foundation/URLLoading/NSURLConnection.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Testing/WholeFile.h"

// Named: the kits' tests share one unity build.
namespace urlloadingtest
{
std::string Text(const NSString* text)
{
    return text != nullptr ? text->utf8() : std::string("<nil>");
}

kits::Ref<NSString> S(const std::string& text)
{
    return NSString::string(text);
}

std::string CertificateFile(const char* name)
{
    return testfiles::ReadWholeFile(std::string(KESTU_TEST_CERTIFICATES_DIR) + "/" + name);
}

// Records what a connection tells it, one line per message, and answers as the test says.
class ConnectionRecorder : public NSURLConnectionDataDelegate
{
public:
    kits::Ref<NSURLRequest> connectionWillSendRequest(NSURLConnection*, NSURLRequest* request, NSURLResponse* redirectResponse) override
    {
        const NSHTTPURLResponse* http = kits::Cast<NSHTTPURLResponse>(redirectResponse);
        Add("redirect " + std::to_string(http != nullptr ? http->statusCode() : 0) + " to " + Text(request->URL()->absoluteString().get()) + " " +
            Text(request->HTTPMethod().get()));
        return nullptr;
    }
    void connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->response = kits::Ref<NSHTTPURLResponse>(kits::Cast<NSHTTPURLResponse>(response));
        events.push_back("response " + std::to_string(this->response ? this->response->statusCode() : 0));
        if (cancelAtResponse)
            connection->cancel();
    }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        body.append(static_cast<const char*>(data->bytes()), data->length());
    }
    void connectionDidSendBodyData(NSURLConnection*, NSInteger, NSInteger total, NSInteger expected) override
    {
        Add("sent " + std::to_string(total) + "/" + std::to_string(expected));
    }
    void connectionDidFailWithError(NSURLConnection*, NSError* error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("fail " + std::to_string(error->code()));
        EXPECT_EQ(std::string(NSURLErrorDomain), error->domain());
        done = true;
        changed.notify_all();
    }
    void connectionDidFinishLoading(NSURLConnection*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("finish");
        done = true;
        changed.notify_all();
    }
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) override
    {
        NSURLProtectionSpace* space = challenge->protectionSpace();
        Add(std::string("challenge ") + space->authenticationMethod() + " " + Text(space->realm().get()) + " " + std::to_string(challenge->previousFailureCount()));
        if (answer)
            answer(challenge);
        else
            NSURLConnectionDataDelegate::connectionWillSendRequestForAuthenticationChallenge(connection, challenge);
    }

    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> filtered;
        for (const std::string& event : events)
            if (event.compare(0, 5, "sent ") != 0 || keepSent)
                filtered.push_back(event);
        return filtered;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::string body;
    kits::Ref<NSHTTPURLResponse> response;
    bool done = false;
    bool keepSent = false;
    bool cancelAtResponse = false;
    std::function<void(NSURLAuthenticationChallenge*)> answer;
};

struct Load
{
    explicit Load(kits::Ref<NSMutableURLRequest> request, std::function<void(ConnectionRecorder&)> setUp = nullptr)
    {
        if (setUp)
            setUp(*delegate);
        connection = kits::New<NSURLConnection>(request.get(), delegate.get(), false);
        connection->setDelegateQueue(queue.get());
        connection->start();
    }
    explicit Load(const std::string& url, std::function<void(ConnectionRecorder&)> setUp = nullptr)
        : Load(NSMutableURLRequest::requestWithURL(NSURL::URLWithString(S(url).get()).get()), std::move(setUp))
    {
    }
    std::vector<std::string> Events()
    {
        EXPECT_TRUE(delegate->Wait());
        queue->waitUntilAllOperationsAreFinished();
        return delegate->Events();
    }

    kits::Ref<ConnectionRecorder> delegate = kits::New<ConnectionRecorder>();
    kits::Ref<NSOperationQueue> queue = kits::New<NSOperationQueue>();
    kits::Ref<NSURLConnection> connection;
};

typedef std::vector<std::string> Lines;

std::vector<std::string> NoAddresses(const std::string&)
{
    return {};
}

// The test root as the trust evaluation's only test anchor while it lives.
class TestAnchor
{
public:
    TestAnchor()
    {
        const std::string der = CertificateFile("root-ca.der");
        kits::Ref<NSData> data = NSData::dataWithBytes(der.data(), der.size());
        kits::security::SetTestAnchors({kits::Adopt(SecCertificateCreateWithData(nullptr, data.get()))});
    }
    ~TestAnchor() { kits::security::SetTestAnchors({}); }
};
}

using namespace urlloadingtest;

TEST(KitsURL, TextIsSplitIntoItsParts)
{
    const kits::Ref<NSURL> url = NSURL::URLWithString(S("http://u%40x:p@127.0.0.1:8080/a/b%20c?q=1#f").get());
    ASSERT_TRUE(url);
    EXPECT_EQ("http", Text(url->scheme().get()));
    EXPECT_EQ("u@x", Text(url->user().get()));
    EXPECT_EQ("p", Text(url->password().get()));
    EXPECT_EQ("127.0.0.1", Text(url->host().get()));
    EXPECT_EQ(8080, url->port()->integerValue());
    EXPECT_EQ("/a/b c", Text(url->path().get()));
    EXPECT_EQ("q=1", Text(url->query().get()));
    EXPECT_EQ("f", Text(url->fragment().get()));
    EXPECT_EQ("/a/b%20c?q=1", url->requestTarget());
    EXPECT_EQ("http://u%40x:p@127.0.0.1:8080/a/b%20c?q=1#f", Text(url->absoluteString().get()));

    const kits::Ref<NSURL> bare = NSURL::URLWithString(S("https://[::1]").get());
    ASSERT_TRUE(bare);
    EXPECT_EQ("::1", Text(bare->host().get()));
    EXPECT_FALSE(bare->port());
    EXPECT_FALSE(bare->user());
    EXPECT_FALSE(bare->query());
    EXPECT_EQ("", Text(bare->path().get()));
    EXPECT_EQ("/", bare->requestTarget());

    for (const char* refused : {"http://h/a b", "http://h:99999/", "http://h:8x/", "http://h/%zz", "http://[::1/", "http://h/\xC3\xA9"})
        EXPECT_FALSE(NSURL::URLWithString(S(refused).get())) << refused;
    EXPECT_FALSE(NSURL::URLWithString(nullptr));
}

TEST(KitsURL, RelativeTextResolvesAgainstTheBase)
{
    const kits::Ref<NSURL> base = NSURL::URLWithString(S("http://h.example:81/a/b/c?q#f").get());
    const struct
    {
        const char* relative;
        const char* expected;
    } cases[] = {
        {"../d", "http://h.example:81/a/d"},
        {"./d/", "http://h.example:81/a/b/d/"},
        {"/x/../y", "http://h.example:81/y"},
        {"//other/p", "http://other/p"},
        {"?z", "http://h.example:81/a/b/c?z"},
        {"", "http://h.example:81/a/b/c?q"},
        {"#g", "http://h.example:81/a/b/c?q#g"},
        {"https://o/p?1", "https://o/p?1"},
        {"../../../..", "http://h.example:81/"},
    };
    for (const auto& c : cases)
    {
        const kits::Ref<NSURL> url = NSURL::URLWithString(S(c.relative).get(), base.get());
        ASSERT_TRUE(url) << c.relative;
        EXPECT_EQ(c.expected, Text(url->absoluteString().get())) << c.relative;
    }
}

TEST(KitsBoundStreams, TheWriteEndFeedsTheReadEndThroughItsBuffer)
{
    CFReadStreamRef input = nullptr;
    CFWriteStreamRef output = nullptr;
    CFStreamCreateBoundPair(nullptr, &input, &output, 4);
    const kits::Ref<NSInputStream> reader = kits::Adopt(input);
    const kits::Ref<NSOutputStream> writer = kits::Adopt(output);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(-1, writer->write(bytes, 6)) << "not open";
    reader->open();
    writer->open();
    EXPECT_EQ(4, writer->write(bytes, 6)) << "what fits";
    EXPECT_FALSE(writer->hasSpaceAvailable());
    uint8_t read[8] = {};
    EXPECT_EQ(4, reader->read(read, sizeof(read)));
    EXPECT_EQ(0, std::memcmp(read, bytes, 4));

    // A writer that waits for room until the reader takes the bytes.
    std::thread writing([&] {
        EXPECT_EQ(4, writer->write(bytes, 4));
        EXPECT_EQ(2, writer->write(bytes + 4, 2));
        writer->close();
    });
    std::vector<uint8_t> received;
    NSInteger count;
    while ((count = reader->read(read, 3)) > 0)
        received.insert(received.end(), read, read + count);
    writing.join();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), received);
    EXPECT_EQ(0, count);
    EXPECT_EQ(NSStreamStatusAtEnd, reader->streamStatus());
    reader->close();
    EXPECT_EQ(-1, reader->read(read, 1));
}

TEST(KitsOperationQueue, OperationsRunInOrderOnOneThreadOfTheQueue)
{
    const kits::Ref<NSOperationQueue> queue = kits::New<NSOperationQueue>();
    queue->setName(S("com.kestu.test.a-long-queue-name").get());
    queue->setQualityOfService(NSQualityOfServiceUtility);
    EXPECT_EQ(NSQualityOfServiceUtility, queue->qualityOfService());
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::string threadName;
    for (int i = 0; i < 50; ++i)
    {
        queue->addOperationWithBlock([&, i] {
            EXPECT_EQ(queue.get(), NSOperationQueue::currentQueue());
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            threadName = name;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(0u, queue->operationCount());
    ASSERT_EQ(50u, order.size());
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(i, order[size_t(i)]);
        EXPECT_EQ(threads[0], threads[size_t(i)]);
    }
    EXPECT_NE(std::this_thread::get_id(), threads[0]);
    EXPECT_EQ("com.kestu.test.", threadName);
    EXPECT_EQ(nullptr, NSOperationQueue::currentQueue());
}

namespace urlloadingtest
{
struct ParseCase
{
    const char* name;
    std::string message;
    bool head;
    bool feeds;
    bool complete;
    std::string body;
};

class ParsedBody : public kits::foundation::HTTPResponseParser::Events
{
public:
    void onHead(int status, const kits::foundation::HTTPFields&) override { ++heads; this->status = status; }
    void onBody(const uint8_t* bytes, size_t length) override { body.append(reinterpret_cast<const char*>(bytes), length); }
    int heads = 0;
    int status = 0;
    std::string body;
};
}

TEST(KitsHTTPResponseParser, FramingLimitsAndMalformedMessages)
{
    using kits::foundation::HTTPResponseParser;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    std::string manyFields = ok;
    for (size_t i = 0; i <= HTTPResponseParser::kMaxFields; ++i)
        manyFields += "X-" + std::to_string(i) + ": v\r\n";
    const ParseCase cases[] = {
        {"length", ok + "Content-Length: 3\r\n\r\nabcdef", false, true, true, "abc"},
        {"chunked with extension and trailer", ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: v\r\n\r\n", false, true, true, "abcde"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nz", false, true, true, "z"},
        {"head request", ok + "Content-Length: 10\r\n\r\n", true, true, true, ""},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, true, true, ""},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nrest", false, true, false, "rest"},
        {"repeated equal lengths", ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", false, true, true, "ab"},
        {"line too long", ok + "X: " + std::string(HTTPResponseParser::kMaxLineLength, 'a') + "\r\n\r\n", false, false, false, ""},
        {"too many fields", manyFields + "\r\n", false, false, false, ""},
        {"other version", "HTTP/2 200 OK\r\n\r\n", false, false, false, ""},
        {"short status", "HTTP/1.1 20 OK\r\n\r\n", false, false, false, ""},
        {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, false, ""},
        {"chunk size too large", ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n", false, false, false, ""},
        {"chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n", false, false, false, "abc"},
        {"negative length", ok + "Content-Length: -1\r\n\r\n", false, false, false, ""},
        {"two lengths", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n", false, false, false, ""},
        {"length above the limit", ok + "Content-Length: 1099511627777\r\n\r\n", false, false, false, ""},
        {"folded field", ok + "X: a\r\n b\r\n\r\n", false, false, false, ""},
        {"field without a name", ok + ": a\r\n\r\n", false, false, false, ""},
        {"control in a value", ok + std::string("X: a\x01\r\n\r\n"), false, false, false, ""},
        {"another coding", ok + "Transfer-Encoding: gzip\r\n\r\n", false, false, false, ""},
        {"body cut short", ok + "Content-Length: 9\r\n\r\nabc", false, true, false, "abc"},
    };
    for (const ParseCase& c : cases)
    {
        // Whole, then byte by byte: the same outcome.
        for (const bool byByte : {false, true})
        {
            HTTPResponseParser parser(c.head);
            ParsedBody events;
            bool fed = true;
            if (byByte)
                for (size_t i = 0; i < c.message.size() && fed; ++i)
                    fed = parser.feed(reinterpret_cast<const uint8_t*>(c.message.data()) + i, 1, events);
            else
                fed = parser.feed(reinterpret_cast<const uint8_t*>(c.message.data()), c.message.size(), events);
            EXPECT_EQ(c.feeds, fed) << c.name << " " << parser.error();
            EXPECT_EQ(c.complete, parser.isComplete()) << c.name;
            EXPECT_EQ(c.body, events.body) << c.name;
            EXPECT_LE(events.heads, 1) << c.name;
            if (!c.feeds)
            {
                EXPECT_FALSE(parser.error().empty()) << c.name;
            }
        }
    }
    // A body that runs to the close ends with it; a length that was not reached does not.
    HTTPResponseParser untilClose;
    ParsedBody events;
    const std::string tail = "HTTP/1.1 200 OK\r\n\r\nrest";
    ASSERT_TRUE(untilClose.feed(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), events));
    EXPECT_TRUE(untilClose.finish());
    EXPECT_EQ(-1, untilClose.contentLength());
    HTTPResponseParser cut;
    const std::string shortBody = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc";
    ASSERT_TRUE(cut.feed(reinterpret_cast<const uint8_t*>(shortBody.data()), shortBody.size(), events));
    EXPECT_EQ(9, cut.contentLength());
    EXPECT_FALSE(cut.finish());
}

TEST(KitsURLConnection, AResponseItsBodyAndTheEndArriveInOrder)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) {
        connection.Reply(200, {{"X-Twice", "1"}, {"x-twice", "2"}, {"Content-Type", "text/plain"}}, "hello");
    });
    Load load(server.Url("/path?x=1"));
    EXPECT_EQ((Lines{"response 200", "finish"}), load.Events());
    EXPECT_EQ("hello", load.delegate->body);
    ASSERT_TRUE(load.delegate->response);
    EXPECT_EQ(5, load.delegate->response->expectedContentLength());
    EXPECT_EQ("1, 2", Text(kits::Cast<NSString>(load.delegate->response->allHeaderFields()->objectForKey("X-Twice"))));
    EXPECT_EQ(server.Url("/path?x=1"), Text(load.delegate->response->URL()->absoluteString().get()));
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/path?x=1", requests[0].target);
    EXPECT_EQ("127.0.0.1:" + std::to_string(server.Port()), requests[0].Field("Host"));
    // The connection lets its delegate go once it is done.
    EXPECT_EQ(1, load.delegate->retainCount());
}

TEST(KitsURLConnection, AChunkedBodyIsJoinedAndHasNoExpectedLength)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwiki\r\n5\r\npedia\r\n0\r\n\r\n");
    });
    Load load(server.Url("/"));
    EXPECT_EQ((Lines{"response 200", "finish"}), load.Events());
    EXPECT_EQ("wikipedia", load.delegate->body);
    EXPECT_EQ(-1, load.delegate->response->expectedContentLength());
}

TEST(KitsURLConnection, FailuresArriveAsURLErrors)
{
    loopback::Server garbage([](const loopback::Request&, loopback::Connection& connection) { connection.Send("garbage\r\n\r\n"); });
    loopback::Server cutShort([](const loopback::Request&, loopback::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    });
    loopback::Server stalled([](const loopback::Request&, loopback::Connection& connection) { connection.WaitForClose(); });
    const std::string closed = "http://127.0.0.1:" + std::to_string(loopback::ClosedPort()) + "/";
    const struct
    {
        std::string url;
        double timeout;
        Lines events;
        // What arrived before the failure is delivered first.
        std::string body;
    } cases[] = {
        {closed, 60.0, {"fail -1004"}, ""},
        {"ftp://127.0.0.1/", 60.0, {"fail -1002"}, ""},
        {"http:///nohost", 60.0, {"fail -1000"}, ""},
        {garbage.Url("/"), 60.0, {"fail -1017"}, ""},
        {cutShort.Url("/"), 60.0, {"response 200", "fail -1005"}, "abc"},
        {stalled.Url("/"), 0.2, {"fail -1001"}, ""},
    };
    for (const auto& c : cases)
    {
        kits::Ref<NSMutableURLRequest> request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(S(c.url).get()).get());
        request->setTimeoutInterval(c.timeout);
        Load load(request);
        EXPECT_EQ(c.events, load.Events()) << c.url;
        EXPECT_EQ(c.body, load.delegate->body) << c.url;
    }

    kits::foundation::SetResolver(&NoAddresses);
    Load unresolved(garbage.Url("/"));
    EXPECT_EQ((Lines{"fail -1003"}), unresolved.Events());
    kits::foundation::SetResolver(nullptr);
    EXPECT_EQ(1u, garbage.ConnectionCount()) << "the failed name reached no server";
}

TEST(KitsURLConnection, ARedirectIsReportedWithItsTargetAndNeverFollowed)
{
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) {
        connection.Reply(request.target == "/see-other" ? 303 : 302, {{"Location", "next?a=1"}}, "moved");
    });
    Load redirected(server.Url("/dir/start"));
    EXPECT_EQ((Lines{"redirect 302 to " + server.Url("/dir/next?a=1") + " GET", "response 302", "finish"}), redirected.Events());
    EXPECT_EQ("moved", redirected.delegate->body);

    kits::Ref<NSMutableURLRequest> post = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(S(server.Url("/see-other")).get()).get());
    post->setHTTPMethod(S("POST").get());
    post->setHTTPBody(NSData::dataWithBytes("x", 1).get());
    Load seeOther(post);
    EXPECT_EQ((Lines{"redirect 303 to " + server.Url("/next?a=1") + " GET", "response 303", "finish"}), seeOther.Events());
    EXPECT_EQ(2u, server.Requests().size());
}

TEST(KitsURLConnection, BodiesGoAsBytesOrInChunksFromAStream)
{
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) { connection.Reply(200, request.body); });
    kits::Ref<NSMutableURLRequest> raw = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(S(server.Url("/raw")).get()).get());
    raw->setHTTPMethod(S("PUT").get());
    raw->setHTTPBody(NSData::dataWithBytes("abc", 3).get());
    Load rawLoad(raw, [](ConnectionRecorder& delegate) { delegate.keepSent = true; });
    EXPECT_EQ((Lines{"sent 3/3", "response 200", "finish"}), rawLoad.Events());
    EXPECT_EQ("abc", rawLoad.delegate->body);

    CFReadStreamRef input = nullptr;
    CFWriteStreamRef output = nullptr;
    CFStreamCreateBoundPair(nullptr, &input, &output, 1024);
    const kits::Ref<NSInputStream> reader = kits::Adopt(input);
    const kits::Ref<NSOutputStream> writer = kits::Adopt(output);
    kits::Ref<NSMutableURLRequest> streamed = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(S(server.Url("/streamed")).get()).get());
    streamed->setHTTPMethod(S("POST").get());
    streamed->setHTTPBodyStream(reader.get());
    writer->open();
    const std::string text(1500, 'q');
    std::thread writing([&] {
        size_t done = 0;
        while (done < text.size())
            done += size_t(writer->write(reinterpret_cast<const uint8_t*>(text.data()) + done, text.size() - done));
        writer->close();
    });
    Load streamLoad(streamed);
    EXPECT_EQ((Lines{"response 200", "finish"}), streamLoad.Events());
    writing.join();
    EXPECT_EQ(text, streamLoad.delegate->body);
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("3", requests[0].Field("Content-Length"));
    EXPECT_FALSE(requests[0].chunked);
    EXPECT_TRUE(requests[1].chunked);
    EXPECT_EQ("chunked", requests[1].Field("Transfer-Encoding"));
}

TEST(KitsURLConnection, BasicAuthenticationIsAskedForAndSentAgain)
{
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) {
        if (request.Field("Authorization") == "Basic dTpw")
            connection.Reply(200, "in");
        else
            connection.Reply(401, {{"WWW-Authenticate", "Basic realm=\"kestu\""}}, "denied");
    });
    auto withUser = [](ConnectionRecorder& delegate) {
        delegate.answer = [](NSURLAuthenticationChallenge* challenge) {
            challenge->sender()->useCredential(NSURLCredential::credentialWithUser(S("u").get(), S("p").get(), NSURLCredentialPersistenceNone).get(), challenge);
        };
    };
    Load accepted(server.Url("/"), withUser);
    EXPECT_EQ((Lines{"challenge NSURLAuthenticationMethodHTTPBasic kestu 0", "response 200", "finish"}), accepted.Events());
    EXPECT_EQ("in", accepted.delegate->body);

    Load defaulted(server.Url("/"));
    EXPECT_EQ((Lines{"challenge NSURLAuthenticationMethodHTTPBasic kestu 0", "response 401", "finish"}), defaulted.Events());
    EXPECT_EQ("denied", defaulted.delegate->body);

    Load cancelled(server.Url("/"), [](ConnectionRecorder& delegate) {
        delegate.answer = [](NSURLAuthenticationChallenge* challenge) { challenge->sender()->cancelAuthenticationChallenge(challenge); };
    });
    EXPECT_EQ((Lines{"challenge NSURLAuthenticationMethodHTTPBasic kestu 0", "fail -1012"}), cancelled.Events());
    EXPECT_EQ(4u, server.Requests().size());
}

TEST(KitsURLConnection, ServerTrustIsTheTrustEvaluationsOrTheDelegatesChoice)
{
    const TestAnchor anchor;
    const std::string key = CertificateFile("server-key.pem");
    auto reply = [](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "secure"); };
    loopback::Server trusted(reply, CertificateFile("server.pem"), key);
    loopback::Server selfSigned(reply, CertificateFile("self-signed.pem"), CertificateFile("self-signed-key.pem"));
    const std::string challenge = "challenge NSURLAuthenticationMethodServerTrust <nil> 0";
    auto accepting = [](ConnectionRecorder& delegate) {
        delegate.answer = [](NSURLAuthenticationChallenge* challenge) {
            SecTrustRef trust = challenge->protectionSpace()->serverTrust();
            EXPECT_EQ(1, SecTrustGetCertificateCount(trust));
            challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trust).get(), challenge);
        };
    };
    Load byDefault(trusted.Url("/"));
    EXPECT_EQ((Lines{challenge, "response 200", "finish"}), byDefault.Events());
    EXPECT_EQ("secure", byDefault.delegate->body);
    Load untrusted(selfSigned.Url("/"));
    EXPECT_EQ((Lines{challenge, "fail -1202"}), untrusted.Events());
    Load accepted(selfSigned.Url("/"), accepting);
    EXPECT_EQ((Lines{challenge, "response 200", "finish"}), accepted.Events());
    Load cancelled(trusted.Url("/"), [](ConnectionRecorder& delegate) {
        delegate.answer = [](NSURLAuthenticationChallenge* challenge) { challenge->sender()->cancelAuthenticationChallenge(challenge); };
    });
    EXPECT_EQ((Lines{challenge, "fail -1012"}), cancelled.Events());
    EXPECT_EQ(1u, trusted.Requests().size()) << "a cancelled trust sends no request";
    EXPECT_EQ(1u, selfSigned.Requests().size());
}

TEST(KitsURLConnection, AnUntrustedServerFailsWithTheCodeOfItsFault)
{
    const TestAnchor anchor;
    auto reply = [](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "secure"); };
    const struct
    {
        const char* certificate;
        const char* keyFile;
        const char* event;
    } cases[] = {
        {"expired.pem", "server-key.pem", "fail -1201"},
        {"future.pem", "server-key.pem", "fail -1204"},
        {"self-signed.pem", "self-signed-key.pem", "fail -1202"},
        {"sha1.pem", "server-key.pem", "fail -1202"},
    };
    for (const auto& c : cases)
    {
        loopback::Server server(reply, CertificateFile(c.certificate), CertificateFile(c.keyFile));
        Load load(server.Url("/"));
        EXPECT_EQ((Lines{"challenge NSURLAuthenticationMethodServerTrust <nil> 0", c.event}), load.Events()) << c.certificate;
        EXPECT_TRUE(server.Requests().empty()) << c.certificate;
    }
}

// A certificate that names the server by its IP address (an iPAddress entry) is the server's when
// it is addressed by that address, and not when the entry names another.
TEST(KitsURLConnection, AnAddressMatchesTheCertificatesIPEntries)
{
    const TestAnchor anchor;
    const std::string key = CertificateFile("server-key.pem");
    auto reply = [](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "by address"); };
    loopback::Server named(reply, CertificateFile("server-ip.pem"), key);
    loopback::Server other(reply, CertificateFile("server-other-ip.pem"), key);
    const std::string challenge = "challenge NSURLAuthenticationMethodServerTrust <nil> 0";
    Load matching(named.Url("/"));
    EXPECT_EQ((Lines{challenge, "response 200", "finish"}), matching.Events());
    EXPECT_EQ("by address", matching.delegate->body);
    Load wrong(other.Url("/"));
    EXPECT_EQ((Lines{challenge, "fail -1202"}), wrong.Events());
    EXPECT_TRUE(other.Requests().empty());
}

TEST(KitsURLConnection, NothingArrivesAfterCancel)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    loopback::Server server([&](const loopback::Request&, loopback::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        connection.WaitForClose();
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        changed.notify_all();
    });
    Load load(server.Url("/"), [](ConnectionRecorder& delegate) { delegate.cancelAtResponse = true; });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return closed; })) << "the cancel closes the connection";
    }
    load.queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ((Lines{"response 200"}), load.delegate->Events());
    EXPECT_EQ("", load.delegate->body);
    EXPECT_FALSE(load.delegate->done);
}
