#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/TouchScreenKeyboard.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace platformevents_test
{
std::vector<std::string> s_Journal;

int CallProbe(const char* name)
{
    return platformtest::CallFixtureProbe("PlatformProbes", name);
}

// Journals the pause messages it receives, with what the scripts knew of the displays then.
class PauseProbe : public Kestu::Component
{
    REGISTER_CLASS(PauseProbe, Kestu::Component);

public:
    PauseProbe(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};

IMPLEMENT_REGISTER_CLASS(PauseProbe, 990401)

void OnPause(Object*, int32_t, MessageData* data)
{
    s_Journal.push_back(std::string("pause ") + (data->boolValue ? "true" : "false") + " after " + std::to_string(CallProbe("DisplaysUpdated")) + " display updates");
}

// The probe beside the build's classes, which the managed test harness registered the
// player's way: no module is named, so the harness's view of the modules stays.
const TestModules kPlatformEventsModules = {
    .classes = {DeclareClass<PauseProbe>("PauseProbe")},
    .gameObjects = true,
    .messageHandlers = [](MessageHandler& handler) { handler.RegisterMessageCallback(TypeOf<PauseProbe>(), kOnApplicationPause, &OnPause, nullptr); },
    .activeScene = true,
};

// Once per process (the only world set-up of this binary).
void InitializeTypes()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpTestModules(kPlatformEventsModules);
    CallProbe("WatchDisplays");
}

// An active game object that hears the pause messages, destroyed with the scope.
class PauseListener
{
public:
    PauseListener()
    {
        InitializeTypes();
        m_GameObject = ProduceObject<GameObject>();
        m_GameObject->Reset();
        AddComponent(*m_GameObject, TypeOf<Transform>());
        AddComponent(*m_GameObject, TypeOf<PauseProbe>());
        m_GameObject->Activate();
        s_Journal.clear();
    }
    ~PauseListener() { DestroyObjectHighLevel(m_GameObject); }

private:
    GameObject* m_GameObject;
};
}

using namespace platformevents_test;

TEST(PlatformEvents, DeliveredInTableOrderOncePerFrame)
{
    PauseListener listener;
    const int updatesBefore = CallProbe("DisplaysUpdated");
    void* screens[] = {reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x20)};
    KestuUpdateDisplayList(screens, 2);
    SetResumeMessagePending();
    SetPauseMessagePending();
    EXPECT_TRUE(IsPauseMessagePending());
    EXPECT_TRUE(IsResumeMessagePending());

    // The player loop's system runs the delivery.
    std::vector<PlayerLoopCallback> savedSlots(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks));
    RegisterPlayerCoreCallbacks();
    PlayerLoopCallback deliver = g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_DeliverIosPlatformEvents];
    std::copy(savedSlots.begin(), savedSlots.end(), std::begin(g_PlayerLoopCallbacks));
    ASSERT_EQ(&DeliverIosPlatformEvents, deliver);
    deliver();

    EXPECT_EQ(updatesBefore + 1, CallProbe("DisplaysUpdated"));
    // The table keeps the entries it once had; scripts see every one of them.
    EXPECT_EQ(GetDisplayCount(), CallProbe("DisplayCount"));
    EXPECT_EQ(screens[1], GetDisplayScreen(1));
    const std::string after = " after " + std::to_string(updatesBefore + 1) + " display updates";
    EXPECT_EQ((std::vector<std::string>{"pause true" + after, "pause false" + after}), s_Journal);
    EXPECT_FALSE(IsPauseMessagePending());
    EXPECT_FALSE(IsResumeMessagePending());

    // Cleared: the next frame delivers nothing.
    s_Journal.clear();
    deliver();
    EXPECT_TRUE(s_Journal.empty());
    EXPECT_EQ(updatesBefore + 1, CallProbe("DisplaysUpdated"));
    KestuUpdateDisplayList(nullptr, 0);
    DeliverIosPlatformEvents();
}

TEST(PlatformEvents, DisplayListKeepsEntriesInPlace)
{
    void* screens[10];
    for (int i = 0; i < 10; ++i)
        screens[i] = reinterpret_cast<void*>(uintptr_t(0x100 + i));
    KestuUpdateDisplayList(nullptr, 0);
    KestuUpdateDisplayList(screens, 10);
    ASSERT_EQ(kMaxDisplays, GetDisplayCount());
    EXPECT_EQ(screens[7], GetDisplayScreen(7));
    // The third screen goes away: its entry is free, the others keep their index.
    void* remaining[] = {screens[0], screens[1], screens[3]};
    KestuUpdateDisplayList(remaining, 3);
    EXPECT_EQ(nullptr, GetDisplayScreen(2));
    EXPECT_EQ(screens[3], GetDisplayScreen(3));
    EXPECT_EQ(nullptr, GetDisplayScreen(4));
    // A new screen takes the first free entry.
    void* withNew[] = {screens[0], screens[1], screens[3], screens[9]};
    KestuUpdateDisplayList(withNew, 4);
    EXPECT_EQ(screens[9], GetDisplayScreen(2));
    EXPECT_EQ(kMaxDisplays, GetDisplayCount());
    KestuUpdateDisplayList(nullptr, 0);
    DeliverIosPlatformEvents();
}

TEST(PlatformEvents, KeyboardCreationShowsItOnTheNextFlush)
{
    KestuFlushDeferredEvents();
    KeyboardHide();
    const TouchScreenKeyboardArguments arguments = {1, 1, 0, 0, 0, 32};
    KeyboardOnScreen* keyboard = CreateKeyboardOnScreen(arguments, "hello", "type here");
    EXPECT_EQ(1, keyboard->keyboardType);
    EXPECT_STREQ("type here", keyboard->placeholderText.c_str());
    EXPECT_TRUE(keyboard->autocorrection);
    EXPECT_EQ(32, keyboard->characterLimit);
    EXPECT_TRUE(IsKeyboardShowRequested());
    EXPECT_TRUE(KeyboardIsActive()) << "an open request counts the keyboard as up";
    EXPECT_STREQ("hello", KeyboardGetText()->UTF8String());

    KestuFlushDeferredEvents();
    EXPECT_EQ(0, KeyboardGetStatus());
    EXPECT_FALSE(IsKeyboardShowRequested()) << "the request was used up";
    KeyboardHide();
    EXPECT_EQ(3, KeyboardGetStatus()) << "the engine's hide is a lost focus";

    keyboard->SetCharacterLimit(8);
    EXPECT_EQ(8, keyboard->characterLimit);
    DestroyKeyboardOnScreen(keyboard);
}

TEST(PlatformEvents, ShellFlagsFromPlayerSettings)
{
    EXPECT_FALSE(KestuHideHomeButton());
    EXPECT_FALSE(KestuDeferSystemGesturesTop());
    EXPECT_FALSE(KestuDeferSystemGesturesRight());
}

TEST(PlatformEvents, PauseSendsItsMessageUnlessResignOrResumeQueuedIt)
{
    {
        PauseListener listener;
        // Each pause request sends its own message.
        KestuPause(1);
        KestuPause(1);
        EXPECT_EQ(2u, s_Journal.size());
        KestuPause(0);
        ASSERT_EQ(3u, s_Journal.size());
        EXPECT_EQ(0u, s_Journal[2].find("pause false"));

        // Resigning queues the message for the extra frame; the pause after it sends nothing.
        s_Journal.clear();
        ASSERT_FALSE(KestuIsPaused()) << "no build settings: the player never pauses here";
        KestuPrepareResign();
        EXPECT_TRUE(IsPauseMessagePending());
        EXPECT_TRUE(s_Journal.empty());
        DeliverIosPlatformEvents();
        ASSERT_EQ(1u, s_Journal.size());
        EXPECT_EQ(0u, s_Journal[0].find("pause true"));
        KestuPause(1);
        EXPECT_EQ(1u, s_Journal.size());
        KestuPause(0);
        EXPECT_EQ(2u, s_Journal.size()) << "the flag lasts one pause request";
    }

    // From another thread (no listener: its probe would enter the managed runtime there): the
    // warning, then the request goes on.
    platformtest::ConsoleCapture console;
    std::thread([] { KestuPause(0); }).join();
    EXPECT_EQ((std::vector<std::string>{"Warning: Calling KestuPause functions should be done on the main thread!"}), console.Lines());
}
