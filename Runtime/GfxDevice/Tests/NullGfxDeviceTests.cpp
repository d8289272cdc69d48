#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

namespace
{
class NullGfxDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsGfxDeviceCreated());
        m_Device = static_cast<NullGfxDevice*>(InitializeGfxDevice());
        ASSERT_NE(nullptr, m_Device);
        m_Device->ClearCallLog();
    }
    void TearDown() override { DestroyGfxDevice(); }

    std::vector<std::string> CallLog() const
    {
        std::vector<std::string> calls;
        for (int i = 0; i < m_Device->GetCallLogSize(); ++i)
            calls.push_back(GetNullGfxDeviceCallName(m_Device->GetCallLogEntry(i)));
        return calls;
    }

    NullGfxDevice* m_Device = nullptr;
};
}

TEST_F(NullGfxDeviceTest, CreatedOnceDirectWithTheBackBufferActive)
{
    EXPECT_TRUE(IsGfxDeviceCreated());
    EXPECT_EQ(&GetGfxDevice(), &GetRealGfxDevice());
    EXPECT_EQ(m_Device, &GetGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(kGfxRendererNull, m_Device->GetRenderer());
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface());
    EXPECT_EQ(m_Device->GetBackBufferDepthSurface(), m_Device->GetActiveRenderDepthSurface());
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface()->backBuffer);
    // A second start keeps the device.
    EXPECT_EQ(m_Device, InitializeGfxDevice());
}

TEST(NullGfxDeviceLife, DestroyForgetsTheDeviceAndTheCapabilityTexts)
{
    DestroyGfxDevice(); // before any device: nothing happens
    EXPECT_FALSE(IsGfxDeviceCreated());
    ASSERT_NE(nullptr, InitializeGfxDevice());
    GetGraphicsCaps().unmetGPURequirements = "OpenGL ES 3.0 is required";
    EXPECT_EQ("OpenGL ES 3.0 is required", std::string(GetGraphicsCaps().CheckGPUSupported().c_str()));
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_TRUE(GetGraphicsCaps().CheckGPUSupported().empty());
    // Syncing without a device does nothing.
    SyncGfxDeviceJobs();
    SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointImmediate);
    EndOfFrameGfxDeviceCleanup();
}

TEST_F(NullGfxDeviceTest, JobsSyncAtTheConfiguredPointOrImmediately)
{
    struct Case
    {
        GfxJobsSyncPoint configured;
        GfxJobsSyncPoint asked;
        bool waits;
    };
    const Case cases[] = {
        {kGfxJobsSyncPointEndOfFrame, kGfxJobsSyncPointEndOfFrame, true},
        {kGfxJobsSyncPointEndOfFrame, kGfxJobsSyncPointWaitForPresent, false},
        {kGfxJobsSyncPointEndOfFrame, kGfxJobsSyncPointImmediate, true},
        {kGfxJobsSyncPointAfterScriptUpdate, kGfxJobsSyncPointEndOfFrame, false},
        {kGfxJobsSyncPointAfterScriptUpdate, kGfxJobsSyncPointAfterScriptUpdate, true},
        {kGfxJobsSyncPointWaitForPresent, kGfxJobsSyncPointWaitForPresent, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.configured) + " asked " + std::to_string(c.asked));
        m_Device->SetGfxJobsSyncPoint(c.configured);
        m_Device->ClearCallLog();
        SyncGfxDeviceJobsAtPoint(c.asked);
        EXPECT_EQ(c.waits ? 1u : 0u, m_Device->GetCallCount(kNullGfxCallSyncAsyncJobs));
    }
    // The end-of-frame clean-up waits at the end-of-frame point only.
    m_Device->SetGfxJobsSyncPoint(kGfxJobsSyncPointAfterScriptLateUpdate);
    m_Device->ClearCallLog();
    EndOfFrameGfxDeviceCleanup();
    SyncGfxDeviceJobs();
    EXPECT_EQ(std::vector<std::string>{"SyncAsyncJobs"}, CallLog());
}

TEST_F(NullGfxDeviceTest, FrameStateAndLostDevice)
{
    EXPECT_FALSE(m_Device->IsInsideFrame());
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());

    // A lost device that recovers, and one that does not.
    m_Device->SetValidState(false);
    EXPECT_FALSE(m_Device->IsValidState());
    EXPECT_TRUE(m_Device->HandleInvalidState());
    EXPECT_TRUE(m_Device->IsValidState());
    m_Device->SetValidState(false);
    m_Device->SetRecoversFromInvalidState(false);
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_FALSE(m_Device->IsValidState());
    EXPECT_EQ(2u, m_Device->GetCallCount(kNullGfxCallHandleInvalidState));
}

TEST_F(NullGfxDeviceTest, CallLogKeepsTheLastCallsInOrder)
{
    for (int i = 0; i < NullGfxDevice::kCallLogCapacity; ++i)
        m_Device->InvalidateState();
    m_Device->BeginFrame();
    m_Device->Finish();
    EXPECT_EQ(NullGfxDevice::kCallLogCapacity, m_Device->GetCallLogSize());
    EXPECT_EQ(kNullGfxCallInvalidateState, m_Device->GetCallLogEntry(0));
    EXPECT_EQ(kNullGfxCallBeginFrame, m_Device->GetCallLogEntry(NullGfxDevice::kCallLogCapacity - 2));
    EXPECT_EQ(kNullGfxCallFinish, m_Device->GetCallLogEntry(NullGfxDevice::kCallLogCapacity - 1));
    EXPECT_EQ(uint32_t(NullGfxDevice::kCallLogCapacity), m_Device->GetCallCount(kNullGfxCallInvalidateState));
    EXPECT_TRUE(m_Device->IsStateDirty());
}
