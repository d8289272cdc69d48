// The Metal device's encoding state: the current main command buffer, the compute command buffer
// made for compute work outside a render pass, the open render or compute encoder (at most one
// writes to a command buffer at a time), the open pass's descriptor, and the setup the next pass
// opens with. The device's owning thread only.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"

class GfxDeviceMetalBase;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

// How a commit waits for the GPU.
enum MetalCommitWait : int32_t
{
    kMetalCommitNoWait = 0,
    kMetalCommitWaitScheduled = 1,
    kMetalCommitWaitCompleted = 2,
};

// The Metal store action (MTLStoreAction) of a colour attachment: the engine's store action (0
// store, 1 resolve, 2 store and resolve, 3 don't care) with the surface's MSAA hint, the storage
// mode of the attachment's texture and whether it has a resolve texture; forceResolve resolves
// a stored attachment as well.
uint32_t GetMetalStoreAction(int32_t storeAction, uint32_t msaaHint, uint32_t storageMode, bool hasResolveTexture, bool forceResolve);

class MetalEncoderState
{
public:
    typedef void (*EndOfEncoderCallback)(void* userData);

    explicit MetalEncoderState(GfxDeviceMetalBase& device) : m_Device(device) {}
    // Releases the command buffers, encoders and pass descriptor without committing.
    ~MetalEncoderState();
    MetalEncoderState(const MetalEncoderState&) = delete;
    MetalEncoderState& operator=(const MetalEncoderState&) = delete;

    // A new main command buffer from the current queue.
    void CreateCommandBuffer();
    // Chooses the queue (the main display's); a change of queue with a command buffer open
    // invalidates the device state and commits first. Then a main command buffer exists.
    void EnsureCommandBuffer();
    // Nothing without a main command buffer. Ends the compute encoder, commits the compute
    // command buffer before the main one, waits as asked and forgets both.
    void CommitCommandBuffer(MetalCommitWait waitMode);
    void EndComputeEncoding();
    // Opens a render encoder on the main command buffer for the pass descriptor (retained).
    void BeginRenderEncoding(void* passDescriptor);
    // Settles the store actions left unknown, ends the encoder, commits when a split point asked
    // for it, then runs the end-of-encoder callback.
    void EndRenderEncoding();
    // The open compute encoder, or a new one on the compute command buffer (made and enqueued
    // on first use).
    void* GetComputeEncoder();
    // A new compute encoder on the main command buffer unless one is open.
    void BeginComputeEncodingOnMain();
    // A new blit encoder on the main command buffer (owned: the caller ends and releases it).
    void* GetBlitEncoder();
    // The resolve texture the open pass sets for a colour surface of the current setup, or null;
    // and the has-resolve flag of the attachment that shows the surface.
    void* GetResolveTexture(const RenderSurfaceBase* surface) const;
    void SetHasResolve(const RenderSurfaceBase* surface, bool value);

    void* GetMainCommandBuffer() const { return m_MainCommandBuffer; }
    void* GetComputeCommandBuffer() const { return m_ComputeCommandBuffer; }
    void* GetRenderEncoder() const { return m_RenderEncoder; }
    void* GetOpenComputeEncoder() const { return m_ComputeEncoder; }
    void* GetPassDescriptor() const { return m_PassDescriptor; }
    bool IsInRenderEncoder() const { return m_InRenderEncoder; }
    bool RendersToBackBuffer() const { return m_RendersToBackBuffer; }
    bool HasResolve(int32_t attachment) const { return attachment >= 0 && attachment < RenderTargetSetup::kMaxColorAttachments && m_HasResolve[attachment]; }
    // The last command buffer committed: the device's destruction waits for it.
    void* GetLastCommittedCommandBuffer() const { return m_LastCommitted; }
    void SetCommitAfterEncoder(bool commit) { m_CommitAfterEncoder = commit; }
    bool GetCommitAfterEncoder() const { return m_CommitAfterEncoder; }
    void SetEndOfEncoderCallback(EndOfEncoderCallback callback, void* userData)
    {
        m_EndOfEncoderCallback = callback;
        m_EndOfEncoderUserData = userData;
    }

    // The setup the next pass opens with, and its viewport and scissor.
    RenderTargetSetup currentSetup;
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    // The render-pass format table's index of the open pass (-1 none).
    int16_t passFormatIndex = -1;
    // The state objects set last and the stencil reference (-1: unknown).
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = -1;
    // The constant buffers of the bound programs.
    MetalConstantBufferManager constantBuffers;

private:
    // The colour attachment of the current setup that shows the surface, or -1.
    int32_t AttachmentOf(const RenderSurfaceBase* surface) const;

    GfxDeviceMetalBase& m_Device;
    void* m_MainCommandBuffer = nullptr;
    void* m_ComputeCommandBuffer = nullptr;
    void* m_RenderEncoder = nullptr;
    void* m_ComputeEncoder = nullptr;
    void* m_PassDescriptor = nullptr;
    void* m_LastCommitted = nullptr;
    bool m_RendersToBackBuffer = false;
    bool m_CommitAfterEncoder = false;
    bool m_InRenderEncoder = false;
    bool m_HasResolve[RenderTargetSetup::kMaxColorAttachments] = {};
    EndOfEncoderCallback m_EndOfEncoderCallback = nullptr;
    void* m_EndOfEncoderUserData = nullptr;
};
