#include "Modules/Video/VP8VideoMedia.h"
#include <cmath>
#include <cstring>
#include <numeric>
#include <vpx/vp8dx.h>
#include "Modules/Video/VideoDataProvider.h"
#include "Modules/Video/VideoYUVConversion.h"
#include "Modules/Video/WebMDemux.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr double kNanoseconds = 1e9;
// Frame buffers are sized from the file: larger pictures than a texture can hold are refused.
constexpr uint64_t kMaxPictureSize = 16384;
// The playback status of a movie whose data cannot be read.
constexpr int32_t kCannotReadFile = 2;

uint32_t FourCC(const char* code)
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// The codec identifier without its kind prefix ("V_", "A_") when something follows it.
const char* CodecName(const basic_string& codecId, const char* prefix)
{
    return codecId.size() > 2 && std::strncmp(codecId.c_str(), prefix, 2) == 0 ? codecId.c_str() + 2 : codecId.c_str();
}
}

// ---- Reader

namespace vpx_types
{
KestuVP8Reader::~KestuVP8Reader()
{
    KESTU_DELETE(m_Provider, MemLabelIdentifier::Video);
}

int KestuVP8Reader::Open(const char* path, uint64_t offset, uint64_t size)
{
    if (path == nullptr)
        return -1;
    KESTU_DELETE(m_Provider, MemLabelIdentifier::Video);
    const basic_string normalised = VideoUrlToPath(path);
    m_Provider = CreateVideoDataProvider(normalised);
    return m_Provider->Init(normalised.c_str(), offset, size) ? 0 : -1;
}

int KestuVP8Reader::Read(long long position, long length, unsigned char* buffer)
{
    if (position < 0 || length < 0 || m_Provider == nullptr)
        return -1;
    if (length == 0)
        return 0;
    return m_Provider->ReadAt(uint64_t(position), uint64_t(length), buffer) == uint64_t(length) ? 0 : -1;
}

int KestuVP8Reader::Length(long long* total, long long* available)
{
    if (m_Provider == nullptr)
        return -1;
    const long long size = (long long)m_Provider->GetSize();
    if (total != nullptr)
        *total = size;
    if (available != nullptr)
        *available = size;
    return 0;
}
}

// ---- Audio tracks

VP8AudioTrack::VP8AudioTrack()
    : m_TrackNumber(0)
    , m_Language(MemLabelIdentifier::Video)
    , m_Ready(false)
    , m_Enabled(true)
    , m_SynthesisStarted(false)
    , m_BlockData(MemLabelIdentifier::Video)
    , m_Samples(MemLabelIdentifier::Video)
    , m_PacketCount(0)
{
    vorbis_info_init(&m_Info);
    vorbis_comment_init(&m_Comment);
}

VP8AudioTrack::~VP8AudioTrack()
{
    StopSynthesis();
    vorbis_comment_clear(&m_Comment);
    vorbis_info_clear(&m_Info);
}

VP8AudioTrack* VP8AudioTrack::Create(int64_t trackNumber, const basic_string& codecId, const dynamic_array<uint8_t>& codecPrivate, const basic_string& language,
    int32_t audioTrackIndex, const char* path)
{
    if (std::strncmp(codecId.c_str(), "A_VORBIS", 8) != 0)
    {
        ErrorStringMsg("Error: Unsupported codec '%s' found in audio track %i of %s", CodecName(codecId, "A_"), audioTrackIndex, path);
        return nullptr;
    }
    VP8AudioTrack* track = KESTU_NEW(VP8AudioTrack, MemLabelIdentifier::Video);
    track->m_TrackNumber = trackNumber;
    track->m_Language.assign(language);
    if (!track->ParseHeaders(codecPrivate) || !track->StartSynthesis())
    {
        ErrorStringMsg("Error: Unable to read the Vorbis headers of audio track %i of %s", audioTrackIndex, path);
        KESTU_DELETE(track, MemLabelIdentifier::Video);
        return nullptr;
    }
    track->m_Ready = true;
    return track;
}

bool VP8AudioTrack::ParseHeaders(const dynamic_array<uint8_t>& codecPrivate)
{
    // Xiph lacing: a count byte of 2, the sizes of the first two packets (runs of 255 plus a
    // last byte below 255), then the three packets, the last taking the rest.
    const uint8_t* data = codecPrivate.data();
    const size_t length = codecPrivate.size();
    if (length < 1 || data[0] != 2)
        return false;
    size_t at = 1;
    size_t sizes[3] = {0, 0, 0};
    for (int packet = 0; packet < 2; ++packet)
    {
        for (;;)
        {
            if (at >= length)
                return false;
            const uint8_t value = data[at++];
            sizes[packet] += value;
            if (value != 255)
                break;
        }
    }
    if (sizes[0] > length - at || sizes[1] > length - at - sizes[0])
        return false;
    sizes[2] = length - at - sizes[0] - sizes[1];
    for (int packet = 0; packet < 3; ++packet)
    {
        ogg_packet header = {};
        header.packet = const_cast<unsigned char*>(data + at);
        header.bytes = long(sizes[packet]);
        header.b_o_s = packet == 0 ? 1 : 0;
        header.packetno = packet;
        header.granulepos = -1;
        if (packet == 0 && vorbis_synthesis_idheader(&header) != 1)
            return false;
        if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &header) != 0)
            return false;
        at += sizes[packet];
    }
    return m_Info.channels > 0 && m_Info.rate > 0;
}

bool VP8AudioTrack::StartSynthesis()
{
    if (vorbis_synthesis_init(&m_Dsp, &m_Info) != 0)
        return false;
    if (vorbis_block_init(&m_Dsp, &m_Block) != 0)
    {
        vorbis_dsp_clear(&m_Dsp);
        return false;
    }
    m_SynthesisStarted = true;
    m_PacketCount = 3;
    return true;
}

void VP8AudioTrack::StopSynthesis()
{
    if (!m_SynthesisStarted)
        return;
    vorbis_block_clear(&m_Block);
    vorbis_dsp_clear(&m_Dsp);
    m_SynthesisStarted = false;
}

void VP8AudioTrack::Restart()
{
    StopSynthesis();
    m_Samples.clear();
    m_Ready = StartSynthesis();
}

void VP8AudioTrack::DecodeBlock(vpx_types::KestuVP8Reader& reader, const WebMDemux& demux, const WebMBlock& block)
{
    if (!m_Enabled || !m_Ready || int64_t(block.trackNumber) != m_TrackNumber)
        return;
    const int channels = m_Info.channels;
    for (uint32_t i = 0; i < block.frameCount; ++i)
    {
        const WebMFrame& frame = demux.GetFrames()[block.firstFrame + i];
        if (!WebMDemux::ReadRange(reader, frame.position, frame.size, m_BlockData))
            return;
        ogg_packet packet = {};
        packet.packet = m_BlockData.data();
        packet.bytes = long(m_BlockData.size());
        packet.granulepos = -1;
        packet.packetno = m_PacketCount++;
        if (vorbis_synthesis(&m_Block, &packet) != 0 || vorbis_synthesis_blockin(&m_Dsp, &m_Block) != 0)
            return;
        float** pcm = nullptr;
        int count;
        while ((count = vorbis_synthesis_pcmout(&m_Dsp, &pcm)) > 0)
        {
            const size_t start = m_Samples.size();
            m_Samples.resize_uninitialized(start + size_t(count) * size_t(channels));
            float* out = m_Samples.data() + start;
            for (int sample = 0; sample < count; ++sample)
                for (int channel = 0; channel < channels; ++channel)
                    *out++ = pcm[channel][sample];
            vorbis_synthesis_read(&m_Dsp, count);
        }
    }
}

void VP8AudioTrack::ReadSamples(dynamic_array<float>& out)
{
    if (out.size() != 0 && out.size() < m_Samples.size())
    {
        const size_t taken = out.size();
        std::memcpy(out.data(), m_Samples.data(), taken * sizeof(float));
        std::memmove(m_Samples.data(), m_Samples.data() + taken, (m_Samples.size() - taken) * sizeof(float));
        m_Samples.resize_uninitialized(m_Samples.size() - taken);
        return;
    }
    out.swap(m_Samples);
    m_Samples.clear();
}

// ---- Media

std::atomic<int32_t> VP8VideoMedia::s_LiveCount{0};

VP8VideoMedia::VP8VideoMedia()
    : m_CurrentTime(-1.0)
    , m_FrameCount(-1)
    , m_Width(0)
    , m_Height(0)
    , m_OpenMode(0)
    , m_Opened(false)
    , m_Path(MemLabelIdentifier::Video)
    , m_VideoDecoder()
    , m_AlphaDecoder()
    , m_VideoDecoderReady(false)
    , m_AlphaDecoderReady(false)
    , m_DecoderConfig()
    , m_Fourcc(0)
    , m_PixelWidth(0)
    , m_PixelHeight(0)
    , m_DisplayWidth(0)
    , m_DisplayHeight(0)
    , m_HasAlpha(false)
    , m_SplitAlpha(false)
    , m_FrameRate(0.0)
    , m_Reader(nullptr)
    , m_AudioTracks(MemLabelIdentifier::Video)
    , m_Demux(nullptr)
    , m_BlockIndex(0)
    , m_FrameInBlock(0)
    , m_VideoTrackNumber(-1)
    , m_LastFrameTimeNs(0)
    , m_DurationNs(0)
    , m_FrameData(MemLabelIdentifier::Video)
    , m_AlphaData(MemLabelIdentifier::DynamicArray)
    , m_FailedFrames(0)
    , m_Error(0)
{
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
}

VP8VideoMedia::~VP8VideoMedia()
{
    Close();
    ReleaseDemux();
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

MediaAttributes* VP8VideoMedia::GetAttributes() const
{
    return m_Opened ? const_cast<VP8MediaAttributes*>(&m_Attributes) : nullptr;
}

bool VP8VideoMedia::IsRemotePath(const char* path) const
{
    return path != nullptr && (BeginsWithCaseInsensitive(path, "http://") || BeginsWithCaseInsensitive(path, "https://"));
}

void VP8VideoMedia::ReleaseDemux()
{
    for (VP8AudioTrack* track : m_AudioTracks)
        KESTU_DELETE(track, MemLabelIdentifier::Video);
    m_AudioTracks.clear();
    KESTU_DELETE(m_Reader, MemLabelIdentifier::Video);
    m_Reader = nullptr;
    KESTU_DELETE(m_Demux, MemLabelIdentifier::Video);
    m_Demux = nullptr;
    m_BlockIndex = 0;
    m_FrameInBlock = 0;
}

bool VP8VideoMedia::OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* request)
{
    if (mode != kReadMode || path == nullptr)
        return false;
    Close();
    ReleaseDemux();
    m_FailedFrames = 0;
    m_Error.store(0, std::memory_order_release);
    m_Path.assign(path);
    m_Reader = KESTU_NEW(vpx_types::KestuVP8Reader, MemLabelIdentifier::Video);
    m_Reader->Open(path, offset, size);
    m_Demux = KESTU_NEW(WebMDemux, MemLabelIdentifier::Video);
    const WebMDemux::LoadResult loaded = m_Demux->Load(*m_Reader);
    if (loaded != WebMDemux::kLoaded)
    {
        ErrorStringMsg("Error: Unable to read movie header for %s\n\n%s", path, WebMDemux::GetLoadErrorText(loaded));
        ReleaseDemux();
        return false;
    }

    const WebMTrack* video = nullptr;
    dynamic_array<const WebMTrack*> audio(MemLabelIdentifier::Video);
    for (const WebMTrack& track : m_Demux->GetTracks())
    {
        if (track.type == WebMTrack::kVideo && video == nullptr)
            video = &track;
        else if (track.type == WebMTrack::kAudio)
            audio.push_back(&track);
    }
    if (video == nullptr)
    {
        ErrorStringMsg("Error: No video tracks were found in %s", path);
        ReleaseDemux();
        return false;
    }
    m_VideoTrackNumber = int64_t(video->number);
    m_FrameRate = video->frameRate;
    if (!(m_FrameRate != 0.0) && video->defaultDuration > 0)
        m_FrameRate = kNanoseconds / double(video->defaultDuration);
    if (std::strncmp(video->codecId.c_str(), "V_VP8", 5) != 0)
    {
        ErrorStringMsg("Error: Unsupported video codec '%s' found in %s", CodecName(video->codecId, "V_"), path);
        ReleaseDemux();
        return false;
    }
    if (video->pixelWidth == 0 || video->pixelHeight == 0 || video->pixelWidth > kMaxPictureSize || video->pixelHeight > kMaxPictureSize)
    {
        ErrorStringMsg("Error: Unsupported picture size %llux%llu found in %s", (unsigned long long)video->pixelWidth, (unsigned long long)video->pixelHeight, path);
        ReleaseDemux();
        return false;
    }
    m_Fourcc = FourCC("VP80");
    m_PixelWidth = uint32_t(video->pixelWidth);
    m_PixelHeight = uint32_t(video->pixelHeight);
    m_DisplayWidth = uint32_t(std::min<uint64_t>(video->displayWidth, UINT32_MAX));
    m_DisplayHeight = uint32_t(std::min<uint64_t>(video->displayHeight, UINT32_MAX));
    m_HasAlpha = video->alphaMode != 0;
    m_DurationNs = m_Demux->GetDurationNs();
    for (size_t i = 0; i < audio.size(); ++i)
        m_AudioTracks.push_back(VP8AudioTrack::Create(int64_t(audio[i]->number), audio[i]->codecId, audio[i]->codecPrivate, audio[i]->language, int32_t(i), path));
    m_BlockIndex = 0;
    m_FrameInBlock = 0;

    if (!(m_FrameRate > 0.0) || m_FrameRate > 120.0)
        EstimateFrameRate();

    m_DecoderConfig.threads = 1;
    m_DecoderConfig.w = m_PixelWidth;
    m_DecoderConfig.h = m_PixelHeight;
    m_VideoDecoderReady = vpx_codec_dec_init(&m_VideoDecoder, vpx_codec_vp8_dx(), &m_DecoderConfig, 0) == VPX_CODEC_OK;
    if (m_VideoDecoderReady && m_HasAlpha)
        m_AlphaDecoderReady = vpx_codec_dec_init(&m_AlphaDecoder, vpx_codec_vp8_dx(), &m_DecoderConfig, 0) == VPX_CODEC_OK;
    if (!m_VideoDecoderReady || (m_HasAlpha && !m_AlphaDecoderReady))
    {
        ErrorStringMsg("Error: Unable to start the VP8 decoder for %s", path);
        m_Opened = true;
        Close();
        return false;
    }

    m_Width = int32_t(m_PixelWidth);
    m_Height = int32_t(m_PixelHeight);
    const int32_t requestedAlpha = request != nullptr ? request->GetAlphaMode() : kVideoMediaOpaque;
    m_SplitAlpha = request != nullptr && (requestedAlpha == kVideoMediaHasAlpha || requestedAlpha == kVideoMediaSplitAlpha) && request->GetSplitAlpha() == 1 && !m_HasAlpha;
    if (m_SplitAlpha)
        m_Width /= 2;

    m_FrameCount = m_FrameRate > 0.0 ? int64_t(m_FrameRate * (double(m_DurationNs) + 5e8 / m_FrameRate) / kNanoseconds) : 0;

    m_Attributes.CopyFrom(VP8MediaAttributes());
    m_Attributes.SetSize(m_Width, m_Height);
    m_Attributes.SetRect(0, 0, m_Width, m_Height);
    m_Attributes.SetFrameRate(m_FrameRate);
    uint64_t aspectNumerator = uint64_t(m_DisplayWidth) * m_PixelHeight;
    uint64_t aspectDenominator = uint64_t(m_DisplayHeight) * m_PixelWidth;
    if (aspectNumerator == 0 || aspectDenominator == 0)
        aspectNumerator = aspectDenominator = 1;
    const uint64_t divisor = std::gcd(aspectNumerator, aspectDenominator);
    m_Attributes.SetPixelAspectRatio(uint32_t(aspectNumerator / divisor), uint32_t(aspectDenominator / divisor));
    m_Attributes.SetFrameCount(uint64_t(m_FrameCount));
    m_Attributes.SetAlphaMode(m_SplitAlpha ? requestedAlpha : m_HasAlpha ? kVideoMediaHasAlpha : kVideoMediaOpaque);
    m_Attributes.SetAudioTrackCount(uint16_t(std::min<size_t>(m_AudioTracks.size(), UINT16_MAX)));
    for (uint16_t i = 0; i < m_Attributes.GetAudioTrackCount(); ++i)
    {
        const VP8AudioTrack* track = m_AudioTracks[i];
        m_Attributes.SetAudioChannelCount(i, track != nullptr ? track->GetChannelCount() : 0);
        m_Attributes.SetAudioSampleRate(i, track != nullptr ? track->GetSampleRate() : 0);
        m_Attributes.SetAudioLanguage(i, track != nullptr ? track->GetLanguage() : basic_string());
    }

    m_OpenMode = kReadMode;
    m_Opened = true;
    m_CurrentTime = 0.0;
    return true;
}

void VP8VideoMedia::EstimateFrameRate()
{
    dynamic_array<uint8_t> flags(MemLabelIdentifier::Video);
    DisableAudio(flags);
    int64_t read = 0;
    int64_t before = 0;
    uint64_t first = 0;
    bool haveFirst = false;
    while (read < 50 && ReadNextVideoFrame(m_FrameData, m_AlphaData) == 0)
    {
        ++read;
        if (!haveFirst && m_LastFrameTimeNs != 0)
            haveFirst = true, first = m_LastFrameTimeNs, before = read - 1;
        if (m_LastFrameTimeNs >= uint64_t(kNanoseconds))
            break;
    }
    const double frames = double(read - before - 1);
    if (haveFirst && m_LastFrameTimeNs > first && frames > 0.0)
        m_FrameRate = frames * kNanoseconds / double(m_LastFrameTimeNs - first);
    else
    {
        // Equal times give no rate: keep the track's, or 25.
        if (!(m_FrameRate > 0.0) || m_FrameRate > 120.0)
            m_FrameRate = 25.0;
        WarningStringMsg("Frame rate of %s cannot be estimated from its frame times; using %g", m_Path.c_str(), m_FrameRate);
    }
    m_BlockIndex = 0;
    m_FrameInBlock = 0;
    m_LastFrameTimeNs = 0;
    RestoreAudio(flags);
}

bool VP8VideoMedia::Close()
{
    if (!m_Opened)
        return true;
    if (m_VideoDecoderReady)
        vpx_codec_destroy(&m_VideoDecoder);
    if (m_AlphaDecoderReady)
        vpx_codec_destroy(&m_AlphaDecoder);
    m_VideoDecoderReady = m_AlphaDecoderReady = false;
    ReleaseDemux();
    m_Attributes.CopyFrom(VP8MediaAttributes());
    m_CurrentTime = 0.0;
    m_FrameCount = -1;
    m_Opened = false;
    return true;
}

void VP8VideoMedia::DisableAudio(dynamic_array<uint8_t>& flags)
{
    flags.clear();
    for (VP8AudioTrack* track : m_AudioTracks)
    {
        flags.push_back(track != nullptr && track->IsEnabled());
        if (track != nullptr)
            track->SetEnabled(false);
    }
}

void VP8VideoMedia::RestoreAudio(const dynamic_array<uint8_t>& flags)
{
    for (size_t i = 0; i < m_AudioTracks.size() && i < flags.size(); ++i)
        if (m_AudioTracks[i] != nullptr)
            m_AudioTracks[i]->SetEnabled(flags[i] != 0);
}

void VP8VideoMedia::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_AudioTracks.size() && m_AudioTracks[track] != nullptr)
        m_AudioTracks[track]->SetEnabled(enabled);
}

bool VP8VideoMedia::ReadAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    if (!m_Opened || track >= m_AudioTracks.size() || m_AudioTracks[track] == nullptr)
        return false;
    m_AudioTracks[track]->ReadSamples(samples);
    return true;
}

int32_t VP8VideoMedia::ReadNextVideoFrame(dynamic_array<uint8_t>& frameData, dynamic_array<uint8_t>& alphaData)
{
    frameData.clear();
    alphaData.clear();
    if (m_Demux == nullptr || m_Reader == nullptr)
        return -1;
    const dynamic_array<WebMBlock>& blocks = m_Demux->GetBlocks();
    bool read = false;
    while (m_BlockIndex < blocks.size())
    {
        const WebMBlock& block = blocks[m_BlockIndex];
        if (int64_t(block.trackNumber) != m_VideoTrackNumber)
        {
            for (VP8AudioTrack* track : m_AudioTracks)
                if (track != nullptr && track->GetTrackNumber() == int64_t(block.trackNumber))
                    track->DecodeBlock(*m_Reader, *m_Demux, block);
            ++m_BlockIndex;
            m_FrameInBlock = 0;
            continue;
        }
        if (read)
            return 0;
        if (m_FrameInBlock >= block.frameCount)
        {
            ++m_BlockIndex;
            m_FrameInBlock = 0;
            continue;
        }
        const WebMFrame& frame = m_Demux->GetFrames()[block.firstFrame + m_FrameInBlock];
        if (!WebMDemux::ReadRange(*m_Reader, frame.position, frame.size, frameData))
            return -1;
        if (m_FrameInBlock == 0 && block.additionSize != 0 && !WebMDemux::ReadRange(*m_Reader, block.additionPosition, block.additionSize, alphaData))
            return -1;
        m_LastFrameTimeNs = uint64_t(block.timeNs);
        read = true;
        if (++m_FrameInBlock >= block.frameCount)
        {
            ++m_BlockIndex;
            m_FrameInBlock = 0;
        }
    }
    return read ? 0 : 1;
}

bool VP8VideoMedia::DecodePictures(vpx_image_t*& picture, vpx_image_t*& alphaPicture)
{
    picture = alphaPicture = nullptr;
    if (m_FrameData.empty() || m_FrameData.size() > UINT32_MAX)
        return false;
    if (vpx_codec_decode(&m_VideoDecoder, m_FrameData.data(), unsigned(m_FrameData.size()), nullptr, 0) != VPX_CODEC_OK)
        return false;
    vpx_codec_iter_t iterator = nullptr;
    picture = vpx_codec_get_frame(&m_VideoDecoder, &iterator);
    // The frame buffers are sized from the track: a picture of another size is refused.
    if (picture == nullptr || picture->fmt != VPX_IMG_FMT_I420 || picture->d_w != m_PixelWidth || picture->d_h != m_PixelHeight)
        return false;
    vpx_img_flip(picture);
    if (!m_AlphaDecoderReady || m_AlphaData.empty())
        return true;
    if (m_AlphaData.size() > UINT32_MAX || vpx_codec_decode(&m_AlphaDecoder, m_AlphaData.data(), unsigned(m_AlphaData.size()), nullptr, 0) != VPX_CODEC_OK)
        return false;
    vpx_codec_iter_t alphaIterator = nullptr;
    alphaPicture = vpx_codec_get_frame(&m_AlphaDecoder, &alphaIterator);
    if (alphaPicture == nullptr || alphaPicture->d_w != m_PixelWidth || alphaPicture->d_h != m_PixelHeight)
        return false;
    vpx_img_flip(alphaPicture);
    return true;
}

void VP8VideoMedia::FinishFrame(VideoFrameInfo* info)
{
    m_CurrentTime = double(m_LastFrameTimeNs) / kNanoseconds;
    if (info != nullptr)
        *info = VideoFrameInfo{TimeToFrame(m_CurrentTime), m_CurrentTime};
    if (m_FrameRate > 0.0)
        m_CurrentTime += 1.0 / m_FrameRate;
}

bool VP8VideoMedia::DecodeNextPictures(vpx_image_t*& picture, vpx_image_t*& alphaPicture, VideoFrameInfo* info)
{
    picture = alphaPicture = nullptr;
    if (!m_Opened)
        return false;
    const int32_t read = ReadNextVideoFrame(m_FrameData, m_AlphaData);
    if (read == 1)
    {
        // The stream may hold fewer frames than the segment's duration promised.
        const double time = double(m_LastFrameTimeNs) / kNanoseconds;
        const int64_t last = TimeToFrame(time);
        m_FrameCount = last + 1;
        if (info != nullptr)
            *info = VideoFrameInfo{last, time};
        if (m_Demux != nullptr && m_Demux->IsDamaged())
            NoteFailedFrame(true);
        return false;
    }
    if (read != 0 || !DecodePictures(picture, alphaPicture))
    {
        NoteFailedFrame(false);
        return false;
    }
    m_FailedFrames = 0;
    return true;
}

// Without an error the playback would wait for frames that never come, preparing for ever.
void VP8VideoMedia::NoteFailedFrame(bool damaged)
{
    if (!damaged && ++m_FailedFrames < kMaxFailedFrames)
        return;
    int32_t none = 0;
    if (m_Error.compare_exchange_strong(none, kCannotReadFile, std::memory_order_acq_rel))
    {
        if (damaged)
            ErrorStringMsg("Error: The movie %s is damaged: its frames end after %.3f s", m_Path.c_str(), double(m_LastFrameTimeNs) / kNanoseconds);
        else
            ErrorStringMsg("Error: %d frames in a row of the movie %s could not be decoded", m_FailedFrames, m_Path.c_str());
    }
}

bool VP8VideoMedia::DecodeNextFrameRGBA(ImageReference& image, VideoFrameInfo* info)
{
    vpx_image_t* picture = nullptr;
    vpx_image_t* alphaPicture = nullptr;
    if (!DecodeNextPictures(picture, alphaPicture, info))
        return false;
    if (image.GetImageData() == nullptr || image.GetFormat() != kTexFormatRGBA32 || image.GetWidth() < m_Width || image.GetHeight() < m_Height)
        return false;
    VideoYUVConversion conversion;
    conversion.planeY = picture->planes[VPX_PLANE_Y];
    conversion.planeU = picture->planes[VPX_PLANE_U];
    conversion.planeV = picture->planes[VPX_PLANE_V];
    conversion.strideY = picture->stride[VPX_PLANE_Y];
    conversion.strideU = picture->stride[VPX_PLANE_U];
    conversion.strideV = picture->stride[VPX_PLANE_V];
    if (alphaPicture != nullptr)
    {
        conversion.planeA = alphaPicture->planes[VPX_PLANE_Y];
        conversion.strideA = alphaPicture->stride[VPX_PLANE_Y];
    }
    conversion.destination = image.GetImageData();
    conversion.width = m_Width;
    conversion.height = m_Height;
    conversion.destinationStride = image.GetRowBytes();
    conversion.hasAlpha = alphaPicture != nullptr || m_SplitAlpha;
    conversion.separateAlphaPlane = alphaPicture != nullptr;
    ConvertYUVToRGBA(conversion);
    FinishFrame(info);
    return true;
}

bool VP8VideoMedia::DecodeNextFrameYUV(ImageReference& imageY, ImageReference& imageU, ImageReference& imageV, VideoFrameInfo* info)
{
    vpx_image_t* picture = nullptr;
    vpx_image_t* alphaPicture = nullptr;
    if (!DecodeNextPictures(picture, alphaPicture, info))
        return false;
    if (imageY.GetImageData() != nullptr && imageU.GetImageData() != nullptr && imageV.GetImageData() != nullptr)
    {
        const int32_t width = int32_t(picture->d_w);
        const int32_t height = int32_t(picture->d_h);
        const int32_t chromaWidth = (width + 1) >> picture->x_chroma_shift;
        const int32_t chromaHeight = (height + 1) >> picture->y_chroma_shift;
        BlitImageAt(imageY, 0, 0, ImageReference(width, height, picture->stride[VPX_PLANE_Y], kTexFormatAlpha8, picture->planes[VPX_PLANE_Y]));
        BlitImageAt(imageU, 0, 0, ImageReference(chromaWidth, chromaHeight, picture->stride[VPX_PLANE_U], kTexFormatAlpha8, picture->planes[VPX_PLANE_U]));
        BlitImageAt(imageV, 0, 0, ImageReference(chromaWidth, chromaHeight, picture->stride[VPX_PLANE_V], kTexFormatAlpha8, picture->planes[VPX_PLANE_V]));
        if (alphaPicture != nullptr)
            BlitImageAt(imageY, m_Width, 0, ImageReference(width, height, alphaPicture->stride[VPX_PLANE_Y], kTexFormatAlpha8, alphaPicture->planes[VPX_PLANE_Y]));
    }
    FinishFrame(info);
    return true;
}

bool VP8VideoMedia::SeekToTime(double time, double lead)
{
    if (!m_Opened || m_OpenMode != kReadMode || !std::isfinite(time) || !std::isfinite(lead))
        return false;
    const int64_t target = TimeToFrame(time);
    if (target < 0 || target >= m_FrameCount)
        return false;
    const int64_t current = TimeToFrame(m_CurrentTime);
    if (target == current)
        return true;
    const int64_t timeNs = int64_t(time * kNanoseconds);
    const int64_t keyBlock = m_Demux->FindCueBlock(uint64_t(timeNs), uint64_t(m_VideoTrackNumber));
    if (keyBlock < 0)
        return false;
    const int64_t keyNs = m_Demux->GetBlocks()[size_t(keyBlock)].timeNs;
    const int64_t a = TimeToFrame(double(keyNs) / kNanoseconds + lead);
    const int64_t b = TimeToFrame(double(timeNs) / kNanoseconds);
    const bool jump = target < current || double(timeNs - keyNs) < double(timeNs) - m_CurrentTime * kNanoseconds || a >= b;
    if (jump)
    {
        m_BlockIndex = size_t(keyBlock);
        m_FrameInBlock = 0;
    }
    dynamic_array<uint8_t> flags(MemLabelIdentifier::Video);
    DisableAudio(flags);
    if (a >= b)
        m_CurrentTime = double(m_LastFrameTimeNs) / kNanoseconds;
    else
    {
        // After a jump the key frame is always decoded: the decoder needs it.
        bool decodeNext = jump;
        while (decodeNext || !(m_CurrentTime + 2.0 / m_FrameRate > time - lead))
        {
            decodeNext = false;
            if (ReadNextVideoFrame(m_FrameData, m_AlphaData) != 0)
                break;
            vpx_image_t* picture = nullptr;
            vpx_image_t* alphaPicture = nullptr;
            DecodePictures(picture, alphaPicture);
            m_CurrentTime = double(m_LastFrameTimeNs) / kNanoseconds;
        }
    }
    RestoreAudio(flags);
    return true;
}

bool VP8VideoMedia::SkipFrames(int64_t count)
{
    if (count <= 0)
        return true;
    if (!m_Opened)
        return false;
    dynamic_array<uint8_t> flags(MemLabelIdentifier::Video);
    DisableAudio(flags);
    bool result = true;
    for (int64_t i = 0; i < count; ++i)
    {
        const int32_t read = ReadNextVideoFrame(m_FrameData, m_AlphaData);
        if (read < 0)
        {
            result = false;
            break;
        }
        if (read == 0)
        {
            vpx_image_t* picture = nullptr;
            vpx_image_t* alphaPicture = nullptr;
            DecodePictures(picture, alphaPicture);
        }
        m_CurrentTime = double(m_LastFrameTimeNs) / kNanoseconds + (m_FrameRate > 0.0 ? 1.0 / m_FrameRate : 0.0);
    }
    RestoreAudio(flags);
    return result;
}

bool VP8VideoMedia::Rewind()
{
    if (!m_Opened || m_OpenMode != kReadMode || m_VideoTrackNumber < 0 || m_Demux == nullptr)
        return false;
    const dynamic_array<WebMBlock>& blocks = m_Demux->GetBlocks();
    size_t first = 0;
    while (first < blocks.size() && int64_t(blocks[first].trackNumber) != m_VideoTrackNumber)
        ++first;
    m_BlockIndex = first;
    m_FrameInBlock = 0;
    m_CurrentTime = 0.0;
    for (VP8AudioTrack* track : m_AudioTracks)
        if (track != nullptr)
            track->Restart();
    return true;
}
