// The OpenGL ES device's state record: what it bound (program, the texture and sampler of each
// unit), the sampler objects it made by sampler state, its current and default render states
// and whether the built-in matrices must go to the program again. The device owns it and
// publishes it (gDeviceStateGLES); binding goes through here so that the device's records and the
// call layer's cache agree. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/StatesGLES.h"

class GfxDevice;

// The sampler state of a unit the device does not know (and the request for no sampler).
constexpr uint32_t kUnknownSamplerStateGLES = 0xFFFFFFFFu;

struct TextureUnitStateGLES
{
    GLuint name = kNoObjectGLES;
    uint32_t samplerState = kUnknownSamplerStateGLES;
    GLenum target = 0;
};

struct DeviceStateGLES
{
    static constexpr int kTextureUnitCount = 64;

    DeviceStateGLES() = default;
    // The call layer forgets the record.
    ~DeviceStateGLES();
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    // Sampler objects exist for the packed sampler states below this (filter bits 0-1, wrap U
    // bits 2-3, V bits 4-5, W bits 6-7); the states above it bind sampler 0.
    static constexpr uint32_t kSamplerCacheSize = 512;

    // The call layer the record binds through and the device whose state caches make the
    // default states (none in tests of the call layer alone).
    ApiGLES* api = nullptr;
    GfxDevice* device = nullptr;

    GLuint program = kNoObjectGLES;
    TextureUnitStateGLES textureUnits[kTextureUnitCount];
    // The highest unit used, plus one; the active unit (-1 unknown).
    int32_t textureUnitCount = 0;
    int32_t activeTextureUnit = -1;
    GLuint samplers[kSamplerCacheSize] = {};

    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    int32_t stencilReference = 0;
    const DeviceBlendState* defaultBlendState = nullptr;
    const DeviceDepthState* defaultDepthState = nullptr;
    const DeviceStencilState* defaultStencilState = nullptr;
    const DeviceRasterState* defaultRasterState = nullptr;
    // Write mask 0 on every target (with the colour-write quirk: mask 0xF, factors Zero and One).
    const DeviceBlendState* noColorWriteBlendState = nullptr;
    // The interned state objects by their full descriptions; they grow for the device's life
    // (shader passes have a finite set of states).
    StateCacheGLES<DeviceBlendStateGLES, BlendStateKeyGLES> blendStates;
    StateCacheGLES<DeviceDepthStateGLES, DepthStateKeyGLES> depthStates;
    StateCacheGLES<DeviceStencilStateGLES, StencilStateKeyGLES> stencilStates;
    StateCacheGLES<DeviceRasterStateGLES, RasterStateKeyGLES> rasterStates;
    bool matricesDirty = true;
    // Colour surfaces with automatic mips that were rendered into: their mips are made at the
    // next change of target.
    dynamic_array<RenderSurfaceBase*> autoMipmapSurfaces{MemLabelIdentifier::GfxDevice};

    // Binds the program through the call layer when it is not the current one; with patches (and
    // tessellation in the caps) sets their vertex count; always applies the clip mask; the
    // built-in matrices go to the program before the next draw.
    void SetProgram(GLuint name, bool usesPatches, int32_t patchVertices, uint32_t clipMask);
    // Units (below the caps' count) that hold the texture forget it.
    void ForgetTexture(GLuint name);
    // Every unit record and binding unknown, then ResetToDefaults.
    void Invalidate();
    // The call layer's full reset, then the default states (blend off on every target, depth
    // compared always without writes, stencil off, back faces culled) become the current ones.
    void ResetToDefaults();
    // Deletes the sampler objects the record made.
    void DeleteSamplers();
    // Frees every state object (the device's end); the current and default states go with them.
    void ClearStateCaches();

    // How many state objects the four caches hold.
    uint32_t StateObjectCount() const { return uint32_t(blendStates.Count() + depthStates.Count() + stencilStates.Count() + rasterStates.Count()); }
    // The interned objects of descriptions (also for the call layer and the blitter).
    const DeviceBlendState* InternBlendState(const GfxBlendState& state);
    const DeviceDepthState* InternDepthState(const GfxDepthState& state);
    const DeviceStencilState* InternStencilState(const GfxStencilState& state);
    const DeviceRasterState* InternRasterState(const GfxRasterState& state);
};

// The device's record (null while no OpenGL ES device exists).
extern DeviceStateGLES* gDeviceStateGLES;

// Binds the texture on the unit, with the sampler object of the packed sampler state when the
// caps use sampler objects (kUnknownSamplerStateGLES: none). A unit at or above the caps' count
// logs "OpenGL Error: Invalid texture unit!" and binds nothing.
void BindTextureUnitGLES(DeviceStateGLES& state, GLuint name, GLenum target, int32_t unit, uint32_t samplerState);
