// The blit: one texture drawn onto a render target (null: the back buffer) as a quad through a
// shader, the engine's one way to copy or filter a texture on the GPU. The copy blit draws with
// one of eight hidden built-in materials, made on first use; other callers bring their own
// material or shader and pass.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
class GfxDevice;
struct ShaderPassContext;

enum BuiltinBlitMaterial : int32_t
{
    kBlitCopy = 0,                                  // "Hidden/BlitCopy"
    kBlitTexArraySlice = 1,                         // "Hidden/VR/BlitTexArraySlice"
    kBlitCopyDepth = 2,                             // "Hidden/BlitCopyDepth"
    kBlitConvertTexture = 3,                        // "Hidden/ConvertTexture"
    kBlitToDepth = 4,                               // "Hidden/BlitToDepth"
    kBlitToDepthMSAA = 5,                           // "Hidden/BlitToDepth_MSAA"
    kBlitTexArraySliceToDepth = 6,                  // "Hidden/VR/BlitTexArraySliceToDepth"
    kBlitTexArraySliceToDepthMSAA = 7,              // "Hidden/VR/BlitTexArraySliceToDepth_MSAA"
    kBuiltinBlitMaterialCount = 8,
};

// Blit flags.
enum BlitFlags : uint32_t
{
    // Always bind the destination as the render target.
    kBlitBindDestination = 1,
    // Set the source as "_MainTex" (added when the material has "_MainTex").
    kBlitSetMainTexture = 2,
    // Keep the current viewport when the destination is bound.
    kBlitKeepViewport = 4,
};

// The cached material of the built-in shader, made (hide flags 61) on first use; null, with the
// error "Unable to blit. Shader is not yet initialized!", while the shader cannot be found
// (nothing is cached then: the next call looks again). Null for an index outside 0..7.
Material* GetBlitMaterial(int32_t index);
Material* GetConvertTextureMaterial();
// The cache forgotten (the materials themselves go with the other engine objects).
void ForgetBlitMaterials();

// Copy blit. A null source with a destination grabs the active target's pixels into the
// destination; otherwise nothing happens when source equals destination, else the source is
// drawn with "Hidden/BlitCopyDepth" (a depth render texture) or "Hidden/BlitCopy", all passes.
void Blit(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale, const Vector2f& offset,
    uint32_t flags);
// With the material's built values and shader; flag kBlitSetMainTexture added when the material
// has "_MainTex". Pass -1 draws every pass.
void BlitWithMaterial(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material, int32_t pass,
    uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset);
// The blit core: the quad drawn once per selected pass of the shader's first sub-shader. A pass
// outside the shader's logs "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d
// passes)" and draws nothing. The device's matrices, wireframe flag and stereo state are put
// back afterwards. Answers how many quads were drawn.
int32_t BlitWithShaderPasses(ShaderPassContext& passContext, Texture* source, RenderTexture* destination, int32_t depthSlice, const SharedMaterialData& material,
    const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset);

// Binds the destination when flag kBlitBindDestination is set, when the active target is
// multisampled or when random-write targets are bound.
void SetBlitDestination(GfxDevice& device, RenderTexture* destination, int32_t depthSlice, uint32_t flags, int32_t face);
// The destination's surfaces (created first; the back buffer's for null) as the one colour
// target, mip 0, the face, and the depth slice for volume, array and cube-array destinations.
void ActivateBlitTarget(RenderTexture* destination, int32_t depthSlice, uint32_t activationFlags, int32_t face);

// The stereo state of one blit: a stereo mode the device is in is switched off for the blit and
// put back at the scope's end. Render textures here have no two-eye form (no stereo module is
// installed), so a blit never switches stereo on.
class BlitStereoScope
{
public:
    explicit BlitStereoScope(RenderTexture* destination);
    ~BlitStereoScope();
    BlitStereoScope(const BlitStereoScope&) = delete;
    BlitStereoScope& operator=(const BlitStereoScope&) = delete;
    bool IsStereo() const { return m_SwitchedToStereo; }

private:
    int32_t m_PreviousMode = 0;
    bool m_SwitchedToStereo = false;
};

// The eye's scale and offset (1, 1, 0, 0 without stereo) into every scale-offset companion of the
// material's textures and the camera depth textures' (target: the blit's sheet); with
// kBlitSetMainTexture, "_MainTex_ST" takes the caller's scale and offset.
class ShaderPropertySheet;
void SetBlitEyeScaleOffset(ShaderPropertySheet& target, const ShaderPropertySheet& materialProperties, int32_t eye, bool stereo, Texture* source,
    uint32_t flags, const Vector2f& scale, const Vector2f& offset);

// Sets (on) or clears the memoryless flag of a multisampled target's surfaces (null: the back
// buffer's).
void SetRenderSurfacesMemoryless(RenderTexture* target, bool on);
// Creates the target's surfaces (null: the back buffer) and lets the device forget the colour
// contents of a texture surface. False when the surfaces cannot be made.
bool PrepareImageFilterTarget(RenderTexture* target);

// The current camera's pixel rectangle for a copy from the active target (false: none is
// rendering); the camera module installs it.
typedef bool (*BlitCameraRectFunction)(RectInt& rect);
void SetBlitCameraRectFunction(BlitCameraRectFunction function);
