// libvorbisenc: analysis in blocks of 1024 frames, packets into pages of one logical stream.
#include <vorbis/vorbisenc.h>
#include <algorithm>
#include "Kits/FMOD/tools/WavSignal.h"

namespace kits::fmod::tools
{
namespace
{
void Append(std::vector<uint8_t>& bytes, const ogg_page& page)
{
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

// Moves every finished packet into pages.
void Drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::vector<uint8_t>& bytes)
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
        {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                Append(bytes, page);
        }
    }
}
}

std::vector<uint8_t> EncodeOgg(const float* samples, int channels, int rate, size_t frames, float quality, int serial)
{
    std::vector<uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    if (channels < 1 || channels > 8 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "kit_oggenc");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(bytes, page); // the audio starts on a page of its own
    for (size_t at = 0; at < frames; at += 1024)
    {
        const int n = int(std::min<size_t>(1024, frames - at));
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int f = 0; f < n; ++f)
        {
            for (int c = 0; c < channels; ++c)
                buffer[c][f] = samples[(at + size_t(f)) * size_t(channels) + size_t(c)];
        }
        vorbis_analysis_wrote(&dsp, n);
        Drain(dsp, block, stream, bytes);
    }
    vorbis_analysis_wrote(&dsp, 0);
    Drain(dsp, block, stream, bytes);
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(bytes, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}
}
