// The shell's connection delegate: the URL rebuilt without user and query, the URL's credentials
// for one Basic challenge, the "http" warning once per delegate, the class and protocol checks
// of the two class settings, and the streamed upload's write end, against servers on 127.0.0.1
// the tests start.
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "Classes/Kestu/WWWConnection.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/Foundation/NSLog.h"
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

namespace wwwconnectiontest
{
std::mutex s_LogMutex;
std::vector<std::string> s_Log;

void RecordLog(const char* text)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log.emplace_back(text);
}

const char* const kHttpWarning =
    "You are using download over http. Currently Kestu adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it "
    "will be removed soon. Please consider updating to https.";

// Notes whether the upload's write end is open before and after each body-data message.
class StreamWatchingDelegate : public KestuWWWConnectionDelegate
{
    KITS_OBJC_CLASS(StreamWatchingDelegate, KestuWWWConnectionDelegate)

public:
    void connectionDidSendBodyData(NSURLConnection* connection, NSInteger written, NSInteger total, NSInteger expected) override
    {
        const bool before = outputStream() != nullptr;
        KestuWWWConnectionDelegate::connectionDidSendBodyData(connection, written, total, expected);
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Streams.push_back(std::string(before ? "open" : "none") + (outputStream() != nullptr ? " open" : " closed"));
    }
    static std::vector<std::string> s_Streams;
};
std::vector<std::string> StreamWatchingDelegate::s_Streams;
KITS_OBJC_IMPLEMENT_CLASS(StreamWatchingDelegate, nullptr)

// The log captured, the web request system running, the class settings restored afterwards.
class WWWConnection : public webtest::WebRequestTest
{
protected:
    void SetUp() override
    {
        webtest::WebRequestTest::SetUp();
        s_Log.clear();
        NSLogSetCaptureHook(&RecordLog);
    }
    void TearDown() override
    {
        NSLogSetCaptureHook(nullptr);
        g_WWWConnectionDelegateClassName = "KestuWWWConnectionDelegate";
        g_WWWRequestProviderClassName = "KestuWWWRequestDefaultProvider";
    }
    static size_t Warnings()
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        return size_t(std::count(s_Log.begin(), s_Log.end(), std::string(kHttpWarning)));
    }
};

struct Fetch
{
    explicit Fetch(const std::string& url, const std::string& body = std::string(), bool chunked = false)
    {
        request = CreateKestuWebRequest();
        request->SetUrl(url.c_str());
        if (!body.empty())
        {
            request->SetMethod(::KestuWebRequest::kMethodPost);
            UploadHandlerRaw* upload = CreateUploadHandlerRaw(body.data(), body.size());
            request->SetUploadHandler(upload);
            upload->Release();
            request->SetChunkedUpload(chunked);
        }
        EXPECT_EQ(kWebErrorOK, request->Begin());
        EXPECT_TRUE(webtest::WaitForChain(*request));
    }
    ~Fetch() { request->Release(); }
    ::KestuWebRequest* request;
};

TEST_F(WWWConnection, TheUrlIsRebuiltWithoutUserAndQuery)
{
    const kits::Ref<KestuWWWConnectionDelegate> delegate =
        KestuWWWConnectionDelegate::newDelegateWithCStringURL("http://u:p@127.0.0.1:8123/a/b?q=1#f", nullptr);
    ASSERT_TRUE(delegate);
    EXPECT_EQ("http://127.0.0.1:8123/a/b#f", delegate->url()->absoluteString()->utf8());
    EXPECT_EQ("u", delegate->user()->utf8());
    EXPECT_EQ("p", delegate->password()->utf8());
    const kits::Ref<KestuWWWConnectionDelegate> plain = KestuWWWConnectionDelegate::newDelegateWithCStringURL("https://h.example/x?y", nullptr);
    EXPECT_EQ("https://h.example/x?y", plain->url()->absoluteString()->utf8());
    EXPECT_EQ(nullptr, plain->user());

    // The default provider's request: method, headers and a cache policy that skips the cache.
    kits::Ref<NSMutableDictionary> headers = kits::New<NSMutableDictionary>();
    headers->setObject(NSString::string("v").get(), "X-Field");
    const kits::Ref<NSMutableURLRequest> request =
        KestuWWWConnectionDelegate::newRequestForHTTPMethod(NSString::string("PUT").get(), delegate->url(), headers.get());
    ASSERT_TRUE(request);
    EXPECT_EQ("PUT", request->HTTPMethod()->utf8());
    EXPECT_EQ("v", request->valueForHTTPHeaderField(NSString::string("x-field").get())->utf8());
    EXPECT_EQ(NSURLRequestReloadIgnoringLocalCacheData, request->cachePolicy());
}

TEST_F(WWWConnection, TheUrlsCredentialsAnswerOneBasicChallenge)
{
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) {
        if (request.target == "/open" && request.Field("Authorization") == "Basic dTpw")
            connection.Reply(200, "welcome");
        else
            connection.Reply(401, {{"WWW-Authenticate", "Basic realm=\"kestu\""}}, "who?");
    });
    const std::string base = "http://u:p@127.0.0.1:" + std::to_string(server.Port());
    Fetch accepted(base + "/open");
    EXPECT_EQ(kWebErrorOK, accepted.request->GetError());
    EXPECT_EQ(200u, accepted.request->GetResponseCode());

    // The same credentials refused again: the second challenge is cancelled.
    Fetch refused(base + "/closed");
    EXPECT_EQ(kWebErrorGeneric, refused.request->GetError());
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("<none>", requests[0].Field("Authorization"));
    EXPECT_EQ("Basic dTpw", requests[1].Field("Authorization"));
    EXPECT_EQ("<none>", requests[2].Field("Authorization"));
    EXPECT_EQ("Basic dTpw", requests[3].Field("Authorization"));
    EXPECT_EQ("/closed", requests[3].target) << "no user and no query in what is sent";

    // Without credentials in the URL the first challenge is cancelled.
    Fetch anonymous(server.Url("/open"));
    EXPECT_EQ(kWebErrorGeneric, anonymous.request->GetError());
    EXPECT_EQ(5u, server.Requests().size());
}

TEST_F(WWWConnection, PlainHttpIsWarnedAboutOncePerDelegate)
{
    KestuWWWConnectionDelegate::newDelegateWithCStringURL("http://127.0.0.1:1/a", nullptr);
    EXPECT_EQ(1u, Warnings());
    KestuWWWConnectionDelegate::newDelegateWithCStringURL("HTTP://127.0.0.1:1/b", nullptr);
    EXPECT_EQ(2u, Warnings());
    KestuWWWConnectionDelegate::newDelegateWithCStringURL("https://127.0.0.1:1/c", nullptr);
    EXPECT_EQ(2u, Warnings());

    // A whole request makes one delegate.
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200); });
    Fetch fetch(server.Url("/"));
    EXPECT_EQ(3u, Warnings());
}

TEST_F(WWWConnection, TheClassSettingsMustNameASubclassAndAProvider)
{
    shelltest::RecordingAssertionHandler assertions;
    g_WWWConnectionDelegateClassName = "NSObject";
    const kits::Ref<NSURL> url = NSURL::URLWithString(NSString::string("https://h.example/").get());
    // After the report the platform object does not answer initWithURL:udata:.
    EXPECT_THROW(KestuWWWConnectionDelegate::newDelegateWithURL(url.get(), nullptr), NSException);
    g_WWWRequestProviderClassName = "NSObject";
    EXPECT_THROW(KestuWWWConnectionDelegate::newRequestForHTTPMethod(NSString::string("GET").get(), url.get(), nullptr), NSException);
    EXPECT_EQ((std::vector<std::string>{"WWWConnection:96 You MUST subclass KestuWWWConnectionDelegate",
                  "WWWConnection:109 You MUST implement KestuWWWRequestProvider protocol"}),
        assertions.failures);

    // A subclass is a delegate of its own class.
    g_WWWConnectionDelegateClassName = "StreamWatchingDelegate";
    const kits::Ref<KestuWWWConnectionDelegate> subclassed = KestuWWWConnectionDelegate::newDelegateWithURL(url.get(), nullptr);
    ASSERT_TRUE(subclassed);
    EXPECT_EQ(StreamWatchingDelegate::staticClass(), subclassed->getClass());
    EXPECT_EQ(2u, assertions.failures.size());
}

TEST_F(WWWConnection, AStreamedUploadKeepsItsWriteEndUntilTheBodyEnds)
{
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) { connection.Reply(200, request.body); });
    g_WWWConnectionDelegateClassName = "StreamWatchingDelegate";
    const struct
    {
        size_t size;
        std::vector<std::string> streams;
    } cases[] = {
        // A full first chunk keeps the write end; the next, empty chunk closes it.
        {1024, {"open closed"}},
        {2048, {"open open", "open closed"}},
        // A short first chunk is the whole body: the write end is closed at once.
        {1000, {"none closed"}},
    };
    for (const auto& c : cases)
    {
        StreamWatchingDelegate::s_Streams.clear();
        const std::string body(c.size, 'b');
        Fetch fetch(server.Url("/up"), body, true);
        EXPECT_EQ(kWebErrorOK, fetch.request->GetError()) << c.size;
        EXPECT_EQ(c.size, fetch.request->GetUploadedBytes());
        std::lock_guard<std::mutex> lock(s_LogMutex);
        EXPECT_EQ(c.streams, StreamWatchingDelegate::s_Streams) << c.size;
    }
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ((std::vector<size_t>{1024}), requests[0].chunkSizes);
    EXPECT_EQ((std::vector<size_t>{1024, 1024}), requests[1].chunkSizes);
    EXPECT_EQ((std::vector<size_t>{1000}), requests[2].chunkSizes);
}
}
