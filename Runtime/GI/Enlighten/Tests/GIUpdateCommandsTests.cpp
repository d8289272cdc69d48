// The commands the engine writes to the GI kit: their wire layouts, the light records they are
// made from, the light key, the hand-over with the kit threaded and unthreaded; and the texture
// updaters the kit writes through.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/GI/Enlighten/KestuGPUTexture.h"
#include "Runtime/GI/Enlighten/KestuGPUTextureUpdater.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/Utilities/SpookyV2.h"

using namespace Enlighten;

namespace
{
typedef std::unique_ptr<SharedLightData, void (*)(SharedLightData*)> LightHolder;

LightHolder MakeLight(int32_t type)
{
    LightHolder light(KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer), [](SharedLightData* d) { d->Release(); });
    light->m_Type = type;
    light->m_LocalToWorld = Matrix4x4f::identity;
    light->m_Color = ColorRGBAf(1, 1, 1, 1);
    light->m_Intensity = 1.0f;
    light->m_BounceIntensity = 1.0f;
    light->m_Range = 10.0f;
    light->m_SpotAngle = 30.0f;
    return light;
}

template<class T>
T At(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
    return value;
}

void ExpectFloats(const void* record, size_t offset, std::vector<float> expected, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], At<float>(record, offset + 4 * i)) << what << " [" << i << "]";
}

Geo::GeoGuid CommandGuid(uint64_t a)
{
    Geo::GeoGuid guid;
    guid.A = a;
    guid.B = a * 3;
    return guid;
}

// A system that records the GUIDs given to it, in order (kit allocator, "RecordingSystem").
class RecordingSystem : public CpuSystem
{
public:
    RecordingSystem() : CpuSystem(0) {}
    void Record(Geo::GeoGuid guid) { received.push_back(guid.A); }
    void DestroySelf() override
    {
        this->~RecordingSystem();
        Geo::Free(this, "RecordingSystem this");
    }
    std::vector<uint64_t> received;
};

template<class Base>
class RecordingManager : public Base
{
public:
    RecordingManager() : Base(UpdateManagerProperties{}) {}
    CpuSystem* CreateCpuSystem() override { return new (Geo::Allocate(sizeof(RecordingSystem), 16, "RecordingSystem")) RecordingSystem(); }
};

// A system's input workspace naming its GUID.
struct WorkspaceFor
{
    explicit WorkspaceFor(uint64_t guid)
    {
        workspace = CreateRecord<InputWorkspace>();
        workspace->header.systemGuid = CommandGuid(guid);
    }
    ~WorkspaceFor() { DeleteRecord(workspace); }
    InputWorkspace* workspace;
};

const GISystemGuidSetter kRecord = static_cast<GISystemGuidSetter>(&RecordingSystem::Record);

template<class Command>
std::vector<uint8_t> CommandBytes(const GILightRecord& record)
{
    alignas(16) uint8_t buffer[sizeof(Command)];
    std::memset(buffer, 0xEE, sizeof(buffer));
    Command* command = new (buffer) Command;
    MakeLightUpdateCommand(record, *command);
    std::vector<uint8_t> bytes(buffer, buffer + sizeof(buffer));
    command->~Command();
    return bytes;
}
} // namespace

TEST(GIUpdateCommands, LightCommandsCarryTheRecordInTheKitsLayout)
{
    KestuInputLightFalloffTable* table = KESTU_NEW(KestuInputLightFalloffTable, MemLabelIdentifier::GI);
    table->AddRef();
    GILightRecord record;
    record.key = Hash128(0x1122334455667788ull, 0x99aabbccddeeff00ull);
    const float position[3] = {1, 2, 3}, direction[3] = {0.5f, -0.5f, 0.25f}, colour[4] = {0.5f, 0.25f, 0.125f, 0.75f};
    std::memcpy(record.position, position, sizeof(position));
    std::memcpy(record.direction, direction, sizeof(direction));
    std::memcpy(record.colour, colour, sizeof(colour));
    record.range = 7.0f;
    record.outerAngle = 1.5f;
    record.innerAngle = 1.25f;
    record.falloffTable = table;
    const std::vector<float> direction4 = {0.5f, -0.5f, 0.25f, 1.0f}, position4 = {1, 2, 3, 1}, colour4 = {0.5f, 0.25f, 0.125f, 0.75f};
    const float* tablePointer = table->GetData();
    const auto expectHeadAndTrailer = [&](const std::vector<uint8_t>& bytes, int32_t kind, size_t keyAt, uint8_t firstFlag) {
        EXPECT_EQ(kind, At<int32_t>(bytes.data(), 16));
        EXPECT_EQ(0, bytes[20]);
        EXPECT_EQ(0u, At<uint64_t>(bytes.data(), 24));
        EXPECT_EQ(0x1122334455667788ull, At<uint64_t>(bytes.data(), keyAt));
        EXPECT_EQ(0x99aabbccddeeff00ull, At<uint64_t>(bytes.data(), keyAt + 8));
        EXPECT_EQ(firstFlag, bytes[keyAt + 16]);
        EXPECT_EQ(1, bytes[keyAt + 17]);
        EXPECT_EQ(0, At<int32_t>(bytes.data(), keyAt + 20));
        EXPECT_EQ(1, At<int32_t>(bytes.data(), keyAt + 24));
    };

    const std::vector<uint8_t> directional = CommandBytes<UpdateLightCommandGeneric<DirectionalLight>>(record);
    expectHeadAndTrailer(directional, 2, 80, 1);
    ExpectFloats(directional.data(), 32, direction4, "direction");
    ExpectFloats(directional.data(), 48, colour4, "colour");
    EXPECT_EQ(-1, At<int32_t>(directional.data(), 64));

    const std::vector<uint8_t> point = CommandBytes<UpdateLightCommandGeneric<PointLight>>(record);
    expectHeadAndTrailer(point, 1, 80, 0);
    ExpectFloats(point.data(), 32, position4, "position");
    ExpectFloats(point.data(), 48, colour4, "colour");
    EXPECT_EQ(0, At<int32_t>(point.data(), 64));
    EXPECT_EQ(7.0f, At<float>(point.data(), 68));
    EXPECT_EQ(tablePointer, At<const float*>(point.data(), 72));

    const std::vector<uint8_t> spot = CommandBytes<UpdateLightCommandGeneric<Spotlight>>(record);
    expectHeadAndTrailer(spot, 0, 112, 0);
    ExpectFloats(spot.data(), 32, position4, "position");
    ExpectFloats(spot.data(), 48, direction4, "direction");
    ExpectFloats(spot.data(), 64, colour4, "colour");
    EXPECT_EQ(0, At<int32_t>(spot.data(), 80));
    EXPECT_EQ(7.0f, At<float>(spot.data(), 84));
    EXPECT_EQ(1.5f, At<float>(spot.data(), 88));
    EXPECT_EQ(1.25f, At<float>(spot.data(), 92));
    EXPECT_EQ(tablePointer, At<const float*>(spot.data(), 96));
    table->Release();
}

TEST(GIUpdateCommands, LightRecordsTakeLinearColourAndSpotAngles)
{
    struct Case
    {
        const char* what;
        int32_t type;
        ColorRGBAf colour;
        float intensity, multiplier;
        bool linear;
        ColorRGBAf finalColour;
        std::vector<float> expected;
    };
    const ColorRGBAf finalColour(0.3f, 0.6f, 0.9f, 1.0f);
    for (const Case& c : {Case{"grey", kLightDirectional, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), 1, 1, false, finalColour, {0.2140411f, 0.2140411f, 0.2140411f, 0.5f}},
             Case{"white", kLightDirectional, ColorRGBAf(1, 1, 1, 1), 1, 1, false, finalColour, {1, 1, 1, 1}},
             Case{"linear intensity", kLightPoint, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), 3, 2, true, finalColour, {0.6f, 1.2f, 1.8f, 2.0f}},
             Case{"intensity before decoding", kLightSpot, ColorRGBAf(0.25f, 0.25f, 0.25f, 0.5f), 2, 2, false, finalColour, {1, 1, 1, 2}}})
    {
        LightHolder light = MakeLight(c.type);
        light->m_Color = c.colour;
        light->m_Intensity = c.intensity;
        light->m_BounceIntensity = c.multiplier;
        light->m_FinalColor = c.finalColour;
        const GILightRecord record = MakeGILightRecord(*light, Hash128(1, 2), c.linear, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], record.colour[i], 2e-7f) << c.what << " [" << i << "]";
    }

    LightHolder spot = MakeLight(kLightSpot);
    spot->m_SpotAngle = 90.0f;
    spot->m_LocalToWorld.Get(0, 3) = 4.0f;
    GILightRecord record = MakeGILightRecord(*spot, Hash128(), false, nullptr);
    EXPECT_EQ(1.5707964f, record.outerAngle);
    EXPECT_EQ(1.2463987f, record.innerAngle);
    EXPECT_EQ(4.0f, record.position[0]);
    EXPECT_EQ(1.0f, record.direction[2]) << "the third column";
    EXPECT_EQ(10.0f, record.range);

    LightHolder point = MakeLight(kLightPoint);
    record = MakeGILightRecord(*point, Hash128(), false, nullptr);
    EXPECT_EQ(0.0f, record.direction[0]);
    EXPECT_EQ(0.0f, record.direction[1]);
    EXPECT_EQ(0.0f, record.direction[2]);
    EXPECT_EQ(0.0f, record.outerAngle);
    EXPECT_EQ(0.0f, record.innerAngle);
}

TEST(GIUpdateCommands, TheLightKeyFollowsTheContentHashAndTheBakeType)
{
    const GIHashInputs inputs;
    LightHolder light = MakeLight(kLightPoint);
    light->m_HasBakeOutput = false;
    light->m_LightmapBakeType = 1;
    light->m_MixedLightingMode = 0;
    const Hash128 key = ComputeGILightKey(*light, inputs);
    EXPECT_EQ(key, ComputeGILightKey(*light, inputs));
    light->m_LightmapBakeType = 4;
    light->m_HasBakeOutput = true;
    EXPECT_EQ(key, ComputeGILightKey(*light, inputs)) << "no bake output counts as real-time (4)";
    light->m_LightmapBakeType = 1;
    const Hash128 mixed = ComputeGILightKey(*light, inputs);
    EXPECT_NE(key, mixed);
    light->m_MixedLightingMode = 2;
    EXPECT_NE(mixed, ComputeGILightKey(*light, inputs)) << "the word after the bake type";
    light->m_MixedLightingMode = 0;
    light->m_Range = 11.0f;
    EXPECT_NE(mixed, ComputeGILightKey(*light, inputs)) << "a property the content hash covers";

    // The key by hand: H2 = Spooky(word 2) after Spooky(word 1) from (0, 0); the key is
    // Spooky(H2) seeded with the content hash.
    const Hash128 content = ComputeLightContentHash(*light, inputs);
    const int32_t words[2] = {1, 0};
    uint64_t h2[2] = {0, 0};
    SpookyHash128(&words[0], 4, &h2[0], &h2[1]);
    SpookyHash128(&words[1], 4, &h2[0], &h2[1]);
    uint64_t expected[2] = {content.hashData.u64[0], content.hashData.u64[1]};
    SpookyHash128(h2, 16, &expected[0], &expected[1]);
    EXPECT_EQ(Hash128(expected[0], expected[1]), ComputeGILightKey(*light, inputs));
}

TEST(GIUpdateCommands, OnlySpotDirectionalAndPointLightsAreSent)
{
    CpuUpdateManager manager(UpdateManagerProperties{});
    GILightRecord record;
    for (int32_t type : {3, 4, 5, -1})
    {
        record.type = type;
        EXPECT_EQ(0, EnqueueLightUpdate(record, &manager)) << type;
    }
    EXPECT_EQ(0, manager.GetLightCount());
    record.type = kLightPoint;
    EXPECT_EQ(0, EnqueueLightUpdate(record, nullptr));
    for (int32_t type : {kLightSpot, kLightDirectional, kLightPoint})
    {
        record.type = type;
        record.key = Hash128(uint64_t(type) + 1, 0);
        EXPECT_EQ(1, EnqueueLightUpdate(record, &manager)) << type;
    }
    EXPECT_EQ(3, manager.GetLightCount()) << "unthreaded: each took effect before its call returned";
}

TEST(GIUpdateCommands, UnthreadedEveryCommandTakesEffectBeforeTheCallReturns)
{
    RecordingManager<CpuUpdateManager> manager;
    WorkspaceFor input(10);
    CpuSystem* system = manager.AllocateSystem(input.workspace, nullptr, 0);
    ASSERT_TRUE(manager.AddSystem(system));
    EnqueueSystemGuidParameter(&manager, CommandGuid(10), &BaseSystem::SetEnvironmentGuid, CommandGuid(77));
    EXPECT_EQ(CommandGuid(77), system->GetEnvironmentGuid());
    EnqueueSystemGuidParameter(&manager, CommandGuid(11), kRecord, CommandGuid(78)); // no such system
    EnqueueSystemGuidParameter(nullptr, CommandGuid(10), kRecord, CommandGuid(78));
    EXPECT_TRUE(static_cast<RecordingSystem*>(system)->received.empty());
    SystemAlbedoData albedo = {};
    albedo.m_Valid = 1;
    EnqueueSystemAlbedoData(&manager, CommandGuid(10), &BaseSystem::SetAlbedoData, albedo);

    RadProbeSetCore* core = CreateRecord<RadProbeSetCore>();
    core->header.probeSetGuid = CommandGuid(20);
    core->header.probeCount = 1;
    float positions[4] = {}, output[27] = {};
    BaseProbeSet* probeSet = manager.AllocateProbeSet(core, 0, positions, 1, kProbeOutputFloat27, output, sizeof(output));
    ASSERT_TRUE(manager.AddProbeSet(probeSet));
    EnqueueProbeSetGuidParameter(&manager, CommandGuid(20), &BaseProbeSet::SetEnvironmentGuid, CommandGuid(79));
    EXPECT_EQ(CommandGuid(79), probeSet->GetEnvironmentGuid());
    EnqueueProbeSetGuidParameter(&manager, CommandGuid(21), &BaseProbeSet::SetEnvironmentGuid, CommandGuid(80));
    EXPECT_EQ(CommandGuid(79), probeSet->GetEnvironmentGuid()) << "another GUID's command does nothing";
    manager.RemoveProbeSet(CommandGuid(20), 0);
    manager.ReleaseQueuedObjects();
    DeleteRecord(core);
}

TEST(GIUpdateCommands, ThreadedCommandsRunInTheOrderWritten)
{
    gitest::KitAllocationsReturn returned;
    WorkspaceFor input(30);
    std::vector<uint64_t> received;
    {
        RecordingManager<MultithreadCpuUpdateManager> manager;
        ASSERT_TRUE(manager.IsThreaded());
        CpuSystem* system = manager.AllocateSystem(input.workspace, nullptr, 0);
        ASSERT_TRUE(manager.AddSystem(system));
        // Parameter commands numbered in order, light updates between them.
        GILightRecord light;
        light.type = kLightDirectional;
        for (uint64_t i = 0; i < 10000; ++i)
        {
            if (i % 4 == 3)
            {
                light.key = Hash128(i, 1);
                EXPECT_EQ(1, EnqueueLightUpdate(light, &manager));
            }
            EnqueueSystemGuidParameter(&manager, CommandGuid(30), kRecord, CommandGuid(i));
            EnqueueSystemGuidParameter(&manager, CommandGuid(31), kRecord, CommandGuid(i)); // no such system
        }
        manager.Flush();
        received = static_cast<RecordingSystem*>(system)->received;
        EXPECT_EQ(2500, manager.GetLightCount());
        manager.RemoveSystem(CommandGuid(30), 0);
        manager.Flush();
        manager.ReleaseQueuedObjects();
    }
    ASSERT_EQ(10000u, received.size());
    for (uint64_t i = 0; i < 10000; ++i)
        ASSERT_EQ(i, received[i]);
}

TEST(KestuGPUTextureUpdater, UpdatersAddressTheirRectangleAndIgnoreWriteNotices)
{
    struct Case
    {
        int32_t output;
        TextureFormat irradianceFormat;
        int32_t expectedCode;
    };
    for (const Case& c : {Case{0, kTexFormatRGB9E5Float, 11}, Case{0, kTexFormatRGBA32, 3}, Case{1, kTexFormatRGB9E5Float, 3}, Case{1, kTexFormatRGBA32, 3}})
        EXPECT_EQ(c.expectedCode, KestuGPUTextureUpdater::FormatCodeForOutput(c.output, c.irradianceFormat)) << c.output << " " << c.irradianceFormat;

    // A 16-texel-wide atlas of 4-byte texels: (8, 2) lies 2 rows of 64 bytes and 8 texels in.
    std::vector<uint8_t> atlas(16 * 16 * 4, 0x5C);
    uint8_t* texel = KestuGPUTextureUpdater::TexelAddress(atlas.data(), 16, kTexFormatRGB9E5Float, 8, 2);
    EXPECT_EQ(atlas.data() + 2 * 64 + 32, texel);
    EXPECT_EQ(nullptr, KestuGPUTextureUpdater::TexelAddress(nullptr, 16, kTexFormatRGBA32, 0, 0));

    gitest::KitAllocationsReturn returned;
    const int64_t updatersFreed = Geo::GetFreeCount("KestuGPUTextureUpdater this");
    const int64_t wrappersFreed = Geo::GetFreeCount("KestuGPUTexture this");
    KestuGPUTextureUpdater* updater = KestuGPUTextureUpdater::Create(KestuGPUTextureUpdater::FormatCodeForOutput(1, kTexFormatRGB9E5Float), 64, texel);
    ASSERT_NE(nullptr, updater);
    EXPECT_TRUE(updater->IsFormatCompatible(3));
    EXPECT_FALSE(updater->IsFormatCompatible(11));
    for (int32_t slice : {0, 1, 5, -1})
        EXPECT_EQ(texel, updater->GetTextureData(slice)) << slice;
    EXPECT_EQ(0, updater->GetSlicePitch());
    EXPECT_EQ(1, updater->GetSliceCount());
    updater->BeginWrite();
    updater->OnBeginWrite();
    updater->EndWrite();
    updater->OnEndWrite();
    EXPECT_EQ(texel, updater->GetTextureData(0));
    EXPECT_EQ(64, updater->GetRowPitch());
    EXPECT_TRUE(updater->IsFormatCompatible(3));
    EXPECT_EQ(std::vector<uint8_t>(atlas.size(), 0x5C), atlas) << "notices write nothing";

    EXPECT_EQ(nullptr, KestuGPUTexture::CreateGPUTexture(nullptr));
    KestuGPUTexture* texture = KestuGPUTexture::CreateGPUTexture(updater);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(updater, texture->GetTextureUpdater());
    texture->DestroySelf();
    EXPECT_EQ(updatersFreed + 1, Geo::GetFreeCount("KestuGPUTextureUpdater this"));
    EXPECT_EQ(wrappersFreed + 1, Geo::GetFreeCount("KestuGPUTexture this"));
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("KestuGPUTextureUpdater"));
}

TEST(GIUpdateCommands, ParameterCommandsHaveTheKitsLayout)
{
    EXPECT_EQ(112u, sizeof(UpdateLightCommandGeneric<DirectionalLight>));
    EXPECT_EQ(112u, sizeof(UpdateLightCommandGeneric<PointLight>));
    EXPECT_EQ(144u, sizeof(UpdateLightCommandGeneric<Spotlight>));
    EXPECT_EQ(48u, sizeof(SystemAlbedoData));

    // Each command's GUID at 8, its value at 24 and its setter after the value.
    const auto check = [](auto command, size_t size, size_t setterAt, const void* value, size_t valueSize) {
        typedef decltype(command) Command;
        ASSERT_EQ(size, sizeof(Command));
        alignas(16) uint8_t buffer[sizeof(Command)];
        std::memset(buffer, 0xEE, sizeof(buffer));
        Command* placed = new (buffer) Command(command);
        EXPECT_EQ(CommandGuid(5).A, At<uint64_t>(buffer, 8));
        EXPECT_EQ(CommandGuid(5).B, At<uint64_t>(buffer, 16));
        EXPECT_EQ(0, std::memcmp(buffer + 24, value, valueSize));
        EXPECT_EQ(0, std::memcmp(buffer + setterAt, &command.m_Setter, sizeof(command.m_Setter)));
        placed->~Command();
    };
    SetParameterCommand<BaseSystem, Geo::GeoGuid> systemGuid;
    systemGuid.m_TargetGuid = CommandGuid(5);
    systemGuid.m_Value = CommandGuid(6);
    systemGuid.m_Setter = &BaseSystem::SetEnvironmentGuid;
    check(systemGuid, 56, 40, &systemGuid.m_Value, 16);

    SetParameterCommand<BaseSystem, SystemAlbedoData> albedo;
    albedo.m_TargetGuid = CommandGuid(5);
    std::memset(&albedo.m_Value, 0, sizeof(albedo.m_Value));
    albedo.m_Value.m_AlbedoBuffer = reinterpret_cast<AlbedoBuffer*>(uintptr_t(0x1000));
    albedo.m_Value.m_EmissiveBuffer = reinterpret_cast<EmissiveBuffer*>(uintptr_t(0x2000));
    albedo.m_Value.m_Valid = 1;
    albedo.m_Setter = &BaseSystem::SetAlbedoData;
    alignas(8) uint8_t albedoBytes[41] = {};
    const uint64_t buffers[2] = {0x1000, 0x2000};
    std::memcpy(albedoBytes + 16, buffers, 16);
    albedoBytes[40] = 1;
    check(albedo, 88, 72, albedoBytes, sizeof(albedoBytes));

    SetParameterCommand<BaseProbeSet, Geo::GeoGuid> probeSetGuid;
    probeSetGuid.m_TargetGuid = CommandGuid(5);
    probeSetGuid.m_Value = CommandGuid(7);
    probeSetGuid.m_Setter = &BaseProbeSet::SetEnvironmentGuid;
    check(probeSetGuid, 56, 40, &probeSetGuid.m_Value, 16);
}
