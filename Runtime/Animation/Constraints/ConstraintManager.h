// The behaviour manager of the animation constraints: once per frame, in the player-loop system
// "PreLateUpdate/ConstraintManagerUpdate", it collects the constraints that are due, orders them
// so that each runs after the constraints it depends on, evaluates them group by group as
// parallel jobs and writes the results into the transforms on the main thread.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Constraints/ConstraintEvaluation.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"

class Transform;

struct ConstraintSource
{
    PPtr<Transform> sourceTransform;
    float weight;
};

// The fields the manager reads directly from a constraint component; which of them count
// depends on the component's kind.
struct ConstraintFields
{
    Vector3f restValue;          // translation, rotation (Euler degrees) or scale of the kind
    Vector3f offsetValue;
    int32_t axes = kConstraintAxesAll; // x = 1, y = 2, z = 4; parent: translation bits 0-2, rotation 3-5
    Vector3f restRotation;       // parent: the rest rotation beside restValue's translation
    Vector3f aimVector = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f upVector = Vector3f(0.0f, 1.0f, 0.0f);
    Vector3f worldUpVector = Vector3f(0.0f, 1.0f, 0.0f);
    int32_t worldUpType = 0;
    bool useUpObject = false;    // look-at: world up towards worldUpObject
    PPtr<Transform> worldUpObject;
    dynamic_array<Vector3f> translationOffsets; // parent: one per source
    dynamic_array<Vector3f> rotationOffsets;
};

// What the manager requires of a constraint component. The kind is the component's class
// (ConstraintKindClassNames).
class ConstraintBehaviour : public Behaviour
{
    REGISTER_CLASS(ConstraintBehaviour, Behaviour);

public:
    ConstraintBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    virtual float GetWeight() const = 0;
    virtual bool IsEvaluationEnabled() const = 0;
    // False: zero offsets and all axes.
    virtual bool GetOffsetsAndAxesEnabled() const = 0;
    virtual const dynamic_array<ConstraintSource>& GetSources() const = 0;
    // 0 normal, 1 rest values ignored and all axes, 2 as 1 with weight 1, 3 as 1 with offsets.
    virtual int32_t GetEvaluationMode() const = 0;

    ConstraintFields fields;
};

// The class names of the six kinds, in the order a component is tested against them.
enum ConstraintKindClass : int32_t
{
    kPositionConstraintClass,
    kRotationConstraintClass,
    kScaleConstraintClass,
    kAimConstraintClass,
    kParentConstraintClass,
    kLookAtConstraintClass,
    kConstraintKindClassCount,
};
extern const char* const kConstraintKindClassNames[kConstraintKindClassCount];

struct ConstraintEntry
{
    int32_t order;
    ConstraintBehaviour* behaviour;
};

struct ConstraintGroup
{
    int32_t order;
    dynamic_array<ConstraintBehaviour*> constraints;
};

class ConstraintManager : public BaseBehaviourManager
{
public:
    // Installs the update of the one manager in its player-loop system.
    ConstraintManager();
    // Removes it again.
    ~ConstraintManager() override;

    // The frame's work; main thread only.
    void Update() override;

    // Evaluation groups scheduled by the last update.
    uint32_t GetLastScheduledGroupCount() const { return m_LastScheduledGroupCount; }

private:
    JobGroupHandle m_Fence;
    uint32_t m_LastScheduledGroupCount;
};

// The engine's manager, made at start-up; null outside.
ConstraintManager* GetConstraintManagerPtr();

// The update's steps. The evaluable constraints of the manager's lists, each after the
// constraints it depends on (descending order).
void CollectAndOrderConstraints(BaseBehaviourManager& manager, dynamic_array<ConstraintEntry>& entries);
// Constraints of equal order share a group; groups come highest order first.
void GroupConstraints(const dynamic_array<ConstraintEntry>& entries, dynamic_array<ConstraintGroup>& groups);
// Appends one record per kind the constraint is of (tested in the order of the kind classes);
// answers how many.
int32_t BuildConstraintJobRecords(ConstraintBehaviour& constraint, dynamic_array<ConstraintJobRecord>& records);
// Writes the local outputs into the constrained transforms in record order (a later record
// overrides an earlier one's components) and queues the changed ones for dispatch.
void ApplyConstraintOutputs(const ConstraintJobData& data);
