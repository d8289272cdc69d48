// Scenarios of the application controller driven through the simulator: resigning with the
// custom background behaviour, termination before the engine started, an exception escaping a
// delegate call, and hardware keys pressed on the main view.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include "Classes/KestuAppController.h"
#include "Classes/UI/KestuViewController.h"
#include "Kits/Foundation/NSLog.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/ObjC/Exception.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Classes/UI/Keyboard.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
// A controller whose engine start and snapshot requests are only counted.
class ScenarioAppController : public KestuAppController
{
    KITS_OBJC_CLASS(ScenarioAppController, KestuAppController)

public:
    void startKestu(UIApplication*) override
    {
        ++starts;
        if (throwOnStart)
            throw NSException("NSInternalInconsistencyException", "the start failed");
    }
    UIView* createSnapshotView() override
    {
        ++snapshotRequests;
        return nullptr;
    }
    int starts = 0;
    int snapshotRequests = 0;
    bool throwOnStart = false;
};
KITS_OBJC_IMPLEMENT_CLASS(ScenarioAppController, nullptr)

class AppControllerScenario : public shelltest::ControllerFrameTest<ScenarioAppController>
{
protected:
    void TearDown() override
    {
        ControllerFrameTest::TearDown();
        SetPlayerPauseState(kPlayerRunning);
        DeliverIosPlatformEvents();
        if (m_Settings != nullptr)
        {
            SetManagerPtrInContext(kPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
            SetManagerPtrInContext(kBuildSettings, nullptr);
            DestroySingleObject(m_BuildSettings);
        }
    }

    PlayerSettings& Settings()
    {
        if (m_Settings == nullptr)
        {
            SetUpTestModules(shelltest::kShellSettingsModules);
            m_Settings = ProduceObject<PlayerSettings>();
            SetManagerPtrInContext(kPlayerSettings, m_Settings);
            // Pause and focus follow the player only in a built player.
            m_BuildSettings = ProduceObject<BuildSettings>();
            SetManagerPtrInContext(kBuildSettings, m_BuildSettings);
        }
        return *m_Settings;
    }

    PlayerSettings* m_Settings = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
};
}

TEST_F(AppControllerScenario, ResigningPausesUnlessTheCustomBackgroundBehaviourIsOn)
{
    const struct
    {
        bool custom;
        bool paused;
        bool pauseMessage;
        int extraFrames; // the frame that delivers the pause message
        int snapshotRequests;
    } cases[] = {{false, true, true, 1, 1}, {true, false, false, 0, 0}};
    UIApplication* application = UIApplication::sharedApplication();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.custom);
        Settings().iosUseCustomAppBackgroundBehavior = c.custom;
        GetAppController().engineStarted = true;
        m_Controller->createDisplayLink();
        m_Controller->callbackFramerateChange(60);
        SetPlayerFocus(true);
        kits::sim::RunFor(0.5);
        const int framesBefore = s_Frames;
        m_Controller->snapshotRequests = 0;

        m_Controller->applicationWillResignActive(application);
        EXPECT_FALSE(GetPlayerFocus());
        EXPECT_EQ(c.paused, KestuIsPaused());
        EXPECT_EQ(c.pauseMessage, IsPauseMessagePending());
        EXPECT_EQ(framesBefore + c.extraFrames, s_Frames);
        // No frame runs while inactive, paused or not.
        kits::sim::RunFor(0.5);
        EXPECT_EQ(framesBefore + c.extraFrames, s_Frames);
        EXPECT_EQ(c.snapshotRequests, m_Controller->snapshotRequests);

        m_Controller->applicationDidBecomeActive(application);
        EXPECT_TRUE(GetPlayerFocus());
        EXPECT_FALSE(KestuIsPaused());
        kits::sim::RunFor(0.5);
        EXPECT_GT(s_Frames, framesBefore + c.extraFrames);
        m_Controller->destroyDisplayLink();
        DeliverIosPlatformEvents();
    }
}

// Terminating before the engine started has nothing to shut down but the motion sensors.
TEST_F(AppControllerScenario, TerminatingBeforeTheEngineStartedOnlyStopsTheMotionSensors)
{
    StartMotionSensors();
    ASSERT_NE(nullptr, GetShellMotionManager());
    m_Controller->applicationWillTerminate(UIApplication::sharedApplication());
    EXPECT_EQ(nullptr, GetShellMotionManager());
    EXPECT_FALSE(GetAppController().engineStarted);
    EXPECT_FALSE(KestuIsPaused()); // the engine is still there
    StopMotionSensors();
}

namespace
{
std::vector<std::string> s_ScenarioLogLines;
int s_ScenarioPreviousHandlerCalls = 0;
void RecordScenarioLog(const char* text) { s_ScenarioLogLines.push_back(text); }
void ScenarioPreviousHandler(const NSException&) { ++s_ScenarioPreviousHandlerCalls; }
}

// The engine's start is a delegate call the run loop makes on the turn after the activation.
TEST_F(AppControllerScenario, AnExceptionEscapingADelegateCallIsLoggedThenHandedToThePreviousHandler)
{
    NSUncaughtExceptionHandler* saved = NSGetUncaughtExceptionHandler();
    NSSetUncaughtExceptionHandler(&ScenarioPreviousHandler);
    InstallUncaughtExceptionHandler();
    s_ScenarioLogLines.clear();
    s_ScenarioPreviousHandlerCalls = 0;
    m_Controller->throwOnStart = true;
    m_Controller->applicationDidBecomeActive(UIApplication::sharedApplication());
    NSLogSetCaptureHook(&RecordScenarioLog);
    EXPECT_THROW(kits::sim::RunDue(), NSException);
    NSLogSetCaptureHook(nullptr);
    NSSetUncaughtExceptionHandler(saved);
    EXPECT_EQ(1, m_Controller->starts);
    ASSERT_EQ(1u, s_ScenarioLogLines.size());
    const std::string& line = s_ScenarioLogLines[0];
    const std::string head = "Uncaught exception: NSInternalInconsistencyException: the start failed\n";
    ASSERT_EQ(0u, line.rfind(head, 0)) << line;
    EXPECT_GT(line.size(), head.size()) << "the stack follows";
    EXPECT_EQ(1, s_ScenarioPreviousHandlerCalls);
}

namespace
{
class HardwareKeyScenario : public AppControllerScenario
{
protected:
    void SetUp() override
    {
        AppControllerScenario::SetUp();
        SetUpTestModules(shelltest::kShellInputModules);
        m_Input = ProduceObject<InputManager>();
        m_Input->Reset();
        SetManagerPtrInContext(kInputManager, m_Input);
        ResetHardwareKeyboard();
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_View = kits::New<KestuView>(UIScreen::mainScreen()->bounds(), 2.0);
        m_Root = kits::New<KestuViewControllerBase>();
        m_Root->setView(m_View.get());
        m_Window->setRootViewController(m_Root.get());
        m_Window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        m_Window = nullptr;
        m_Root = nullptr;
        m_View = nullptr;
        ResetHardwareKeyboard();
        SetManagerPtrInContext(kInputManager, nullptr);
        DestroySingleObject(m_Input);
        AppControllerScenario::TearDown();
    }

    InputManager* m_Input = nullptr;
    kits::Ref<UIWindow> m_Window;
    kits::Ref<KestuView> m_View;
    kits::Ref<UIViewController> m_Root;
};
}

TEST_F(HardwareKeyScenario, TheSimulatorPressesKeysOnTheMainViewByTheirCommands)
{
    const struct
    {
        const char* input;
        UIKeyModifierFlags flags;
        const char* key;
    } cases[] = {{"q", 0, "q"}, {"Q", UIKeyModifierShift, "left shift"}, {"5", UIKeyModifierNumericPad, "[5]"},
        {"", UIKeyModifierCommand, "left cmd"}, {UIKeyInputEscape, 0, "escape"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(kits::sim::KeyCommand(c.input, c.flags));
        EXPECT_TRUE(m_Input->GetKey(KeyCodeFromName(c.key)));
    }
    // A command the view does not offer reaches nobody.
    EXPECT_FALSE(kits::sim::KeyCommand("q", UIKeyModifierControl));
    // Held keys go after half a second without a command, at the view's step of a later tick.
    m_Input->InputEndFrame();
    kits::sim::AdvanceTime(0.6);
    m_View->processKeyboard();
    for (const auto& c : cases)
        EXPECT_FALSE(m_Input->GetKey(KeyCodeFromName(c.key))) << c.key;
}

// The keys go to the keyboard's own text input instead, and only its text shows them.
TEST_F(HardwareKeyScenario, WhileTheOnScreenKeyboardIsShownNoKeyCommandIsOffered)
{
    KeyboardOpen(0, 0, 0, 0, 0, "", "", 0);
    KeyboardShow();
    ASSERT_EQ(0, KeyboardGetStatus());
    EXPECT_TRUE(m_View->keyCommands().empty());
    EXPECT_TRUE(kits::sim::KeyCommand("q", 0));
    EXPECT_FALSE(m_Input->GetKey(KeyCodeFromName("q")));
    EXPECT_EQ("q", KeyboardGetText()->utf8());
    KeyboardHide();
    // The keyboard gives up the first responder after its short hide delay.
    kits::sim::RunFor(0.1);
    ASSERT_NE(0, KeyboardGetStatus());
    EXPECT_EQ(HardwareKeyCommands().size(), m_View->keyCommands().size());
    EXPECT_TRUE(kits::sim::KeyCommand("q", 0));
    EXPECT_TRUE(m_Input->GetKey(KeyCodeFromName("q")));
}

// Hardware keys edit the shown keyboard's text as its text input does: the arrows move the caret,
// command+a selects all, and keys with other modifiers do nothing.
TEST_F(HardwareKeyScenario, HardwareKeysEditTheShownKeyboardsText)
{
    KeyboardOpen(0, 0, 0, 0, 0, "1234", "", 0);
    KeyboardShow();
    ASSERT_EQ(0, KeyboardGetStatus());
    const struct
    {
        const char* input;
        UIKeyModifierFlags flags;
        bool taken;
        const char* text;
        int32_t location, length;
    } steps[] = {
        {UIKeyInputLeftArrow, 0, true, "1234", 3, 0},
        {"\b", 0, true, "124", 2, 0},
        {UIKeyInputRightArrow, 0, true, "124", 3, 0},
        {UIKeyInputRightArrow, 0, true, "124", 3, 0},
        {"a", UIKeyModifierControl, false, "124", 3, 0},
        {UIKeyInputUpArrow, 0, false, "124", 3, 0},
        {"a", UIKeyModifierCommand, true, "124", 0, 3},
        {UIKeyInputLeftArrow, 0, true, "124", 0, 0},
        {"a", UIKeyModifierCommand, true, "124", 0, 3},
        {"Z", UIKeyModifierShift, true, "Z", 1, 0},
    };
    for (const auto& step : steps)
    {
        EXPECT_EQ(step.taken, kits::sim::KeyCommand(step.input, step.flags)) << step.input;
        EXPECT_EQ(step.text, KeyboardGetText()->utf8()) << step.input;
        int32_t location = -1, length = -1;
        KeyboardGetSelection(&location, &length);
        EXPECT_EQ(step.location, location) << step.input;
        EXPECT_EQ(step.length, length) << step.input;
    }
    EXPECT_FALSE(m_Input->GetKey(KeyCodeFromName("left")));
    KeyboardHide();
    kits::sim::RunFor(0.1);
}

// The keyboard made at launch reads as cancelled until a script opens it, so the hardware keys
// stay offered.
TEST_F(HardwareKeyScenario, AKeyboardNeverOpenedLeavesTheHardwareKeysOffered)
{
    KeyboardDelegate::Release();
    KeyboardDelegate::Initialize();
    EXPECT_EQ(2, KeyboardGetStatus());
    EXPECT_EQ(HardwareKeyCommands().size(), m_View->keyCommands().size());
    EXPECT_TRUE(kits::sim::KeyCommand("q", 0));
    KeyboardDelegate::Release();
}
