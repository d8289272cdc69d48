// Test support of the web request suites: a transport that answers from a script and records
// every send, a request that uses it, and the wait for a request's chain (which runs the main
// thread's queued callbacks meanwhile, as the player loop would).
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Modules/KestuWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace webtest
{
typedef std::vector<std::pair<std::string, std::string>> Headers;

struct ScriptedResponse
{
    uint64_t status = 200;
    Headers headers;
    std::string body;
    // What Send answers (synchronous) or reports (asynchronous).
    WebRequestErrorCode error = kWebErrorOK;
};

struct SentRequest
{
    std::string url;
    int32_t method = 0;
    bool withUpload = false;
    std::string body;
    Headers headers;
};

// The answers of one request's transport, one per send (the last repeats), and what it saw.
struct TransportScript
{
    std::vector<ScriptedResponse> responses;
    bool asynchronous = false;
    // Asynchronous: the send reports nothing until it is aborted, then the abort's code.
    bool untilAborted = false;

    std::vector<SentRequest> Sent()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }

    std::mutex mutex;
    std::vector<SentRequest> sent;
    std::atomic<int> aborts{0};
    std::atomic<int> cancels{0};
    std::atomic<int> cleanups{0};
};

class ScriptedTransport : public KestuWebRequestTransport
{
public:
    explicit ScriptedTransport(TransportScript& script) : m_Script(script) {}

    void Abort(WebRequestErrorCode code) override
    {
        ++m_Script.aborts;
        m_Error.store(code);
        if (m_Report.request != nullptr && m_Script.untilAborted)
        {
            m_Report.code = code;
            GetBackgroundJobQueue().ScheduleJob(&ReportJob, &m_Report, JobGroupHandle(), 0);
        }
    }
    void Cleanup() override { ++m_Script.cleanups; }
    void Cancel() override { ++m_Script.cancels; }
    WebRequestErrorCode GetError() const override { return m_Error.load(); }
    WebRequestErrorCode GetFinalError() const override { return kWebErrorOK; }
    uint64_t GetResponseCode() const override { return m_ResponseCode.load(); }
    bool IsSynchronous() const override { return !m_Script.asynchronous; }

    WebRequestErrorCode Send(const TransportRequestInfo& info) override
    {
        SentRequest sent;
        sent.url = info.url.c_str();
        sent.method = info.methodKind;
        sent.withUpload = info.uploadHandler != nullptr;
        if (info.uploadHandler != nullptr)
        {
            char buffer[256];
            uint64_t count = 0;
            while ((count = info.uploadHandler->Read(buffer, 1, sizeof(buffer))) != 0 && count != UploadHandler::kNoData)
                sent.body.append(buffer, size_t(count));
        }
        for (size_t i = 0; i < info.headers->size(); ++i)
            sent.headers.emplace_back((*info.headers)[i].name.c_str(), (*info.headers)[i].value.c_str());
        const ScriptedResponse& response = m_Script.responses[std::min(m_Sends++, m_Script.responses.size() - 1)];
        m_Report = Report{info.request, response.error};
        {
            // A test that saw the send may abort it.
            std::lock_guard<std::mutex> lock(m_Script.mutex);
            m_Script.sent.push_back(sent);
        }
        m_ResponseCode.store(response.status);
        for (const auto& header : response.headers)
            info.status->GetHeaders().HeaderListSet(header.first.c_str(), header.second.c_str(), false);
        if (DownloadHandler* handler = info.downloadHandler)
        {
            handler->SetHeadersReceived();
            handler->OnResponseHeaders(info.status->GetHeaders());
            if (!response.body.empty())
                handler->ReceiveData(response.body.data(), response.body.size());
        }
        if (!m_Script.asynchronous)
            return response.error;
        // Reported from another thread, possibly before the response step has suspended the
        // chain: the report waits for the step lock.
        if (!m_Script.untilAborted)
            GetBackgroundJobQueue().ScheduleJob(&ReportJob, &m_Report, JobGroupHandle(), 0);
        return kWebErrorOK;
    }

private:
    struct Report
    {
        KestuWebRequest* request;
        WebRequestErrorCode code;
    };
    static void ReportJob(void* data)
    {
        const Report report = *static_cast<Report*>(data);
        report.request->OnTransportDone(report.code);
    }

    TransportScript& m_Script;
    std::atomic<WebRequestErrorCode> m_Error{kWebErrorOK};
    std::atomic<uint64_t> m_ResponseCode{0};
    Report m_Report{};
    size_t m_Sends = 0;
};

class ScriptedRequest : public KestuWebRequest
{
public:
    explicit ScriptedRequest(TransportScript& script) : m_Script(script) {}
    KestuWebRequestTransport* CreateTransport() override { return KESTU_NEW(ScriptedTransport, MemLabelIdentifier::WebRequest, m_Script); }

private:
    TransportScript& m_Script;
};

inline ScriptedRequest* NewScriptedRequest(TransportScript& script, const char* url = "http://h.example/a")
{
    ScriptedRequest* request = KESTU_NEW(ScriptedRequest, MemLabelIdentifier::WebRequest, script);
    request->SetUrl(url);
    return request;
}

// Until the request is done and its chain has let go of it (only the caller's reference left).
inline bool WaitForChain(KestuWebRequest& request)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        if (request.IsDone() && request.GetRefCount() == 1)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// One request through a script to its end: a buffer download handler, and for a body a raw
// upload handler.
struct ScriptedRun
{
    ScriptedRun(std::vector<ScriptedResponse> responses, const char* url, const char* body = nullptr,
        KestuWebRequest::Method method = KestuWebRequest::kMethodGet, int32_t limit = KestuWebRequest::kDefaultRedirectLimit)
    {
        script.responses = std::move(responses);
        request = NewScriptedRequest(script, url);
        request->SetMethod(method);
        EXPECT_EQ(kWebErrorOK, request->SetRedirectLimit(limit));
        if (body != nullptr)
        {
            UploadHandlerRaw* upload = CreateUploadHandlerRaw(body, std::strlen(body));
            request->SetUploadHandler(upload);
            upload->Release();
        }
        DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
        request->SetDownloadHandler(download);
        download->Release();
        EXPECT_EQ(kWebErrorOK, request->Begin());
        EXPECT_TRUE(WaitForChain(*request));
        sent = script.Sent();
    }
    ~ScriptedRun() { request->Release(); }

    TransportScript script;
    ScriptedRequest* request = nullptr;
    std::vector<SentRequest> sent;
};

inline std::string HeaderValue(const Headers& headers, const std::string& name)
{
    for (const auto& header : headers)
        if (header.first == name)
            return header.second;
    return "<none>";
}

// The job system running and the web request system initialised, as after the module's load.
class WebRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsJobQueueCreated())
            InitializeJobSystem();
        KestuWebRequestManager::Get()->Initialize();
    }
};
} // namespace webtest
