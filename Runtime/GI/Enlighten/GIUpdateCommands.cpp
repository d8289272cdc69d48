#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Utilities/SpookyV2.h"

static_assert(sizeof(Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>) == 112, "directional light command");
static_assert(sizeof(Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>) == 112, "point light command");
static_assert(sizeof(Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>) == 144, "spot light command");
static_assert(sizeof(Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid>) == 56, "system GUID command");
static_assert(sizeof(Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>) == 88, "albedo command");
static_assert(sizeof(Enlighten::SetParameterCommand<Enlighten::BaseProbeSet, Geo::GeoGuid>) == 56, "probe set GUID command");

namespace
{
constexpr float kSpotPi = 3.1415927f;
constexpr int32_t kKeyBakeTypeArea = 2;
constexpr int32_t kKeyBakeTypeRealtime = 4;

template<class Light>
void FillTrailer(Enlighten::UpdateLightCommandGeneric<Light>& command, const Light& light, const GILightRecord& record, uint8_t firstFlag)
{
    command.m_Unused8 = 0;
    command.m_Light = light;
    command.m_LightKey = ToGeoGuid(record.key);
    command.m_FirstFlag = firstFlag;
    command.m_SecondFlag = 1;
    command.m_Value0 = 0;
    command.m_Value1 = 1;
}

const float* TableOf(const GILightRecord& record)
{
    return record.falloffTable != nullptr ? record.falloffTable->GetData() : nullptr;
}

void Vector4(float out[4], const float in[3])
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 1.0f;
}
} // namespace

Geo::GeoGuid ToGeoGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    guid.A = hash.hashData.u64[0];
    guid.B = hash.hashData.u64[1];
    return guid;
}

Hash128 ComputeGILightKey(const SharedLightData& light, const GIHashInputs& inputs)
{
    const Hash128 content = ComputeLightContentHash(light, inputs);
    int32_t bakeType = kKeyBakeTypeRealtime;
    if (light.m_Type == kLightRectangle || light.m_Type == kLightDisc)
        bakeType = kKeyBakeTypeArea;
    else if (light.m_HasBakeOutput)
        bakeType = light.m_LightmapBakeType;
    const int32_t words[2] = {bakeType, light.m_MixedLightingMode};
    uint64_t bake[2] = {0, 0};
    SpookyHash128(&words[0], sizeof(int32_t), &bake[0], &bake[1]);
    SpookyHash128(&words[1], sizeof(int32_t), &bake[0], &bake[1]);
    uint64_t key[2] = {content.hashData.u64[0], content.hashData.u64[1]};
    SpookyHash128(bake, sizeof(bake), &key[0], &key[1]);
    return Hash128(key[0], key[1]);
}

GILightRecord MakeGILightRecord(const SharedLightData& light, const Hash128& key, bool lightsUseLinearIntensity, KestuInputLightFalloffTable* falloffTable)
{
    GILightRecord record;
    record.key = key;
    record.type = light.m_Type;
    const Vector3f position = light.GetPosition();
    const Vector3f direction = light.m_Type == kLightPoint ? Vector3f(0.0f, 0.0f, 0.0f) : light.GetDirection();
    for (int i = 0; i < 3; ++i)
    {
        record.position[i] = position[i];
        record.direction[i] = direction[i];
    }
    const float multiplier = light.m_BounceIntensity;
    if (lightsUseLinearIntensity)
    {
        record.colour[0] = light.m_FinalColor.r * multiplier;
        record.colour[1] = light.m_FinalColor.g * multiplier;
        record.colour[2] = light.m_FinalColor.b * multiplier;
        record.colour[3] = light.m_FinalColor.a * multiplier;
    }
    else
    {
        const float scale = light.m_Intensity * multiplier;
        record.colour[0] = GammaToLinearSpace(light.m_Color.r * scale);
        record.colour[1] = GammaToLinearSpace(light.m_Color.g * scale);
        record.colour[2] = GammaToLinearSpace(light.m_Color.b * scale);
        record.colour[3] = light.m_Color.a * scale;
    }
    record.range = light.m_Range;
    if (light.m_Type == kLightSpot)
    {
        record.outerAngle = (light.m_SpotAngle / 360.0f) * 2.0f * kSpotPi;
        const float half = (light.m_SpotAngle * 0.5f / 360.0f) * 2.0f * kSpotPi;
        record.innerAngle = static_cast<float>(2.0 * std::atan(0.71875 * std::tan(static_cast<double>(half))));
    }
    record.falloffTable = falloffTable;
    return record;
}

void MakeLightUpdateCommand(const GILightRecord& record, Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>& command)
{
    Enlighten::DirectionalLight light{};
    Vector4(light.m_Direction, record.direction);
    std::copy(record.colour, record.colour + 4, light.m_Colour);
    FillTrailer(command, light, record, 1);
}

void MakeLightUpdateCommand(const GILightRecord& record, Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>& command)
{
    Enlighten::PointLight light{};
    Vector4(light.m_Position, record.position);
    std::copy(record.colour, record.colour + 4, light.m_Colour);
    light.m_Range = record.range;
    light.m_FalloffTable = TableOf(record);
    FillTrailer(command, light, record, 0);
}

void MakeLightUpdateCommand(const GILightRecord& record, Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>& command)
{
    Enlighten::Spotlight light{};
    Vector4(light.m_Position, record.position);
    Vector4(light.m_Direction, record.direction);
    std::copy(record.colour, record.colour + 4, light.m_Colour);
    light.m_Range = record.range;
    light.m_OuterAngle = record.outerAngle;
    light.m_InnerAngle = record.innerAngle;
    light.m_FalloffTable = TableOf(record);
    FillTrailer(command, light, record, 0);
}

namespace
{
template<class Light>
int32_t SendLight(const GILightRecord& record, Enlighten::BaseUpdateManager& manager)
{
    Enlighten::UpdateLightCommandGeneric<Light> command;
    MakeLightUpdateCommand(record, command);
    HandOverKitCommand(manager, command);
    return 1;
}
} // namespace

int32_t EnqueueLightUpdate(const GILightRecord& record, Enlighten::BaseUpdateManager* manager)
{
    if (manager == nullptr)
        return 0;
    switch (record.type)
    {
        case kLightSpot: return SendLight<Enlighten::Spotlight>(record, *manager);
        case kLightDirectional: return SendLight<Enlighten::DirectionalLight>(record, *manager);
        case kLightPoint: return SendLight<Enlighten::PointLight>(record, *manager);
        default: return 0;
    }
}

namespace
{
template<class Target, class Value, class Setter>
void SendParameter(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& target, Setter setter, const Value& value)
{
    if (manager == nullptr)
        return;
    Enlighten::SetParameterCommand<Target, Value> command;
    command.m_TargetGuid = target;
    command.m_Value = value;
    command.m_Setter = setter;
    HandOverKitCommand(*manager, command);
}
} // namespace

void EnqueueSystemGuidParameter(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& system, GISystemGuidSetter setter, const Geo::GeoGuid& value)
{
    SendParameter<Enlighten::BaseSystem>(manager, system, setter, value);
}

void EnqueueSystemAlbedoData(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& system, GISystemAlbedoSetter setter, const Enlighten::SystemAlbedoData& data)
{
    SendParameter<Enlighten::BaseSystem>(manager, system, setter, data);
}

void EnqueueProbeSetGuidParameter(Enlighten::BaseUpdateManager* manager, const Geo::GeoGuid& probeSet, GIProbeSetGuidSetter setter, const Geo::GeoGuid& value)
{
    SendParameter<Enlighten::BaseProbeSet>(manager, probeSet, setter, value);
}
