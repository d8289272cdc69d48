// What a device counts while it draws a frame, and the collector of GPU frame timings a back
// end may install. Every device keeps two statistics records: the current one and a saved copy.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"

struct GfxDeviceStats
{
    // The counters ResetFrameStats zeroes and SaveFrameStats copies.
    struct Counters
    {
        uint32_t stateChanges[7] = {}; // the last one counts render-target changes
        uint32_t batches = 0;
        uint32_t drawCalls = 0;
        uint64_t primitives = 0;
        uint64_t primitivesSecond = 0;
        uint64_t vertices = 0;
        uint32_t dynamicBatches = 0;
        uint32_t dynamicBatchedMeshes = 0;
        uint64_t dynamicBatchedPrimitives = 0;
        uint64_t dynamicBatchedVertices = 0;
        // Instanced draws, as the back ends count them.
        uint32_t instancedBatches = 0;
        uint32_t instancedDrawCalls = 0;
        uint64_t instancedPrimitives = 0;
        uint64_t instancedVertices = 0;
        // Buffer uploads and their bytes, by kind of buffer.
        uint32_t vertexBufferUploads = 0;
        uint64_t vertexBufferUploadBytes = 0;
        uint32_t indexBufferUploads = 0;
        uint64_t indexBufferUploadBytes = 0;
        uint32_t setPassCalls = 0;
        uint32_t shadowCasters = 0;
        uint32_t renderTextureCount = 0;
        // Copies of the active target into render textures (GrabIntoRenderSurface).
        uint32_t grabs = 0;
        uint64_t dynamicBatchingTicks = 0;
        uint32_t usedTextureCount = 0;
        uint64_t usedTextureBytes = 0;
        // What the recording thread itself counts when a client stands in front of the device.
        uint32_t clientDrawCalls = 0;
        uint64_t clientPrimitives = 0;
        uint64_t clientVertices = 0;
    };
    // What a back end counts of its own.
    struct BackEndCounters
    {
        uint32_t commandBuffers = 0;
        uint32_t renderPasses = 0;
        uint64_t uploadedBytes = 0;
        // The render state objects the back end holds at the end of the frame (interned for its
        // whole life).
        uint32_t stateObjects = 0;
    };

    // One upload of bytes into a buffer of the target bits (vertex or index; others uncounted).
    void AddBufferUpload(uint32_t target, uint64_t bytes);

    Counters counters;
    // The default screen the memory figures describe until a back end sets its own: 64 × 64
    // pixels of 4 bytes of colour, 4 of depth and 4 of resolve, and the render textures' bytes.
    uint32_t screenWidth = 64;
    uint32_t screenHeight = 64;
    uint32_t colorBytesPerPixel = 4;
    uint32_t depthBytesPerPixel = 4;
    uint32_t resolveBytesPerPixel = 4;
    uint64_t screenBytes = 49152;
    uint64_t renderTextureBytes = 0;
    BackEndCounters backEnd;
    // The uptime at BeginFrameStats; the seconds between it and EndFrameStats on the thread that
    // owns the device object, and the render thread's own span.
    double timerStart = 0.0;
    float mainThreadTime = 0.0f;
    float renderThreadTime = 0.0f;
    uint8_t gathering = 0;
};

// The record a back end hands to callbackPresent: (AppControllerPresent), from the device's frame
// statistics (the engine fills it; the shell ignores it).
struct KestuFrameStats;
void FillKestuFrameStats(const GfxDeviceStats& stats, KestuFrameStats& record);

// The collector of GPU frame timings. The base captures nothing; the Metal collector keeps a
// ring of frames.
// One frame: when it was presented and when its CPU work ended (100-nanosecond ticks since 1970),
// its CPU and GPU times in milliseconds, and the dynamic-resolution scale record the frame
// carried (its height and width scales and sync interval).
struct FrameTiming
{
    uint64_t presentTime = 0;
    double cpuFrameTime = 0.0;
    uint64_t cpuFrameEnd = 0;
    double gpuFrameTime = 0.0;
    float heightScale = 0.0f;
    float widthScale = 0.0f;
    uint32_t syncInterval = 0;
};

class FrameTimingManager
{
public:
    FrameTimingManager() = default;
    virtual ~FrameTimingManager() {}
    FrameTimingManager(const FrameTimingManager&) = delete;
    FrameTimingManager& operator=(const FrameTimingManager&) = delete;

    virtual void CaptureTimings() {}
    virtual void UpdateTimings() {}
    // The display's refresh rate; 0 when the collector does not know it.
    virtual float GetRefreshRate() { return 0.0f; }
    virtual uint64_t GetCpuTimerFrequency() { return 0; }
    virtual uint64_t GetGpuTimerFrequency() { return 0; }

    uint32_t GetCapturedTimingCount() const { return m_CapturedCount; }
    const FrameTiming& GetCapturedTiming(uint32_t index) const { return m_Captured[index < 2 ? index : 1]; }

protected:
    FrameTiming m_Captured[2];
    uint32_t m_CapturedCount = 0;
    Mutex m_Mutex;
};

// Primitives of n indices (or vertices) of the topology, as the draws count them: quads are
// drawn as two triangles per four vertices.
inline uint64_t CountDrawPrimitives(GfxPrimitiveType topology, uint64_t n)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
        case kPrimitiveQuads: return (n / 2) & ~uint64_t(1);
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
        case kPrimitivePoints: return n;
        default: return 0;
    }
}
