// A recorded run of device commands that can be replayed as a unit, with the values that
// depend on the moment of replay (global shader properties, built-in values) filled in at each
// call. The threaded client makes them (BeginRecordingDisplayList / EndRecordingDisplayList).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/threaded/GfxClientRecordingContext.h"
#include "Runtime/Utilities/SharedObject.h"

class GfxDevice;
class ShaderPropertySheet;
class ThreadedStreamBuffer;
struct BuiltinShaderParamValues;

class GfxDisplayList : public ThreadSharedObject<GfxDisplayList>
{
public:
    explicit GfxDisplayList(MemLabelId label) : ThreadSharedObject<GfxDisplayList>(label) {}
    virtual ~GfxDisplayList() {}
    // Replays the list with values from the sheet and the device's built-in values.
    virtual void Call(const ShaderPropertySheet* properties) = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    ThreadedDisplayList(const void* data, uint32_t size, const GfxClientRecordingContext& context);

    void Call(const ShaderPropertySheet* properties) override;

    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    const ParameterPatchInfo& GetPatchInfo() const { return m_PatchInfo; }
    bool GetShadersSet() const { return m_ShadersSet; }
    int32_t GetStencilRef() const { return m_StencilRef; }
    const bool* GetStageActive() const { return m_StageActive; }

    // The patch value transfer that follows a CallDisplayList command: every patch resolved
    // from the sheet and the built-in values, in the list's order.
    void WritePatchValues(ThreadedStreamBuffer& stream, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* properties) const;
    // Its reading side: copies each patch's values into the recorded bytes.
    void ReadPatchValues(ThreadedStreamBuffer& stream);
    // Resolves every patch straight into the recorded bytes (no render thread).
    void PatchInPlace(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* properties);

private:
    dynamic_array<uint8_t> m_Data;
    ParameterPatchInfo m_PatchInfo;
    bool m_ShadersSet = false;
    bool m_StageActive[kShaderTypeCount] = {};
    int32_t m_StencilRef = 0;
};
