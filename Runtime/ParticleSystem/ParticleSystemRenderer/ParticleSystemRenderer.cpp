#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRenderPreparation.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(ParticleSystemRenderer, 199, .initialize = &ParticleSystemRenderer::InitializeClass, .cleanup = &ParticleSystemRenderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
constexpr uint32_t kAlignedEnumMetaFlags = 0x800000;
constexpr uint32_t kVectorMetaFlags = 0x200000;
constexpr uint8_t kDefaultStreams[] = {0, 1, 3, 4};
constexpr int32_t kDefaultStreamMask = 27;

void RendererHearsMeshDeleted(Object* receiver, int32_t, MessageData* data)
{
    const Mesh* mesh = data != nullptr ? static_cast<const Mesh*>(data->pointerValue) : nullptr;
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(mesh);
}

// Entries before the terminator, at most the 45 that fit.
size_t CountStreams(const uint8_t* list)
{
    size_t count = 0;
    while (count < ParticleVertexStreamList::kCapacity && list[count] != ParticleSystemRenderer::kStreamListEnd)
        ++count;
    return count;
}

float ClampUnitKeepingNoNaN(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}
} // namespace

ParticleVertexStreamList::ParticleVertexStreamList(uint8_t* list) : streams(list), count(CountStreams(list)) {}

void ParticleVertexStreamList::resize_uninitialized(size_t size)
{
    // The readers size the list only after checking the count against the bytes really there.
    if (size > kCapacity)
        overflow.resize_uninitialized(size);
    count = size;
}

void ParticleVertexStreamList::resize_initialized(size_t size, uint8_t value)
{
    resize_uninitialized(size);
    std::memset(data(), value, size);
}

void ParticleVertexStreamList::Finish()
{
    if (count > kCapacity)
    {
        std::memcpy(streams, overflow.data(), kCapacity);
        count = kCapacity;
        overflow.free_storage();
    }
    streams[count] = ParticleSystemRenderer::kStreamListEnd;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererParticleSystem),
      m_MeshUsers{MeshUserNode(this), MeshUserNode(this), MeshUserNode(this), MeshUserNode(this)},
      m_StripIndexCopies{dynamic_array<uint32_t>(MemLabelIdentifier::DynamicArray), dynamic_array<uint32_t>(MemLabelIdentifier::DynamicArray),
          dynamic_array<uint32_t>(MemLabelIdentifier::DynamicArray), dynamic_array<uint32_t>(MemLabelIdentifier::DynamicArray)}
{
    for (Mesh*& mesh : m_Meshes)
        mesh = nullptr;
    std::memset(&m_VertexChannels, 0, sizeof(m_VertexChannels));
    InitializeDefaults();
    m_RendererData.flags &= ~(BaseRendererData::kCastShadowsMask | BaseRendererData::kReceiveShadowsBit | BaseRendererData::kLightProbeUsageMask |
        BaseRendererData::kReflectionProbeUsageMask);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    for (int k = kMaxMeshes; k-- > 0;)
        m_StripIndexCopies[k].free_storage();
}

void ParticleSystemRenderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(), kOnDidModifyMeshDelete, &RendererHearsMeshDeleted, nullptr);
    InitializeParticleRendererScene();
}

void ParticleSystemRenderer::CleanupClass()
{
    CleanupParticleRendererScene();
}

void ParticleSystemRenderer::InitializeDefaults()
{
    m_RenderMode = kParticleRenderBillboard;
    m_SortMode = kParticleSortNone;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_ShadowBias = 0.0f;
    m_RenderAlignment = kParticleAlignView;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    m_Flip = Vector3f(0.0f, 0.0f, 0.0f);
    m_UseCustomVertexStreams = false;
    m_EnableGPUInstancing = true;
    m_ApplyActiveColorSpace = true;
    m_AllowRoll = true;
    usesNoiseSum = 0;
    usesNoiseImpulse = 0;
    m_VertexStreamsKey = 0;
    m_TrailLightingKey = 0;
    SetVertexStreams(kDefaultStreams, sizeof(kDefaultStreams));
    std::memset(activeVertexStreams, 0, sizeof(activeVertexStreams));
    vertexStride = 0;
    texCoordBytes = 0;
    const float inf = std::numeric_limits<float>::infinity();
    m_MeshBounds = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (PPtr<Mesh>& reference : m_MeshReferences)
        reference = PPtr<Mesh>();
    m_MaskInteraction = 0;
}

void ParticleSystemRenderer::SetVertexStreams(const uint8_t* streams, size_t count)
{
    count = std::min(count, ParticleVertexStreamList::kCapacity);
    std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
    size_t kept = 0;
    while (kept < count && streams[kept] != kStreamListEnd)
    {
        m_VertexStreams[kept] = streams[kept];
        ++kept;
    }
    m_VertexStreams[kept] = kStreamListEnd;
    m_VertexStreamsKey = 0;
}

void ParticleSystemRenderer::SetRenderMode(uint16_t mode)
{
    if (mode != m_RenderMode)
        m_VertexStreamsKey = 0;
    m_RenderMode = mode;
}

void ParticleSystemRenderer::SetUseCustomVertexStreams(bool use)
{
    if (use != m_UseCustomVertexStreams)
        m_VertexStreamsKey = 0;
    m_UseCustomVertexStreams = use;
}

void ParticleSystemRenderer::SetEnableGPUInstancing(bool enable)
{
    if (enable != m_EnableGPUInstancing)
        m_VertexStreamsKey = 0;
    m_EnableGPUInstancing = enable;
}

template<class TransferFunction>
void ParticleSystemRenderer::TransferStreamList(TransferFunction& transfer)
{
    ParticleVertexStreamList list(m_VertexStreams);
    transfer.Transfer(list, "m_VertexStreams");
    if constexpr (TransferFunction::IsReading())
    {
        list.Finish();
        std::memset(m_VertexStreams + list.count + 1, 0, size_t(kStreamListBytes) - list.count - 1);
        m_VertexStreamsKey = 0;
    }
    transfer.Align();
}

void ParticleSystemRenderer::RebuildStreamsFromMask(int32_t mask)
{
    // One row per mask bit: the stream kinds the bit stood for.
    static const uint8_t kRows[14][3] = {{0, 45, 45}, {1, 45, 45}, {2, 45, 45}, {3, 45, 45}, {4, 5, 45}, {5, 8, 9}, {10, 11, 45}, {14, 12, 45},
        {16, 15, 45}, {19, 31, 45}, {21, 22, 45}, {34, 45, 45}, {38, 45, 45}, {25, 27, 45}};
    // The old default mask stands for the default list (by the table its UV bit would add UV2).
    if (mask == kDefaultStreamMask)
    {
        SetVertexStreams(kDefaultStreams, sizeof(kDefaultStreams));
        return;
    }
    uint8_t streams[kStreamListBytes];
    size_t count = 0;
    for (int bit = 0; bit < 14; ++bit)
    {
        if ((uint32_t(mask) & (1u << bit)) == 0)
            continue;
        for (uint8_t kind : kRows[bit])
            if (kind != kStreamListEnd)
                streams[count++] = kind;
    }
    SetVertexStreams(streams, count);
}

template<class TransferFunction>
void ParticleSystemRenderer::ConvertOldData(TransferFunction& transfer, uint16_t renderModeBefore, bool instancingBefore)
{
    if (transfer.IsVersionSmallerOrEqual(5))
        m_ApplyActiveColorSpace = false;
    if (transfer.IsVersionSmallerOrEqual(4))
        m_EnableGPUInstancing = false;
    if (m_RenderMode != renderModeBefore || m_EnableGPUInstancing != instancingBefore)
        m_VertexStreamsKey = 0;
    if (transfer.IsVersionSmallerOrEqual(3) && m_RenderMode == kParticleRenderMesh)
        m_RenderAlignment = kParticleAlignLocal;
    if (transfer.IsVersionSmallerOrEqual(3) && m_RenderMode == kParticleRenderStretched)
    {
        m_Pivot.x *= 0.5f;
        m_Pivot.y *= 0.5f;
        m_Pivot.z *= 0.5f;
    }
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        int32_t mask = kDefaultStreamMask;
        transfer.Transfer(mask, "m_VertexStreamMask");
        RebuildStreamsFromMask(mask);
        if (transfer.IsVersionSmallerOrEqual(1) && mask != kDefaultStreamMask)
            m_UseCustomVertexStreams = true;
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    const uint16_t renderModeBefore = m_RenderMode;
    const bool instancingBefore = m_EnableGPUInstancing;
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_ShadowBias, "m_ShadowBias");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment", kAlignedEnumMetaFlags);
    transfer.Transfer(m_Pivot, "m_Pivot", kVectorMetaFlags);
    transfer.Transfer(m_Flip, "m_Flip", kVectorMetaFlags);
    transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kAlignedEnumMetaFlags);
    transfer.Transfer(m_EnableGPUInstancing, "m_EnableGPUInstancing", kAlignedEnumMetaFlags);
    transfer.Transfer(m_ApplyActiveColorSpace, "m_ApplyActiveColorSpace", kAlignedEnumMetaFlags);
    transfer.Transfer(m_AllowRoll, "m_AllowRoll", kAlignedEnumMetaFlags);
    transfer.Align();
    TransferStreamList(transfer);
    transfer.Transfer(m_MeshReferences[0], "m_Mesh");
    transfer.Transfer(m_MeshReferences[1], "m_Mesh1");
    transfer.Transfer(m_MeshReferences[2], "m_Mesh2");
    transfer.Transfer(m_MeshReferences[3], "m_Mesh3");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
        ConvertOldData(transfer, renderModeBefore, instancingBefore);
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    if (m_RenderMode != renderModeBefore || m_EnableGPUInstancing != instancingBefore)
        m_VertexStreamsKey = 0;
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    for (MeshUserNode& user : m_MeshUsers)
        user.Unlink();
    ReleaseInstanceBuffer();
    // The instanced draws' mesh snapshots of the last render.
    ReleaseParticleMeshPart(m_FrameData.meshPart);
    Renderer::CleanupBeforeDestroy();
}

void ParticleSystemRenderer::ReleaseInstanceBuffer()
{
    ComputeBuffer*& buffer = m_FrameData.instanceBuffer;
    if (buffer == nullptr)
        return;
    // Draws still queued may read the records.
    if (GfxDevice* device = GetGfxDevice())
    {
        device->EndGeometryJobFrame();
        device->WaitOnCPUFence(device->InsertCPUFence());
    }
    buffer->Release();
    KESTU_DELETE(buffer, MemLabelIdentifier::Particles);
    buffer = nullptr;
}

void ParticleSystemRenderer::PostLoad(int32_t mode)
{
    Renderer::PostLoad(mode);
    ResolveMeshes();
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    m_MinParticleSize = m_MinParticleSize > 0.0f ? m_MinParticleSize : 0.0f;
    m_MaxParticleSize = m_MinParticleSize < m_MaxParticleSize ? m_MaxParticleSize : m_MinParticleSize;
    // NaN becomes 0 here, as the size limit does: a NaN share would reach every vertex.
    m_NormalDirection = ClampUnitKeepingNoNaN(m_NormalDirection);
    m_Flip.x = ClampUnitKeepingNoNaN(m_Flip.x);
    m_Flip.y = ClampUnitKeepingNoNaN(m_Flip.y);
    m_Flip.z = ClampUnitKeepingNoNaN(m_Flip.z);
}

void ParticleSystemRenderer::SetFlip(const Vector3f& flip)
{
    m_Flip = Vector3f(ClampUnitKeepingNoNaN(flip.x), ClampUnitKeepingNoNaN(flip.y), ClampUnitKeepingNoNaN(flip.z));
}

void ParticleSystemRenderer::Reset()
{
    InitializeDefaults();
}

void ParticleSystemRenderer::SmartReset()
{
    Renderer::SmartReset();
    InitializeDefaults();
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
}

void ParticleSystemRenderer::BecameVisible()
{
    const int32_t id = GetInstanceID();
    Renderer::BecameVisible();
    // A handler of the message may have destroyed the renderer.
    if (InstanceIDMapFind(id) != this)
        return;
    if (ParticleSystem* system = GetParticleSystem())
    {
        system->RendererBecameVisible();
        OnBecameVisible(*system);
    }
}

void ParticleSystemRenderer::BecameInvisible()
{
    const int32_t id = GetInstanceID();
    Renderer::BecameInvisible();
    if (InstanceIDMapFind(id) != this)
        return;
    if (ParticleSystem* system = GetParticleSystem())
    {
        system->RendererBecameInvisible();
        OnBecameInvisible(*system);
    }
}

void ParticleSystemRenderer::SetVisibleInScene(bool visible)
{
    if (ParticleSystem* system = GetParticleSystem())
    {
        GameObject* gameObject = GetGameObjectPtr();
        system->SetTransformInterest(visible && gameObject != nullptr && gameObject->IsActive());
    }
    if (visible)
        InvalidateBounds();
    Renderer::SetVisibleInScene(visible);
}

void ParticleSystemRenderer::SetMaterial(int32_t materialID, int32_t index)
{
    Renderer::SetMaterial(materialID, index);
    // The default stream list depends on the first material's shader.
    if (index == 0)
        m_VertexStreamsKey = 0;
}

void ParticleSystemRenderer::InvalidateBounds()
{
    if (IsInScene())
        EnsureTransformInfoUpdated();
}

void ParticleSystemRenderer::ResolveMeshes()
{
    const float inf = std::numeric_limits<float>::infinity();
    m_MeshBounds = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    int n = 0;
    for (int k = 0; k < kMaxMeshes; ++k)
    {
        m_Meshes[k] = nullptr;
        Mesh* mesh = ResolveReference<Mesh>(m_MeshReferences[k].GetInstanceID());
        if (mesh == nullptr)
        {
            m_MeshUsers[k].Unlink();
            m_StripIndexCopies[k].resize_uninitialized(0);
            continue;
        }
        if (!mesh->IsReadable() && !mesh->GetKeepVertices())
        {
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(), kNoMeshDataWarning, mesh->GetName(), GetName());
            m_MeshReferences[k] = PPtr<Mesh>();
            m_MeshUsers[k].Unlink();
            m_StripIndexCopies[k].resize_uninitialized(0);
            continue;
        }
        if (mesh->GetSubMeshCount() != 1)
        {
            ErrorStringObject(kSubMeshCountError, GetInstanceID());
            m_MeshUsers[k].Unlink();
            m_StripIndexCopies[k].resize_uninitialized(0);
            continue;
        }
        m_Meshes[n] = mesh;
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        dynamic_array<uint32_t>& copy = m_StripIndexCopies[n];
        const uint8_t* indices = mesh->GetSubMeshIndexPointer(0);
        if (subMesh.topology == 1 && indices != nullptr)
        {
            if (mesh->GetIndexSize() == 2)
            {
                const uint16_t* strip = reinterpret_cast<const uint16_t*>(indices);
                copy.resize_uninitialized(3 * size_t(CountTrianglesInStrip(strip, subMesh.indexCount)));
                ConvertTriangleStripToList(strip, subMesh.indexCount, copy.data());
            }
            else
            {
                const uint32_t* strip = reinterpret_cast<const uint32_t*>(indices);
                copy.resize_uninitialized(3 * size_t(CountTrianglesInStrip32(strip, subMesh.indexCount)));
                ConvertTriangleStripToList32(strip, subMesh.indexCount, copy.data());
            }
        }
        else
        {
            // Copy n describes mesh n, or is empty: no stale strip of an earlier mesh.
            copy.resize_uninitialized(0);
        }
        if (m_MeshUsers[n].GetMesh() != mesh)
        {
            bool listed = false;
            for (int other = 0; other < n; ++other)
                listed = listed || m_MeshUsers[other].GetMesh() == mesh;
            m_MeshUsers[n].Unlink();
            if (!listed)
                mesh->AddUser(m_MeshUsers[n]);
        }
        const AABB& bounds = mesh->GetLocalAABB();
        const Vector3f low = bounds.m_Center - bounds.m_Extent;
        const Vector3f high = bounds.m_Center + bounds.m_Extent;
        m_MeshBounds.m_Min = Vector3f(std::min(m_MeshBounds.m_Min.x, low.x), std::min(m_MeshBounds.m_Min.y, low.y), std::min(m_MeshBounds.m_Min.z, low.z));
        m_MeshBounds.m_Max = Vector3f(std::max(m_MeshBounds.m_Max.x, high.x), std::max(m_MeshBounds.m_Max.y, high.y), std::max(m_MeshBounds.m_Max.z, high.z));
        ++n;
    }
    for (int k = n; k < kMaxMeshes; ++k)
        m_MeshUsers[k].Unlink();
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    static FastPropertyName s_MaskInteractionEnabled;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { s_MaskInteractionEnabled = FastPropertyName("_MaskInteractionEnabled"); });
    ShaderPropertySheet* sheet = GetOrCreateCustomProperties();
    if (sheet == nullptr)
        return;
    sheet->ReserveProperties(1);
    // Values outside the three kinds count as no interaction.
    const bool masked = m_MaskInteraction == 1 || m_MaskInteraction == 2;
    sheet->SetFloat(s_MaskInteractionEnabled, masked ? 1.0f : 0.0f);
    sheet->ComputeHash();
}

void ParticleSystemRenderer::OnMeshDeleted(const Mesh* mesh)
{
    for (int k = 0; k < kMaxMeshes; ++k)
    {
        if (m_Meshes[k] != mesh)
            continue;
        m_Meshes[k] = nullptr;
        m_MeshUsers[k].Unlink();
    }
}

int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (const PPtr<Mesh>& reference : m_MeshReferences)
        count += ResolveReference<Mesh>(reference.GetInstanceID()) != nullptr ? 1 : 0;
    return count;
}

bool ParticleSystemRenderer::SetMesh(int32_t slot, const Mesh* mesh)
{
    if (slot < 0 || slot >= kMaxMeshes)
        return false;
    m_MeshReferences[slot] = mesh;
    ResolveMeshes();
    return true;
}
