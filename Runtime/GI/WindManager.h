// Wind: what force, or what direction, the wind has at a box in space right now. Trees ask for
// the direction at their bounds; the particles' external forces walk the sources. The manager
// exists from the initialise callbacks at engine start to the clean-up callbacks at shutdown and
// is published as the wind module interface (GetIWind).
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/NonCopyable.h"

class GameObject;
class Transform;

// A wind zone on a game object. Its class record is not registered by this build's class list,
// so no game object holds one; the manager works with whatever sources are linked.
class WindSource : public Kestu::Component
{
public:
    typedef Kestu::Component Super;
    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetTypeStatic() { return &s_TypeRecord; }
    const TypeRecord* GetType() const override { return &s_TypeRecord; }

    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1, // any value other than 0
    };

    struct DirectionAndWeight
    {
        Vector3f direction;
        float weight;
    };

    WindSource(MemLabelId label, ObjectCreationMode mode);
    ~WindSource() override;

    virtual int32_t GetMode() const { return m_Mode; }

    // Spherical: false (nothing written) when the box lies at or beyond the radius; otherwise the
    // direction from the source to a point half the box's extent above its centre. Directional:
    // the source's forward direction. The weight is the main strength, never attenuated.
    bool ComputeDirectionAndWeight(const AABB& bounds, DirectionAndWeight& result) const;
    // Force (x, y, z) and turbulence (w) at the box at time t in seconds, pulsing over time and
    // attenuated by distance for a spherical source.
    Vector4f ComputeForce(const AABB& bounds, float time) const;

    // The link in the manager's list while the source is active.
    ListNode<WindSource>& GetWindNode() { return m_WindNode; }

    int32_t m_Mode = kDirectional;
    float m_Radius = 0.0f;
    float m_WindMain = 0.0f;
    float m_WindTurbulence = 0.0f;
    float m_WindPulseMagnitude = 0.0f;
    float m_WindPulseFrequency = 0.0f;

private:
    Transform& GetSourceTransform() const;

    ListNode<WindSource> m_WindNode;
};

class IWind : public NonCopyable
{
public:
    virtual Vector4f ComputeWindForce(const AABB& bounds) = 0;
    virtual Vector3f ComputeWindDirection(const AABB& bounds, int32_t mode) = 0;
    virtual List<WindSource>& GetWindSources() = 0;
    virtual WindSource* GetWindSource(const GameObject& gameObject) = 0;

protected:
    ~IWind() = default;
};

// Null before the wind manager exists and after it is gone.
inline IWind* GetIWind()
{
    return GetModuleInterface<IWind>();
}

inline void SetIWind(IWind* wind)
{
    SetModuleInterface<IWind>(wind);
}

class WindManager : public IWind
{
public:
    // Publishes itself (SetIWind); the destructor unlinks every source and clears the interface.
    WindManager();
    ~WindManager();

    // The forces of every source summed, at the time since the scene was loaded.
    Vector4f ComputeWindForce(const AABB& bounds) override;
    // The sum of direction x weight over the sources of the mode that reach the box.
    Vector3f ComputeWindDirection(const AABB& bounds, int32_t mode) override;
    List<WindSource>& GetWindSources() override { return m_Sources; }
    // The first wind source component of the game object, or null.
    WindSource* GetWindSource(const GameObject& gameObject) override;

private:
    List<WindSource> m_Sources;
};
