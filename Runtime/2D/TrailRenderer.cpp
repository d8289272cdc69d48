#include "Runtime/2D/TrailRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/2D/TrailGeometry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Utilities/ModuleInterface.h"

IMPLEMENT_REGISTER_CLASS(TrailRenderer, 96, .initialize = &TrailRenderer::InitializeClass, .cleanup = &TrailRenderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

namespace
{
constexpr uint32_t kAddPointInterest = (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) |
                                       (1u << TransformChangeDispatch::kInterestedInGlobalRotation) |
                                       (1u << TransformChangeDispatch::kInterestedInGlobalScale);

int32_t s_AddPointSystem = -1;
TrailRenderer::DestroyRequest s_DestroyRequest = nullptr;
RendererUpdateJobHeader s_TrailUpdateHeader;

// The width multiplier as animation clips see it (binding type 30).
class TrailAnimationBinding : public GenericPropertyBinding<1>
{
public:
    static constexpr int32_t kBindingType = 30;
};
TrailAnimationBinding* s_AnimationBinding = nullptr;

float GetAnimatedWidthMultiplier(Object& target, const CurveTarget&)
{
    return target.Is<TrailRenderer>() ? static_cast<TrailRenderer&>(target).GetWidthMultiplier() : 0.0f;
}

void SetAnimatedWidthMultiplier(Object& target, const CurveTarget&, float value)
{
    if (target.Is<TrailRenderer>())
        static_cast<TrailRenderer&>(target).SetWidthMultiplier(value);
}

RendererUpdateJobHeader* BeginTrailUpdate(RendererScene*, bool)
{
    return &s_TrailUpdateHeader;
}

RendererUpdateJobHeader* BeginSingleTrailUpdate(RendererScene*, Renderer&, bool)
{
    return &s_TrailUpdateHeader;
}

void EndTrailUpdate(RendererUpdateJobHeader*, bool) {}

Vector3f MinOf(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3f MaxOf(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

Vector3f PositionOfMatrix(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}
} // namespace

// --- counted blocks ---

TrailPointBuffer* TrailPointBuffer::Create(MemLabelId label)
{
    return KESTU_NEW(TrailPointBuffer, label, label);
}

void TrailPointBuffer::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const MemLabelId ownLabel = label;
        KESTU_DELETE(this, ownLabel);
    }
}

TrailPointBuffer* TrailPointBuffer::Unshare(TrailPointBuffer*& buffer)
{
    if (buffer->refCount.load(std::memory_order_acquire) == 1)
        return buffer;
    TrailPointBuffer* copy = Create(buffer->label);
    copy->points.assign(buffer->points.begin(), buffer->points.end());
    buffer->Release();
    buffer = copy;
    return copy;
}

// --- class ---

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTrail)
    , m_Parameters(LineParameters::Create(label))
    , m_Points(TrailPointBuffer::Create(label))
    , m_PointBoundsMin(Vector3f::Infinity)
    , m_PointBoundsMax(-Vector3f::Infinity)
{
}

TrailRenderer::~TrailRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        if (s_AddPointSystem == -1)
            s_AddPointSystem = dispatch->RegisterSystem(kAddPointSystemName, kAddPointInterest);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        if (!updates->GetEntry(kRendererTrail).registered)
            updates->RegisterDispatchUpdate(kRendererTrail, s_AddPointSystem != -1 ? uint64_t(1) << s_AddPointSystem : 0, &TrailRenderer::UpdateTransformInfos,
                &BeginTrailUpdate, &BeginSingleTrailUpdate, &EndTrailUpdate);
    InitializeTrailGeometry();
    IAnimation* animation = GetIAnimation();
    if (animation != nullptr && s_AnimationBinding == nullptr)
    {
        s_AnimationBinding = KESTU_NEW(TrailAnimationBinding, MemLabelIdentifier::Animation);
        s_AnimationBinding->GetProperties().AddProperty(kWidthMultiplierPath, &NonObjectTypes::Float, &GetAnimatedWidthMultiplier, &SetAnimatedWidthMultiplier);
        animation->RegisterCustomBinding(TypeOf<TrailRenderer>(), TrailAnimationBinding::kBindingType, s_AnimationBinding);
    }
}

void TrailRenderer::CleanupClass()
{
    if (s_AnimationBinding != nullptr)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->RegisterCustomBinding(TypeOf<TrailRenderer>(), TrailAnimationBinding::kBindingType, nullptr);
        KESTU_DELETE(s_AnimationBinding, MemLabelIdentifier::Animation);
        s_AnimationBinding = nullptr;
    }
    CleanupTrailGeometry();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        if (s_AddPointSystem != -1)
            dispatch->UnregisterSystem(s_AddPointSystem);
    s_AddPointSystem = -1;
}

void TrailRenderer::InvokeRendererTypeCallbacks()
{
    m_DrawRecord.vertexCount = 0;
    Renderer::InvokeRendererTypeCallbacks();
}

int32_t TrailRenderer::GetAddPointSystem()
{
    return s_AddPointSystem;
}

void TrailRenderer::SetDestroyRequest(DestroyRequest request)
{
    s_DestroyRequest = request;
}

float TrailRenderer::GetGameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    LineParameters::Unshare(m_Parameters)->CheckConsistency();
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    LineParameters::Unshare(m_Parameters)->SetDefaults();
    ResetPoints();
}

void TrailRenderer::ResetPoints()
{
    TrailPointBuffer::Unshare(m_Points)->points.clear();
    m_HeadSlot = 0;
    m_OldestSlot = 0;
    m_PointCount = 0;
    m_PointBoundsMin = Vector3f::Infinity;
    m_PointBoundsMax = -Vector3f::Infinity;
}

void TrailRenderer::SetAddPointInterest(bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (dispatch == nullptr || s_AddPointSystem == -1 || transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, s_AddPointSystem, interested);
}

void TrailRenderer::OnAddedToScene()
{
    Renderer::OnAddedToScene();
    SetAddPointInterest(true);
}

void TrailRenderer::OnRemovedFromScene()
{
    Renderer::OnRemovedFromScene();
    SetAddPointInterest(false);
    m_HasPreviousPosition = false;
}

// --- widths ---

float TrailRenderer::GetStartWidth() const
{
    const AnimationCurveTpl<float>& curve = m_Parameters->widthCurve;
    return curve.GetKeyCount() != 0 ? curve.GetKey(0).value * m_Parameters->widthMultiplier : 0.0f;
}

float TrailRenderer::GetEndWidth() const
{
    const AnimationCurveTpl<float>& curve = m_Parameters->widthCurve;
    return curve.GetKeyCount() != 0 ? curve.GetKey(curve.GetKeyCount() - 1).value * m_Parameters->widthMultiplier : 0.0f;
}

void TrailRenderer::SetEndWidth(float width)
{
    LineParameters& parameters = GetParametersForWriting();
    const float value = parameters.widthMultiplier != 0.0f ? width / parameters.widthMultiplier : 0.0f;
    AnimationCurveTpl<float>& curve = parameters.widthCurve;
    if (curve.GetKeyCount() > 1)
    {
        curve.m_Curve[size_t(curve.GetKeyCount() - 1)].value = value;
        curve.InvalidateCache();
    }
    else
    {
        curve.AddKey(AnimationCurveTpl<float>::Keyframe(1.0f, value));
        curve.InvalidateCache();
    }
}

// --- points ---

void TrailRenderer::UpdatePendingTransform()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        if (RendererScene* scene = GetRendererScenePtr())
            updates->UpdateSingleRenderer(*this, *scene);
}

void TrailRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    UpdatePendingTransform();
    TrailPointBuffer& buffer = *TrailPointBuffer::Unshare(m_Points);
    if (index >= 0 && index < m_PointCount)
    {
        const size_t slot = size_t((int64_t(m_OldestSlot) + index) % int64_t(buffer.points.size()));
        buffer.points[slot].position = position;
    }
    else
        ErrorStringObject(kSetPositionOutOfBounds, GetInstanceID());
    m_BoundsDirty = true;
    EnsureTransformInfoUpdated();
}

Vector3f TrailRenderer::GetPosition(int32_t index)
{
    if (index < 0 || index >= m_PointCount)
    {
        ErrorString(kGetPositionOutOfBounds);
        return Vector3f::Zero;
    }
    const dynamic_array<TrailPoint>& points = m_Points->points;
    return points[size_t((int64_t(m_OldestSlot) + index) % int64_t(points.size()))].position;
}

void TrailRenderer::Clear()
{
    UpdatePendingTransform();
    ResetPoints();
}

void TrailRenderer::AddPointIfFarEnough(const Vector3f& position, float now)
{
    if (m_PointCount == 0)
    {
        AddPoint(position, now);
        return;
    }
    const Vector3f& newest = m_Points->points[size_t(m_HeadSlot)].position;
    if (SqrMagnitude(newest - position) > m_MinVertexDistance * m_MinVertexDistance)
        AddPoint(position, now);
}

void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    dynamic_array<TrailPoint>& points = TrailPointBuffer::Unshare(m_Points)->points;
    if (m_PointCount >= kMaxPoints && !points.empty())
    {
        m_OldestSlot = int32_t((m_OldestSlot + 1) % int32_t(points.size()));
        --m_PointCount;
        m_BoundsDirty = true;
    }
    const int32_t elementCount = int32_t(points.size());
    if (m_PointCount == elementCount)
    {
        // Full (or empty without elements): one more slot, the living points oldest first.
        dynamic_array<TrailPoint> ordered(MemLabelIdentifier::TempAlloc);
        ordered.resize_uninitialized(size_t(m_PointCount));
        for (int32_t i = 0; i < m_PointCount; ++i)
            ordered[size_t(i)] = points[size_t((m_OldestSlot + i) % elementCount)];
        points.push_back(TrailPoint{Vector3f::Zero, 0.0f, 0});
        for (int32_t i = 0; i < m_PointCount; ++i)
            points[size_t(i)] = ordered[size_t(i)];
        m_OldestSlot = 0;
        m_HeadSlot = m_PointCount;
    }
    else
        m_HeadSlot = (m_HeadSlot + 1) % elementCount;
    ++m_PointCount;
    points[size_t(m_HeadSlot)] = TrailPoint{position, now, uint8_t(m_Emitting ? 1 : 0)};
}

void TrailRenderer::RemoveExpiredPoints(float now, bool allowAutodestruct)
{
    for (;;)
    {
        if (m_PointCount == 0)
        {
            if (allowAutodestruct && m_Autodestruct && m_AutodestructArmed && IsWorldPlaying() && s_DestroyRequest != nullptr)
                if (GameObject* gameObject = GetGameObjectPtr())
                    s_DestroyRequest(gameObject, kAutodestructDelay);
            return;
        }
        const dynamic_array<TrailPoint>& points = m_Points->points;
        const int32_t elementCount = int32_t(points.size());
        const int32_t deciding = m_PointCount >= 2 ? (m_OldestSlot + 1) % elementCount : m_OldestSlot;
        if (!(points[size_t(deciding)].time + m_Time < now))
        {
            m_AutodestructArmed = true;
            return;
        }
        m_OldestSlot = (m_OldestSlot + 1) % elementCount;
        --m_PointCount;
        m_BoundsDirty = true;
    }
}

void TrailRenderer::GrowPointBounds(const Vector3f& position)
{
    m_PointBoundsMin = MinOf(m_PointBoundsMin, position);
    m_PointBoundsMax = MaxOf(m_PointBoundsMax, position);
}

void TrailRenderer::RecomputePointBounds()
{
    m_PointBoundsMin = Vector3f::Infinity;
    m_PointBoundsMax = -Vector3f::Infinity;
    const dynamic_array<TrailPoint>& points = m_Points->points;
    for (int32_t i = 0; i < m_PointCount; ++i)
        GrowPointBounds(points[size_t((m_OldestSlot + i) % int32_t(points.size()))].position);
    m_BoundsDirty = false;
}

// --- transform changes ---

void TrailRenderer::UpdateTransformInfos(RendererUpdateJobHeader* job, const uint32_t*, const TransformAccess* transforms, const uint64_t* changedMasks,
    uint32_t count)
{
    const uint64_t addPointBit = s_AddPointSystem != -1 ? uint64_t(1) << s_AddPointSystem : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = transforms[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        TrailRenderer* trail = gameObject != nullptr ? gameObject->QueryComponent<TrailRenderer>() : nullptr;
        if (trail == nullptr)
            continue;
        BaseRendererData& data = trail->m_RendererData;
        Matrix4x4f world;
        CalculateLocalToWorldMatrix(*access.hierarchy, access.index, world);
        const Vector3f position = PositionOfMatrix(world);
        const uint64_t mask = changedMasks[i];
        if ((mask & addPointBit) != 0)
        {
            const float now = TrailRenderer::GetGameTime();
            if (trail->m_PointCount == 0 && trail->m_HasPreviousPosition)
            {
                const Vector3f before = PositionOfMatrix(data.worldMatrix);
                trail->AddPoint(before, now);
                trail->GrowPointBounds(before);
            }
            trail->AddPointIfFarEnough(position, now);
            trail->RemoveExpiredPoints(now, false);
            if (trail->m_BoundsDirty)
                trail->RecomputePointBounds();
            else if (trail->m_PointCount != 0)
                trail->GrowPointBounds(trail->m_Points->points[size_t(trail->m_HeadSlot)].position);
        }
        if ((mask & job->ownSystemBit) != 0 || (mask & addPointBit) != 0)
        {
            if (trail->GetLastUpdateFrame() != int32_t(job->frameNumber))
            {
                data.previousWorldMatrix = data.worldMatrix;
                trail->SetLastUpdateFrame(int32_t(job->frameNumber));
            }
            data.worldMatrix = world;
            data.transformType = int32_t(TransformHierarchy::CalculateGlobalTransformType(*access.hierarchy, access.index));
            const bool empty = trail->m_PointBoundsMin.x > trail->m_PointBoundsMax.x;
            const Vector3f low = MinOf(empty ? Vector3f::Zero : trail->m_PointBoundsMin, position);
            const Vector3f high = MaxOf(empty ? Vector3f::Zero : trail->m_PointBoundsMax, position);
            const float grow = trail->m_Parameters->widthMultiplier * 0.5f;
            data.worldAABB = AABB((low + high) * 0.5f, (high - low) * 0.5f + Vector3f(grow, grow, grow));
            Matrix4x4f inverse;
            if (InvertMatrix4x4Full(world, inverse))
                TransformAABB(data.worldAABB, inverse, data.localAABB);
            else
                data.localAABB = AABB(Vector3f::Zero, Vector3f::Zero);
            if (job->scene != nullptr && trail->IsInScene())
                job->scene->GetBoundsForWriting(trail->GetSceneHandle()) = data.worldAABB;
            trail->m_HasPreviousPosition = true;
        }
    }
}
