// What the shell's display and controller tests share: an assertion handler that records
// failures instead of stopping, the engine types the display copy needs, one cleared and
// presented engine frame, the device made over the software Metal, and the teardown of the
// displays and the device.
#pragma once
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/KestuAppController.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Testing/TestModules.h"

namespace shelltest
{
// Keeps assertion failures ("<file>:<line> <description>") instead of aborting.
class RecordingAssertionHandler : public NSAssertionHandler
{
public:
    RecordingAssertionHandler() { NSAssertionHandler::setCurrentHandler(this); }
    ~RecordingAssertionHandler() override { NSAssertionHandler::setCurrentHandler(nullptr); }
    void handleFailure(const char*, const void*, const char* file, int line, const std::string& description) override
    {
        failures.push_back(std::string(file) + ":" + std::to_string(line) + " " + description);
    }
    std::vector<std::string> failures;
};

// The engine modules the shell's tests make objects of: the settings managers, the input
// manager, and the textures (the display copy's carrier texture is an engine object).
inline const TestModules kShellSettingsModules = {.modules = {"Misc"}};
inline const TestModules kShellInputModules = {.modules = {"Input"}};
inline const TestModules kShellTextureModules = {.modules = {"Graphics"}};

inline void RegisterDisplayBlitTypes()
{
    SetUpTestModules(kShellTextureModules);
}

// One engine frame that clears the back buffer and presents.
inline void PresentClearedFrame(float r, float g, float b)
{
    GfxDevice& device = *GetGfxDevice();
    device.BeginFrame();
    device.SetRenderTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    const float color[4] = {r, g, b, 1.0f};
    device.Clear(kGfxClearAll, color, 1.0f, 0);
    device.EndFrame();
    device.PresentFrameForwarded(-1);
}

// The screen a software-Metal test runs on; metalSync completes each command buffer inside its
// commit.
struct SoftMetalScreen
{
    int width = 16;
    int height = 16;
    double scale = 1;
    bool metalSync = false;
};

// Makes the main view and the Metal device over the software Metal, the device driven on this
// thread (the tests read the layer and the command buffers right after the device calls). Null,
// with a test failure, when either is not made.
inline KestuView* StartSoftMetalDevice(const SoftMetalScreen& screen)
{
    BootConfig::GetBootConfig().Set("force-gfx-st", nullptr);
    kits::sim::Config& config = kits::sim::GetConfig();
    config.softMetal = true;
    config.metalSync = screen.metalSync;
    config.screenWidth = screen.width;
    config.screenHeight = screen.height;
    config.screenScale = screen.scale;
    config.screenNativeScale = screen.scale;
    UIScreen::mainScreen()->applyConfiguration();
    GetIPhoneScreenState() = IPhoneScreenState();
    GetQualitySettings().GetCurrent().antiAliasing = 0;
    const int32_t metal = apiMetal;
    EXPECT_EQ(apiMetal, SelectRenderingAPIFrom(&metal, 1));
    DisplayManager::Instance();
    KestuView* view = AppControllerCreateMainView();
    if (InitializeGfxDevice() == nullptr)
    {
        ADD_FAILURE() << "no Metal device over the software Metal";
        return nullptr;
    }
    return view;
}

// Drops the displays' engine surfaces, the device, the displays and the interface choice, and
// restores the simulated device.
inline void TearDownDisplays()
{
    if (IsGfxDeviceCreated())
    {
        DestroyDisplaysEngineSurfaces();
        DestroyGfxDevice();
    }
    DisplayManager::Destroy();
    GetAppController() = AppControllerState();
    ResetRenderingAPI();
    GetQualitySettings().GetCurrent().antiAliasing = 0;
    GetIPhoneScreenState() = IPhoneScreenState();
    kits::sim::Reset();
    UIScreen::mainScreen()->applyConfiguration();
}

// A controller test in virtual time: the player loop only counts its frames (s_Frames), the
// first scene counts as loaded, and m_Controller is a fresh controller of the given class; all
// restored afterwards.
template<class ControllerClass>
class ControllerFrameTest : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
        std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), m_SavedCallbacks.begin());
        std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
        g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame] = &CountFrame;
        s_Frames = 0;
        m_SceneLoaded = GetFirstSceneLoadState().loaded;
        GetFirstSceneLoadState().loaded = true;
        m_Controller = kits::New<ControllerClass>();
    }
    void TearDown() override
    {
        m_Controller->destroyDisplayLink();
        m_Controller = nullptr;
        GetAppController() = AppControllerState();
        std::copy(m_SavedCallbacks.begin(), m_SavedCallbacks.end(), std::begin(g_PlayerLoopCallbacks));
        GetFirstSceneLoadState().loaded = m_SceneLoaded;
    }
    static void CountFrame() { ++s_Frames; }

    static inline int s_Frames = 0;
    bool m_SceneLoaded = false;
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> m_SavedCallbacks;
    kits::Ref<ControllerClass> m_Controller;
};
}
