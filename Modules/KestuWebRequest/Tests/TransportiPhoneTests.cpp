// The URL-loading transport through the shell's connection delegate and the URL-loading
// stand-in, against servers on 127.0.0.1 the tests start: bodies both ways, methods, redirects,
// HTTP errors, timeouts, aborts, unreachable and unknown hosts, the platform error table, and
// server certificates over HTTPS with and without a certificate handler. Without the managed
// runtime a redirect resolves to the empty address (the managed tests follow one).
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/URLLoading/HTTPChannel.h"
#include "Kits/Security/Security.h"
#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"
#include "Modules/KestuWebRequest/Transport/TransportiPhone.h"
#include "Modules/TLS/TLSInterface.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Testing/WholeFile.h"
#include "Runtime/Utilities/VersionNumber.h"

using namespace webtest;

// A named namespace: the suite's fixture shares the transport's name and hides it here.
namespace iphonetransporttests
{
// The shell's warning about plain http goes nowhere here (the shell's tests check it).
class QuietWebRequestTest : public WebRequestTest
{
protected:
    void SetUp() override
    {
        WebRequestTest::SetUp();
        NSLogSetCaptureHook([](const char*) {});
    }
    void TearDown() override { NSLogSetCaptureHook(nullptr); }
};
class TransportiPhone : public QuietWebRequestTest
{
};
class HTTPS : public QuietWebRequestTest
{
};

// Records the order in which the transport hands over the length and the bytes.
class OrderedHandler : public DownloadHandlerBuffer
{
public:
    size_t ReceiveData(const void* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("data " + std::to_string(length));
        return DownloadHandlerBuffer::ReceiveData(bytes, length);
    }
    void ReceiveContentLength(uint64_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (events.empty() || events.back() != "length " + std::to_string(length))
            events.push_back("length " + std::to_string(length));
        DownloadHandlerBuffer::ReceiveContentLength(length);
    }
    std::string Body() const { return std::string(reinterpret_cast<const char*>(GetData()), GetDataSize()); }

    std::mutex mutex;
    std::vector<std::string> events;
};

// One request through the URL-loading transport to its end.
struct Fetch
{
    explicit Fetch(const std::string& url, std::function<void(::KestuWebRequest&)> setUp = nullptr, bool begin = true)
    {
        request = CreateKestuWebRequest();
        request->SetUrl(url.c_str());
        handler = KESTU_NEW(OrderedHandler, MemLabelIdentifier::WebRequest);
        request->SetDownloadHandler(handler);
        if (setUp)
            setUp(*request);
        if (begin)
            Run();
    }
    void Run()
    {
        EXPECT_EQ(kWebErrorOK, request->Begin());
        EXPECT_TRUE(WaitForChain(*request));
    }
    ~Fetch()
    {
        handler->Release();
        request->Release();
    }
    std::string Body() const { return handler->Body(); }

    ::KestuWebRequest* request = nullptr;
    OrderedHandler* handler = nullptr;
};

void Upload(::KestuWebRequest& request, const std::string& body, ::KestuWebRequest::Method method = ::KestuWebRequest::kMethodPost)
{
    request.SetMethod(method);
    UploadHandlerRaw* upload = CreateUploadHandlerRaw(body.data(), body.size());
    request.SetUploadHandler(upload);
    upload->Release();
}

std::string CertificateFile(const char* name)
{
    return testfiles::ReadWholeFile(std::string(KESTU_TEST_CERTIFICATES_DIR) + "/" + name);
}

std::vector<std::string> NoAddresses(const std::string&)
{
    return {};
}

template<typename Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Accepts or refuses, and keeps the DER of the certificate it was shown.
class RecordingCertificateHandler : public CertificateHandler
{
public:
    explicit RecordingCertificateHandler(bool accept) : m_Accept(accept) {}
    int32_t ValidateCertificateChain(uint64_t list) override
    {
        TlsErrorState state = TlsErrorStateCreate();
        const TlsX509Ref certificate = TlsX509ListGetX509(list, 0, &state);
        der.resize(TlsX509ExportDer(certificate, nullptr, 0, &state));
        TlsX509ExportDer(certificate, reinterpret_cast<uint8_t*>(&der[0]), der.size(), &state);
        EXPECT_TRUE(TlsErrorStateIsOK(&state));
        EXPECT_EQ(kTlsInvalidHandle, TlsX509ListGetX509(list, 1, &state)) << "one certificate";
        ++calls;
        return m_Accept ? 1 : 0;
    }
    std::string der;
    int calls = 0;

private:
    bool m_Accept;
};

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

TEST_F(TransportiPhone, AGetGivesTheLengthThenTheBodyAndSendsTheVersionHeader)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) {
        connection.Reply(200, {{"Content-Type", "text/plain"}, {"X-Twice", "a"}, {"X-Twice", "b"}}, "hello");
    });
    Fetch fetch(server.Url("/file.txt?v=1"));
    EXPECT_EQ(kWebErrorOK, fetch.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDone, fetch.request->GetState());
    EXPECT_EQ(200u, fetch.request->GetResponseCode());
    EXPECT_EQ("hello", fetch.Body());
    EXPECT_EQ((std::vector<std::string>{"length 5", "data 5"}), fetch.handler->events);
    EXPECT_EQ(5u, fetch.handler->GetContentLength());
    EXPECT_STREQ("text/plain", fetch.handler->GetContentType().c_str());
    ASSERT_EQ(1u, fetch.request->GetResponseCount());
    const basic_string* twice = fetch.request->GetResponse(0).GetHeaders().Find("x-twice");
    ASSERT_NE(nullptr, twice);
    EXPECT_STREQ("a, b", twice->c_str());
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/file.txt?v=1", requests[0].target);
    EXPECT_EQ(GetEngineVersion(), requests[0].Field("X-Kestu-Version"));
}

TEST_F(TransportiPhone, ACustomMethodAndHeadGoAsTheyAre)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "0123456789"); });
    Fetch custom(server.Url("/c"), [](::KestuWebRequest& request) { request.SetCustomMethod("PURGE"); });
    EXPECT_EQ("0123456789", custom.Body());
    Fetch head(server.Url("/h"), [](::KestuWebRequest& request) { request.SetMethod(::KestuWebRequest::kMethodHead); });
    EXPECT_EQ(kWebErrorOK, head.request->GetError());
    EXPECT_EQ("", head.Body()) << "a HEAD answer has no body";
    EXPECT_EQ(10u, head.handler->GetContentLength());
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("PURGE", requests[0].method);
    EXPECT_EQ("HEAD", requests[1].method);
}

TEST_F(TransportiPhone, UploadsGoInOnePieceOrInChunksOf1024Bytes)
{
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) { connection.Reply(201, request.body); });
    Fetch raw(server.Url("/raw"), [](::KestuWebRequest& request) { Upload(request, "payload"); });
    EXPECT_EQ("payload", raw.Body());
    EXPECT_EQ(201u, raw.request->GetResponseCode());
    EXPECT_EQ(7u, raw.request->GetUploadedBytes());

    const std::string exact(1024, 'x');
    Fetch streamed(server.Url("/exact"), [&](::KestuWebRequest& request) {
        Upload(request, exact, ::KestuWebRequest::kMethodPut);
        request.SetChunkedUpload(true);
    });
    EXPECT_EQ(exact, streamed.Body());
    EXPECT_EQ(1024u, streamed.request->GetUploadedBytes());

    std::string longer(2500, 'y');
    longer[0] = 'a';
    longer[2499] = 'z';
    Fetch chunks(server.Url("/longer"), [&](::KestuWebRequest& request) {
        Upload(request, longer);
        request.SetChunkedUpload(true);
    });
    EXPECT_EQ(longer, chunks.Body());

    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("7", requests[0].Field("Content-Length"));
    EXPECT_EQ("application/octet-stream", requests[0].Field("Content-Type"));
    EXPECT_FALSE(requests[0].chunked);
    EXPECT_EQ("PUT", requests[1].method);
    EXPECT_TRUE(requests[1].chunked);
    EXPECT_EQ((std::vector<size_t>{1024}), requests[1].chunkSizes);
    EXPECT_EQ((std::vector<size_t>{1024, 1024, 452}), requests[2].chunkSizes);
}

TEST_F(TransportiPhone, ARedirectEndsItsSendOnceAndItsBodyIsNotDelivered)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) {
        connection.Reply(301, {{"Location", "/moved/here"}}, "redirect body");
    });
    Fetch fetch(server.Url("/old"));
    ASSERT_EQ(2u, fetch.request->GetResponseCount());
    const StatusHelper& redirect = fetch.request->GetResponse(0);
    EXPECT_EQ(301u, redirect.GetStatusCode());
    const basic_string* location = redirect.GetHeaders().Find("Location");
    ASSERT_NE(nullptr, location);
    EXPECT_EQ(server.Url("/moved/here"), location->c_str()) << "the delegate gives the absolute target";
    EXPECT_EQ("", fetch.Body());
    EXPECT_EQ(1u, fetch.request->GetRedirectCount());
    // Without the managed resolver the next address is empty, which the platform refuses.
    EXPECT_EQ(kWebErrorMalformedUrl, fetch.request->GetError());
    EXPECT_EQ(1u, server.Requests().size());
}

TEST_F(TransportiPhone, AnHttpErrorKeepsItsBody)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) { connection.Reply(404, "not here"); });
    Fetch fetch(server.Url("/missing"));
    EXPECT_EQ(kWebErrorHTTPError, fetch.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithHttpError, fetch.request->GetState());
    EXPECT_EQ(404u, fetch.request->GetResponseCode());
    EXPECT_EQ("not here", fetch.Body());
}

TEST_F(TransportiPhone, AStalledServerTimesOutOnce)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
        connection.WaitForClose();
    });
    Fetch fetch(server.Url("/slow"), [](::KestuWebRequest& request) { request.SetTimeoutMilliseconds(1000); });
    EXPECT_EQ(kWebErrorTimeout, fetch.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, fetch.request->GetState());
    EXPECT_EQ(1, fetch.request->GetRefCount());
}

TEST_F(TransportiPhone, AnAbortDuringTheTransferIsReportedOnce)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + std::string(1024, 'd'));
        connection.WaitForClose();
    });
    Fetch fetch(server.Url("/big"), nullptr, false);
    ASSERT_EQ(kWebErrorOK, fetch.request->Begin());
    ASSERT_TRUE(WaitUntil([&] { return fetch.request->GetDownloadedBytes() != 0; }));
    fetch.request->Abort();
    ASSERT_TRUE(WaitForChain(*fetch.request));
    EXPECT_EQ(kWebErrorAborted, fetch.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, fetch.request->GetState());
    // A cancellation or an end the platform reports after that changes nothing.
    void* transport = fetch.request->GetTransport();
    ::TransportiPhone::OnConnectionFailed(transport, -999);
    ::TransportiPhone::OnConnectionFinished(transport);
    EXPECT_EQ(kWebErrorAborted, fetch.request->GetError());
    EXPECT_EQ(1, fetch.request->GetRefCount());
}

TEST_F(TransportiPhone, UnreachableAndUnknownHostsFail)
{
    Fetch refused("http://127.0.0.1:" + std::to_string(loopback::ClosedPort()) + "/");
    EXPECT_EQ(kWebErrorCannotConnect, refused.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, refused.request->GetState());

    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200); });
    kits::foundation::SetResolver(&NoAddresses);
    Fetch unknown(server.Url("/"));
    kits::foundation::SetResolver(nullptr);
    EXPECT_EQ(kWebErrorHostResolve, unknown.request->GetError());
    EXPECT_EQ(0u, server.ConnectionCount());
}

TEST_F(TransportiPhone, PlatformErrorsMapToRequestErrors)
{
    const struct
    {
        int64_t platform;
        WebRequestErrorCode code;
    } cases[] = {
        {-999, kWebErrorAborted}, {-1001, kWebErrorTimeout}, {-1002, kWebErrorMalformedUrl}, {-1003, kWebErrorHostResolve},
        {-1004, kWebErrorCannotConnect}, {-1005, kWebErrorCannotConnect}, {-1007, kWebErrorRedirectLimitExceeded},
        {-1009, kWebErrorNotConnected}, {-1010, kWebErrorNoLocationHeader}, {-1015, kWebErrorContentDecoding},
        {-1016, kWebErrorContentDecoding}, {-1102, kWebErrorReadFailed}, {-1200, kWebErrorSecureConnection},
        {-1201, kWebErrorCertificateRejected}, {-1206, kWebErrorCertificateRejected}, {-3003, kWebErrorWriteFailed},
        {-72007, kWebErrorTimeout}, {122, kWebErrorStream}, {300, kWebErrorAuthenticationType}, {303, kWebErrorInvalidHeaderName},
        {305, kWebErrorMalformedUrl}, {306, kWebErrorProxyConnect}, {-1000, kWebErrorGeneric}, {-1012, kWebErrorGeneric},
        {-1207, kWebErrorGeneric}, {301, kWebErrorGeneric}, {0, kWebErrorGeneric},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, MapPlatformError(c.platform)) << c.platform;
}

TEST_F(HTTPS, AServerSignedByATrustedRootNeedsNoHandler)
{
    const TestAnchor anchor;
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "secure"); },
        CertificateFile("server.pem"), CertificateFile("server-key.pem"));
    Fetch fetch(server.Url("/"));
    EXPECT_EQ(kWebErrorOK, fetch.request->GetError());
    EXPECT_EQ("secure", fetch.Body());
}

// The server is addressed by 127.0.0.1: a certificate whose only name is that IP address (an
// iPAddress entry) is the server's, one naming another address is refused before any request.
TEST_F(HTTPS, ACertificateForTheServersAddressIsAccepted)
{
    const TestAnchor anchor;
    auto reply = [](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "by address"); };
    loopback::Server named(reply, CertificateFile("server-ip.pem"), CertificateFile("server-key.pem"));
    loopback::Server other(reply, CertificateFile("server-other-ip.pem"), CertificateFile("server-key.pem"));
    Fetch matching(named.Url("/"));
    EXPECT_EQ(kWebErrorOK, matching.request->GetError());
    EXPECT_EQ("by address", matching.Body());
    Fetch wrong(other.Url("/"));
    EXPECT_EQ(kWebErrorCertificateRejected, wrong.request->GetError());
    EXPECT_TRUE(other.Requests().empty());
}

TEST_F(HTTPS, ASelfSignedServerIsRejectedUnlessItsHandlerAccepts)
{
    loopback::Server server([](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, "trusted by hand"); },
        CertificateFile("self-signed.pem"), CertificateFile("self-signed-key.pem"));
    Fetch plain(server.Url("/"));
    EXPECT_EQ(kWebErrorCertificateRejected, plain.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, plain.request->GetState());

    const std::string der = CertificateFile("self-signed.der");
    for (const bool accept : {true, false})
    {
        RecordingCertificateHandler* handler = KESTU_NEW(RecordingCertificateHandler, MemLabelIdentifier::WebRequest, accept);
        Fetch fetch(server.Url("/"), [&](::KestuWebRequest& request) { request.SetCertificateHandler(handler); });
        EXPECT_EQ(1, handler->calls);
        EXPECT_TRUE(handler->der == der) << "the server's certificate reaches the handler";
        if (accept)
        {
            EXPECT_EQ(kWebErrorOK, fetch.request->GetError());
            EXPECT_EQ("trusted by hand", fetch.Body());
        }
        else
            EXPECT_EQ(kWebErrorGeneric, fetch.request->GetError()) << "the refused challenge is cancelled";
        handler->Release();
    }
    EXPECT_EQ(1u, server.Requests().size());
}
}
