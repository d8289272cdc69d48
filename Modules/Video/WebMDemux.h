// The WebM and Matroska demuxer of the VP8 media: one walk of the file with the library's
// callback parser at open gathers the segment's duration and time scale, its tracks, an index
// of every block (time, track, frame positions, the alpha frame of a block group) and the cue
// points, as plain records. Frame bytes are read later, on demand, through the media's reader.
//
// Every size and position comes from the file: elements that run past the end of the file are
// refused (a file cut inside its last cluster keeps the blocks before the cut, and the demuxer
// reports the stream damaged).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

namespace vpx_types
{
class KestuVP8Reader;
}

struct WebMTrack
{
    enum Type : uint64_t
    {
        kVideo = 1,
        kAudio = 2,
    };
    uint64_t number = 0;
    uint64_t type = 0;
    basic_string codecId{MemLabelIdentifier::Video};
    dynamic_array<uint8_t> codecPrivate{MemLabelIdentifier::Video};
    // Nanoseconds; 0 when the track has none.
    uint64_t defaultDuration = 0;
    double frameRate = 0.0;
    uint64_t pixelWidth = 0;
    uint64_t pixelHeight = 0;
    uint64_t displayWidth = 0;
    uint64_t displayHeight = 0;
    uint64_t alphaMode = 0;
    // Empty when the track has none.
    basic_string language{MemLabelIdentifier::Video};
};

struct WebMFrame
{
    uint64_t position;
    uint64_t size;
};

struct WebMBlock
{
    uint64_t trackNumber;
    int64_t timeNs;
    uint32_t cluster;
    uint32_t firstFrame;
    uint32_t frameCount;
    // The block group's additional data (BlockAddID 1); size 0 without.
    uint64_t additionPosition;
    uint64_t additionSize;
};

struct WebMCluster
{
    // From the start of the segment's data, as cue points give it.
    uint64_t position;
    uint32_t firstBlock;
    uint32_t blockCount;
};

struct WebMCuePoint
{
    uint64_t timeNs;
    uint64_t track;
    uint64_t clusterPosition;
    // 1 for the cluster's first block.
    uint64_t blockNumber;
};

class WebMDemux
{
public:
    // The steps of an open that can fail, in order.
    enum LoadResult
    {
        kLoaded,
        kHeaderFailed,
        kSegmentCreateFailed,
        kSegmentLoadFailed,
    };

    WebMDemux();
    LoadResult Load(vpx_types::KestuVP8Reader& reader);
    // "mkvparser::EBMLHeader::Parse() failed" and the others; null for kLoaded.
    static const char* GetLoadErrorText(LoadResult result);

    const dynamic_array<WebMTrack>& GetTracks() const { return m_Tracks; }
    const dynamic_array<WebMBlock>& GetBlocks() const { return m_Blocks; }
    const dynamic_array<WebMFrame>& GetFrames() const { return m_Frames; }
    const dynamic_array<WebMCluster>& GetClusters() const { return m_Clusters; }
    const dynamic_array<WebMCuePoint>& GetCuePoints() const { return m_CuePoints; }
    // Nanoseconds; 0 when the segment gives none.
    uint64_t GetDurationNs() const { return m_DurationNs; }
    // The walk of a loaded file stopped before its end (cut, or an element it could not read):
    // the blocks are those before the damage.
    bool IsDamaged() const { return m_Damaged; }

    // Reads one frame or one block's additional data into out; false when the reader fails.
    static bool ReadRange(vpx_types::KestuVP8Reader& reader, uint64_t position, uint64_t size, dynamic_array<uint8_t>& out);
    // The block the last cue point at or before timeNs for the track leads to (the first cue
    // point when all are later): its numbered block when that is of the track, else the cluster's
    // first block of the track at or after the cue's time. -1 without one.
    int64_t FindCueBlock(uint64_t timeNs, uint64_t track) const;

private:
    class Scan;

    dynamic_array<WebMTrack> m_Tracks;
    dynamic_array<WebMBlock> m_Blocks;
    dynamic_array<WebMFrame> m_Frames;
    dynamic_array<WebMCluster> m_Clusters;
    dynamic_array<WebMCuePoint> m_CuePoints;
    uint64_t m_DurationNs;
    bool m_Damaged;
};
