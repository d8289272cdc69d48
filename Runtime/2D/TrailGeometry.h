// Per camera pass: trail strips built in geometry jobs into one shared vertex range, and the
// trails' render nodes that draw them (renderer type 5).
//
// Main thread, except the jobs.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct LineParameters;
struct TrailPointBuffer;

// The job's private copy of what it needs of one trail.
struct TrailJobRecord
{
    LineParameters* parameters; // one reference held
    TrailPointBuffer* points;   // one reference held
    Matrix4x4f toStrip;
    Matrix4x4f toWorld;
    int32_t positionCount; // points + 1 (the head)
    int32_t oldestSlot;
    float now;
    float lifetime;
    float bias;
    bool emitting;
    Vector3f head;
};

// Registers the node fills and the camera-pass callback of renderer type 5.
void InitializeTrailGeometry();
void CleanupTrailGeometry();

// The strip's positions, head first, and their weights: the current position (weight 1 when
// emitting), then the points newest to oldest (weight from each point's emitting flag); from 3
// positions on the oldest slides towards the one before it as its successor ages out.
void GatherTrailPositions(const TrailJobRecord& record, Vector3f* positions, float* weights);
// One trail's job: gathers its positions and builds its strip at vertices (none: nothing is
// written); always releases the record's references.
void BuildTrailGeometry(TrailJobRecord& record, uint8_t* vertices);
