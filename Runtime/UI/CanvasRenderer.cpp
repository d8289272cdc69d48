#include "Runtime/UI/CanvasRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformComponents.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(UI, CanvasRenderer, 222, .initialize = &UI::CanvasRenderer::InitializeClass,
    .cleanup = &UI::CanvasRenderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasRenderer)

namespace
{
// Everything an entry holds, for a new entry.
constexpr uint16_t kAllEntryFlags = 0xbff;
constexpr uint16_t kMovedFlags = UI::kRendererWorldTransformDirty | UI::kRendererTransformDirty | UI::kRendererMeshBoundsDirty |
                                 UI::kRendererSyncWhileInactive;
constexpr uint16_t kTransformChangedFlags = 0x813;
constexpr int32_t kAlpha8Format = 1;

int32_t s_RendererTRSSystem = -1;
int32_t s_RendererSiblingSystem = -1;
int32_t s_RendererParentSystem = -1;

void CollectRenderers(const TransformAccess* transforms, uint32_t count, dynamic_array<UI::CanvasRenderer*>& out)
{
    ForEachComponentOfTransforms<UI::CanvasRenderer>(transforms, count, [&out](UI::CanvasRenderer& renderer) { out.push_back(&renderer); });
}

void OnRendererParentChanged(const TransformAccess* transforms, uint32_t count)
{
    dynamic_array<UI::CanvasRenderer*> renderers(MemLabelIdentifier::TempAlloc);
    CollectRenderers(transforms, count, renderers);
    for (UI::CanvasRenderer* renderer : renderers)
        renderer->OnHierarchyChanged();
}

void OnRendererCanvasGroupChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<UI::CanvasRenderer*>(receiver)->MarkDirty(UI::kRendererColorDirty | UI::kRendererInheritedAlphaDirty | UI::kRendererBatchesDirty);
}

void OnRendererCanvasHierarchyChanged(Object* receiver, int32_t, MessageData*)
{
    UI::CanvasRenderer& renderer = *static_cast<UI::CanvasRenderer*>(receiver);
    if (UI::Canvas* canvas = renderer.GetCanvas())
        UI::CanvasRenderer::MarkCanvasAndAncestorsHierarchyDirty(canvas->GetParentCanvas());
    renderer.DetachFromCanvas();
}

MinMaxAABB TransformCanvasBox(const MinMaxAABB& box, const Matrix4x4f& matrix)
{
    MinMaxAABB out = UI::EmptyCanvasBounds();
    if (UI::IsEmptyCanvasBounds(box))
        return out;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f point((corner & 1) ? box.m_Max.x : box.m_Min.x, (corner & 2) ? box.m_Max.y : box.m_Min.y, (corner & 4) ? box.m_Max.z : box.m_Min.z);
        const Vector3f p = UI::CanvasTransformPoint(matrix, point);
        UI::UniteCanvasBounds(out, MinMaxAABB(p, p));
    }
    return out;
}
} // namespace

bool UI::CanvasMeshData::IsFullyTransparent() const
{
    if (colorKind == kFloatColors)
        return std::all_of(floatColors.begin(), floatColors.end(), [](const ColorRGBAf& c) { return c.a <= 0.001f; });
    if (colorKind == kByteColors)
        return std::all_of(byteColors.begin(), byteColors.end(), [](const ColorRGBA32& c) { return c.a == 0; });
    return false;
}

UI::CanvasMeshData* UI::CreateCanvasMeshData(const Mesh& mesh)
{
    const uint32_t count = mesh.GetVertexCount();
    if (count == 0 || !mesh.HasChannel(kShaderChannelVertex))
        return nullptr;
    const MemLabelId label = MemLabelIdentifier::Geometry;
    CanvasMeshData* data = KESTU_NEW(CanvasMeshData, label, label);
    data->positions.resize_uninitialized(count);
    mesh.ExtractChannel(kShaderChannelVertex, kVertexFormatFloat, 3, data->positions.data());
    if (mesh.HasChannel(kShaderChannelNormal))
    {
        data->normals.resize_uninitialized(count);
        mesh.ExtractChannel(kShaderChannelNormal, kVertexFormatFloat, 3, data->normals.data());
    }
    if (mesh.HasChannel(kShaderChannelTangent))
    {
        data->tangents.resize_uninitialized(count);
        mesh.ExtractChannel(kShaderChannelTangent, kVertexFormatFloat, 4, data->tangents.data());
    }
    if (mesh.HasChannel(kShaderChannelColor))
    {
        const VertexChannelInfo& channel = mesh.GetVertexData().GetChannel(kShaderChannelColor);
        const bool floats = channel.format == kVertexFormatFloat;
        data->colorKind = floats ? CanvasMeshData::kFloatColors : channel.format == kVertexFormatColor || channel.format == kVertexFormatUNorm8
                                                                      ? CanvasMeshData::kByteColors
                                                                      : CanvasMeshData::kOtherColors;
        if (floats)
        {
            data->floatColors.resize_uninitialized(count);
            mesh.ExtractChannel(kShaderChannelColor, kVertexFormatFloat, 4, data->floatColors.data());
        }
        else
        {
            data->byteColors.resize_uninitialized(count);
            mesh.ExtractChannel(kShaderChannelColor, kVertexFormatColor, 4, data->byteColors.data());
        }
    }
    for (int32_t set = 0; set < 4; ++set)
    {
        if (!mesh.HasChannel(kShaderChannelTexCoord0 + set))
            continue;
        data->uv[set].resize_uninitialized(count);
        mesh.ExtractChannel(kShaderChannelTexCoord0 + set, kVertexFormatFloat, 2, data->uv[set].data());
    }
    const uint32_t subMeshes = std::min(mesh.GetSubMeshCount(), kCanvasMaxSubMeshes);
    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    const uint32_t indexSize = mesh.GetIndexSize();
    for (uint32_t s = 0; s < subMeshes; ++s)
    {
        const SubMesh& source = mesh.GetSubMesh(s);
        CanvasMeshData::SubMesh record;
        record.firstByte = uint32_t(data->indices.size()) * 2;
        record.topology = source.topology;
        record.firstVertex = source.firstVertex;
        record.vertexCount = source.vertexCount;
        // Only the indices inside the mesh's index bytes are taken.
        const uint64_t firstIndex = source.firstByte / indexSize;
        const uint64_t available = indexBytes.size() / indexSize > firstIndex ? indexBytes.size() / indexSize - firstIndex : 0;
        const uint32_t taken = uint32_t(std::min<uint64_t>(source.indexCount, available));
        for (uint32_t i = 0; i < taken; ++i)
        {
            const uint8_t* at = indexBytes.data() + (firstIndex + i) * indexSize;
            uint32_t value = indexSize == 4 ? *reinterpret_cast<const uint32_t*>(at) : *reinterpret_cast<const uint16_t*>(at);
            value += source.baseVertex;
            data->indices.push_back(uint16_t(std::min<uint32_t>(value, 0xFFFF)));
        }
        record.indexCount = taken;
        data->subMeshes.push_back(record);
    }
    return data;
}

UI::CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode), m_Color(1, 1, 1, 1), m_Mesh(nullptr), m_LocalBounds(EmptyCanvasBounds()),
      m_Materials(MemLabelIdentifier::Renderer), m_PopMaterials(MemLabelIdentifier::Renderer), m_Texture(0), m_TexelSize(0, 0, 0, 0),
      m_AlphaOnly(false), m_AlphaTexture(0), m_DirtyFlags(0), m_Cull(false), m_CullTransparentMesh(false), m_Clipping(false),
      m_HasPopInstruction(false), m_Canvas(nullptr), m_VertexContribution(0), m_IndexContribution(0), m_Registered(false)
{
}

UI::CanvasRenderer::~CanvasRenderer()
{
    if (m_Mesh != nullptr)
        m_Mesh->Release();
}

void UI::CanvasRenderer::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnCanvasGroupChanged, &OnRendererCanvasGroupChanged, nullptr);
    messages.RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnCanvasHierarchyChanged, &OnRendererCanvasHierarchyChanged, nullptr);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_RendererTRSSystem == -1)
    {
        s_RendererTRSSystem = dispatch->RegisterSystem("gCanvasRendererTransformGlobalTRSChangeSystem", UI::kCanvasTRSInterest);
        s_RendererSiblingSystem = dispatch->RegisterSystem("gCanvasRendererSiblingHierarchyChangeSystem", UI::kCanvasSiblingInterest);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr(); hierarchy != nullptr && s_RendererParentSystem == -1)
        s_RendererParentSystem = hierarchy->RegisterSystemForType("gCanvasRendererParentHierarchyChangeSystem", TypeOf<CanvasRenderer>(),
            TransformHierarchyChangeDispatch::kInterestedInParent, &OnRendererParentChanged);
}

void UI::CanvasRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_RendererTRSSystem);
        dispatch->UnregisterSystem(s_RendererSiblingSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        hierarchy->UnregisterSystem(s_RendererParentSystem);
    s_RendererTRSSystem = -1;
    s_RendererSiblingSystem = -1;
    s_RendererParentSystem = -1;
}

void UI::CanvasRenderer::Reset()
{
    Kestu::Component::Reset();
    m_CullTransparentMesh = false;
}

Transform* UI::CanvasRenderer::GetRendererTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

// --- dirty marking and canvas membership ---

void UI::CanvasRenderer::MarkDirty(uint16_t flags)
{
    m_DirtyFlags |= flags;
    if (m_Canvas != nullptr)
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->MarkRendererDirty(m_Canvas, *this);
}

UI::Canvas* UI::CanvasRenderer::ResolveCanvas() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Canvas*>(FindComponentInSelfOrAncestors(*gameObject, TypeOf<Canvas>())) : nullptr;
}

void UI::CanvasRenderer::SetCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    if (m_Canvas != nullptr)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->ForgetRenderer(m_Canvas, *this);
        CanvasRenderData& data = m_Canvas->GetRenderData();
        data.vertexTotal -= std::min(data.vertexTotal, m_VertexContribution);
        data.indexTotal -= std::min(data.indexTotal, m_IndexContribution);
    }
    m_Canvas = canvas;
    m_VertexContribution = 0;
    m_IndexContribution = 0;
}

void UI::CanvasRenderer::DetachFromCanvas()
{
    SetCanvas(nullptr);
}

void UI::CanvasRenderer::MarkCanvasAndAncestorsHierarchyDirty(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        canvas->MarkDirty(kCanvasHierarchyDirty);
        if (!canvas->GetRenderData().entries.empty())
            break;
    }
}

void UI::CanvasRenderer::AttachEntry(Canvas& canvas, CanvasRenderData& data, bool pop)
{
    CanvasEntrySlot& slot = m_Slots[pop ? 1 : 0];
    // An entry still held elsewhere (the renderer moved between canvases) is let go there first.
    if (slot.owner != nullptr)
    {
        if (size_t(slot.ownerIndex) < slot.owner->ownerSlots.size() && slot.owner->ownerSlots[size_t(slot.ownerIndex)] == &slot)
            slot.owner->ownerSlots[size_t(slot.ownerIndex)] = nullptr;
        slot.owner->flags |= kCanvasHierarchyDirty | kCanvasBatchesDirty;
    }
    SetCanvas(&canvas);
    if (!pop)
    {
        // The rebuild that attaches started the totals again.
        m_VertexContribution = 0;
        m_IndexContribution = 0;
    }
    data.entries.push_back();
    data.entries.back().rendererInstanceID = GetInstanceID();
    slot.owner = &data;
    slot.entryIndex = int32_t(data.entries.size()) - 1;
    slot.ownerIndex = int32_t(data.ownerSlots.size());
    data.ownerSlots.push_back(&slot);
    MarkDirty(kAllEntryFlags);
}

void UI::CanvasRenderer::ReleaseEntries()
{
    for (CanvasEntrySlot& slot : m_Slots)
    {
        if (slot.owner == nullptr)
            continue;
        CanvasRenderData& data = *slot.owner;
        if (data.batchOutput != nullptr)
            data.batchOutput->Sync();
        if (size_t(slot.entryIndex) < data.entries.size())
        {
            CanvasRenderEntry& entry = data.entries[size_t(slot.entryIndex)];
            if (entry.mesh != nullptr)
                entry.mesh->Release();
            entry.mesh = nullptr;
        }
        if (size_t(slot.ownerIndex) < data.ownerSlots.size())
            data.ownerSlots[size_t(slot.ownerIndex)] = nullptr;
        data.flags |= kCanvasHierarchyDirty | kCanvasBatchesDirty;
        slot = CanvasEntrySlot();
    }
}

void UI::CanvasRenderer::UpdateAccounting()
{
    uint64_t vertices = 0, indices = 0;
    if (!m_Cull && m_Mesh != nullptr)
    {
        vertices = m_Mesh->GetVertexCount();
        for (const CanvasMeshData::SubMesh& subMesh : m_Mesh->subMeshes)
            indices += subMesh.indexCount;
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    if (m_Canvas == nullptr)
        return;
    CanvasRenderData& data = m_Canvas->GetRenderData();
    // The totals size buffers: they saturate rather than wrap (the batching refuses such sizes).
    auto apply = [](uint32_t& total, uint32_t& contribution, uint64_t value) {
        const uint32_t next = uint32_t(std::min<uint64_t>(value, UINT32_MAX));
        if (next == contribution)
            return;
        total -= std::min(total, contribution);
        total = uint32_t(std::min<uint64_t>(uint64_t(total) + next, UINT32_MAX));
        contribution = next;
    };
    apply(data.vertexTotal, m_VertexContribution, vertices);
    apply(data.indexTotal, m_IndexContribution, indices);
}

// --- script state ---

void UI::CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_Mesh != nullptr)
        m_Mesh->Release();
    m_Mesh = nullptr;
    m_LocalBounds = EmptyCanvasBounds();
    if (mesh != nullptr)
    {
        if (mesh->GetSubMeshCount() > kCanvasMaxSubMeshes)
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, mesh->GetInstanceID(),
                "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(), int(kCanvasMaxSubMeshes));
        m_Mesh = CreateCanvasMeshData(*mesh);
        const AABB& bounds = mesh->GetLocalAABB();
        m_LocalBounds = MinMaxAABB(bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent);
    }
    MarkDirty(0x825);
}

void UI::CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    if (m_Color != ColorRGBAf(1, 1, 1, 1))
        m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Materials.clear();
    m_Texture = 0;
    m_TexelSize = Vector4f(0, 0, 0, 0);
    m_AlphaOnly = false;
    m_AlphaTexture = 0;
    MarkDirty(0xc6d);
}

void UI::CanvasRenderer::SetMaterialCount(int32_t count)
{
    count = std::clamp(count, 0, 0xFFFF);
    if (count == GetMaterialCount())
        return;
    m_Materials.resize_initialized(size_t(count), 0);
    MarkDirty(0x808);
}

void UI::CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    count = std::clamp(count, 0, 0xFFFF);
    if (count == GetPopMaterialCount())
        return;
    m_PopMaterials.resize_initialized(size_t(count), 0);
    MarkDirty(0x808);
}

bool UI::CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& materials, const Material* material, int32_t index)
{
    if (index < 0 || size_t(index) >= materials.size())
    {
        DebugStringToFile("Failed setting material. Index is out of bounds.", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return false;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    if (materials[size_t(index)] != id)
    {
        materials[size_t(index)] = id;
        MarkDirty(0x808);
    }
    return true;
}

bool UI::CanvasRenderer::SetMaterial(const Material* material, int32_t index) { return SetMaterialIn(m_Materials, material, index); }
bool UI::CanvasRenderer::SetPopMaterial(const Material* material, int32_t index) { return SetMaterialIn(m_PopMaterials, material, index); }

void UI::CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    if (Canvas* canvas = m_Canvas != nullptr ? m_Canvas : ResolveCanvas())
        canvas->MarkDirty(kCanvasHierarchyDirty);
}

void UI::CanvasRenderer::SetTexture(const Texture* texture)
{
    const uint32_t id = texture != nullptr ? uint32_t(texture->GetTextureID()) : 0;
    const bool alphaOnly = texture != nullptr && texture->GetType() == TypeOf<Texture2D>() &&
                           int32_t(static_cast<const Texture2D*>(texture)->GetTextureFormat()) == kAlpha8Format;
    const bool changed = id != m_Texture || alphaOnly != m_AlphaOnly;
    m_Texture = id;
    m_AlphaOnly = alphaOnly;
    if (texture != nullptr)
    {
        const Vector2f texel = texture->GetTexelSize();
        m_TexelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    else
        m_TexelSize = Vector4f(0, 0, 0, 0);
    if (changed)
        MarkDirty(0x808);
}

void UI::CanvasRenderer::SetAlphaTexture(const Texture* texture)
{
    const uint32_t id = texture != nullptr ? uint32_t(texture->GetTextureID()) : 0;
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(0x808);
}

void UI::CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(0x840);
}

void UI::CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(0xa00);
}

void UI::CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_Clipping && m_ClipRect == rect)
        return;
    m_Clipping = true;
    m_ClipRect = rect;
    MarkDirty(0x810);
}

void UI::CanvasRenderer::DisableRectClipping()
{
    if (!m_Clipping)
        return;
    m_Clipping = false;
    MarkDirty(0x810);
}

bool UI::CanvasRenderer::HasMoved()
{
    ProcessPendingChanges();
    return (m_DirtyFlags & kMovedFlags) != 0;
}

// --- sync ---

void UI::CanvasRenderer::CopyMaterialsInto(CanvasRenderEntry& entry, bool pop) const
{
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    const uint32_t copied = uint32_t(std::min<size_t>(materials.size(), kCanvasMaxSubMeshes));
    for (uint32_t i = 0; i < kCanvasMaxSubMeshes; ++i)
        entry.materials[i] = i < copied ? materials[i] : 0;
    entry.materialCount = std::min(entry.subMeshCount, copied);
}

void UI::CanvasRenderer::Sync()
{
    if (!HasEntry() || m_DirtyFlags == 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if ((gameObject == nullptr || !gameObject->IsActive()) && (m_DirtyFlags & kRendererSyncWhileInactive) == 0)
        return;
    const uint16_t flags = m_DirtyFlags;
    Transform* transform = GetRendererTransform();
    if (flags & (kRendererTransformDirty | kRendererCullDirty | kRendererMeshDirty))
        UpdateAccounting();
    const float inheritedAlpha = (flags & kRendererInheritedAlphaDirty) && transform != nullptr ? ComputeInheritedAlpha(*transform, nullptr, 1.0f) : 1.0f;
    for (int s = 0; s < 2; ++s)
    {
        CanvasEntrySlot& slot = m_Slots[s];
        if (slot.owner == nullptr || size_t(slot.entryIndex) >= slot.owner->entries.size())
            continue;
        CanvasRenderData& data = *slot.owner;
        CanvasRenderEntry& entry = data.entries[size_t(slot.entryIndex)];
        const bool pop = s == 1;
        if (flags & kRendererEntryCreated)
            entry.ownIndex = slot.entryIndex;
        if (flags & kRendererTransformDirty)
            entry.matrix = transform != nullptr ? CanvasMultiply(data.rootWorldToLocal, transform->GetLocalToWorldMatrix()) : data.rootWorldToLocal;
        if (flags & (kRendererTransformDirty | kRendererCullDirty))
            entry.cull = m_Cull;
        if (flags & kRendererMeshDirty)
        {
            if (entry.mesh != nullptr)
                entry.mesh->Release();
            entry.mesh = m_Mesh;
            if (m_Mesh != nullptr)
                m_Mesh->AddRef();
            entry.subMeshCount = m_Mesh != nullptr ? uint32_t(std::min<size_t>(m_Mesh->subMeshes.size(), kCanvasMaxSubMeshes)) : 0;
            for (uint32_t i = 0; i < entry.subMeshCount; ++i)
                entry.subMeshes[i] = m_Mesh->subMeshes[i];
            const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
            entry.materialCount = std::min<uint32_t>({entry.subMeshCount, uint32_t(std::min<size_t>(materials.size(), kCanvasMaxSubMeshes))});
        }
        if (flags & kRendererMeshBoundsDirty)
            entry.localBounds = m_LocalBounds;
        if (flags & (kRendererMeshBoundsDirty | kRendererWorldTransformDirty))
        {
            entry.canvasBounds = TransformCanvasBox(entry.localBounds, entry.matrix);
            entry.flat = !IsEmptyCanvasBounds(entry.canvasBounds) ? std::fabs(entry.canvasBounds.m_Min.z) <= 0.001f && std::fabs(entry.canvasBounds.m_Max.z) <= 0.001f
                                                                   : true;
            CanvasRenderData::SetEntryRectangle(entry, entry.canvasBounds);
        }
        if (flags & kRendererClippingDirty)
        {
            entry.clipping = m_Clipping;
            entry.clipRect = m_ClipRect;
        }
        if (flags & (kRendererClippingDirty | kRendererColorDirty))
            entry.color = m_Color;
        if (flags & kRendererInheritedAlphaDirty)
            entry.inheritedAlpha = inheritedAlpha;
        if (flags & kRendererMaterialsDirty)
        {
            CopyMaterialsInto(entry, pop);
            entry.texture = m_Texture;
            entry.alphaTexture = m_AlphaTexture;
            entry.texelSize = m_TexelSize;
            entry.alphaOnly = m_AlphaOnly;
        }
        entry.cullTransparentMesh = m_CullTransparentMesh;
        data.flags |= kCanvasBatchesDirty;
    }
    m_DirtyFlags = 0;
}

// --- life and hierarchy ---

void UI::CanvasRenderer::SetRegistered(bool registered)
{
    if (registered == m_Registered)
        return;
    Transform* transform = GetRendererTransform();
    if (transform == nullptr || transform->GetTransformAccessNoFence().hierarchy == nullptr)
        return;
    m_Registered = registered;
    const TransformAccess access = transform->GetTransformAccess();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (int32_t system : {s_RendererTRSSystem, s_RendererSiblingSystem})
            if (system >= 0)
                dispatch->SetSystemInterested(*access.hierarchy, access.index, system, registered);
}

void UI::CanvasRenderer::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (!m_Registered)
    {
        SetRegistered(true);
        MarkDirty(kRendererTransformDirty | kRendererSyncWhileInactive | kRendererBatchesDirty);
    }
    if (((mode & 1) == 0 && !HasEntry()) || (mode & 8) != 0)
        MarkCanvasAndAncestorsHierarchyDirty(m_Canvas != nullptr ? m_Canvas : ResolveCanvas());
}

void UI::CanvasRenderer::Deactivate(int32_t operation)
{
    Kestu::Component::Deactivate(operation);
    if (!m_Registered)
        return;
    if (operation == kNormalDeactivate)
    {
        Transform* transform = GetRendererTransform();
        const TransformAccess access = transform != nullptr ? transform->GetTransformAccess() : TransformAccess();
        if (access.hierarchy != nullptr)
        {
            uint64_t& changed = access.hierarchy->systemChanged[access.index];
            if (s_RendererSiblingSystem >= 0 && (changed & (uint64_t(1) << s_RendererSiblingSystem)) != 0)
            {
                changed &= ~(uint64_t(1) << s_RendererSiblingSystem);
                OnHierarchyChanged();
            }
            if (s_RendererTRSSystem >= 0 && (changed & (uint64_t(1) << s_RendererTRSSystem)) != 0)
            {
                changed &= ~(uint64_t(1) << s_RendererTRSSystem);
                MarkDirty(kTransformChangedFlags);
            }
        }
    }
    SetRegistered(false);
}

void UI::CanvasRenderer::OnHierarchyChanged()
{
    Canvas* canvas = ResolveCanvas();
    if (canvas == nullptr)
    {
        if (HasEntry())
            m_Slots[0].owner->flags |= kCanvasHierarchyDirty;
        else
            MarkDirty(kTransformChangedFlags);
        return;
    }
    canvas->MarkDirty(kCanvasHierarchyDirty);
    if (HasEntry() && m_Slots[0].owner != &canvas->GetRenderData())
        m_Slots[0].owner->flags |= kCanvasHierarchyDirty;
    MarkCanvasAndAncestorsHierarchyDirty(canvas->GetParentCanvas());
}

void UI::CanvasRenderer::ProcessPendingChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || s_RendererTRSSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    dynamic_array<CanvasRenderer*> renderers(MemLabelIdentifier::TempAlloc);
    dispatch->GetAndClearChangedTransforms(s_RendererSiblingSystem, changed);
    CollectRenderers(changed.data(), uint32_t(changed.size()), renderers);
    for (CanvasRenderer* renderer : renderers)
        if (renderer->HasEntry())
            renderer->m_Slots[0].owner->flags |= kCanvasHierarchyDirty;
    changed.clear();
    renderers.clear();
    dispatch->GetAndClearChangedTransforms(s_RendererTRSSystem, changed);
    CollectRenderers(changed.data(), uint32_t(changed.size()), renderers);
    for (CanvasRenderer* renderer : renderers)
    {
        Canvas* canvas = renderer->m_Canvas;
        if (canvas != nullptr && canvas->GetRenderMode() != kRenderModeInWorld && canvas->GetPixelPerfect())
        {
            MessageData data;
            renderer->SendMessageAny(kOnRectTransformDimensionsChange, &data);
        }
        renderer->MarkDirty(kTransformChangedFlags);
    }
}

void UI::CanvasRenderer::CheckConsistency()
{
    Kestu::Component::CheckConsistency();
    if (HasEntry())
        m_Slots[0].owner->flags |= kCanvasHierarchyDirty;
}

void UI::CanvasRenderer::WillDestroyComponent()
{
    Kestu::Component::WillDestroyComponent();
    DetachFromCanvas();
}

void UI::CanvasRenderer::CleanupBeforeDestroy()
{
    if (m_Canvas != nullptr)
        m_Canvas->GetBatchOutput().Sync();
    ReleaseEntries();
    Clear();
    SetRegistered(false);
    SetCanvas(nullptr);
    Kestu::Component::CleanupBeforeDestroy();
}
