// What lights share beyond their attenuation curve (Runtime/Math/LightAttenuationMath.h): the
// bias a light's render mode adds to its importance, the per-light record of vertex lighting and
// the GI, the falloff table the GI kit reads, and small queries on a light's shared data.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/SharedObject.h"

class SharedLightData;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightRectangle = 3, // the two area kinds: their range is their computed range
    kLightDisc = 4,
};

// The per-light record of the 8-light vertex set-up and the GI, all 32-bit fields in this order.
struct LightRecord
{
    Vector4f position;      // spot and point: (position, 1); directional: (direction, 0)
    Vector4f spotDirection; // spot: (direction, 0); else (1, 0, 0, 0)
    ColorRGBAf color;       // the shader colour: gamma-space in a gamma project
    float range;
    float quadraticAttenuation; // spot and point: 25 / range squared; directional 0
    float spotAngle;            // degrees; -1 for the other types
    int32_t type;
};

// The GI kit's light falloff table: 16 floats (label GI) shared by every light and the GI by
// reference count. A new table holds one reference; the last release frees the floats and the
// table. The GI runtime fills it from the attenuation curve.
class KestuInputLightFalloffTable : public ThreadSharedObject<KestuInputLightFalloffTable>
{
public:
    static constexpr int32_t kEntryCount = 16;

    // Made with KESTU_NEW and the label GI; the entries start at 0.
    KestuInputLightFalloffTable();
    ~KestuInputLightFalloffTable();

    float* GetData() { return m_Table; }
    const float* GetData() const { return m_Table; }

private:
    float* m_Table;
};

// The GI part of a light's shared data: a counted reference to the falloff table. Copies add a
// reference; destruction releases it and leaves null.
class GILightInputRecord
{
public:
    GILightInputRecord() = default;
    GILightInputRecord(const GILightInputRecord& other);
    GILightInputRecord& operator=(const GILightInputRecord& other);
    ~GILightInputRecord();

    // Takes a reference to the table (null: none), releasing the previous one.
    void SetFalloffTable(KestuInputLightFalloffTable* table);
    KestuInputLightFalloffTable* GetFalloffTable() const { return m_FalloffTable; }

private:
    KestuInputLightFalloffTable* m_FalloffTable = nullptr;
};

// The 16 floats of the record's table; null without one.
const float* GetFalloffTableData(const GILightInputRecord& record);

// Added to a light's importance for an object before sorting: render mode 0 (automatic) 0,
// 1 (important) +1000, 2 (not important) -1000; any other mode 0.
float GetLightRenderModeImportanceBias(int32_t renderMode);

// Point lights need a range of at least 1e-8; spot lights a range and a spot angle of at least
// 0.001; the other types are always visible.
bool IsLightVisible(const SharedLightData& light);
// 2 for area lights and baked lights, 1 for mixed lights in mixed lighting mode 1, else 0. A light
// without bake output counts as real-time (bake type 4).
int32_t GetLightBakedShadowState(const SharedLightData& light);
// Whether shadow-caster culling leaves lightmapped renderers out of the light's casters: baked
// shadows do; without an occlusion mask channel no; mixed lights in mode 1 do; else the light's
// override decides (0 the default flag, 1 yes, anything else no).
bool LightExcludesLightmappedCasters(const SharedLightData& light, bool defaultFlag);
// A light's weight: intensity x (0.3 r + 0.59 g + 0.11 b).
float GetLightImportance(const SharedLightData& light);
// Not baked only, in the culling mask, bright enough (0.001), and for point and spot lights
// with a usable range and cone.
bool IsLightValidToRender(const SharedLightData& light, uint32_t cullingMask);

// Fills the record from the light. The shader colour is the final colour, converted to gamma
// space when the project's colour space is gamma. A type outside 0..4 logs "Unsupported light
// type" with the light's instance ID and keeps the position part; area lights get only their
// type, colour and range.
void UpdateLightRecord(const SharedLightData& light, LightRecord& record);

inline int32_t IsNonZero(int32_t value)
{
    return value != 0 ? 1 : 0;
}
