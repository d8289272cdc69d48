#include "Runtime/UI/Canvas.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformComponents.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(UI, Canvas, 223, .initialize = &UI::Canvas::InitializeClass, .cleanup = &UI::Canvas::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(UI::Canvas)

namespace
{
constexpr int32_t kDefaultRenderMode = UI::kRenderModeInWorld;
constexpr float kDefaultPlaneDistance = 100.0f;
constexpr float kDefaultReferencePixelsPerUnit = 100.0f;
// Squared distances below which the driven position counts as unchanged.
constexpr float kAnchoredPositionTolerance = 9.999999e-9f;
constexpr float kFollowPositionTolerance = 9.9999994e-11f;


int32_t s_TRSChangeSystem = -1;
int32_t s_SiblingChangeSystem = -1;
int32_t s_ParentHierarchySystem = -1;

// The canvases on the game objects of the transforms, collected before any of them re-files
// (re-filing sends messages that may change the hierarchy again).
void CollectCanvases(const TransformAccess* transforms, uint32_t count, dynamic_array<UI::Canvas*>& out)
{
    ForEachComponentOfTransforms<UI::Canvas>(transforms, count, [&out](UI::Canvas& canvas) { out.push_back(&canvas); });
}

void OnCanvasParentChanged(const TransformAccess* transforms, uint32_t count)
{
    dynamic_array<UI::Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CollectCanvases(transforms, count, canvases);
    for (UI::Canvas* canvas : canvases)
        canvas->OnCanvasHierarchyChanged();
}

void OnCanvasHierarchyChangedMessage(Object* receiver, int32_t, MessageData*)
{
    static_cast<UI::Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

void RemoveFromList(dynamic_array<UI::Canvas*>& list, const UI::Canvas* canvas)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == canvas)
        {
            list.erase(list.begin() + i);
            return;
        }
    }
}

bool ListContains(const dynamic_array<UI::Canvas*>& list, const UI::Canvas* canvas)
{
    for (const UI::Canvas* listed : list)
        if (listed == canvas)
            return true;
    return false;
}

// The live camera a reference names (stored references are not trusted to name one).
Camera* ResolveCamera(const PPtr<Camera>& reference)
{
    Object* object = reference.GetInstanceID() != 0 ? DereferenceInstanceID(reference.GetInstanceID()) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

UI::Canvas* FirstCanvasOf(GameObject& gameObject)
{
    return static_cast<UI::Canvas*>(FindComponentInSelfOrAncestors(gameObject, TypeOf<UI::Canvas>()));
}

// The default UI materials, by the instance ID of the material made for them (0 before the first
// request).
struct DefaultMaterialHolder
{
    const char* shaderName;
    const char* materialName;
    int32_t pipelineKind;
    int32_t instanceID;
};
DefaultMaterialHolder s_DefaultMaterial = {"UI/Default", "Default UI Material", 4, 0};
DefaultMaterialHolder s_ETC1SupportedMaterial = {"UI/DefaultETC1", "ETC1 Supported UI Material", 6, 0};
constexpr uint32_t kDefaultMaterialHideFlags = 61;

Material* GetOrCreateDefaultMaterial(DefaultMaterialHolder& holder)
{
    if (Material* pipeline = GraphicsSettings::GetRenderPipelineDefaultMaterial(holder.pipelineKind))
        return pipeline;
    Object* made = holder.instanceID != 0 ? InstanceIDMapFind(holder.instanceID) : nullptr;
    if (made != nullptr && made->Is<Material>())
        return static_cast<Material*>(made);
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(holder.shaderName) : nullptr;
    Material* material = Material::CreateMaterial(shader != nullptr ? shader : Shader::GetDefaultErrorShader(), kDefaultMaterialHideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(holder.materialName);
    holder.instanceID = material->GetInstanceID();
    return material;
}
} // namespace

void UI::SanitizeReadCanvasFields(int32_t instanceID, int32_t& renderMode, float& planeDistance, float& bucketSize)
{
    if (renderMode < kRenderModeScreenSpaceOverlay || renderMode > kRenderModeInWorld)
    {
        ErrorStringObject(FormatString("Canvas: the stored render mode %d names no render mode; the canvas is placed in the world.", int(renderMode)).c_str(),
            instanceID);
        renderMode = kDefaultRenderMode;
    }
    if (!std::isfinite(planeDistance))
    {
        ErrorStringObject("Canvas: the stored plane distance is no finite number; it reads as 100.", instanceID);
        planeDistance = kDefaultPlaneDistance;
    }
    if (!std::isfinite(bucketSize))
    {
        ErrorStringObject("Canvas: the stored sorting bucket size is no finite number; it reads as 0.", instanceID);
        bucketSize = 0.0f;
    }
}

UI::Canvas::Canvas(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_RenderMode(kDefaultRenderMode),
      m_Camera(),
      m_PlaneDistance(kDefaultPlaneDistance),
      m_PixelPerfect(false),
      m_ReceivesEvents(true),
      m_OverrideSorting(false),
      m_OverridePixelPerfect(false),
      m_SortingBucketNormalizedSize(0.0f),
      m_AdditionalShaderChannelsFlag(0),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_TargetDisplay(0),
      m_ParentCanvas(nullptr),
      m_ChildCanvases(MemLabelIdentifier::DynamicArray),
      m_ScaleFactor(1.0f),
      m_ReferencePixelsPerUnit(kDefaultReferencePixelsPerUnit),
      m_SortingLayerValue(0),
      m_GroupAlpha(1.0f),
      m_AccumulatedBounds(EmptyCanvasBounds()),
      m_AccumulatedBoundsDirty(true),
      m_PreviousPlaneDistance(kDefaultPlaneDistance),
      m_PreviousPixelPerfect(false),
      m_PreviousOverrideSorting(false),
      m_PreviousSortingBucketNormalizedSize(0.0f),
      m_BeingDestroyed(false),
      m_SeparatorIndex(-1.0f),
      m_BatchRenderers(MemLabelIdentifier::Renderer)
{
    m_RenderData.batchOutput = &m_BatchOutput;
}

UI::Canvas::~Canvas()
{
    m_BatchOutput.Sync();
}

void UI::Canvas::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Canvas>(), kOnCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage, nullptr);
    CreateCanvasManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_TRSChangeSystem == -1)
    {
        s_TRSChangeSystem = dispatch->RegisterSystem("gTransformGlobalTRSChangeSystem", UI::kCanvasTRSInterest);
        s_SiblingChangeSystem = dispatch->RegisterSystem("gSiblingHierarchyChangeSystem", UI::kCanvasSiblingInterest);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr(); hierarchy != nullptr && s_ParentHierarchySystem == -1)
        s_ParentHierarchySystem = hierarchy->RegisterSystem("gParentHierarchyChangeSystem", TransformHierarchyChangeDispatch::kInterestedInParent,
            &OnCanvasParentChanged);
}

void UI::Canvas::CleanupClass()
{
    DestroyCanvasManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_TRSChangeSystem);
        dispatch->UnregisterSystem(s_SiblingChangeSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        hierarchy->UnregisterSystem(s_ParentHierarchySystem);
    s_TRSChangeSystem = -1;
    s_SiblingChangeSystem = -1;
    s_ParentHierarchySystem = -1;
}

Material* UI::Canvas::GetDefaultCanvasMaterial()
{
    return GetOrCreateDefaultMaterial(s_DefaultMaterial);
}

Material* UI::Canvas::GetETC1SupportedCanvasMaterial()
{
    return GetOrCreateDefaultMaterial(s_ETC1SupportedMaterial);
}

void UI::Canvas::Reset()
{
    Behaviour::Reset();
    m_RenderMode = kDefaultRenderMode;
    m_Camera = PPtr<Camera>();
    m_PlaneDistance = kDefaultPlaneDistance;
    m_PixelPerfect = false;
    m_ReceivesEvents = true;
    m_OverrideSorting = false;
    m_OverridePixelPerfect = false;
    m_SortingBucketNormalizedSize = 0.0f;
    m_AdditionalShaderChannelsFlag = 0;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_TargetDisplay = 0;
}

// --- hierarchy ---

UI::Canvas& UI::Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const UI::Canvas& UI::Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

UI::Canvas& UI::Canvas::GetSortingOwner()
{
    Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const UI::Canvas& UI::Canvas::GetSortingOwner() const
{
    return const_cast<Canvas*>(this)->GetSortingOwner();
}

Transform* UI::Canvas::GetCanvasTransform() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

UI::RectTransform* UI::Canvas::GetCanvasRectTransform() const
{
    Transform* transform = GetCanvasTransform();
    return transform != nullptr && transform->Is<RectTransform>() ? static_cast<RectTransform*>(transform) : nullptr;
}

void UI::Canvas::SendToHierarchy(const MessageIdentifier& message)
{
    if (Transform* transform = GetCanvasTransform())
    {
        MessageData data;
        SendMessageToTransformHierarchy(*transform, message, &data);
    }
}

void UI::Canvas::RefreshRootWorldToLocal()
{
    const Transform* rootTransform = GetRootCanvas().GetCanvasTransform();
    m_RenderData.rootWorldToLocal = rootTransform != nullptr ? rootTransform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

void UI::Canvas::Unfile()
{
    if (BelongsInManager())
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveCanvas(*this);
    }
    else
    {
        RemoveFromList(m_ParentCanvas->m_ChildCanvases, this);
        m_ParentCanvas->MarkDirty(kCanvasHierarchyDirty);
        m_ParentCanvas->MarkAccumulatedBoundsDirty();
    }
}

void UI::Canvas::File()
{
    if (BelongsInManager())
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->AddCanvas(*this);
    }
    else
    {
        if (!ListContains(m_ParentCanvas->m_ChildCanvases, this))
            m_ParentCanvas->m_ChildCanvases.push_back(this);
        m_ParentCanvas->MarkDirty(kCanvasHierarchyDirty);
    }
}

void UI::Canvas::OnCanvasHierarchyChanged()
{
    MarkDirty(kCanvasHierarchyDirty);
    if (!IsAddedToManager())
        return;
    Canvas* parent = nullptr;
    Transform* transform = GetCanvasTransform();
    for (Transform* at = transform != nullptr ? transform->GetParent() : nullptr; at != nullptr;)
    {
        GameObject* gameObject = at->GetGameObjectPtr();
        Canvas* candidate = gameObject != nullptr ? FirstCanvasOf(*gameObject) : nullptr;
        if (candidate == nullptr)
            break;
        const GameObject* owner = candidate->GetGameObjectPtr();
        if ((candidate->IsAddedToManager() || (owner != nullptr && owner->IsActive())) && !candidate->m_BeingDestroyed)
        {
            parent = candidate;
            break;
        }
        Transform* candidateTransform = candidate->GetCanvasTransform();
        at = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }

    if (parent != m_ParentCanvas)
    {
        if (m_ParentCanvas != nullptr)
            m_ParentCanvas->MarkAccumulatedBoundsDirty();
        if (parent != nullptr)
            parent->MarkAccumulatedBoundsDirty();
        Unfile();
        m_ParentCanvas = parent;
        File();
    }
    RefreshRootWorldToLocal();
    MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
}

bool UI::Canvas::RefileForSorting()
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (!IsAddedToManager() || m_ParentCanvas == nullptr || manager == nullptr)
        return false;
    const bool listed = manager->Contains(*this);
    if (listed == BelongsInManager())
        return false;
    if (listed)
    {
        manager->RemoveCanvas(*this);
        File();
    }
    else
    {
        RemoveFromList(m_ParentCanvas->m_ChildCanvases, this);
        m_ParentCanvas->MarkDirty(kCanvasHierarchyDirty);
        File();
    }
    SendToHierarchy(kOnCanvasHierarchyChanged);
    RefreshRootWorldToLocal();
    MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
    return true;
}

void UI::Canvas::SetTransformInterests(bool interested)
{
    Transform* transform = GetCanvasTransform();
    if (transform == nullptr || transform->GetTransformAccessNoFence().hierarchy == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        for (int32_t system : {s_TRSChangeSystem, s_SiblingChangeSystem})
            if (system >= 0)
                dispatch->SetSystemInterested(*access.hierarchy, access.index, system, interested);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr(); hierarchy != nullptr && s_ParentHierarchySystem >= 0)
        hierarchy->SetSystemInterested(*access.hierarchy, access.index, s_ParentHierarchySystem, interested);
}

// --- life ---

void UI::Canvas::AddToManager()
{
    SetTransformInterests(true);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(*this);
    m_BeingDestroyed = false;
    // The message re-files a nested canvas under its parent.
    SendToHierarchy(kOnCanvasHierarchyChanged);
    UpdateCanvasRectTransform(true);
    RefreshRootWorldToLocal();
    MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
}

void UI::Canvas::RemoveFromManager()
{
    Unfile();
    SendToHierarchy(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    m_BatchOutput.Sync();
    m_RenderData.ReleaseEntries();
    SetTransformInterests(false);
}

void UI::Canvas::WillDestroyComponent()
{
    Behaviour::WillDestroyComponent();
    m_BeingDestroyed = true;
    SendToHierarchy(kOnCanvasHierarchyChanged);
}

void UI::Canvas::CleanupBeforeDestroy()
{
    // Nothing may keep pointing at a canvas that goes: the lists normally let it go on disable.
    if (CanvasManager* manager = GetCanvasManagerPtr())
    {
        manager->RemoveCanvas(*this);
        manager->ForgetCanvas(*this);
    }
    if (m_ParentCanvas != nullptr)
        RemoveFromList(m_ParentCanvas->m_ChildCanvases, this);
    for (Canvas* child : m_ChildCanvases)
    {
        child->m_ParentCanvas = nullptr;
        if (child->IsAddedToManager())
            child->File();
    }
    m_ChildCanvases.clear();
    m_ParentCanvas = nullptr;
    m_BatchOutput.Sync();
    m_RenderData.ReleaseEntries();
    // No renderer may keep pointing at the canvas (one moved away keeps it until its next rebuild).
    dynamic_array<Object*, 0> renderers(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<CanvasRenderer>(), renderers, false);
    for (Object* object : renderers)
        if (static_cast<CanvasRenderer*>(object)->GetCanvas() == this)
            static_cast<CanvasRenderer*>(object)->DetachFromCanvas();
    for (CanvasBatchIntermediateRenderer* renderer : m_BatchRenderers)
        renderer->DetachFromCanvas();
    m_BatchRenderers.clear();
    m_BatchOutput.Free();
    Behaviour::CleanupBeforeDestroy();
}

void UI::Canvas::ForgetBatchRenderer(CanvasBatchIntermediateRenderer& renderer)
{
    for (size_t i = 0; i < m_BatchRenderers.size(); ++i)
        if (m_BatchRenderers[i] == &renderer)
        {
            m_BatchRenderers.erase(m_BatchRenderers.begin() + i);
            return;
        }
}

void UI::Canvas::DiscardBatches()
{
    m_BatchOutput.Free();
    MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
    MarkAccumulatedBoundsDirty();
}

void UI::Canvas::ResolveSortingLayerValue()
{
    const TagManager* tags = GetTagManagerPtr();
    m_SortingLayerValue = tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID)) : 0;
}

void UI::Canvas::PostLoad(int32_t mode)
{
    Behaviour::PostLoad(mode);
    MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
    if ((mode & (1 | 4)) != 0 && IsAddedToManager())
    {
        UpdateCanvasRectTransform(true);
        SendToHierarchy(kOnRectTransformDimensionsChange);
    }
    if ((mode & (1 | 4 | 8)) != 0)
        ResolveSortingLayerValue();
    if ((mode & (1 | 2)) != 0)
    {
        m_PreviousOverrideSorting = m_OverrideSorting;
        m_PreviousPixelPerfect = m_PixelPerfect;
        m_PreviousPlaneDistance = m_PlaneDistance;
        m_PreviousSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
    }
    if ((mode & 16) == 0)
        return;
    // Fields written from outside: each changed one is applied as its setter would.
    if (m_PlaneDistance != m_PreviousPlaneDistance)
    {
        m_PreviousPlaneDistance = m_PlaneDistance;
        if (IsRootCanvas())
        {
            if (CanvasManager* manager = GetCanvasManagerPtr())
                manager->SortCanvases();
        }
        MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
    }
    if (m_PixelPerfect != m_PreviousPixelPerfect)
    {
        m_PreviousPixelPerfect = m_PixelPerfect;
        SendToHierarchy(kOnRectTransformDimensionsChange);
    }
    if (m_OverrideSorting != m_PreviousOverrideSorting)
    {
        m_PreviousOverrideSorting = m_OverrideSorting;
        RefileForSorting();
    }
    if (m_SortingBucketNormalizedSize != m_PreviousSortingBucketNormalizedSize)
    {
        const float bucket = std::isfinite(m_SortingBucketNormalizedSize) ? std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f) : 0.0f;
        m_SortingBucketNormalizedSize = bucket;
        if (bucket != m_PreviousSortingBucketNormalizedSize)
        {
            m_PreviousSortingBucketNormalizedSize = bucket;
            MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
        }
    }
}

void UI::Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ScaleFactor = std::max(m_ScaleFactor, kMinConsistentScaleFactor);
    RefileForSorting();
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortCanvases();
    }
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->QueryComponent<RectTransform>() == nullptr)
        AddComponentByName(*gameObject, "RectTransform");
    MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
}

// --- settings ---

UI::RenderMode UI::Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeCameraPlane && root.GetCamera() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return RenderMode(root.m_RenderMode);
}

void UI::Canvas::SetRenderMode(int32_t mode)
{
    if (mode < kRenderModeScreenSpaceOverlay || mode > kRenderModeInWorld)
    {
        ErrorStringObject(FormatString("Canvas.renderMode: %d names no render mode; the canvas keeps its mode.", int(mode)).c_str(), GetInstanceID());
        return;
    }
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    root.UpdateCanvasRectTransform(true);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SortCanvases();
}

void UI::Canvas::SetScaleFactor(float scale)
{
    if (std::isnan(scale))
        return;
    Canvas& root = GetRootCanvas();
    scale = std::max(scale, kMinScaleFactor);
    if (scale == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = scale;
    root.UpdateCanvasRectTransform(false);
    root.SendToHierarchy(kOnRectTransformDimensionsChange);
}

void UI::Canvas::SetReferencePixelsPerUnit(float value)
{
    // A value that is no number would reach every image's pixels per unit.
    if (std::isnan(value))
        return;
    Canvas& root = GetRootCanvas();
    value = std::max(value, kMinScaleFactor);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.SendToHierarchy(kOnRectTransformDimensionsChange);
}

bool UI::Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

void UI::Canvas::SetPixelPerfect(bool pixelPerfect)
{
    const bool changed = pixelPerfect != m_PixelPerfect;
    m_PixelPerfect = pixelPerfect;
    m_PreviousPixelPerfect = pixelPerfect;
    if (changed)
        SendToHierarchy(kOnRectTransformDimensionsChange);
}

void UI::Canvas::SetOverrideSorting(bool overrideSorting)
{
    m_OverrideSorting = overrideSorting;
    m_PreviousOverrideSorting = overrideSorting;
    RefileForSorting();
}

void UI::Canvas::SetSortingOrder(int32_t order)
{
    if (!m_OverrideSorting && m_ParentCanvas != nullptr)
        return;
    m_SortingOrder = int16_t(order);
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortCanvases();
    }
}

void UI::Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (!m_OverrideSorting && m_ParentCanvas != nullptr))
        return;
    const TagManager* tags = GetTagManagerPtr();
    const bool valid = tags != nullptr ? tags->IsValidSortingLayerUniqueID(uint32_t(id)) : id == 0;
    if (!valid)
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    ResolveSortingLayerValue();
}

Camera* UI::Canvas::GetCamera() const
{
    return ResolveCamera(GetRootCanvas().m_Camera);
}

void UI::Canvas::SetCamera(Camera* camera)
{
    if (PPtr<Camera>(camera) == m_Camera)
        return;
    m_Camera = PPtr<Camera>(camera);
    UpdateCanvasRectTransform(true);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SortCanvases();
}

// --- driven rect transform ---

Vector2f UI::Canvas::GetTargetDisplaySize() const
{
    const Rectf display = GetScreenManager().GetDisplayRect(GetTargetDisplay());
    return Vector2f(display.width, display.height);
}

void UI::Canvas::DriveOverlay(RectTransform& rect, float scale)
{
    const Vector2f size = GetTargetDisplaySize();
    const Vector2f half(size.x * 0.5f, size.y * 0.5f);
    rect.SetSizeDelta(Vector2f(size.x / scale, size.y / scale));
    Vector3f centre(half.x, half.y, 0.0f);
    if (const Transform* parent = rect.GetParent())
        centre = parent->InverseTransformPoint(centre);
    const Vector2f anchored = rect.GetAnchoredPosition();
    const float dx = centre.x - anchored.x;
    const float dy = centre.y - anchored.y;
    if (dx * dx + dy * dy > kAnchoredPositionTolerance)
        rect.SetAnchoredPosition(half);
    rect.SetLocalPosition(Vector3f(half.x, half.y, 0.0f));
    rect.SetLocalRotation(Quaternionf());
    rect.SetLocalScale(Vector3f(scale, scale, scale));
}

void UI::Canvas::DriveCameraPlane(RectTransform& rect, float scale, bool followCamera)
{
    const Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    const Rectf pixels = camera->GetPixelRect(true);
    float width = pixels.width;
    float height = pixels.height;
    float unitsPerPixel = 1.0f;
    if (height != 0.0f && !std::isnan(height))
    {
        const Vector2f frustum = camera->GetFrustumSizeAtDistance(m_PlaneDistance);
        unitsPerPixel = frustum.y / height;
        width = unitsPerPixel != 0.0f ? frustum.x / unitsPerPixel : 0.0f;
        height = unitsPerPixel != 0.0f ? frustum.y / unitsPerPixel : 0.0f;
    }
    rect.SetSizeDelta(Vector2f(width / scale, height / scale));
    const float uniform = unitsPerPixel * scale;
    if (!(rect.GetLocalScale() == Vector3f(uniform, uniform, uniform)))
        rect.SetLocalScale(Vector3f(uniform, uniform, uniform));
    if (followCamera)
        FollowCamera();
}

void UI::Canvas::UpdateCanvasRectTransform(bool followCamera)
{
    if (IsRootCanvas())
    {
        const RenderMode mode = GetRenderMode();
        RectTransform* rect = GetCanvasRectTransform();
        if (rect != nullptr && (mode == kRenderModeScreenSpaceOverlay || mode == kRenderModeCameraPlane))
        {
            rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
            rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
            rect->SetPivot(Vector2f(0.5f, 0.5f));
            if (mode == kRenderModeScreenSpaceOverlay)
                DriveOverlay(*rect, m_ScaleFactor);
            else
                DriveCameraPlane(*rect, m_ScaleFactor, followCamera);
            rect->QueueChanges();
        }
    }
    // A copy: the messages of the setters may re-file canvases.
    dynamic_array<Canvas*> children(MemLabelIdentifier::TempAlloc);
    children.assign(m_ChildCanvases.begin(), m_ChildCanvases.end());
    for (Canvas* child : children)
        if (ListContains(m_ChildCanvases, child))
            child->UpdateCanvasRectTransform(true);
}

void UI::Canvas::FollowCamera()
{
    if (!IsRootCanvas() || m_RenderMode != kRenderModeCameraPlane)
        return;
    const Camera* camera = GetCamera();
    Transform* transform = GetCanvasTransform();
    const Transform* cameraTransform = camera != nullptr ? camera->GetGameObjectPtr() != nullptr ? camera->GetGameObject().QueryTransform() : nullptr : nullptr;
    if (transform == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*transform))
        return;
    const Vector3f shift = camera->GetLensShiftOffset();
    const Quaternionf rotation = cameraTransform->GetRotation();
    const Vector3f target = cameraTransform->GetPosition() + RotateVectorByQuat(rotation, shift * m_PlaneDistance);
    bool written = false;
    if (SqrMagnitude(target - transform->GetPosition()) > kFollowPositionTolerance)
    {
        transform->SetPosition(target);
        written = true;
    }
    if (transform->GetRotation() != rotation)
    {
        transform->SetRotation(rotation);
        written = true;
    }
    if (written)
    {
        if (RectTransform* rect = GetCanvasRectTransform())
            rect->GetRect();
    }
}

Matrix4x4f UI::Canvas::GetOverlayProjection() const
{
    const Canvas& root = GetRootCanvas();
    const Vector2f size = root.GetTargetDisplaySize();
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
    if (const Transform* transform = root.GetCanvasTransform())
        projection *= transform->GetLocalToWorldMatrix();
    return projection;
}

// --- bounds and the per-frame update ---

const MinMaxAABB& UI::Canvas::GetAccumulatedBounds()
{
    if (m_AccumulatedBoundsDirty)
    {
        // The batch job writes the bounds.
        m_BatchOutput.Sync();
        MinMaxAABB bounds = m_BatchOutput.bounds;
        for (Canvas* child : m_ChildCanvases)
            UniteCanvasBounds(bounds, child->GetAccumulatedBounds());
        m_AccumulatedBounds = bounds;
        m_AccumulatedBoundsDirty = false;
    }
    return m_AccumulatedBounds;
}

void UI::Canvas::MarkAccumulatedBoundsDirty()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_AccumulatedBoundsDirty = true;
}

void UI::Canvas::UpdateCanvas()
{
    m_BatchOutput.Sync();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    Transform* transform = GetCanvasTransform();
    if (dispatch != nullptr && transform != nullptr && s_TRSChangeSystem >= 0)
    {
        const TransformAccess access = transform->GetTransformAccess();
        if (access.hierarchy != nullptr && (access.hierarchy->systemChanged[access.index] & (uint64_t(1) << s_TRSChangeSystem)) != 0)
        {
            dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
            dispatch->GetAndClearChangedTransforms(s_TRSChangeSystem, changed);
            dynamic_array<Canvas*> moved(MemLabelIdentifier::TempAlloc);
            CollectCanvases(changed.data(), uint32_t(changed.size()), moved);
            for (Canvas* canvas : moved)
            {
                canvas->RefreshRootWorldToLocal();
                canvas->MarkDirty(kCanvasHierarchyDirty | kCanvasBatchesDirty);
            }
        }
    }

    if (transform != nullptr)
        m_GroupAlpha = m_ParentCanvas == nullptr ? ComputeInheritedAlpha(*transform, nullptr, 1.0f)
                                                 : ComputeInheritedAlpha(*transform, m_ParentCanvas->GetCanvasTransform(), m_ParentCanvas->m_GroupAlpha);

    CanvasRenderer::ProcessPendingChanges();

    if (dispatch != nullptr && s_SiblingChangeSystem >= 0)
    {
        dynamic_array<TransformAccess> reordered(MemLabelIdentifier::TempAlloc);
        dispatch->GetAndClearChangedTransforms(s_SiblingChangeSystem, reordered);
        dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
        CollectCanvases(reordered.data(), uint32_t(reordered.size()), canvases);
        for (Canvas* canvas : canvases)
            if (canvas->m_ParentCanvas != nullptr)
                canvas->m_ParentCanvas->MarkDirty(kCanvasHierarchyDirty);
    }
    if (m_RenderData.flags & kCanvasHierarchyDirty)
        RebuildHierarchy();

    if (CanvasManager* manager = GetCanvasManagerPtr())
    {
        dynamic_array<CanvasRenderer*> dirty(MemLabelIdentifier::TempAlloc);
        manager->TakeDirtyRenderers(*this, dirty);
        for (CanvasRenderer* renderer : dirty)
            renderer->Sync();
    }

    if (m_RenderData.flags & kCanvasBatchesDirty)
    {
        CanvasBatchSettings settings;
        settings.cullEmptyRectangles = GetRenderMode() != kRenderModeInWorld;
        const float bucket = GetRootCanvas().m_SortingBucketNormalizedSize;
        settings.bucketSize = bucket == 0.0f ? 0.1f : bucket;
        settings.minimumCellSize = 120;
        if (RectTransform* rect = GetCanvasRectTransform())
        {
            const Rectf& area = rect->GetRect();
            const float extent = std::fabs(std::max(area.width, area.height)) * settings.bucketSize;
            settings.minimumCellSize = std::max(1, int32_t(std::trunc(std::min(extent, 2147483520.0f))));
        }
        settings.channelFlags = m_AdditionalShaderChannelsFlag;
        settings.entryCount = m_GroupAlpha > 0.0f ? uint32_t(m_RenderData.entries.size()) : 0;
        settings.linearColors = GetActiveColorSpace() == kLinearColorSpace;
        ScheduleCanvasBatchJobs(m_RenderData, m_BatchOutput, settings);
        m_RenderData.flags &= uint16_t(~kCanvasBatchesDirty);
        MarkAccumulatedBoundsDirty();
    }

    dynamic_array<Canvas*> children(MemLabelIdentifier::TempAlloc);
    children.assign(m_ChildCanvases.begin(), m_ChildCanvases.end());
    for (Canvas* child : children)
        if (ListContains(m_ChildCanvases, child))
            child->UpdateCanvas();
}

// --- the hierarchy of render entries ---

namespace
{
// The child canvas (of the list) on the path from the node up to the canvas's own transform.
UI::Canvas* NestedCanvasOnPath(Transform& node, const Transform* stop, const dynamic_array<UI::Canvas*>& children)
{
    UI::Canvas* found = nullptr;
    for (Transform* at = &node; at != nullptr && at != stop; at = at->GetParent())
    {
        GameObject* gameObject = at->GetGameObjectPtr();
        UI::Canvas* canvas = gameObject != nullptr ? gameObject->QueryComponent<UI::Canvas>() : nullptr;
        if (canvas != nullptr && ListContains(children, canvas))
            found = canvas;
    }
    return found;
}

struct HierarchyWalk
{
    UI::Canvas& canvas;
    const Transform* canvasTransform;
    const dynamic_array<UI::Canvas*>& children;
    int32_t separators = 0;

    void Visit(Transform& node)
    {
        GameObject* gameObject = node.GetGameObjectPtr();
        UI::CanvasRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<UI::CanvasRenderer>() : nullptr;
        if (renderer == nullptr || !gameObject->IsActive())
        {
            VisitChildren(node);
            return;
        }
        UI::Canvas* owner = static_cast<UI::Canvas*>(FindComponentInSelfOrAncestors(*gameObject, TypeOf<UI::Canvas>()));
        if (owner == &canvas)
        {
            renderer->AttachEntry(canvas, canvas.GetRenderData(), false);
            VisitChildren(node);
            if (renderer->GetHasPopInstruction() && gameObject->IsActive())
                renderer->AttachEntry(canvas, canvas.GetRenderData(), true);
            return;
        }
        if (UI::Canvas* nested = NestedCanvasOnPath(node, canvasTransform, children); nested != nullptr && nested->GetSeparatorIndex() < 0.0f)
            AddSeparator(*nested);
    }

    void VisitChildren(Transform& node)
    {
        for (int i = 0; i < node.GetChildrenCount(); ++i)
            Visit(node.GetChild(i));
    }

    void AddSeparator(UI::Canvas& nested)
    {
        UI::CanvasRenderData& data = canvas.GetRenderData();
        UI::CanvasRenderEntry entry;
        entry.separator = true;
        const Transform* transform = nested.GetCanvasTransform();
        entry.matrix = transform != nullptr ? UI::CanvasMultiply(nested.GetRenderData().rootWorldToLocal, transform->GetLocalToWorldMatrix()) : Matrix4x4f::identity;
        Rectf rect;
        if (UI::RectTransform* rectTransform = nested.GetCanvasRectTransform())
            rect = rectTransform->GetRect();
        entry.localBounds = MinMaxAABB(Vector3f(rect.x, rect.y, 0), Vector3f(rect.x + rect.width, rect.y + rect.height, 0));
        MinMaxAABB box = UI::EmptyCanvasBounds();
        for (int corner = 0; corner < 4; ++corner)
        {
            const Vector3f p = UI::CanvasTransformPoint(entry.matrix, Vector3f((corner & 1) ? rect.x + rect.width : rect.x, (corner & 2) ? rect.y + rect.height : rect.y, 0));
            UI::UniteCanvasBounds(box, MinMaxAABB(p, p));
        }
        UI::CanvasRenderData::SetEntryRectangle(entry, box);
        data.entries.push_back(entry);
        nested.SetSeparatorIndex(float(separators++));
    }
};
} // namespace

void UI::Canvas::RebuildHierarchy()
{
    m_BatchOutput.Sync();
    m_RenderData.ReleaseEntries();
    m_RenderData.flags = 0;
    for (Canvas* child : m_ChildCanvases)
        child->m_SeparatorIndex = -1.0f;
    if (Transform* transform = GetCanvasTransform())
    {
        HierarchyWalk walk{*this, transform, m_ChildCanvases};
        walk.Visit(*transform);
    }
    std::stable_sort(m_ChildCanvases.begin(), m_ChildCanvases.end(), [](const Canvas* a, const Canvas* b) {
        const bool aLayered = a->GetRenderMode() != kRenderModeScreenSpaceOverlay, bLayered = b->GetRenderMode() != kRenderModeScreenSpaceOverlay;
        const int32_t aLayer = aLayered ? a->GetSortingLayerValue() : 0, bLayer = bLayered ? b->GetSortingLayerValue() : 0;
        if (aLayer != bLayer)
            return aLayer < bLayer;
        if (a->GetSortingOrder() != b->GetSortingOrder())
            return a->GetSortingOrder() < b->GetSortingOrder();
        const float aIndex = a->m_SeparatorIndex < 0.0f ? std::numeric_limits<float>::infinity() : a->m_SeparatorIndex;
        const float bIndex = b->m_SeparatorIndex < 0.0f ? std::numeric_limits<float>::infinity() : b->m_SeparatorIndex;
        return aIndex < bIndex;
    });
    int32_t counter = 0;
    GetSortingOwner().NumberAbsoluteDepths(counter);
    m_RenderData.flags = kCanvasBatchesDirty;
}

void UI::Canvas::NumberAbsoluteDepths(int32_t& counter)
{
    size_t position = 0, child = 0;
    for (CanvasEntrySlot* slot : m_RenderData.ownerSlots)
    {
        while (slot != nullptr && size_t(slot->entryIndex) > position && child < m_ChildCanvases.size())
        {
            m_ChildCanvases[child++]->NumberAbsoluteDepths(counter);
            ++position;
        }
        if (slot != nullptr)
            slot->absoluteDepth = counter++;
        ++position;
    }
    while (child < m_ChildCanvases.size())
        m_ChildCanvases[child++]->NumberAbsoluteDepths(counter);
}
