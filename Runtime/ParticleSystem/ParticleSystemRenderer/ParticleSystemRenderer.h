// The renderer of a particle system: the drawing settings scenes store (render mode, sorting,
// on-screen size limits, stretching, alignment, pivot, flip, vertex streams, four particle meshes,
// sprite-mask interaction), the meshes resolved and checked at load, the vertex layout built from
// the stream list (ParticleVertexStreams.cpp), and the per-render frame data the render path fills.
//
// Main thread. Jobs and render nodes only ever read copies: the geometry jobs copy the settings,
// the nodes copy the frame data. The instance buffer is the one resource the device may still
// read, so destruction waits on the device before freeing it.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Serialize/SerializeTraits.h"

class MeshVertexFormat;
struct RendererUpdateJobHeader;
class ParticleSystem;

enum ParticleRenderModeKind : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderFlatBillboard = 2,
    kParticleRenderUprightBillboard = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};

enum ParticleSortKind : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortDistance = 1,
    kParticleSortOldestOnTop = 2,
    kParticleSortYoungestOnTop = 3,
};

enum ParticleAlignmentKind : int32_t
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4,
};

// A stream list as it is stored: a byte array of the entries before the terminator, over the
// renderer's fixed 46-byte list. A stored list longer than the 45 entries that fit is read into a
// scratch array sized to what the data really holds, and cut to its first 45 by Finish.
struct ParticleVertexStreamList
{
    static constexpr size_t kCapacity = 45;

    uint8_t* streams;
    size_t count;
    dynamic_array<uint8_t> overflow{MemLabelIdentifier::TempAlloc};

    // Counts the entries before the terminator (at most 45).
    explicit ParticleVertexStreamList(uint8_t* list);
    size_t size() const { return count; }
    uint8_t* data() { return count > kCapacity ? overflow.data() : streams; }
    const uint8_t* data() const { return count > kCapacity ? overflow.data() : streams; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + count; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + count; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    void resize_initialized(size_t size, uint8_t value = 0);
    void resize_uninitialized(size_t size);
    // After a read: the first 45 entries at most, then the terminator.
    void Finish();
};

template<>
struct SerializeArrayType<ParticleVertexStreamList>
{
    static constexpr bool kIsArray = true;
    typedef uint8_t Element;
};

class ParticleSystemRenderer : public Renderer
{
    REGISTER_CLASS(ParticleSystemRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kMaxMeshes = 4;
    static constexpr int32_t kStreamListBytes = 46;
    static constexpr uint8_t kStreamListEnd = 45;
    static constexpr int32_t kSerializedVersion = 6;
    static constexpr const char* kNoMeshDataWarning =
        "No mesh data available for mesh %s on particle system %s. Make sure Read/Write Enabled is set in the importer to work on the particle system renderer";
    static constexpr const char* kSubMeshCountError = "Particle system meshes will only work with exactly one (1) sub mesh";

    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    // The mesh-deletion handler, the scene callbacks and the render preparation.
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    // The renderer's post-load, then the meshes resolved and the mask property rewritten.
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    // The owner (the particle system) allows or stops drawing.
    void SetVisibleInScene(bool visible) override;
    void SetMaterial(int32_t materialID, int32_t index) override;
    // Marks the renderer for the next transform and bounds update (in the scene only).
    void InvalidateBounds();
    // The renderer update's write: the system's bounds as world and local bounds (the scene's
    // copy when the job names a scene), or a point at the transform without a system; the world
    // matrix, the previous one once per frame (equal to it on the first update).
    void WriteParticleTransformInfo(const RendererUpdateJobHeader* job, const Matrix4x4f& world, int32_t transformType);

    // The serialized settings' defaults, the layout members and the mesh references; the
    // resolved meshes, their links and copies and the frame data stay.
    void InitializeDefaults();
    // Rebuilds the usable meshes, their user links, strip copies and bounds from the references.
    void ResolveMeshes();
    // "_MaskInteractionEnabled" in the renderer's own property block.
    void UpdateMaskInteractionProperty();
    // The mesh is about to go: its slots empty at once (the references stay).
    void OnMeshDeleted(const Mesh* mesh);
    // The references that resolve to a loaded mesh, every slot counted.
    int32_t GetMeshCount() const;
    // Sets reference slot (0-3) and resolves the meshes again; false outside the slots.
    bool SetMesh(int32_t slot, const Mesh* mesh);

    // Vertex layout (ParticleVertexStreams.cpp): built when the key is 0.
    void UpdateVertexLayout();
    bool CanUseProceduralInstancing() const;

    // Settings.
    uint16_t GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(uint16_t mode);
    uint16_t GetSortMode() const { return m_SortMode; }
    float GetMinParticleSize() const { return m_MinParticleSize; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    float GetLengthScale() const { return m_LengthScale; }
    float GetSortingFudge() const { return m_SortingFudge; }
    float GetNormalDirection() const { return m_NormalDirection; }
    float GetShadowBias() const { return m_ShadowBias; }
    int32_t GetRenderAlignment() const { return m_RenderAlignment; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    const Vector3f& GetFlip() const { return m_Flip; }
    // Each component held to [0, 1], NaN as 0.
    void SetFlip(const Vector3f& flip);
    bool GetUseCustomVertexStreams() const { return m_UseCustomVertexStreams; }
    void SetUseCustomVertexStreams(bool use);
    bool GetEnableGPUInstancing() const { return m_EnableGPUInstancing; }
    void SetEnableGPUInstancing(bool enable);
    bool GetApplyActiveColorSpace() const { return m_ApplyActiveColorSpace; }
    bool GetAllowRoll() const { return m_AllowRoll; }
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t interaction) { m_MaskInteraction = interaction; }
    // Entries before the terminator (at most 45), copied to the fixed list and terminated.
    void SetVertexStreams(const uint8_t* streams, size_t count);
    const uint8_t* GetVertexStreams() const { return m_VertexStreams; }
    const uint8_t* GetActiveVertexStreams() const { return activeVertexStreams; }
    uint32_t GetVertexStreamsKey() const { return m_VertexStreamsKey; }
    int32_t GetTrailLightingKey() const { return m_TrailLightingKey; }
    void SetTrailLightingKey(int32_t key) { m_TrailLightingKey = key; }
    const PPtr<Mesh>& GetMeshReference(int32_t slot) const { return m_MeshReferences[slot]; }
    void SetMeshReference(int32_t slot, const PPtr<Mesh>& mesh) { m_MeshReferences[slot] = mesh; }

    // Resolved state.
    Mesh* GetMesh(int32_t slot) const { return m_Meshes[slot]; }
    Mesh* const* GetMeshes() const { return m_Meshes; }
    const dynamic_array<uint32_t>& GetStripIndexCopy(int32_t slot) const { return m_StripIndexCopies[slot]; }
    bool IsMeshUserLinked(int32_t slot) const { return m_MeshUsers[slot].IsLinked(); }
    const MinMaxAABB& GetMeshBounds() const { return m_MeshBounds; }
    ParticleRendererFrameData& GetFrameData() { return m_FrameData; }
    const ParticleRendererFrameData& GetFrameData() const { return m_FrameData; }

    // Layout results.
    uint16_t vertexStride = 0;
    uint16_t texCoordBytes = 0;
    uint16_t uvStreamCount = 0;
    uint8_t usesNoiseSum = 0;
    uint8_t usesNoiseImpulse = 0;
    const MeshVertexFormat* GetVertexFormat() const { return m_VertexFormat; }
    const VertexChannelsInfo& GetVertexChannels() const { return m_VertexChannels; }

private:
    friend struct ParticleVertexLayoutBuilder;

    template<class TransferFunction>
    void TransferStreamList(TransferFunction& transfer);
    template<class TransferFunction>
    void ConvertOldData(TransferFunction& transfer, uint16_t renderModeBefore, bool instancingBefore);
    void RebuildStreamsFromMask(int32_t mask);
    ParticleSystem* GetParticleSystem() const;
    void ReleaseInstanceBuffer();

    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    float m_ShadowBias;
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    Vector3f m_Flip;
    bool m_UseCustomVertexStreams;
    bool m_EnableGPUInstancing;
    bool m_ApplyActiveColorSpace;
    bool m_AllowRoll;
    uint32_t m_VertexStreamsKey;
    int32_t m_TrailLightingKey;
    uint8_t m_VertexStreams[kStreamListBytes];
    uint8_t activeVertexStreams[kStreamListBytes];
    MinMaxAABB m_MeshBounds;
    Mesh* m_Meshes[kMaxMeshes];
    MeshUserNode m_MeshUsers[kMaxMeshes];
    dynamic_array<uint32_t> m_StripIndexCopies[kMaxMeshes];
    PPtr<Mesh> m_MeshReferences[kMaxMeshes];
    ParticleRendererFrameData m_FrameData;
    int32_t m_MaskInteraction;
    VertexChannelsInfo m_VertexChannels;
    const MeshVertexFormat* m_VertexFormat = nullptr;
};
