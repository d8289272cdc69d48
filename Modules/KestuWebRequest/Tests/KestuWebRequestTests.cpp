// The request's step chain against a scripted transport: starting twice, aborting first,
// redirects and their methods, bodies and limits, header rules, HTTP errors and the
// asynchronous report of a transport. Without the managed runtime a redirect resolves to the
// empty address (the transport here ignores addresses; the managed tests check them).
#include <gtest/gtest.h>
#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/VersionNumber.h"

using namespace webtest;

// A named namespace: the suite's fixture shares the request class's name and hides it here.
namespace requesttests
{
class KestuWebRequest : public WebRequestTest
{
};

namespace
{
ScriptedResponse Redirect(uint64_t status, const char* location = "/next")
{
    ScriptedResponse response;
    response.status = status;
    if (location != nullptr)
        response.headers.emplace_back("Location", location);
    return response;
}

ScriptedResponse Final(uint64_t status = 200, const char* body = "")
{
    ScriptedResponse response;
    response.status = status;
    response.body = body;
    return response;
}

// A POST of "body" through the script.
struct PostRun : ScriptedRun
{
    explicit PostRun(std::vector<ScriptedResponse> responses, int32_t limit = ::KestuWebRequest::kDefaultRedirectLimit)
        : ScriptedRun(std::move(responses), "http://h.example/a", "body", ::KestuWebRequest::kMethodPost, limit)
    {
    }
};

class CountingAbortHandler : public DownloadHandlerBuffer
{
public:
    void OnAbort() override
    {
        ++aborts;
        DownloadHandlerBuffer::OnAbort();
    }
    int aborts = 0;
};

// A completion operation as the scripting layer would attach one.
class RecordingOperation : public AsyncOperation
{
public:
    RecordingOperation() : AsyncOperation(MemLabelIdentifier::WebRequest) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    void InvokeCompletionEvent() override { onMainThread = Thread::CurrentThreadIsMainThread() ? 1 : 0; }
    std::atomic<int> onMainThread{-1};
};
}

TEST_F(KestuWebRequest, BeginTwiceRefusesTheSecondAndChangesNothing)
{
    TransportScript script;
    script.responses = {Final()};
    ScriptedRequest* request = NewScriptedRequest(script);
    ASSERT_EQ(kWebErrorOK, request->Begin());
    EXPECT_EQ(kWebErrorAlreadySent, request->Begin());
    ASSERT_TRUE(WaitForChain(*request));
    EXPECT_EQ(kWebErrorAlreadySent, request->Begin());
    EXPECT_EQ(1u, script.Sent().size());
    EXPECT_EQ(::KestuWebRequest::kStateDone, request->GetState());
    EXPECT_EQ(kWebErrorOK, request->GetError());
    request->Release();
}

TEST_F(KestuWebRequest, AbortBeforeBeginEndsWithoutATransport)
{
    TransportScript script;
    script.responses = {Final()};
    ScriptedRequest* request = NewScriptedRequest(script);
    CountingAbortHandler* handler = KESTU_NEW(CountingAbortHandler, MemLabelIdentifier::WebRequest);
    request->SetDownloadHandler(handler);
    request->Abort();
    request->Abort();
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    EXPECT_EQ(1, handler->aborts);
    EXPECT_EQ(::KestuWebRequest::kStateCreated, request->GetState());

    EXPECT_EQ(kWebErrorAborted, request->Begin());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, request->GetState());
    EXPECT_EQ(nullptr, request->GetTransport());
    EXPECT_TRUE(script.Sent().empty());
    handler->Release();
    request->Release();
}

TEST_F(KestuWebRequest, RedirectsChooseMethodAndBodyByStatus)
{
    struct Case
    {
        uint64_t status;
        int32_t method;
        bool withBody;
    };
    const Case cases[] = {
        {302, ::KestuWebRequest::kMethodGet, false}, {303, ::KestuWebRequest::kMethodGet, false},
        {307, ::KestuWebRequest::kMethodPost, true}, {301, ::KestuWebRequest::kMethodPost, false},
        {308, ::KestuWebRequest::kMethodPost, false},
    };
    for (const Case& c : cases)
    {
        PostRun run({Redirect(c.status), Final(200, "done")});
        ASSERT_EQ(2u, run.sent.size()) << c.status;
        EXPECT_EQ(::KestuWebRequest::kMethodPost, run.sent[0].method);
        EXPECT_EQ("body", run.sent[0].body);
        EXPECT_EQ(c.method, run.sent[1].method) << c.status;
        EXPECT_EQ(c.withBody, run.sent[1].withUpload) << c.status;
        EXPECT_EQ(c.withBody ? "body" : "", run.sent[1].body) << c.status;
        EXPECT_EQ(::KestuWebRequest::kStateDone, run.request->GetState()) << c.status;
        EXPECT_EQ(1u, run.request->GetRedirectCount());
        EXPECT_EQ(2u, run.request->GetResponseCount());
        EXPECT_EQ(200u, run.request->GetResponseCode());
    }
}

TEST_F(KestuWebRequest, RedirectWithoutLocation)
{
    // A 300 without "Location" is the final answer; a 301 without it is an error.
    PostRun multiple({Redirect(300, nullptr), Final()});
    EXPECT_EQ(1u, multiple.sent.size());
    EXPECT_EQ(kWebErrorOK, multiple.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDone, multiple.request->GetState());
    EXPECT_EQ(300u, multiple.request->GetResponseCode());

    PostRun moved({Redirect(301, nullptr), Final()});
    EXPECT_EQ(1u, moved.sent.size());
    EXPECT_EQ(kWebErrorNoLocationHeader, moved.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, moved.request->GetState());
}

TEST_F(KestuWebRequest, RedirectLimits)
{
    std::vector<ScriptedResponse> forty(40, Redirect(301));
    forty.push_back(Final());

    PostRun none({Redirect(302), Final()}, 0);
    EXPECT_EQ(kWebErrorRedirectLimitExceeded, none.request->GetError());
    EXPECT_EQ(1u, none.sent.size());

    // The default allows 32 redirects; the 33rd ends the chain.
    PostRun standard(forty);
    EXPECT_EQ(kWebErrorRedirectLimitExceeded, standard.request->GetError());
    EXPECT_EQ(33u, standard.sent.size());

    PostRun unlimited(forty, -5);
    EXPECT_EQ(-1, unlimited.request->GetRedirectLimit());
    EXPECT_EQ(kWebErrorOK, unlimited.request->GetError());
    EXPECT_EQ(41u, unlimited.sent.size());
    EXPECT_EQ(40u, unlimited.request->GetRedirectCount());

    TransportScript script;
    ScriptedRequest* request = NewScriptedRequest(script);
    EXPECT_EQ(kWebErrorInvalidRedirectLimit, request->SetRedirectLimit(129));
    EXPECT_EQ(kWebErrorOK, request->SetRedirectLimit(128));
    EXPECT_EQ(128, request->GetRedirectLimit());
    request->Release();
}

TEST_F(KestuWebRequest, RequestHeaderRules)
{
    struct Case
    {
        const char* name;
        const char* value;
        WebRequestErrorCode expected;
    };
    const Case cases[] = {
        {"content-length", "4", kWebErrorOK},
        {"Content-Length", "4", kWebErrorForbiddenHeader},
        {"Proxy-Foo", "x", kWebErrorForbiddenHeader},
        {"proxy-x", "x", kWebErrorForbiddenHeader},
        {"SEC-Fetch", "x", kWebErrorForbiddenHeader},
        {"X-Kestu-Version", "1", kWebErrorForbiddenHeader},
        {"Via", "x", kWebErrorForbiddenHeader},
        {"", "x", kWebErrorInvalidHeaderName},
        {"Bad Name", "x", kWebErrorInvalidHeaderName},
        {"Bad:Name", "x", kWebErrorInvalidHeaderName},
        {"X-Name\x7f", "x", kWebErrorInvalidHeaderName},
        {"X-A", "caf\xc3\xa9", kWebErrorInvalidHeaderValue},
        {"X-A", "a\tb", kWebErrorInvalidHeaderValue},
        {"X-A", "a (b", kWebErrorInvalidHeaderValue},
        {"X-A", "a ) b", kWebErrorInvalidHeaderValue},
        {"X-A", "a\r\nb", kWebErrorInvalidHeaderValue},
        {"X-A", "a\r\n b", kWebErrorOK},
        {"X-A", "\"a \\\" (b\"", kWebErrorOK},
        {"X-A", "\"a\\\nb\"", kWebErrorInvalidHeaderValue},
        {"X-A", "\"open", kWebErrorInvalidHeaderValue},
        {"X-A", "a\\b", kWebErrorInvalidHeaderValue},
        {"X-A", "", kWebErrorOK},
        {"X-A", "a (comment (nested)) b", kWebErrorOK},
        {"accept-encoding", "a (comment) b", kWebErrorInvalidHeaderValue},
        {"Accept-Language", "a (comment) b", kWebErrorInvalidHeaderValue},
        {"From", "a (comment) b", kWebErrorInvalidHeaderValue},
    };
    TransportScript script;
    ScriptedRequest* request = NewScriptedRequest(script);
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, request->SetRequestHeader(c.name, c.value, true)) << c.name << ": " << c.value;

    // A set name appends to the value unless replaced; names match in any case.
    EXPECT_EQ(kWebErrorOK, request->SetRequestHeader("X-List", "a", false));
    EXPECT_EQ(kWebErrorOK, request->SetRequestHeader("x-list", "b", false));
    EXPECT_EQ("a,b", std::string(request->GetRequestHeaders().Find("X-LIST")->c_str()));
    EXPECT_EQ(kWebErrorOK, request->SetRequestHeader("X-List", "c", true));
    EXPECT_EQ("c", std::string(request->GetRequestHeaders().Find("X-List")->c_str()));
    request->Release();
}

TEST_F(KestuWebRequest, SendSetsTheEngineHeaders)
{
    struct Case
    {
        bool upload;
        const char* uploadType;
        const char* ownType;
        const char* expected;
    };
    const Case cases[] = {
        {true, nullptr, nullptr, "application/octet-stream"},
        {true, "application/json", nullptr, "application/json"},
        {true, "application/json", "text/plain", "text/plain"},
        {false, nullptr, nullptr, "<none>"},
    };
    for (const Case& c : cases)
    {
        TransportScript script;
        script.responses = {Final()};
        ScriptedRequest* request = NewScriptedRequest(script);
        if (c.upload)
        {
            UploadHandlerRaw* upload = CreateUploadHandlerRaw("{}", 2);
            if (c.uploadType != nullptr)
                upload->SetContentType(c.uploadType);
            request->SetUploadHandler(upload);
            upload->Release();
        }
        if (c.ownType != nullptr)
            request->SetRequestHeader("Content-Type", c.ownType, true);
        ASSERT_EQ(kWebErrorOK, request->Begin());
        ASSERT_TRUE(WaitForChain(*request));
        const std::vector<SentRequest> sent = script.Sent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.expected, HeaderValue(sent[0].headers, "Content-Type"));
        EXPECT_EQ(GetEngineVersion(), HeaderValue(sent[0].headers, "X-Kestu-Version"));
        request->Release();
    }
}

TEST_F(KestuWebRequest, ResponseHeadersRepeatedJoinWithACommaAlone)
{
    ScriptedResponse response = Final();
    response.headers = {{"X-Seen", "v1"}, {"x-seen", "v2"}};
    TransportScript script;
    script.responses = {response};
    ScriptedRequest* request = NewScriptedRequest(script);
    ASSERT_EQ(kWebErrorOK, request->Begin());
    ASSERT_TRUE(WaitForChain(*request));
    ASSERT_EQ(1u, request->GetResponseCount());
    const HeaderHelper& headers = request->GetResponse(0).GetHeaders();
    ASSERT_EQ(1u, headers.size());
    EXPECT_EQ("v1,v2", std::string(headers.Find("X-SEEN")->c_str()));
    request->Release();
}

TEST_F(KestuWebRequest, HttpErrorStillDeliversTheBody)
{
    // The transports report a status of 400 or more as error 10.
    for (const bool asynchronous : {false, true})
    {
        ScriptedResponse missing = Final(404, "not here");
        missing.error = kWebErrorHTTPError;
        TransportScript script;
        script.responses = {missing};
        script.asynchronous = asynchronous;
        ScriptedRequest* request = NewScriptedRequest(script);
        DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
        request->SetDownloadHandler(download);
        ASSERT_EQ(kWebErrorOK, request->Begin());
        ASSERT_TRUE(WaitForChain(*request));
        EXPECT_EQ(kWebErrorHTTPError, request->GetError());
        EXPECT_EQ(::KestuWebRequest::kStateDoneWithHttpError, request->GetState());
        EXPECT_EQ(404u, request->GetResponseCode());
        EXPECT_EQ("not here", std::string(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize()));
        // An error tells the handler it was aborted instead of completing it.
        EXPECT_FALSE(download->IsDone());
        EXPECT_TRUE(download->IsAborted());
        EXPECT_EQ(1.0f, request->GetDownloadProgress());
        download->Release();
        request->Release();
    }
}

TEST_F(KestuWebRequest, AsynchronousTransportResumesTheChainThroughRedirects)
{
    for (const bool asynchronous : {false, true})
    {
        TransportScript script;
        script.asynchronous = asynchronous;
        script.responses = {Redirect(302), Redirect(307), Final(200, "payload")};
        ScriptedRequest* request = NewScriptedRequest(script);
        DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
        request->SetDownloadHandler(download);
        ASSERT_EQ(kWebErrorOK, request->Begin());
        request->Release(); // the chain keeps it alive
        download->AddRef();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!download->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ("payload", std::string(reinterpret_cast<const char*>(download->GetData()), download->GetDataSize()));
        EXPECT_EQ(3u, script.Sent().size());
        // The request goes once the chain ends: only the test's reference is left.
        while (download->GetRefCount() > 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(2, download->GetRefCount());
        download->Release();
        download->Release();
    }
}

TEST_F(KestuWebRequest, TheRequestHoldsItsHandlersAndCompletionOperation)
{
    TransportScript script;
    script.responses = {Final()};
    ScriptedRequest* request = NewScriptedRequest(script);
    RecordingOperation* operation = KESTU_NEW(RecordingOperation, MemLabelIdentifier::WebRequest);
    request->SetCompletionOperation(operation);
    DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
    EXPECT_EQ(kWebErrorOK, request->SetDownloadHandler(download));
    EXPECT_EQ(kWebErrorOK, request->SetDownloadHandler(download));
    EXPECT_EQ(2, download->GetRefCount());
    ASSERT_EQ(kWebErrorOK, request->Begin());
    EXPECT_EQ(kWebErrorHandlerChangeRefused, request->SetDownloadHandler(nullptr));
    EXPECT_EQ(kWebErrorHandlerChangeRefused, request->SetUploadHandler(nullptr));
    ASSERT_TRUE(WaitForChain(*request));
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(1, operation->onMainThread.load());
    EXPECT_TRUE(download->IsDone());
    request->Release();
    EXPECT_EQ(1, download->GetRefCount());
    download->Release();
    operation->Release();
}

TEST_F(KestuWebRequest, AddressesThePlatformCannotLoadFailAsUnsupported)
{
    // Not a local file: the platform's URL loading, which carries no ftp.
    ::KestuWebRequest* request = CreateKestuWebRequest();
    ASSERT_NE(nullptr, request);
    request->SetUrl("ftp://127.0.0.1/x");
    ASSERT_EQ(kWebErrorOK, request->Begin());
    ASSERT_TRUE(WaitForChain(*request));
    EXPECT_EQ(kWebErrorMalformedUrl, request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, request->GetState());
    EXPECT_EQ(0u, request->GetResponseCode());
    request->Release();
}
} // namespace requesttests
