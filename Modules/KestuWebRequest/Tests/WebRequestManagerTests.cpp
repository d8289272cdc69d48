// The request manager: refusing requests while the module is not loaded, the module's load and
// unload (its player-loop system, aborting what still runs), the update list, and the request
// list under concurrent creation and release.
#include <gtest/gtest.h>
#include <thread>
#include "Modules/KestuWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

using namespace webtest;

namespace
{
class WebRequestManager : public WebRequestTest
{
};

class CountingPollable : public KestuWebRequestManager::Pollable
{
public:
    explicit CountingPollable(int finishAfter) : m_FinishAfter(finishAfter) {}
    bool Poll() override { return ++polls >= m_FinishAfter; }
    int polls = 0;

private:
    int m_FinishAfter;
};
}

TEST_F(WebRequestManager, NoRequestsBeforeTheSystemIsInitialised)
{
    KestuWebRequestManager* manager = KestuWebRequestManager::Get();
    manager->Shutdown();
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, CreateKestuWebRequest());
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        // A request made some other way is not registered, and says why.
        LogCollector log(LogCollector::kQuietConsole);
        TransportScript script;
        const size_t before = manager->GetRequestCount();
        ScriptedRequest* request = NewScriptedRequest(script);
        EXPECT_EQ(std::vector<std::string>{"Cannot create web request without initializing the system"}, log.Messages());
        EXPECT_EQ(before, manager->GetRequestCount());
        request->Release();
    }
    manager->Initialize();
    ::KestuWebRequest* request = CreateKestuWebRequest();
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(::KestuWebRequest::kStateCreated, request->GetState());
    EXPECT_EQ(::KestuWebRequest::kDefaultRedirectLimit, request->GetRedirectLimit());
    request->Release();
}

TEST_F(WebRequestManager, UnloadAbortsOnlyTheRequestsInProgress)
{
    const ModuleDeclaration* module = FindModuleDeclaration("KestuWebRequest");
    ASSERT_NE(nullptr, module);
    PlayerLoopCallback& slot = g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_KestuWebRequestUpdate];
    ASSERT_EQ(nullptr, slot);
    LoadModuleDeclaration(*module);
    EXPECT_EQ(&KestuWebRequestManagerUpdate, slot);
    EXPECT_TRUE(KestuWebRequestManager::IsInitialized());

    TransportScript created;
    ScriptedRequest* idle = NewScriptedRequest(created);
    TransportScript finished;
    finished.responses = {ScriptedResponse()};
    ScriptedRequest* done = NewScriptedRequest(finished);
    ASSERT_EQ(kWebErrorOK, done->Begin());
    ASSERT_TRUE(WaitForChain(*done));
    TransportScript hanging;
    hanging.responses = {ScriptedResponse()};
    hanging.asynchronous = true;
    hanging.untilAborted = true;
    ScriptedRequest* running = NewScriptedRequest(hanging);
    ASSERT_EQ(kWebErrorOK, running->Begin());
    while (hanging.Sent().empty())
        std::this_thread::yield();

    UnloadModuleDeclaration(*module);
    EXPECT_FALSE(KestuWebRequestManager::IsInitialized());
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(nullptr, CreateKestuWebRequest());
    EXPECT_EQ(1, hanging.aborts.load());
    EXPECT_EQ(kWebErrorAborted, running->GetError());
    ASSERT_TRUE(WaitForChain(*running));
    EXPECT_EQ(::KestuWebRequest::kStateDoneWithError, running->GetState());
    EXPECT_EQ(::KestuWebRequest::kStateCreated, idle->GetState());
    EXPECT_EQ(kWebErrorOK, idle->GetError());
    EXPECT_EQ(::KestuWebRequest::kStateDone, done->GetState());
    EXPECT_EQ(kWebErrorOK, done->GetError());
    EXPECT_EQ(0, finished.aborts.load());

    // Unloading twice does nothing more; loading again lets requests be made.
    UnloadModuleDeclaration(*module);
    LoadModuleDeclaration(*module);
    EXPECT_TRUE(KestuWebRequestManager::IsInitialized());
    UnloadModuleDeclaration(*module);
    idle->Release();
    done->Release();
    running->Release();
}

TEST_F(WebRequestManager, UpdateDropsFinishedItemsAndPollsTheOneMovedIntoTheirPlace)
{
    KestuWebRequestManager* manager = KestuWebRequestManager::Get();
    CountingPollable first(1), second(2), third(1);
    manager->AddToUpdateList(&first);
    manager->AddToUpdateList(&second);
    manager->AddToUpdateList(&third);
    KestuWebRequestManagerUpdate();
    EXPECT_EQ(1, first.polls);
    EXPECT_EQ(1, second.polls);
    EXPECT_EQ(1, third.polls);
    EXPECT_EQ(1u, manager->GetUpdateListSize());
    KestuWebRequestManagerUpdate();
    EXPECT_EQ(2, second.polls);
    EXPECT_EQ(0u, manager->GetUpdateListSize());
    KestuWebRequestManagerUpdate();
    EXPECT_EQ(1, first.polls);
}

TEST_F(WebRequestManager, ConcurrentCreationAndReleaseKeepTheListConsistent)
{
    KestuWebRequestManager* manager = KestuWebRequestManager::Get();
    const size_t before = manager->GetRequestCount();
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t] {
            std::vector<::KestuWebRequest*> held;
            for (int i = 0; i < kRounds; ++i)
            {
                held.push_back(CreateKestuWebRequest());
                // Release in an order of its own: sometimes the newest, sometimes the oldest.
                if ((i + t) % 3 == 0)
                {
                    held.front()->Release();
                    held.erase(held.begin());
                }
                else if ((i + t) % 3 == 1)
                {
                    held.back()->Release();
                    held.pop_back();
                }
            }
            for (::KestuWebRequest* request : held)
                request->Release();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(before, manager->GetRequestCount());

    // After any order of destruction the list still names exactly the live requests.
    std::vector<::KestuWebRequest*> requests;
    for (int i = 0; i < 6; ++i)
        requests.push_back(CreateKestuWebRequest());
    for (size_t index : {3u, 0u, 4u})
    {
        requests[index]->Release();
        requests[index] = nullptr;
    }
    EXPECT_EQ(before + 3, manager->GetRequestCount());
    for (::KestuWebRequest* request : requests)
        if (request != nullptr)
            request->Release();
    EXPECT_EQ(before, manager->GetRequestCount());
}
