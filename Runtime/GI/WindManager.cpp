#include "Runtime/GI/WindManager.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/ModuleInterface.h"

TypeRecord WindSource::s_TypeRecord;

namespace
{
LazyStaticObject s_WindManager(MemLabelIdentifier::Wind, 16);

void CreateWindManager(void*)
{
    s_WindManager.Create<WindManager>();
}

void DestroyWindManager(void*)
{
    s_WindManager.Destroy<WindManager>();
}

InitCleanupCallback s_WindManagerNode(&CreateWindManager, &DestroyWindManager, 0);

// A point half the box's extent above its centre.
Vector3f TargetPoint(const AABB& bounds)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    return Vector3f(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25f, c.z);
}

float SqrDistanceToBox(const Vector3f& point, const AABB& bounds)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float outside = std::fabs(point[axis] - bounds.m_Center[axis]) - bounds.m_Extent[axis];
        if (outside > 0.0f)
            sum += outside * outside;
    }
    return sum;
}
}

WindSource::WindSource(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode), m_WindNode(this)
{
}

WindSource::~WindSource()
{
}

Transform& WindSource::GetSourceTransform() const
{
    return *GetGameObject().QueryTransform();
}

bool WindSource::ComputeDirectionAndWeight(const AABB& bounds, DirectionAndWeight& result) const
{
    const Transform& transform = GetSourceTransform();
    if (m_Mode != kDirectional)
    {
        const Vector3f position = transform.GetPosition();
        const float attenuation = 1.0f - SqrDistanceToBox(position, bounds) / (m_Radius * m_Radius);
        if (!(attenuation > 0.0f))
            return false;
        result.direction = Normalize(TargetPoint(bounds) - position);
    }
    else
        result.direction = Normalize(transform.TransformDirection(Vector3f::AxisZ));
    result.weight = m_WindMain;
    return true;
}

Vector4f WindSource::ComputeForce(const AABB& bounds, float time) const
{
    const Transform& transform = GetSourceTransform();
    const Vector3f& c = bounds.m_Center;
    const float phase = 0.1f * c.z + (0.1f * c.x + time * 3.1415927f * m_WindPulseFrequency);
    // 0.333, not a third: the pulse peaks at 1 + 0.999 x magnitude.
    float pulse = m_WindPulseMagnitude * ((std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f) + 1.0f;
    Vector3f direction;
    if (m_Mode != kDirectional)
    {
        const Vector3f position = transform.GetPosition();
        const float attenuation = 1.0f - SqrDistanceToBox(position, bounds) / (m_Radius * m_Radius);
        if (!(attenuation > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        pulse *= attenuation;
        direction = Normalize(TargetPoint(bounds) - position);
    }
    else
        direction = Normalize(transform.TransformDirection(Vector3f::AxisZ));
    return Vector4f(pulse * (m_WindMain * direction.x), pulse * (m_WindMain * direction.y), pulse * (m_WindMain * direction.z), pulse * m_WindTurbulence);
}

WindManager::WindManager()
{
    SetIWind(this);
}

WindManager::~WindManager()
{
    if (GetIWind() == this)
        SetIWind(nullptr);
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds)
{
    const float time = float(GetTimeManager().GetTimeSinceLevelLoad());
    Vector4f force(0.0f, 0.0f, 0.0f, 0.0f);
    for (ListNode<WindSource>* node = m_Sources.First(); node != m_Sources.End(); node = node->GetNext())
    {
        const Vector4f f = node->GetData()->ComputeForce(bounds, time);
        force = Vector4f(force.x + f.x, force.y + f.y, force.z + f.z, force.w + f.w);
    }
    return force;
}

Vector3f WindManager::ComputeWindDirection(const AABB& bounds, int32_t mode)
{
    Vector3f direction(0.0f, 0.0f, 0.0f);
    for (ListNode<WindSource>* node = m_Sources.First(); node != m_Sources.End(); node = node->GetNext())
    {
        const WindSource& source = *node->GetData();
        WindSource::DirectionAndWeight sample;
        if (source.GetMode() == mode && source.ComputeDirectionAndWeight(bounds, sample))
            direction += sample.direction * sample.weight;
    }
    return direction;
}

WindSource* WindManager::GetWindSource(const GameObject& gameObject)
{
    return static_cast<WindSource*>(gameObject.QueryComponentByType(TypeOf<WindSource>()));
}
