#include "Modules/Video/Tests/WebMTestWriter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace
{
typedef std::vector<uint8_t> Bytes;

void PutId(Bytes& out, uint32_t id)
{
    int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(id >> (8 * i)));
}

// Sizes always take 8 bytes: 0x01 and seven bytes.
void PutSize(Bytes& out, uint64_t size)
{
    out.push_back(0x01);
    for (int i = 6; i >= 0; --i)
        out.push_back(uint8_t(size >> (8 * i)));
}

void PutElement(Bytes& out, uint32_t id, const Bytes& body)
{
    PutId(out, id);
    PutSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

void PutUInt(Bytes& out, uint32_t id, uint64_t value)
{
    Bytes body;
    for (int i = 7; i >= 0; --i)
        body.push_back(uint8_t(value >> (8 * i)));
    PutElement(out, id, body);
}

void PutFloat(Bytes& out, uint32_t id, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutUInt(out, id, bits);
}

void PutString(Bytes& out, uint32_t id, const std::string& text)
{
    PutElement(out, id, Bytes(text.begin(), text.end()));
}

Bytes BlockBody(uint64_t track, int16_t timecode, uint8_t flags, const Bytes& frame)
{
    Bytes body;
    body.push_back(uint8_t(0x80 | track));
    body.push_back(uint8_t(uint16_t(timecode) >> 8));
    body.push_back(uint8_t(timecode));
    body.push_back(flags);
    body.insert(body.end(), frame.begin(), frame.end());
    return body;
}

struct Encoder
{
    vpx_codec_ctx_t codec{};
    vpx_image_t image{};

    Encoder(int width, int height, int keyInterval, unsigned kilobits)
    {
        vpx_codec_enc_cfg_t config;
        vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
        config.g_w = unsigned(width);
        config.g_h = unsigned(height);
        config.g_timebase.num = 1;
        config.g_timebase.den = 1000;
        config.g_threads = 1;
        config.g_lag_in_frames = 0;
        config.rc_target_bitrate = kilobits;
        config.kf_max_dist = unsigned(keyInterval);
        vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &config, 0);
        vpx_img_alloc(&image, VPX_IMG_FMT_I420, unsigned(width), unsigned(height), 1);
    }
    ~Encoder()
    {
        vpx_img_free(&image);
        vpx_codec_destroy(&codec);
    }

    Bytes Encode(int64_t pts, int64_t duration, bool key)
    {
        vpx_codec_encode(&codec, &image, pts, (unsigned long)duration, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME);
        Bytes packet;
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* out = vpx_codec_get_cx_data(&codec, &iterator))
            if (out->kind == VPX_CODEC_CX_FRAME_PKT)
                packet.insert(packet.end(), static_cast<const uint8_t*>(out->data.frame.buf), static_cast<const uint8_t*>(out->data.frame.buf) + out->data.frame.sz);
        return packet;
    }
};

struct AudioPacket
{
    int64_t timeMs;
    Bytes data;
};

// Mono Vorbis of the given samples at their rate, or at 8000 Hz of a sine as long as the clip;
// the codec private data in Xiph lacing.
void EncodeVorbis(double seconds, const std::vector<float>& given, int rate, Bytes& codecPrivate, std::vector<AudioPacket>& packets, int64_t& samples)
{
    if (given.empty())
        rate = 8000;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, rate, given.empty() ? 0.3f : 0.5f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    codecPrivate.push_back(2);
    for (int i = 0; i < 2; ++i)
    {
        long size = headers[i].bytes;
        while (size >= 255)
            codecPrivate.push_back(255), size -= 255;
        codecPrivate.push_back(uint8_t(size));
    }
    for (int i = 0; i < 3; ++i)
        codecPrivate.insert(codecPrivate.end(), headers[i].packet, headers[i].packet + headers[i].bytes);

    samples = given.empty() ? int64_t(seconds * 8000.0) : int64_t(given.size());
    int64_t fed = 0;
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                const int64_t granule = packet.granulepos < 0 ? 0 : packet.granulepos;
                packets.push_back(AudioPacket{granule * 1000 / rate, Bytes(packet.packet, packet.packet + packet.bytes)});
            }
        }
    };
    while (fed < samples)
    {
        const int chunk = int(std::min<int64_t>(1024, samples - fed));
        float** buffer = vorbis_analysis_buffer(&dsp, chunk);
        for (int i = 0; i < chunk; ++i)
            buffer[0][i] = given.empty() ? 0.5f * float(std::sin(double(fed + i) * 0.05)) : given[size_t(fed + i)];
        vorbis_analysis_wrote(&dsp, chunk);
        fed += chunk;
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}
}

uint8_t WebMTestLuma(int frame, int x, int y)
{
    return uint8_t(16 + ((x * 3 + y * 2 + frame * 4) % 200));
}

uint8_t WebMTestAlpha(int frame, int x, int y)
{
    return uint8_t(((x * 8) + frame * 2 + y) % 256);
}

WebMTestOutput WriteWebMTestClip(const WebMTestClip& clip)
{
    WebMTestOutput output;
    const bool vorbis = clip.audioCodec == "A_VORBIS";
    const bool rated = clip.frameRate > 0.0;
    const auto frameTimeMs = [&](int64_t f) { return rated ? int64_t(std::llround(double(f) * 1000.0 / clip.frameRate)) : f * clip.frameMs; };
    const double durationMs = clip.durationMs >= 0.0 ? clip.durationMs : rated ? double(clip.frames) * 1000.0 / clip.frameRate : double(clip.frames * clip.frameMs);

    Bytes audioPrivate;
    std::vector<AudioPacket> audio;
    if (vorbis)
        EncodeVorbis(durationMs / 1000.0, clip.audioSamples, clip.audioRate, audioPrivate, audio, output.audioSamples);
    else if (!clip.audioCodec.empty())
    {
        audioPrivate = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0};
        for (int i = 0; i < clip.frames; ++i)
            audio.push_back(AudioPacket{frameTimeMs(i), Bytes{0xFC, 0xFF, 0xFE}});
    }

    Encoder video(clip.width, clip.height, clip.keyInterval, clip.videoKilobits);
    Encoder alpha(clip.width, clip.height, clip.keyInterval, clip.videoKilobits);
    for (int f = 0; f < clip.frames; ++f)
    {
        if (clip.pictures)
        {
            uint8_t* const planes[3] = {video.image.planes[0], video.image.planes[1], video.image.planes[2]};
            const int strides[3] = {video.image.stride[0], video.image.stride[1], video.image.stride[2]};
            clip.pictures(f, planes, strides);
            output.packets.push_back(video.Encode(int64_t(f) * 40, 40, f % clip.keyInterval == 0));
            continue;
        }
        const std::array<uint8_t, 3>* flat = clip.flatColours.empty() ? nullptr : &clip.flatColours[size_t(f) % clip.flatColours.size()];
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x)
            {
                video.image.planes[0][y * video.image.stride[0] + x] = flat != nullptr ? (*flat)[0] : WebMTestLuma(f, x, y);
                alpha.image.planes[0][y * alpha.image.stride[0] + x] = WebMTestAlpha(f, x, y);
            }
        for (int y = 0; y < (clip.height + 1) / 2; ++y)
            for (int x = 0; x < (clip.width + 1) / 2; ++x)
            {
                video.image.planes[1][y * video.image.stride[1] + x] = flat != nullptr ? (*flat)[1] : uint8_t(64 + (f * 3 + x) % 128);
                video.image.planes[2][y * video.image.stride[2] + x] = flat != nullptr ? (*flat)[2] : uint8_t(64 + (f * 5 + y) % 128);
                alpha.image.planes[1][y * alpha.image.stride[1] + x] = 128;
                alpha.image.planes[2][y * alpha.image.stride[2] + x] = 128;
            }
        const bool key = f % clip.keyInterval == 0;
        // The encoder's own clock runs at 25 fps whatever times the clip stores.
        output.packets.push_back(video.Encode(int64_t(f) * 40, 40, key));
        if (clip.alpha)
            output.alphaPackets.push_back(alpha.Encode(int64_t(f) * 40, 40, key));
    }

    Bytes header;
    PutUInt(header, 0x4286, 1);
    PutUInt(header, 0x42F7, 1);
    PutUInt(header, 0x42F2, 4);
    PutUInt(header, 0x42F3, 8);
    PutString(header, 0x4282, "webm");
    PutUInt(header, 0x4287, 4);
    PutUInt(header, 0x4285, 2);

    Bytes segment;
    Bytes info;
    PutUInt(info, 0x2AD7B1, 1000000);
    PutFloat(info, 0x4489, durationMs);
    PutString(info, 0x4D80, "kestu-test");
    PutString(info, 0x5741, "kestu-test");
    PutElement(segment, 0x1549A966, info);

    const uint64_t videoNumber = 1, audioNumber = 2;
    Bytes tracks;
    if (clip.videoTrack)
    {
        Bytes entry;
        PutUInt(entry, 0xD7, videoNumber);
        PutUInt(entry, 0x73C5, 1);
        PutUInt(entry, 0x83, 1);
        PutString(entry, 0x86, clip.videoCodec);
        if (clip.defaultDuration)
            PutUInt(entry, 0x23E383, rated ? uint64_t(std::llround(1e9 / clip.frameRate)) : uint64_t(clip.frameMs) * 1000000);
        Bytes picture;
        PutUInt(picture, 0xB0, uint64_t(clip.declaredWidth >= 0 ? clip.declaredWidth : clip.width));
        PutUInt(picture, 0xBA, uint64_t(clip.declaredHeight >= 0 ? clip.declaredHeight : clip.height));
        if (clip.displayWidth != 0)
            PutUInt(picture, 0x54B0, clip.displayWidth), PutUInt(picture, 0x54BA, clip.displayHeight);
        if (clip.alpha)
            PutUInt(picture, 0x53C0, 1);
        PutElement(entry, 0xE0, picture);
        PutElement(tracks, 0xAE, entry);
    }
    if (!clip.audioCodec.empty())
    {
        Bytes entry;
        PutUInt(entry, 0xD7, audioNumber);
        PutUInt(entry, 0x73C5, 2);
        PutUInt(entry, 0x83, 2);
        PutString(entry, 0x86, clip.audioCodec);
        if (!clip.language.empty())
            PutString(entry, 0x22B59C, clip.language);
        PutElement(entry, 0x63A2, audioPrivate);
        Bytes sound;
        PutFloat(sound, 0xB5, vorbis && !clip.audioSamples.empty() ? double(clip.audioRate) : 8000.0);
        PutUInt(sound, 0x9F, 1);
        PutElement(entry, 0xE1, sound);
        PutElement(tracks, 0xAE, entry);
    }
    PutElement(segment, 0x1654AE6B, tracks);

    // One cluster per key frame: its video frames and the audio packets of its time span.
    Bytes cues;
    size_t nextAudio = 0;
    for (int first = 0; first < clip.frames; first += clip.keyInterval)
    {
        const int last = std::min(clip.frames, first + clip.keyInterval);
        const int64_t clusterMs = frameTimeMs(first);
        const int64_t endMs = last == clip.frames ? INT64_MAX : frameTimeMs(last);
        Bytes cluster;
        PutUInt(cluster, 0xE7, uint64_t(clusterMs));
        for (int f = first; f < last; ++f)
        {
            const int64_t frameMs = frameTimeMs(f);
            const uint8_t keyFlag = f == first ? 0x80 : 0x00;
            if (clip.videoTrack)
            {
                if (clip.alpha)
                {
                    Bytes group;
                    PutElement(group, 0xA1, BlockBody(videoNumber, int16_t(frameMs - clusterMs), 0, output.packets[size_t(f)]));
                    Bytes more;
                    PutUInt(more, 0xEE, 1);
                    PutElement(more, 0xA5, output.alphaPackets[size_t(f)]);
                    Bytes additions;
                    PutElement(additions, 0xA6, more);
                    PutElement(group, 0x75A1, additions);
                    PutElement(cluster, 0xA0, group);
                }
                else
                    PutElement(cluster, 0xA3, BlockBody(videoNumber, int16_t(frameMs - clusterMs), keyFlag, output.packets[size_t(f)]));
            }
            const int64_t nextMs = f + 1 < last ? frameTimeMs(f + 1) : endMs;
            while (nextAudio < audio.size() && audio[nextAudio].timeMs < nextMs)
            {
                const int64_t relative = std::max<int64_t>(0, audio[nextAudio].timeMs - clusterMs);
                PutElement(cluster, 0xA3, BlockBody(audioNumber, int16_t(std::min<int64_t>(relative, 32767)), 0x80, audio[nextAudio].data));
                ++nextAudio;
            }
        }
        Bytes point;
        PutUInt(point, 0xB3, uint64_t(clusterMs));
        Bytes positions;
        PutUInt(positions, 0xF7, videoNumber);
        PutUInt(positions, 0xF1, segment.size());
        PutUInt(positions, 0x5378, 1);
        PutElement(point, 0xB7, positions);
        PutElement(cues, 0xBB, point);
        PutElement(segment, 0x1F43B675, cluster);
    }
    if (clip.videoTrack)
        PutElement(segment, 0x1C53BB6B, cues);

    output.audioPrivate = audioPrivate;
    PutElement(output.bytes, 0x1A45DFA3, header);
    PutElement(output.bytes, 0x18538067, segment);
    return output;
}

bool BreakWebMTestBlock(WebMTestOutput& output, int frame)
{
    if (frame < 0 || size_t(frame) >= output.packets.size())
        return false;
    // The packets lie in frame order, each behind its block's 4 header bytes.
    std::vector<uint8_t>& bytes = output.bytes;
    size_t from = 0, found = 0;
    for (int f = 0; f <= frame; ++f)
    {
        const std::vector<uint8_t>& packet = output.packets[size_t(f)];
        const auto at = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), packet.begin(), packet.end());
        if (at == bytes.end())
            return false;
        found = size_t(at - bytes.begin());
        from = found + packet.size();
    }
    if (found < 4)
        return false;
    std::fill(bytes.begin() + std::ptrdiff_t(found - 4), bytes.begin() + std::ptrdiff_t(found), uint8_t(0));
    return true;
}
