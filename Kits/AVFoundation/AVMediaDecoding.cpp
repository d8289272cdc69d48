#include "Kits/AVFoundation/AVMediaDecoding.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kits::avfoundation
{
namespace
{
constexpr size_t kY4MMaxHeaderLine = 4096;
constexpr int32_t kY4MMaxSide = 16384;

// A positive decimal below 2^31; false for anything else.
bool Y4MParsePositive(const std::string& text, int32_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    int64_t result = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result < 1 || result > INT32_MAX)
        return false;
    value = int32_t(result);
    return true;
}

uint8_t Y4MClampRound(double value)
{
    const double rounded = std::nearbyint(value);
    return uint8_t(rounded < 0.0 ? 0.0 : (rounded > 255.0 ? 255.0 : rounded));
}

uint16_t WavLoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t WavLoadU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
}

bool IsY4M(const uint8_t* bytes, size_t size)
{
    return bytes != nullptr && size >= 10 && memcmp(bytes, "YUV4MPEG2 ", 10) == 0;
}

bool ParseY4M(std::shared_ptr<const std::vector<uint8_t>> bytes, Y4MMovie& movie, std::string& error)
{
    movie = Y4MMovie();
    if (!bytes || !IsY4M(bytes->data(), bytes->size()))
    {
        error = "not a YUV4MPEG2 stream";
        return false;
    }
    const std::vector<uint8_t>& data = *bytes;
    const size_t headerEnd = size_t(std::find(data.begin(), data.begin() + std::min(data.size(), kY4MMaxHeaderLine), uint8_t('\n')) - data.begin());
    if (headerEnd >= data.size() || headerEnd >= kY4MMaxHeaderLine)
    {
        error = "the stream header has no end";
        return false;
    }
    int32_t width = 0, height = 0, numerator = 0, denominator = 0;
    std::string chroma = "420jpeg";
    size_t i = 10;
    while (i < headerEnd)
    {
        const size_t end = std::min(headerEnd, size_t(std::find(data.begin() + i, data.begin() + headerEnd, uint8_t(' ')) - data.begin()));
        const std::string token(reinterpret_cast<const char*>(data.data() + i), end - i);
        i = end + 1;
        if (token.empty())
            continue;
        const std::string value = token.substr(1);
        switch (token[0])
        {
        case 'W':
            if (!Y4MParsePositive(value, width))
                width = 0;
            break;
        case 'H':
            if (!Y4MParsePositive(value, height))
                height = 0;
            break;
        case 'F':
        {
            const size_t colon = value.find(':');
            if (colon == std::string::npos || !Y4MParsePositive(value.substr(0, colon), numerator) || !Y4MParsePositive(value.substr(colon + 1), denominator))
                numerator = denominator = 0;
            break;
        }
        case 'C': chroma = value; break;
        default: break; // I (interlacing), A (pixel aspect), X (extensions)
        }
    }
    if (width < 1 || height < 1 || width > kY4MMaxSide || height > kY4MMaxSide)
    {
        error = "the picture size is missing or out of range";
        return false;
    }
    if (numerator < 1 || denominator < 1)
    {
        error = "the frame rate is missing or malformed";
        return false;
    }
    if (chroma != "420jpeg" && chroma != "420paldv" && chroma != "420mpeg2" && chroma != "420")
    {
        error = "the chroma layout " + chroma + " is not 4:2:0";
        return false;
    }
    const size_t chromaBytes = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    const size_t pictureBytes = size_t(width) * size_t(height) + 2 * chromaBytes;
    std::vector<size_t> offsets;
    size_t position = headerEnd + 1;
    while (position < data.size())
    {
        if (data.size() - position < 5 || memcmp(data.data() + position, "FRAME", 5) != 0)
        {
            error = "a picture does not start with FRAME";
            return false;
        }
        const size_t limit = std::min(data.size(), position + kY4MMaxHeaderLine);
        const size_t lineEnd = size_t(std::find(data.begin() + position, data.begin() + limit, uint8_t('\n')) - data.begin());
        if (lineEnd >= limit)
            break; // truncated
        const size_t start = lineEnd + 1;
        if (data.size() - start < pictureBytes)
            break; // truncated
        offsets.push_back(start);
        position = start + pictureBytes;
    }
    if (offsets.empty())
    {
        error = "the stream holds no complete picture";
        return false;
    }
    movie.width = width;
    movie.height = height;
    movie.rateNumerator = numerator;
    movie.rateDenominator = denominator;
    movie.pictureBytes = pictureBytes;
    movie.pictureOffsets = std::move(offsets);
    movie.bytes = std::move(bytes);
    return true;
}

void ConvertY4MPictureToBGRA(const Y4MMovie& movie, size_t frame, uint8_t* bgra, size_t bytesPerRow)
{
    if (frame >= movie.frameCount() || bgra == nullptr)
        return;
    constexpr double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
    constexpr double yScale = 255.0 / 219.0, cScale = 255.0 / 112.0;
    const uint8_t* yPlane = movie.bytes->data() + movie.pictureOffsets[frame];
    const size_t chromaWidth = size_t((movie.width + 1) / 2);
    const uint8_t* cbPlane = yPlane + size_t(movie.width) * size_t(movie.height);
    const uint8_t* crPlane = cbPlane + chromaWidth * size_t((movie.height + 1) / 2);
    for (int32_t row = 0; row < movie.height; ++row)
    {
        uint8_t* out = bgra + size_t(row) * bytesPerRow;
        for (int32_t column = 0; column < movie.width; ++column)
        {
            const size_t chroma = size_t(row / 2) * chromaWidth + size_t(column / 2);
            const double y = yScale * (double(yPlane[size_t(row) * size_t(movie.width) + size_t(column)]) - 16.0);
            const double cb = double(cbPlane[chroma]) - 128.0, cr = double(crPlane[chroma]) - 128.0;
            out[0] = Y4MClampRound(y + cScale * (1.0 - kb) * cb);
            out[1] = Y4MClampRound(y - cScale * (1.0 - kb) * kb / kg * cb - cScale * (1.0 - kr) * kr / kg * cr);
            out[2] = Y4MClampRound(y + cScale * (1.0 - kr) * cr);
            out[3] = 255;
            out += 4;
        }
    }
}

bool ParseWav(const uint8_t* bytes, size_t size, WavSound& sound, std::string& error)
{
    sound = WavSound();
    if (bytes == nullptr || size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file";
        return false;
    }
    uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t position = 12;
    while (size - position >= 8)
    {
        const uint8_t* chunk = bytes + position;
        const uint64_t chunkSize = WavLoadU32(chunk + 4);
        const size_t body = position + 8;
        const size_t available = size - body;
        if (memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || available < 16)
            {
                error = "the format chunk is too short";
                return false;
            }
            tag = WavLoadU16(bytes + body);
            channels = WavLoadU16(bytes + body + 2);
            rate = WavLoadU32(bytes + body + 4);
            blockAlign = WavLoadU16(bytes + body + 12);
            bits = WavLoadU16(bytes + body + 14);
            haveFormat = true;
        }
        else if (memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                error = "the samples come before their format";
                return false;
            }
            const bool pcm16 = tag == 1 && bits == 16, float32 = tag == 3 && bits == 32;
            if ((!pcm16 && !float32) || channels < 1 || channels > 8 || rate < 1000 || rate > 192000 || blockAlign != channels * (bits / 8))
            {
                error = "the sample format is not 16-bit PCM or 32-bit float of 1 to 8 channels at 1000 to 192000 Hz";
                return false;
            }
            const uint64_t present = std::min<uint64_t>(chunkSize, available);
            const size_t frames = size_t(present / blockAlign);
            sound.channels = channels;
            sound.sampleRate = int32_t(rate);
            sound.samples.resize(frames * channels);
            const uint8_t* p = bytes + body;
            for (size_t k = 0; k < sound.samples.size(); ++k)
            {
                if (pcm16)
                    sound.samples[k] = float(int16_t(WavLoadU16(p + k * 2))) / 32768.0f;
                else
                {
                    const uint32_t word = WavLoadU32(p + k * 4);
                    float value;
                    memcpy(&value, &word, 4);
                    sound.samples[k] = std::isfinite(value) ? value : 0.0f;
                }
            }
            return true;
        }
        // Chunks are padded to an even size.
        const uint64_t next = uint64_t(body) + chunkSize + (chunkSize & 1);
        if (next > size)
            break;
        position = size_t(next);
    }
    error = haveFormat ? "the file has no sample data" : "the file has no format chunk";
    return false;
}
}
