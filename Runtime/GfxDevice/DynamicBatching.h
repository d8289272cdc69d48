// Dynamic batching: small meshes drawn with one draw call, their vertices transformed into world
// space and their indices rebased on the CPU. Two forms share the two primitives below:
//
// - the device's own batching (GfxDevice::BeginDynamicBatching, DynamicBatchMesh and
//   EndDynamicBatching), which writes mesh after mesh into one dynamic-VBO chunk on the calling
//   thread and draws it with an identity world matrix;
// - DrawDynamicBatch, which splits a run of meshes into batch records of up to 64 meshes, has
//   job-system workers transform and rebase them into the shared geometry buffers (one geometry
//   job per record) and draws each submission once its fence is consumed.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class SharedMeshDataBase;
class VertexDeclaration;

// Writes the source indices rebased (index - firstVertex + dstBaseVertex) as 16-bit values from
// srcByteOffset on. A strip continued behind earlier vertices (dstBaseVertex not 0) first joins
// them with two degenerate indices (the one before dst, the first new one), and a strip of odd
// count repeats its last index so the next one keeps its winding. Returns the indices written.
uint32_t CopyIndicesWithOffset(uint16_t* dst, const void* src, uint32_t srcByteOffset, uint32_t count, uint32_t firstVertex, uint32_t dstBaseVertex, bool isStrip);

// The mesh's vertex layout as the batch reads it, 64 bits: bits 0-31 the byte offset of the
// first colour or texture-coordinate channel batched, bits 32-39 the bytes of that block, bits
// 40-47 the stride of its stream, bits 48-55 the stride of the position stream (which starts at
// the data's first byte). Only meshes whose block shares the position stream are batched.
uint64_t MakeDynamicBatchStreamInfo(uint32_t blockOffset, uint32_t blockBytes, uint32_t blockStride, uint32_t positionStride);

// Bits of a batch source's transform flags that choose what its vertices carry.
enum DynamicBatchTransformFlags : uint32_t
{
    kDynamicBatchNormals = 1u << 0,         // normals requested
    kDynamicBatchTangents = 1u << 1,        // tangents requested
    kDynamicBatchNormalsMissing = 1u << 3,  // the meshes lack the requested normals
    kDynamicBatchColorsMissing = 1u << 4,   // the meshes lack colours: sprite vertices, coloured from the upper word
    kDynamicBatchTangentsMissing = 1u << 6, // the meshes lack the requested tangents
};

// Transforms vertexCount vertices from firstVertex on into dst (TransformVertexRun with the
// transform flags, the upper word as its value bits), the colour and texture block copied
// behind; returns vertexCount.
uint32_t TransformBatchVertices(uint8_t* dst, const Matrix4x4f& transform, const uint8_t* vertexData, uint32_t firstVertex, uint32_t vertexCount, uint64_t streamInfo, uint32_t transformFlags, uint32_t upperFlags);

// Limits of a submission.
constexpr uint32_t kDynamicBatchMeshesPerRecord = 64;
constexpr uint32_t kDynamicBatchRecordsPerSubmission = 88;
constexpr uint32_t kDynamicBatchSubmissionIndexLimit = 32000;

// Vertices a batch record takes before it is closed: about 32000 per job worker, at least 4000.
uint32_t GetDynamicBatchVertexBudget(uint32_t workerCount);

// One mesh of a batch record.
struct DynamicBatchMeshEntry
{
    Matrix4x4f worldMatrix;
    // The submesh's first index in the mesh's CPU index data.
    const uint16_t* indexData = nullptr;
    const uint8_t* vertexData = nullptr;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint64_t streamInfo = 0;
    uint32_t transformFlags = 0;
};

// One geometry job's meshes, written behind the vertices of the records before it.
struct DynamicBatchRecord
{
    uint32_t primitiveType = 0;
    uint32_t baseVertex = 0;
    uint32_t requestedChannels = 0;
    uint32_t vertexStride = 0;
    uint32_t meshCount = 0;
    DynamicBatchMeshEntry meshes[kDynamicBatchMeshesPerRecord];
};

// A submesh read in place: the mesh's CPU vertex and index data and the submesh's range.
struct DynamicBatchGeometry
{
    const uint8_t* vertexData = nullptr;
    size_t vertexDataSize = 0;
    const uint8_t* indexData = nullptr;
    size_t indexDataSize = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// One mesh of a run: the geometry it draws, or without geometry the submesh records of its
// shared data picked by the material slot; a reference to the shared data is held while the
// jobs may read it, so geometry that lies in the shared data stays valid (without shared data
// the caller keeps the geometry alive until the draw returns); where it is drawn, its layout
// as the batch reads it and the flags for its transformation.
struct DynamicBatchSource
{
    SharedMeshDataBase* mesh = nullptr;
    uint32_t materialSlot = 0;
    DynamicBatchGeometry geometry;
    Matrix4x4f worldMatrix;
    uint64_t streamInfo = 0;
    uint32_t transformFlags = 0;
};

// Draws a run of meshes: submissions of at most 88 records and fewer than 32000 indices, each a
// geometry job per record into the shared geometry buffers and one draw with the identity world
// matrix (quads drawn as triangles). Every vertex is written with vertexStride bytes; meshes
// whose transformed vertices would not, or whose submesh lies outside the mesh's data, are left
// out with one warning per run. References to the meshes are held until the jobs are handed to
// the device.
void DrawDynamicBatch(GfxDevice& device, const DynamicBatchSource* sources, uint32_t count, uint32_t requestedChannels, uint32_t vertexStride, VertexDeclaration* declaration, GfxPrimitiveType primitiveType, uint32_t workerCount);

// The geometry job of one batch record (job data: the submission's block).
void DynamicBatchGeometryJob(void* jobData, uint32_t jobIndex);
// Frees a submission's block (TempJobAlloc) once all its jobs are done.
void FreeDynamicBatchJobData(void* jobData);
