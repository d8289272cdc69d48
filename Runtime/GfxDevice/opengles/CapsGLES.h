// The capability record of the OpenGL ES device: filled once, from the context level, the
// extension bits, a few limit queries and the vendor and renderer texts, before any other
// graphics work. Every driver difference is decided here; the rest of the device reads flags.
// On this platform every GPU counts as PowerVR: load actions are clears, invalidation is never
// used. With "-force-clamped" the extensions a rule tests "when not clamped" count as absent.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class ApiGLES;
struct GraphicsCaps;
struct FramebufferBitsGLES;

// Bits of the shader capability word (GraphicsCaps::shaderCaps) the device tests.
constexpr uint32_t kShaderCapsRenderTargets4 = 1u << 3;
constexpr uint32_t kShaderCapsRenderTargets8 = 1u << 4;
constexpr uint32_t kShaderCapsTextureArrays = 1u << 10;
constexpr uint32_t kShaderCapsInstancing = 1u << 11;
constexpr uint32_t kShaderCapsGeometry = 1u << 12;
constexpr uint32_t kShaderCapsCubeArrays = 1u << 13;
constexpr uint32_t kShaderCapsCompute = 1u << 14;
constexpr uint32_t kShaderCapsRandomWrite = 1u << 15;
constexpr uint32_t kShaderCapsTessellation = (1u << 16) | (1u << 17);
constexpr uint32_t kShaderCapsLevel31 = 1u << 20;

// The rules other code derives from the level, the clamp flag and the extension bits.
// Framebuffer invalidation exists (before the PowerVR rule turns its use off).
bool HasInvalidateFramebufferGLES(int32_t level, bool clamped);
// Multisampled rendering into textures that resolves by itself.
bool HasMultisampledRenderToTextureGLES(bool clamped);
// Immutable texture storage; versionFromString is the ES major version of the version text.
bool HasTextureStorageGLES(int32_t level, int32_t versionFromString);
bool HasMultipleRenderTargetsGLES(int32_t level);
bool HasDisjointTimerQueryGLES(bool clamped, bool isNVIDIA, bool isTegra, bool isAdreno);

// Fills the shared record and its OpenGL ES part through the call layer's table: the level is
// lowered in place to what the context's version allows; prints the renderer, vendor, version
// and ES version lines and the extension list (or "glGetString(GL_EXTENSIONS) - failure").
void InitGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, int32_t& level, const GLESExtensionList& extensions);

// The usage word of every graphics format (sample, filter, render, blend, random write, the
// multisampled renders of every renderable format, and bit 7 for renderable formats whose
// descriptor asks for it), from the level and the caps filled before.
void InitFormatUsagesGLES(GraphicsCaps& caps, int32_t level);
// The default framebuffer, render-texture and HDR formats: a 5-6-5 default framebuffer of an ES
// level makes both of the first 5-5-5-1 (71); otherwise the colour space's (4 linear, 8 gamma)
// and 8. HDR is RGBA16F where it renders, else the framebuffer's.
void InitDefaultFormatsGLES(GraphicsCaps& caps, int32_t level, int32_t colorSpace, const FramebufferBitsGLES& framebuffer);
