#include "Runtime/2D/SpriteRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/MaskInteractionStencil.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

IMPLEMENT_REGISTER_CLASS(SpriteRenderer, 212, .initialize = &SpriteRenderer::InitializeClass, .cleanup = &SpriteRenderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

namespace
{
// Every live 9-slice render data, for the device's resource clean-up.
dynamic_array<SpriteRenderData*>* s_NineSliceRenderData = nullptr;

// The stencil states by mask interaction, with the device that made them: a new device makes
// them again rather than handing out another device's states.
const DeviceStencilState* s_MaskStates[3] = {};
const GfxDevice* s_MaskStatesDevice = nullptr;

struct SpritePropertyNames
{
    FastPropertyName mainTex;
    FastPropertyName alphaTex;
    FastPropertyName mainTexTexelSize;
    FastPropertyName enableExternalAlpha;
    FastPropertyName maskInteractionEnabled;
};

const SpritePropertyNames& GetSpritePropertyNames()
{
    static const SpritePropertyNames names{FastPropertyName("_MainTex"), FastPropertyName("_AlphaTex"), FastPropertyName("_MainTex_TexelSize"),
        FastPropertyName("_EnableExternalAlpha"), FastPropertyName("_MaskInteractionEnabled")};
    return names;
}

void AddNineSliceRenderData(SpriteRenderData* data)
{
    if (s_NineSliceRenderData == nullptr)
        s_NineSliceRenderData = KESTU_NEW(dynamic_array<SpriteRenderData*>, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
    if (std::find(s_NineSliceRenderData->begin(), s_NineSliceRenderData->end(), data) != s_NineSliceRenderData->end())
    {
        WarningString(SpriteRenderer::kInsertTwiceWarning);
        return;
    }
    s_NineSliceRenderData->push_back(data);
}

void RemoveNineSliceRenderData(SpriteRenderData* data)
{
    if (s_NineSliceRenderData == nullptr)
        return;
    dynamic_array<SpriteRenderData*>& list = *s_NineSliceRenderData;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == data)
        {
            list[i] = list.back();
            list.pop_back();
            break;
        }
    if (list.empty())
    {
        KESTU_DELETE(s_NineSliceRenderData, MemLabelIdentifier::Sprites);
        s_NineSliceRenderData = nullptr;
    }
}

static_assert(std::is_standard_layout_v<SpriteUpdateJobData> && offsetof(SpriteUpdateJobData, header) == 0, "the manager's header starts the record");

// The header is the manager's to fill; the scene is null for a renderer updated alone outside it.
RendererUpdateJobHeader* AllocateSpriteUpdateJobData(RendererScene* scene)
{
    void* block = KESTU_MALLOC_ALIGNED(SpriteRenderer::kUpdateJobDataLabel, sizeof(SpriteUpdateJobData), 8);
    auto* data = new (block) SpriteUpdateJobData{RendererUpdateJobHeader{scene, 0, 0}, nullptr, -1, 0};
    data->sceneBounds = scene != nullptr ? scene->GetBoundsData() : nullptr;
    return &data->header;
}

RendererUpdateJobHeader* BeginSpriteUpdate(RendererScene* scene, bool)
{
    return AllocateSpriteUpdateJobData(scene);
}

RendererUpdateJobHeader* BeginSingleSpriteUpdate(RendererScene* scene, Renderer&, bool)
{
    return AllocateSpriteUpdateJobData(scene);
}

void EndSpriteUpdate(RendererUpdateJobHeader* job, bool)
{
    KESTU_FREE(SpriteRenderer::kUpdateJobDataLabel, job);
}

bool IsFinite(const AABB& box)
{
    return std::isfinite(box.m_Center.x) && std::isfinite(box.m_Center.y) && std::isfinite(box.m_Center.z) && std::isfinite(box.m_Extent.x) &&
           std::isfinite(box.m_Extent.y) && std::isfinite(box.m_Extent.z);
}

Sprite* ResolveSprite(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    return object != nullptr && object->Is<Sprite>() ? static_cast<Sprite*>(object) : nullptr;
}

Vector2f SpriteSizeInUnits(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRect();
    return Vector2f(rect.width / sprite.GetPixelsToUnits(), rect.height / sprite.GetPixelsToUnits());
}
} // namespace

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererSprite)
    , m_UserLink(this)
{
    // Sprites neither cast nor receive shadows.
    m_RendererData.flags &= ~(BaseRendererData::kCastShadowsMask | BaseRendererData::kReceiveShadowsBit);
    m_RendererData.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    m_NineSliceRenderData = KESTU_NEW(SpriteRenderData, label);
    AddNineSliceRenderData(m_NineSliceRenderData);
}

SpriteRenderer::~SpriteRenderer()
{
    DropSliceJob();
    // An object destroyed without its clean-up (a failed load) still gives its data back.
    if (m_NineSliceRenderData != nullptr)
    {
        RemoveNineSliceRenderData(m_NineSliceRenderData);
        KESTU_DELETE(m_NineSliceRenderData, GetMemoryLabel());
    }
}

void SpriteRenderer::InitializeClass()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        if (!updates->GetEntry(kRendererSprite).registered)
            updates->RegisterDispatchUpdate(kRendererSprite, 0, &SpriteRenderer::UpdateTransformInfos, &BeginSpriteUpdate, &BeginSingleSpriteUpdate,
                &EndSpriteUpdate);
    CallbackArray<>& graphicsReady = GlobalCallbacks::Get().afterEngineGraphicsInitialized;
    if (!graphicsReady.IsRegistered(&CreateMaskInteractionStates))
        graphicsReady.Register(&CreateMaskInteractionStates);
    GfxDeviceResourceCallbacks& deviceResources = GetGfxDeviceResourceCallbacks();
    if (!deviceResources.recreateResources.IsRegistered(&CreateMaskInteractionStates))
        deviceResources.recreateResources.Register(&CreateMaskInteractionStates);
    if (!deviceResources.releaseResources.IsRegistered(&ReleaseGraphicsResources))
        deviceResources.releaseResources.Register(&ReleaseGraphicsResources);
    SpriteRendererAnimationBinding::InitializeBinding();
    InitializeSpriteDrawing();
}

void SpriteRenderer::CleanupClass()
{
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Unregister(&CreateMaskInteractionStates);
    GfxDeviceResourceCallbacks& deviceResources = GetGfxDeviceResourceCallbacks();
    deviceResources.recreateResources.Unregister(&CreateMaskInteractionStates);
    deviceResources.releaseResources.Unregister(&ReleaseGraphicsResources);
    for (const DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
    s_MaskStatesDevice = nullptr;
    SpriteRendererAnimationBinding::CleanupBinding();
    CleanupSpriteDrawing();
}

void SpriteRenderer::CreateMaskInteractionStates()
{
    GfxDevice* device = GetGfxDevice();
    for (int32_t i = 0; i < 3; ++i)
        s_MaskStates[i] = device != nullptr ? CreateMaskInteractionStencilState(i) : nullptr;
    s_MaskStatesDevice = device;
}

void SpriteRenderer::ReleaseGraphicsResources()
{
    if (s_NineSliceRenderData != nullptr)
        for (SpriteRenderData* data : *s_NineSliceRenderData)
            data->InvalidateBuffers();
    for (const DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
    s_MaskStatesDevice = nullptr;
}

const DeviceStencilState* SpriteRenderer::GetMaskInteractionStencilState(int32_t interaction)
{
    if (interaction < 0 || interaction > 2)
        return nullptr;
    if (s_MaskStatesDevice != GetGfxDevice())
        CreateMaskInteractionStates();
    return s_MaskStates[interaction];
}

size_t SpriteRenderer::GetNineSliceRenderDataCount()
{
    return s_NineSliceRenderData != nullptr ? s_NineSliceRenderData->size() : 0;
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    m_UserLink.Unlink();
    m_CachedSprite = nullptr;
    DropSliceJob();
    Renderer::CleanupBeforeDestroy();
    RemoveNineSliceRenderData(m_NineSliceRenderData);
    KESTU_DELETE(m_NineSliceRenderData, GetMemoryLabel());
    m_NineSliceRenderData = nullptr;
}

// --- sprite and settings ---

Sprite* SpriteRenderer::GetSprite() const
{
    return ResolveSprite(m_Sprite.GetInstanceID());
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite.GetInstanceID())
        return;
    Sprite* next = ResolveSprite(spriteInstanceID);
    // A sprite with no pixels per unit would give an infinite size: the size stays.
    if (GetSprite() == nullptr && next != nullptr && next->GetPixelsToUnits() != 0.0f)
        m_Size = SpriteSizeInUnits(*next);
    m_Sprite = PPtr<Sprite>(spriteInstanceID);
    OnSpriteRenderDataChanged();
}

void SpriteRenderer::SetFlipX(bool flip)
{
    m_FlipX = flip;
    StoreLocalBounds();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    m_FlipY = flip;
    StoreLocalBounds();
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    Generate9SliceRenderData();
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    m_AdaptiveModeThreshold = threshold;
    Generate9SliceRenderData();
}

void SpriteRenderer::SetSpriteTileMode(int32_t mode)
{
    m_SpriteTileMode = mode;
    Generate9SliceRenderData();
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    SetupProperties();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    if (mode != kSpriteDrawModeSimple && m_CachedSprite != nullptr && (m_CachedSprite->GetRenderData().settingsRaw & kSpriteSettingTightMesh) != 0)
        DebugStringToFile(kTightMeshTilingWarning, kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID());
    AdjustScaleForDrawModeChange();
    Generate9SliceRenderData();
}

// --- bounds ---

AABB SpriteRenderer::GetLocalAABB(bool nonSimple) const
{
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (!nonSimple)
        return sprite->GetBounds(m_FlipX, m_FlipY, false);
    const Vector2f pivot = sprite->GetPivot();
    const float sx = m_FlipX ? -1.0f : 1.0f;
    const float sy = m_FlipY ? -1.0f : 1.0f;
    const float xa = sx * m_Size.x * (1.0f - pivot.x), xb = -sx * pivot.x * m_Size.x;
    const float ya = sy * m_Size.y * (1.0f - pivot.y), yb = -sy * pivot.y * m_Size.y;
    const Vector3f minimum(std::min(xa, xb), std::min(ya, yb), -0.1f);
    const Vector3f maximum(std::max(xa, xb), std::max(ya, yb), 0.1f);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void SpriteRenderer::StoreLocalBounds()
{
    m_RendererData.localAABB = GetLocalAABB(m_DrawMode != kSpriteDrawModeSimple);
    EnsureTransformInfoUpdated();
}

void SpriteRenderer::GetTilingProperty(TilingParams& property) const
{
    property = TilingParams();
    property.drawMode = m_DrawMode;
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return;
    const float ppu = sprite->GetPixelsToUnits();
    const Vector4f& border = sprite->GetBorder();
    property.border = Vector4f(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu);
    property.pivot = sprite->GetPivot();
    property.oldSize = SpriteSizeInUnits(*sprite);
    property.newSize = m_Size;
    property.adaptiveTiling = m_SpriteTileMode == 1;
    property.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

void SpriteRenderer::RefreshSprite(bool updateBounds)
{
    Sprite* sprite = GetSprite();
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_UserLink.Unlink();
    if (updateBounds)
        StoreLocalBounds();
    if (sprite != nullptr)
        sprite->AddUser(m_UserLink);
}

void SpriteRenderer::AdjustScaleForDrawModeChange()
{
    if (GetSprite() == nullptr || !IsFinite(m_RendererData.localAABB) || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryTransform();
    if (transform == nullptr)
        return;
    const Vector3f& old = m_RendererData.localAABB.m_Extent;
    const Vector3f next = GetLocalAABB(m_DrawMode != kSpriteDrawModeSimple).m_Extent;
    Vector3f scale = transform->GetLocalScale();
    // An axis whose new extent is 0 keeps its scale rather than becoming infinite.
    if (next.x != 0.0f)
        scale.x = scale.x * old.x / next.x;
    if (next.y != 0.0f)
        scale.y = scale.y * old.y / next.y;
    transform->SetLocalScale(scale);
}

// --- properties and geometry ---

void SpriteRenderer::SetupProperties()
{
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return;
    const SpritePropertyNames& names = GetSpritePropertyNames();
    ShaderPropertySheet& block = *GetOrCreateCustomProperties();
    block.ReserveProperties(3);
    const Texture2D* texture = sprite->GetRenderData().GetTexture();
    block.SetTextureWithID(names.mainTex, texture != nullptr ? texture->GetTextureID() : TextureID(0), 2);
    Vector4f texelSize(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        const Vector2f texel = texture->GetTexelSize();
        texelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    block.SetVector(names.mainTexTexelSize, texelSize);
    block.SetFloat(names.maskInteractionEnabled, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    block.ComputeHash();
}

void SpriteRenderer::ReplaceNineSliceRenderData()
{
    RemoveNineSliceRenderData(m_NineSliceRenderData);
    KESTU_DELETE(m_NineSliceRenderData, GetMemoryLabel());
    m_NineSliceRenderData = KESTU_NEW(SpriteRenderData, GetMemoryLabel());
    AddNineSliceRenderData(m_NineSliceRenderData);
}

void SpriteRenderer::Generate9SliceRenderData()
{
    Sprite* sprite = m_CachedSprite;
    const bool drawable = sprite != nullptr &&
        (sprite->GetRenderData().GetTexture() != nullptr || (sprite->GetRenderData().settingsRaw & kSpriteSettingDrawWithoutTexture) != 0);
    if (!drawable)
    {
        m_WasSpriteAssigned = false;
        const SpriteMeshData* mesh = m_NineSliceRenderData->GetSharedMeshData();
        if (mesh != nullptr && mesh->vertices.GetVertexCount() != 0)
            ReplaceNineSliceRenderData();
        return;
    }
    m_WasSpriteAssigned = true;
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // The generated geometry samples the sprite's textures.
        m_NineSliceRenderData->texture = sprite->GetRenderData().texture;
        m_NineSliceRenderData->alphaTexture = sprite->GetRenderData().alphaTexture;
        // The previous generation goes first: a job still holding the mesh would make the
        // writable mesh below a copy.
        DropSliceJob();
        SpriteMeshData* mesh = m_NineSliceRenderData->AcquireWritableSharedMeshData();
        m_SliceJobPending =
            PrepareSlicedMesh(mesh, m_Size, m_DrawMode, m_SpriteTileMode == 1, *sprite, m_SliceJob, m_AdaptiveModeThreshold) == 1;
        m_NineSliceRenderData->InvalidateBuffers();
    }
    StoreLocalBounds();
    SendTilingPropertyChange();
}

void SpriteRenderer::SendTilingPropertyChange()
{
    if (m_DrawMode != kSpriteDrawModeSimple && m_CachedSprite == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    TilingParams property;
    GetTilingProperty(property);
    MessageData data;
    data.pointerValue = &property;
    gameObject->SendMessageAny(kOnSpriteTilingPropertyChange, &data);
}

bool SpriteRenderer::PrepareRenderData(bool onlyQuery)
{
    Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return false;
    if (m_DrawMode == kSpriteDrawModeSimple)
        return onlyQuery ? sprite->IsRenderDataReady() : sprite->PrepareRenderData(true);
    ScheduleSliceJobIfPending();
    if (!onlyQuery)
        SyncJobGroupHandle(m_SliceJobHandle);
    else if (!IsJobGroupHandleDone(m_SliceJobHandle))
        return false;
    SpriteRenderData& data = *m_NineSliceRenderData;
    const SpriteMeshData* mesh = data.GetSharedMeshData();
    const bool generated = mesh != nullptr && mesh->subMeshes.size() == 1 && mesh->GetIndexCount() != 0;
    if (!generated)
        return onlyQuery ? sprite->IsRenderDataReady() : sprite->PrepareRenderData(true);
    if (onlyQuery)
        return data.GetBuffers() != nullptr && !data.AreBuffersStale();
    if (data.AreBuffersStale())
        data.UploadBuffers();
    return true;
}

void SpriteRenderer::ScheduleSliceJobIfPending()
{
    if (!m_SliceJobPending)
        return;
    m_SliceJobPending = false;
    ScheduleSlicedMeshJob(m_SliceJobHandle, m_DrawMode, m_SliceJob);
    m_SliceJob.mesh = nullptr;
}

void SpriteRenderer::DropSliceJob()
{
    SyncJobGroupHandle(m_SliceJobHandle);
    if (m_SliceJobPending && m_SliceJob.mesh != nullptr)
        m_SliceJob.mesh->Release();
    m_SliceJob.mesh = nullptr;
    m_SliceJobPending = false;
}

SpriteRenderData* SpriteRenderer::GetRenderDataForDrawing()
{
    Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return nullptr;
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        const SpriteMeshData* mesh = m_NineSliceRenderData->GetSharedMeshData();
        if (mesh != nullptr && mesh->subMeshes.size() == 1 && mesh->GetIndexCount() != 0)
            return m_NineSliceRenderData;
    }
    return &sprite->GetRenderData();
}

// --- object slots ---

void SpriteRenderer::PostLoad(int32_t mode)
{
    Renderer::PostLoad(mode);
    SetupProperties();
    RefreshSprite(true);
    if ((mode & 7) != 0)
        m_PreviousDrawMode = m_DrawMode;
    else
    {
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = SpriteSizeInUnits(*m_CachedSprite);
        const int32_t previous = m_PreviousDrawMode;
        m_PreviousDrawMode = m_DrawMode;
        if (previous != m_DrawMode)
            AdjustScaleForDrawModeChange();
    }
    Generate9SliceRenderData();
}

void SpriteRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    if (GetMaterialCount() != 1)
        SetMaterialCount(1);
}

void SpriteRenderer::Reset()
{
    Renderer::Reset();
    m_DrawMode = kSpriteDrawModeSimple;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = 0;
    m_PreviousDrawMode = kSpriteDrawModeSimple;
    m_Size = Vector2f(1.0f, 1.0f);
    m_MaskInteraction = 0;
}

void SpriteRenderer::SmartReset()
{
    Renderer::SmartReset();
    SetMaterialCount(1);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    SetMaterial(settings != nullptr ? settings->GetSpritesDefaultMaterial(false) : 0, 0);
    SetDrawMode(kSpriteDrawModeSimple);
    if (const Sprite* sprite = GetSprite())
        m_Size = SpriteSizeInUnits(*sprite);
    m_SpriteSortPoint = 0;
}

// --- sprite users ---

void SpriteRenderer::OnSpriteDestroyed()
{
    m_CachedSprite = nullptr;
}

void SpriteRenderer::OnSpriteRenderDataChanged()
{
    SetupProperties();
    RefreshSprite(true);
    Generate9SliceRenderData();
}

// --- render nodes ---

int32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    return AddSpriteRenderNode(*this, queue, state, kSpriteNodeBuildRendererFill);
}

// --- transform updates ---

void SpriteRenderer::UpdateTransformInfos(RendererUpdateJobHeader* job, const uint32_t*, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    // The header is the record's first member.
    const SpriteUpdateJobData& data = *reinterpret_cast<const SpriteUpdateJobData*>(job);
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = transforms[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        // A mirrored sprite keeps its winding: the bit would flip culling of its triangles.
        renderer->WriteTransformInfo(*job, access, ~uint32_t(kOddNegativeScaleTransform), data.sceneBounds);
    }
}
