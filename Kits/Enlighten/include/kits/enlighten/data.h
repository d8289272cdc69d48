// The GI kit's precomputed data records and their container.
//
// Container (little-endian): u32 tag 0xAD105174, u32 version, the record's fixed header copied
// raw, then one block per slot: u16 type, u16 target index, s32 length and length payload bytes.
// In memory a record is its header followed by its block slots; records and payloads come from
// the kit's allocator (the record under its kind's name, payloads under "<kind> block"), payloads
// aligned to 16.
//
// | Record                               | version | header | slots | optional slots by mask bit |
// | InputWorkspace                       | 17      | 16     | 4     | 2: 2, 3: 8, 4: 16          |
// | RadSystemCore                        | 37      | 48     | 4     | 2: 8, 3: 4, 4: 1           |
// | RadProbeSetCore                      | 40      | 192    | 5     | 1: 1, 2: 8, 3: 2, 4: 4, 5: 16 |
// | ClusterAlbedoWorkspaceMaterialData   | 12      | 16     | 2     | none                       |
//
// The kit reads only what its headers and the first blocks below say; every other block is
// carried as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kits/enlighten/geo.h"

namespace Enlighten
{
constexpr uint32_t kDataBlockTag = 0xAD105174;
// The target index of data for this kit ("neo").
constexpr uint16_t kCurrentTarget = 5;

struct DataBlock
{
    void* payload;
    int32_t length;
    uint16_t type;
    uint16_t target;
};
static_assert(sizeof(DataBlock) == 16, "a block slot is 16 bytes");

struct InputWorkspaceHeader
{
    Geo::GeoGuid systemGuid;
};
// Block 1 of an input workspace opens with the system's input texel grid; the albedo and emissive
// buffers hold one texel per cell.
struct InputWorkspaceTexels
{
    int32_t width;
    int32_t height;
};
struct InputWorkspace
{
    static constexpr uint32_t kVersion = 17;
    static constexpr int kBlockCount = 4;
    InputWorkspaceHeader header;
    DataBlock blocks[kBlockCount];
};

struct RadSystemCoreHeader
{
    Geo::GeoGuid systemGuid;
    int32_t outputWidth;  // the output rectangle in texels
    int32_t outputHeight;
    int32_t irradianceBudget;
    uint8_t reserved[20];
};
struct RadSystemCore
{
    static constexpr uint32_t kVersion = 37;
    static constexpr int kBlockCount = 4;
    RadSystemCoreHeader header;
    DataBlock blocks[kBlockCount];
};

struct RadProbeSetCoreHeader
{
    Geo::GeoGuid probeSetGuid;
    uint32_t probeCount;
    int32_t shOrder;
    uint8_t reserved[168];
};
struct RadProbeSetCore
{
    static constexpr uint32_t kVersion = 40;
    static constexpr int kBlockCount = 5;
    RadProbeSetCoreHeader header;
    DataBlock blocks[kBlockCount];
};

struct ClusterAlbedoWorkspaceMaterialDataHeader
{
    Geo::GeoGuid systemGuid;
};
// Block 1: u32 material count, then one range per material: the material's texels of the system.
struct MaterialTexelRange
{
    Geo::GeoGuid materialGuid;
    int32_t firstTexel;
    int32_t texelCount;
};
static_assert(sizeof(MaterialTexelRange) == 24, "a material range is 24 bytes");
// Block 2: u32 cluster count, then one s32 texel index per cluster.
struct ClusterAlbedoWorkspaceMaterialData
{
    static constexpr uint32_t kVersion = 12;
    static constexpr int kBlockCount = 2;
    ClusterAlbedoWorkspaceMaterialDataHeader header;
    DataBlock blocks[kBlockCount];
};

static_assert(sizeof(InputWorkspaceHeader) == 16 && sizeof(RadSystemCoreHeader) == 48 && sizeof(RadProbeSetCoreHeader) == 192 &&
                  sizeof(ClusterAlbedoWorkspaceMaterialDataHeader) == 16,
    "the headers have the container's sizes");

// Readers. A wrong tag reports "<Reader> failed : invalid data format" (severity 16) and answers
// null; another version answers null silently. A block length that is negative or larger than
// what is left of the stream, or a stream that failed on the way, reports "<Reader> failed :
// corrupt data" and frees what was read. The material data's reader reports neither: a stream
// that ends early gives the record with what was read, a length it cannot hold gives null.
InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream* stream, uint32_t sectionMask);
RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream* stream, uint32_t sectionMask);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream* stream, uint32_t sectionMask);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream* stream);

// Writers: the container of the record, every slot (an empty slot as length 0).
bool WriteInputWorkspace(Geo::IGeoStream* stream, const InputWorkspace& record);
bool WriteRadSystemCore(Geo::IGeoStream* stream, const RadSystemCore& record);
bool WriteRadProbeSetCore(Geo::IGeoStream* stream, const RadProbeSetCore& record);
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream* stream, const ClusterAlbedoWorkspaceMaterialData& record);

// A zeroed record; its payloads and then the record freed (null is ignored); a slot's payload
// replaced by a copy of the bytes (length 0 empties it). False for a slot out of range or a
// negative length.
template<class Record>
Record* CreateRecord();
template<class Record>
void DeleteRecord(Record* record);
template<class Record>
bool SetRecordBlock(Record& record, int slot, uint16_t type, uint16_t target, const void* bytes, int32_t length);

// Texture kinds of GetTextureSize.
constexpr int32_t kTextureKindOutput = 0;
constexpr int32_t kTextureKindAlbedo = 1;
// Systems are at most this many texels wide and high; larger sizes are damaged data.
constexpr int32_t kMaxSystemTextureSize = 4096;
// The size of a system's texture of that kind (both the output rectangle here); false for a null
// core, another kind or a size outside 0..kMaxSystemTextureSize.
bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t* width, int32_t* height);

#define ENLIGHTEN_DATA_RECORD(R) \
    extern template R* CreateRecord<R>(); \
    extern template void DeleteRecord<R>(R*); \
    extern template bool SetRecordBlock<R>(R&, int, uint16_t, uint16_t, const void*, int32_t);
ENLIGHTEN_DATA_RECORD(InputWorkspace)
ENLIGHTEN_DATA_RECORD(RadSystemCore)
ENLIGHTEN_DATA_RECORD(RadProbeSetCore)
ENLIGHTEN_DATA_RECORD(ClusterAlbedoWorkspaceMaterialData)
#undef ENLIGHTEN_DATA_RECORD
} // namespace Enlighten
