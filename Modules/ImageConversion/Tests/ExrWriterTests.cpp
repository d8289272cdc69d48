// The OpenEXR writer: a small file against its bytes laid out from the format's rules, the chunk
// split of each compression, the float-to-half rounding, every compression read back by
// OpenEXR's own library, and the refusals.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "Modules/ImageConversion/ExrWriter.h"
#include "Modules/ImageConversion/Tests/ExrSupport.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

void Put32(Bytes& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(value >> (8 * b)));
}

void PutText(Bytes& out, const char* text)
{
    out.insert(out.end(), text, text + strlen(text) + 1);
}

void PutFloat(Bytes& out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// Channels named by the letters, in that order, written as `requested`, fed as floats.
struct ExrInput
{
    ExrInput(const char* names, int32_t width, int32_t height, int32_t requested, int32_t compression)
        : width(width), height(height)
    {
        const size_t count = strlen(names);
        channels.resize(count);
        for (size_t c = 0; c < count; ++c)
        {
            memset(&channels[c], 0, sizeof(ExrChannelDesc));
            channels[c].name[0] = names[c];
        }
        planes.assign(count, std::vector<float>(size_t(width) * size_t(height)));
        input.assign(count, kExrPixelFloat);
        output.assign(count, requested);
        header = {int32_t(count), channels.data(), input.data(), output.data(), compression, 0, nullptr};
    }

    Bytes Write(const char** error = nullptr)
    {
        pointers.clear();
        for (const auto& plane : planes)
            pointers.push_back(plane.data());
        image = {pointers.data(), width, height};
        dynamic_array<uint8_t> file(MemLabelIdentifier::TempAlloc);
        const uint64_t size = WriteExrToMemory(&image, &header, &file, error);
        EXPECT_EQ(size, uint64_t(file.size()));
        return Bytes(file.begin(), file.end());
    }

    int32_t width, height;
    std::vector<ExrChannelDesc> channels;
    std::vector<std::vector<float>> planes;
    std::vector<const void*> pointers;
    std::vector<int32_t> input, output;
    ExrHeaderDesc header;
    ExrImageDesc image;
};

// Magic, version and the eight attributes of a 4-channel A, B, G, R file, without the end NUL.
Bytes ExpectedHeader(int32_t type, uint8_t compression, int32_t width, int32_t height)
{
    Bytes out = {0x76, 0x2F, 0x31, 0x01, 0x02, 0x00, 0x00, 0x00};
    PutText(out, "channels");
    PutText(out, "chlist");
    Put32(out, 73);
    for (const char* name : {"A", "B", "G", "R"})
    {
        PutText(out, name);
        Put32(out, uint32_t(type));
        Put32(out, 0);
        Put32(out, 1);
        Put32(out, 1);
    }
    out.push_back(0);
    PutText(out, "compression");
    PutText(out, "compression");
    Put32(out, 1);
    out.push_back(compression);
    for (const char* window : {"dataWindow", "displayWindow"})
    {
        PutText(out, window);
        PutText(out, "box2i");
        Put32(out, 16);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, uint32_t(width - 1));
        Put32(out, uint32_t(height - 1));
    }
    PutText(out, "lineOrder");
    PutText(out, "lineOrder");
    Put32(out, 1);
    out.push_back(0);
    PutText(out, "pixelAspectRatio");
    PutText(out, "float");
    Put32(out, 4);
    PutFloat(out, 1.0f);
    PutText(out, "screenWindowCenter");
    PutText(out, "v2f");
    Put32(out, 8);
    PutFloat(out, 0.0f);
    PutFloat(out, 0.0f);
    PutText(out, "screenWindowWidth");
    PutText(out, "float");
    Put32(out, 4);
    PutFloat(out, float(width));
    out.push_back(0);
    return out;
}

uint32_t Read32(const Bytes& file, size_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
}

// (first line, data size) of every chunk, walked through the offset table after the header.
std::vector<std::pair<uint32_t, uint32_t>> Chunks(const Bytes& file, size_t headerSize, size_t count)
{
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
    for (size_t k = 0; k < count; ++k)
    {
        const size_t at = size_t(Read32(file, headerSize + k * 8));
        chunks.push_back({Read32(file, at), Read32(file, at + 4)});
    }
    return chunks;
}

TEST(ExrWriter, OnePixelWithoutCompressionIsTheFormatsBytes)
{
    const struct
    {
        int32_t type;
        Bytes samples; // A, B, G, R of (R, G, B, A) = (1, 0.5, 2, -1)
    } cases[] = {
        {kExrPixelHalf, {0x00, 0xBC, 0x00, 0x40, 0x00, 0x38, 0x00, 0x3C}},
        {kExrPixelFloat, {0, 0, 0x80, 0xBF, 0, 0, 0, 0x40, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F}},
    };
    for (const auto& test : cases)
    {
        ExrInput input("ABGR", 1, 1, test.type, kExrNoCompression);
        input.planes[0][0] = -1.0f;
        input.planes[1][0] = 2.0f;
        input.planes[2][0] = 0.5f;
        input.planes[3][0] = 1.0f;
        Bytes expected = ExpectedHeader(test.type, 0, 1, 1);
        const uint64_t chunkAt = expected.size() + 8;
        Put32(expected, uint32_t(chunkAt));
        Put32(expected, 0);
        Put32(expected, 0);
        Put32(expected, uint32_t(test.samples.size()));
        expected.insert(expected.end(), test.samples.begin(), test.samples.end());
        EXPECT_EQ(expected, input.Write());
    }
}

TEST(ExrWriter, ChunksHoldTheLinesOfTheirCompression)
{
    const size_t headerSize = ExpectedHeader(kExrPixelHalf, 0, 3, 17).size();
    const struct
    {
        int32_t compression;
        std::vector<uint32_t> firstLines;
    } cases[] = {
        {kExrZipCompression, {0, 16}},
        {kExrPizCompression, {0}},
        {kExrRleCompression, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {kExrZipsCompression, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.compression);
        ExrInput input("ABGR", 3, 17, kExrPixelHalf, test.compression);
        const Bytes file = input.Write();
        const auto chunks = Chunks(file, headerSize, test.firstLines.size());
        for (size_t k = 0; k < chunks.size(); ++k)
            EXPECT_EQ(test.firstLines[k], chunks[k].first);
        // The table ends where the first chunk starts.
        EXPECT_EQ(headerSize + 8 * test.firstLines.size(), Read32(file, headerSize));
        EXPECT_TRUE(imagetest::ReadExr(file).error.empty());
    }
}

TEST(ExrWriter, FloatsRoundToHalvesAsTheFormatSays)
{
    float denormal;
    const uint32_t denormalBits = 0x00000123u;
    memcpy(&denormal, &denormalBits, 4);
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        {65505.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {-1e10f, 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {denormal, 0x0000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -14), 0x0400},
        {-0.0f, 0x8000},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.half, FloatToExrHalf(test.value)) << test.value;
}

TEST(ExrWriter, EveryCompressionReadsBackThroughOpenEXR)
{
    const int32_t width = 37, height = 19;
    for (int32_t compression : {kExrNoCompression, kExrRleCompression, kExrZipsCompression, kExrZipCompression, kExrPizCompression})
        for (int32_t type : {kExrPixelHalf, kExrPixelFloat})
        {
            SCOPED_TRACE(testing::Message() << "compression " << compression << " type " << type);
            ExrInput input("ABGR", width, height, type, compression);
            // Multiples of 1/64 below 32: exact in halves.
            for (int32_t c = 0; c < 4; ++c)
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        input.planes[c][size_t(y) * width + x] = float(x + 2 * y + 3 * c) / 64.0f - (c == 3 ? 0.5f : 0.0f);
            const Bytes file = input.Write();
            // The compressors ran rather than falling back to the stored lines (RLE of floats
            // and PIZ of this small half picture do not shrink, in OpenEXR's own writer too;
            // the short bitmap case below covers PIZ of halves).
            const bool shrinks = compression != kExrNoCompression && !(compression == kExrRleCompression && type == kExrPixelFloat) &&
                                 !(compression == kExrPizCompression && type == kExrPixelHalf);
            if (shrinks)
                EXPECT_LT(file.size(), size_t(width) * height * 4 * (type == kExrPixelHalf ? 2 : 4) * 3 / 4);
            const imagetest::ExrRead read = imagetest::ReadExr(file);
            ASSERT_EQ("", read.error);
            ASSERT_EQ(width, read.width);
            ASSERT_EQ(height, read.height);
            ASSERT_EQ(compression, read.compression);
            ASSERT_EQ(4u, read.channels.size());
            for (int32_t c = 0; c < 4; ++c)
            {
                EXPECT_EQ(std::string(1, "ABGR"[c]), read.channels[c].name);
                EXPECT_EQ(type, read.channels[c].type);
                EXPECT_EQ(input.planes[c], read.channels[c].samples);
            }
        }
}

TEST(ExrWriter, FewValuesGiveAShortPizBitmap)
{
    // Halves 0, 0.5, 1 and 2: 0x0000, 0x3800, 0x3C00, 0x4000, so bitmap bytes 0x700 to 0x800.
    ExrInput input("ABGR", 64, 20, kExrPixelHalf, kExrPizCompression);
    const float values[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    for (int32_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < input.planes[c].size(); ++i)
            input.planes[c][i] = values[(i + size_t(c)) % 4];
    const Bytes file = input.Write();
    const size_t headerSize = ExpectedHeader(kExrPixelHalf, 4, 64, 20).size();
    const size_t chunk = Read32(file, headerSize);
    ASSERT_LT(Read32(file, chunk + 4), 64u * 20u * 4u * 2u);
    EXPECT_EQ(0x0700u, uint32_t(file[chunk + 8] | file[chunk + 9] << 8));
    EXPECT_EQ(0x0800u, uint32_t(file[chunk + 10] | file[chunk + 11] << 8));
    const imagetest::ExrRead read = imagetest::ReadExr(file);
    ASSERT_EQ("", read.error);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(input.planes[c], read.channels[c].samples);
}

TEST(ExrWriter, AChunkThatDoesNotShrinkIsStoredAsItsLines)
{
    ExrInput input("R", 64, 1, kExrPixelFloat, kExrZipCompression);
    std::mt19937 random(7);
    for (float& sample : input.planes[0])
    {
        const uint32_t bits = (random() & 0x807FFFFFu) | 0x3F000000u; // random mantissas and signs
        memcpy(&sample, &bits, 4);
    }
    const Bytes file = input.Write();
    // One channel: three channel entries of 18 bytes fewer than the four-channel header.
    const size_t headerSize = ExpectedHeader(kExrPixelFloat, 3, 64, 1).size() - 3 * 18;
    const auto chunks = Chunks(file, headerSize, 1);
    EXPECT_EQ(0u, chunks[0].first);
    EXPECT_EQ(64u * 4u, chunks[0].second);
    EXPECT_EQ(0, memcmp(file.data() + file.size() - 256, input.planes[0].data(), 256));
    EXPECT_EQ(file.size(), headerSize + 8 + 8 + chunks[0].second);
    const imagetest::ExrRead read = imagetest::ReadExr(file);
    ASSERT_EQ("", read.error);
    EXPECT_EQ(input.planes[0], read.channels[0].samples);
}

TEST(ExrWriter, RefusalsNameTheirReason)
{
    ExrInput valid("R", 2, 2, kExrPixelHalf, kExrNoCompression);
    valid.pointers = {valid.planes[0].data()};
    valid.image = {valid.pointers.data(), 2, 2};
    dynamic_array<uint8_t> file(MemLabelIdentifier::TempAlloc);
    const char* error = nullptr;
    EXPECT_EQ(0u, WriteExrToMemory(nullptr, &valid.header, &file, &error));
    EXPECT_STREQ("Invalid argument.", error);
    error = nullptr;
    EXPECT_EQ(0u, WriteExrToMemory(&valid.image, &valid.header, nullptr, &error));
    EXPECT_STREQ("Invalid argument.", error);
    const struct
    {
        int32_t compression;
        const char* text;
    } cases[] = {{128, "ZFP compression is not supported in this build."}, {-1, "Invalid argument."}, {9, "Invalid argument."}};
    for (const auto& test : cases)
    {
        valid.header.compression = test.compression;
        error = nullptr;
        EXPECT_EQ(0u, WriteExrToMemory(&valid.image, &valid.header, &file, &error));
        EXPECT_STREQ(test.text, error);
    }
    EXPECT_TRUE(file.empty());
}
} // namespace
