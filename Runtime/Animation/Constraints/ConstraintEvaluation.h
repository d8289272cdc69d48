// Evaluation of animation constraints: one record per constraint, turned into a new local
// translation, rotation or scale of the constrained transform. Runs inside parallel jobs that
// read only the records and the transform hierarchies; each job writes the outputs of its own
// range of records. The manager applies the outputs on the main thread afterwards.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Transform.h"

struct TransformHierarchy;

// Kinds of record. Aim and look-at share kind 6 and differ only by their data; kind 5 is never
// built and evaluates to nothing.
enum ConstraintKind : int32_t
{
    kConstraintPosition = 1,
    kConstraintRotation = 2,
    kConstraintScale = 3,
    kConstraintParent = 4,
    kConstraintUnused = 5,
    kConstraintAim = 6,
};

// Which local components an output replaces.
enum ConstraintChangeFlags : int32_t
{
    kConstraintChangeTranslation = 1,
    kConstraintChangeRotation = 2,
    kConstraintChangeScale = 4,
};

// Axis mask bits of the translation, rotation and scale axes.
enum ConstraintAxis : int32_t
{
    kConstraintAxisX = 1,
    kConstraintAxisY = 2,
    kConstraintAxisZ = 4,
    kConstraintAxesAll = 7,
};

// The 3-bit axis selection (x = 1, y = 2, z = 4) of group 0 or 1 of a settings word.
inline int32_t GetConstraintAxisMask(int32_t settings, int32_t group = 0)
{
    return (settings >> (3 * group)) & kConstraintAxesAll;
}

// Rotation as Euler angles in degrees, applied Z first, then X, then Y.
struct ConstraintPose
{
    Vector3f translation;
    Vector3f rotation;
    Vector3f scale;
};

struct ConstraintJobRecord
{
    ConstraintJobRecord();

    int32_t kind;
    ConstraintPose rest;    // returned to without usable sources; start of the weight blend
    ConstraintPose offset;  // added, composed or multiplied onto the constrained result
    float weight;
    int32_t translationAxes;
    int32_t rotationAxes;
    int32_t scaleAxes;
    Vector4f aimVector;     // w is not read
    Vector4f upVector;
    Vector4f worldUpVector;
    TransformAccess worldUpObject; // hierarchy null when absent
    int32_t worldUpType;    // 0 world y, 1 towards the object, 2 the vector in the object's space, 3 the vector, 4 none
    dynamic_array<TransformAccess> sources;
    dynamic_array<float> weights;
    dynamic_array<Vector3f> translationOffsets; // per source; parent kind only
    dynamic_array<Vector3f> rotationOffsets;    // per source, Euler degrees; parent kind only
    TransformAccess constrained;
};

struct ConstraintOutputPose
{
    Vector4f translation;
    Vector4f rotation;
    Vector4f scale;
};

// The user data of one group's jobs.
struct ConstraintJobData
{
    static constexpr int32_t kMaxJobs = 16;

    JobRange ranges[kMaxJobs];
    dynamic_array<ConstraintJobRecord> records;
    dynamic_array<ConstraintOutputPose> localOutputs; // applied by the manager
    dynamic_array<ConstraintOutputPose> worldOutputs; // blended world values, not read afterwards
    dynamic_array<int32_t> changeFlags;               // ConstraintChangeFlags per record

    // Output arrays sized to the records, at translation 0, rotation identity, scale 1, flags 0.
    void ResetOutputs();
};

// The job function: evaluates the records of range jobIndex in order.
void EvaluateConstraintsJob(void* jobData, uint32_t jobIndex);
// Evaluates one record into its outputs; what each job does per record.
void EvaluateConstraintRecord(const ConstraintJobRecord& record, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags);

// The shortest-arc rotation turning direction from onto direction to (x, y, z of each).
math::float4 FromToRotation(math::float4 from, math::float4 to);
// The scale divided by the local scales of transform index and each of its ancestors; a
// component whose divisor is below 1e-9 in magnitude becomes 0.
math::float4 InverseTransformScale(const TransformHierarchy& hierarchy, int32_t index, math::float4 scale);
