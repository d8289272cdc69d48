// The 2D physics manager: the one owner of every 2D physics world in the process and the bridge
// between Transforms and the kb2 bodies behind the Rigidbody2D components. It keeps the physics
// scenes by handle (the default one first), steps a scene on request (Simulate: Transform changes
// into the bodies, the world step, the poses back to the Transforms by hierarchy depth),
// interpolates the default scene's poses once per frame, follows parent changes of the bodies'
// Transforms, and serves the engine through IPhysics2D. Everything runs on the main thread but
// the pose jobs, which touch only pose records of their own range.
#pragma once
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/BodyPoseRecord.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LinkedList.h"

class GameObject;
class PhysicsContacts2D;
class WorldContactFilter2D;
class WorldContactListener2D;

// The pose jobs of one scene over its interpolation list: at most 16 ranges.
struct PoseJobs
{
    static constexpr int32_t kMaxRanges = 16;

    BodyPoseRecord* const* records = nullptr;
    JobRange ranges[kMaxRanges] = {};
    int32_t rangeCount = 0;
    // Interpolation: the share of the step that has elapsed (0 .. 1) and the elapsed seconds.
    float t = 0.0f;
    float elapsed = 0.0f;
    JobGroupHandle handle;
};

// One physics scene: a kb2 world with its static ground body, the bodies of the world by
// Transform hierarchy depth and the records of those that interpolate.
class PhysicsScene2D
{
public:
    static constexpr int32_t kDepthListCount = 64;

    PhysicsScene2D(PhysicsSceneHandle2D handle, MemLabelId label);
    // Takes the world apart (DestroyWorld).
    ~PhysicsScene2D();
    PhysicsScene2D(const PhysicsScene2D&) = delete;
    PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

    // A world with this gravity, the contact store with its listener and filter installed, and
    // the ground body: static, at the origin, asleep, no user data.
    void CreateWorld(const Vector2f& gravity);
    // Bodies still in the world let their rigid bodies go first; then the listener, the filter,
    // the contact records (without messages) and the world are deleted.
    void DestroyWorld();
    // No world, or only the ground body without fixtures or joints.
    bool IsWorldEmpty() const;

    PhysicsSceneHandle2D GetHandle() const { return m_Handle; }
    kb2::b2World* GetWorld() const { return m_World; }
    kb2::b2Body* GetGroundBody() const { return m_GroundBody; }
    // Null without a world.
    PhysicsContacts2D* GetContacts() const { return m_Contacts; }
    WorldContactListener2D* GetContactListener() const { return m_ContactListener; }

    // A body at depth d (a root is 0) sits in list min(d, 63), in the order bodies were added.
    List<Rigidbody2D> m_DepthLists[kDepthListCount];
    // Records of the bodies that interpolate or extrapolate; a slot is null from the body's
    // removal until the next rebuild.
    dynamic_array<BodyPoseRecord*> m_InterpolationList;
    // The fixed time when the last step of this scene ran, and its step.
    double m_LastSimulationTime = 0.0;
    float m_LastStep = 0.0f;
    // From the start of a step to the end of its callbacks.
    bool m_InStep = false;
    // The steps this scene has run (tests and probes read it).
    uint64_t m_StepCount = 0;
    // A body entered, left or changed depth list: the next step rebuilds the interpolation list.
    bool m_DepthOrderChanged = true;
    PoseJobs m_PoseJobs;

private:
    PhysicsSceneHandle2D m_Handle;
    MemLabelId m_Label;
    kb2::b2World* m_World = nullptr;
    kb2::b2Body* m_GroundBody = nullptr;
    PhysicsContacts2D* m_Contacts = nullptr;
    WorldContactListener2D* m_ContactListener = nullptr;
    WorldContactFilter2D* m_ContactFilter = nullptr;
};

class PhysicsManager2D : public IPhysics2D
{
public:
    // A hierarchy deeper than this shares the last depth list.
    static constexpr int32_t kMaxDepth = PhysicsScene2D::kDepthListCount - 1;
    // A Transform still within this of the presented pose was not moved by anyone but the
    // interpolation.
    static constexpr float kMoveTolerance = 1e-4f;

    PhysicsManager2D();
    ~PhysicsManager2D();
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    // IPhysics2D, in its slot order.
    // With the settings' automatic simulation on: Simulate (default scene, the fixed delta time).
    void FixedUpdate() override;
    // Interpolates or extrapolates the default scene's listed bodies to the frame time.
    void DynamicUpdate() override;
    ScriptingObjectPtr CreateCollision2D(const void* pairCopy) override;
    // The first hit of the ray intersection query (PhysicsQuery2D.cpp); hit is all zero without one.
    bool GetRayIntersection(PhysicsSceneHandle2D handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask, RaycastHit2D& hit,
        float distance) override;
    // The particle slots (ParticleCollisions2D.cpp). The search runs only for a known scene with
    // a non-empty world and without syncing Transforms first.
    void FindParticleCollisions(PhysicsSceneHandle2D handle, const float stepTimes[4],
        const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex, const ParticleCollisionQueryParams& params,
        dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>& forces) override;
    void TestParticleSegments(dynamic_array<ParticleTriggerQuery>& queries, Collider2D* const* colliders, int32_t colliderCount) override;
    GameObject* GetCollisionGameObject(const RaycastHit2D& hit) override;
    void ApplyParticleForces(const dynamic_array<ParticleColliderForce>& forces) override;
    Vector2f GetRigidbodyVelocity(Rigidbody2D& body) override;
    bool IsRigidbodyKinematic(Rigidbody2D& body) override;
    void AutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool on) override;
    bool GetAutoSyncTransforms() override;
    // The next handle; the scene's world has the settings' gravity ((0, 0) before they exist).
    PhysicsSceneHandle2D CreatePhysicsScene() override;
    void DestroyPhysicsScene(PhysicsSceneHandle2D handle) override;
    bool IsDefaultPhysicsScene(PhysicsSceneHandle2D handle) override { return handle == m_DefaultPhysicsSceneHandle; }
    PhysicsSceneHandle2D DefaultPhysicsSceneHandle() override { return m_DefaultPhysicsSceneHandle; }
    PhysicsSceneHandle2D GetPhysicsSceneHandle(const GameObject& gameObject) override;
    PhysicsManager2D* GetPhysicsManager2D() override { return this; }

    // Null for an unknown handle.
    PhysicsScene2D* GetPhysicsScene(PhysicsSceneHandle2D handle) const;
    PhysicsScene2D* GetPhysicsScene(const GameObject& gameObject) const;

    // One step of the scene. True when it ran or there was nothing to step (an empty world);
    // false, with a warning and nothing changed, for a negative step or a step from inside the
    // scene's own step or callbacks.
    bool Simulate(PhysicsScene2D& scene, float step);
    // The step a script asks for: refused (false, with a warning) for the default scene while
    // automatic simulation runs and for an unknown handle.
    bool SimulateFromScript(PhysicsSceneHandle2D handle, float step);
    // Every pending Transform change into the bodies, in every scene.
    void SyncTransforms();
    // Into every world; a gravity other than (0, 0) wakes the dynamic bodies it pulls.
    void SetGravity(const Vector2f& gravity);
    // Shapes changed while the world is not playing and automatic simulation is on: every
    // contact of the scene goes, so that the next step finds them anew. Nothing while it plays.
    void UpdateContactsOutsidePlay(PhysicsSceneHandle2D handle);

    // The body's Transform joins (leaves) the rigid-body change and parent systems.
    void AddRigidbodyInterest(Rigidbody2D& body);
    void RemoveRigidbodyInterest(Rigidbody2D& body);
    // Counted per game object: its Transform joins the collider change system with the first
    // collider and leaves it with the last.
    void AddColliderInterest(GameObject& gameObject);
    void RemoveColliderInterest(GameObject& gameObject);
    void AddToDepthList(PhysicsScene2D& scene, Rigidbody2D& body);
    void RemoveFromDepthList(PhysicsScene2D& scene, Rigidbody2D& body);
    // The nearest Rigidbody2D above the body's Transform (skipping skip); none for a Static body.
    void RefreshParentBody(Rigidbody2D& body, const Rigidbody2D* skip);

    // The change systems, the parent system, the global callbacks and the default scene; and
    // their removal. Run by the settings class's initialisation and clean-up.
    void RegisterCallbacks();
    void UnregisterCallbacks();
    // After every scene was unloaded: each scene whose world is empty gets a fresh one.
    void RecreateEmptyWorlds();

    // The bits of the five change systems (four rigid-body systems and the collider system).
    uint64_t GetChangeSystemsMask() const;
    int32_t GetRigidbodyTranslationSystem() const { return m_RigidbodyTransformChangeSystemHandle_T; }
    int32_t GetColliderSystem() const { return m_ColliderTransformChangeSystemHandle_TRS; }

private:
    PhysicsScene2D* GetDefaultPhysicsScene() const { return GetPhysicsScene(m_DefaultPhysicsSceneHandle); }
    // Algorithm steps of Simulate.
    void WriteBack(PhysicsScene2D& scene);
    void WriteBackBody(Rigidbody2D& body, int32_t depth);
    void RunPoseJobs(PhysicsScene2D& scene, void (*job)(void*, uint32_t));
    void SyncRigidbody(Transform& transform, uint64_t mask);
    void SetRigidbodyInterest(Rigidbody2D& body, bool interested);
    static void OnRigidbodyParentChanged(const TransformAccess* transforms, uint32_t count);
    // Each changed Transform's first enabled collider re-attaches to the body now above it.
    static void OnColliderParentChanged(const TransformAccess* transforms, uint32_t count);
    // The collider change and parent systems on the Transform.
    void SetColliderInterest(Transform& transform, bool interested);
    static void OnAllScenesUnloaded();

    int32_t m_RigidbodyTransformChangeSystemHandle_T = -1;
    int32_t m_RigidbodyTransformChangeSystemHandle_R = -1;
    int32_t m_RigidbodyTransformChangeSystemHandle_S = -1;
    int32_t m_RigidbodyTransformChangeSystemHandle_Anim = -1;
    int32_t m_ColliderTransformChangeSystemHandle_TRS = -1;
    int32_t m_RigidbodyTransformChangeParentHierarchy = -1;
    int32_t m_ColliderTransformChangeParentHierarchy = -1;
    // Game object instance ID to its colliders that keep the collider system interested.
    HashMap<int32_t, int32_t> m_ColliderInterestCounts;
    HashMap<PhysicsSceneHandle2D, PhysicsScene2D*> m_Scenes;
    PhysicsSceneHandle2D m_DefaultPhysicsSceneHandle = kInvalidPhysicsSceneHandle2D;
    PhysicsSceneHandle2D m_NextSceneHandle = 0;
    // Scratch lists of SyncTransforms.
    dynamic_array<TransformAccess> m_ChangedTransforms;
    dynamic_array<uint64_t> m_ChangedMasks;
};

namespace physics2d
{
// The time manager's fixed clock and fixed step; 0 without a time manager.
double FixedTime();
float FixedDeltaTime();
}

// The manager behind the published IPhysics2D, from the engine's initialisation to its
// clean-up; null outside.
PhysicsManager2D* GetPhysicsManager2D();
// The player-loop systems "FixedUpdate/Physics2DFixedUpdate" (the automatic step while the world
// plays, else only the Transform sync) and "PreUpdate/Physics2DUpdate" (the interpolation while
// the world plays).
void Physics2DFixedUpdate();
void Physics2DUpdate();
