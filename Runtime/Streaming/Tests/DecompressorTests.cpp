#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Streaming/Tests/StreamingTestSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

using streamingtest::ConsoleCapture;
using streamingtest::MakeSampleBytes;

namespace
{
struct DecompressorDeleter
{
    void operator()(IDecompressor* decompressor) const { KESTU_DELETE(decompressor, MemLabelIdentifier::TempAlloc); }
};
typedef std::unique_ptr<IDecompressor, DecompressorDeleter> DecompressorPtr;

DecompressorPtr Create(int32_t code)
{
    return DecompressorPtr(CreateDecompressor(code, MemLabelIdentifier::TempAlloc));
}

std::vector<uint8_t> Compress(int32_t code, const std::vector<uint8_t>& source, bool endMark = false)
{
    dynamic_array<uint8_t> out;
    EXPECT_TRUE(CompressArchiveData(code, source.data(), source.size(), 1, endMark, out));
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Streams source through a fresh context in pieces of chunkSize bytes, into windows of
// windowSize bytes; the output, or "<failed>" text bytes when a call fails. The last chunk is
// flagged once the source holds the rest of the stream; with lastWithWindow only once the
// window also reaches the stream's end.
std::vector<uint8_t> Stream(IDecompressor& decompressor, const std::vector<uint8_t>& source, size_t total, size_t chunkSize,
    size_t windowSize, bool lastWithWindow = true)
{
    std::vector<uint8_t> output(total);
    void* context = nullptr;
    EXPECT_TRUE(decompressor.StartStreaming(context, total));
    size_t consumed = 0, produced = 0;
    bool failed = false;
    while (produced < total && !failed)
    {
        const size_t available = std::min(chunkSize, source.size() - consumed);
        size_t sourceSize = available;
        size_t destinationSize = std::min(windowSize, total - produced);
        const bool last = consumed + available == source.size() && (!lastWithWindow || produced + destinationSize == total);
        if (!decompressor.DecompressStreaming(context, source.data() + consumed, sourceSize, output.data() + produced,
                destinationSize, last))
            failed = true;
        if (sourceSize == 0 && destinationSize == 0)
            break;
        consumed += sourceSize;
        produced += destinationSize;
    }
    decompressor.EndStreaming(context);
    if (failed)
        return std::vector<uint8_t>{'<', 'f', 'a', 'i', 'l', 'e', 'd', '>'};
    output.resize(produced);
    return output;
}
} // namespace

TEST(Decompressors, Table)
{
    // The factory: codes to kinds, the message for unknown codes.
    struct FactoryCase
    {
        int32_t code;
        int32_t expectedType; // -1: none
        const char* message;
    };
    const FactoryCase factoryCases[] = {
        {0, -1, ""},
        {1, kCompressionLzma, ""},
        {2, kCompressionLz4, ""},
        {3, kCompressionLz4, ""},
        {4, -1, "Decompressing this format (4) is not supported on this platform."},
        {63, -1, "Decompressing this format (63) is not supported on this platform."},
    };
    for (const FactoryCase& c : factoryCases)
    {
        ConsoleCapture console;
        DecompressorPtr decompressor = Create(c.code);
        EXPECT_EQ(decompressor ? decompressor->GetCompressionType() : -1, c.expectedType) << c.code;
        if (*c.message == 0)
            EXPECT_EQ(console.Text(), "") << c.code;
        else
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
    }

    const std::vector<uint8_t> sample = MakeSampleBytes(20000, 7);
    const std::vector<uint8_t> lz4 = Compress(kCompressionLz4, sample);
    const std::vector<uint8_t> lzma = Compress(kCompressionLzma, sample);
    DecompressorPtr lz4Decompressor = Create(kCompressionLz4);
    DecompressorPtr lzmaDecompressor = Create(kCompressionLzma);

    // One-shot cases: source, claimed sizes, expected outcome and output size.
    std::vector<uint8_t> corruptLz4 = lz4;
    corruptLz4[0] = 0xFF; // a literal run longer than the input
    std::vector<uint8_t> badProperties = lzma;
    badProperties[0] = 225; // lc/lp/pb beyond range
    const std::vector<uint8_t> emptyLz4 = Compress(kCompressionLz4, std::vector<uint8_t>());
    struct OneShotCase
    {
        const char* name;
        IDecompressor* decompressor;
        const std::vector<uint8_t>* source;
        size_t sourceSize;
        size_t capacity;
        bool expected;
        size_t expectedOutput;
        size_t expectedSourceSize;
    };
    const OneShotCase oneShotCases[] = {
        {"lz4 whole", lz4Decompressor.get(), &lz4, lz4.size(), sample.size(), true, sample.size(), lz4.size()},
        {"lz4 decoding to nothing", lz4Decompressor.get(), &emptyLz4, emptyLz4.size(), 16, false, 0, emptyLz4.size()},
        // The real buffer is big enough: only the size check can refuse it.
        {"lz4 capacity 0x7FFFFFFF", lz4Decompressor.get(), &lz4, lz4.size(), 0x7FFFFFFF, false, 0x7FFFFFFF, lz4.size()},
        {"lz4 source 0x7FFFFFFF", lz4Decompressor.get(), &lz4, 0x7FFFFFFF, sample.size(), false, sample.size(), 0x7FFFFFFF},
        {"lz4 corrupt", lz4Decompressor.get(), &corruptLz4, corruptLz4.size(), sample.size(), false, 0, corruptLz4.size()},
        {"lzma whole", lzmaDecompressor.get(), &lzma, lzma.size(), sample.size(), true, sample.size(), lzma.size()},
        {"lzma smaller destination", lzmaDecompressor.get(), &lzma, lzma.size(), 1000, true, 1000, 0},
        {"lzma under 5 bytes", lzmaDecompressor.get(), &lzma, 4, sample.size(), false, sample.size(), 4},
        {"lzma bad properties", lzmaDecompressor.get(), &badProperties, badProperties.size(), sample.size(), false,
            sample.size(), badProperties.size()},
        {"lzma cut short", lzmaDecompressor.get(), &lzma, lzma.size() / 2, sample.size(), false, sample.size(), lzma.size() / 2},
    };
    for (const OneShotCase& c : oneShotCases)
    {
        std::vector<uint8_t> output(sample.size() + 64, 0xEE);
        size_t sourceSize = c.sourceSize;
        size_t destinationSize = c.capacity;
        EXPECT_EQ(c.decompressor->DecompressMemory(c.source->data(), sourceSize, output.data(), destinationSize), c.expected) << c.name;
        EXPECT_EQ(destinationSize, c.expectedOutput) << c.name;
        if (c.expectedSourceSize != 0)
            EXPECT_EQ(sourceSize, c.expectedSourceSize) << c.name;
        else
            EXPECT_LT(sourceSize, c.sourceSize) << c.name; // stopped before the end of the data
        if (c.expected)
        {
            EXPECT_TRUE(std::equal(output.begin(), output.begin() + destinationSize, sample.begin())) << c.name;
            EXPECT_EQ(output[destinationSize], 0xEE) << c.name << ": wrote past the output";
        }
    }

    // Streaming: LZ4 refuses it; LZMA fed 3 bytes first fails and stays uninitialised, so the
    // whole stream fed next decodes from its start.
    void* context = nullptr;
    EXPECT_FALSE(lz4Decompressor->StartStreaming(context, sample.size()));
    ASSERT_TRUE(lzmaDecompressor->StartStreaming(context, sample.size()));
    std::vector<uint8_t> output(sample.size());
    size_t sourceSize = 3, destinationSize = output.size();
    EXPECT_FALSE(lzmaDecompressor->DecompressStreaming(context, lzma.data(), sourceSize, output.data(), destinationSize, false));
    sourceSize = lzma.size();
    destinationSize = output.size();
    EXPECT_TRUE(lzmaDecompressor->DecompressStreaming(context, lzma.data(), sourceSize, output.data(), destinationSize, true));
    EXPECT_EQ(destinationSize, sample.size());
    EXPECT_EQ(output, sample);
    lzmaDecompressor->EndStreaming(context);
    EXPECT_FALSE(lzmaDecompressor->DecompressStreaming(nullptr, lzma.data(), sourceSize, output.data(), destinationSize, false));
}

TEST(Decompressors, LzmaStreamingInPiecesEqualsOneShot)
{
    DecompressorPtr lzma = Create(kCompressionLzma);
    const std::vector<uint8_t> sample = MakeSampleBytes(300000, 3);
    for (bool endMark : {false, true})
    {
        const std::vector<uint8_t> compressed = Compress(kCompressionLzma, sample, endMark);
        std::vector<uint8_t> oneShot(sample.size());
        size_t sourceSize = compressed.size(), destinationSize = oneShot.size();
        ASSERT_TRUE(lzma->DecompressMemory(compressed.data(), sourceSize, oneShot.data(), destinationSize));
        ASSERT_EQ(oneShot, sample);
        // Chunk and window sizes (the first chunk always holds the 5 property bytes): tiny pieces,
        // uneven windows, one window for everything.
        // The last-chunk flag comes with the window that reaches the end, or as soon as all the
        // input is there (then also with windows smaller than the rest of the stream).
        const struct
        {
            size_t chunk;
            size_t window;
            bool lastWithWindow;
        } shapes[] = {{5, 65536, true}, {6, 7, true}, {4096, 65536, true}, {compressed.size(), 1000, true}, {777, sample.size(), true},
            {compressed.size(), 1000, false}, {4096, 7, false}, {compressed.size(), sample.size(), false}};
        for (const auto& shape : shapes)
            EXPECT_EQ(Stream(*lzma, compressed, sample.size(), shape.chunk, shape.window, shape.lastWithWindow), sample)
                << "chunk " << shape.chunk << " window " << shape.window << (shape.lastWithWindow ? "" : " flagged with all the input")
                << (endMark ? " with end mark" : "");
    }
}

TEST(Decompressors, LzmaStreamingRestartsAndClampsTheDictionary)
{
    DecompressorPtr lzma = Create(kCompressionLzma);
    const std::vector<uint8_t> sample = MakeSampleBytes(5000, 9);
    std::vector<uint8_t> compressed = Compress(kCompressionLzma, sample);
    // A 1 GiB dictionary claimed by a 5000-byte stream: the decoder keeps no more than the stream.
    compressed[1] = 0x00;
    compressed[2] = 0x00;
    compressed[3] = 0x00;
    compressed[4] = 0x40;

    void* context = nullptr;
    ASSERT_TRUE(lzma->StartStreaming(context, sample.size()));
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    std::vector<uint8_t> output(sample.size());
    size_t sourceSize = compressed.size() / 2, destinationSize = 100;
    ASSERT_TRUE(lzma->DecompressStreaming(context, compressed.data(), sourceSize, output.data(), destinationSize, false));
    EXPECT_LT(GetMemoryManager().GetTotalAllocatedMemory() - before, size_t(1) << 20);

    // Starting again drops the decoder: the stream decodes from its start once more.
    ASSERT_TRUE(lzma->StartStreaming(context, sample.size()));
    sourceSize = compressed.size();
    destinationSize = output.size();
    ASSERT_TRUE(lzma->DecompressStreaming(context, compressed.data(), sourceSize, output.data(), destinationSize, true));
    EXPECT_EQ(output, sample);
    lzma->EndStreaming(context);
}

// Streams written by the real command-line tools, not by our own encoder.
TEST(Decompressors, StreamsFromTheCommandLineTools)
{
    const std::vector<uint8_t> sample = MakeSampleBytes(50000, 11);
    bool storedUncompressed = true;
    const std::vector<uint8_t> lz4 = streamingtest::Lz4ToolBlock(sample, &storedUncompressed);
    ASSERT_FALSE(lz4.empty()) << "the lz4 tool is needed (Debian package lz4)";
    ASSERT_FALSE(storedUncompressed);
    const std::vector<uint8_t> alone = streamingtest::XzLzmaAlone(sample);
    ASSERT_GT(alone.size(), 13u) << "the xz tool is needed (Debian package xz-utils)";
    // Our form of an LZMA stream: the 5 property bytes and the data, without the 8-byte size.
    std::vector<uint8_t> lzma(alone.begin(), alone.begin() + 5);
    lzma.insert(lzma.end(), alone.begin() + 13, alone.end());

    DecompressorPtr lz4Decompressor = Create(kCompressionLz4);
    std::vector<uint8_t> output(sample.size());
    size_t sourceSize = lz4.size(), destinationSize = output.size();
    ASSERT_TRUE(lz4Decompressor->DecompressMemory(lz4.data(), sourceSize, output.data(), destinationSize));
    EXPECT_EQ(output, sample);

    DecompressorPtr lzmaDecompressor = Create(kCompressionLzma);
    sourceSize = lzma.size();
    destinationSize = output.size();
    std::fill(output.begin(), output.end(), 0);
    ASSERT_TRUE(lzmaDecompressor->DecompressMemory(lzma.data(), sourceSize, output.data(), destinationSize));
    EXPECT_EQ(output, sample);
    for (const size_t chunk : {size_t(5), size_t(333), lzma.size()})
        EXPECT_EQ(Stream(*lzmaDecompressor, lzma, sample.size(), chunk, 4096), sample) << "chunks of " << chunk;

    // Cut short: while more input may follow the decoder waits for it; on the last chunk the
    // short output is a failure.
    const std::vector<uint8_t> truncated(lzma.begin(), lzma.begin() + lzma.size() / 2);
    for (const bool last : {false, true})
    {
        void* context = nullptr;
        ASSERT_TRUE(lzmaDecompressor->StartStreaming(context, sample.size()));
        sourceSize = truncated.size();
        destinationSize = output.size();
        EXPECT_EQ(lzmaDecompressor->DecompressStreaming(context, truncated.data(), sourceSize, output.data(), destinationSize, last),
            !last);
        if (!last)
        {
            EXPECT_EQ(sourceSize, truncated.size());
            EXPECT_LT(destinationSize, sample.size());
            EXPECT_TRUE(std::equal(output.begin(), output.begin() + destinationSize, sample.begin()));
        }
        lzmaDecompressor->EndStreaming(context);
    }
    // Everything there on the last chunk, with the end marker: success even though the window
    // asked for more than the stream holds.
    {
        void* context = nullptr;
        ASSERT_TRUE(lzmaDecompressor->StartStreaming(context, sample.size() + 100));
        std::vector<uint8_t> larger(sample.size() + 100);
        sourceSize = lzma.size();
        destinationSize = larger.size();
        EXPECT_TRUE(lzmaDecompressor->DecompressStreaming(context, lzma.data(), sourceSize, larger.data(), destinationSize, true));
        EXPECT_EQ(destinationSize, sample.size());
        lzmaDecompressor->EndStreaming(context);
    }

    // A null source is refused before the decoder sees it, before and after the properties.
    void* context = nullptr;
    ASSERT_TRUE(lzmaDecompressor->StartStreaming(context, sample.size()));
    sourceSize = 0;
    destinationSize = output.size();
    EXPECT_FALSE(lzmaDecompressor->DecompressStreaming(context, nullptr, sourceSize, output.data(), destinationSize, true));
    sourceSize = 100;
    destinationSize = 10;
    ASSERT_TRUE(lzmaDecompressor->DecompressStreaming(context, lzma.data(), sourceSize, output.data(), destinationSize, false));
    sourceSize = 0;
    destinationSize = output.size();
    EXPECT_FALSE(lzmaDecompressor->DecompressStreaming(context, nullptr, sourceSize, output.data(), destinationSize, true));
    lzmaDecompressor->EndStreaming(context);
}
