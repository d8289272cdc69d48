// The lens-flare manager: one record per flare source (a light with a flare asset, or a
// lens-flare component, of which no class is registered here), one brightness per record and
// camera, faded towards 1 while the source is in view and not hidden behind 2D colliders, and
// towards 0 otherwise. A camera's visible flares are drawn as screen-space quads along the line
// from the source through the screen's centre, in one geometry job. Records follow their
// transforms through two transform-replacement systems (0 lens-flare components, 1 lights).
//
// Main thread, but the visibility jobs: they read the records and write their own brightness
// entries while the main thread waits.
#pragma once
#include <cstdint>
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class IPhysics2D;
class Material;
class Texture;
class Transform;
struct TransformAccess;

// One sprite of a flare asset.
struct FlareElement
{
    int32_t imageIndex = 0;
    float position = 0.0f; // along the line from the source (0) through the screen centre (1)
    float size = 1.0f;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    bool useLightColor = false;
    bool rotate = false;
    bool zoom = false;
    bool fade = false;
};

// A flare asset as the drawing reads it.
struct FlareAsset
{
    Texture* texture = nullptr;
    int32_t textureLayout = 0;
    bool useFog = false;
    dynamic_array<FlareElement> elements{MemLabelIdentifier::Renderer};
};

// No flare asset class is registered here: asset instance IDs resolve through this hook (none by
// default, so nothing resolves).
typedef const FlareAsset* (*FlareAssetResolver)(int32_t instanceID);
void SetFlareAssetResolver(FlareAssetResolver resolver);
const FlareAsset* ResolveFlareAsset(int32_t instanceID);

struct FlareRecord
{
    ColorRGBAf color;
    Vector3f position = Vector3f(0, 0, 0);
    int32_t flareAsset = 0;
    Transform* transform = nullptr;
    uint32_t layerBit = 0xFFFFFFFFu;
    uint32_t ignoredLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    int32_t hierarchySystem = 0;
    uint8_t directional = 0;
    uint8_t used = 1;
};

// One brightness step towards the target: up by fade speed x dt (to at most 1), down by half of
// that (to at least 0).
float StepFlareBrightness(float brightness, float target, float fadeSpeed, float dt);
// The visibility target of one record: 0 outside the viewport's open square, behind the camera,
// beyond the far distance (not directional) or behind a 2D collider; else 1. Physics may be null.
float ComputeFlareTarget(const FlareRecord& record, const Vector3f& viewport, float farDistance, const Vector3f& cameraPosition,
    IPhysics2D* physics, int32_t physicsScene);
// The UV cell (x, y, width, height; v from the top as laid out, before the half-texel inset and
// the flip) of an image of a texture layout.
void GetFlareLayoutCell(int32_t layout, int32_t image, float& x, float& y, float& width, float& height);

class FlareManager : public ILightFlares
{
public:
    static constexpr const char* kHierarchySystemName = "s_HierarchySystemFlareTransformReplacement%d";
    static constexpr int32_t kVisibilityBatch = 10;

    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    // The camera's brightness array (one 0 per record); nothing when it has one.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    // Null without an array.
    dynamic_array<float>* GetCameraBrightness(const Camera& camera);

    // A free record again (its brightness 0 in every camera), else a new one (every camera's
    // array grows by one 0).
    int32_t AddFlare(int32_t hierarchySystem) override;
    void UpdateFlare(int32_t index, int32_t flareAsset, Transform* transform, bool directional, const ColorRGBAf& color, uint32_t layerBit,
        uint32_t ignoredLayers, float brightness, float fadeSpeed) override;
    // Detaches the record's transform and frees it.
    void DeleteFlare(int32_t index) override;
    bool ResolvesFlareAsset(int32_t instanceID) const override { return ResolveFlareAsset(instanceID) != nullptr; }
    void SetFlareTransform(FlareRecord& record, Transform* transform);

    // The camera's brightness of every used record moved one frame towards its target.
    void UpdateVisibility(const Camera& camera);
    // Draws the camera's visible flares: the number of flares drawn.
    uint32_t RenderFlares(const Camera& camera, const Matrix4x4f& cameraMatrix);

    const dynamic_array<FlareRecord>& GetRecords() const { return m_Records; }
    int32_t GetHierarchySystem(int32_t index) const { return m_HierarchySystems[index]; }

private:
    struct CameraBrightness
    {
        int32_t camera;
        dynamic_array<float> brightness;
    };
    static void OnTransformReplaced0(const TransformAccess* transforms, uint32_t count);
    static void OnTransformReplaced1(const TransformAccess* transforms, uint32_t count);

    dynamic_array<CameraBrightness*> m_Cameras;
    dynamic_array<FlareRecord> m_Records;
    int32_t m_HierarchySystems[2];
    Material* m_Material;
};

// Made and destroyed with the render manager; null outside.
FlareManager* GetFlareManagerPtr();
FlareManager& GetFlareManager();
void CreateFlareManager();
void DestroyFlareManager();

// The flare geometry job's input and its vertex writer (4 vertices of 24 bytes and 6 indices per
// element), exposed for the checks.
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
struct FlareDrawParameters
{
    Matrix4x4f cameraMatrix;
    Matrix4x4f inverseCameraMatrix;
    float brightness = 0.0f;
    ColorRGBAf color;
    float fogDensity = 0.0f;
    float twiceNear = 0.0f;
    bool directional = false;
    bool useFog = false;
    Vector3f position;
    Vector2f halfTexel;
    int32_t textureLayout = 0;
    bool stereo = false;
    bool linearColorSpace = false;
    uint32_t elementCount = 0;
    const FlareElement* elements = nullptr;
};
void WriteFlareGeometry(const FlareDrawParameters& flare, FlareVertex* vertices, uint16_t* indices, uint32_t firstVertex);
