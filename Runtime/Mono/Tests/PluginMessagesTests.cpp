// Native plugins' messages, queued through the plugins' C entry and delivered by the player
// loop's pass to real scripts.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
ManagedTestAssembly s_PluginFixtures("KestuTests.Mono.dll");

std::thread s_PluginThread;
std::atomic<bool> s_PluginThreadStarted{false};

std::string Text(ScriptingStringPtr text)
{
    return ScriptingStringToUTF8(text).c_str();
}

void CloudReceiver_QueueFromPlugin(ScriptingStringPtr objectName, ScriptingStringPtr methodName, ScriptingStringPtr message)
{
    QueuePluginMessage(Text(objectName).c_str(), Text(methodName).c_str(), Text(message).c_str());
}

void CloudReceiver_QueueFromPluginThread(ScriptingStringPtr objectName, ScriptingStringPtr methodName, ScriptingStringPtr message)
{
    s_PluginThreadStarted = false;
    s_PluginThread = std::thread([objectName = Text(objectName), methodName = Text(methodName), message = Text(message)] {
        s_PluginThreadStarted = true;
        QueuePluginMessage(objectName.c_str(), methodName.c_str(), message.c_str());
    });
    while (!s_PluginThreadStarted)
        std::this_thread::yield();
}

ManagedTestStartupHook s_RegisterPluginCalls([] {
    ScriptingAddInternalCall("KestuTests.PluginMessages.CloudReceiver::QueueFromPlugin", reinterpret_cast<const void*>(&CloudReceiver_QueueFromPlugin));
    ScriptingAddInternalCall(
        "KestuTests.PluginMessages.CloudReceiver::QueueFromPluginThread", reinterpret_cast<const void*>(&CloudReceiver_QueueFromPluginThread));
});

ScriptingClassPtr ReceiverClass()
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.PluginMessages", "CloudReceiver");
}

std::string TakeLog()
{
    ScriptingInvocation take(ScriptingClassGetMethod(ReceiverClass(), "TakeLog", 0));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr log = take.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    return Text(reinterpret_cast<ScriptingStringPtr>(log));
}

// What PrintConsole printed while it lives.
class ConsoleLines
{
public:
    ConsoleLines()
    {
        Printed().clear();
        SetConsoleHook(&Hook);
    }
    ~ConsoleLines() { SetConsoleHook(nullptr); }
    static std::string& Printed()
    {
        static std::string printed;
        return printed;
    }

private:
    static bool Hook(int type, const char* format, va_list args)
    {
        if (type != LogTypeDebug)
            return false;
        char line[1024];
        vsnprintf(line, sizeof(line), format, args);
        Printed() += line;
        return false;
    }
};

// A game object "Cloud" with the receiving script, and an empty queue.
struct PluginMessages : ::testing::Test
{
    void SetUp() override
    {
        // The search by name walks the active lists, which the engine's start makes.
        GameObject::InitializeClass();
        ProcessPluginMessages(GetPluginMessageQueue());
        const char* const components[] = {"Transform", nullptr};
        cloud = CreateGameObjectWithComponents("Cloud", components);
        ScriptingClassPtr klass = ReceiverClass();
        ASSERT_NE(nullptr, klass);
        if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass) == nullptr)
            CreateMonoScriptForClass(klass);
        ASSERT_NE(nullptr, AddComponent(*cloud, TypeOf<MonoBehaviour>(), klass));
        TakeLog();
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(cloud);
        GetPluginMessageQueue().messages.clear();
    }
    static size_t Queued()
    {
        PluginMessageQueue& queue = GetPluginMessageQueue();
        MutexLockScope lock(queue.mutex);
        return queue.messages.size();
    }
    GameObject* cloud = nullptr;
};
}

TEST_F(PluginMessages, DeliveryInArrivalOrderAsTheMessageText)
{
    QueuePluginMessage("Cloud", "Changed", "first");
    QueuePluginMessage("Cloud", "Changed", "");
    QueuePluginMessage("Cloud", "Changed", nullptr);
    QueuePluginMessage("Cloud", "Changed", "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ("", TakeLog());
    ProcessPluginMessages(GetPluginMessageQueue());
    EXPECT_EQ("Changed(System.String:first);Changed(System.String:);Changed(System.String:);Changed(System.String:gr\xC3\xBC\xC3\x9F);", TakeLog());
    EXPECT_EQ(0u, Queued());
    ProcessPluginMessages(GetPluginMessageQueue());
    EXPECT_EQ("", TakeLog());
}

TEST_F(PluginMessages, DeliveryTakesWhatTheMainThreadQueuesInTheSamePass)
{
    QueuePluginMessage("Cloud", "AskAgain", "question");
    QueuePluginMessage("Cloud", "Changed", "second");
    ProcessPluginMessages(GetPluginMessageQueue());
    EXPECT_EQ("AskAgain(question);Changed(System.String:second);Changed(System.String:answer);", TakeLog());
    EXPECT_EQ(0u, Queued());
}

TEST_F(PluginMessages, DeliveryLeavesWhatAnotherThreadQueuesToTheNextFrame)
{
    QueuePluginMessage("Cloud", "AskFromThread", "");
    ProcessPluginMessages(GetPluginMessageQueue());
    ASSERT_TRUE(s_PluginThread.joinable());
    s_PluginThread.join();
    EXPECT_EQ("AskFromThread;", TakeLog());
    EXPECT_EQ(1u, Queued());
    ProcessPluginMessages(GetPluginMessageQueue());
    EXPECT_EQ("Changed(System.String:late);", TakeLog());
}

TEST_F(PluginMessages, DeliveryToNobodyPrintsAndDropsTheMessage)
{
    ConsoleLines console;
    QueuePluginMessage("Nowhere", "Changed", "x");
    QueuePluginMessage("Cloud", "Unknown", "x");
    QueuePluginMessage(nullptr, nullptr, "x");
    ProcessPluginMessages(GetPluginMessageQueue());
    cloud->SetSelfActive(false);
    QueuePluginMessage("Cloud", "Changed", "inactive");
    ProcessPluginMessages(GetPluginMessageQueue());
    cloud->SetSelfActive(true);
    EXPECT_EQ("SendMessage: object Nowhere not found!\n"
              "SendMessage: object Cloud does not have receiver for function Unknown!\n"
              "SendMessage: object  not found!\n"
              "SendMessage: object Cloud not found!\n",
        console.Printed());
    EXPECT_EQ("", TakeLog());
    EXPECT_EQ(0u, Queued());
}

// A receiver that always asks again cannot hold the frame: the pass ends after its allowance and
// the rest waits, nothing lost.
TEST_F(PluginMessages, DeliveryIsBoundedPerPassAndCarriesTheRestOver)
{
    QueuePluginMessage("Cloud", "Changed", "before");
    QueuePluginMessage("Cloud", "Echo", "again");
    ProcessPluginMessages(GetPluginMessageQueue());
    ScriptingInvocation takeEchoes(ScriptingClassGetMethod(ReceiverClass(), "TakeEchoes", 0));
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(int32_t(kPluginMessagesAppendedPerPass) + 1, takeEchoes.InvokeReturningInt(&exception));
    EXPECT_EQ(1u, Queued());
    EXPECT_EQ("Changed(System.String:before);", TakeLog());
}

TEST(PluginMessageValues, ConvertByKindAndStopBelowTenLevels)
{
    PluginMessageValue integer;
    integer.kind = kPluginMessageValueInteger;
    integer.integer = -7;
    PluginMessageValue single;
    single.kind = kPluginMessageValueFloat;
    single.floatValue = 2.5f;
    EXPECT_EQ(-7, *static_cast<int32_t*>(ScriptingObjectUnbox(PluginMessageValueToManaged(integer))));
    EXPECT_EQ(2.5f, *static_cast<float*>(ScriptingObjectUnbox(PluginMessageValueToManaged(single))));
    EXPECT_EQ(nullptr, PluginMessageValueToManaged(PluginMessageValue()));

    // Eleven levels of arrays, each holding the next; copies are deep.
    PluginMessageValue nested;
    nested.kind = kPluginMessageValueInteger;
    for (int level = 0; level < 11; ++level)
    {
        PluginMessageValue outer;
        ASSERT_TRUE(outer.ResizeArray(1));
        outer.elements[0] = nested;
        nested = outer;
    }
    ScriptingObjectPtr level = PluginMessageValueToManaged(nested);
    for (int depth = 1; depth <= 10; ++depth)
    {
        SCOPED_TRACE(depth);
        ASSERT_NE(nullptr, level);
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(level);
        ASSERT_EQ(1, ScriptingArrayLength(array));
        level = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, 0));
    }
    EXPECT_EQ(nullptr, level);
}
