#include "Runtime/Transform/RectTransform.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(UI, RectTransform, 224, .initialize = &UI::RectTransform::InitializeClass, .cleanup = &UI::RectTransform::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(UI::RectTransform)

namespace
{
// Shared by every rect transform; raised around each operation.
int32_t s_RectRecursion = 0;
int32_t s_RectChangeSystem = -1;
int32_t s_RectParentHierarchySystem = -1;

constexpr uint32_t kRectScriptingManagerIndex = 5;
constexpr Vector2f kRectDefaultAnchor(0.5f, 0.5f);
constexpr Vector2f kRectDefaultSizeDelta(100.0f, 100.0f);

class RectRecursionScope
{
public:
    RectRecursionScope() { ++s_RectRecursion; }
    ~RectRecursionScope() { --s_RectRecursion; }
    RectRecursionScope(const RectRecursionScope&) = delete;
    RectRecursionScope& operator=(const RectRecursionScope&) = delete;
};

// Equal within 10 units in the last place; values of different sign only when exactly equal.
bool RectNearlyEqual(float a, float b)
{
    if (a == b)
        return true;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if ((ia < 0) != (ib < 0))
        return false;
    return std::llabs(int64_t(ia) - int64_t(ib)) <= 10;
}

bool RectIsExactly(const Transform* transform)
{
    return transform != nullptr && transform->GetType() == TypeOf<UI::RectTransform>();
}

void InvokeManagedReapply(UI::RectTransform& rectTransform)
{
    if (!ManagerTableHasManager(kRectScriptingManagerIndex))
        return;
    static ScriptingMethodPtr s_Method = nullptr;
    if (s_Method == nullptr)
    {
        ScriptingClassPtr klass = GetScriptingClassForNativeType(TypeOf<UI::RectTransform>());
        s_Method = klass != nullptr ? ScriptingClassGetMethod(klass, "SendReapplyDrivenProperties", 1) : nullptr;
        if (s_Method == nullptr)
            return;
    }
    ScriptingInvocation invocation(s_Method);
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(&rectTransform));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

UI::RectTransform::ReapplyDrivenPropertiesHandler s_ReapplyHandler = &InvokeManagedReapply;

// Default anchors, size delta and pivot; the rectangle is recomputed on next use.
void ResetRectLayout(Vector2f& anchorMin, Vector2f& anchorMax, Vector2f& sizeDelta, Vector2f& pivot, bool& rectDirty)
{
    anchorMin = kRectDefaultAnchor;
    anchorMax = kRectDefaultAnchor;
    sizeDelta = kRectDefaultSizeDelta;
    pivot = kRectDefaultAnchor;
    rectDirty = true;
}

void OnRectBeforeParentChanged(Object*, int32_t, MessageData*)
{
    UI::RectTransform::UpdateAllChangedRectTransforms();
}

void OnRectParentChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        if (!RectIsExactly(transform))
            continue;
        RectRecursionScope scope;
        static_cast<UI::RectTransform*>(transform)->UpdateRectTransform(1, nullptr);
    }
}
} // namespace

UI::RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode),
      m_Rect(),
      m_AnchorMin(kRectDefaultAnchor),
      m_AnchorMax(kRectDefaultAnchor),
      m_AnchoredPosition(),
      m_SizeDelta(kRectDefaultSizeDelta),
      m_Pivot(kRectDefaultAnchor),
      m_PositionFromAnchorsPending(false),
      m_RectDirty(true)
{
}

UI::RectTransform::~RectTransform()
{
}

void UI::RectTransform::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_RectChangeSystem == -1)
        s_RectChangeSystem = dispatch->RegisterSystemForType("gRectTransformGlobalTChangeSystem", TypeOf<RectTransform>(),
            1u << TransformChangeDispatch::kInterestedInGlobalTranslation);
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr(); hierarchyDispatch != nullptr && s_RectParentHierarchySystem == -1)
        s_RectParentHierarchySystem = hierarchyDispatch->RegisterSystemForType("gRectTransformParentHierarchyChangeSystem", TypeOf<RectTransform>(),
            TransformHierarchyChangeDispatch::kInterestedInParent, &OnRectParentChanged);
    GetMessageHandler().RegisterMessageCallback(TypeOf<RectTransform>(), kOnBeforeTransformParentChanged, &OnRectBeforeParentChanged, nullptr);
    RectTransformPropertyBinding::InitializeBinding();
}

void UI::RectTransform::CleanupClass()
{
    RectTransformPropertyBinding::CleanupBinding();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(s_RectChangeSystem);
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->UnregisterSystem(s_RectParentHierarchySystem);
    s_RectChangeSystem = -1;
    s_RectParentHierarchySystem = -1;
}

uint64_t UI::RectTransform::GetChangeSystemBit()
{
    return s_RectChangeSystem >= 0 ? uint64_t(1) << s_RectChangeSystem : 0;
}

UI::RectTransform::ReapplyDrivenPropertiesHandler UI::RectTransform::SetReapplyDrivenPropertiesHandler(ReapplyDrivenPropertiesHandler handler)
{
    ReapplyDrivenPropertiesHandler previous = s_ReapplyHandler;
    s_ReapplyHandler = handler != nullptr ? handler : &InvokeManagedReapply;
    return previous;
}

void UI::RectTransform::SendReapplyDrivenProperties()
{
    s_ReapplyHandler(*this);
}

// --- geometry ---

void UI::RectTransform::GetParentAnchorPoints(Vector2f& minRef, Vector2f& maxRef)
{
    Rectf parentRect;
    Transform* parent = GetParent();
    if (parent != nullptr && parent->Is<RectTransform>())
    {
        RectTransform& rectParent = *static_cast<RectTransform*>(parent);
        if (rectParent.m_RectDirty)
            rectParent.UpdateRectTransform(0, nullptr);
        parentRect = rectParent.m_Rect;
    }
    minRef = Vector2f(parentRect.x + parentRect.width * m_AnchorMin.x, parentRect.y + parentRect.height * m_AnchorMin.y);
    maxRef = Vector2f(parentRect.x + parentRect.width * m_AnchorMax.x, parentRect.y + parentRect.height * m_AnchorMax.y);
}

uint32_t UI::RectTransform::RecalculateRect()
{
    uint32_t result = 0;
    Vector2f minRef, maxRef;
    GetParentAnchorPoints(minRef, maxRef);
    const Vector2f span = maxRef - minRef;

    const Vector3f current = GetLocalPosition();
    const Vector3f wanted(minRef.x + m_AnchoredPosition.x + span.x * m_Pivot.x, minRef.y + m_AnchoredPosition.y + span.y * m_Pivot.y, current.z);
    if (wanted.x != current.x || wanted.y != current.y)
    {
        SetLocalPositionWithoutSystems(wanted, GetChangeSystemBit());
        QueueChanges();
        result |= 1;
    }

    const Vector2f size = m_SizeDelta + span;
    const Rectf rect(-size.x * m_Pivot.x, -size.y * m_Pivot.y, size.x, size.y);
    if (!(rect == m_Rect))
    {
        m_Rect = rect;
        result |= 2;
    }
    m_RectDirty = false;
    return result;
}

void UI::RectTransform::UpdateRectTransform(uint32_t notify, const Rectf* newRect)
{
    if (newRect != nullptr)
    {
        if (*newRect == m_Rect)
            return;
        m_Rect = *newRect;
    }
    else if ((RecalculateRect() & 2) == 0)
        return;

    // Children first: each rect transform hears of its change after its children.
    for (size_t i = 0; i < GetChildrenInternal().size(); ++i)
    {
        Transform* child = GetChildrenInternal()[i];
        if (RectIsExactly(child))
            static_cast<RectTransform*>(child)->UpdateRectTransform(notify, nullptr);
    }
    if (notify == 1)
    {
        MessageData noData;
        SendMessageAny(kOnRectTransformDimensionsChange, &noData);
    }
}

void UI::RectTransform::UpdateAnchoredPositionFromTransform(bool notify)
{
    Vector2f minRef, maxRef;
    GetParentAnchorPoints(minRef, maxRef);
    const Vector2f span = maxRef - minRef;
    const Vector2f reference(minRef.x + span.x * m_Pivot.x, minRef.y + span.y * m_Pivot.y);
    Vector3f local = GetLocalPosition();
    if (m_PositionFromAnchorsPending)
    {
        local.x = reference.x + m_AnchoredPosition.x;
        local.y = reference.y + m_AnchoredPosition.y;
        SetLocalPositionWithoutSystems(local, GetChangeSystemBit());
        m_PositionFromAnchorsPending = false;
    }
    const Vector2f implied(local.x - reference.x, local.y - reference.y);
    if (notify)
        SetAnchoredPosition(implied);
    else
        m_AnchoredPosition = implied;
}

void UI::RectTransform::UpdateIfTransformDispatchIsDirty(bool notify)
{
    const uint64_t bit = GetChangeSystemBit();
    if (s_RectRecursion > 1 || GetTransformAccessNoFence().hierarchy == nullptr || bit == 0)
        return;
    const TransformAccess access = GetTransformAccess();
    TransformHierarchy& h = *access.hierarchy;

    int32_t top = static_cast<int32_t>(access.index);
    for (int32_t parent = TransformHierarchy::ParentSlot(h, top); parent >= 0 && (h.systemChanged[parent] & bit) != 0; parent = TransformHierarchy::ParentSlot(h, top))
        top = parent;

    // Collected first: the updates write positions and send messages.
    dynamic_array<RectTransform*> pending(MemLabelIdentifier::TempAlloc);
    int32_t slot = top;
    for (uint32_t n = h.deepChildCounts[top]; n > 0 && slot >= 0; --n, slot = h.nextIndices[slot])
    {
        const bool wasSet = (h.systemChanged[slot] & bit) != 0;
        h.systemChanged[slot] &= ~bit;
        if (wasSet && RectIsExactly(h.transforms[slot]))
            pending.push_back(static_cast<RectTransform*>(h.transforms[slot]));
    }
    for (RectTransform* rect : pending)
        rect->UpdateAnchoredPositionFromTransform(notify);
    QueueChanges();
}

void UI::RectTransform::UpdateAllChangedRectTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || s_RectChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    dispatch->GetAndClearChangedTransforms(s_RectChangeSystem, changed);
    // Collected first: the updates may move other slots of the same storages.
    dynamic_array<RectTransform*> rects(MemLabelIdentifier::TempAlloc);
    rects.reserve(changed.size());
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        if (RectIsExactly(transform))
            rects.push_back(static_cast<RectTransform*>(transform));
    }
    for (RectTransform* rect : rects)
    {
        RectRecursionScope scope;
        rect->UpdateAnchoredPositionFromTransform(true);
        rect->QueueChanges();
    }
}

const Rectf& UI::RectTransform::GetRect()
{
    RectRecursionScope scope;
    UpdateIfTransformDispatchIsDirty(true);
    if (m_RectDirty)
        UpdateRectTransform(0, nullptr);
    return m_Rect;
}

Vector2f UI::RectTransform::GetAnchoredPosition()
{
    RectRecursionScope scope;
    UpdateIfTransformDispatchIsDirty(true);
    return m_AnchoredPosition;
}

bool UI::RectTransform::SetVector(Vector2f& field, const Vector2f& value)
{
    RectRecursionScope scope;
    UpdateIfTransformDispatchIsDirty(true);
    if (RectNearlyEqual(field.x, value.x) && RectNearlyEqual(field.y, value.y))
        return false;
    field = value;
    UpdateRectTransform(1, nullptr);
    return true;
}

bool UI::RectTransform::SetAnchorMin(const Vector2f& value) { return SetVector(m_AnchorMin, value); }
bool UI::RectTransform::SetAnchorMax(const Vector2f& value) { return SetVector(m_AnchorMax, value); }
bool UI::RectTransform::SetAnchoredPosition(const Vector2f& value) { return SetVector(m_AnchoredPosition, value); }
bool UI::RectTransform::SetSizeDelta(const Vector2f& value) { return SetVector(m_SizeDelta, value); }
bool UI::RectTransform::SetPivot(const Vector2f& value) { return SetVector(m_Pivot, value); }

void UI::RectTransform::SaveWorldPositionAndSize(Vector3f& worldPosition, Vector2f& size)
{
    RectRecursionScope scope;
    UpdateIfTransformDispatchIsDirty(true);
    const Rectf& rect = GetRect();
    size = Vector2f(rect.width, rect.height);
    worldPosition = GetPosition();
}

void UI::RectTransform::RestoreWorldPositionAndSize(const Vector3f& worldPosition, const Vector2f& size, uint32_t notify)
{
    RectRecursionScope scope;
    Vector2f minRef, maxRef;
    GetParentAnchorPoints(minRef, maxRef);
    const Vector2f current = m_SizeDelta + (maxRef - minRef);
    m_SizeDelta = m_SizeDelta + (size - current);
    RecalculateRect();

    const Vector3f position = GetPosition();
    const Vector3f d(worldPosition.x - position.x, worldPosition.y - position.y, worldPosition.z - position.z);
    Transform* parent = GetParent();
    const Matrix4x4f m = (parent != nullptr ? parent : static_cast<Transform*>(this))->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectTransform(notify, nullptr);
}

// --- object life ---

void UI::RectTransform::PostLoad(int32_t mode)
{
    RectRecursionScope scope;
    Transform::PostLoad(mode);
    constexpr int32_t kRectLoadFlags = 1 | 4 | 8;
    if ((mode & 8) != 0)
        UpdateIfTransformDispatchIsDirty(true);
    m_PositionFromAnchorsPending = true;
    UpdateRectTransform((mode & kRectLoadFlags) == 0 ? 1 : 0, nullptr);
    m_PositionFromAnchorsPending = false;
    if (mode == 8 || (mode & kRectLoadFlags) == 0)
        SendReapplyDrivenProperties();
}

void UI::RectTransform::Reset()
{
    Transform::Reset();
    ResetRectLayout(m_AnchorMin, m_AnchorMax, m_SizeDelta, m_Pivot, m_RectDirty);
    m_AnchoredPosition = Vector2f();
}

void UI::RectTransform::CopyLayoutFrom(const RectTransform& source)
{
    m_AnchorMin = source.m_AnchorMin;
    m_AnchorMax = source.m_AnchorMax;
    m_AnchoredPosition = source.m_AnchoredPosition;
    m_SizeDelta = source.m_SizeDelta;
    m_Pivot = source.m_Pivot;
    m_RectDirty = true;
}

void UI::RectTransform::ResetAfterReplacement()
{
    // The anchored position taken from the replaced transform stays.
    ResetRectLayout(m_AnchorMin, m_AnchorMax, m_SizeDelta, m_Pivot, m_RectDirty);
    SmartReset();
}

void UI::RectTransform::SmartReset()
{
    Transform::SmartReset();
}

void UI::RectTransform::Deactivate(int32_t operation)
{
    Transform::Deactivate(operation);
    if (operation == kWillDestroySingleComponentDeactivate)
    {
        MessageData noData;
        SendMessageToTransformHierarchy(*this, kOnRectTransformRemoved, &noData);
    }
    SendReapplyDrivenProperties();
}
