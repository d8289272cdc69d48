// The capability record of the OpenGL ES device: filled once, from the context level, the
// extension bits, a few limit queries and the vendor and renderer texts, before any other
// graphics work. Every driver difference is decided here; the rest of the device reads flags.
// On this platform every GPU counts as PowerVR: load actions are clears, invalidation is never
// used. With "-force-clamped" the extensions a rule tests "when not clamped" count as absent.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"

class ApiGLES;
struct GraphicsCaps;

// The GL version a level requires and the shader capability word it guarantees.
struct GLESLevelInfo
{
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    uint32_t shaderCaps = 0;
};
// Levels 1 to 12; zeros for any other.
GLESLevelInfo GetLevelInfoGLES(int32_t level);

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
