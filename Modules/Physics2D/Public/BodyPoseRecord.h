// The pose record every Rigidbody2D carries: the poses the step and the interpolation exchange
// with its Transform, and the velocities a pending MovePosition or MoveRotation put aside for
// one step. The step writes it on the main thread; the pose jobs write only the previous and
// presented poses of their own range.
#pragma once
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Rigidbody2D;

struct BodyPose
{
    Vector3f position;
    Quaternionf rotation;
};

struct BodyPoseRecord
{
    // The record's place in its scene's interpolation list; -1 when not listed.
    int32_t listIndex = -1;
    Rigidbody2D* owner = nullptr;
    // The current pose as it was before the last step.
    BodyPose previous;
    // The pose last written to the Transform, or last read from it.
    BodyPose presented;
    // The pose the last step produced.
    BodyPose current;
    Vector2f savedLinearVelocity;
    float savedAngularVelocity = 0.0f; // radians per second
    bool hasPreviousPose = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;
};
