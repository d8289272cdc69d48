// The GI kit on its own: its allocator's counts, its writers against its readers, the RGBX
// texture, and the surface buffers with their refusals.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "kits/enlighten/data.h"
#include "kits/enlighten/materials.h"

using namespace Enlighten;

namespace
{
template<class Record>
void ExpectSameRecord(const Record& a, const Record& b)
{
    EXPECT_EQ(0, std::memcmp(&a.header, &b.header, sizeof(a.header)));
    for (int i = 0; i < Record::kBlockCount; ++i)
    {
        EXPECT_EQ(a.blocks[i].length, b.blocks[i].length) << i;
        EXPECT_EQ(a.blocks[i].type, b.blocks[i].type) << i;
        EXPECT_EQ(a.blocks[i].target, b.blocks[i].target) << i;
        ASSERT_EQ(a.blocks[i].payload == nullptr, b.blocks[i].payload == nullptr) << i;
        if (a.blocks[i].payload != nullptr)
        {
            EXPECT_EQ(0, std::memcmp(a.blocks[i].payload, b.blocks[i].payload, size_t(a.blocks[i].length))) << i;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b.blocks[i].payload) % 16) << i;
        }
    }
}

// Every slot filled with distinct bytes (slot 1 left empty), written, read back with every mask bit.
template<class Record, class Write, class Read>
void RoundTrip(const char* recordName, Write write, Read read)
{
    Record* record = CreateRecord<Record>();
    ASSERT_NE(nullptr, record);
    std::memset(static_cast<void*>(&record->header), 0x5A, sizeof(record->header));
    for (int i = 0; i < Record::kBlockCount; ++i)
    {
        std::vector<uint8_t> bytes(size_t(3 + 7 * i));
        for (size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = uint8_t(i * 31 + b);
        ASSERT_TRUE(SetRecordBlock(*record, i, uint16_t(100 + i), kCurrentTarget, bytes.data(), i == 1 ? 0 : int32_t(bytes.size())));
    }
    EXPECT_FALSE(SetRecordBlock(*record, Record::kBlockCount, 0, 0, nullptr, 0));
    EXPECT_FALSE(SetRecordBlock(*record, 0, 0, 0, "x", -1));
    EXPECT_EQ(1, Geo::GetLiveAllocationCount(recordName));

    Geo::GeoMemoryStream stream;
    ASSERT_TRUE(write(&stream, *record));
    stream.SetPosition(0);
    Record* read_ = read(&stream);
    ASSERT_NE(nullptr, read_);
    EXPECT_EQ(stream.GetSize(), stream.GetPosition());
    ExpectSameRecord(*record, *read_);
    DeleteRecord(record);
    DeleteRecord(read_);
    DeleteRecord<Record>(nullptr);
    EXPECT_EQ(0, Geo::GetLiveAllocationCount(recordName));
    EXPECT_EQ(0, Geo::GetLiveAllocationCount((std::string(recordName) + " block").c_str()));
}
} // namespace

TEST(EnlightenKitData, EveryRecordKindReadsBackWhatItsWriterWrote)
{
    RoundTrip<InputWorkspace>("InputWorkspace", &WriteInputWorkspace, [](Geo::IGeoInputStream* s) { return ReadInputWorkspace(s, ~0u); });
    RoundTrip<RadSystemCore>("RadSystemCore", &WriteRadSystemCore, [](Geo::IGeoInputStream* s) { return ReadRadSystemCore(s, ~0u); });
    RoundTrip<RadProbeSetCore>("RadProbeSetCore", &WriteRadProbeSetCore, [](Geo::IGeoInputStream* s) { return ReadRadProbeSetCore(s, ~0u); });
    RoundTrip<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData", &WriteClusterAlbedoWorkspaceMaterialData,
        &ReadClusterAlbedoWorkspaceMaterialData);
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("GeoMemoryStream"));
}

TEST(EnlightenKitData, TheAllocatorCountsLiveBlocksByTheirAllocationName)
{
    const int64_t before = Geo::GetLiveAllocationCount();
    void* a = Geo::Allocate(24, 64, "KitTest");
    void* b = Geo::Allocate(8, 8, "KitTest");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 64);
    EXPECT_EQ(2, Geo::GetLiveAllocationCount("KitTest"));
    EXPECT_EQ(before + 2, Geo::GetLiveAllocationCount());
    // Freed under another name: the block still leaves its allocation name's count.
    Geo::Free(a, "KitTest this");
    Geo::Free(b, "KitTest");
    Geo::Free(nullptr, "KitTest");
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("KitTest"));
    EXPECT_EQ(1, Geo::GetFreeCount("KitTest this"));
    EXPECT_EQ(nullptr, Geo::Allocate(0, 16, "KitTest"));
    EXPECT_EQ(nullptr, Geo::Allocate(16, 12, "KitTest"));
    EXPECT_EQ(before, Geo::GetLiveAllocationCount());
}

TEST(EnlightenKitData, RGBXTexturesRoundTripAndRefuseWhatTheStreamCannotHold)
{
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::MakeEmpty();
    ASSERT_TRUE(texture->Resize(3, 2));
    for (int i = 0; i < 24; ++i)
        texture->Texels()[i] = uint8_t(i * 9);
    Geo::GeoMemoryStream stream;
    ASSERT_TRUE(texture->Save(&stream));
    ASSERT_EQ(12u + 24u, stream.GetSize());
    stream.SetPosition(0);
    Geo::GeoRGBXTexture* loaded = Geo::GeoRGBXTexture::MakeEmpty();
    ASSERT_TRUE(loaded->Load(&stream, ~0u));
    EXPECT_EQ(3, loaded->Width());
    EXPECT_EQ(2, loaded->Height());
    EXPECT_EQ(0, std::memcmp(texture->Texels(), loaded->Texels(), 24));

    // A size beyond the bytes there, a negative size and a wrong magic leave the texels alone.
    struct Case
    {
        uint32_t magic;
        int32_t width, height;
    };
    for (const Case& c : {Case{Geo::GeoRGBXTexture::kMagic, 1000, 1000}, Case{Geo::GeoRGBXTexture::kMagic, -1, 4}, Case{0x12345678u, 1, 1}})
    {
        Geo::GeoMemoryStream bad;
        bad.Write(&c.magic, 4, 1);
        bad.Write(&c.width, 4, 1);
        bad.Write(&c.height, 4, 1);
        bad.Write(texture->Texels(), 1, 24);
        bad.SetPosition(0);
        EXPECT_FALSE(loaded->Load(&bad, ~0u)) << c.width;
        EXPECT_EQ(3, loaded->Width());
    }
    texture->Release();
    loaded->Release();
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("GeoRGBXTexture"));
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("GeoRGBXTexture texels"));
}

namespace
{
// A 2 x 2 system with two materials: texels 0-1 and 2-3.
struct SystemData
{
    InputWorkspace* workspace = CreateRecord<InputWorkspace>();
    ClusterAlbedoWorkspaceMaterialData* materials = CreateRecord<ClusterAlbedoWorkspaceMaterialData>();
    std::vector<uint8_t> workspaceMemory, albedoMemory, emissiveMemory;
    DynamicMaterialWorkspace* dynamic = nullptr;
    AlbedoBuffer* albedo = nullptr;
    EmissiveBuffer* emissive = nullptr;

    SystemData()
    {
        const InputWorkspaceTexels texels = {2, 2};
        SetRecordBlock(*workspace, 0, 1, kCurrentTarget, &texels, sizeof(texels));
        uint8_t ranges[4 + 2 * sizeof(MaterialTexelRange)];
        const uint32_t count = 2;
        const MaterialTexelRange list[2] = {{{1, 1}, 0, 2}, {{2, 2}, 2, 2}};
        std::memcpy(ranges, &count, 4);
        std::memcpy(ranges + 4, list, sizeof(list));
        SetRecordBlock(*materials, 0, 1, kCurrentTarget, ranges, sizeof(ranges));
        workspaceMemory.resize(CalcDynamicMaterialWorkspaceSize(materials) + 16);
        albedoMemory.resize(CalcAlbedoBufferSize(workspace) + 16);
        emissiveMemory.resize(CalcEmissiveBufferSize(workspace) + 16);
        dynamic = CreateDynamicMaterialWorkspace(materials, Aligned(workspaceMemory));
        albedo = CreateAlbedoBuffer(workspace, Aligned(albedoMemory));
        emissive = CreateEmissiveBuffer(workspace, Aligned(emissiveMemory));
    }
    ~SystemData()
    {
        DeleteRecord(workspace);
        DeleteRecord(materials);
    }
    static void* Aligned(std::vector<uint8_t>& memory)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(memory.data());
        return memory.data() + ((16 - address % 16) % 16);
    }
};
} // namespace

TEST(EnlightenKitMaterials, BuffersComeFromTheTexturesAndDynamicMaterialsOverrideTheirEmission)
{
    SystemData system;
    EXPECT_EQ(16u + 4 * 16, CalcAlbedoBufferSize(system.workspace));
    ASSERT_NE(nullptr, system.albedo);
    EXPECT_EQ(4, GetBufferTexelCount(system.albedo));

    uint8_t rgba[16];
    for (int i = 0; i < 16; ++i)
        rgba[i] = uint8_t(i * 17);
    ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, {rgba, 2, 2, 8}, kInitialiseWholeSystem, system.albedo));
    EXPECT_EQ(1u, GetBufferVersion(system.albedo));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(float(i * 17) / 255.0f, GetBufferTexels(system.albedo)[i]) << i;

    uint16_t halves[16];
    for (int i = 0; i < 16; ++i)
        halves[i] = FloatToHalf(0.25f * float(i));
    ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(system.dynamic, system.materials, {halves, 2, 2, 16}, kInitialiseWholeSystem, system.emissive));
    EXPECT_FLOAT_EQ(3.75f, GetBufferTexels(system.emissive)[15]);

    // Material 2 (texels 2 and 3) made dynamic and red: only its texels change.
    std::vector<uint8_t> lookup(CalcMaterialGuidsLookupWorkspaceSize(system.materials));
    const Geo::GeoGuid all = {~0ull, ~0ull};
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(SetMaterialEmissiveColour(system.dynamic, system.materials, {2, 2}, all, all, red, lookup.data())) << "not dynamic yet";
    EXPECT_FALSE(InitialiseMaterialEmissiveAsDynamic(system.dynamic, system.materials, {3, 3}, all, all, lookup.data()));
    ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(system.dynamic, system.materials, {2, 2}, all, all, lookup.data()));
    ASSERT_TRUE(SetMaterialEmissiveColour(system.dynamic, system.materials, {2, 2}, all, all, red, lookup.data()));
    ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(system.dynamic, system.materials, {halves, 2, 2, 16}, kInitialiseWholeSystem, system.emissive));
    const float* emission = GetBufferTexels(system.emissive);
    EXPECT_FLOAT_EQ(1.75f, emission[7]);
    EXPECT_EQ(0, std::memcmp(red, emission + 8, sizeof(red)));
    EXPECT_EQ(0, std::memcmp(red, emission + 12, sizeof(red)));
    EXPECT_EQ(2u, GetBufferVersion(system.emissive));
    EXPECT_TRUE(UpdateEmissiveBuffer(system.dynamic, system.materials, system.emissive));
    EXPECT_EQ(3u, GetBufferVersion(system.emissive));
}

TEST(EnlightenKitMaterials, OperationsRefuseNullAndMismatchedInputs)
{
    SystemData system;
    uint8_t rgba[16] = {};
    const InputTextureSamplerParameters whole = {rgba, 2, 2, 8};
    struct Case
    {
        const char* what;
        bool result;
    };
    const Case cases[] = {
        {"null buffer", InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, whole, 1, nullptr)},
        {"null workspace", InitialiseAlbedoBufferFromTexture(nullptr, system.materials, whole, 1, system.albedo)},
        {"null material data", InitialiseAlbedoBufferFromTexture(system.dynamic, nullptr, whole, 1, system.albedo)},
        {"another flag", InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, whole, 2, system.albedo)},
        {"too few texels", InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, {rgba, 1, 2, 8}, 1, system.albedo)},
        {"short rows", InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, {rgba, 2, 2, 7}, 1, system.albedo)},
        {"no texels", InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, {nullptr, 2, 2, 8}, 1, system.albedo)},
        {"an emissive row of albedo bytes", InitialiseEmissiveBufferFromTexture(system.dynamic, system.materials, whole, 1, system.emissive)},
        {"albedo into an emissive buffer",
            InitialiseAlbedoBufferFromTexture(system.dynamic, system.materials, whole, 1, reinterpret_cast<AlbedoBuffer*>(system.emissive))},
        {"update without a workspace", UpdateAlbedoBuffer(nullptr, system.materials, system.albedo)},
        {"update of a null buffer", UpdateEmissiveBuffer(system.dynamic, system.materials, nullptr)},
        {"null lookup", InitialiseMaterialEmissiveAsDynamic(system.dynamic, system.materials, {1, 1}, {}, {}, nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(0u, GetBufferVersion(system.albedo));
    EXPECT_EQ(0u, GetBufferVersion(system.emissive));

    // Sizes and objects from data that cannot hold them.
    InputWorkspace* empty = CreateRecord<InputWorkspace>();
    EXPECT_EQ(0u, CalcAlbedoBufferSize(empty));
    EXPECT_EQ(0u, CalcAlbedoBufferSize(nullptr));
    uint8_t memory[64];
    EXPECT_EQ(nullptr, CreateAlbedoBuffer(empty, memory));
    const InputWorkspaceTexels negative = {-2, 3};
    SetRecordBlock(*empty, 0, 1, kCurrentTarget, &negative, sizeof(negative));
    EXPECT_EQ(0u, CalcEmissiveBufferSize(empty));
    ClusterAlbedoWorkspaceMaterialData* lying = CreateRecord<ClusterAlbedoWorkspaceMaterialData>();
    const uint32_t count = 1000;
    SetRecordBlock(*lying, 0, 1, kCurrentTarget, &count, 4);
    EXPECT_EQ(0u, CalcDynamicMaterialWorkspaceSize(lying));
    EXPECT_EQ(nullptr, CreateDynamicMaterialWorkspace(lying, memory));
    EXPECT_EQ(nullptr, CreateDynamicMaterialWorkspace(system.materials, nullptr));
    DeleteRecord(empty);
    DeleteRecord(lying);
}

TEST(EnlightenKitMaterials, HalfFloatsConvertBothWays)
{
    struct Case
    {
        uint16_t half;
        float value;
    };
    for (const Case& c : {Case{0x0000, 0.0f}, Case{0x3C00, 1.0f}, Case{0xC000, -2.0f}, Case{0x3555, 0.333251953125f}, Case{0x7BFF, 65504.0f},
             Case{0x0001, 5.9604645e-8f}, Case{0x7C00, INFINITY}})
    {
        EXPECT_EQ(c.value, HalfToFloat(c.half)) << std::hex << c.half;
        EXPECT_EQ(c.half, FloatToHalf(c.value)) << c.value;
    }
    EXPECT_EQ(0x7C00, FloatToHalf(1e6f));
    EXPECT_EQ(0x3C00, FloatToHalf(1.0004f)) << "rounds to nearest";
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(NAN))));
}
