// Test movies for the AVFoundation stand-in and its callers: YUV4MPEG2 streams of flat-coloured
// 4:2:0 pictures and 16-bit WAV sound, laid out byte by byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace y4mtest
{
struct Colour
{
    uint8_t y, cb, cr;
};

// One picture per colour, every pixel of it that colour.
inline std::vector<uint8_t> WriteY4M(int width, int height, int rateNumerator, int rateDenominator, const std::vector<Colour>& pictures)
{
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(rateNumerator) + ":" +
                               std::to_string(rateDenominator) + " Ip A1:1 C420jpeg\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const size_t luma = size_t(width) * size_t(height), chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    for (const Colour& colour : pictures)
    {
        static const char kFrame[] = "FRAME\n";
        bytes.insert(bytes.end(), kFrame, kFrame + 6);
        bytes.insert(bytes.end(), luma, colour.y);
        bytes.insert(bytes.end(), chroma, colour.cb);
        bytes.insert(bytes.end(), chroma, colour.cr);
    }
    return bytes;
}

inline void PutLE(std::vector<uint8_t>& bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// 16-bit PCM, interleaved.
inline std::vector<uint8_t> WriteWav16(int channels, int rate, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    PutLE(bytes, 36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(bytes, 16, 4);
    PutLE(bytes, 1, 2);
    PutLE(bytes, uint32_t(channels), 2);
    PutLE(bytes, uint32_t(rate), 4);
    PutLE(bytes, uint32_t(rate * channels * 2), 4);
    PutLE(bytes, uint32_t(channels * 2), 2);
    PutLE(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    PutLE(bytes, dataBytes, 4);
    for (const int16_t sample : samples)
        PutLE(bytes, uint16_t(sample), 2);
    return bytes;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// The colour of BT.601 video-range Y'CbCr in 8-bit R'G'B' (the definition: E'R = E'Y + 1.402
// E'Pr, ... with E'Y = (Y - 16) / 219 and E'Pb, E'Pr = (Cb, Cr - 128) / 224), rounded and clamped.
inline void ExpectedBGRA(const Colour& c, uint8_t out[4])
{
    const double ey = (c.y - 16) / 219.0, pb = (c.cb - 128) / 224.0, pr = (c.cr - 128) / 224.0;
    const double r = ey + 1.402 * pr;
    const double b = ey + 1.772 * pb;
    const double g = (ey - 0.299 * r - 0.114 * b) / 0.587;
    auto channel = [](double v) {
        const double scaled = v * 255.0 + 0.5;
        return uint8_t(scaled < 0 ? 0 : (scaled > 255 ? 255 : int(scaled)));
    };
    out[0] = channel(b);
    out[1] = channel(g);
    out[2] = channel(r);
    out[3] = 255;
}
}
