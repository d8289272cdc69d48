#include "Modules/ImageConversion/ExrWriter.h"
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace
{
const char* const kInvalidArgument = "Invalid argument.";
const char* const kZfpRefused = "ZFP compression is not supported in this build.";

int32_t PixelTypeSize(int32_t type)
{
    return type == kExrPixelHalf ? 2 : 4;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // A half denormal: normalise it.
            exponent = 113;
            while ((mantissa & 0x400u) == 0)
            {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

void PutBytes(dynamic_array<uint8_t>& out, const void* bytes, size_t count)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + count);
    if (count != 0)
        memcpy(out.data() + at, bytes, count);
}

void PutU32(dynamic_array<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    PutBytes(out, bytes, 4);
}

void PutU16(dynamic_array<uint8_t>& out, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    PutBytes(out, bytes, 2);
}

void PutU64(dynamic_array<uint8_t>& out, uint64_t value)
{
    PutU32(out, uint32_t(value));
    PutU32(out, uint32_t(value >> 32));
}

void PutString(dynamic_array<uint8_t>& out, const char* text)
{
    PutBytes(out, text, strlen(text) + 1);
}

void PutAttribute(dynamic_array<uint8_t>& out, const char* name, const char* type, const void* value, uint32_t size)
{
    PutString(out, name);
    PutString(out, type);
    PutU32(out, size);
    PutBytes(out, value, size);
}

// Byte split into halves, then each byte the difference to the one before it.
void SplitAndPredict(const uint8_t* in, size_t count, uint8_t* out)
{
    uint8_t* first = out;
    uint8_t* second = out + (count + 1) / 2;
    for (size_t i = 0; i < count; ++i)
        *((i & 1) == 0 ? first++ : second++) = in[i];
    uint8_t previous = out[0];
    for (size_t i = 1; i < count; ++i)
    {
        const uint8_t current = out[i];
        out[i] = uint8_t(int(current) - int(previous) + 128);
        previous = current;
    }
}

void RunLengthEncode(const uint8_t* in, size_t count, dynamic_array<uint8_t>& out)
{
    const uint8_t* end = in + count;
    const uint8_t* runStart = in;
    const uint8_t* runEnd = in + 1;
    while (runStart < end)
    {
        while (runEnd < end && *runStart == *runEnd && runEnd - runStart - 1 < 127)
            ++runEnd;
        if (runEnd - runStart >= 3)
        {
            out.push_back(uint8_t(runEnd - runStart - 1));
            out.push_back(*runStart);
            runStart = runEnd;
        }
        else
        {
            while (runEnd < end && (runEnd + 1 >= end || *runEnd != runEnd[1] || runEnd + 2 >= end || runEnd[1] != runEnd[2]) && runEnd - runStart < 127)
                ++runEnd;
            out.push_back(uint8_t(-int(runEnd - runStart)));
            PutBytes(out, runStart, size_t(runEnd - runStart));
            runStart = runEnd;
        }
        ++runEnd;
    }
}

// ---------------------------------------------------------------------------------------------
// PIZ: values remapped through a bitmap of those present, a Haar wavelet per channel, then the
// format's Huffman coder.

constexpr int32_t kBitmapSize = 8192;
constexpr int32_t kHuffmanSymbols = 65537;
constexpr int32_t kShortZeroRun = 59;
constexpr int32_t kLongZeroRun = 63;
constexpr int32_t kShortestLongRun = 2 + kLongZeroRun - kShortZeroRun;
constexpr int32_t kLongestLongRun = 255 + kShortestLongRun;

void Wavelet14(uint16_t a, uint16_t b, uint16_t& l, uint16_t& h)
{
    const int16_t as = int16_t(a);
    const int16_t bs = int16_t(b);
    l = uint16_t((as + bs) >> 1);
    h = uint16_t(as - bs);
}

void Wavelet16(uint16_t a, uint16_t b, uint16_t& l, uint16_t& h)
{
    const int32_t ao = (int32_t(a) + 0x8000) & 0xFFFF;
    int32_t m = (ao + int32_t(b)) >> 1;
    const int32_t d = ao - int32_t(b);
    if (d < 0)
        m = (m + 0x8000) & 0xFFFF;
    l = uint16_t(m);
    h = uint16_t(d & 0xFFFF);
}

void WaveletEncode(uint16_t* in, int32_t nx, int32_t ox, int32_t ny, int32_t oy, uint16_t maxValue)
{
    auto encode = maxValue < (1 << 14) ? &Wavelet14 : &Wavelet16;
    const int32_t n = std::min(nx, ny);
    int32_t p = 1;
    int32_t p2 = 2;
    while (p2 <= n)
    {
        uint16_t* py = in;
        uint16_t* ey = in + int64_t(oy) * (ny - p2);
        const int32_t oy1 = oy * p, oy2 = oy * p2, ox1 = ox * p, ox2 = ox * p2;
        uint16_t i00, i01, i10, i11;
        for (; py <= ey; py += oy2)
        {
            uint16_t* px = py;
            uint16_t* ex = py + int64_t(ox) * (nx - p2);
            for (; px <= ex; px += ox2)
            {
                uint16_t* p01 = px + ox1;
                uint16_t* p10 = px + oy1;
                uint16_t* p11 = p10 + ox1;
                encode(*px, *p01, i00, i01);
                encode(*p10, *p11, i10, i11);
                encode(i00, i10, *px, *p10);
                encode(i01, i11, *p01, *p11);
            }
            if (nx & p)
            {
                uint16_t* p10 = px + oy1;
                encode(*px, *p10, i00, *p10);
                *px = i00;
            }
        }
        if (ny & p)
        {
            uint16_t* px = py;
            uint16_t* ex = py + int64_t(ox) * (nx - p2);
            for (; px <= ex; px += ox2)
            {
                uint16_t* p01 = px + ox1;
                encode(*px, *p01, i00, *p01);
                *px = i00;
            }
        }
        p = p2;
        p2 <<= 1;
    }
}

struct BitWriter
{
    dynamic_array<uint8_t>& out;
    uint64_t bits = 0;
    int32_t count = 0;

    void Put(int32_t nBits, uint64_t value)
    {
        // At most 32 at a time, so the accumulator never holds more than 39 live bits.
        if (nBits > 32)
        {
            Put(nBits - 32, value >> 32);
            nBits = 32;
            value &= 0xFFFFFFFFull;
        }
        bits = (bits << nBits) | value;
        count += nBits;
        while (count >= 8)
        {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    void PutCode(uint64_t code) { Put(int32_t(code & 63), code >> 6); }
    void Flush()
    {
        if (count > 0)
            out.push_back(uint8_t(bits << (8 - count)));
    }
};

// Code lengths of the frequencies (the last symbol used, plus one, is the run symbol), made
// canonical: each entry becomes code << 6 | length.
void BuildHuffmanTable(uint64_t* frequencies, int32_t& lowest, int32_t& highest)
{
    dynamic_array<int32_t> links(kHuffmanSymbols, MemLabelIdentifier::TempAlloc);
    dynamic_array<uint64_t*> heap(kHuffmanSymbols, MemLabelIdentifier::TempAlloc);
    dynamic_array<uint64_t> lengths(kHuffmanSymbols, MemLabelIdentifier::TempAlloc);
    std::fill(lengths.begin(), lengths.end(), 0ull);
    lowest = 0;
    while (frequencies[lowest] == 0)
        ++lowest;
    int32_t used = 0;
    for (int32_t i = lowest; i < kHuffmanSymbols; ++i)
    {
        links[i] = i;
        if (frequencies[i] != 0)
        {
            heap[used++] = &frequencies[i];
            highest = i;
        }
    }
    ++highest;
    frequencies[highest] = 1;
    heap[used++] = &frequencies[highest];
    auto greater = [](const uint64_t* a, const uint64_t* b) { return *a > *b; };
    std::make_heap(heap.begin(), heap.begin() + used, greater);
    while (used > 1)
    {
        const int32_t mm = int32_t(heap[0] - frequencies);
        std::pop_heap(heap.begin(), heap.begin() + used, greater);
        --used;
        const int32_t m = int32_t(heap[0] - frequencies);
        std::pop_heap(heap.begin(), heap.begin() + used, greater);
        frequencies[m] += frequencies[mm];
        std::push_heap(heap.begin(), heap.begin() + used, greater);
        for (int32_t j = m;; j = links[j])
        {
            ++lengths[j];
            if (links[j] == j)
            {
                links[j] = mm;
                break;
            }
        }
        for (int32_t j = mm;; j = links[j])
        {
            ++lengths[j];
            if (links[j] == j)
                break;
        }
    }
    // Canonical codes: the longest codes take the lowest values.
    uint64_t perLength[59] = {};
    for (int32_t i = 0; i < kHuffmanSymbols; ++i)
        ++perLength[std::min<uint64_t>(lengths[i], 58)];
    uint64_t code = 0;
    for (int32_t length = 58; length > 0; --length)
    {
        const uint64_t next = (code + perLength[length]) >> 1;
        perLength[length] = code;
        code = next;
    }
    for (int32_t i = 0; i < kHuffmanSymbols; ++i)
    {
        const uint64_t length = lengths[i];
        frequencies[i] = length > 0 ? (length | (perLength[length]++ << 6)) : 0;
    }
}

void PackHuffmanTable(const uint64_t* codes, int32_t lowest, int32_t highest, dynamic_array<uint8_t>& out)
{
    BitWriter writer{out};
    for (int32_t i = lowest; i <= highest; ++i)
    {
        const int32_t length = int32_t(codes[i] & 63);
        if (length == 0)
        {
            int32_t zeros = 1;
            while (i < highest && zeros < kLongestLongRun && (codes[i + 1] & 63) == 0)
            {
                ++i;
                ++zeros;
            }
            if (zeros >= 2)
            {
                if (zeros >= kShortestLongRun)
                {
                    writer.Put(6, kLongZeroRun);
                    writer.Put(8, uint64_t(zeros - kShortestLongRun));
                }
                else
                    writer.Put(6, uint64_t(kShortZeroRun + zeros - 2));
                continue;
            }
        }
        writer.Put(6, uint64_t(length));
    }
    writer.Flush();
}

void SendSymbol(BitWriter& writer, uint64_t code, int32_t repeats, uint64_t runCode)
{
    const int32_t length = int32_t(code & 63);
    if (length + int32_t(runCode & 63) + 8 < length * repeats)
    {
        writer.PutCode(code);
        writer.PutCode(runCode);
        writer.Put(8, uint64_t(repeats));
    }
    else
    {
        for (int32_t k = 0; k <= repeats; ++k)
            writer.PutCode(code);
    }
}

void HuffmanCompress(const uint16_t* words, size_t count, dynamic_array<uint8_t>& out)
{
    if (count == 0)
        return;
    dynamic_array<uint64_t> codes(kHuffmanSymbols, MemLabelIdentifier::TempAlloc);
    std::fill(codes.begin(), codes.end(), 0ull);
    for (size_t i = 0; i < count; ++i)
        ++codes[words[i]];
    int32_t lowest = 0, highest = 0;
    BuildHuffmanTable(codes.data(), lowest, highest);
    const size_t start = out.size();
    out.resize_initialized(start + 20, 0);
    PackHuffmanTable(codes.data(), lowest, highest, out);
    const size_t tableLength = out.size() - start - 20;
    const size_t dataStart = out.size();
    BitWriter writer{out};
    uint16_t symbol = words[0];
    int32_t repeats = 0;
    for (size_t i = 1; i < count; ++i)
    {
        if (symbol == words[i] && repeats < 255)
            ++repeats;
        else
        {
            SendSymbol(writer, codes[symbol], repeats, codes[highest]);
            repeats = 0;
        }
        symbol = words[i];
    }
    SendSymbol(writer, codes[symbol], repeats, codes[highest]);
    const uint64_t bitCount = uint64_t(out.size() - dataStart) * 8 + uint64_t(writer.count);
    writer.Flush();
    const uint32_t header[5] = {uint32_t(lowest), uint32_t(highest), uint32_t(tableLength), uint32_t(bitCount), 0};
    for (int32_t k = 0; k < 5; ++k)
        for (int32_t b = 0; b < 4; ++b)
            out[start + size_t(k) * 4 + size_t(b)] = uint8_t(header[k] >> (8 * b));
}

void PizCompress(const uint8_t* chunk, size_t size, int32_t width, int32_t lines, const ExrHeaderDesc& header, dynamic_array<uint8_t>& out)
{
    const size_t wordCount = size / 2;
    dynamic_array<uint16_t> words(wordCount, MemLabelIdentifier::TempAlloc);
    // One region per channel holding its lines one after another.
    dynamic_array<size_t> regionStart(size_t(header.channelCount), MemLabelIdentifier::TempAlloc);
    size_t at = 0;
    for (int32_t c = 0; c < header.channelCount; ++c)
    {
        regionStart[c] = at;
        at += size_t(width) * lines * size_t(PixelTypeSize(header.requestedPixelTypes[c]) / 2);
    }
    const uint8_t* in = chunk;
    for (int32_t y = 0; y < lines; ++y)
        for (int32_t c = 0; c < header.channelCount; ++c)
        {
            const size_t n = size_t(width) * size_t(PixelTypeSize(header.requestedPixelTypes[c]) / 2);
            uint16_t* region = words.data() + regionStart[c] + size_t(y) * n;
            for (size_t k = 0; k < n; ++k, in += 2)
                region[k] = uint16_t(in[0] | (in[1] << 8));
        }

    uint8_t bitmap[kBitmapSize] = {};
    for (size_t i = 0; i < wordCount; ++i)
        bitmap[words[i] >> 3] |= uint8_t(1u << (words[i] & 7));
    bitmap[0] &= uint8_t(~1u);
    int32_t lowestByte = kBitmapSize - 1, highestByte = 0;
    for (int32_t i = 0; i < kBitmapSize; ++i)
        if (bitmap[i] != 0)
        {
            lowestByte = std::min(lowestByte, i);
            highestByte = std::max(highestByte, i);
        }
    dynamic_array<uint16_t> table(65536, MemLabelIdentifier::TempAlloc);
    uint32_t next = 0;
    for (uint32_t value = 0; value < 65536; ++value)
        table[value] = (value == 0 || (bitmap[value >> 3] & (1u << (value & 7))) != 0) ? uint16_t(next++) : 0;
    const uint16_t maxValue = uint16_t(next - 1);
    for (size_t i = 0; i < wordCount; ++i)
        words[i] = table[words[i]];

    PutU16(out, uint16_t(lowestByte));
    PutU16(out, uint16_t(highestByte));
    if (lowestByte <= highestByte)
        PutBytes(out, bitmap + lowestByte, size_t(highestByte - lowestByte + 1));
    for (int32_t c = 0; c < header.channelCount; ++c)
    {
        const int32_t perSample = PixelTypeSize(header.requestedPixelTypes[c]) / 2;
        for (int32_t j = 0; j < perSample; ++j)
            WaveletEncode(words.data() + regionStart[c] + j, width, perSample, lines, width * perSample, maxValue);
    }
    const size_t lengthAt = out.size();
    PutU32(out, 0);
    HuffmanCompress(words.data(), wordCount, out);
    const uint32_t length = uint32_t(out.size() - lengthAt - 4);
    for (int32_t b = 0; b < 4; ++b)
        out[lengthAt + size_t(b)] = uint8_t(length >> (8 * b));
}

// One line of one channel in its requested type.
bool ConvertLine(const void* plane, int32_t inputType, int32_t requestedType, int32_t width, int32_t y, uint8_t* out)
{
    const size_t first = size_t(y) * size_t(width);
    if (inputType == requestedType)
    {
        const int32_t bytes = PixelTypeSize(inputType);
        memcpy(out, static_cast<const uint8_t*>(plane) + first * bytes, size_t(width) * bytes);
        return true;
    }
    if (inputType == kExrPixelFloat && requestedType == kExrPixelHalf)
    {
        const float* samples = static_cast<const float*>(plane) + first;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint16_t half = FloatToExrHalf(samples[x]);
            out[2 * x] = uint8_t(half);
            out[2 * x + 1] = uint8_t(half >> 8);
        }
        return true;
    }
    if (inputType == kExrPixelHalf && requestedType == kExrPixelFloat)
    {
        const uint16_t* samples = static_cast<const uint16_t*>(plane) + first;
        for (int32_t x = 0; x < width; ++x)
        {
            const float value = HalfToFloat(samples[x]);
            memcpy(out + 4 * x, &value, 4);
        }
        return true;
    }
    return false;
}

uint64_t Fail(const char** error, const char* text)
{
    if (error != nullptr)
        *error = text;
    return 0;
}
} // namespace

uint16_t FloatToExrHalf(float value)
{
    const uint32_t f = FloatBits(value);
    const uint16_t sign = uint16_t((f >> 16) & 0x8000u);
    const uint32_t e = (f >> 23) & 0xFFu;
    const uint32_t m = f & 0x7FFFFFu;
    if (e == 0)
        return sign;
    if (e == 255)
        return uint16_t(sign | (m != 0 ? 0x7E00u : 0x7C00u));
    if (e > 142)
        return uint16_t(sign | 0x7C00u);
    if (e > 112)
        return uint16_t(sign | ((((f >> 13) + ((f >> 12) & 1u)) - 0x1C000u) & 0x7FFFu));
    const uint32_t shift = 126 - e;
    if (shift > 24)
        return sign;
    const uint32_t full = m | 0x800000u;
    return uint16_t(sign | (((full >> shift) & 0x3FFu) + ((full >> (shift - 1)) & 1u)));
}

int32_t GetExrLinesPerChunk(int32_t compression)
{
    switch (compression)
    {
        case kExrNoCompression:
        case kExrRleCompression:
        case kExrZipsCompression: return 1;
        case kExrZipCompression: return 16;
        case kExrPizCompression: return 32;
        default: return 0;
    }
}

uint64_t WriteExrToMemory(const ExrImageDesc* image, const ExrHeaderDesc* header, dynamic_array<uint8_t>* file, const char** error)
{
    if (header != nullptr && header->compression == kExrZfpCompression)
        return Fail(error, kZfpRefused);
    if (image == nullptr || header == nullptr || file == nullptr || header->compression < 0 || image->planes == nullptr || image->width <= 0 ||
        image->height <= 0 || header->channelCount <= 0 || header->channels == nullptr || header->inputPixelTypes == nullptr ||
        header->requestedPixelTypes == nullptr || (header->customAttributeCount > 0 && header->customAttributes == nullptr))
        return Fail(error, kInvalidArgument);
    const int32_t linesPerChunk = GetExrLinesPerChunk(header->compression);
    if (linesPerChunk == 0)
        return Fail(error, kInvalidArgument);
    const int32_t width = image->width;
    const int32_t height = image->height;
    size_t pixelBytes = 0;
    for (int32_t c = 0; c < header->channelCount; ++c)
    {
        const int32_t in = header->inputPixelTypes[c], out = header->requestedPixelTypes[c];
        if (image->planes[c] == nullptr || in < 0 || in > 2 || out < 0 || out > 2 || (in != out && (in == kExrPixelUInt || out == kExrPixelUInt)) ||
            memchr(header->channels[c].name, 0, sizeof(header->channels[c].name)) == nullptr || header->channels[c].name[0] == 0)
            return Fail(error, kInvalidArgument);
        pixelBytes += size_t(PixelTypeSize(out));
    }
    // A line of every channel must stay addressable with 32-bit chunk sizes.
    if (uint64_t(pixelBytes) * uint64_t(width) * uint64_t(linesPerChunk) > 0x7FFFFFFFull)
        return Fail(error, kInvalidArgument);

    dynamic_array<uint8_t> out(MemLabelIdentifier::TempAlloc);
    const uint8_t magic[8] = {0x76, 0x2F, 0x31, 0x01, 0x02, 0x00, 0x00, 0x00};
    PutBytes(out, magic, 8);
    dynamic_array<uint8_t> channels(MemLabelIdentifier::TempAlloc);
    for (int32_t c = 0; c < header->channelCount; ++c)
    {
        PutString(channels, header->channels[c].name);
        PutU32(channels, uint32_t(header->requestedPixelTypes[c]));
        PutU32(channels, 0); // linear flag and three reserved bytes
        PutU32(channels, 1);
        PutU32(channels, 1);
    }
    channels.push_back(0);
    PutAttribute(out, "channels", "chlist", channels.data(), uint32_t(channels.size()));
    const uint8_t compression = uint8_t(header->compression);
    PutAttribute(out, "compression", "compression", &compression, 1);
    const int32_t window[4] = {0, 0, width - 1, height - 1};
    uint8_t windowBytes[16];
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t b = 0; b < 4; ++b)
            windowBytes[k * 4 + b] = uint8_t(uint32_t(window[k]) >> (8 * b));
    PutAttribute(out, "dataWindow", "box2i", windowBytes, 16);
    PutAttribute(out, "displayWindow", "box2i", windowBytes, 16);
    const uint8_t lineOrder = 0;
    PutAttribute(out, "lineOrder", "lineOrder", &lineOrder, 1);
    const float aspect = 1.0f;
    PutAttribute(out, "pixelAspectRatio", "float", &aspect, 4);
    const float center[2] = {0.0f, 0.0f};
    PutAttribute(out, "screenWindowCenter", "v2f", center, 8);
    const float windowWidth = float(width);
    PutAttribute(out, "screenWindowWidth", "float", &windowWidth, 4);
    for (int32_t k = 0; k < header->customAttributeCount; ++k)
    {
        const ExrAttributeDesc& attribute = header->customAttributes[k];
        if (memchr(attribute.name, 0, sizeof(attribute.name)) == nullptr || memchr(attribute.type, 0, sizeof(attribute.type)) == nullptr ||
            attribute.size < 0 || (attribute.size > 0 && attribute.value == nullptr))
            return Fail(error, kInvalidArgument);
        PutAttribute(out, attribute.name, attribute.type, attribute.value, uint32_t(attribute.size));
    }
    out.push_back(0);

    const int32_t chunkCount = (height + linesPerChunk - 1) / linesPerChunk;
    const size_t tableAt = out.size();
    out.resize_initialized(tableAt + size_t(chunkCount) * 8, 0);
    dynamic_array<uint8_t> raw(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint8_t> scratch(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint8_t> packed(MemLabelIdentifier::TempAlloc);
    for (int32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        const int32_t firstLine = chunk * linesPerChunk;
        const int32_t lines = std::min(linesPerChunk, height - firstLine);
        raw.resize_uninitialized(pixelBytes * size_t(width) * size_t(lines));
        uint8_t* at = raw.data();
        for (int32_t y = firstLine; y < firstLine + lines; ++y)
            for (int32_t c = 0; c < header->channelCount; ++c)
            {
                ConvertLine(image->planes[c], header->inputPixelTypes[c], header->requestedPixelTypes[c], width, y, at);
                at += size_t(width) * size_t(PixelTypeSize(header->requestedPixelTypes[c]));
            }
        const uint8_t* data = raw.data();
        size_t dataSize = raw.size();
        packed.clear();
        switch (header->compression)
        {
            case kExrRleCompression:
            case kExrZipsCompression:
            case kExrZipCompression:
            {
                scratch.resize_uninitialized(raw.size());
                SplitAndPredict(raw.data(), raw.size(), scratch.data());
                if (header->compression == kExrRleCompression)
                    RunLengthEncode(scratch.data(), scratch.size(), packed);
                else
                {
                    uLongf packedSize = compressBound(uLong(scratch.size()));
                    packed.resize_uninitialized(size_t(packedSize));
                    if (compress(packed.data(), &packedSize, scratch.data(), uLong(scratch.size())) != Z_OK)
                        return Fail(error, kInvalidArgument);
                    packed.resize_uninitialized(size_t(packedSize));
                }
                data = packed.data();
                dataSize = packed.size();
                break;
            }
            case kExrPizCompression:
                PizCompress(raw.data(), raw.size(), width, lines, *header, packed);
                data = packed.data();
                dataSize = packed.size();
                break;
            default: break;
        }
        // Readers take a chunk no smaller than its lines as the lines themselves: such a chunk
        // is stored uncompressed, or it would read back as garbage.
        if (dataSize >= raw.size())
        {
            data = raw.data();
            dataSize = raw.size();
        }
        const uint64_t offset = out.size();
        for (int32_t b = 0; b < 8; ++b)
            out[tableAt + size_t(chunk) * 8 + size_t(b)] = uint8_t(offset >> (8 * b));
        PutU32(out, uint32_t(firstLine));
        PutU32(out, uint32_t(dataSize));
        PutBytes(out, data, dataSize);
    }
    const uint64_t written = out.size();
    PutBytes(*file, out.data(), out.size());
    return written;
}
