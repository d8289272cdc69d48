#include "Runtime/ParticleSystem/Modules/ShapeMeshCache.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

const char* const kShapeMeshNotValidWarning = "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag";
const char* const kShapeMeshZeroAreaWarning = "Particle System is trying to spawn on a mesh with zero surface area";
const char* const kShapeMeshNotReadableWarning =
    "Mesh %s requires Read/Write Enabled to be set in the importer to work on the particle system shape module";

namespace
{
constexpr uint32_t kMaxLookupEntries = 50;

// One used submesh's indices as 32-bit values, checked against the vertex count; the counts of a
// submesh whose index range does not fit in the buffer are 0.
struct SubMeshIndices
{
    dynamic_array<uint32_t> indices{MemLabelIdentifier::TempAlloc};
    bool inBuffer = false;
};

bool ReadIndices(const SharedMeshData& data, const SubMesh& subMesh, SubMeshIndices& out)
{
    const dynamic_array<uint8_t>& buffer = data.GetIndexBuffer();
    const uint64_t size = data.m_IndexFormat == 1 ? 4 : 2;
    const uint64_t end = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * size;
    out.inBuffer = subMesh.firstByte < buffer.size() && end <= buffer.size();
    if (!out.inBuffer)
        return true;
    out.indices.resize_uninitialized(subMesh.indexCount);
    const uint8_t* first = buffer.data() + subMesh.firstByte;
    const uint32_t vertices = data.m_VertexData.GetVertexCount();
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        uint32_t index;
        if (size == 4)
            std::memcpy(&index, first + 4 * i, 4);
        else
        {
            uint16_t small;
            std::memcpy(&small, first + 2 * i, 2);
            index = small;
        }
        // Indices come from files: one past the vertices would be read on a job thread.
        if (index >= vertices)
            return false;
        out.indices[i] = index;
    }
    return true;
}

Vector3f Position(const uint8_t* positions, uint32_t stride, uint32_t index)
{
    Vector3f p;
    std::memcpy(&p, positions + uint64_t(index) * stride, sizeof(p));
    return p;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

bool Fail(ShapeModule& module, int32_t contextInstanceID)
{
    ClearPrimitiveCache(module);
    module.m_CachedMesh = nullptr;
    module.m_CachedSpriteID = 0;
    DebugStringToFile(kShapeMeshNotValidWarning, kLogModeScriptingWarning, "", 0, contextInstanceID);
    return false;
}
} // namespace

void MeshDataReference::Reset(SharedMeshData* next)
{
    if (data != nullptr)
        data->Release();
    data = next;
    vertices = next != nullptr ? &next->m_VertexData : nullptr;
}

void MeshDataReference::Reset(SpriteMeshData* next)
{
    if (data != nullptr)
        data->Release();
    data = next;
    vertices = next != nullptr ? &next->vertices : nullptr;
}

void SkinningReference::Reset(SkinnedPose* next)
{
    SkinnedMeshRenderer::ReleaseSkinningData(pose);
    pose = next;
}

void ReleaseMeshData(ShapeModule& module)
{
    module.m_MeshData.Reset(static_cast<SharedMeshData*>(nullptr));
    module.m_SkinningData.Reset(nullptr);
}

void ClearPrimitiveCache(ShapeModule& module)
{
    module.m_MeshPrimitives.clear();
    module.m_PrimitiveLookup.clear();
    module.m_PrimitiveEnds.clear();
    module.m_SubMeshColors.clear();
    module.m_TotalPrimitiveSize = 0.0f;
}

bool BuildPrimitiveCache(ShapeModule& module, const SharedMeshData& data, int32_t contextInstanceID)
{
    ClearPrimitiveCache(module);
    uint32_t stride = 0;
    // Positions are read as three floats: another format would be read past its bytes.
    const uint8_t* positions = data.m_VertexData.GetChannelDataOfFormat(kShaderChannelVertex, kVertexFormatFloat, 3, stride);
    if (positions == nullptr)
        return Fail(module, contextInstanceID);
    const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
    module.m_CachedVertexCount = vertexCount;
    uint32_t ordinal = 0;
    for (size_t s = 0; s < data.m_SubMeshes.size(); ++s)
    {
        if (module.m_UseMeshMaterialIndex && int64_t(s) != module.m_MeshMaterialIndex)
            continue;
        const SubMesh& subMesh = data.m_SubMeshes[s];
        const int32_t topology = subMesh.topology;
        if (subMesh.indexCount != 0 && topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip && topology != kPrimitiveLines &&
            topology != kPrimitiveLineStrip)
            return Fail(module, contextInstanceID);
        SubMeshIndices read;
        if (subMesh.indexCount != 0 && !ReadIndices(data, subMesh, read))
            return Fail(module, contextInstanceID);
        const dynamic_array<uint32_t>& idx = read.indices;
        auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
            const float size = TriangleArea(Position(positions, stride, a), Position(positions, stride, b), Position(positions, stride, c));
            module.m_MeshPrimitives.push_back(MeshPrimitive{size, a, b, c, ordinal});
            module.m_TotalPrimitiveSize += size;
        };
        auto addSegment = [&](uint32_t a, uint32_t b) {
            const float size = Magnitude(Position(positions, stride, a) - Position(positions, stride, b));
            module.m_MeshPrimitives.push_back(MeshPrimitive{size, a, b, b, ordinal});
            module.m_TotalPrimitiveSize += size;
        };
        if (subMesh.indexCount == 0)
        {
            // No indices: the vertices in order form a strip of segments.
            for (uint32_t j = 1; j < vertexCount; ++j)
                addSegment(j - 1, j);
            module.m_PrimitiveVertexCount = 2;
        }
        else if (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip)
        {
            if (read.inBuffer && topology == kPrimitiveTriangles)
                for (size_t j = 0; j + 2 < idx.size(); j += 3)
                    addTriangle(idx[j], idx[j + 1], idx[j + 2]);
            else if (read.inBuffer)
            {
                dynamic_array<uint32_t> list(MemLabelIdentifier::TempAlloc);
                list.resize_uninitialized(size_t(CountTrianglesInStrip32(idx.data(), uint32_t(idx.size()))) * 3);
                ConvertTriangleStripToList32(idx.data(), uint32_t(idx.size()), list.data());
                for (size_t j = 0; j + 2 < list.size(); j += 3)
                    addTriangle(list[j], list[j + 1], list[j + 2]);
            }
            module.m_PrimitiveVertexCount = 3;
        }
        else
        {
            if (read.inBuffer && topology == kPrimitiveLines)
                for (size_t j = 0; j + 1 < idx.size(); j += 2)
                    addSegment(idx[j], idx[j + 1]);
            else if (read.inBuffer)
                for (size_t j = 0; j + 1 < idx.size(); ++j)
                {
                    if (idx[j] != idx[j + 1])
                        addSegment(idx[j], idx[j + 1]);
                }
            module.m_PrimitiveVertexCount = 2;
        }
        ++ordinal;
    }
    module.m_SubMeshColors.resize_initialized(ordinal, ColorRGBA32(255, 255, 255, 255));
    if (module.placementMode != 0)
        BuildPrimitiveLookup(module);
    return true;
}

bool BuildSpritePrimitiveCache(ShapeModule& module, const SpriteMeshData& data, int32_t contextInstanceID)
{
    ClearPrimitiveCache(module);
    uint32_t stride = 0;
    const uint8_t* positions = data.vertices.GetChannelDataOfFormat(kShaderChannelVertex, kVertexFormatFloat, 3, stride);
    if (positions == nullptr)
        return Fail(module, contextInstanceID);
    const uint32_t vertexCount = data.vertices.GetVertexCount();
    module.m_CachedVertexCount = vertexCount;
    const uint32_t indexCount = uint32_t(data.indexData.size() / 2);
    for (uint32_t j = 0; j + 2 < indexCount; j += 3)
    {
        uint16_t corner[3];
        std::memcpy(corner, data.indexData.data() + 2 * size_t(j), sizeof(corner));
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            return Fail(module, contextInstanceID);
        const float size = TriangleArea(Position(positions, stride, corner[0]), Position(positions, stride, corner[1]), Position(positions, stride, corner[2]));
        module.m_MeshPrimitives.push_back(MeshPrimitive{size, corner[0], corner[1], corner[2], 0});
        module.m_TotalPrimitiveSize += size;
    }
    module.m_PrimitiveVertexCount = 3;
    module.m_SubMeshColors.resize_initialized(1, ColorRGBA32(255, 255, 255, 255));
    if (module.placementMode != 0)
        BuildPrimitiveLookup(module);
    return true;
}

void BuildPrimitiveLookup(ShapeModule& module)
{
    const size_t count = module.m_MeshPrimitives.size();
    const size_t entries = count < kMaxLookupEntries ? count : kMaxLookupEntries;
    module.m_PrimitiveLookup.resize_uninitialized(entries);
    module.m_PrimitiveEnds.resize_uninitialized(count);
    if (entries == 0)
        return;
    const float step = module.m_TotalPrimitiveSize / float(entries);
    size_t k = 0;
    float s = 0.0f;
    for (size_t i = 0; i < entries; ++i)
    {
        const float target = step * float(i);
        while (k < count && s + module.m_MeshPrimitives[k].size <= target)
            s += module.m_MeshPrimitives[k++].size;
        module.m_PrimitiveLookup[i] = PrimitiveLookupEntry{s, uint32_t(k)};
    }
    // The same running sums, so that a search over the ends finds what the walk from an entry finds.
    float end = 0.0f;
    for (size_t j = 0; j < count; ++j)
        module.m_PrimitiveEnds[j] = end += module.m_MeshPrimitives[j].size;
}

namespace
{
// m_SkinnedMeshRenderer when it names a skinned renderer.
SkinnedMeshRenderer* NamedSkinnedRenderer(const ShapeModule& module)
{
    const int32_t id = module.m_SkinnedMeshRenderer.GetInstanceID();
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->Is<SkinnedMeshRenderer>() ? static_cast<SkinnedMeshRenderer*>(object) : nullptr;
}

// The renderer of the MeshRenderer and SkinnedMeshRenderer kinds.
Renderer* NamedRenderer(const ShapeModule& module)
{
    if (module.type == ShapeType::MeshRenderer)
        return static_cast<MeshRenderer*>(module.m_MeshRenderer);
    if (module.type == ShapeType::SkinnedMeshRenderer)
        return NamedSkinnedRenderer(module);
    return nullptr;
}

// The mesh the source names now: m_Mesh, or the mesh of m_MeshRenderer or m_SkinnedMeshRenderer.
Mesh* NamedMesh(const ShapeModule& module)
{
    if (module.type == ShapeType::Mesh)
        return module.m_Mesh;
    if (module.type == ShapeType::MeshRenderer)
    {
        const MeshRenderer* renderer = module.m_MeshRenderer;
        return renderer != nullptr ? static_cast<Mesh*>(PPtr<Mesh>(renderer->GetSharedMesh())) : nullptr;
    }
    if (module.type == ShapeType::SkinnedMeshRenderer)
    {
        const SkinnedMeshRenderer* renderer = NamedSkinnedRenderer(module);
        return renderer != nullptr ? renderer->GetMesh() : nullptr;
    }
    return nullptr;
}

bool HasMeshSource(const ShapeModule& module)
{
    return module.type == ShapeType::Mesh || module.type == ShapeType::MeshRenderer || module.type == ShapeType::SkinnedMeshRenderer;
}

bool HasSpriteSource(const ShapeModule& module)
{
    return module.type == ShapeType::Sprite || module.type == ShapeType::SpriteRenderer;
}

Sprite* NamedSprite(const ShapeModule& module)
{
    if (module.type == ShapeType::Sprite)
        return module.m_Sprite;
    const SpriteRenderer* renderer = module.m_SpriteRenderer;
    return renderer != nullptr ? renderer->GetSprite() : nullptr;
}

void StoreMeshOptions(ShapeModule& module)
{
    module.m_CachedUseMeshMaterialIndex = module.m_UseMeshMaterialIndex;
    module.m_CachedMeshMaterialIndex = module.m_MeshMaterialIndex;
    module.m_CachedUseMeshColors = module.m_UseMeshColors;
}

bool MeshOptionsCurrent(const ShapeModule& module)
{
    return module.m_UseMeshMaterialIndex == module.m_CachedUseMeshMaterialIndex && module.m_MeshMaterialIndex == module.m_CachedMeshMaterialIndex &&
        module.m_UseMeshColors == module.m_CachedUseMeshColors;
}
} // namespace

void ResolveSpriteSource(ShapeModule& module)
{
    if (!HasSpriteSource(module))
        return;
    Sprite* sprite = NamedSprite(module);
    StoreMeshOptions(module);
    module.m_CachedMesh = nullptr;
    module.m_CachedSpriteID = 0;
    module.m_CachedSourceBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    SpriteMeshData* data = nullptr;
    if (sprite != nullptr)
    {
        sprite->PrepareRenderData(false);
        data = sprite->GetRenderData().AcquireSharedMeshData();
    }
    if (data == nullptr)
    {
        ClearPrimitiveCache(module);
        return;
    }
    module.m_CachedSpriteID = sprite->GetInstanceID();
    if (BuildSpritePrimitiveCache(module, *data, sprite->GetInstanceID()) && data->vertices.GetVertexCount() != 0)
    {
        // The box of the sprite's vertices: procedural bounds would leave its extent out.
        uint32_t stride = 0;
        const uint8_t* positions = data->vertices.GetChannelDataOfFormat(kShaderChannelVertex, kVertexFormatFloat, 3, stride);
        Vector3f low = Position(positions, stride, 0), high = low;
        for (uint32_t i = 1; i < data->vertices.GetVertexCount(); ++i)
        {
            const Vector3f p = Position(positions, stride, i);
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        module.m_CachedSourceBounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
    data->Release();
}

void ResolveMeshSource(ShapeModule& module, Object* owner)
{
    if (!HasMeshSource(module))
        return;
    Mesh* mesh = NamedMesh(module);
    if (mesh != nullptr && !mesh->IsReadable() && !mesh->GetKeepVertices())
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, "", 0, 0, kShapeMeshNotReadableWarning, mesh->GetName());
        if (module.type == ShapeType::Mesh)
            module.m_Mesh = PPtr<Mesh>();
        else if (module.type == ShapeType::MeshRenderer)
            module.m_MeshRenderer = PPtr<MeshRenderer>();
        else
            module.m_SkinnedMeshRenderer = PPtr<Kestu::Component>();
        mesh = nullptr;
    }
    module.m_CachedMesh = mesh;
    module.m_CachedSourceBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (module.type != ShapeType::Mesh && mesh != nullptr)
        module.m_CachedSourceBounds = NamedRenderer(module)->GetLocalAABB();
    else if (mesh != nullptr && mesh->GetSubMeshCount() > 0)
        module.m_CachedSourceBounds = mesh->GetSubMesh(0).localAABB;
    StoreMeshOptions(module);
    if (mesh == nullptr)
    {
        ClearPrimitiveCache(module);
        return;
    }
    if (owner != nullptr)
    {
        if (!module.m_MeshUserNode.has_value() || module.m_MeshUserNode->GetOwner() != owner)
            module.m_MeshUserNode.emplace(owner);
        mesh->AddUser(*module.m_MeshUserNode);
    }
    const int32_t subMeshes = int32_t(mesh->GetSubMeshCount());
    if (module.m_MeshMaterialIndex > subMeshes - 1)
        module.m_MeshMaterialIndex = subMeshes - 1;
    if (module.m_MeshMaterialIndex < 0)
        module.m_MeshMaterialIndex = 0;
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    BuildPrimitiveCache(module, *data, mesh->GetInstanceID());
    data->Release();
}

void UpdateSubMeshColors(ShapeModule& module)
{
    if (!module.m_UseMeshColors || module.m_SubMeshColors.empty() || module.m_CachedMesh == nullptr)
        return;
    Renderer* renderer = NamedRenderer(module);
    if (renderer == nullptr)
        return;
    static const FastPropertyName color("_Color"), tint("_TintColor");
    const int32_t subMeshes = int32_t(module.m_CachedMesh->GetSubMeshCount());
    uint32_t ordinal = 0;
    for (int32_t j = 0; j < subMeshes && ordinal < module.m_SubMeshColors.size(); ++j)
    {
        if (module.m_UseMeshMaterialIndex && j != module.m_MeshMaterialIndex)
            continue;
        ColorRGBA32 entry(255, 255, 255, 255);
        Material* material = j < renderer->GetMaterialCount() ? static_cast<Material*>(PPtr<Material>(renderer->GetMaterialID(j))) : nullptr;
        if (material != nullptr && material->HasProperty(color))
            entry = ConvertToColorRGBA32(material->GetColor(color));
        else if (material != nullptr && material->HasProperty(tint))
            entry = ConvertToColorRGBA32(material->GetColor(tint));
        module.m_SubMeshColors[ordinal++] = entry;
    }
}

void ValidateMeshSource(ShapeModule& module, Object* owner, const Matrix4x4f& emission)
{
    const int32_t systemInstanceID = owner != nullptr ? owner->GetInstanceID() : 0;
    // The last update's pose is stale: bones move between updates.
    module.m_SkinningData.Reset(nullptr);
    if (HasSpriteSource(module))
    {
        Sprite* named = NamedSprite(module);
        const bool current = named != nullptr && named->GetInstanceID() == module.m_CachedSpriteID && MeshOptionsCurrent(module);
        if (!current)
            ResolveSpriteSource(module);
        SpriteMeshData* data = nullptr;
        if (module.m_CachedSpriteID != 0 && !module.m_MeshPrimitives.empty())
        {
            named->PrepareRenderData(false);
            data = named->GetRenderData().AcquireSharedMeshData();
        }
        module.m_MeshData.Reset(data);
        if (module.m_CachedSpriteID != 0 && module.m_TotalPrimitiveSize == 0.0f && module.placementMode != 0)
            DebugStringToFile(kShapeMeshZeroAreaWarning, kLogModeScriptingWarning, "", 0, systemInstanceID);
    }
    else if (HasMeshSource(module))
    {
        const Mesh* named = NamedMesh(module);
        const bool current = named == module.m_CachedMesh && MeshOptionsCurrent(module);
        // Without a cached mesh (none yet, or it was deleted) the source is resolved again.
        if (!current || module.m_CachedMesh == nullptr)
            ResolveMeshSource(module, owner);
        if (module.m_CachedMesh != nullptr && module.m_TotalPrimitiveSize == 0.0f && module.placementMode != 0)
            DebugStringToFile(kShapeMeshZeroAreaWarning, kLogModeScriptingWarning, "", 0, systemInstanceID);
        module.m_MeshData.Reset(module.m_CachedMesh != nullptr && !module.m_MeshPrimitives.empty() ? module.m_CachedMesh->AcquireSharedMeshData() : nullptr);
        UpdateSubMeshColors(module);
        SkinnedMeshRenderer* skinned = module.type == ShapeType::SkinnedMeshRenderer && module.m_MeshData.data != nullptr ? NamedSkinnedRenderer(module) : nullptr;
        module.m_SkinningData.Reset(skinned != nullptr ? SkinnedMeshRenderer::PrepareSkinningForEmission(*skinned, emission) : nullptr);
    }
    else
        ReleaseMeshData(module);
    module.RefreshTextureCache();
}

void RebuildPrimitiveCache(ShapeModule& module)
{
    if (module.m_CachedMesh == nullptr)
        return;
    SharedMeshData* data = module.m_CachedMesh->AcquireSharedMeshData();
    BuildPrimitiveCache(module, *data, module.m_CachedMesh->GetInstanceID());
    data->Release();
}

void OnMeshDeleted(ShapeModule& module)
{
    module.m_CachedMesh = nullptr;
    ReleaseMeshData(module);
}

void UnlinkMeshUser(ShapeModule& module)
{
    ReleaseMeshData(module);
    if (module.m_MeshUserNode.has_value())
        module.m_MeshUserNode->Unlink();
}

namespace
{
// The update job may be placing particles from the cache: it finishes first.
void ShapeHearsMeshModified(Object* receiver, int32_t, MessageData*)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.CompletePendingUpdate(false);
    RebuildPrimitiveCache(system.GetModules().shape);
}

void ShapeHearsMeshDeleted(Object* receiver, int32_t, MessageData*)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.CompletePendingUpdate(false);
    OnMeshDeleted(system.GetModules().shape);
}
} // namespace

void RegisterShapeMeshMessages()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<ParticleSystem>(), kOnDidModifyMesh, &ShapeHearsMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<ParticleSystem>(), kOnDidModifyMeshDelete, &ShapeHearsMeshDeleted, nullptr);
}
