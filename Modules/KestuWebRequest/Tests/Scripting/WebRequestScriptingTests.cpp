// The web request module's paths into the managed runtime, against the real module assembly in
// the managed test host: redirects resolved by WebRequestUtils.RedirectTo (on a background job
// attached to the domain), its exception, a redirect to a local file, and the certificate
// handler's release and validation.
#include <gtest/gtest.h>
#include "Modules/KestuWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/LoopbackHttpServer.h"

using namespace webtest;

namespace
{
constexpr const char* kModuleAssembly = "KestuEngine.KestuWebRequestModule.dll";

// A 302 to the location, then the final answer of the second send.
struct RedirectRun : ScriptedRun
{
    RedirectRun(const char* url, const char* location, WebRequestErrorCode secondSend = kWebErrorOK)
        : ScriptedRun(Responses(location, secondSend), url)
    {
    }
    static std::vector<ScriptedResponse> Responses(const char* location, WebRequestErrorCode secondSend)
    {
        ScriptedResponse redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", location}};
        ScriptedResponse final;
        final.error = secondSend;
        return {redirect, final};
    }
};

class CountingCertificateHandler : public CertificateHandler
{
public:
    int32_t ValidateCertificateChain(uint64_t) override { return 1; }
};

ScriptingObjectPtr NewManagedCertificateHandler(CertificateHandler* native)
{
    ScriptingClassPtr klass = FindScriptingClass(kModuleAssembly, "KestuEngine.Networking", "CertificateHandler");
    EXPECT_NE(nullptr, klass);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr handler = ScriptingObjectNewAndConstruct(klass, &exception);
    EXPECT_EQ(nullptr, exception);
    ScriptingObjectSetCachedPtr(handler, native);
    return handler;
}

// The exception a method of the object raised, as "Class:parameter"; "none" when it returned.
std::string CallRaising(ScriptingObjectPtr object, const char* method)
{
    ScriptingInvocation invocation(object, method);
    invocation.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
        return "none";
    ScriptingObjectPtr raised = reinterpret_cast<ScriptingObjectPtr>(exception);
    ScriptingInvocation parameter(raised, "get_ParamName");
    ScriptingExceptionPtr inner = nullptr;
    return std::string(ScriptingClassGetName(ScriptingObjectGetClass(raised))) + ":" +
           ScriptingStringToUTF8(parameter.InvokeReturningString(&inner)).c_str();
}
}

TEST(KestuWebRequestManaged, TheManagedRedirectResolvesTheNextAddress)
{
    ASSERT_NE(nullptr, ScriptingGetDomain());
    RedirectRun run("http://h.example/a/c", "../b");
    EXPECT_EQ(kWebErrorOK, run.request->GetError());
    ASSERT_EQ(2u, run.sent.size());
    EXPECT_EQ("http://h.example/b", run.sent[1].url);
    EXPECT_EQ("http://h.example/b", std::string(run.request->GetUrl().c_str()));
}

TEST(KestuWebRequestManaged, RedirectToResolvesRelativeAndAbsoluteTargets)
{
    struct Case
    {
        const char* base;
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h.example/x/y", "/z", "http://h.example/z"},
        {"http://h.example/a/c", "../b", "http://h.example/b"},
        {"https://h.example:8443/a/c?q=1", "d?e=2", "https://h.example:8443/a/d?e=2"},
        {"http://h.example/x", "https://other.example/p?q=1", "https://other.example/p?q=1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, ResolveRedirectLocation(c.base, c.target).c_str()) << c.base << " + " << c.target;
}

TEST(KestuWebRequestManaged, AnExceptionInRedirectToIsLoggedAndTheEmptyAddressFails)
{
    LogCollector log(LogCollector::kQuietConsole);
    // The transport fails an empty address as unsupported, as the URL-loading one does.
    RedirectRun run("http://h.example/a", "", kWebErrorMalformedUrl);
    ASSERT_EQ(2u, run.sent.size());
    EXPECT_EQ("", run.sent[1].url);
    EXPECT_EQ(kWebErrorMalformedUrl, run.request->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, run.request->GetState());
    const std::vector<LogCollector::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(0u, entries[0].message.find("KestuWebRequest redirect failed: ")) << entries[0].message;
    EXPECT_EQ(LogTypeException, entries[0].type);
    EXPECT_NE(std::string::npos, entries[0].message.find("IndexOutOfRange")) << entries[0].message;
}

TEST(KestuWebRequestManaged, ARedirectToALocalFileIsRefused)
{
    LogCollector log(LogCollector::kQuietConsole);
    RedirectRun run("http://h.example/a", "file:///etc/passwd");
    EXPECT_EQ(1u, run.sent.size());
    EXPECT_EQ(kWebErrorMalformedUrl, run.request->GetError());
    EXPECT_EQ("http://h.example/a", std::string(run.request->GetUrl().c_str()));
    EXPECT_EQ(std::vector<std::string>{"KestuWebRequest refused a redirect to a local file: file:///etc/passwd"}, log.Messages());
}

TEST(CertificateHandlerManaged, DisposeReleasesTheNativeHandlerOnce)
{
    CountingCertificateHandler* native = KESTU_NEW(CountingCertificateHandler, MemLabelIdentifier::WebRequest);
    native->AddRef();
    ScriptingObjectPtr handler = NewManagedCertificateHandler(native);
    EXPECT_EQ("none", CallRaising(handler, "Dispose"));
    EXPECT_EQ(1, native->GetRefCount());
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(handler));
    EXPECT_EQ("none", CallRaising(handler, "Dispose"));
    EXPECT_EQ(1, native->GetRefCount());
    native->Release();
}

TEST(CertificateHandlerManaged, ReleaseWithoutANativeHandlerRaises)
{
    ScriptingObjectPtr handler = NewManagedCertificateHandler(nullptr);
    EXPECT_EQ("ArgumentNullException:_kestu_self", CallRaising(handler, "Release"));
}

TEST(CertificateHandlerManaged, TheBaseHandlerRejectsEveryCertificate)
{
    ScriptingObjectPtr handler = NewManagedCertificateHandler(nullptr);
    ScriptingClassPtr byteClass = GetCommonScriptingClasses().byte;
    ASSERT_NE(nullptr, byteClass);
    ScriptingInvocation validate(handler, "ValidateCertificateNative");
    validate.Arguments().AddArray(ScriptingArrayNew(byteClass, 1, 3));
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_FALSE(validate.InvokeReturningBool(&exception));
    EXPECT_EQ(nullptr, exception);
}

// Over the URL-loading transport: the delegate hands the redirect's absolute target to the managed
// resolver, and the request goes on to it.
TEST(TransportiPhone, A301IsFollowedToItsTargetThroughTheManagedResolver)
{
    ASSERT_NE(nullptr, ScriptingGetDomain());
    KestuWebRequestManager::Get()->Initialize();
    loopback::Server server([](const loopback::Request& request, loopback::Connection& connection) {
        if (request.target == "/dir/old")
            connection.Reply(301, {{"Location", "new?x=1"}}, "moved away");
        else
            connection.Reply(200, "fresh");
    });
    ::KestuWebRequest* request = CreateKestuWebRequest();
    ASSERT_NE(nullptr, request);
    request->SetUrl(server.Url("/dir/old").c_str());
    DownloadHandlerBuffer* handler = CreateDownloadHandlerBuffer();
    request->SetDownloadHandler(handler);
    ASSERT_EQ(kWebErrorOK, request->Begin());
    ASSERT_TRUE(WaitForChain(*request));
    EXPECT_EQ(kWebErrorOK, request->GetError());
    EXPECT_EQ(server.Url("/dir/new?x=1"), request->GetUrl().c_str());
    EXPECT_EQ("fresh", std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataSize())) << "the redirect's own body is not kept";
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/dir/new?x=1", requests[1].target);
    handler->Release();
    request->Release();
}
