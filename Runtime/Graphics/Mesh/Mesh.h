// Meshes: the geometry a mesh holds (its vertex data, one index buffer of 16-bit or 32-bit
// indices shared by its submeshes, the four-bone skin records), its bounds, the editing
// operations scripts and engine code use, and its upload to device buffers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoneWeight.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"

class GfxBuffer;
class GfxDevice;
class Mesh;
struct AsyncUploadFence;
struct MeshAsyncUpload;
class StaticVertexFormat;
struct MessageIdentifier;
struct MessageData;

// An object's place in a mesh's user list: the owner hears "OnDidModifyMeshDelete" when the mesh
// goes away (and is unlinked then).
class MeshUserNode
{
public:
    explicit MeshUserNode(Object* owner) : m_Owner(owner) {}
    ~MeshUserNode() { Unlink(); }
    MeshUserNode(const MeshUserNode&) = delete;
    MeshUserNode& operator=(const MeshUserNode&) = delete;

    void Unlink();
    bool IsLinked() const { return m_Mesh != nullptr; }
    Mesh* GetMesh() const { return m_Mesh; }
    Object* GetOwner() const { return m_Owner; }

private:
    friend class Mesh;
    Object* m_Owner;
    Mesh* m_Mesh = nullptr;
    MeshUserNode* m_Previous = nullptr;
    MeshUserNode* m_Next = nullptr;
};

// One device buffer as the mesh-buffer records hold it. A copied record shares the buffers of
// the one it copies, so the count is the number of records holding the buffer; the last record
// to let go deletes it through the device. A snapshot's record thus keeps its buffers through
// the mesh's later uploads and beyond the mesh's destruction.
class MeshBufferHold : public GfxThreadSharedObject
{
public:
    MeshBufferHold(MemLabelId label, GfxBuffer* buffer) : GfxThreadSharedObject(label), m_Buffer(buffer) {}
    // DeleteBuffer on the current device, then FreeComputeBufferID for a compute buffer.
    ~MeshBufferHold() override;
    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    GfxBuffer* m_Buffer;
};

// The device side of a mesh: the index buffer, one buffer per vertex stream and the shared
// vertex format of its layout. Counted like the shared data: snapshots keep a reference, and
// the mesh copies the record before it changes it. The copy shares the buffers (one more hold
// on each); the mesh makes new buffers rather than change or delete ones another record holds.
class MeshBuffers : public GfxThreadSharedObject
{
public:
    // The slot of the index buffer; slots 0 to 3 are the vertex streams.
    static constexpr int32_t kIndexSlot = kVertexStreamCount;

    explicit MeshBuffers(MemLabelId label) : GfxThreadSharedObject(label) {}
    MeshBuffers(MemLabelId label, const MeshBuffers& other);
    // Lets go of every buffer.
    ~MeshBuffers() override;

    GfxBuffer* GetIndexBuffer() const { return GetBuffer(kIndexSlot); }
    const VertexStreamSource& GetVertexStream(int32_t stream) const { return m_Streams[stream]; }
    const VertexStreamSource* GetVertexStreams() const { return m_Streams; }
    GfxBuffer* GetBuffer(int32_t slot) const { return m_Holds[slot] != nullptr ? m_Holds[slot]->GetBuffer() : nullptr; }
    // The slot lets go of its buffer and takes buffer (a new one, or null), held by this record
    // alone; the stride is a vertex stream's.
    void SetBuffer(int32_t slot, GfxBuffer* buffer, uint32_t stride = 0);
    // Whether no other record holds the slot's buffer: only then may it be refilled in place.
    bool HoldsAlone(int32_t slot) const { return m_Holds[slot] == nullptr || m_Holds[slot]->GetRefCount() == 1; }

    MeshVertexFormat* vertexFormat = nullptr;

private:
    MeshBufferHold* m_Holds[kVertexStreamCount + 1] = {};
    VertexStreamSource m_Streams[kVertexStreamCount] = {};
};

// What a mesh draw binds: index buffer and stride, the streams and the declaration.
struct MeshDrawBindings
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexStride = 0;
    VertexStreamBindings streams;
    VertexDeclaration* declaration = nullptr;
};

class Mesh : public NamedObject
{
    REGISTER_CLASS(Mesh, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr const char* kSkinSizeMessage = "Serialized bone weights have unexpected size";
    static constexpr const char* kSubMeshOutOfBoundsMessage = "Mesh '%s': submesh %d is out of bounds of the index buffer";

    enum IndexFormat : int32_t
    {
        kIndexFormat16 = 0,
        kIndexFormat32 = 1,
    };

    // Flags of SetIndices.
    enum SetIndicesFlags : uint32_t
    {
        kIndicesSource16 = 0x1,      // the source indices are 16-bit (else 32-bit)
        kIndicesReserveOnly = 0x8,   // size the region, copy nothing
        kIndicesWholeMesh = 0x10,    // the submesh spans every vertex and takes the mesh bounds
        kIndicesKeepBounds = 0x20,   // leave the submesh's bounds
        kIndicesNoRangeCheck = 0x40, // trust the indices
    };
    // Change flags: what must be uploaded again, and the two usage hints of the device buffers.
    enum ChangeFlags : uint8_t
    {
        kVerticesChanged = 0x1,
        kIndicesChanged = 0x2,
        kDynamicUsageHint = 0x4,
        kSecondUsageHint = 0x8,
    };

    // Engine code and tests may also hold a mesh of their own (never registered).
    explicit Mesh(MemLabelId label = MemLabelIdentifier::BaseObject, ObjectCreationMode mode = ObjectCreationMode::Main);
    ~Mesh() override;

    // A new registered mesh (label BaseObject, a run-time instance ID, reset and post-loaded).
    static Mesh* CreateRuntimeMesh();

    // The stored form: version 9. A mesh of compression level 1 to 3 stores its vertices and
    // indices as a compressed record unless the transfer copies objects; older versions are read
    // tolerantly (the separate vertex arrays of version 5 and before, the skin of version 8 and
    // before), data of the other byte order is swapped, and submesh ranges beyond the index
    // buffer are clamped with an error.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A mesh with streamed data completes its pending load (adopting the device buffers, or
    // "Failed loading async data for mesh"); any other runs FinishLoad; then a mesh ID taken.
    void PostLoad(int32_t mode) override;
    // On the loading thread: a mesh with streamed data takes the layout the device reads and
    // queues the read, conversion and upload of its vertices (a region that does not match
    // the layout or the file is refused with an error and fails the load).
    void PostLoadThreaded() override;
    // The pending streamed load's command, or none.
    AsyncUploadFence GetAsyncUploadCommand() const;
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }
    // Caches dropped; with a device, formats it cannot read converted, pending changes
    // uploaded, and an unreadable, unskinned mesh's CPU copies dropped after a successful upload
    // unless it keeps its vertices or indices.
    void FinishLoad();
    // Channel formats the device cannot read re-laid as ones it can (the caps decide).
    void ConvertVertexFormatsForDevice();
    // Device buffers released and the mesh ID given back.
    void CleanupBeforeDestroy() override;
    // 24-bit index and 8-bit version from the mesh ID generator; 0 while none is held.
    uint32_t GetMeshID() const { return m_MeshID; }

    // One element per vertex of channel as format (float or packed colour) x dimension (1-4),
    // converted from the stored format; out holds vertex count x element size bytes. False
    // when the channel is absent or the format cannot be asked for.
    bool ExtractChannel(int32_t channel, uint32_t format, uint32_t dimension, void* out) const;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Writable access unshares the geometry first: a snapshot keeps what it saw.
    VertexData& GetVertexData()
    {
        UnshareMeshData();
        return m_SharedData->m_VertexData;
    }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    bool HasChannel(int32_t channel) const { return m_SharedData->m_VertexData.HasChannel(channel); }

    // Copy-on-write: while another reference to the geometry (or to the device buffers record)
    // is held, the mesh takes a private copy under its own label before it changes anything.
    void UnshareMeshData();
    void UnshareMeshBuffers();
    // One more reference to the geometry; the caller releases it.
    SharedMeshData* AcquireSharedMeshData() const
    {
        m_SharedData->AddRef();
        return m_SharedData;
    }
    // The records as they are now, without a reference.
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    MeshBuffers* AcquireMeshBuffers() const
    {
        m_Buffers->AddRef();
        return m_Buffers;
    }

    // 0: 16-bit indices, 1: 32-bit; other values are what a file said.
    int32_t GetIndexFormat() const { return m_SharedData->m_IndexFormat; }
    void SetIndexFormat(int32_t format)
    {
        UnshareMeshData();
        m_SharedData->m_IndexFormat = format;
    }
    // The index bytes of all submeshes (writable access unshares first).
    dynamic_array<uint8_t>& GetIndexBuffer()
    {
        UnshareMeshData();
        return m_SharedData->GetIndexBuffer();
    }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedData->GetIndexBuffer(); }

    // Re-lays the vertex data with the channels of mask when the count, the mask or the explicit
    // formats differ: new channels take the given or the default formats, channels outside mask
    // go, and with formats every channel of mask takes its given one.
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats* formats = nullptr);
    // The order the vertex data is laid out in for mask: its present streams, unless skinned
    // channels are asked for or the mesh has blend-shape channels; then position, normal and tangent in stream 0, colour and texture
    // coordinates in stream 1 (when there are any), blend weights and indices in the next.
    VertexChannelOrder GetStreamLayout(uint32_t channelMask) const;

    // count records as the blend weights and indices (float x 4 and 32-bit unsigned x 4 in a
    // stream of their own); 0 removes both channels.
    void SetBoneWeights(const BoneWeight* values, uint32_t count);
    // One record per vertex, null without blend indices: the skin stream itself when it is laid
    // out as the records, else a copy converted once (weight 1 on the first bone without
    // weights).
    const BoneWeight* GetBoneWeights();
    // Whether every bone index of the skin is below bound (no skin: true for a bound above 0).
    // The largest index is cached; a negative one caches -2 and answers false from then on.
    bool GetMaxBoneIndex(int32_t bound);

    // 0 none, 1 to 3 the compression level of the stored form.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    BlendShapeData& GetBlendShapeData()
    {
        UnshareMeshData();
        return m_SharedData->m_Shapes;
    }
    const BlendShapeData& GetBlendShapeData() const { return m_SharedData->m_Shapes; }
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->m_BindPose; }
    // One bind pose per bone: the inverse of the bone's matrix the mesh was bound at.
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    // The hashes of the bones' names (and of the root bone's), which bind the bones to an
    // animator's skeleton.
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // Reverses the bytes of every index (a file of the other byte order).
    void SwapIndexBytes();
    // Clamps every submesh to the index buffer, with an error per submesh that reached beyond it.
    void ClampSubMeshesToIndexBuffer();

    // The user list: every linked owner gets the message (with data, or no parameter).
    void AddUser(MeshUserNode& node);
    void NotifyUsers(const MessageIdentifier& message, MessageData* data = nullptr);

    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Whether an unreadable mesh keeps its CPU vertices or indices after upload.
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }

    // Editing. Refusals log an error and change nothing.
    bool SetVertices(const Vector3f* values, uint32_t count);
    // Null or count 0 removes the channel; another count than the vertices' is refused.
    bool SetNormals(const Vector3f* values, uint32_t count);
    bool SetTangents(const Vector4f* values, uint32_t count);
    bool SetColors(const ColorRGBAf* values, uint32_t count);
    bool SetColors32(const ColorRGBA32* values, uint32_t count);
    // Texture coordinates uvIndex (0-7) as floats of dimension 1-4; other values are ignored.
    bool SetUv(uint32_t uvIndex, const float* values, uint32_t dimension, uint32_t count);
    // The texture-streaming metric of uv set 0 or 1; others log and answer 1.
    float GetMeshMetric(int32_t uvSetIndex) const;
    // Indices of one submesh (32-bit unless kIndicesSource16); false on refusal.
    bool SetIndices(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags, uint32_t baseVertex);
    // One submesh's indices widened to 32-bit, with its base vertex added when asked.
    void GetIndices(std::vector<int32_t>& out, uint32_t submesh, bool applyBaseVertex) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    // Null when the submesh's first byte is at or past the end of the index buffer.
    const uint8_t* GetSubMeshIndexPointer(uint32_t submesh) const;
    uint32_t GetIndexSize() const { return m_SharedData->m_IndexFormat == kIndexFormat32 ? 4 : 2; }
    // Over every position and every blend-shape target at full weight; then the submeshes'.
    void RecalculateBounds();
    void RecalculateSubmeshBounds(uint32_t submesh);
    // One empty submesh, no indices and no blend shapes; the vertices go (or, keeping the
    // layout, their count becomes 0).
    void Clear(bool keepVertexLayout);
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }
    uint8_t GetChangeFlags() const { return m_ChangeFlags; }
    // The two usage hints the device buffers are made with (dynamic: refilled in place).
    void SetUsageHints(bool dynamic, bool second)
    {
        m_ChangeFlags = uint8_t((m_ChangeFlags & ~(kDynamicUsageHint | kSecondUsageHint)) | (dynamic ? kDynamicUsageHint : 0) | (second ? kSecondUsageHint : 0));
    }
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    // Whether every index plus its submesh's base vertex is below count.
    bool IndicesFitVertexCount(uint32_t count) const;

    // Upload to the device of the current device (GetGfxDevice): vertex streams and indices
    // whose change flags are set. Quad and strip submeshes get triangle-list copies.
    void CreateMesh();
    const MeshBuffers& GetBuffers() const { return *m_Buffers; }
    // The bindings of a mesh's records for the requested channels: flags 0 start from the
    // mesh's index buffer, other flags append to out's streams and keep its index buffer; bit 0
    // skips the declaration. An additional-streams mesh follows the streams the request uses
    // (left out when those are all four or it has no stream 0); an extra buffer is bound as
    // texture coordinate 4 the same way. False when nothing is bound (no vertex format or no
    // vertices).
    static bool GetMeshBuffers(MeshDrawBindings& out, GfxDevice& device, const SharedMeshData& shared, const SharedMeshData* additionalShared, const MeshBuffers& buffers,
                               const MeshBuffers* additionalBuffers, uint32_t channelMask, GfxBuffer* extraBuffer, uint32_t flags);
    bool GetMeshBuffers(MeshDrawBindings& out, GfxDevice& device, uint32_t channelMask, uint32_t flags = 0) const;
    // Uploads pending changes of a mesh that still holds its CPU vertices (readable or keeping
    // them; of the additional-streams mesh too), then the bindings for the channels.
    bool SetupBuffers(MeshDrawBindings& out, GfxDevice& device, uint32_t channelMask, Mesh* additionalStreams = nullptr);
    // The draw range of a submesh (clamped to the last); quads, and strips when asked, draw
    // their triangulated copy as triangles.
    static DrawBuffersRange GetSubMeshDrawRange(const SharedMeshData& shared, uint32_t submesh, bool stripsAsTriangles);
    static DrawBuffersRange GetSubMeshDrawRange(const SubMesh& subMesh, bool stripsAsTriangles);
    DrawBuffersRange GetSubMeshDrawRange(uint32_t submesh, bool stripsAsTriangles) const;
    // Buffers, then the submesh's range; false when nothing is bound or there is no submesh.
    bool SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, uint32_t channelMask, uint32_t submesh) const;
    // Releases the device buffers (the mesh uploads again on its next CreateMesh).
    void ReleaseBuffers();

private:
    bool SetChannelArray(int32_t channel, uint32_t format, uint32_t dimension, const void* values, uint32_t count);
    bool SetIndexData(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags);
    void UpdateSubMeshVertexRange(uint32_t submesh);
    AABB ComputeSubMeshBounds(uint32_t submesh) const;
    uint32_t IndexAt(const uint8_t* indices, uint32_t i) const;
    // The submesh's indices that lie inside the index buffer.
    uint32_t AvailableIndexCount(uint32_t submesh) const;
    void TriangulateSubMeshes(dynamic_array<uint8_t>& indices);
    // The index buffer followed by the triangle lists of its quad and strip submeshes, when it
    // holds an index and some submesh is one; false (out untouched) otherwise.
    bool MakeTriangulatedIndices(dynamic_array<uint8_t>& out);
    void UploadVertexStreams(GfxDevice& device);
    void UploadIndices(GfxDevice& device, const dynamic_array<uint8_t>* triangulated);
    template<class TransferFunction>
    void TransferSeparateVertexArrays(TransferFunction& transfer);
    // The skin of the older stored forms, once the vertices are in place.
    void TakeStoredSkin(const dynamic_array<BoneWeights4>& skin);
    // Waits for the pending streamed load and adopts its buffers; false when it failed.
    bool CompleteAsyncUpload();

    SharedMeshData* m_SharedData;
    MeshBuffers* m_Buffers;
    AABB m_LocalAABB;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
    uint32_t m_MeshID = 0;
    uint8_t m_ChangeFlags;
    bool m_IsReadable;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_MeshCompression = 0;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1; // -1 not computed, -2 invalid
    dynamic_array<uint32_t> m_BoneNameHashes{MemLabelIdentifier::Geometry};
    StreamingInfo m_StreamData;
    friend class MeshUserNode;
    MeshUserNode* m_FirstUser = nullptr;
    MeshAsyncUpload* m_AsyncUpload = nullptr;
};

// Mesh IDs: a lazily made free list of 24-bit indices with 8-bit versions (the version in the
// top byte), index 0 never handed out; main thread.
uint32_t AllocateMeshID();
void FreeMeshID(uint32_t meshID);

// Whether a hull or a domain program is active (strip submeshes then draw as triangles).
bool IsTessellationActive(GfxDevice& device);

// A shader channel's name in messages ("vertices", "normals" ... "blend indices"), "" for others.
const char* GetMeshChannelName(int32_t channel);

// The format of a mesh's extra vertex stream: texture coordinate 4 as float x 3 at offset 0 of
// stream 0 (resolved at engine start).
const StaticVertexFormat& GetMeshExtraStreamVertexFormat();
