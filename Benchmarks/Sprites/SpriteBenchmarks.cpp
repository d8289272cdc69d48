// Sprite benchmarks, each against its anchor in the same run:
//   BM_UpdateTextureCoordinates_1000 / BM_AffineMapLoop_1000: texture coordinates of a 1,000-vertex
//     mesh recomputed from its positions against a plain loop computing the same two affine maps.
//   BM_MakeSharedMeshDataExclusive / BM_MemcpyMeshBytes: the deep copy that unshares a mesh a
//     render node still holds (1,000 vertices, 3,000 indices) against memcpy of its bytes.
//   BM_LoadSprites_1000 / BM_MemcpySpriteBytes_1000: 1,000 quad sprites read from their layout
//     bytes against memcpy of the same bytes.
//   BM_AtlasGetRenderData_10000 / BM_UnorderedMapLookup_10000: an atlas's record lookup for each
//     of 10,000 packed sprites against std::unordered_map keyed by the same 24 key bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteMeshServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr uint32_t kVertices = 1000;
constexpr uint32_t kIndices = 3000;
constexpr int kSprites = 1000;

Texture2D* s_Texture = nullptr;

// A mesh of kVertices positions on a grid and kIndices indices, on the 256 x 128 texture.
void FillMesh(SpriteRenderData& data)
{
    data.texture = s_Texture;
    data.uvTransform = Vector4f(16, 80, 16, 40);
    SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
    ResizeSpriteSharedMesh(*mesh, kVertices);
    uint32_t stride = 0;
    uint8_t* position = mesh->vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    for (uint32_t i = 0; i < kVertices; ++i)
    {
        const float xyz[3] = {float(i % 40) * 0.05f - 1.0f, float(i / 40) * 0.04f - 0.5f, 0.0f};
        std::memcpy(position + size_t(i) * stride, xyz, sizeof(xyz));
    }
    mesh->indexData.resize_initialized(size_t(kIndices) * 2);
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh->indexData.data());
    for (uint32_t i = 0; i < kIndices; ++i)
        indices[i] = uint16_t(i % kVertices);
    mesh->Release();
}

void BM_UpdateTextureCoordinates_1000(benchmark::State& state)
{
    SpriteRenderData data;
    FillMesh(data);
    const Vector2f pivot(0.5f, 0.5f);
    const Rectf rect(0, 0, 32, 16);
    for (auto _ : state)
    {
        data.UpdateTextureCoordinates(true, pivot, rect);
        benchmark::DoNotOptimize(data.GetSharedMeshData()->vertices.GetDataPtr());
    }
}
BENCHMARK(BM_UpdateTextureCoordinates_1000);

void BM_AffineMapLoop_1000(benchmark::State& state)
{
    std::vector<float> positions(size_t(kVertices) * 3), uvs(size_t(kVertices) * 2);
    for (uint32_t i = 0; i < kVertices; ++i)
    {
        positions[i * 3] = float(i % 40) * 0.05f - 1.0f;
        positions[i * 3 + 1] = float(i / 40) * 0.04f - 0.5f;
    }
    const float w = 256, h = 128;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            uvs[i * 2] = (positions[i * 3] * 16 + 80) / w;
            uvs[i * 2 + 1] = (positions[i * 3 + 1] * 16 + 40) / h;
        }
        benchmark::DoNotOptimize(uvs.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AffineMapLoop_1000);

void BM_MakeSharedMeshDataExclusive(benchmark::State& state)
{
    SpriteRenderData data;
    FillMesh(data);
    for (auto _ : state)
    {
        SpriteMeshData* held = data.AcquireSharedMeshData();
        data.MakeSharedMeshDataExclusive();
        benchmark::DoNotOptimize(data.GetSharedMeshData());
        state.PauseTiming();
        held->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MakeSharedMeshDataExclusive);

void BM_MemcpyMeshBytes(benchmark::State& state)
{
    SpriteRenderData data;
    FillMesh(data);
    const SpriteMeshData& mesh = *data.GetSharedMeshData();
    const size_t vertexBytes = size_t(mesh.vertices.GetDataSize());
    const size_t indexBytes = mesh.indexData.size();
    for (auto _ : state)
    {
        std::vector<uint8_t> vertices(vertexBytes), indices(indexBytes);
        std::memcpy(vertices.data(), mesh.vertices.GetDataPtr(), vertexBytes);
        std::memcpy(indices.data(), mesh.indexData.data(), indexBytes);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_MemcpyMeshBytes);

struct SpriteBytes
{
    std::vector<Sprite*> sprites;
    std::vector<std::vector<uint8_t>> bytes;
};
SpriteBytes* s_Sprites = nullptr;

void BM_LoadSprites_1000(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kSprites; ++i)
        {
            const std::vector<uint8_t>& bytes = s_Sprites->bytes[size_t(i)];
            transfertest::MemoryData data(bytes);
            LayoutBinaryReader reader(kNoTransferFlags);
            reader.BeginReading(data.Cacher(), 0, bytes.size());
            reader.TransferObject(*s_Sprites->sprites[size_t(i)]);
            reader.EndReading();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadSprites_1000);

void BM_MemcpySpriteBytes_1000(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> copies(s_Sprites->bytes.size());
    for (size_t i = 0; i < copies.size(); ++i)
        copies[i].resize(s_Sprites->bytes[i].size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < copies.size(); ++i)
            std::memcpy(copies[i].data(), s_Sprites->bytes[i].data(), copies[i].size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpySpriteBytes_1000);

constexpr int kPackedSprites = 10000;

struct PackedSprites
{
    SpriteAtlas* atlas = nullptr;
    std::vector<Sprite*> sprites;
};
PackedSprites* s_Packed = nullptr;

void BM_AtlasGetRenderData_10000(benchmark::State& state)
{
    const SpriteAtlas& atlas = *s_Packed->atlas;
    for (auto _ : state)
        for (const Sprite* sprite : s_Packed->sprites)
            benchmark::DoNotOptimize(atlas.GetRenderData(sprite));
}
BENCHMARK(BM_AtlasGetRenderData_10000);

// The anchor's key: the same 24 bytes, hashed by the standard library.
struct KeyBytes
{
    uint8_t bytes[24];
    bool operator==(const KeyBytes& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }
};
struct KeyBytesHash
{
    size_t operator()(const KeyBytes& key) const
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(key.bytes), sizeof(key.bytes)));
    }
};
KeyBytes BytesOf(const SpriteRenderDataKey& key)
{
    KeyBytes bytes;
    std::memcpy(bytes.bytes, key.first.data, 16);
    std::memcpy(bytes.bytes + 16, &key.second, 8);
    return bytes;
}

void BM_UnorderedMapLookup_10000(benchmark::State& state)
{
    std::unordered_map<KeyBytes, SpriteAtlasData, KeyBytesHash> map;
    for (const Sprite* sprite : s_Packed->sprites)
        map.emplace(BytesOf(sprite->GetRenderDataKey()), SpriteAtlasData());
    for (auto _ : state)
        for (const Sprite* sprite : s_Packed->sprites)
        {
            auto found = map.find(BytesOf(sprite->GetRenderDataKey()));
            benchmark::DoNotOptimize(found != map.end() ? &found->second : nullptr);
        }
}
BENCHMARK(BM_UnorderedMapLookup_10000);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules({.modules = {"2D", "Graphics", "Misc"}});
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        SetGfxDevice(&device);
        s_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        s_Texture->InitTexture(256, 128, kTexFormatRGBA32);
        SpriteBytes sprites;
        for (int i = 0; i < kSprites; ++i)
        {
            Sprite* sprite = ProduceObject<Sprite>();
            sprite->SetRect(Rectf(0, 0, 32, 16));
            sprite->GetRenderData().texture = s_Texture;
            SpriteMeshData* mesh = sprite->GetRenderData().AcquireWritableSharedMeshData();
            SetSpriteQuadMesh(*mesh, -1, -0.5f, 1, 0.5f);
            mesh->Release();
            dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
            WriteObjectLayout(*sprite, written);
            sprites.bytes.emplace_back(written.begin(), written.end());
            sprites.sprites.push_back(sprite);
        }
        s_Sprites = &sprites;
        PackedSprites packed;
        packed.atlas = ProduceObject<SpriteAtlas>();
        for (int i = 0; i < kPackedSprites; ++i)
        {
            Sprite* sprite = ProduceObject<Sprite>();
            const SpriteRenderDataKey key = {GUID(uint32_t(i) * 2654435761u, 7, uint32_t(i), 9), int64_t(i) * 21};
            sprite->SetRenderDataKey(key);
            packed.atlas->AddRenderData(key, SpriteAtlasData());
            packed.sprites.push_back(sprite);
        }
        s_Packed = &packed;
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_UpdateTextureCoordinates_1000", "BM_AffineMapLoop_1000");
            reporter.PrintRatio("BM_MakeSharedMeshDataExclusive", "BM_MemcpyMeshBytes");
            reporter.PrintRatio("BM_LoadSprites_1000", "BM_MemcpySpriteBytes_1000");
            reporter.PrintRatio("BM_AtlasGetRenderData_10000", "BM_UnorderedMapLookup_10000");
        });
        for (Sprite* sprite : packed.sprites)
            DestroySingleObject(sprite);
        DestroySingleObject(packed.atlas);
        for (Sprite* sprite : sprites.sprites)
            DestroySingleObject(sprite);
        DestroySingleObject(s_Texture);
        SetGfxDevice(nullptr);
    }
    return Kestu::Bench::FinishBenchmarks();
}
