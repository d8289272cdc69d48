// The null graphics device: draws nothing and records what it is told, so that the frame can
// run, and be checked, without a GPU. Its valid state and its recovery from the invalid state
// can be set, to play a lost device.
#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

enum NullGfxDeviceCall : int32_t
{
    kNullGfxCallBeginFrame,
    kNullGfxCallEndFrame,
    kNullGfxCallHandleInvalidState,
    kNullGfxCallSetSRGBWrite,
    kNullGfxCallSetInvertProjectionMatrix,
    kNullGfxCallResetFrameStats,
    kNullGfxCallBeginFrameStats,
    kNullGfxCallFinish,
    kNullGfxCallInvalidateState,
    kNullGfxCallPresentFrame,
    kNullGfxCallSyncAsyncJobs,
    kNullGfxCallSetRenderTargets,
    kNullGfxCallCount
};

// "BeginFrame" for kNullGfxCallBeginFrame.
const char* GetNullGfxDeviceCallName(NullGfxDeviceCall call);

class NullGfxDevice : public GfxDevice
{
public:
    static constexpr int kCallLogCapacity = 64;

    NullGfxDevice();

    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t stencilRef) override { m_StencilRef = stencilRef; }

    void InvalidateState() override;
    bool IsValidState() const override { return m_ValidState; }
    bool HandleInvalidState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void SetSRGBWrite(bool enable) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void Finish() override;
    void PresentFrameForwarded(int32_t presentFrameIndex) override;
    void SyncAsyncJobs() override;
    void SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;

    // Playing a lost device: the valid state, and whether HandleInvalidState recovers it.
    void SetValidState(bool valid) { m_ValidState = valid; }
    void SetRecoversFromInvalidState(bool recovers) { m_RecoversFromInvalidState = recovers; }

    // How often each operation ran, and the last operations in order (at most
    // kCallLogCapacity; older ones drop out). Recording allocates nothing.
    uint32_t GetCallCount(NullGfxDeviceCall call) const { return m_CallCounts[call]; }
    int GetCallLogSize() const;
    NullGfxDeviceCall GetCallLogEntry(int index) const;
    void ClearCallLog();

private:
    void Record(NullGfxDeviceCall call);

    bool m_ValidState = true;
    bool m_RecoversFromInvalidState = true;
    uint32_t m_CallCounts[kNullGfxCallCount] = {};
    NullGfxDeviceCall m_CallLog[kCallLogCapacity] = {};
    uint64_t m_CallLogTotal = 0;
};
