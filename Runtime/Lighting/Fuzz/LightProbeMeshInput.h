// The input form of the light-probe mesh fuzz target, shared with its seed writer. Little-endian,
// read past the end as zeros:
//   probe count, hull-ray count, tetrahedron count (low, high byte; 1023 at most), SH count,
//   occlusion count (one byte each);
//   the positions and the hull rays (3 floats each), the tetrahedra (4 corner and 4 neighbour
//   int32, 12 floats), the occlusion records (4 int32, 4 floats, 4 bytes);
//   then up to 64 queries of a position (3 floats) and a start tetrahedron (int32).
// The SH coefficients are not in the input: probe i's are all i.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/Renderer/LightProbeData.h"

namespace lightprobefuzz
{
constexpr size_t kMaxQueries = 64;

struct Query
{
    Vector3f position;
    int32_t start;
};

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    void Read(void* out, size_t bytes)
    {
        if (bytes == 0)
            return;
        const size_t available = m_Position < m_Size ? std::min(bytes, m_Size - m_Position) : 0;
        if (available != 0)
            std::memcpy(out, m_Data + m_Position, available);
        std::memset(static_cast<uint8_t*>(out) + available, 0, bytes - available);
        m_Position += bytes;
    }
    uint8_t Byte()
    {
        uint8_t b;
        Read(&b, 1);
        return b;
    }
    bool AtEnd() const { return m_Position >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

inline void Decode(const uint8_t* data, size_t size, LightProbeData& mesh, std::vector<Query>& queries)
{
    Reader reader(data, size);
    const size_t probes = reader.Byte();
    const size_t rays = reader.Byte();
    const size_t low = reader.Byte();
    const size_t tetrahedra = (low | (size_t(reader.Byte()) << 8)) & 1023;
    const size_t shCount = reader.Byte();
    const size_t occlusions = reader.Byte();
    mesh.positions.resize_uninitialized(probes);
    reader.Read(mesh.positions.data(), probes * sizeof(Vector3f));
    mesh.hullRays.resize_uninitialized(rays);
    reader.Read(mesh.hullRays.data(), rays * sizeof(Vector3f));
    mesh.tetrahedra.resize_uninitialized(tetrahedra);
    for (Tetrahedron& cell : mesh.tetrahedra)
    {
        reader.Read(cell.indices, sizeof(cell.indices));
        reader.Read(cell.neighbours, sizeof(cell.neighbours));
        reader.Read(cell.matrix, sizeof(cell.matrix));
    }
    mesh.occlusion.resize_uninitialized(occlusions);
    for (LightProbeOcclusion& record : mesh.occlusion)
    {
        reader.Read(record.lightIndices, sizeof(record.lightIndices));
        reader.Read(record.occlusion, sizeof(record.occlusion));
        reader.Read(record.channels, sizeof(record.channels));
    }
    mesh.bakedSH.resize_uninitialized(shCount);
    for (size_t i = 0; i < shCount; ++i)
        for (float& coefficient : mesh.bakedSH[i].sh)
            coefficient = float(i);
    while (!reader.AtEnd() && queries.size() < kMaxQueries)
    {
        Query query;
        reader.Read(&query.position, sizeof(query.position));
        reader.Read(&query.start, sizeof(query.start));
        queries.push_back(query);
    }
}
} // namespace lightprobefuzz
