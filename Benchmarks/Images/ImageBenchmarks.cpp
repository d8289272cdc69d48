// Image benchmarks, each against its anchor in the same run:
//   BM_Remap_RGB24_to_ARGB32 / BM_ByteLoop_RGB24_to_ARGB32: 1024 x 1024 pixels converted by the
//     vector kernel against a plain loop that writes the four bytes of each pixel; and against
//     BM_StbResize_RGB24_Scale1, stbir_resize of the same image to its own size.
//   BM_TwoStep_RGB565_to_RGBAHalf / BM_Direct_RGB565_to_ARGB32: a conversion through an ARGB32 row
//     against its first step alone (a lower bound).
//   BM_BilinearHalve_RGBA32 / BM_StbBoxHalve_RGBA32: 1024 x 1024 to 512 x 512 against
//     stbir_resize_uint8_generic with the box filter.
//   BM_CreateMipMap_RGBA32_1024 / BM_HalvingCalls_RGBA32_1024: the ten levels of a full chain against
//     the same ten bilinear halvings called one by one (the overhead of the mip builder).
//   BM_ProjectCubemapFaceToSH_64 / BM_DirectSHLoop_64: a 64 x 64 ARGB32 face projected onto the
//     nine-coefficient basis against a plain double-precision loop over the same basis and weights.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageBlitting.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include <cmath>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace
{
constexpr int32_t kSide = 1024;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& b : data)
    {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = uint8_t(state >> 24);
    }
    return data;
}

ImageReference ViewOf(std::vector<uint8_t>& bytes, int32_t width, int32_t height, TextureFormat format)
{
    return ImageReference(width, height, width * GetBytesPerPixel(format), format, bytes.data());
}

// A 1024 x 1024 image converted with a mode-0 blit.
void Conversion(benchmark::State& state, TextureFormat from, TextureFormat to)
{
    std::vector<uint8_t> source = Noise(size_t(kPixels) * GetBytesPerPixel(from)), destination(size_t(kPixels) * GetBytesPerPixel(to));
    const ImageReference fromView = ViewOf(source, kSide, kSide, from), toView = ViewOf(destination, kSide, kSide, to);
    for (auto _ : state)
    {
        BlitImage(toView, fromView, kImageBlitCopy);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Remap_RGB24_to_ARGB32(benchmark::State& state)
{
    Conversion(state, kTexFormatRGB24, kTexFormatARGB32);
}

void BM_ByteLoop_RGB24_to_ARGB32(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kPixels) * 3), destination(size_t(kPixels) * 4);
    for (auto _ : state)
    {
        const uint8_t* s = source.data();
        uint8_t* d = destination.data();
        for (int64_t i = 0; i < kPixels; ++i, s += 3, d += 4)
            d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_StbResize_RGB24_Scale1(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kPixels) * 3), destination(size_t(kPixels) * 3);
    for (auto _ : state)
    {
        stbir_resize(source.data(), kSide, kSide, 0, destination.data(), kSide, kSide, 0, STBIR_TYPE_UINT8, 3, -1, STBIR_FLAG_ALPHA_PREMULTIPLIED,
            STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_TwoStep_RGB565_to_RGBAHalf(benchmark::State& state)
{
    Conversion(state, kTexFormatRGB565, kTexFormatRGBAHalf);
}

void BM_Direct_RGB565_to_ARGB32(benchmark::State& state)
{
    Conversion(state, kTexFormatRGB565, kTexFormatARGB32);
}

void BM_BilinearHalve_RGBA32(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kPixels) * 4), destination(static_cast<size_t>(kPixels));
    const ImageReference from = ViewOf(source, kSide, kSide, kTexFormatRGBA32), to = ViewOf(destination, kSide / 2, kSide / 2, kTexFormatRGBA32);
    for (auto _ : state)
    {
        BlitImage(to, from, kImageBlitBilinear);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_StbBoxHalve_RGBA32(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kPixels) * 4), destination(static_cast<size_t>(kPixels));
    for (auto _ : state)
    {
        stbir_resize_uint8_generic(source.data(), kSide, kSide, 0, destination.data(), kSide / 2, kSide / 2, 0, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED,
            STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_CreateMipMap_RGBA32_1024(benchmark::State& state)
{
    const int32_t levels = CalculateMipMapCount3D(kSide, kSide, 1);
    std::vector<uint8_t> chain = Noise(CalculateImageSizeWithFullMipChain(kSide, kSide, kTexFormatRGBA32));
    for (auto _ : state)
    {
        CreateMipMap(chain.data(), kSide, kSide, 1, kTexFormatRGBA32, levels);
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_HalvingCalls_RGBA32_1024(benchmark::State& state)
{
    const int32_t levels = CalculateMipMapCount3D(kSide, kSide, 1);
    std::vector<uint8_t> chain = Noise(CalculateImageSizeWithFullMipChain(kSide, kSide, kTexFormatRGBA32));
    for (auto _ : state)
    {
        uint8_t* level = chain.data();
        for (int32_t i = 0, side = kSide; i + 1 < levels; ++i, side /= 2)
        {
            uint8_t* next = level + size_t(side) * side * 4;
            BlitImage(ImageReference(side / 2, side / 2, side * 2, kTexFormatRGBA32, next), ImageReference(side, side, side * 4, kTexFormatRGBA32, level),
                kImageBlitBilinear);
            level = next;
        }
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
constexpr int32_t kFaceSide = 64;

void BM_ProjectCubemapFaceToSH_64(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Noise(size_t(kFaceSide) * kFaceSide * 4);
    const ImageReference face = ViewOf(bytes, kFaceSide, kFaceSide, kTexFormatARGB32);
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    for (auto _ : state)
    {
        ProjectCubemapFaceToSH(probe, face, Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0), false);
        benchmark::DoNotOptimize(&probe);
    }
    state.SetItemsProcessed(state.iterations() * kFaceSide * kFaceSide);
}

void BM_DirectSHLoop_64(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Noise(size_t(kFaceSide) * kFaceSide * 4);
    double probe[3][9] = {};
    for (auto _ : state)
    {
        double local[3][9] = {};
        double weightSum = 0.0;
        for (int32_t i = 0; i < kFaceSide; ++i)
        {
            const double v = -1.0 + (2.0 * i + 1.0) / kFaceSide;
            for (int32_t j = 0; j < kFaceSide; ++j)
            {
                const double u = -1.0 + (2.0 * j + 1.0) / kFaceSide;
                const double l2 = 1.0 + u * u + v * v;
                const double w = 4.0 / (std::sqrt(l2) * l2);
                const double dx = 1.0, dy = -v, dz = -u, length = std::sqrt(dx * dx + dy * dy + dz * dz);
                const double x = dx / length, y = dy / length, z = dz / length;
                const double basis[9] = {0.282095, -0.488603 * y, 0.488603 * z, -0.488603 * x, 1.092548 * x * y, -1.092548 * y * z,
                    0.946175 * (z * z - 1.0 / 3.0), -1.092548 * x * z, 0.546274 * (x * x - y * y)};
                const uint8_t* texel = bytes.data() + (size_t(i) * kFaceSide + j) * 4;
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 9; ++k)
                        local[c][k] += basis[k] * (texel[1 + c] / 255.0) * w;
                weightSum += w;
            }
        }
        const double scale = 12.566371 / weightSum / 6.0;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
                probe[c][k] += local[c][k] * kSHConvolvedBasis[k] * scale;
        benchmark::DoNotOptimize(&probe);
    }
    state.SetItemsProcessed(state.iterations() * kFaceSide * kFaceSide);
}
} // namespace

BENCHMARK(BM_ProjectCubemapFaceToSH_64);
BENCHMARK(BM_DirectSHLoop_64);
BENCHMARK(BM_Remap_RGB24_to_ARGB32);
BENCHMARK(BM_ByteLoop_RGB24_to_ARGB32);
BENCHMARK(BM_StbResize_RGB24_Scale1);
BENCHMARK(BM_TwoStep_RGB565_to_RGBAHalf);
BENCHMARK(BM_Direct_RGB565_to_ARGB32);
BENCHMARK(BM_BilinearHalve_RGBA32);
BENCHMARK(BM_StbBoxHalve_RGBA32);
BENCHMARK(BM_CreateMipMap_RGBA32_1024);
BENCHMARK(BM_HalvingCalls_RGBA32_1024);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Remap_RGB24_to_ARGB32", "BM_ByteLoop_RGB24_to_ARGB32");
        reporter.PrintRatio("BM_Remap_RGB24_to_ARGB32", "BM_StbResize_RGB24_Scale1");
        reporter.PrintRatio("BM_TwoStep_RGB565_to_RGBAHalf", "BM_Direct_RGB565_to_ARGB32");
        reporter.PrintRatio("BM_BilinearHalve_RGBA32", "BM_StbBoxHalve_RGBA32");
        reporter.PrintRatio("BM_CreateMipMap_RGBA32_1024", "BM_HalvingCalls_RGBA32_1024");
        reporter.PrintRatio("BM_ProjectCubemapFaceToSH_64", "BM_DirectSHLoop_64");
    });
    return Kestu::Bench::FinishBenchmarks();
}
