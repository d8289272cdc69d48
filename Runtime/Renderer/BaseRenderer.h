// How culling and the render loops see every renderer, component or per-frame: one small
// interface over one block of transform, bounds, sorting and lighting data. Renderer components
// embed it after their component part; per-frame renderers derive from it.
//
// Main thread, except that culling and node-building jobs read the data block while the
// renderer scene's culling counter is raised.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Material;
class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNodeFillState;

// The low 6 bits of a renderer's flag word; every per-type table is indexed by it.
enum RendererType : uint32_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererVFX = 9,
    kRendererSpriteMask = 10,
    kRendererSpriteShape = 11,
    kRendererIntermediate = 12,
    kRendererQuadTreeBatchedNode = 13,
    kRendererTypeCount = 14,
};

// The sort key (low half) and the sorting-group word (high half), read and written as one value.
typedef uint64_t LayeringData;

// The fields in this order are copied as one block into render nodes (RenderNode).
struct BaseRendererData
{
    // The flag word.
    static constexpr uint32_t kTypeMask = 0x3F;
    static constexpr uint32_t kCastShadowsShift = 6;
    static constexpr uint32_t kCastShadowsMask = 0x3u << kCastShadowsShift;
    static constexpr uint32_t kReceiveShadowsBit = 1u << 8;
    static constexpr uint32_t kMotionVectorsShift = 10;
    static constexpr uint32_t kMotionVectorsMask = 0x3u << kMotionVectorsShift;
    static constexpr uint32_t kVisibleBit = 1u << 12;
    static constexpr uint32_t kReflectionProbeUsageShift = 13;
    static constexpr uint32_t kReflectionProbeUsageMask = 0x3u << kReflectionProbeUsageShift;
    static constexpr uint32_t kLightProbeUsageShift = 15;
    static constexpr uint32_t kLightProbeUsageMask = 0x7u << kLightProbeUsageShift;
    static constexpr uint32_t kDynamicOccludeeBit = 1u << 18;
    // Bits 0 to 18, which the initialiser sets; the defaults over them without the type.
    static constexpr uint32_t kInitializedBits = 0x7FFFF;
    static constexpr uint32_t kDefaultFlags = 0x40540;

    static constexpr uint32_t kDefaultSortKey = 0x80008000u;
    static constexpr uint32_t kSortingGroupShift = 12;
    static constexpr uint32_t kSortingGroupOrderMask = 0xFFF;
    // No sorting group, order 0.
    static constexpr uint32_t kDefaultSortingGroupWord = 0xFFFFF000u;
    static constexpr uint16_t kNoLightmap = 0xFFFF;

    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    Matrix4x4f previousWorldMatrix = Matrix4x4f::identity;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType = 0;
    int32_t motionFrame = 0;
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    uint32_t sortKey = kDefaultSortKey;
    uint32_t sortingGroupWord = kDefaultSortingGroupWord;
    Vector4f lightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f dynamicLightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    uint16_t lightmapIndex = kNoLightmap;
    uint16_t dynamicLightmapIndex = kNoLightmap;
    uint32_t flags = 0;
    uint32_t renderingLayerMask = 1;
    int32_t rendererPriority = 0;

    // The defaults of every field the initialiser owns; flag bits 19 to 31 are left as they are.
    void Init(RendererType type);

    RendererType GetRendererType() const { return RendererType(flags & kTypeMask); }
    uint32_t GetCastShadows() const { return (flags & kCastShadowsMask) >> kCastShadowsShift; }
    bool GetDynamicOccludee() const { return (flags & kDynamicOccludeeBit) != 0; }
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    // Per-frame renderers are destroyed through this (the list that owns them); components are
    // destroyed as objects.
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // The operations in their slot order, after the two destructors.
    // Fills the queue's node at the state's next index; the index filled, or -1 when the
    // renderer has nothing to draw.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) = 0;
    // The renderer-type callbacks of the camera being rendered, for this renderer alone
    // (nothing while no camera renders).
    virtual void InvokeRendererTypeCallbacks();
    // 0 to 31.
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    virtual int32_t GetMaterialID(int32_t index) const = 0;
    virtual int32_t GetStaticBatchMeshID() const;
    virtual int32_t GetLayeringPartCount() const;
    // Every renderer has one part: the part index is ignored.
    virtual uint32_t GetSortingGroupID(int32_t part) const;
    virtual void SetSortingGroupID(uint32_t id, int32_t part);
    virtual uint32_t GetSortingGroupOrder(int32_t part) const;
    virtual void SetSortingGroupOrder(uint32_t order, int32_t part);
    virtual LayeringData GetLayeringData() const;
    virtual void SetLayeringData(LayeringData data);
    // The renderer's own real-time lightmap scale (x, y) and offset (z, w) inside its GI system;
    // false for the renderers that have none.
    virtual bool GetDynamicLightmapScaleOffset(Vector4f& scaleOffset) const;

    // Whether every material slot can be drawn without loading or building anything: each
    // non-zero ID names a loaded, ready material (slots of ID 0 are ignored). Job fills ask it
    // before they fill; a renderer that is not ready is left for the main thread.
    bool AreMaterialsReady() const;

    BaseRendererData& GetRendererData() { return m_RendererData; }
    const BaseRendererData& GetRendererData() const { return m_RendererData; }
    RendererType GetRendererType() const { return m_RendererData.GetRendererType(); }
    const AABB& GetWorldAABB() const { return m_RendererData.worldAABB; }

    // What runs the current camera's renderer-type callbacks: installed by scene culling, which
    // knows the cameras.
    typedef void (*RendererTypeCallbackInvoker)(BaseRenderer& renderer);
    static void SetRendererTypeCallbackInvoker(RendererTypeCallbackInvoker invoker);
    static RendererTypeCallbackInvoker GetRendererTypeCallbackInvoker();

    // The reference-counted property block of a per-frame renderer; null by default.
    ShaderPropertySheet* GetCustomPropertyBlock() const { return m_CustomProperties; }

protected:
    BaseRendererData m_RendererData;
    ShaderPropertySheet* m_CustomProperties;
};

// The loaded material with this instance ID, or null (ID 0, nothing loaded under it, or no
// material); never loads. Off the main thread only while no object is registered or destroyed.
Material* ResolveMaterialNoLoad(int32_t instanceID);
