#include "Runtime/Lighting/LightAttenuation.h"
#include <cstring>
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"

namespace
{
constexpr float kLightRenderModeImportanceBias[4] = {0.0f, 1000.0f, -1000.0f, 0.0f};
constexpr int32_t kRealtimeBakeType = 4;
constexpr int32_t kMixedBakeType = 1;
constexpr int32_t kBakedBakeType = 2;

bool IsAreaLight(int32_t type)
{
    return type == kLightRectangle || type == kLightDisc;
}

int32_t EffectiveBakeType(const SharedLightData& light)
{
    return light.m_HasBakeOutput ? light.m_LightmapBakeType : kRealtimeBakeType;
}
} // namespace

KestuInputLightFalloffTable::KestuInputLightFalloffTable()
    : ThreadSharedObject<KestuInputLightFalloffTable>(MemLabelIdentifier::GI)
    , m_Table(static_cast<float*>(KESTU_MALLOC(MemLabelIdentifier::GI, kEntryCount * sizeof(float))))
{
    std::memset(m_Table, 0, kEntryCount * sizeof(float));
}

KestuInputLightFalloffTable::~KestuInputLightFalloffTable()
{
    KESTU_FREE(MemLabelIdentifier::GI, m_Table);
    m_Table = nullptr;
}

GILightInputRecord::GILightInputRecord(const GILightInputRecord& other)
    : m_FalloffTable(other.m_FalloffTable)
{
    if (m_FalloffTable != nullptr)
        m_FalloffTable->AddRef();
}

GILightInputRecord& GILightInputRecord::operator=(const GILightInputRecord& other)
{
    SetFalloffTable(other.m_FalloffTable);
    return *this;
}

GILightInputRecord::~GILightInputRecord()
{
    SetFalloffTable(nullptr);
}

void GILightInputRecord::SetFalloffTable(KestuInputLightFalloffTable* table)
{
    // The new reference first: the same table given again must not reach 0 on the way.
    if (table != nullptr)
        table->AddRef();
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Release();
    m_FalloffTable = table;
}

const float* GetFalloffTableData(const GILightInputRecord& record)
{
    return record.GetFalloffTable() != nullptr ? record.GetFalloffTable()->GetData() : nullptr;
}

float GetLightRenderModeImportanceBias(int32_t renderMode)
{
    // Render modes come from stored lights: one outside the table indexes nothing.
    if (renderMode < 0 || renderMode >= 4)
        return 0.0f;
    return kLightRenderModeImportanceBias[renderMode];
}

bool IsLightVisible(const SharedLightData& light)
{
    switch (light.m_Type)
    {
        // Written so that a not-a-number range or angle makes the light invisible too.
        case kLightPoint: return light.m_Range >= 1e-8f;
        case kLightSpot: return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
        default: return true;
    }
}

int32_t GetLightBakedShadowState(const SharedLightData& light)
{
    if (IsAreaLight(light.m_Type))
        return 2;
    const int32_t bakeType = EffectiveBakeType(light);
    if (bakeType == kBakedBakeType)
        return 2;
    if (bakeType == kMixedBakeType && light.m_MixedLightingMode == 1)
        return 1;
    return 0;
}

bool LightExcludesLightmappedCasters(const SharedLightData& light, bool defaultFlag)
{
    if (GetLightBakedShadowState(light) != 0)
        return true;
    if (light.m_OcclusionMaskChannel == -1)
        return false;
    if (EffectiveBakeType(light) == kMixedBakeType && light.m_MixedLightingMode == 1)
        return true;
    switch (light.m_LightmappedCasterOverride)
    {
        case 0: return defaultFlag;
        case 1: return true;
        default: return false;
    }
}

float GetLightImportance(const SharedLightData& light)
{
    return light.m_Intensity * (0.3f * light.m_Color.r + 0.59f * light.m_Color.g + 0.11f * light.m_Color.b);
}

bool IsLightValidToRender(const SharedLightData& light, uint32_t cullingMask)
{
    if (GetLightBakedShadowState(light) == 2 || (cullingMask & light.m_CullingMask) == 0)
        return false;
    // Written so that a light with no number for its intensity is refused too.
    if (!(light.m_Intensity >= 0.001f))
        return false;
    return IsLightVisible(light);
}

void UpdateLightRecord(const SharedLightData& light, LightRecord& record)
{
    const int32_t type = light.m_Type;
    record.type = type;
    const Vector3f position = light.GetPosition();
    const Vector3f direction = light.GetDirection();
    const float range = light.GetEffectiveRange();
    switch (type)
    {
        case kLightSpot:
            record.position = Vector4f(position.x, position.y, position.z, 1.0f);
            record.spotDirection = Vector4f(direction.x, direction.y, direction.z, 0.0f);
            record.spotAngle = light.m_SpotAngle;
            record.quadraticAttenuation = 25.0f / (range * range);
            break;
        case kLightDirectional:
            record.position = Vector4f(direction.x, direction.y, direction.z, 0.0f);
            record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            record.quadraticAttenuation = 0.0f;
            record.spotAngle = -1.0f;
            break;
        case kLightPoint:
            record.position = Vector4f(position.x, position.y, position.z, 1.0f);
            record.spotAngle = -1.0f;
            record.quadraticAttenuation = 25.0f / (range * range);
            record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            break;
        case kLightRectangle:
        case kLightDisc:
            break;
        default:
            // Stored light data may hold any type: a negative one is as unsupported as one above 4.
            ErrorStringObject("Unsupported light type", light.m_LightInstanceID);
            break;
    }
    const ColorRGBAf& color = light.m_FinalColor;
    record.color = GetActiveColorSpace() == kGammaColorSpace ? LinearToGammaSpace(color) : color;
    record.range = range;
}
