#include <png.h>
#include <cstring>
#include <vector>
#include <jpeglib.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/ImageConversion/ExrWriter.h"
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/Tests/JpegTestFiles.h"
#include "Modules/ImageConversion/TextureEncoding.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// A smooth picture with some detail, as art is.
Bytes Picture(int side, int channels)
{
    Bytes pixels(size_t(side) * side * channels);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t(y) * side + x) * channels + c] = uint8_t((x * (c + 1) + y * 3 + ((x ^ y) & 15)) & 255);
    return pixels;
}

Bytes s_Png512;
Bytes s_Jpeg1024;
Bytes s_Rgba512;
std::vector<float> s_Planes512[4];

Bytes WritePng(const Bytes& rgba, int side)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(side);
    image.height = png_uint_32(side);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
    file.resize(size);
    return file;
}

void BM_PngDecode_512(benchmark::State& state)
{
    Bytes pixels(512 * 512 * 4);
    for (auto _ : state)
    {
        PngDecoder decoder;
        MemoryReadSource source = {s_Png512.data(), s_Png512.size()};
        decoder.Open(&source, &ReadFromMemory);
        decoder.Decode(pixels.data(), 512 * 4, true, kTexFormatARGB32);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PngDecode_512);

void BM_PngDecode_512_Stb(benchmark::State& state)
{
    for (auto _ : state)
    {
        int w, h, n;
        stbi_uc* pixels = stbi_load_from_memory(s_Png512.data(), int(s_Png512.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(BM_PngDecode_512_Stb);

void BM_PngDecode_512_Simplified(benchmark::State& state)
{
    Bytes pixels(512 * 512 * 4);
    for (auto _ : state)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, s_Png512.data(), s_Png512.size());
        image.format = PNG_FORMAT_ARGB;
        png_image_finish_read(&image, nullptr, pixels.data(), -512 * 4, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PngDecode_512_Simplified);

void BM_JpegDecode_1024(benchmark::State& state)
{
    Bytes pixels(1024 * 1024 * 3);
    for (auto _ : state)
    {
        JpegDecoder decoder;
        MemoryReadSource source = {s_Jpeg1024.data(), s_Jpeg1024.size()};
        decoder.Open(&source, &ReadFromMemory);
        decoder.Decode(pixels.data(), 1024 * 3, true, kTexFormatRGB24);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegDecode_1024);

void BM_JpegDecode_1024_Stb(benchmark::State& state)
{
    for (auto _ : state)
    {
        int w, h, n;
        stbi_uc* pixels = stbi_load_from_memory(s_Jpeg1024.data(), int(s_Jpeg1024.size()), &w, &h, &n, 3);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(BM_JpegDecode_1024_Stb);

void BM_JpegDecode_1024_Scanlines(benchmark::State& state)
{
    Bytes pixels(1024 * 1024 * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, s_Jpeg1024.data(), s_Jpeg1024.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(1023 - info.output_scanline) * 1024 * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegDecode_1024_Scanlines);

void BM_PngEncode_512(benchmark::State& state)
{
    const ImageReference image(512, 512, 512 * 4, kTexFormatRGBA32, s_Rgba512.data());
    for (auto _ : state)
    {
        dynamic_array<uint8_t> out(MemLabelIdentifier::TempAlloc);
        EncodeImageToPNG(image, out, 0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncode_512);

void BM_PngEncode_512_Simplified(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The same zlib level as the engine's writer would be fairer, but the simplified writer
        // fixes its own; it is the library's quickest whole-image path.
        Bytes file = WritePng(s_Rgba512, 512);
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_PngEncode_512_Simplified);

void ExrWrite(benchmark::State& state, int32_t compression)
{
    ExrChannelDesc channels[4] = {};
    const char* names = "ABGR";
    const void* planes[4];
    int32_t input[4], output[4];
    for (int c = 0; c < 4; ++c)
    {
        channels[c].name[0] = names[c];
        planes[c] = s_Planes512[3 - c].data();
        input[c] = kExrPixelFloat;
        output[c] = kExrPixelHalf;
    }
    const ExrImageDesc image = {planes, 512, 512};
    const ExrHeaderDesc header = {4, channels, input, output, compression, 0, nullptr};
    for (auto _ : state)
    {
        dynamic_array<uint8_t> file(MemLabelIdentifier::TempAlloc);
        WriteExrToMemory(&image, &header, &file, nullptr);
        benchmark::DoNotOptimize(file.data());
    }
}

class MemoryOut : public Imf::OStream
{
public:
    MemoryOut() : Imf::OStream("memory") {}
    void write(const char c[], int n) override
    {
        if (bytes.size() < at + size_t(n))
            bytes.resize(at + size_t(n));
        memcpy(bytes.data() + at, c, size_t(n));
        at += size_t(n);
    }
    uint64_t tellp() override { return at; }
    void seekp(uint64_t position) override { at = position; }
    std::vector<char> bytes;
    uint64_t at = 0;
};

void ExrWriteAnchor(benchmark::State& state, Imf::Compression compression)
{
    std::vector<Imf::Rgba> pixels(512 * 512);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Imf::Rgba(s_Planes512[0][i], s_Planes512[1][i], s_Planes512[2][i], s_Planes512[3][i]);
    for (auto _ : state)
    {
        MemoryOut out;
        {
            Imf::RgbaOutputFile file(out, Imf::Header(512, 512, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, compression), Imf::WRITE_RGBA);
            file.setFrameBuffer(pixels.data(), 1, 512);
            file.writePixels(512);
        }
        benchmark::DoNotOptimize(out.bytes.data());
    }
}

void BM_ExrWrite_ZIP_512(benchmark::State& state)
{
    ExrWrite(state, kExrZipCompression);
}
BENCHMARK(BM_ExrWrite_ZIP_512);

void BM_ExrWrite_ZIP_512_OpenEXR(benchmark::State& state)
{
    ExrWriteAnchor(state, Imf::ZIP_COMPRESSION);
}
BENCHMARK(BM_ExrWrite_ZIP_512_OpenEXR);

void BM_ExrWrite_PIZ_512(benchmark::State& state)
{
    ExrWrite(state, kExrPizCompression);
}
BENCHMARK(BM_ExrWrite_PIZ_512);

void BM_ExrWrite_PIZ_512_OpenEXR(benchmark::State& state)
{
    ExrWriteAnchor(state, Imf::PIZ_COMPRESSION);
}
BENCHMARK(BM_ExrWrite_PIZ_512_OpenEXR);

const TestModules kCodecBenchModules = {
    .modules = {"Graphics", "Misc", "ImageConversion"},
};
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kCodecBenchModules);
    // OpenEXR's own writer on this thread alone, as the engine's.
    Imf::setGlobalThreadCount(0);
    s_Rgba512 = Picture(512, 4);
    s_Png512 = WritePng(s_Rgba512, 512);
    s_Jpeg1024 = imagetest::WriteJpeg(Picture(1024, 3), 1024, 1024, 90, false);
    for (int c = 0; c < 4; ++c)
    {
        s_Planes512[c].resize(512 * 512);
        for (size_t i = 0; i < s_Planes512[c].size(); ++i)
            s_Planes512[c][i] = float(s_Rgba512[i * 4 + size_t(c)]) / 64.0f;
    }
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_PngDecode_512", "BM_PngDecode_512_Stb");
        reporter.PrintRatio("BM_PngDecode_512", "BM_PngDecode_512_Simplified");
        reporter.PrintRatio("BM_JpegDecode_1024", "BM_JpegDecode_1024_Stb");
        reporter.PrintRatio("BM_JpegDecode_1024", "BM_JpegDecode_1024_Scanlines");
        reporter.PrintRatio("BM_PngEncode_512", "BM_PngEncode_512_Simplified");
        reporter.PrintRatio("BM_ExrWrite_ZIP_512", "BM_ExrWrite_ZIP_512_OpenEXR");
        reporter.PrintRatio("BM_ExrWrite_PIZ_512", "BM_ExrWrite_PIZ_512_OpenEXR");
    });
    return Kestu::Bench::FinishBenchmarks();
}
