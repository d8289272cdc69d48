// The interface table native plugins get the Metal device's objects through, registered at start
// under both identifiers (each its own copy). Every function acts on the real device of the
// moment, reads its state without locking (plugins call them from the render thread during
// plugin events) and answers null for an object that does not exist. Objects are borrowed.
#pragma once
#include <cstdint>

struct RenderSurfaceBase;

struct MetalPluginInterface
{
    // The Metal framework bundle the shell loaded, and the device's MTLDevice.
    void* (*MetalBundle)();
    void* (*MetalDevice)();
    // The command buffer being recorded, the open render encoder, and ending the render pass.
    void* (*CurrentCommandBuffer)();
    void* (*CurrentCommandEncoder)();
    void (*EndCurrentCommandEncoder)();
    // A copy of the open pass's descriptor (owned by the caller).
    void* (*CurrentRenderPassDescriptor)();
    // The device's surface of a surface handle; its texture (a colour surface fetches its
    // display's drawable first), its resolve texture (colour surfaces only, after the drawable)
    // and its stencil texture (depth surfaces only).
    RenderSurfaceBase* (*RenderSurfaceFromHandle)(void* surface);
    void* (*TextureFromRenderSurface)(RenderSurfaceBase* surface);
    void* (*ResolvedTextureFromRenderSurface)(RenderSurfaceBase* surface);
    void* (*StencilTextureFromRenderSurface)(RenderSurfaceBase* surface);
};

constexpr uint64_t kMetalPluginInterfaceGUIDHigh = 0x992C8EAEA95811E5ull;
constexpr uint64_t kMetalPluginInterfaceGUIDLow = 0x9A62C4B5B9876117ull;
constexpr uint64_t kMetalPluginInterfaceV2GUIDHigh = 0x29F8F3D03833465Eull;
constexpr uint64_t kMetalPluginInterfaceV2GUIDLow = 0x92138551C15D823Dull;
