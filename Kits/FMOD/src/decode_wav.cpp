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

FMOD_RESULT Refuse(WavLayout& layout, const char* problem)
{
    layout.problem = problem;
    return FMOD_ERR_FORMAT;
}

FMOD_RESULT ReadFormat(const uint8_t* p, size_t size, WavLayout& layout)
{
    if (size < 16)
        return Refuse(layout, "its format chunk is shorter than 16 bytes");
    uint16_t tag = LoadU16(p);
    const int channels = LoadU16(p + 2);
    const uint32_t rate = LoadU32(p + 4);
    const int blockAlign = LoadU16(p + 12);
    const int bits = LoadU16(p + 14);
    if (tag == kExtensible)
    {
        if (size < 40 || LoadU16(p + 16) < 22 || memcmp(p + 26, kSubformatTail, sizeof(kSubformatTail)) != 0)
            return Refuse(layout, "its extensible format names no PCM or float sub-format");
        tag = LoadU16(p + 24);
    }
    layout.format = FormatOf(tag, bits);
    if (tag != kPcm && tag != kFloat)
        return Refuse(layout, "its samples are compressed (format tag other than PCM 1 or float 3)");
    if (layout.format == FMOD_SOUND_FORMAT_NONE)
        return Refuse(layout, tag == kFloat ? "its float samples are not of 32 bits" : "its PCM samples are not of 8, 16, 24 or 32 bits");
    if (channels < 1 || channels > 8)
        return Refuse(layout, "it has no channel or more than 8");
    if (rate < 1000 || rate > 192000)
        return Refuse(layout, "its rate is outside 1000 to 192000 samples a second");
    if (blockAlign != channels * (bits / 8))
        return Refuse(layout, "its block align is not the channels times the sample size");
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

FMOD_RESULT WalkWav(ByteSource& source, const uint8_t* head, size_t headBytes, WavLayout& layout)
{
    layout = WavLayout();
    if (headBytes < 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return Refuse(layout, "it does not start with a RIFF WAVE header");
    const uint64_t size = source.Size();
    bool haveFormat = false, haveData = false;
    uint64_t at = 12;
    while (size - at >= 8)
    {
        uint8_t chunk[8];
        FMOD_RESULT result = source.ReadAll(chunk, sizeof(chunk));
        if (result != FMOD_OK)
            return result;
        const uint32_t declared = LoadU32(chunk + 4);
        const uint64_t body = at + 8;
        // A chunk that claims more than the file holds is cut at the file's end.
        const uint64_t length = std::min<uint64_t>(declared, size - body);
        const uint64_t next = body + uint64_t(declared) + (declared & 1u); // chunks are padded to even sizes
        uint64_t used = 0;
        if (!haveFormat && memcmp(chunk, "fmt ", 4) == 0)
        {
            uint8_t format[64];
            used = std::min<uint64_t>(length, sizeof(format));
            result = source.ReadAll(format, size_t(used));
            if (result == FMOD_OK)
                result = ReadFormat(format, size_t(length), layout);
            if (result != FMOD_OK)
                return result;
            haveFormat = true;
        }
        else if (!haveData && memcmp(chunk, "data", 4) == 0)
        {
            layout.dataOffset = body;
            layout.dataBytes = length;
            haveData = true;
            if (haveFormat)
                break; // the samples follow: a stream reads on from here
        }
        else if (!layout.hasClock && memcmp(chunk, "dspc", 4) == 0 && length >= 8)
        {
            uint8_t clock[8];
            used = sizeof(clock);
            result = source.ReadAll(clock, sizeof(clock));
            if (result != FMOD_OK)
                return result;
            layout.clock = LoadU64(clock);
            layout.hasClock = true;
        }
        if (next > size)
            break;
        result = source.Skip(next - body - used);
        if (result != FMOD_OK)
            return result;
        at = next;
    }
    if (!haveFormat)
        return Refuse(layout, "it has no format chunk");
    if (!haveData)
        return Refuse(layout, "it has no data chunk");
    layout.frames = layout.dataBytes / uint64_t(layout.channels * BytesPerSample(layout.format));
    return layout.frames > 0 ? FMOD_OK : Refuse(layout, "its data chunk holds no whole frame");
}

FMOD_RESULT ParseWav(const uint8_t* bytes, size_t size, WavLayout& layout)
{
    layout = WavLayout();
    if (bytes == nullptr || size < 12)
        return Refuse(layout, "it does not start with a RIFF WAVE header");
    MemorySource source(bytes, size);
    source.Seek(12);
    const FMOD_RESULT result = WalkWav(source, bytes, 12, layout);
    if (result == FMOD_OK)
        layout.data = bytes + layout.dataOffset;
    return result;
}

void DecodeSamples(const uint8_t* source, FMOD_SOUND_FORMAT format, size_t samples, float* target)
{
    // One loop per format: the format is chosen once, not per sample.
    auto each = [&](auto convert) {
        for (size_t i = 0; i < samples; ++i)
            target[i] = convert(i);
    };
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: each([&](size_t i) { return (float(source[i]) - 128.0f) / 128.0f; }); break;
    case FMOD_SOUND_FORMAT_PCM16: each([&](size_t i) { return float(int16_t(LoadU16(source + 2 * i))) / 32768.0f; }); break;
    case FMOD_SOUND_FORMAT_PCM24:
        each([&](size_t i) {
            const uint8_t* p = source + 3 * i;
            return float(int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8) / 8388608.0f;
        });
        break;
    case FMOD_SOUND_FORMAT_PCM32: each([&](size_t i) { return float(double(int32_t(LoadU32(source + 4 * i))) / 2147483648.0); }); break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        each([&](size_t i) {
            const uint32_t bits = LoadU32(source + 4 * i);
            float value;
            memcpy(&value, &bits, sizeof(value));
            return std::isfinite(value) ? value : 0.0f; // a damaged sample must not poison the mix
        });
        break;
    case FMOD_SOUND_FORMAT_NONE: std::fill(target, target + samples, 0.0f); break;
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
        case FMOD_SOUND_FORMAT_PCM16: StoreU16(p, uint16_t(int16_t(lround(clamped * 32767.0)))); break;
        case FMOD_SOUND_FORMAT_PCM24:
        {
            const uint32_t sample = uint32_t(int32_t(lround(clamped * 8388607.0)));
            p[0] = uint8_t(sample);
            p[1] = uint8_t(sample >> 8);
            p[2] = uint8_t(sample >> 16);
            break;
        }
        case FMOD_SOUND_FORMAT_PCM32: StoreU32(p, uint32_t(int32_t(llround(clamped * 2147483647.0)))); break;
        case FMOD_SOUND_FORMAT_PCMFLOAT:
        {
            uint32_t bits;
            memcpy(&bits, &value, sizeof(bits));
            StoreU32(p, bits);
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
    StoreU32(p, 4 + 24 + (firstClock != nullptr ? 16 : 0) + 8 + data + (data & 1u));
    PutTag(p, "WAVE");
    PutTag(p, "fmt ");
    StoreU32(p, 16);
    StoreU16(p, format == FMOD_SOUND_FORMAT_PCMFLOAT ? kFloat : kPcm);
    StoreU16(p, uint16_t(channels));
    StoreU32(p, uint32_t(rate));
    StoreU32(p, uint32_t(rate * channels * bytes));
    StoreU16(p, uint16_t(channels * bytes));
    StoreU16(p, uint16_t(bytes * 8));
    if (firstClock != nullptr)
    {
        PutTag(p, "dspc");
        StoreU32(p, 8);
        StoreU32(p, uint32_t(*firstClock));
        StoreU32(p, uint32_t(*firstClock >> 32));
    }
    PutTag(p, "data");
    StoreU32(p, data);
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
    {
        wav.problem = "it cannot be opened";
        return wav;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t read;
    while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    fclose(file);
    WavLayout layout;
    wav.result = ParseWav(bytes.data(), bytes.size(), layout);
    if (wav.result != FMOD_OK)
    {
        wav.problem = layout.problem != nullptr ? layout.problem : "it cannot be read";
        return wav;
    }
    wav.format = layout.format;
    wav.channels = layout.channels;
    wav.rate = layout.rate;
    wav.hasClock = layout.hasClock;
    wav.firstClock = layout.clock;
    wav.samples.resize(size_t(layout.frames) * size_t(layout.channels));
    DecodeSamples(layout.data, layout.format, wav.samples.size(), wav.samples.data());
    return wav;
}

namespace
{
// PCM samples in a byte range of the source: WAV data chunks and raw sounds.
class PcmDecoder final : public Decoder
{
public:
    PcmDecoder(ByteSource* source, uint64_t dataStart, uint64_t dataBytes, FMOD_SOUND_FORMAT sampleFormat, int channels, FMOD_MEMORY_TYPE bufferType)
        : m_Source(source)
        , m_DataStart(dataStart)
        , m_SampleFormat(sampleFormat)
        , m_FrameBytes(channels * BytesPerSample(sampleFormat))
        , m_BufferType(bufferType)
    {
        m_Total = int64_t(std::min<uint64_t>(dataBytes / uint64_t(m_FrameBytes), uint64_t(kMaxFrames)));
        // Never more than the data itself: a sound of a few bytes gets a buffer of a few bytes.
        const uint64_t wanted = std::min<uint64_t>(65536 / m_FrameBytes, uint64_t(m_Total));
        m_BufferBytes = size_t(std::max<uint64_t>(wanted, 1)) * size_t(m_FrameBytes);
        m_Buffer = static_cast<uint8_t*>(Allocate(m_BufferBytes, bufferType));
    }
    ~PcmDecoder() override
    {
        Free(m_Buffer, m_BufferType);
        Delete(m_Source);
    }
    bool Ready() const { return m_Buffer != nullptr; }
    int64_t Total() const { return m_Total; }

    FMOD_RESULT Read(float* out, int64_t frames, int64_t& got) override
    {
        got = 0;
        const int channels = format.channels;
        while (got < frames && m_Position < m_Total)
        {
            const int64_t n = std::min<int64_t>({frames - got, m_Total - m_Position, int64_t(m_BufferBytes / size_t(m_FrameBytes))});
            size_t read = 0;
            const FMOD_RESULT result = m_Source->Read(m_Buffer + m_Carry, size_t(n) * size_t(m_FrameBytes) - m_Carry, read);
            const size_t have = m_Carry + read;
            const size_t whole = have / size_t(m_FrameBytes);
            DecodeSamples(m_Buffer, m_SampleFormat, whole * size_t(channels), out + got * channels);
            m_Carry = have - whole * size_t(m_FrameBytes); // a download may stop inside a frame
            memmove(m_Buffer, m_Buffer + whole * size_t(m_FrameBytes), m_Carry);
            got += int64_t(whole);
            m_Position += int64_t(whole);
            if (result == FMOD_ERR_FILE_EOF)
            {
                m_Total = m_Position; // the file ended before its data did
                return FMOD_OK;
            }
            if (result != FMOD_OK)
                return result;
        }
        return FMOD_OK;
    }

    FMOD_RESULT Seek(int64_t frame) override
    {
        if (frame < 0 || frame > m_Total)
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT result = m_Source->Seek(m_DataStart + uint64_t(frame) * uint64_t(m_FrameBytes));
        if (result != FMOD_OK)
            return result;
        m_Position = frame;
        m_Carry = 0;
        return FMOD_OK;
    }

private:
    ByteSource* m_Source;
    uint64_t m_DataStart;
    FMOD_SOUND_FORMAT m_SampleFormat;
    int m_FrameBytes;
    FMOD_MEMORY_TYPE m_BufferType;
    int64_t m_Total = 0;
    int64_t m_Position = 0;
    uint8_t* m_Buffer = nullptr;
    size_t m_BufferBytes = 0;
    size_t m_Carry = 0;
};

FMOD_RESULT NewPcmDecoder(ByteSource* source, uint64_t dataStart, uint64_t dataBytes, FMOD_SOUND_FORMAT sampleFormat, int channels, FMOD_MEMORY_TYPE bufferType, Decoder*& decoder)
{
    decoder = nullptr;
    PcmDecoder* made = New<PcmDecoder>(source, dataStart, dataBytes, sampleFormat, channels, bufferType);
    if (made == nullptr)
    {
        Delete(source);
        return FMOD_ERR_MEMORY;
    }
    if (!made->Ready() || made->Total() == 0)
    {
        const bool empty = made->Total() == 0;
        Delete(made);
        return empty ? FMOD_ERR_FORMAT : FMOD_ERR_MEMORY;
    }
    made->format.format = sampleFormat;
    made->format.channels = channels;
    made->format.bits = BytesPerSample(sampleFormat) * 8;
    made->format.frames = made->Total();
    made->format.rawBytes = dataBytes;
    decoder = made;
    return FMOD_OK;
}
}

FMOD_RESULT OpenWavDecoder(ByteSource* source, const uint8_t* head, size_t headBytes, FMOD_MEMORY_TYPE bufferType, Decoder*& decoder)
{
    decoder = nullptr;
    WavLayout layout;
    const FMOD_RESULT result = WalkWav(*source, head, headBytes, layout);
    if (result != FMOD_OK)
    {
        Delete(source);
        return result;
    }
    const FMOD_RESULT made = NewPcmDecoder(source, layout.dataOffset, layout.dataBytes, layout.format, layout.channels, bufferType, decoder);
    if (made == FMOD_OK)
    {
        decoder->format.type = FMOD_SOUND_TYPE_WAV;
        decoder->format.rate = layout.rate;
    }
    return made;
}

FMOD_RESULT OpenRawDecoder(ByteSource* source, FMOD_SOUND_FORMAT format, int channels, int rate, FMOD_MEMORY_TYPE bufferType, Decoder*& decoder)
{
    const FMOD_RESULT made = NewPcmDecoder(source, 0, source->Size(), format, channels, bufferType, decoder);
    if (made == FMOD_OK)
    {
        decoder->format.type = FMOD_SOUND_TYPE_RAW;
        decoder->format.rate = rate;
    }
    return made;
}
}
