#include "Modules/Video/WebMDemux.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>
#include "Modules/Video/VP8VideoMedia.h"

namespace
{
// Sequential reads for the parser through the media's positioned reader, a window at a time.
class BufferedReader : public webm::Reader
{
public:
    explicit BufferedReader(vpx_types::KestuVP8Reader& reader)
        : m_Reader(reader)
        , m_Length(0)
        , m_Position(0)
        , m_WindowStart(0)
        , m_WindowSize(0)
    {
        long long total = 0;
        if (m_Reader.Length(&total, nullptr) == 0 && total > 0)
            m_Length = uint64_t(total);
    }

    uint64_t GetLength() const { return m_Length; }

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* actuallyRead) override
    {
        *actuallyRead = 0;
        while (count != 0 && m_Position < m_Length)
        {
            if (m_Position < m_WindowStart || m_Position >= m_WindowStart + m_WindowSize)
            {
                m_WindowStart = m_Position;
                m_WindowSize = size_t(std::min<uint64_t>(kWindow, m_Length - m_Position));
                if (m_Reader.Read((long long)m_WindowStart, long(m_WindowSize), m_Window) != 0)
                {
                    m_WindowSize = 0;
                    break;
                }
            }
            const size_t at = size_t(m_Position - m_WindowStart);
            const size_t copied = std::min(count, m_WindowSize - at);
            std::memcpy(buffer, m_Window + at, copied);
            buffer += copied;
            count -= copied;
            m_Position += copied;
            *actuallyRead += copied;
        }
        if (*actuallyRead == 0)
            return webm::Status(webm::Status::kEndOfFile);
        return webm::Status(count == 0 ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    webm::Status Skip(std::uint64_t count, std::uint64_t* actuallySkipped) override
    {
        const uint64_t skipped = std::min(count, m_Length - m_Position);
        m_Position += skipped;
        *actuallySkipped = skipped;
        if (skipped == 0)
            return webm::Status(webm::Status::kEndOfFile);
        return webm::Status(skipped == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return m_Position; }

private:
    static constexpr size_t kWindow = 16384;
    vpx_types::KestuVP8Reader& m_Reader;
    uint64_t m_Length;
    uint64_t m_Position;
    uint64_t m_WindowStart;
    size_t m_WindowSize;
    uint8_t m_Window[kWindow];
};

bool IsEbmlDocType(const std::string& type)
{
    return type == "webm" || type == "matroska";
}
}

class WebMDemux::Scan : public webm::Callback
{
public:
    Scan(WebMDemux& demux, uint64_t length)
        : m_Demux(demux)
        , m_Length(length)
    {
    }

    bool sawHeader = false;
    bool sawSegment = false;
    bool sawTracks = false;
    bool sawCluster = false;

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        // A master element may be cut by the end of the file; any other element must fit.
        if (metadata.size != webm::kUnknownElementSize && metadata.position != webm::kUnknownElementPosition && metadata.id != webm::Id::kSegment &&
            metadata.id != webm::Id::kCluster)
        {
            const uint64_t start = metadata.position + metadata.header_size;
            if (start > m_Length || metadata.size > m_Length - start)
                return webm::Status(webm::Status::kElementOverflow);
        }
        // The file must begin with the EBML header.
        if (!m_SawElement && metadata.id != webm::Id::kEbml)
            return webm::Status(webm::Status::kInvalidElementId);
        m_SawElement = true;
        if (metadata.id == webm::Id::kBlockAdditional && m_InGroup && m_GroupAdditionSize == 0)
        {
            m_GroupAdditionPosition = metadata.position + metadata.header_size;
            m_GroupAdditionSize = metadata.size;
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml) override
    {
        if (!IsEbmlDocType(ebml.doc_type.value()))
            return webm::Status(webm::Status::kInvalidElementValue);
        sawHeader = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        if (sawSegment)
            return webm::Status(webm::Status::kOkCompleted);
        sawSegment = true;
        m_SegmentData = metadata.position + metadata.header_size;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        m_TimecodeScale = info.timecode_scale.value();
        if (m_TimecodeScale == 0)
            m_TimecodeScale = 1000000;
        const double duration = info.duration.is_present() ? info.duration.value() * double(m_TimecodeScale) : 0.0;
        m_Demux.m_DurationNs = duration > 0.0 && duration < 1.8e19 ? uint64_t(duration) : 0;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override
    {
        WebMTrack& track = m_Demux.m_Tracks.push_back();
        track.number = entry.track_number.value();
        track.type = uint64_t(entry.track_type.value());
        track.codecId.assign(entry.codec_id.value().c_str(), entry.codec_id.value().size());
        const std::vector<std::uint8_t>& codecPrivate = entry.codec_private.value();
        if (!codecPrivate.empty())
            track.codecPrivate.assign(codecPrivate.data(), codecPrivate.data() + codecPrivate.size());
        track.defaultDuration = entry.default_duration.value();
        if (entry.language.is_present())
            track.language.assign(entry.language.value().c_str(), entry.language.value().size());
        if (entry.video.is_present())
        {
            const webm::Video& video = entry.video.value();
            track.pixelWidth = video.pixel_width.value();
            track.pixelHeight = video.pixel_height.value();
            track.displayWidth = video.display_width.is_present() ? video.display_width.value() : track.pixelWidth;
            track.displayHeight = video.display_height.is_present() ? video.display_height.value() : track.pixelHeight;
            track.alphaMode = video.alpha_mode.value();
            track.frameRate = video.frame_rate.is_present() ? video.frame_rate.value() : 0.0;
        }
        sawTracks = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        sawCluster = true;
        m_ClusterTimecode = cluster.timecode.value();
        WebMCluster& record = m_Demux.m_Clusters.push_back();
        record.position = metadata.position - m_SegmentData;
        record.firstBlock = uint32_t(m_Demux.m_Blocks.size());
        record.blockCount = 0;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        BeginBlock(block);
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockGroupBegin(const webm::ElementMetadata&, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        m_InGroup = true;
        m_GroupBlock = -1;
        m_GroupAdditionPosition = 0;
        m_GroupAdditionSize = 0;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        BeginBlock(block);
        if (m_InGroup)
            m_GroupBlock = int64_t(m_Demux.m_Blocks.size()) - 1;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
    {
        if (m_GroupBlock >= 0 && m_GroupAdditionSize != 0 && group.additions.is_present())
        {
            const std::vector<webm::Element<webm::BlockMore>>& mores = group.additions.value().block_mores;
            if (!mores.empty() && mores[0].value().id.value() == 1)
            {
                WebMBlock& block = m_Demux.m_Blocks[size_t(m_GroupBlock)];
                block.additionPosition = m_GroupAdditionPosition;
                block.additionSize = m_GroupAdditionSize;
            }
        }
        m_InGroup = false;
        m_GroupBlock = -1;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader, std::uint64_t* remaining) override
    {
        if (!m_Demux.m_Blocks.empty() && metadata.position <= m_Length && metadata.size <= m_Length - metadata.position)
        {
            m_Demux.m_Frames.push_back(WebMFrame{metadata.position, metadata.size});
            ++m_Demux.m_Blocks.back().frameCount;
        }
        while (*remaining != 0)
        {
            uint64_t skipped = 0;
            const webm::Status status = reader->Skip(*remaining, &skipped);
            *remaining -= skipped;
            if (!status.ok())
                return status;
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& cue) override
    {
        for (const webm::Element<webm::CueTrackPositions>& positions : cue.cue_track_positions)
        {
            const uint64_t time = cue.time.value();
            if (m_TimecodeScale != 0 && time > std::numeric_limits<uint64_t>::max() / m_TimecodeScale)
                continue;
            m_Demux.m_CuePoints.push_back(WebMCuePoint{time * m_TimecodeScale, positions.value().track.value(), positions.value().cluster_position.value(),
                positions.value().block_number.value()});
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

private:
    void BeginBlock(const webm::Block& block)
    {
        // Times are signed nanoseconds; absurd timecodes saturate rather than wrap.
        const double time = (double(m_ClusterTimecode) + double(block.timecode)) * double(m_TimecodeScale);
        const int64_t timeNs = time <= 0.0 ? 0 : time >= 9.2e18 ? int64_t(9.2e18) : int64_t(time);
        if (m_Demux.m_Clusters.empty())
            return;
        m_Demux.m_Blocks.push_back(WebMBlock{block.track_number, timeNs, uint32_t(m_Demux.m_Clusters.size() - 1), uint32_t(m_Demux.m_Frames.size()), 0, 0, 0});
        ++m_Demux.m_Clusters.back().blockCount;
    }

    WebMDemux& m_Demux;
    uint64_t m_Length;
    uint64_t m_SegmentData = 0;
    uint64_t m_TimecodeScale = 1000000;
    uint64_t m_ClusterTimecode = 0;
    bool m_SawElement = false;
    bool m_InGroup = false;
    int64_t m_GroupBlock = -1;
    uint64_t m_GroupAdditionPosition = 0;
    uint64_t m_GroupAdditionSize = 0;
};

WebMDemux::WebMDemux()
    : m_Tracks(MemLabelIdentifier::Video)
    , m_Blocks(MemLabelIdentifier::Video)
    , m_Frames(MemLabelIdentifier::Video)
    , m_Clusters(MemLabelIdentifier::Video)
    , m_CuePoints(MemLabelIdentifier::Video)
    , m_DurationNs(0)
    , m_Damaged(false)
{
}

WebMDemux::LoadResult WebMDemux::Load(vpx_types::KestuVP8Reader& reader)
{
    BufferedReader* input = KESTU_NEW(BufferedReader, MemLabelIdentifier::Video, reader);
    Scan scan(*this, input->GetLength());
    webm::Status status(webm::Status::kOkPartial);
    try
    {
        webm::WebmParser parser;
        status = parser.Feed(&scan, input);
    }
    catch (...)
    {
        // The parser's own allocations; bad data must not end the process.
        status = webm::Status(webm::Status::kNotEnoughMemory);
    }
    KESTU_DELETE(input, MemLabelIdentifier::Video);
    // A block opened but cut before its frames is dropped.
    while (!m_Blocks.empty() && m_Blocks.back().frameCount == 0)
    {
        if (!m_Clusters.empty() && m_Clusters.back().blockCount != 0)
            --m_Clusters.back().blockCount;
        m_Blocks.pop_back();
    }
    if (!scan.sawHeader)
        return kHeaderFailed;
    if (!scan.sawSegment)
        return kSegmentCreateFailed;
    if (!scan.sawTracks || (status.is_parsing_error() && !scan.sawCluster))
        return kSegmentLoadFailed;
    m_Damaged = !status.completed_ok();
    return kLoaded;
}

const char* WebMDemux::GetLoadErrorText(LoadResult result)
{
    switch (result)
    {
        case kHeaderFailed:
            return "mkvparser::EBMLHeader::Parse() failed";
        case kSegmentCreateFailed:
            return "mkvparser::Segment::CreateInstance() failed";
        case kSegmentLoadFailed:
            return "mkvparser::Segment::Load() failed";
        default:
            return nullptr;
    }
}

bool WebMDemux::ReadRange(vpx_types::KestuVP8Reader& reader, uint64_t position, uint64_t size, dynamic_array<uint8_t>& out)
{
    out.clear();
    if (size == 0)
        return true;
    long long total = 0;
    if (reader.Length(&total, nullptr) != 0 || total < 0 || position > uint64_t(total) || size > uint64_t(total) - position || size > uint64_t(std::numeric_limits<long>::max()))
        return false;
    out.resize_uninitialized(size_t(size));
    return reader.Read((long long)position, long(size), out.data()) == 0;
}

int64_t WebMDemux::FindCueBlock(uint64_t timeNs, uint64_t track) const
{
    const WebMCuePoint* found = nullptr;
    for (const WebMCuePoint& cue : m_CuePoints)
    {
        if (cue.track != track)
            continue;
        if (found == nullptr || (cue.timeNs <= timeNs && cue.timeNs >= found->timeNs) || (found->timeNs > timeNs && cue.timeNs < found->timeNs))
            found = &cue;
    }
    if (found == nullptr)
        return -1;
    for (const WebMCluster& cluster : m_Clusters)
    {
        if (cluster.position != found->clusterPosition)
            continue;
        const uint64_t number = found->blockNumber;
        if (number >= 1 && number <= cluster.blockCount && m_Blocks[cluster.firstBlock + size_t(number - 1)].trackNumber == track)
            return int64_t(cluster.firstBlock + number - 1);
        for (uint32_t i = 0; i < cluster.blockCount; ++i)
        {
            const WebMBlock& block = m_Blocks[cluster.firstBlock + i];
            if (block.trackNumber == track && uint64_t(block.timeNs) >= found->timeNs)
                return int64_t(cluster.firstBlock + i);
        }
        return -1;
    }
    return -1;
}
