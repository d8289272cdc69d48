// The local-file transport: which addresses are local files and their paths, reads through a
// request (several chunks, empty files, missing files), methods other than GET, and a handler
// that refuses data.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"
#include "Modules/KestuWebRequest/Transport/TransportVFS.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace webtest;

// A named namespace: the suite's fixture shares the transport's name and hides it here.
namespace transporttests
{
class TransportVFS : public WebRequestTest
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TemporaryFolder m_Folder{"kestu-web-vfs"};
};

namespace
{
// Records what the transport hands over; takes at most a given number of bytes.
class RecordingHandler : public DownloadHandlerBuffer
{
public:
    size_t ReceiveData(const void* bytes, size_t length) override
    {
        ++calls;
        return DownloadHandlerBuffer::ReceiveData(bytes, std::min(length, accept));
    }
    void ReceiveContentLength(uint64_t length) override
    {
        lengths.push_back(length);
        DownloadHandlerBuffer::ReceiveContentLength(length);
    }
    std::string Body() const { return std::string(reinterpret_cast<const char*>(GetData()), GetDataSize()); }

    size_t accept = SIZE_MAX;
    int calls = 0;
    std::vector<uint64_t> lengths;
};

struct Fetch
{
    Fetch(const std::string& url, ::KestuWebRequest::Method method = ::KestuWebRequest::kMethodGet, size_t accept = SIZE_MAX)
    {
        request = CreateKestuWebRequest();
        request->SetUrl(url.c_str());
        request->SetMethod(method);
        handler = KESTU_NEW(RecordingHandler, MemLabelIdentifier::WebRequest);
        handler->accept = accept;
        request->SetDownloadHandler(handler);
        EXPECT_EQ(kWebErrorOK, request->Begin());
        EXPECT_TRUE(WaitForChain(*request));
    }
    ~Fetch()
    {
        handler->Release();
        request->Release();
    }
    ::KestuWebRequest* request;
    RecordingHandler* handler;
};
}

TEST_F(TransportVFS, LocalFileAddressesAndTheirPaths)
{
    struct Case
    {
        const char* url;
        bool local;
        const char* path;
    };
    const Case cases[] = {
        {"file:///var/x.txt", true, "/var/x.txt"},
        {"FILE://localhost/var/x.txt", true, "/var/x.txt"},
        {"file://127.0.0.1/var/x.txt", true, "/var/x.txt"},
        {"File://LocalHost/var/x.txt", true, "/var/x.txt"},
        {"file:///", true, "/"},
        {"file:////x", false, "//x"},
        {"file://host/x", false, "host/x"},
        {"file://", false, ""},
        {"http://localhost/x", false, "http://localhost/x"},
        {"/var/x.txt", false, "/var/x.txt"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.local, IsLocalFileUrl(c.url)) << c.url;
        EXPECT_STREQ(c.path, LocalPathFromUrl(c.url).c_str()) << c.url;
    }
}

TEST_F(TransportVFS, EveryLocalFormReadsTheFileInChunks)
{
    std::string bytes(::TransportVFS::kReadChunkSize * 2 + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    const std::string path = Write("x.bin", bytes);
    for (const std::string& prefix : {std::string("file://"), std::string("FILE://localhost"), std::string("file://127.0.0.1")})
    {
        Fetch fetch(prefix + path);
        EXPECT_EQ(kWebErrorOK, fetch.request->GetError()) << prefix;
        EXPECT_EQ(::KestuWebRequest::kStateDone, fetch.request->GetState());
        EXPECT_EQ(200u, fetch.request->GetResponseCode());
        EXPECT_EQ(std::vector<uint64_t>{bytes.size()}, fetch.handler->lengths);
        EXPECT_EQ(3, fetch.handler->calls);
        EXPECT_TRUE(fetch.handler->Body() == bytes) << prefix;
        EXPECT_TRUE(fetch.handler->IsDone());
    }
}

TEST_F(TransportVFS, AnEmptyFileSucceedsWithoutData)
{
    Fetch fetch("file://" + Write("empty", ""));
    EXPECT_EQ(kWebErrorOK, fetch.request->GetError());
    EXPECT_EQ(200u, fetch.request->GetResponseCode());
    EXPECT_EQ(std::vector<uint64_t>{0}, fetch.handler->lengths);
    EXPECT_EQ(0, fetch.handler->calls);
    EXPECT_EQ(::KestuWebRequest::kStateDone, fetch.request->GetState());
}

TEST_F(TransportVFS, AMissingFileAnswers404)
{
    Fetch fetch("file://" + (m_Folder / "absent"));
    EXPECT_EQ(kWebErrorHTTPError, fetch.request->GetError());
    EXPECT_EQ(404u, fetch.request->GetResponseCode());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithHttpError, fetch.request->GetState());
    EXPECT_TRUE(fetch.handler->lengths.empty());
}

TEST_F(TransportVFS, OnlyGetReadsLocalFiles)
{
    const std::string url = "file://" + Write("x.txt", "text");
    for (::KestuWebRequest::Method method : {::KestuWebRequest::kMethodHead, ::KestuWebRequest::kMethodPost, ::KestuWebRequest::kMethodPut})
    {
        Fetch fetch(url, method);
        EXPECT_EQ(kWebErrorMethodNotSupportedLocal, fetch.request->GetError()) << method;
        EXPECT_EQ(0u, fetch.request->GetResponseCode());
        EXPECT_EQ(0, fetch.handler->calls);
    }
}

TEST_F(TransportVFS, OtherHostsGoToTheUrlLoadingTransport)
{
    for (const char* url : {"file:////x", "file://host/x"})
    {
        Fetch fetch(url);
        EXPECT_EQ(kWebErrorMalformedUrl, fetch.request->GetError()) << url;
        EXPECT_EQ(nullptr, dynamic_cast<::TransportVFS*>(fetch.request->GetTransport())) << url;
    }
}

TEST_F(TransportVFS, AHandlerThatRefusesDataAbortsTheTransfer)
{
    // Refusing a middle chunk or the last one both end the transfer as aborted.
    const std::string big = "file://" + Write("big", std::string(::TransportVFS::kReadChunkSize * 3, 'b'));
    const std::string small = "file://" + Write("small", "abc");
    for (const std::string& url : {big, small})
    {
        Fetch fetch(url, ::KestuWebRequest::kMethodGet, 2);
        EXPECT_EQ(kWebErrorAborted, fetch.request->GetError()) << url;
        EXPECT_EQ(1, fetch.handler->calls);
        EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, fetch.request->GetState());
    }
}
} // namespace transporttests
