// The shape module's settings: where new particles are born and which way they start. So far the
// data the property bindings read and write (the extents, thickness, arcs, mesh spawn and shape
// transform); the shape kinds, the stored form and the emission kernels belong to the emission
// shapes.
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

// A control that picks positions along an extent: at random, looping, ping-ponging or spread
// over a burst (mode), in steps of spread, advancing at speed.
struct MultiModeParameter
{
    explicit MultiModeParameter(MemLabelId label) : speed(label) {}
    // Random, continuous, the given value and speed the constant 1.
    void Reset(float defaultValue);

    float value;
    int32_t mode;
    float spread; // [0, 1]
    MinMaxCurve speed;
};

class ShapeModule : public ParticleSystemModule
{
public:
    explicit ShapeModule(MemLabelId label);
    static const char* GetTypeString() { return "ShapeModule"; }
    // Enabled; a cone of 25 degrees and length 5 with radius 1 over a full circle, the whole
    // volume, no offset, rotation or scaling of the shape.
    void Reset() override;

    MultiModeParameter radius; // value >= 0.0001
    float radiusThickness;     // [0, 1]
    float angle;               // degrees, [0, 90]
    float length;              // >= 0
    Vector3f boxThickness;     // each [0, 1]
    MultiModeParameter arc;    // value [0, 360] degrees
    int32_t meshMaterialIndex; // "m_MeshMaterialIndex", >= 0
    float meshNormalOffset;    // "m_MeshNormalOffset"
    MultiModeParameter meshSpawn; // "m_MeshSpawn"
    bool alignToDirection;
    float randomDirectionAmount;    // [0, 1]
    float sphericalDirectionAmount; // [0, 1]
    float randomPositionAmount;     // >= 0
    bool useMeshMaterialIndex; // "m_UseMeshMaterialIndex"
    bool useMeshColors;        // "m_UseMeshColors"
    Vector3f position;         // "m_Position"
    Vector3f rotation;         // "m_Rotation", degrees
    Vector3f scale;            // "m_Scale"
    float textureClipThreshold; // "m_TextureClipThreshold", [0, 1]
};

class ShapeModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
