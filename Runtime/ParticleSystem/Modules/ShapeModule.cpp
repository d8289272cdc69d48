#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ShapeEmission.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

void MultiModeParameter::Reset(float defaultValue)
{
    value = defaultValue;
    mode = 0;
    spread = 0.0f;
    speed.Initialize(kMinMaxCurveScalar, 1.0f);
}

template<class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    if (hasValue)
        transfer.Transfer(value, "value");
    ParticleSystemModule::WriteAndClampRange(transfer, mode, 0, 3, "mode");
    ParticleSystemModule::WriteAndClamp01(transfer, spread, "spread");
    transfer.Transfer(speed, "speed");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(MultiModeParameter)

ShapeModule::ShapeModule(MemLabelId label)
    : ParticleSystemModule(true)
    , radius(label, true)
    , arc(label, true)
    , m_MeshSpawn(label, false)
    , m_TexturePixels(label)
    , m_MeshPrimitives(label)
    , m_PrimitiveLookup(label)
    , m_PrimitiveEnds(label)
    , m_SubMeshColors(label)
{
    Reset();
}

void ShapeModule::Reset()
{
    enabled = true;
    type = ShapeType::Cone;
    donutRadius = 0.2f;
    placementMode = 0;
    m_TextureClipChannel = 3;
    m_TextureUVChannel = 0;
    m_TextureColorAffectsParticles = true;
    m_TextureAlphaAffectsParticles = true;
    m_TextureBilinearFiltering = false;
    radius.Reset(1.0f);
    radiusThickness = 1.0f;
    angle = 25.0f;
    length = 5.0f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    arc.Reset(360.0f);
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_MeshSpawn.Reset(0.0f);
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    m_TextureClipThreshold = 0.0f;
    m_RadiusProgress = m_PrevRadiusProgress = 0.0f;
    m_ArcProgress = m_PrevArcProgress = 0.0f;
    m_MeshSpawnProgress = m_PrevMeshSpawnProgress = 0.0f;
    m_MeshEmitCount = 0;
}

void ShapeModule::ResetSeed(uint32_t seed)
{
    m_Random.SetSeedPerLane(seed);
    m_RadiusProgress = m_PrevRadiusProgress = 0.0f;
    m_ArcProgress = m_PrevArcProgress = 0.0f;
    m_MeshSpawnProgress = m_PrevMeshSpawnProgress = 0.0f;
    m_MeshEmitCount = 0;
}

void ShapeModule::AwakeFromLoad(ParticleSystem& owner, uint32_t seed)
{
    // Linked again into the users of whatever mesh the source names now.
    UnlinkMeshUser(*this);
    ResolveMeshSource(*this, &owner);
    ResolveSpriteSource(*this);
    ResetSeed(seed);
}

void ShapeModule::CheckConsistency()
{
    if (m_CachedMesh == nullptr)
        return;
    const int32_t subMeshes = int32_t(m_CachedMesh->GetSubMeshCount());
    m_MeshMaterialIndex = std::max(std::min(m_MeshMaterialIndex, subMeshes - 1), 0);
}

void ShapeModule::UpdateSpeedProgress(float t, float dt)
{
    const struct
    {
        const MinMaxCurve& speed;
        float& progress;
        float& previous;
    } controls[] = {{radius.speed, m_RadiusProgress, m_PrevRadiusProgress}, {arc.speed, m_ArcProgress, m_PrevArcProgress},
        {m_MeshSpawn.speed, m_MeshSpawnProgress, m_PrevMeshSpawnProgress}};
    for (const auto& control : controls)
    {
        control.previous = control.progress;
        control.progress += dt * control.speed.Evaluate(t, 1.0f);
    }
}

void ShapeModule::RefreshTextureCache()
{
    Texture2D* current = m_Texture;
    if (current == nullptr)
    {
        m_ResolvedTexture = nullptr;
        m_TexturePixels.clear();
        m_TexturePixelsWidth = m_TexturePixelsHeight = 0;
        return;
    }
    const int32_t width = current->GetDataWidth(), height = current->GetDataHeight();
    if (current == m_ResolvedTexture && width == m_TexturePixelsWidth && height == m_TexturePixelsHeight)
        return;
    m_ResolvedTexture = current;
    m_TexturePixelsWidth = width;
    m_TexturePixelsHeight = height;
    m_TexturePixels.clear();
    if (!current->IsReadable())
        ErrorStringObject("Ensure Read/Write is enabled on the Particle System's Texture.", current->GetInstanceID());
    if (width <= 0 || height <= 0)
        return;
    m_TexturePixels.resize_uninitialized(size_t(width) * size_t(height));
    if (!current->GetPixels32(0, m_TexturePixels.data(), int64_t(m_TexturePixels.size())))
        m_TexturePixels.clear();
}

namespace
{
bool IsMeshShape(int32_t type)
{
    return type == ShapeType::Mesh || type == ShapeType::MeshRenderer || type == ShapeType::SkinnedMeshRenderer;
}

bool IsBoxShape(int32_t type)
{
    return type == ShapeType::Box || type == ShapeType::BoxShell || type == ShapeType::BoxEdge;
}

// A float field of an older form, or fallback when the data lacks it.
template<class TransferFunction>
float ReadOldFloat(TransferFunction& transfer, const char* name, float fallback)
{
    float value = fallback;
    transfer.Transfer(value, name);
    return transfer.DidReadLastProperty() ? value : fallback;
}
}

template<class TransferFunction>
void ShapeModule::UpgradeOldData(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        if (IsMeshShape(type))
        {
            const float s = ReadOldFloat(transfer, "m_MeshScale", 1.0f);
            m_Scale = Vector3f(s, s, s);
        }
        else if (IsBoxShape(type))
            m_Scale = Vector3f(ReadOldFloat(transfer, "boxX", 1.0f), ReadOldFloat(transfer, "boxY", 1.0f), ReadOldFloat(transfer, "boxZ", 1.0f));
        // The shell kinds were the solid ones without thickness.
        if (type == 1 || type == 3 || type == 7 || type == 9 || type == 11)
        {
            type -= 1;
            radiusThickness = 0.0f;
        }
    }
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        radius.Reset(ParticleSystemModule::ClampToRange(ReadOldFloat(transfer, "radius", 1.0f), 0.0001f, ParticleSystemModule::kNoUpperBound));
        arc.Reset(ParticleSystemModule::ClampToRange(ReadOldFloat(transfer, "arc", 360.0f), 0.0f, 360.0f));
    }
    if (transfer.IsVersionSmallerOrEqual(5) && (type == ShapeType::Sphere || type == ShapeType::Hemisphere))
        arc.Reset(360.0f);
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        bool randomDirection = false;
        transfer.Transfer(randomDirection, "randomDirection");
        randomDirectionAmount = transfer.DidReadLastProperty() && randomDirection ? 1.0f : 0.0f;
    }
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(6);
    ParticleSystemModule::WriteAndClampRange(transfer, type, 0, 20, "type");
    ParticleSystemModule::WriteAndClampRange(transfer, angle, 0.0f, 90.0f, "angle");
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, length, "length");
    transfer.Transfer(boxThickness, "boxThickness");
    for (float* axis : {&boxThickness.x, &boxThickness.y, &boxThickness.z})
        *axis = ParticleSystemModule::ClampToRange(*axis, 0.0f, 1.0f);
    ParticleSystemModule::WriteAndClamp01(transfer, radiusThickness, "radiusThickness");
    ParticleSystemModule::WriteAndClampMinimum(transfer, donutRadius, "donutRadius");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Scale, "m_Scale");
    ParticleSystemModule::WriteAndClampRange(transfer, placementMode, 0, 2, "placementMode");
    ParticleSystemModule::WriteAndClampNonNegative(transfer, m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_MeshSpawn, "m_MeshSpawn");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.TransferWithTypeString(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer", "PPtr<SkinnedMeshRenderer>");
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_SpriteRenderer, "m_SpriteRenderer");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    transfer.Transfer(m_Texture, "m_Texture");
    ParticleSystemModule::WriteAndClampRange(transfer, m_TextureClipChannel, 0, 3, "m_TextureClipChannel");
    ParticleSystemModule::WriteAndClamp01(transfer, m_TextureClipThreshold, "m_TextureClipThreshold");
    ParticleSystemModule::WriteAndClampRange(transfer, m_TextureUVChannel, 0, 7, "m_TextureUVChannel");
    transfer.Transfer(m_TextureColorAffectsParticles, "m_TextureColorAffectsParticles");
    transfer.Transfer(m_TextureAlphaAffectsParticles, "m_TextureAlphaAffectsParticles");
    transfer.Transfer(m_TextureBilinearFiltering, "m_TextureBilinearFiltering");
    transfer.Align();
    ParticleSystemModule::WriteAndClamp01(transfer, randomDirectionAmount, "randomDirectionAmount");
    ParticleSystemModule::WriteAndClamp01(transfer, sphericalDirectionAmount, "sphericalDirectionAmount");
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, randomPositionAmount, "randomPositionAmount");
    transfer.Transfer(radius, "radius");
    radius.value = ParticleSystemModule::ClampToRange(radius.value, 0.0001f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(arc, "arc");
    arc.value = ParticleSystemModule::ClampToRange(arc.value, 0.0f, 360.0f);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
        UpgradeOldData(transfer);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ShapeModule)

namespace
{
const ModulePropertyInfo kShapeModuleProperties[] = {
    {"ShapeModule.enabled", &NonObjectTypes::Bool, 0},
    {"ShapeModule.radius.value", &NonObjectTypes::Float, 1},
    {"ShapeModule.radius.spread", &NonObjectTypes::Float, 2},
    {"ShapeModule.radius.speed.scalar", &NonObjectTypes::Float, 3},
    {"ShapeModule.radius.speed.minScalar", &NonObjectTypes::Float, 4},
    {"ShapeModule.radiusThickness", &NonObjectTypes::Float, 5},
    {"ShapeModule.angle", &NonObjectTypes::Float, 6},
    {"ShapeModule.length", &NonObjectTypes::Float, 7},
    {"ShapeModule.boxThickness.x", &NonObjectTypes::Float, 8},
    {"ShapeModule.boxThickness.y", &NonObjectTypes::Float, 9},
    {"ShapeModule.boxThickness.z", &NonObjectTypes::Float, 10},
    {"ShapeModule.arc.value", &NonObjectTypes::Float, 11},
    {"ShapeModule.arc.spread", &NonObjectTypes::Float, 12},
    {"ShapeModule.arc.speed.scalar", &NonObjectTypes::Float, 13},
    {"ShapeModule.arc.speed.minScalar", &NonObjectTypes::Float, 14},
    {"ShapeModule.m_MeshMaterialIndex", &NonObjectTypes::Float, 15},
    {"ShapeModule.m_MeshNormalOffset", &NonObjectTypes::Float, 16},
    {"ShapeModule.m_MeshSpawn.value", &NonObjectTypes::Float, 17},
    {"ShapeModule.m_MeshSpawn.spread", &NonObjectTypes::Float, 18},
    {"ShapeModule.m_MeshSpawn.speed.scalar", &NonObjectTypes::Float, 19},
    {"ShapeModule.m_MeshSpawn.speed.minScalar", &NonObjectTypes::Float, 20},
    {"ShapeModule.alignToDirection", &NonObjectTypes::Bool, 21},
    {"ShapeModule.randomDirectionAmount", &NonObjectTypes::Float, 22},
    {"ShapeModule.sphericalDirectionAmount", &NonObjectTypes::Float, 23},
    {"ShapeModule.randomPositionAmount", &NonObjectTypes::Float, 24},
    {"ShapeModule.m_UseMeshMaterialIndex", &NonObjectTypes::Bool, 25},
    {"ShapeModule.m_UseMeshColors", &NonObjectTypes::Bool, 26},
    {"ShapeModule.m_Position.x", &NonObjectTypes::Float, 27},
    {"ShapeModule.m_Position.y", &NonObjectTypes::Float, 28},
    {"ShapeModule.m_Position.z", &NonObjectTypes::Float, 29},
    {"ShapeModule.m_Rotation.x", &NonObjectTypes::Float, 30},
    {"ShapeModule.m_Rotation.y", &NonObjectTypes::Float, 31},
    {"ShapeModule.m_Rotation.z", &NonObjectTypes::Float, 32},
    {"ShapeModule.m_Scale.x", &NonObjectTypes::Float, 33},
    {"ShapeModule.m_Scale.y", &NonObjectTypes::Float, 34},
    {"ShapeModule.m_Scale.z", &NonObjectTypes::Float, 35},
    {"ShapeModule.m_TextureClipThreshold", &NonObjectTypes::Float, 36},
};

// Rows 27-35: position, rotation, scale x, y, z.
template<class Module>
auto& ShapeVectorComponentOfRow(Module& module, int32_t index)
{
    auto& vector = index < 30 ? module.m_Position : (index < 33 ? module.m_Rotation : module.m_Scale);
    const int32_t axis = (index - 27) % 3;
    return axis == 0 ? vector.x : (axis == 1 ? vector.y : vector.z);
}

void ClampBoxThickness(Vector3f& thickness)
{
    thickness.x = ParticleSystemModule::ClampToRange(thickness.x, 0.0f, 1.0f);
    thickness.y = ParticleSystemModule::ClampToRange(thickness.y, 0.0f, 1.0f);
    thickness.z = ParticleSystemModule::ClampToRange(thickness.z, 0.0f, 1.0f);
}
}

void ShapeModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kShapeModuleProperties, ModulePropertyCount(kShapeModuleProperties));
}

float ShapeModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ShapeModule& module = system.GetModules().shape;
    if (index >= 27 && index <= 35)
        return ShapeVectorComponentOfRow(module, index);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.radius.value;
        case 2: return module.radius.spread;
        case 3: return module.radius.speed.scalar;
        case 4: return module.radius.speed.minScalar;
        case 5: return module.radiusThickness;
        case 6: return module.angle;
        case 7: return module.length;
        case 8: return module.boxThickness.x;
        case 9: return module.boxThickness.y;
        case 10: return module.boxThickness.z;
        case 11: return module.arc.value;
        case 12: return module.arc.spread;
        case 13: return module.arc.speed.scalar;
        case 14: return module.arc.speed.minScalar;
        case 15: return float(module.m_MeshMaterialIndex);
        case 16: return module.m_MeshNormalOffset;
        case 17: return module.m_MeshSpawn.value;
        case 18: return module.m_MeshSpawn.spread;
        case 19: return module.m_MeshSpawn.speed.scalar;
        case 20: return module.m_MeshSpawn.speed.minScalar;
        case 21: return ModulePropertyFlagValue(module.alignToDirection);
        case 22: return module.randomDirectionAmount;
        case 23: return module.sphericalDirectionAmount;
        case 24: return module.randomPositionAmount;
        case 25: return ModulePropertyFlagValue(module.m_UseMeshMaterialIndex);
        case 26: return ModulePropertyFlagValue(module.m_UseMeshColors);
        case 36: return module.m_TextureClipThreshold;
        default: return 0.0f;
    }
}

void ShapeModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kShapeModuleProperties, ModulePropertyCount(kShapeModuleProperties), index, value, false))
        return;
    ShapeModule& module = system.GetModules().shape;
    if (index >= 27 && index <= 35)
    {
        ShapeVectorComponentOfRow(module, index) = value;
        return;
    }
    const float kNoUpperBound = ParticleSystemModule::kNoUpperBound;
    const auto clamp = &ParticleSystemModule::ClampToRange;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1: module.radius.value = clamp(value, 0.0001f, kNoUpperBound); break;
        case 2: module.radius.spread = clamp(value, 0.0f, 1.0f); break;
        case 3:
        case 4: WriteMinMaxCurveScalar(module.radius.speed, index == 4, value); break;
        case 5: module.radiusThickness = clamp(value, 0.0f, 1.0f); break;
        case 6: module.angle = clamp(value, 0.0f, 90.0f); break;
        case 7: module.length = clamp(value, 0.0f, kNoUpperBound); break;
        case 8: module.boxThickness.x = value; ClampBoxThickness(module.boxThickness); break;
        case 9: module.boxThickness.y = value; ClampBoxThickness(module.boxThickness); break;
        case 10: module.boxThickness.z = value; ClampBoxThickness(module.boxThickness); break;
        case 11: module.arc.value = clamp(value, 0.0f, 360.0f); break;
        case 12: module.arc.spread = clamp(value, 0.0f, 1.0f); break;
        case 13:
        case 14: WriteMinMaxCurveScalar(module.arc.speed, index == 14, value); break;
        case 15: module.m_MeshMaterialIndex = std::max(TruncateModulePropertyValue(value), 0); break;
        case 16: module.m_MeshNormalOffset = value; break;
        case 17: module.m_MeshSpawn.value = value; break;
        case 18: module.m_MeshSpawn.spread = clamp(value, 0.0f, 1.0f); break;
        case 19:
        case 20: WriteMinMaxCurveScalar(module.m_MeshSpawn.speed, index == 20, value); break;
        case 21: module.alignToDirection = ModulePropertyFlag(value); break;
        case 22: module.randomDirectionAmount = clamp(value, 0.0f, 1.0f); break;
        case 23: module.sphericalDirectionAmount = clamp(value, 0.0f, 1.0f); break;
        case 24: module.randomPositionAmount = clamp(value, 0.0f, kNoUpperBound); break;
        case 25: module.m_UseMeshMaterialIndex = ModulePropertyFlag(value); break;
        case 26: module.m_UseMeshColors = ModulePropertyFlag(value); break;
        default: module.m_TextureClipThreshold = clamp(value, 0.0f, 1.0f); break;
    }
}

namespace
{
// The min/max box of the eight corners of low..high through the 3x3 columns and the offset.
void TransformBox(Vector3f& low, Vector3f& high, const Vector3f (&columns)[3], const Vector3f& offset)
{
    Vector3f outLow(INFINITY, INFINITY, INFINITY), outHigh(-INFINITY, -INFINITY, -INFINITY);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f c((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        const Vector3f p = columns[0] * c.x + columns[1] * c.y + columns[2] * c.z + offset;
        for (int i = 0; i < 3; ++i)
        {
            outLow[i] = std::min(outLow[i], p[i]);
            outHigh[i] = std::max(outHigh[i], p[i]);
        }
    }
    low = outLow;
    high = outHigh;
}

// Unconverted data's kinds read as the kinds they convert to.
int32_t ConvertedKind(int32_t type)
{
    switch (type)
    {
        case 1: return ShapeType::Sphere;
        case 3: return ShapeType::Hemisphere;
        case 7: return ShapeType::Cone;
        case 9: return ShapeType::ConeVolume;
        case 11: return ShapeType::Circle;
        default: return type;
    }
}
} // namespace

void ShapeModule::CalculateProceduralBounds(float (&box)[6], const Vector3f& scaleVector, float& lower, float& upper) const
{
    constexpr float kDegrees = 0.017453292f;
    const float r = radius.value;
    const float sinAngle = std::sin(angle * kDegrees);
    Vector3f low(box[0], box[1], box[2]), high(box[3], box[4], box[5]);
    const int32_t kind = ConvertedKind(type);
    switch (kind)
    {
        case ShapeType::Sphere: low = Vector3f(-r, -r, -r), high = Vector3f(r, r, r); break;
        case ShapeType::Hemisphere: low = Vector3f(-r, -r, 0.0f), high = Vector3f(r, r, r); break;
        case ShapeType::Cone: low = Vector3f(-r, -r, -0.0f), high = Vector3f(r, r, 0.0f); break;
        case ShapeType::ConeVolume:
        {
            const float wide = r + length * sinAngle;
            low = Vector3f(-wide, -wide, -0.0f), high = Vector3f(wide, wide, length * std::cos(angle * kDegrees));
            break;
        }
        case ShapeType::Box:
        case ShapeType::BoxShell:
        case ShapeType::BoxEdge: low = Vector3f(-0.5f, -0.5f, -0.5f), high = Vector3f(0.5f, 0.5f, 0.5f); break;
        case ShapeType::Circle: low = Vector3f(-r, -r, -0.1f), high = Vector3f(r, r, 0.1f); break;
        case ShapeType::Edge: low = Vector3f(-r, -0.1f, -0.1f), high = Vector3f(r, 0.1f, 0.1f); break;
        case ShapeType::Donut:
        {
            const float d = donutRadius, outer = r + d;
            low = Vector3f(-outer, -outer, -d), high = Vector3f(outer, outer, d);
            break;
        }
        case ShapeType::Rectangle: low = Vector3f(-0.5f, -0.5f, -0.0f), high = Vector3f(0.5f, 0.5f, 0.0f); break;
        case ShapeType::Mesh:
        case ShapeType::MeshRenderer:
        case ShapeType::SkinnedMeshRenderer:
        case ShapeType::Sprite:
        case ShapeType::SpriteRenderer:
            low = m_CachedSourceBounds.m_Center - m_CachedSourceBounds.m_Extent;
            high = m_CachedSourceBounds.m_Center + m_CachedSourceBounds.m_Extent;
            break;
        default: break;
    }

    alignas(16) float q[4];
    _mm_store_ps(q, ShapeRotation(m_Rotation));
    const float length2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (length2 > 1e-30f)
    {
        const float inverse = 1.0f / std::sqrt(length2);
        for (float& c : q)
            c *= inverse;
    }
    else
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
    const math::float3x3 m = math::QuatToMatrix(_mm_load_ps(q));
    Vector3f rotationColumns[3];
    const math::float4 mc[3] = {m.c0, m.c1, m.c2};
    for (int j = 0; j < 3; ++j)
    {
        alignas(16) float column[4];
        _mm_store_ps(column, mc[j]);
        rotationColumns[j] = Vector3f(column[0], column[1], column[2]);
    }
    const Vector3f placed[3] = {rotationColumns[0] * m_Scale.x, rotationColumns[1] * m_Scale.y, rotationColumns[2] * m_Scale.z};
    TransformBox(low, high, placed, m_Position);
    low = Scale(low, scaleVector);
    high = Scale(high, scaleVector);

    Vector3f dLow(-1.0f, -1.0f, -1.0f), dHigh(1.0f, 1.0f, 1.0f);
    const Vector3f coneLow(-sinAngle, -sinAngle, 0.0f), coneHigh(sinAngle, sinAngle, 1.0f);
    if (randomDirectionAmount > 0.0f)
    {
        if (kind == ShapeType::Cone)
            dLow = coneLow, dHigh = coneHigh;
        else
        {
            lower = std::fabs(lower);
            upper = std::fabs(upper);
        }
    }
    else
    {
        switch (kind)
        {
            case ShapeType::Hemisphere: dLow = Vector3f(-1.0f, -1.0f, 0.0f); break;
            case ShapeType::Cone:
            case ShapeType::ConeVolume: dLow = coneLow, dHigh = coneHigh; break;
            case ShapeType::Box:
            case ShapeType::BoxShell:
            case ShapeType::BoxEdge:
            case ShapeType::Rectangle:
            case ShapeType::Sprite:
            case ShapeType::SpriteRenderer: dLow = Vector3f(0.0f, 0.0f, 0.0f), dHigh = Vector3f(0.0f, 0.0f, 1.0f); break;
            case ShapeType::Edge: dLow = Vector3f(0.0f, 0.0f, 0.0f), dHigh = Vector3f(0.0f, 1.0f, 0.0f); break;
            default: break;
        }
    }
    TransformBox(dLow, dHigh, rotationColumns, Vector3f(0.0f, 0.0f, 0.0f));

    for (int i = 0; i < 3; ++i)
    {
        low[i] = std::min(low[i], low[i] + upper * dLow[i]);
        high[i] = std::max(high[i], high[i] + upper * dHigh[i]);
        low[i] = std::min({low[i], lower * dLow[i], lower * dHigh[i]});
        high[i] = std::max({high[i], lower * dLow[i], lower * dHigh[i]});
        box[i] = low[i];
        box[i + 3] = high[i];
    }
}
