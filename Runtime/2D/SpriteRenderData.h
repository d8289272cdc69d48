// What a sprite needs to be drawn: its texture references and rectangle, the map from vertex
// positions to texture pixels, and the mesh. The mesh and its GPU copy are counted blocks shared
// copy-on-write with render nodes and jobs: every writer makes them exclusive first, so a holder
// keeps drawing the old content until it drops its reference.
#pragma once
#include <cstdint>
#include <type_traits>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/BoneWeight.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

class GfxBuffer;
class MeshVertexFormat;
class Texture2D;

// The sprite mesh payload: the shared mesh record with its vertex channels and bind poses. The
// base's raw vertex bytes stay empty; the vertices live in the channel layout.
class SpriteMeshData : public SharedMeshDataBase
{
public:
    explicit SpriteMeshData(MemLabelId label) : SharedMeshDataBase(label), bindPoses(label) {}
    // A deep copy of everything but the count.
    void CopyFrom(const SpriteMeshData& other);
    uint32_t GetIndexCount() const { return uint32_t(indexData.size() / 2); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(indexData.data()); }

    VertexData vertices;
    dynamic_array<Matrix4x4f> bindPoses;
};

// The GPU copy of a sprite mesh: an index buffer and four vertex streams with their strides.
class SpriteMeshBuffers : public GfxThreadSharedObject
{
public:
    explicit SpriteMeshBuffers(MemLabelId label) : GfxThreadSharedObject(label) {}
    ~SpriteMeshBuffers() override;
    // Deletes every buffer through the main thread's device.
    void ReleaseBuffers();

    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexBuffers[kVertexStreamCount] = {};
    uint32_t strides[kVertexStreamCount] = {};
    MeshVertexFormat* vertexFormat = nullptr;
};

// A vertex of the oldest stored form; only its version 1 carries the texture coordinate.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(uv, "uv");
    }
};

template<>
struct SerializeTraits<SharedMeshDataBase::SubMesh>
{
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    static void Transfer(SharedMeshDataBase::SubMesh& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.firstIndexByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        transfer.Transfer(data.topology, "topology");
        transfer.Transfer(data.baseVertex, "baseVertex");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                data.topology = isTriStrip != 0 ? 1 : 0;
            }
        }
    }
};

// Bits of the settings word.
enum SpriteSettingsBits : uint32_t
{
    kSpriteSettingPacked = 1u << 0,
    kSpriteSettingPackingMode = 1u << 1,
    kSpriteSettingPackingRotationShift = 2,
    kSpriteSettingPackingRotationMask = 0xFu << 2,
    kSpriteSettingTightMesh = 1u << 6,
    kSpriteSettingKeepUVs = 1u << 7,
    kSpriteSettingDrawWithoutTexture = 1u << 8,
};

class SpriteRenderData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    static const char* GetTypeString() { return "SpriteRenderData"; }

    // The texture when it resolves to one with a data size; null otherwise.
    Texture2D* GetTexture() const;
    Texture2D* GetAlphaTexture() const;

    // The shared mesh without a reference of the caller's (the render data keeps it alive).
    SpriteMeshData* GetSharedMeshData() const { return m_MeshData; }
    SpriteMeshBuffers* GetBuffers() const { return m_Buffers; }
    // One more reference; the caller releases it.
    SpriteMeshData* AcquireSharedMeshData() const;
    void MakeSharedMeshDataExclusive();
    SpriteMeshData* AcquireWritableSharedMeshData();
    void MakeBuffersExclusive();
    void InvalidateBuffers();
    // Texture coordinate 0 of every vertex from its position (pivot and rect are the sprite's).
    void UpdateTextureCoordinates(bool force, const Vector2f& pivot, const Rectf& rect);
    void UploadBuffers();
    // Stores the weights as the blend channels (none: the channels go).
    void SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    // Releases the GPU buffers and both counted blocks (the destructor's work, done early).
    void ReleaseResources();
    // Checks the mesh once after loading; a mesh that would read outside itself loses its draw
    // ranges with one error naming the owner. False when it was refused.
    bool ValidateMesh(const char* ownerName, int32_t ownerInstanceID);

    uint32_t GetPackingRotation() const { return (settingsRaw & kSpriteSettingPackingRotationMask) >> kSpriteSettingPackingRotationShift; }
    bool AreTextureCoordinatesStale() const { return m_CoordinatesStale != 0; }
    bool AreBuffersStale() const { return m_BuffersStale != 0; }
    void MarkStale()
    {
        m_CoordinatesStale = 1;
        m_BuffersStale = 1;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset = Vector2f(-1.0f, -1.0f);
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

private:
    // Reads the oldest form's vertices and indices into the mesh.
    void ConvertStoredVertices(const dynamic_array<SpriteVertex>& vertices, const dynamic_array<uint16_t>& indices);

    SpriteMeshData* m_MeshData;
    SpriteMeshBuffers* m_Buffers;
    uint8_t m_CoordinatesStale = 1;
    uint8_t m_BuffersStale = 1;
};

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        transfer.PushMetaFlag(1);
        m_MeshData->vertices.Transfer(transfer);
        transfer.PopMetaFlag();
        return;
    }
    else
    {
        if constexpr (TransferFunction::IsReading())
            MakeSharedMeshDataExclusive();
        SpriteMeshData& mesh = *m_MeshData;
        transfer.Transfer(mesh.subMeshes, "m_SubMeshes");
        transfer.Align();
        bool oldestForm = false;
        if constexpr (TransferFunction::IsReading())
            oldestForm = transfer.IsVersionSmallerOrEqual(1);
        if (oldestForm)
        {
            dynamic_array<SpriteVertex> vertices(MemLabelIdentifier::TempAlloc);
            dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
            transfer.Transfer(vertices, "vertices");
            transfer.Transfer(indices, "indices");
            transfer.Align();
            ConvertStoredVertices(vertices, indices);
        }
        else
        {
            transfer.Transfer(mesh.indexData, "m_IndexBuffer");
            transfer.Align();
            transfer.Transfer(mesh.vertices, "m_VertexData");
        }
        transfer.Transfer(mesh.bindPoses, "m_Bindpose");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (!oldestForm && transfer.IsVersionSmallerOrEqual(2))
            {
                dynamic_array<BoneWeights4> skin(MemLabelIdentifier::TempAlloc);
                transfer.Transfer(skin, "m_SourceSkin");
                transfer.Align();
                if (transfer.DidReadLastProperty())
                    SetBoneWeights(skin.data(), uint32_t(skin.size()));
            }
        }
        transfer.Align();
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    }
}
