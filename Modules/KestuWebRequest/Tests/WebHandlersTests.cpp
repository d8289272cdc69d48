// Download and upload handlers: progress with and without an announced length, the bounded
// reservation for a length the response claims, the response headers they take, the raw
// upload's reads, and the references a request holds.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/KestuWebRequest/Public/HeaderHelper.h"
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"

using namespace webtest;

namespace
{
class WebHandlers : public WebRequestTest
{
};

void Receive(DownloadHandler& handler, size_t count)
{
    std::vector<uint8_t> bytes(count, 0x5A);
    EXPECT_EQ(count, handler.ReceiveData(bytes.data(), bytes.size()));
}
}

TEST_F(WebHandlers, WithoutALengthProgressStaysZeroUntilDone)
{
    DownloadHandlerBuffer* handler = CreateDownloadHandlerBuffer();
    EXPECT_EQ(0.0f, handler->GetProgress());
    Receive(*handler, 700);
    EXPECT_EQ(0.0f, handler->GetProgress());
    EXPECT_EQ(700u, handler->GetReceivedBytes());
    handler->CompleteContent();
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(1.0f, handler->GetProgress());
    handler->Release();
}

TEST_F(WebHandlers, AnnouncedLengthReservesItAndProgressStopsAtOne)
{
    DownloadHandlerBuffer* handler = CreateDownloadHandlerBuffer();
    handler->ReceiveContentLength(1000);
    EXPECT_EQ(1000u, handler->GetDataCapacity());
    Receive(*handler, 250);
    EXPECT_FLOAT_EQ(0.25f, handler->GetProgress());
    Receive(*handler, 1250);
    EXPECT_EQ(1500u, handler->GetDataSize());
    EXPECT_EQ(1.0f, handler->GetProgress());
    EXPECT_FALSE(handler->IsDone());
    handler->Release();
}

TEST_F(WebHandlers, AHugeAnnouncedLengthReservesAtMostSixteenMebibytes)
{
    // The length is the response's claim; memory is taken as the body really arrives.
    DownloadHandlerBuffer* handler = CreateDownloadHandlerBuffer();
    handler->ReceiveContentLength(1000000000000ull);
    EXPECT_EQ(size_t(DownloadHandlerBuffer::kMaxReservedBytes), handler->GetDataCapacity());
    Receive(*handler, 1000);
    EXPECT_FLOAT_EQ(1e-9f, handler->GetProgress());
    handler->Release();
}

TEST_F(WebHandlers, ResponseHeadersGiveTypeAndLength)
{
    struct Case
    {
        const char* length;
        bool known;
        uint64_t parsed;
    };
    const Case cases[] = {{"1000", true, 1000}, {"  +42x", true, 42}, {"-5", true, 0}, {"", true, 0}, {nullptr, false, 0}};
    for (const Case& c : cases)
    {
        HeaderHelper headers;
        headers.HeaderListSet("content-type", "text/plain", true);
        if (c.length != nullptr)
            headers.HeaderListSet("Content-Length", c.length, true);
        DownloadHandlerBuffer* handler = CreateDownloadHandlerBuffer();
        handler->OnResponseHeaders(headers);
        EXPECT_STREQ("text/plain", handler->GetContentType().c_str());
        EXPECT_EQ(c.known, handler->IsContentLengthKnown()) << (c.length ? c.length : "(none)");
        EXPECT_EQ(c.parsed, handler->GetContentLength()) << (c.length ? c.length : "(none)");
        handler->Release();
    }
}

TEST_F(WebHandlers, RawUploadWithoutData)
{
    UploadHandlerRaw* handler = CreateUploadHandlerRaw(nullptr, 0);
    char buffer[4];
    EXPECT_EQ(0u, handler->GetRemaining());
    EXPECT_EQ(1.0f, handler->GetProgress());
    EXPECT_EQ(0xFFFFFFFFull, handler->Read(buffer, 1, sizeof(buffer)));
    EXPECT_EQ(nullptr, handler->GetData());
    uint64_t length = 10;
    EXPECT_EQ(nullptr, handler->GetNextChunk(length));
    EXPECT_EQ(0u, length);
    handler->Release();
}

TEST_F(WebHandlers, RawUploadReadsItsOwnCopy)
{
    char source[] = "abcdefghij";
    UploadHandlerRaw* handler = CreateUploadHandlerRaw(source, 10);
    source[0] = 'X';
    char buffer[16] = {};
    EXPECT_EQ(6u, handler->Read(buffer, 2, 3));
    EXPECT_EQ(0, std::memcmp(buffer, "abcdef", 6));
    EXPECT_EQ(4u, handler->GetRemaining());
    EXPECT_FLOAT_EQ(0.6f, handler->GetProgress());
    uint64_t length = 100;
    const uint8_t* chunk = handler->GetNextChunk(length);
    ASSERT_EQ(4u, length);
    EXPECT_EQ(0, std::memcmp(chunk, "ghij", 4));
    handler->Advance(4);
    EXPECT_EQ(0u, handler->Read(buffer, 1, 16));
    // An element count that overflows only bounds the copy.
    handler->Rewind();
    EXPECT_EQ(10u, handler->Read(buffer, SIZE_MAX, 2));
    handler->Advance(5);
    EXPECT_EQ(0u, handler->GetRemaining());
    EXPECT_EQ(15u, handler->GetPosition());
    handler->Release();
}

TEST_F(WebHandlers, ARequestKeepsTheHandlersItWasGiven)
{
    TransportScript script;
    ScriptedRequest* request = NewScriptedRequest(script);
    DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
    UploadHandlerRaw* upload = CreateUploadHandlerRaw("x", 1);
    ASSERT_EQ(kWebErrorOK, request->SetDownloadHandler(download));
    ASSERT_EQ(kWebErrorOK, request->SetUploadHandler(upload));
    download->AddRef();
    upload->AddRef();
    // The creator lets go at once; the request's references remain.
    download->Release();
    upload->Release();
    EXPECT_EQ(2, download->GetRefCount());
    EXPECT_EQ(2, upload->GetRefCount());
    // Replacing a handler gives its reference back.
    ASSERT_EQ(kWebErrorOK, request->SetUploadHandler(nullptr));
    EXPECT_EQ(1, upload->GetRefCount());
    request->Release();
    EXPECT_EQ(1, download->GetRefCount());
    download->Release();
    upload->Release();
}
