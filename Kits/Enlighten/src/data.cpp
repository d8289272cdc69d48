#include "kits/enlighten/data.h"
#include <cstring>
#include <new>
#include <string>

namespace Enlighten
{
namespace
{
// How a record kind is stored: its names, version, header, slots, the mask bit of each optional
// slot (0: always read) and whether its reader checks the stream at the end.
struct RecordLayout
{
    const char* readerName;
    const char* recordName;
    const char* blockName;
    uint32_t version;
    size_t headerBytes;
    int blockCount;
    uint32_t slotMasks[5];
    bool checksStream;
};

template<class Record>
struct Layout;

template<>
struct Layout<InputWorkspace>
{
    static constexpr RecordLayout kValue = {"ReadInputWorkspace", "InputWorkspace", "InputWorkspace block", InputWorkspace::kVersion,
        sizeof(InputWorkspaceHeader), InputWorkspace::kBlockCount, {0, 2, 8, 16, 0}, true};
};
template<>
struct Layout<RadSystemCore>
{
    static constexpr RecordLayout kValue = {"ReadRadSystemCore", "RadSystemCore", "RadSystemCore block", RadSystemCore::kVersion,
        sizeof(RadSystemCoreHeader), RadSystemCore::kBlockCount, {0, 8, 4, 1, 0}, true};
};
template<>
struct Layout<RadProbeSetCore>
{
    static constexpr RecordLayout kValue = {"ReadRadProbeSetCore", "RadProbeSetCore", "RadProbeSetCore block", RadProbeSetCore::kVersion,
        sizeof(RadProbeSetCoreHeader), RadProbeSetCore::kBlockCount, {1, 8, 2, 4, 16}, true};
};
template<>
struct Layout<ClusterAlbedoWorkspaceMaterialData>
{
    static constexpr RecordLayout kValue = {"ReadClusterAlbedoWorkspaceMaterialData", "ClusterAlbedoWorkspaceMaterialData",
        "ClusterAlbedoWorkspaceMaterialData block", ClusterAlbedoWorkspaceMaterialData::kVersion, sizeof(ClusterAlbedoWorkspaceMaterialDataHeader),
        ClusterAlbedoWorkspaceMaterialData::kBlockCount, {0, 0, 0, 0, 0}, false};
};

void ReportReaderError(const RecordLayout& layout, const char* what)
{
    const std::string text = std::string(layout.readerName) + " failed : " + what;
    Geo::ReportError(Geo::kSeverityError, text.c_str());
}

void FreeBlocks(const RecordLayout& layout, DataBlock* blocks)
{
    for (int i = 0; i < layout.blockCount; ++i)
    {
        Geo::Free(blocks[i].payload, layout.blockName);
        blocks[i] = DataBlock{};
    }
}

template<class Record>
Record* ReadRecord(Geo::IGeoInputStream* stream, uint32_t sectionMask)
{
    const RecordLayout& layout = Layout<Record>::kValue;
    if (stream == nullptr)
        return nullptr;
    uint32_t tagAndVersion[2] = {0, 0};
    if (stream->Read(tagAndVersion, 4, 2) != 2)
        tagAndVersion[0] = tagAndVersion[1] = 0;
    if (tagAndVersion[0] != kDataBlockTag)
    {
        ReportReaderError(layout, "invalid data format");
        return nullptr;
    }
    if (tagAndVersion[1] != layout.version)
        return nullptr;
    Record* record = CreateRecord<Record>();
    if (record == nullptr)
        return nullptr;
    stream->Read(&record->header, layout.headerBytes, 1);
    bool refused = false;
    for (int i = 0; i < layout.blockCount && !refused; ++i)
    {
        uint16_t typeAndTarget[2] = {0, 0};
        int32_t length = 0;
        if (stream->Read(typeAndTarget, 2, 2) != 2)
            typeAndTarget[0] = typeAndTarget[1] = 0;
        if (stream->Read(&length, 4, 1) != 1)
            length = 0;
        // A length the stream cannot hold is never allocated, read or skipped.
        const uint64_t left = Geo::GetBytesLeft(*stream);
        if (length < 0 || (left != Geo::IGeoInputStream::kUnknownLength && uint64_t(length) > left))
        {
            refused = true;
            break;
        }
        const uint32_t bit = layout.slotMasks[i];
        if (bit == 0 || (sectionMask & bit) != 0)
        {
            DataBlock& block = record->blocks[i];
            block.type = typeAndTarget[0];
            block.target = typeAndTarget[1];
            if (length < 1)
                continue;
            block.payload = Geo::Allocate(size_t(length), 16, layout.blockName);
            if (block.payload == nullptr)
            {
                refused = true;
                break;
            }
            block.length = length;
            stream->Read(block.payload, 1, size_t(length));
        }
        else
            stream->SetPosition(stream->GetPosition() + uint64_t(length));
    }
    if (!refused && (!layout.checksStream || stream->IsOk()))
        return record;
    if (layout.checksStream)
        ReportReaderError(layout, "corrupt data");
    DeleteRecord(record);
    return nullptr;
}

template<class Record>
bool WriteRecord(Geo::IGeoStream* stream, const Record& record)
{
    const RecordLayout& layout = Layout<Record>::kValue;
    if (stream == nullptr)
        return false;
    const uint32_t tagAndVersion[2] = {kDataBlockTag, layout.version};
    if (stream->Write(tagAndVersion, 4, 2) != 2 || stream->Write(&record.header, layout.headerBytes, 1) != 1)
        return false;
    for (int i = 0; i < layout.blockCount; ++i)
    {
        const DataBlock& block = record.blocks[i];
        const int32_t length = block.payload != nullptr && block.length > 0 ? block.length : 0;
        const uint16_t typeAndTarget[2] = {block.type, block.target};
        if (stream->Write(typeAndTarget, 2, 2) != 2 || stream->Write(&length, 4, 1) != 1)
            return false;
        if (length > 0 && stream->Write(block.payload, 1, size_t(length)) != size_t(length))
            return false;
    }
    return stream->IsOk();
}
} // namespace

template<class Record>
Record* CreateRecord()
{
    void* memory = Geo::Allocate(sizeof(Record), 16, Layout<Record>::kValue.recordName);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(Record));
    return static_cast<Record*>(memory);
}

template<class Record>
void DeleteRecord(Record* record)
{
    if (record == nullptr)
        return;
    FreeBlocks(Layout<Record>::kValue, record->blocks);
    Geo::Free(record, Layout<Record>::kValue.recordName);
}

template<class Record>
bool SetRecordBlock(Record& record, int slot, uint16_t type, uint16_t target, const void* bytes, int32_t length)
{
    const RecordLayout& layout = Layout<Record>::kValue;
    if (slot < 0 || slot >= layout.blockCount || length < 0 || (length > 0 && bytes == nullptr))
        return false;
    void* payload = nullptr;
    if (length > 0)
    {
        payload = Geo::Allocate(size_t(length), 16, layout.blockName);
        if (payload == nullptr)
            return false;
        std::memcpy(payload, bytes, size_t(length));
    }
    DataBlock& block = record.blocks[slot];
    Geo::Free(block.payload, layout.blockName);
    block.payload = payload;
    block.length = length;
    block.type = type;
    block.target = target;
    return true;
}

#define ENLIGHTEN_DATA_RECORD(R) \
    template R* CreateRecord<R>(); \
    template void DeleteRecord<R>(R*); \
    template bool SetRecordBlock<R>(R&, int, uint16_t, uint16_t, const void*, int32_t);
ENLIGHTEN_DATA_RECORD(InputWorkspace)
ENLIGHTEN_DATA_RECORD(RadSystemCore)
ENLIGHTEN_DATA_RECORD(RadProbeSetCore)
ENLIGHTEN_DATA_RECORD(ClusterAlbedoWorkspaceMaterialData)
#undef ENLIGHTEN_DATA_RECORD

InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream* stream, uint32_t sectionMask)
{
    return ReadRecord<InputWorkspace>(stream, sectionMask);
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream* stream, uint32_t sectionMask)
{
    return ReadRecord<RadSystemCore>(stream, sectionMask);
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream* stream, uint32_t sectionMask)
{
    return ReadRecord<RadProbeSetCore>(stream, sectionMask);
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream* stream)
{
    return ReadRecord<ClusterAlbedoWorkspaceMaterialData>(stream, ~0u);
}

bool WriteInputWorkspace(Geo::IGeoStream* stream, const InputWorkspace& record)
{
    return WriteRecord(stream, record);
}

bool WriteRadSystemCore(Geo::IGeoStream* stream, const RadSystemCore& record)
{
    return WriteRecord(stream, record);
}

bool WriteRadProbeSetCore(Geo::IGeoStream* stream, const RadProbeSetCore& record)
{
    return WriteRecord(stream, record);
}

bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream* stream, const ClusterAlbedoWorkspaceMaterialData& record)
{
    return WriteRecord(stream, record);
}

bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t* width, int32_t* height)
{
    if (core == nullptr || (kind != kTextureKindOutput && kind != kTextureKindAlbedo))
        return false;
    const int32_t w = core->header.outputWidth, h = core->header.outputHeight;
    if (w < 0 || h < 0 || w > kMaxSystemTextureSize || h > kMaxSystemTextureSize)
        return false;
    if (width != nullptr)
        *width = core->header.outputWidth;
    if (height != nullptr)
        *height = core->header.outputHeight;
    return true;
}
} // namespace Enlighten
