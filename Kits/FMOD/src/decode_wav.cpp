// RIFF/WAVE: the reader of the sounds the kit opens (every size checked against the bytes there),
// and the writer of the WAV outputs and the test tools.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(uint8_t*& p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p += 2;
}
void Put32(uint8_t*& p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
    p += 4;
}
void PutTag(uint8_t*& p, const char* tag)
{
    memcpy(p, tag, 4);
    p += 4;
}

// The sub-format identifier of WAVE_FORMAT_EXTENSIBLE after its two-byte format tag.
const uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

FMOD_SOUND_FORMAT FormatOf(uint16_t tag, int bits)
{
    if (tag == kFloat)
        return bits == 32 ? FMOD_SOUND_FORMAT_PCMFLOAT : FMOD_SOUND_FORMAT_NONE;
    if (tag != kPcm)
        return FMOD_SOUND_FORMAT_NONE;
    switch (bits)
    {
    case 8: return FMOD_SOUND_FORMAT_PCM8;
    case 16: return FMOD_SOUND_FORMAT_PCM16;
    case 24: return FMOD_SOUND_FORMAT_PCM24;
    case 32: return FMOD_SOUND_FORMAT_PCM32;
    default: return FMOD_SOUND_FORMAT_NONE;
    }
}

FMOD_RESULT ReadFormat(const uint8_t* p, size_t size, WavLayout& layout)
{
    if (size < 16)
        return FMOD_ERR_FORMAT;
    uint16_t tag = U16(p);
    const int channels = U16(p + 2);
    const uint32_t rate = U32(p + 4);
    const int blockAlign = U16(p + 12);
    const int bits = U16(p + 14);
    if (tag == kExtensible)
    {
        if (size < 40 || U16(p + 16) < 22 || memcmp(p + 26, kSubformatTail, sizeof(kSubformatTail)) != 0)
            return FMOD_ERR_FORMAT;
        tag = U16(p + 24);
    }
    layout.format = FormatOf(tag, bits);
    if (layout.format == FMOD_SOUND_FORMAT_NONE || channels < 1 || channels > 8 || rate < 1000 || rate > 192000 || blockAlign != channels * (bits / 8))
        return FMOD_ERR_FORMAT;
    layout.channels = channels;
    layout.rate = int(rate);
    layout.bits = bits;
    return FMOD_OK;
}
}

int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCM32:
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    case FMOD_SOUND_FORMAT_NONE: break;
    }
    return 0;
}

FMOD_RESULT ParseWav(const uint8_t* bytes, size_t size, WavLayout& layout)
{
    layout = WavLayout();
    if (bytes == nullptr || size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    bool haveFormat = false, haveData = false;
    uint64_t at = 12;
    while (size - at >= 8)
    {
        const uint8_t* chunk = bytes + at;
        const uint32_t declared = U32(chunk + 4);
        const uint64_t body = at + 8;
        // A chunk that claims more than the file holds is cut at the file's end.
        const size_t length = size_t(std::min<uint64_t>(declared, size - body));
        if (!haveFormat && memcmp(chunk, "fmt ", 4) == 0)
        {
            const FMOD_RESULT result = ReadFormat(bytes + body, length, layout);
            if (result != FMOD_OK)
                return result;
            haveFormat = true;
        }
        else if (!haveData && memcmp(chunk, "data", 4) == 0)
        {
            layout.data = bytes + body;
            layout.dataBytes = length;
            haveData = true;
        }
        else if (!layout.hasClock && memcmp(chunk, "dspc", 4) == 0 && length >= 8)
        {
            layout.clock = uint64_t(U32(bytes + body)) | (uint64_t(U32(bytes + body + 4)) << 32);
            layout.hasClock = true;
        }
        at = body + uint64_t(declared) + (declared & 1u); // chunks are padded to even sizes
        if (at > size)
            break;
    }
    if (!haveFormat || !haveData)
        return FMOD_ERR_FORMAT;
    layout.frames = layout.dataBytes / uint64_t(layout.channels * BytesPerSample(layout.format));
    return layout.frames > 0 ? FMOD_OK : FMOD_ERR_FORMAT;
}

void DecodeSamples(const uint8_t* source, FMOD_SOUND_FORMAT format, size_t samples, float* target)
{
    for (size_t i = 0; i < samples; ++i)
    {
        float value = 0.0f;
        switch (format)
        {
        case FMOD_SOUND_FORMAT_PCM8: value = (float(source[i]) - 128.0f) / 128.0f; break;
        case FMOD_SOUND_FORMAT_PCM16: value = float(int16_t(U16(source + 2 * i))) / 32768.0f; break;
        case FMOD_SOUND_FORMAT_PCM24:
        {
            const uint8_t* p = source + 3 * i;
            const int32_t sample = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
            value = float(sample) / 8388608.0f;
            break;
        }
        case FMOD_SOUND_FORMAT_PCM32: value = float(double(int32_t(U32(source + 4 * i))) / 2147483648.0); break;
        case FMOD_SOUND_FORMAT_PCMFLOAT:
        {
            const uint32_t bits = U32(source + 4 * i);
            memcpy(&value, &bits, sizeof(value));
            if (!std::isfinite(value))
                value = 0.0f; // a damaged sample must not poison the mix
            break;
        }
        case FMOD_SOUND_FORMAT_NONE: break;
        }
        target[i] = value;
    }
}

void EncodeSamples(const float* source, FMOD_SOUND_FORMAT format, size_t samples, uint8_t* target)
{
    for (size_t i = 0; i < samples; ++i)
    {
        const float value = source[i];
        const double clamped = std::isfinite(value) ? std::fmax(-1.0, std::fmin(1.0, double(value))) : 0.0;
        uint8_t* p = target + size_t(BytesPerSample(format)) * i;
        switch (format)
        {
        case FMOD_SOUND_FORMAT_PCM8: *p = uint8_t(lround(clamped * 127.0) + 128); break;
        case FMOD_SOUND_FORMAT_PCM16: Put16(p, uint16_t(int16_t(lround(clamped * 32767.0)))); break;
        case FMOD_SOUND_FORMAT_PCM24:
        {
            const uint32_t sample = uint32_t(int32_t(lround(clamped * 8388607.0)));
            p[0] = uint8_t(sample);
            p[1] = uint8_t(sample >> 8);
            p[2] = uint8_t(sample >> 16);
            break;
        }
        case FMOD_SOUND_FORMAT_PCM32: Put32(p, uint32_t(int32_t(llround(clamped * 2147483647.0)))); break;
        case FMOD_SOUND_FORMAT_PCMFLOAT:
        {
            uint32_t bits;
            memcpy(&bits, &value, sizeof(bits));
            Put32(p, bits);
            break;
        }
        case FMOD_SOUND_FORMAT_NONE: break;
        }
    }
}

size_t WavHeader(uint8_t* header, FMOD_SOUND_FORMAT format, int channels, int rate, uint64_t dataBytes, const uint64_t* firstClock)
{
    const int bytes = BytesPerSample(format);
    const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 64));
    uint8_t* p = header;
    PutTag(p, "RIFF");
    Put32(p, 4 + 24 + (firstClock != nullptr ? 16 : 0) + 8 + data + (data & 1u));
    PutTag(p, "WAVE");
    PutTag(p, "fmt ");
    Put32(p, 16);
    Put16(p, format == FMOD_SOUND_FORMAT_PCMFLOAT ? kFloat : kPcm);
    Put16(p, uint16_t(channels));
    Put32(p, uint32_t(rate));
    Put32(p, uint32_t(rate * channels * bytes));
    Put16(p, uint16_t(channels * bytes));
    Put16(p, uint16_t(bytes * 8));
    if (firstClock != nullptr)
    {
        PutTag(p, "dspc");
        Put32(p, 8);
        Put32(p, uint32_t(*firstClock));
        Put32(p, uint32_t(*firstClock >> 32));
    }
    PutTag(p, "data");
    Put32(p, data);
    return size_t(p - header);
}

std::vector<uint8_t> EncodeWav(FMOD_SOUND_FORMAT format, int channels, int rate, const float* samples, size_t frames)
{
    const size_t dataBytes = frames * size_t(channels) * size_t(BytesPerSample(format));
    uint8_t header[64];
    const size_t headerBytes = WavHeader(header, format, channels, rate, dataBytes, nullptr);
    std::vector<uint8_t> bytes(headerBytes + dataBytes + (dataBytes & 1u), 0);
    memcpy(bytes.data(), header, headerBytes);
    EncodeSamples(samples, format, frames * size_t(channels), bytes.data() + headerBytes);
    return bytes;
}

FMOD_RESULT WriteWav(const char* path, FMOD_SOUND_FORMAT format, int channels, int rate, const float* samples, size_t frames)
{
    if (path == nullptr || BytesPerSample(format) == 0 || channels < 1 || channels > 8 || rate <= 0 || (samples == nullptr && frames > 0))
        return FMOD_ERR_INVALID_PARAM;
    const std::vector<uint8_t> bytes = EncodeWav(format, channels, rate, samples, frames);
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

WavData ReadWav(const char* path)
{
    WavData wav;
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return wav;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t read;
    while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    fclose(file);
    WavLayout layout;
    wav.result = ParseWav(bytes.data(), bytes.size(), layout);
    if (wav.result != FMOD_OK)
        return wav;
    wav.format = layout.format;
    wav.channels = layout.channels;
    wav.rate = layout.rate;
    wav.hasClock = layout.hasClock;
    wav.firstClock = layout.clock;
    wav.samples.resize(size_t(layout.frames) * size_t(layout.channels));
    DecodeSamples(layout.data, layout.format, wav.samples.size(), wav.samples.data());
    return wav;
}
}
