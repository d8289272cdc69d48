// What the geometry tests share: a job queue when none runs, and the bytes of recorder buffers.
#pragma once
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"

namespace geometrytest
{
class JobQueueScope
{
public:
    explicit JobQueueScope(int32_t workers = 2) : m_Own(!IsJobQueueCreated())
    {
        if (m_Own)
            CreateJobQueue("Job", "Worker", workers);
    }
    ~JobQueueScope()
    {
        if (m_Own)
            DestroyJobQueue();
    }
    JobQueueScope(const JobQueueScope&) = delete;
    JobQueueScope& operator=(const JobQueueScope&) = delete;

private:
    bool m_Own;
};

inline const std::vector<uint8_t>& BytesOf(GfxBuffer* buffer)
{
    return static_cast<GfxRecorderBuffer*>(buffer)->bytes;
}

// count values of T from the byte offset on.
template<typename T>
std::vector<T> Read(GfxBuffer* buffer, uint64_t byteOffset, size_t count)
{
    std::vector<T> values(count);
    std::memcpy(values.data(), BytesOf(buffer).data() + byteOffset, count * sizeof(T));
    return values;
}

// The 16-bit indices the first range of a draw reads.
inline std::vector<uint16_t> DrawnIndices(const GfxDeviceRecorder::RecordedDraw& draw)
{
    return Read<uint16_t>(draw.indexBuffer, draw.ranges[0].firstIndexByte, draw.ranges[0].indexCount);
}

// A mesh payload the test holds one reference to.
struct MeshDeleter
{
    void operator()(SharedMeshDataBase* mesh) const { mesh->Release(); }
};
using MeshPointer = std::unique_ptr<SharedMeshDataBase, MeshDeleter>;
}
