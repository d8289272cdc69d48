// The shape module's table of the mesh source's primitives: every triangle or segment of the used
// submeshes with its area or length, submesh after submesh in index order, and a lookup of at most
// 50 entries for choosing primitives in proportion to their size. Main thread; the emission reads.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

class GfxThreadSharedObject;
class Mesh;
class Object;
class SharedMeshData;
class ShapeModule;
class SpriteMeshData;
class VertexData;
struct SkinnedPose;

struct MeshPrimitive
{
    float size; // triangle area, or segment length
    uint32_t index0, index1, index2; // a segment repeats index1
    uint32_t subMeshOrdinal; // among the used submeshes; indexes the submesh colours
};

// One reference to a mesh's shared data, released when reset or destroyed. Copies hold nothing:
// each module acquires its own at validation.
struct MeshDataReference
{
    GfxThreadSharedObject* data = nullptr; // a mesh's or a sprite's shared data
    const VertexData* vertices = nullptr;  // inside data
    MeshDataReference() = default;
    MeshDataReference(const MeshDataReference&) {}
    MeshDataReference& operator=(const MeshDataReference&) { return *this; }
    ~MeshDataReference() { Reset(static_cast<SharedMeshData*>(nullptr)); }
    // Takes over one reference of a mesh's or a sprite's data (null: none) and releases the one held.
    void Reset(SharedMeshData* next);
    void Reset(SpriteMeshData* next);
};

// A skinned renderer's pose for one update's emissions, released when reset or destroyed. Copies
// hold nothing, as with MeshDataReference.
struct SkinningReference
{
    SkinnedPose* pose = nullptr;
    SkinningReference() = default;
    SkinningReference(const SkinningReference&) {}
    SkinningReference& operator=(const SkinningReference&) { return *this; }
    ~SkinningReference() { Reset(nullptr); }
    // Takes over next (null: none) and releases the one held.
    void Reset(SkinnedPose* next);
};

struct PrimitiveLookupEntry
{
    float cumulativeSize; // of every primitive before this one
    uint32_t primitive;
};

// The triangles of a sprite's mesh (one triangle list, ordinal 0), checked and warned of as a
// mesh's are.
bool BuildSpritePrimitiveCache(ShapeModule& module, const SpriteMeshData& data, int32_t contextInstanceID);
// The primitives of data's used submeshes (all, or the one numbered meshMaterialIndex), the
// submesh colours at opaque white and, unless the placement is Vertex, the lookup. A submesh of
// quads or an unknown topology, an index at or past the vertex count or a mesh without
// positions empties the cache with the "not valid" warning (context: the instance ID given) and
// returns false.
bool BuildPrimitiveCache(ShapeModule& module, const SharedMeshData& data, int32_t contextInstanceID);
// The cache emptied.
void ClearPrimitiveCache(ShapeModule& module);
// Entry i: the first primitive whose cumulative end exceeds i x total / entry count.
void BuildPrimitiveLookup(ShapeModule& module);

// The Sprite and SpriteRenderer kinds' source: m_Sprite, or the sprite of m_SpriteRenderer, its
// render data made ready and its triangles cached (emptied without one); remembered by instance
// ID, since a sprite sends no message when it goes.
void ResolveSpriteSource(ShapeModule& module);
// The Mesh, MeshRenderer and SkinnedMeshRenderer kinds' source: m_Mesh, or the mesh of
// m_MeshRenderer or m_SkinnedMeshRenderer, resolved into m_CachedMesh; a mesh that is neither
// readable nor keeps its vertices is refused with a warning naming it and that reference is
// cleared. A usable mesh
// gets owner (the particle system, when given) in its user list, so that the owner hears of its
// changes and its deletion. Then the cache is built from the mesh (emptied without one).
void ResolveMeshSource(ShapeModule& module, Object* owner = nullptr);
// The cache built again from the cached mesh, after it changed.
void RebuildPrimitiveCache(ShapeModule& module);
// The cached mesh forgotten, before it is destroyed; the next validation resolves again.
void OnMeshDeleted(ShapeModule& module);
// Out of the mesh's user list.
void UnlinkMeshUser(ShapeModule& module);
// The particle system's handlers of "OnDidModifyMesh" and "OnDidModifyMeshDelete".
void RegisterShapeMeshMessages();

// Before each update, main thread: the cache rebuilt when there is no cached mesh, the source no
// longer names it or the material-index or mesh-colour options changed since it was built; then,
// for Edge or Triangle placement on a cache of no size, the zero-area warning (context: owner,
// the system). The shape texture's pixels are refreshed too.
// With primitives, the cached mesh's shared data is then held in meshData for the update's
// emissions, and for a skinned renderer its pose in the space of the emitter whose matrix
// (emitter to world) is emission (ReleaseMeshData lets go of both).
void ValidateMeshSource(ShapeModule& module, Object* owner, const Matrix4x4f& emission = Matrix4x4f::identity);
void ReleaseMeshData(ShapeModule& module);
// With mesh colours on and a MeshRenderer or SkinnedMeshRenderer source, each used submesh's
// colour from the renderer's material of that index: its "_Color", else its "_TintColor", else opaque white.
void UpdateSubMeshColors(ShapeModule& module);

extern const char* const kShapeMeshNotValidWarning;
extern const char* const kShapeMeshZeroAreaWarning;
extern const char* const kShapeMeshNotReadableWarning; // %s: the mesh's name
