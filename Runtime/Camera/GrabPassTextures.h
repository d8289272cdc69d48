// Grab passes: what has been drawn so far, copied into temporary render textures that later
// passes sample under the grab name ("_GrabTexture" for a pass without a name of its own). The
// forward loop prepares one texture per name before it draws (a named one is grabbed once per
// loop, the default one at every grab pass); a pass applied outside a loop grabs for the current
// camera at once. The temporaries go back to the pool when the camera's render loop ends.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

class Camera;
class RenderTexture;
struct RenderSurfaceBase;
struct RenderTextureDesc;
struct ShaderPassContext;
namespace ShaderLab
{
class Pass;
}

// One prepared grab: the sheet holding the grab name's texture property, the surface the grab
// copies into, the rectangle of the target it copies, the texture's size.
struct GrabPassTexture
{
    enum Flags : uint32_t
    {
        kDefaultName = 1u << 0,
        kGrabbed = 1u << 1,
    };

    explicit GrabPassTexture(MemLabelId label) : properties(label) {}

    ShaderPropertySheet properties;
    RenderSurfaceBase* colorSurface = nullptr;
    RectInt rect;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
};

// The grabs one render loop prepared, ordered by grab name; owns them.
class GrabPassTextures
{
public:
    explicit GrabPassTextures(MemLabelId label);
    ~GrabPassTextures();
    GrabPassTextures(const GrabPassTextures&) = delete;
    GrabPassTextures& operator=(const GrabPassTextures&) = delete;

    GrabPassTexture* Find(FastPropertyName name) const;
    // A new entry for a name not in the map (null when it is).
    GrabPassTexture* Add(FastPropertyName name);
    size_t GetCount() const { return m_Entries.size(); }
    void Clear();

private:
    struct Entry
    {
        int32_t name;
        GrabPassTexture* texture;
    };
    MemLabelId m_Label;
    dynamic_array<Entry> m_Entries;
};

// The pass's grab name, "_GrabTexture" when it has none.
FastPropertyName GetGrabPassName(const ShaderLab::Pass& pass);
// The description of a grab texture: no depth; the active render texture's size, anti-aliasing,
// dimension and colour format, else the camera's pixel size, 2D and its default colour format.
// Flags 130, 0x400 more when dynamically scalable, 4 more when the colour format is not the
// device's default HDR one.
RenderTextureDesc GetGrabTextureDesc(const Camera& camera, const RenderTexture* active);
// A pooled "GrabPass Temp" texture for the grab: the default name's replaces the previous default
// one; a named one already taken this frame is returned again with alreadyGrabbed set. A new one
// gets the camera's pixel rectangle of the active target when grabNow is set, and bilinear
// filtering. Null when the pool gives none.
RenderTexture* GetGrabTexture(const Camera& camera, FastPropertyName name, bool isDefault, bool grabNow, bool* alreadyGrabbed);
// Before the loop draws: an entry of the map for the pass's grab name (its texture set on the
// global sheet); false when no texture could be had.
bool PrepareGrabPass(GrabPassTextures& grabMap, const ShaderLab::Pass& pass, const Camera& camera);
// Applying a grab pass: through the map's entry when given (grabbing unless it is a named one
// already grabbed), else for the current camera; the texture goes on the context's sheet.
void ApplyGrabPass(const ShaderLab::Pass& pass, ShaderPassContext& context, GrabPassTextures* grabMap);
// The default and the named grab textures back to the pool (end of a camera's render loop).
void ReleaseGrabTextures();
// Forgets the grab textures without touching the pool (start-up and shut-down).
void ResetGrabTextures();
// Pass application grabs through ApplyGrabPass (installed at the camera module's load).
void InstallGrabPassApplication();
void RemoveGrabPassApplication();
