// The payloads of the readback, compute, immediate-mode, pixel, null-geometry, stereo,
// asynchronous and shared-data commands that do not follow the default codec, and the worker
// side that reads and runs them.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GfxDeviceWorker;
class ThreadedStreamBuffer;
class ImageReference;

// GfxCommand::CaptureScreenshot: the rectangle, the caller's pixels and its result byte (32 bytes).
struct GfxCaptureScreenshotPayload
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    bool* result = nullptr;
};
static_assert(sizeof(GfxCaptureScreenshotPayload) == 32, "the screenshot payload is 32 bytes");

// GfxCommand::ReadbackImage: the caller's image, the six arguments and the result byte (40 bytes).
struct GfxReadbackImagePayload
{
    ImageReference* image = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t destinationX = 0;
    int32_t destinationY = 0;
    bool* result = nullptr;
};
static_assert(sizeof(GfxReadbackImagePayload) == 40, "the readback payload is 40 bytes");

// GfxCommand::GrabIntoRenderTexture: the client's two surfaces, then the rectangle (32 bytes).
struct GfxGrabPayload
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
static_assert(sizeof(GfxGrabPayload) == 32, "the grab payload is 32 bytes");

// GfxCommand::CreateComputeProgram: the client's box, the name length (0 without a name) and the
// code size; the code follows as a copied data block.
struct GfxCreateComputeProgramPayload
{
    ComputeProgram** box = nullptr;
    uint64_t nameLength = 0;
    uint64_t codeSize = 0;
};
static_assert(sizeof(GfxCreateComputeProgramPayload) == 24, "the compute creation payload is 24 bytes");

// GfxCommand::UpdateComputeBindings: the box, the three records the device fills and the flag
// (40 bytes).
struct GfxComputeBindingsPayload
{
    ComputeProgram** box = nullptr;
    ComputeShaderKernel* kernel = nullptr;
    ComputeShaderCBList* constantBuffers = nullptr;
    ComputeProgramParamList* uniforms = nullptr;
    uint8_t resourcesResolved = 0;
    uint8_t zero[7] = {};
};
static_assert(sizeof(GfxComputeBindingsPayload) == 40, "the compute bindings payload is 40 bytes");

// GfxCommand::SkinOnGPU: the entry count, then the description (48 bytes); the entries follow,
// one item each.
struct GfxSkinOnGPUPayload
{
    int32_t count = 0;
    uint32_t padding = 0;
    GfxBuffer* sourceBuffer = nullptr;
    uint64_t sourceOffset = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    GfxBuffer* destinationBuffer = nullptr;
    uint32_t channelFlags = 0;
    uint8_t lastOfFrame = 0;
    uint8_t zero[3] = {};
};
static_assert(sizeof(GfxSkinOnGPUPayload) == 48, "the skinning payload is 48 bytes");

// GfxCommand::UpdateComputeResources: the record's four groups in member order, each its 32-bit
// count and then its arrays, every array at the next multiple of 4 (64-bit arrays too, so they
// are read by copying, never in place) and padded to a multiple of 4.
constexpr uint32_t kGfxMaxComputeResourcesPerGroup = 1024;
// Whether the record can travel: no group over the limit, no missing array (logged).
bool IsGfxComputeResourcesCarriable(const ComputeResources* resources);
void WriteGfxComputeResources(ThreadedStreamBuffer& stream, const ComputeResources& resources);

// Reads and runs one of these commands; false when the id is not one of them.
bool RunGfxOperationCommand(GfxDeviceWorker& worker, GfxDevice& real, int32_t id, ThreadedStreamBuffer& stream);
