// Payloads the main thread shares with jobs and the render thread: whichever thread drops the
// last reference frees them (ReleaseSharedMeshData, ReleaseSharedArrayData,
// ReleaseThreadSharedObject, UpdateSkinPoseComputeBuffer on the device).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/SharedObject.h"

// A thread-shared object the device may release: the last release runs the virtual destructor
// and frees it with its label.
class GfxThreadSharedObject : public ThreadSharedObject<GfxThreadSharedObject>
{
public:
    explicit GfxThreadSharedObject(MemLabelId label) : ThreadSharedObject<GfxThreadSharedObject>(label) {}
    virtual ~GfxThreadSharedObject() {}
};

// The part of a shared mesh payload the device layer sees: what it releases and what dynamic
// batching reads (raw vertex bytes, CPU indices and submesh records). The mesh's full record
// (SharedMeshData, with its vertex channels) and the sprite's derive from it.
class SharedMeshDataBase : public GfxThreadSharedObject
{
public:
    explicit SharedMeshDataBase(MemLabelId label)
        : GfxThreadSharedObject(label), vertexData(label), indexData(label), subMeshes(label)
    {
    }

    struct SubMesh
    {
        // The triangle-list copy of a quads range (not stored).
        uint32_t triangulatedFirstByte = 0;
        uint32_t triangulatedIndexCount = 0;
        uint32_t firstIndexByte = 0;
        uint32_t indexCount = 0;
        int32_t topology = 0;
        uint32_t baseVertex = 0;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        AABB localAABB;
        // Six counts and the box, as stored.
        static constexpr uint32_t kMinimumStoredSize = 48;
    };
    dynamic_array<uint8_t> vertexData;
    dynamic_array<uint8_t> indexData;
    dynamic_array<SubMesh> subMeshes;
};

// One byte array shared the same way.
class SharedArrayData : public GfxThreadSharedObject
{
public:
    explicit SharedArrayData(MemLabelId label) : GfxThreadSharedObject(label), bytes(label) {}

    dynamic_array<uint8_t> bytes;
};

// Bone matrices a job fills for the GPU: the device waits for the job before it reads them.
class SharedBoneMatrices : public GfxThreadSharedObject
{
public:
    explicit SharedBoneMatrices(MemLabelId label) : GfxThreadSharedObject(label), matrices(label) {}

    // Waits for the job that writes the matrices, when one is set.
    void SyncFence();
    const Matrix4x4f* GetMatrices() const { return matrices.data(); }
    size_t GetCount() const { return matrices.size(); }

    dynamic_array<Matrix4x4f> matrices;
    JobGroupHandle fence;
};
