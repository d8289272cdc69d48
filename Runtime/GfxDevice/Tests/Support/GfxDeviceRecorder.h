// The recorder device for tests: a threadable device that implements every operation and
// appends one canonical line per call, "Name(argument, ...)". Pointers print as stable handles
// ("B3" buffers, "S2" surfaces, "G1" programs, "C4" compute programs, "R5" state objects, "P6"
// anything else, "null"), floats as their bit patterns, non-const references the device writes
// through as "out". Base bodies still run, so the base logic is observable through it; the
// operations every device supplies answer deterministically (buffers own real memory).
//
// It counts calls made off the real-device thread, unpaired thread-ownership changes and threaded
// client records handed to it in place of real surfaces, and has
// knobs: a sleep per operation, failing platform surface creation, the valid state and a delay in
// PresentFrame.
#pragma once
struct GraphicsCaps;
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/GfxThreadableDevice.h"

class GfxDeviceRecorder : public GfxThreadableDevice
{
public:
    explicit GfxDeviceRecorder(GfxDeviceRenderer renderer = kGfxRendererNull);
    ~GfxDeviceRecorder() override;

    using GfxDevice::SetRenderTargets;
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments) result name parameters override;
#include "Runtime/GfxDevice/GfxDeviceOps.def"
    void ThreadedCreationHook(int32_t argument) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount], const uint8_t* const values[kShaderTypeCount]) override;

    // The log, oldest first.
    const std::vector<std::string>& GetLines() const { return m_Lines; }
    void ClearLines()
    {
        m_Lines.clear();
        m_DataDigests.clear();
    }
    void AddLine(std::string line)
    {
        if (m_Recording)
            m_Lines.push_back(std::move(line));
    }
    // Calls of the operation since the last ClearLines.
    size_t CountCalls(const char* name) const;
    // The names of the calls in order ("BeginFrame", "PresentFrame" ...).
    std::vector<std::string> GetCallNames() const;
    // The handle a pointer prints as (the prefix of its kind and its number).
    std::string HandleOf(const void* pointer, char prefix);

    // Knobs. Without recording the device only answers (no lines, no checks): for timing.
    void SetRecording(bool recording) { m_Recording = recording; }
    void SetValidState(bool valid) { m_ValidState = valid; }
    void SetRecoversFromInvalidState(bool recovers) { m_RecoversFromInvalidState = recovers; }
    void SetFailPlatformSurfaceCreation(bool fail) { m_FailPlatformSurfaces = fail; }
    void SetOperationSleepMicroseconds(uint32_t microseconds) { m_OperationSleep = microseconds; }
    void SetPresentDelayMicroseconds(uint32_t microseconds) { m_PresentDelay = microseconds; }
    // The renderer the device reports (what the capability checks read).
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    // Gives the device a dynamic vertex buffer that logs its chunks as "DynamicVBO.*" lines
    // (committed bytes as a digest) and hands out real memory.
    void EnableDynamicVBO();
    // A digest of the bytes every upload, buffer update and buffer write passed, in call order.
    const std::vector<std::string>& GetDataDigests() const { return m_DataDigests; }
    void AddDataDigest(const char* name, const void* data, size_t size);

    // Checks: calls made off the real-device thread; ownership releases without an acquire.
    uint32_t GetThreadViolations() const { return m_ThreadViolations; }
    int32_t GetOwnershipDepth() const { return m_OwnershipDepth; }
    uint32_t GetOwnershipViolations() const { return m_OwnershipViolations; }
    uint32_t GetPresentCount() const { return m_PresentCount.load(); }
    // Surfaces passed to the device that are a threaded client's records, not real surfaces.
    uint32_t GetClientSurfaceLeaks() const { return m_ClientSurfaceLeaks; }
    // Calls of the operations any thread may make, made off the real-device thread (not logged).
    uint32_t GetOffThreadCalls() const { return m_OffThreadCalls.load(); }

    // Called by the generated operation bodies.
    template<auto Operation, typename... Args>
    void RecordOperation(const char* name, Args&&... arguments);
    void AppendHandle(std::string& line, const void* pointer, char prefix);

    // What the operations every device supplies keep.
    struct StoredState
    {
        bool sRGBWrite = false;
        bool wireframe = false;
        bool normalizationBackface = false;
        bool scissorEnabled = false;
        RectInt viewport;
        RectInt scissor;
        const DeviceBlendState* blend = nullptr;
        const DeviceDepthState* depth = nullptr;
        const DeviceRasterState* raster = nullptr;
        const DeviceStencilState* stencil = nullptr;
    };
    StoredState stored;
    std::vector<std::unique_ptr<DeviceBlendState>> blendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> depthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> stencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> rasterStates;
    // The value blocks of the last SetShadersThreadable per stage, and the vertex stage's block
    // of every call.
    std::vector<uint8_t> shaderValues[kShaderTypeCount];
    std::vector<std::vector<uint8_t>> shaderValueLog;
    // Every DrawBuffers while recording, with its streams and ranges.
    struct RecordedDraw
    {
        GfxBuffer* indexBuffer = nullptr;
        uint32_t indexStride = 0;
        std::vector<VertexStreamSource> streams;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration = nullptr;
    };
    std::vector<RecordedDraw> draws;
    // Whether IsShaderActive answers true (a pass is applied).
    bool shaderActive = false;
    // Asynchronous readback: requests run (status 1, then readbackFinishStatus at the
    // readbackUpdatesToFinish-th update) instead of failing; the parameters of every request.
    bool readbackSupported = false;
    int32_t readbackUpdatesToFinish = 1;
    int32_t readbackFinishStatus = 0;
    std::vector<AsyncReadbackParams> readbackRequests;
    struct PendingReadback
    {
        AsyncReadbackParams params;
        int32_t updatesLeft = 1;
    };
    std::unordered_map<const void*, PendingReadback> m_ReadbackPending;
    // What CaptureScreenshot answers after it wrote its pixel pattern.
    bool screenshotResult = true;
    // Constant buffers CreateComputeConstantBuffers made (their ids count from 100).
    uint32_t constantBuffersMade = 0;
    // The compute programs CreateComputeProgram handed out.
    std::vector<std::unique_ptr<uint8_t>> computePrograms;

    // Internal: the knobs and counters the answers use.
    bool m_Recording = true;
    bool m_ValidState = true;
    bool m_RecoversFromInvalidState = true;
    bool m_FailPlatformSurfaces = false;
    uint32_t m_OperationSleep = 0;
    uint32_t m_PresentDelay = 0;
    uint32_t m_ThreadViolations = 0;
    int32_t m_OwnershipDepth = 0;
    uint32_t m_OwnershipViolations = 0;
    uint32_t m_ClientSurfaceLeaks = 0;
    // Read by the main thread while a render thread presents.
    std::atomic<uint32_t> m_PresentCount{0};
    std::atomic<uint32_t> m_OffThreadCalls{0};

    // Protected state of the device the answers read and write.
    GfxDeviceState& State() { return m_State; }
    const RenderTargetSetup& ActiveSetup() const { return m_ActiveSetup; }
    void SendStatsToShell() { SendFrameStatsToShell(); }

private:
    void BeforeOperation();

    std::vector<std::string> m_Lines;
    std::vector<std::string> m_DataDigests;
    std::unordered_map<const void*, uint32_t> m_Handles;
    uint32_t m_NextHandle = 1;
};

// A buffer of the recorder: real memory of the described size.
class GfxRecorderBuffer : public GfxBuffer
{
public:
    explicit GfxRecorderBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc), bytes(size_t(desc.size)) {}
    std::vector<uint8_t> bytes;
};

// The operations' names in slot order (the destructors excluded), and how many there are.
const char* const* GetGfxDeviceOperationNames();
size_t GetGfxDeviceOperationCount();

// What the recorder renders, as a full-featured device: every render-texture format (linear and
// sRGB) as a target, render textures up to 16384 pixels a side. Devices made through the
// factory fill the capabilities so; the device's destruction puts the defaults back.
void SetRecorderRenderTargetCaps(GraphicsCaps& caps);

// While it lives, creating a device for renderer 4 (what every test without a shell asks for:
// the shell chose no interface) makes a recorder, created directly ("force-gfx-direct" in the
// boot configuration). Declare it after anything that reloads the boot configuration. Devices
// made through the factory are freed by DestroyGfxDevice (label GfxDevice).
class GfxDeviceRecorderScope
{
public:
    GfxDeviceRecorderScope();
    ~GfxDeviceRecorderScope();
    GfxDeviceRecorderScope(const GfxDeviceRecorderScope&) = delete;
    GfxDeviceRecorderScope& operator=(const GfxDeviceRecorderScope&) = delete;

    // The main-thread device as the recorder (null without a device).
    static GfxDeviceRecorder* Device();
};
