// Streamed mesh loads: a mesh whose vertex data lies in a resource file fills a record on the
// loading thread, the asynchronous upload manager reads the bytes, a job converts them to the
// formats the device reads (and takes the CPU indices the mesh drops), the upload callback makes
// and fills the device buffers on the device's thread, and the mesh adopts them in its
// post-load step. Records come from a lock-free pool of 32 made at start-up (label GfxDevice)
// that grows when empty; a record goes back when its last reference is released.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Utilities/BasicString.h"

class GfxBuffer;
class GfxDevice;
class Mesh;
struct AtomicNode;

struct MeshAsyncUpload
{
    enum State : int32_t
    {
        kPending = 0,
        kFinished = 1,
        kFailed = 2,
    };

    MeshAsyncUpload() : indices(MemLabelIdentifier::GfxDevice), triangulated(MemLabelIdentifier::GfxDevice) {}
    MeshAsyncUpload(const MeshAsyncUpload&) = delete;
    MeshAsyncUpload& operator=(const MeshAsyncUpload&) = delete;

    AtomicNode* poolLink = nullptr;
    basic_string path;
    uint32_t fileOffset = 0;
    uint32_t fileSize = 0;
    // Layouts without data: as stored in the file, and as the device gets it.
    VertexData fileLayout;
    VertexData deviceLayout;
    uint32_t vertexCount = 0;
    const uint8_t* indexData = nullptr;
    uint32_t indexSize = 2;
    uint32_t indexCount = 0;
    bool dynamicHint = false;
    bool secondHint = false;
    Mesh* mesh = nullptr;
    basic_string name;
    bool dropIndices = false;
    GfxBuffer* streamBuffers[kVertexStreamCount] = {};
    GfxBuffer* indexBuffer = nullptr;
    bool needsConversion = false;
    // The read came back shorter than the region.
    bool readIncomplete = false;
    const uint8_t* loadedData = nullptr;
    uint8_t* deviceData = nullptr;
    // Written before the semaphore is signalled, read with acquire order.
    std::atomic<int32_t> state{kPending};
    AsyncUploadFence command;
    std::atomic<int32_t> refCount{0};
    // The mesh's CPU indices when it drops them: freed after the upload.
    dynamic_array<uint8_t> indices;
    // What the index buffer gets when quad or strip submeshes need triangle lists: the indices
    // followed by those lists (empty otherwise).
    dynamic_array<uint8_t> triangulated;
    CappedSemaphore semaphore{INT32_MAX};
};

namespace MeshAsyncUploadPool
{
constexpr int32_t kInitialCount = 32;
// A record with one reference (allocated when the pool is empty).
MeshAsyncUpload* Acquire();
void AddReference(MeshAsyncUpload* record);
// The last release empties the record and returns it to the pool.
void Release(MeshAsyncUpload* record);
// Records of the pool and those in flight.
int32_t GetAllocatedCount();
} // namespace MeshAsyncUploadPool

// The manager's callbacks of a mesh record.
JobGroupHandle MeshAsyncReadCallback(bool success, const AsyncUploadCallbackArgs& args);
int32_t MeshAsyncUploadCallback(GfxDevice& device, const AsyncUploadCallbackArgs& args);
