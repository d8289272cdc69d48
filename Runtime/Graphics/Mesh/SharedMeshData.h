// A mesh's geometry as render snapshots share it with the mesh: whoever drops the last reference
// (main thread, a job or the render thread) frees it. The mesh copies it before every edit while
// another reference is held, so a snapshot never sees later edits.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoneWeight.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTraits.h"

// One drawable index range of a mesh. The triangulated range is the triangle-list copy upload
// builds for quad and strip submeshes.
struct SubMesh
{
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0; // 0 triangles, 1 strip, 2 quads; others go to the device unchanged
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static const char* GetTypeString() { return "SubMesh"; }
    static constexpr uint32_t kMinimumStoredSize = 48;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(baseVertex, "baseVertex");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};

// The mesh's index buffer is the base's indexData (16-bit or 32-bit indices by m_IndexFormat);
// the base's raw vertex bytes and its submesh records stay empty for meshes.
class SharedMeshData : public SharedMeshDataBase
{
public:
    // Empty: no vertices, no indices, one zero submesh.
    explicit SharedMeshData(MemLabelId label);
    // A deep copy of other (count 1) under label; a vertex layout without its bytes stays so.
    SharedMeshData(MemLabelId label, const SharedMeshData& other);

    // Skin records for 1, 2 or 4 influences per vertex (uint32_t first bones, BoneWeight2,
    // BoneWeight), null without a blend-indices channel or for another count. The caches are
    // filled on first use; edits of positions or skin free them.
    const void* GetBoneWeights(uint32_t influences);
    // The caches of the skin, emptied.
    void FreeSkinCaches();

    dynamic_array<uint8_t>& GetIndexBuffer() { return indexData; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return indexData; }

    VertexData m_VertexData;
    dynamic_array<::SubMesh> m_SubMeshes; // the mesh's, not the base's records
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<uint32_t> m_OneBoneWeights;
    dynamic_array<BoneWeight2> m_TwoBoneWeights;
    dynamic_array<BoneWeight> m_FourBoneWeights;
    int32_t m_IndexFormat = 0; // 0: 16-bit indices, 1: 32-bit
    BlendShapeData m_Shapes;
};
