// What a mesh particle's copy of its mesh writes: its vertices in the renderer's layout (or with
// the particle's custom-stream record after the fixed fields), and the mesh's triangle indices
// moved to the particle's first vertex, between 16-bit and 32-bit index formats.
//
// Pure functions: any thread.
#pragma once
#include <cstddef>
#include <cstdint>

// The whole triangles of source[0, count) plus base, each cut to the destination's width; returns
// the position after the last written index (a trailing partial triangle is not written).
template<class Source, class Destination>
Destination* CopyIndicesWithBaseVertex(Destination* destination, const Source* source, size_t count, uint32_t base)
{
    static_assert((sizeof(Source) == 2 || sizeof(Source) == 4) && (sizeof(Destination) == 2 || sizeof(Destination) == 4), "16- or 32-bit indices");
    const size_t whole = count - count % 3;
    for (size_t i = 0; i < whole; i += 3)
    {
        destination[i + 0] = Destination(uint32_t(source[i + 0]) + base);
        destination[i + 1] = Destination(uint32_t(source[i + 1]) + base);
        destination[i + 2] = Destination(uint32_t(source[i + 2]) + base);
    }
    return destination + whole;
}

struct MeshParticleTransform;

// A mesh's vertex channels for vertex 0 with their strides. A missing normal, tangent or colour is
// null (written as zero, zero and white); a missing texture coordinate set k reads the nearest
// lower set the mesh has, or (0, 0).
struct MeshParticleChannels
{
    uint32_t vertexCount = 0;
    const uint8_t* position = nullptr; // 3 floats
    uint32_t positionStride = 0;
    const uint8_t* normal = nullptr; // 3 floats
    uint32_t normalStride = 0;
    const uint8_t* tangent = nullptr; // 4 floats
    uint32_t tangentStride = 0;
    const uint8_t* color = nullptr; // 4 bytes, red first
    uint32_t colorStride = 0;
    const uint8_t* uv[8] = {};
    uint32_t uvStride[8] = {};
};

class VertexData;

// The channels of a mesh's vertex data the writer can read: false (nothing usable) unless the
// position is 3 floats and normal (3 floats), tangent (4 floats), colour (4 bytes) and texture
// coordinates (2 floats) are in those formats or absent; other formats would be read past.
bool GetMeshParticleChannels(const VertexData& vertices, MeshParticleChannels& channels);

// What the renderer's vertex layout holds after the position.
struct MeshParticleVertexLayout
{
    bool normal = false;
    bool tangent = false;
    bool color = false;
    uint32_t uvCount = 0; // at most 8; set 1 carries two more floats
    // Custom streams: the particle's record (recordSize bytes) follows the fixed fields in place
    // of the texture coordinates, which go into the record's UV places instead.
    bool customStreams = false;
    uint32_t recordSize = 0;
};

// Byte offsets inside a particle's custom-stream record of the values the mesh writers fill, -1
// for a kind the list does not hold.
struct MeshParticleRecordPlaces
{
    int32_t uv[4] = {-1, -1, -1, -1}; // UV to UV4: texture coordinate sets 0 to 3, per vertex
    int32_t vertexIndex = -1;         // per vertex, as a float
    int32_t center = -1;              // per particle: the particle matrix's translation
    int32_t velocity = -1;            // per particle: the particle rotation applied to its velocity
    int32_t speed = -1;               // per particle: that vector's length
};

// The places from a stream table filled for a staging buffer whose particle 0 record is at staging.
MeshParticleRecordPlaces GetMeshParticleRecordPlaces(uint8_t* const* table, const uint8_t* staging);

// Stores the per-particle values (Velocity: transform.rotation x velocity, its length as Speed,
// Center) into record where they are listed.
void StoreMeshParticleRecordValues(uint8_t* record, const MeshParticleRecordPlaces& places, const MeshParticleTransform& transform,
    const float velocity[3]);

// The texture sheet's animation of one particle's texture coordinates.
struct MeshParticleSheet
{
    float frameCount = 1.0f;   // tiles across x down in grid mode, sprites in sprite mode
    float frame = 0.0f;        // the particle's sheet position in [0, 1)
    uint32_t tilesX = 1;
    uint32_t tilesY = 1;
    uint32_t animatedSets = 0; // bit k: set k is animated (sets 6 and up never are)
    const float (*spriteRects)[4] = nullptr; // sprite mode: u min, v min, u max, v max per sprite
    uint32_t spriteStride = 1;   // rectangles from one sprite to the next (4 floats each)
    uint32_t spriteCount = ~0u;  // the table's entries: a tile past them reads the last
};

// Bytes of one written vertex.
uint32_t MeshParticleVertexSize(const MeshParticleVertexLayout& layout);

// The particle's copy of the mesh at out, in the layout: positions by the particle matrix, normals
// and tangents by its inverse transpose (zero where that collapses them), colours as
// ((mesh + 1) x particle) >> 8 per channel, the mesh's texture coordinates. Returns the position
// after the last vertex. With a sheet, animated sets show the particle's tile (set 0) or the next
// one (other sets; set 1's extra floats the blend and the frame); a next sprite past the last stays
// on the last. With custom streams, every vertex stores its texture coordinates and its index
// (0, 1, 2 ...) into the particle's record and then carries a copy of the whole record; the
// record's per-particle values are the caller's (StoreMeshParticleRecordValues).
uint8_t* WriteMeshParticleVertices(uint8_t* out, const MeshParticleChannels& mesh, const MeshParticleVertexLayout& layout,
    const MeshParticleTransform& transform, uint32_t particleColor, const MeshParticleSheet* sheet = nullptr, uint8_t* record = nullptr,
    const MeshParticleRecordPlaces* places = nullptr);
