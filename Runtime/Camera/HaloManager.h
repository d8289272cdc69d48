// The halo manager: one record per soft glow around a point (a light with its halo flag, or a
// halo component, of which no class is registered here). Every halo a camera sees is drawn in
// one triangle strip with the built-in light-halo shader: an octagonal fan whose centre is
// pulled towards the viewer, fading out as the camera comes closer than twice the halo's size.
// Records follow their transforms through two transform-replacement systems (0 halo
// components, 1 lights). Records are touched on the main thread only; the geometry jobs read
// their own copies of the batches.
#pragma once
#include <cstdint>
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class CullResults;
class Material;
class Transform;
struct RenderLoopContext;
struct ShaderPassContext;
struct TransformAccess;

struct HaloRecord
{
    Transform* transform = nullptr;
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f viewPosition = Vector3f(0, 0, 0);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerBit = 1;
    int32_t hierarchySystem = 0;
};

// What one geometry job builds: at most 64 halos, with the camera's position and stereo flag.
struct HaloBatch
{
    static constexpr uint32_t kMaxHalos = 64;
    HaloRecord halos[kMaxHalos];
    uint32_t count = 0;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    bool stereo = false;
    bool linearColorSpace = false;
};

constexpr uint32_t kHaloVertexCount = 21;
constexpr uint32_t kHaloVertexStride = 24;

// One strip vertex: position, packed colour, UV.
struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == kHaloVertexStride, "a halo vertex is 24 bytes");

// The colour a halo of size r at view depth z is drawn with: the record's colour up to 2r in
// front, fading to nothing at r (each channel times f/256, f = floor(-255 z / r - 255 + 0.5) + 1);
// in linear colour space converted from gamma to linear (alpha kept).
ColorRGBA32 ComputeHaloFadedColor(ColorRGBA32 color, float viewZ, float size, bool linearColorSpace);
// The 21 strip vertices of each halo of the batch, halo after halo.
void WriteHaloVertices(const HaloBatch& batch, HaloVertex* out);

class HaloManager : public ILightHalos
{
public:
    static constexpr const char* kHierarchySystemName = "s_HierarchySystemHaloTransformReplacement%d";

    HaloManager();
    ~HaloManager();
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    // A new record for hierarchy system 0 or 1; its handle (never 0).
    int32_t Add(int32_t hierarchySystem) override;
    // Nothing for a handle no record has.
    void Update(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerBit, const void* owner, float size) override;
    void Remove(int32_t handle, const void* owner) override;
    // Moves the record's interest bit from its old transform to the new one.
    void SetHaloTransform(HaloRecord& record, Transform* transform);
    // Records exist and the context (null: none) does not suppress halos.
    bool HasHalos(const RenderLoopContext* context) const;

    // The visible records (view z <= -size and a layer in the mask) with their positions
    // refreshed, in record order, cut into batches of at most 64.
    void CollectVisibleHalos(const Matrix4x4f& viewMatrix, uint32_t cullingMask, const Vector3f& cameraPosition, bool stereo,
        dynamic_array<HaloBatch*>& batches);
    // Draws the halos the camera sees in one strip: the number of halos drawn.
    uint32_t RenderHalos(const RenderLoopContext* context, ShaderPassContext& passContext, const Matrix4x4f& viewMatrix, const Camera& camera);

    const dynamic_array<HaloRecord>& GetRecords() const { return m_Records; }
    HaloRecord* FindRecord(int32_t handle);
    int32_t GetHierarchySystem(int32_t index) const { return m_HierarchySystems[index]; }

private:
    static void OnTransformReplaced0(const TransformAccess* transforms, uint32_t count);
    static void OnTransformReplaced1(const TransformAccess* transforms, uint32_t count);

    dynamic_array<HaloRecord> m_Records;
    int32_t m_HierarchySystems[2];
    Material* m_Material;
};

// Made and destroyed with the render manager; null outside.
HaloManager* GetHaloManagerPtr();
HaloManager& GetHaloManager();
void CreateHaloManager();
void DestroyHaloManager();

// The render loop's halo step: the scene's halos with the camera's view matrix.
void RenderSceneHalos(CullResults& cullResults, Camera& camera);
