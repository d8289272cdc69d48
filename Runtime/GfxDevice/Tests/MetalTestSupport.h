// The Metal device's tests: a capture of what PrintConsole prints, and the device made through
// the shell over the software Metal, driven on the test's thread, with the kit completing
// command buffers on its GPU thread.
#pragma once
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Utilities/BootConfig.h"

namespace metaltest
{
// What PrintConsole printed while it lives.
class MetalConsoleCapture
{
public:
    MetalConsoleCapture()
    {
        Text().clear();
        SetConsoleHook(&Hook);
    }
    ~MetalConsoleCapture() { SetConsoleHook(nullptr); }
    MetalConsoleCapture(const MetalConsoleCapture&) = delete;
    MetalConsoleCapture& operator=(const MetalConsoleCapture&) = delete;
    const std::string& Printed() const { return Text(); }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        char line[1024];
        vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return false;
    }
};

// The device made through the shell over the software Metal, driven on this thread, with the
// kit completing command buffers on its GPU thread.
class MetalDeviceTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::RegisterDisplayBlitTypes(); }
    void SetUp() override
    {
        BootConfig::GetBootConfig().Set("force-gfx-st", nullptr);
        kits::sim::Reset();
        kits::sim::Config& config = kits::sim::GetConfig();
        config.softMetal = true;
        config.metalSync = false;
        config.screenWidth = 16;
        config.screenHeight = 16;
        config.screenScale = 1;
        config.screenNativeScale = 1;
        UIScreen::mainScreen()->applyConfiguration();
        GetIPhoneScreenState() = IPhoneScreenState();
        GetQualitySettings().GetCurrent().antiAliasing = 0;
        const int32_t metal = apiMetal;
        ASSERT_EQ(apiMetal, SelectRenderingAPIFrom(&metal, 1));
        DisplayManager::Instance();
        AppControllerCreateMainView();
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_NE(nullptr, GetGfxDeviceMetal());
        m_Surface = DisplayManager::Instance()->mainDisplay()->surfaceMTL();
        ASSERT_NE(nullptr, m_Surface);
    }
    void TearDown() override
    {
        kits::metal::WaitUntilGpuIdle();
        shelltest::TearDownDisplays();
        BootConfig::GetBootConfig().Clear();
    }

    GfxDeviceMetalBase& Device() const { return *GetGfxDeviceMetal(); }
    MetalEncoderState& Encoder() const { return Device().GetEncoderState(); }
    MTLCommandBuffer* Current() const { return static_cast<MTLCommandBuffer*>(GetMetalCurrentCommandBuffer()); }
    static uint32_t FrameCounter() { return GetMetalProcessState().frameCounter.load(); }
    static uint32_t CompletedFrame() { return GetMetalProcessState().completedFrame.load(); }
    static int32_t SemaphoreCount() { return GetMetalProcessState().frameSemaphore->GetCount(); }
    // A render pass on the back buffer's texture, opened on the main command buffer.
    void OpenPassOnBackBuffer()
    {
        void* pass = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPassDescriptor));
        ASSERT_NE(nullptr, pass);
        ApiMetal::PassAttachment color;
        color.texture = static_cast<RenderSurfaceMetal*>(Device().GetBackBufferColorSurface())->texture;
        color.loadAction = 1;
        color.storeAction = 4;
        ASSERT_TRUE(ApiMetal::SetPassAttachment(pass, 0, color));
        Encoder().BeginRenderEncoding(pass);
        ApiMetal::Release(pass);
        ASSERT_TRUE(Encoder().IsInRenderEncoder());
    }

    KestuDisplaySurfaceMTL* m_Surface = nullptr;
};

// The device with its frame counters set by the test (the GPU is idle, so nothing else writes
// them), put back at the end, as is the heaps capability.
class MetalFramesSetByTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        kits::metal::WaitUntilGpuIdle();
        m_Frame = GetMetalFrameCounter();
        m_Completed = GetMetalCompletedFrame();
        m_HasHeaps = GetGraphicsCaps().metal.hasHeaps;
    }
    void TearDown() override
    {
        kits::metal::WaitUntilGpuIdle();
        GetGraphicsCaps().metal.hasHeaps = m_HasHeaps;
        SetFrames(m_Frame, m_Completed);
        MetalDeviceTest::TearDown();
    }
    static void SetFrames(uint32_t frame, uint32_t completed)
    {
        GetMetalProcessState().frameCounter.store(frame);
        GetMetalProcessState().completedFrame.store(completed);
    }
    GfxDeviceMetal& Resources() const { return *GetMetalProcessState().gfxDevice; }

    uint32_t m_Frame = 0;
    uint32_t m_Completed = 0;
    bool m_HasHeaps = false;
};

}
