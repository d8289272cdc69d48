#include "Runtime/GfxDevice/NullGfxDevice.h"

namespace
{
const char* const kNullGfxDeviceCallNames[kNullGfxCallCount] = {
    "BeginFrame",
    "EndFrame",
    "HandleInvalidState",
    "SetSRGBWrite",
    "SetInvertProjectionMatrix",
    "ResetFrameStats",
    "BeginFrameStats",
    "Finish",
    "InvalidateState",
    "PresentFrame",
    "SyncAsyncJobs",
    "SetRenderTargets",
};
}

const char* GetNullGfxDeviceCallName(NullGfxDeviceCall call)
{
    return call >= 0 && call < kNullGfxCallCount ? kNullGfxDeviceCallNames[call] : "";
}

NullGfxDevice::NullGfxDevice()
{
    m_Renderer = kGfxRendererNull;
}

void NullGfxDevice::Record(NullGfxDeviceCall call)
{
    ++m_CallCounts[call];
    m_CallLog[m_CallLogTotal % kCallLogCapacity] = call;
    ++m_CallLogTotal;
}

int NullGfxDevice::GetCallLogSize() const
{
    return m_CallLogTotal < kCallLogCapacity ? int(m_CallLogTotal) : kCallLogCapacity;
}

NullGfxDeviceCall NullGfxDevice::GetCallLogEntry(int index) const
{
    const uint64_t first = m_CallLogTotal - uint64_t(GetCallLogSize());
    return m_CallLog[(first + uint64_t(index)) % kCallLogCapacity];
}

void NullGfxDevice::ClearCallLog()
{
    m_CallLogTotal = 0;
    for (uint32_t& count : m_CallCounts)
        count = 0;
}

void NullGfxDevice::InvalidateState()
{
    Record(kNullGfxCallInvalidateState);
    GfxDevice::InvalidateState();
}

bool NullGfxDevice::HandleInvalidState()
{
    Record(kNullGfxCallHandleInvalidState);
    if (m_RecoversFromInvalidState)
        m_ValidState = true;
    return m_ValidState;
}

void NullGfxDevice::BeginFrame()
{
    Record(kNullGfxCallBeginFrame);
    GfxDevice::BeginFrame();
}

void NullGfxDevice::EndFrame()
{
    Record(kNullGfxCallEndFrame);
    GfxDevice::EndFrame();
}

void NullGfxDevice::SetSRGBWrite(bool enable)
{
    Record(kNullGfxCallSetSRGBWrite);
    GfxDevice::SetSRGBWrite(enable);
}

void NullGfxDevice::SetInvertProjectionMatrix(bool enable)
{
    Record(kNullGfxCallSetInvertProjectionMatrix);
    GfxDevice::SetInvertProjectionMatrix(enable);
}

void NullGfxDevice::ResetFrameStats()
{
    Record(kNullGfxCallResetFrameStats);
    GfxDevice::ResetFrameStats();
}

void NullGfxDevice::BeginFrameStats()
{
    Record(kNullGfxCallBeginFrameStats);
    GfxDevice::BeginFrameStats();
}

void NullGfxDevice::Finish()
{
    Record(kNullGfxCallFinish);
}

void NullGfxDevice::PresentFrameForwarded(int32_t presentFrameIndex)
{
    Record(kNullGfxCallPresentFrame);
    GfxDevice::PresentFrameForwarded(presentFrameIndex);
}

void NullGfxDevice::SyncAsyncJobs()
{
    Record(kNullGfxCallSyncAsyncJobs);
}

void NullGfxDevice::SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Record(kNullGfxCallSetRenderTargets);
    GfxDevice::SetRenderTargets(color, depth);
}
