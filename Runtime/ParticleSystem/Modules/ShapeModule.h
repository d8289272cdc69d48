// The shape module's settings: where new particles are born and which way they start: the shape
// kind (a primitive, or a mesh, skinned mesh or sprite of another object), its transform, the
// radius, arc and mesh-spawn controls, the texture that tints or clips particles and the random
// position and direction amounts. The emission kernels, the mesh data cache and the upgrades of
// older stored forms belong to the emission shapes.
//
// The type-tree reader upgrades older forms by the stored version: up to 4 the box kinds' "boxX",
// "boxY", "boxZ" and the mesh kinds' "m_MeshScale" become m_Scale and the shell kinds become
// their solid kinds with no thickness; up to 3 "radius" and "arc" were plain floats; up to 5 a
// sphere or hemisphere used the whole circle; up to 2 "randomDirection" was a flag.
//
// Stored as "ShapeModule" version 6: the base part, "type" ([0, 20]), "angle" ([0, 90]),
// "length" (>= 0), "boxThickness" (each [0, 1]), "radiusThickness" ([0, 1]), "donutRadius"
// (>= 0.0001), "m_Position", "m_Rotation", "m_Scale", "placementMode" ([0, 2]),
// "m_MeshMaterialIndex" (>= 0), "m_MeshNormalOffset", "m_MeshSpawn" (without a value), "m_Mesh",
// "m_MeshRenderer", "m_SkinnedMeshRenderer", "m_Sprite", "m_SpriteRenderer",
// "m_UseMeshMaterialIndex", "m_UseMeshColors", "alignToDirection", align, "m_Texture",
// "m_TextureClipChannel" ([0, 3]), "m_TextureClipThreshold" ([0, 1]), "m_TextureUVChannel"
// ([0, 7]), "m_TextureColorAffectsParticles", "m_TextureAlphaAffectsParticles",
// "m_TextureBilinearFiltering", align, "randomDirectionAmount" ([0, 1]),
// "sphericalDirectionAmount" ([0, 1]), "randomPositionAmount" (>= 0), "radius" (value >=
// 0.0001), "arc" (value [0, 360]).
//
// Main thread; the update job reads.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/ParticleSystem/Modules/ShapeMeshCache.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class Matrix4x4f;
class Mesh;
class MeshRenderer;
class ParticleSystem;
class ParticleSystemParticles;
struct EmissionTimeStep;
class Sprite;
class SpriteRenderer;
class Texture2D;

// A control that picks positions along an extent: at random, looping, ping-ponging or spread
// over a burst (mode), in steps of spread, advancing at speed. Stored as "MultiModeParameter":
// "value" (only with a value), "mode" ([0, 3]), "spread" ([0, 1]), "speed".
struct MultiModeParameter
{
    enum Mode : int32_t
    {
        Random = 0,
        Loop = 1,
        PingPong = 2,
        BurstSpread = 3,
    };

    MultiModeParameter(MemLabelId label, bool withValue) : speed(label), hasValue(withValue) {}
    static const char* GetTypeString() { return "MultiModeParameter"; }
    // Random, continuous, the given value and speed the constant 1.
    void Reset(float defaultValue);
    // The Random mode's value for four particles over an extent of range snapped down to steps of
    // step (0: continuous); one step of random.
    static math::float4 SampleRandom(RandomLanes& random, float range, float step);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float value;
    int32_t mode;
    float spread; // [0, 1]
    MinMaxCurve speed;
    bool hasValue;
};

// The kinds of shape ("type"). The legacy kinds exist only in old data: loading turns them into
// their solid kinds with no thickness, and they place nothing.
struct ShapeType
{
    enum Value : int32_t
    {
        Sphere = 0,
        LegacySphereShell = 1,
        Hemisphere = 2,
        LegacyHemisphereShell = 3,
        Cone = 4,
        Box = 5,
        Mesh = 6,
        LegacyConeShell = 7,
        ConeVolume = 8,
        LegacyConeVolumeShell = 9,
        Circle = 10,
        LegacyCircleEdge = 11,
        Edge = 12,
        MeshRenderer = 13,
        SkinnedMeshRenderer = 14,
        BoxShell = 15,
        BoxEdge = 16,
        Donut = 17,
        Rectangle = 18,
        Sprite = 19,
        SpriteRenderer = 20,
    };
};

// Where on a mesh a particle is born ("placementMode").
struct MeshPlacementMode
{
    enum Value : int32_t
    {
        Vertex = 0,
        Edge = 1,
        Triangle = 2,
    };
};

class ShapeModule : public ParticleSystemModule
{
public:
    explicit ShapeModule(MemLabelId label);
    static const char* GetTypeString() { return "ShapeModule"; }
    // Enabled; a cone of 25 degrees and length 5 with radius 1 over a full circle, the whole
    // volume, no offset, rotation or scaling of the shape, no texture. The references are kept.
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // After loading, on an active game object: the owner's place in the mesh users taken anew, the
    // mesh or sprite source resolved and the random lanes seeded as ResetSeed does.
    void AwakeFromLoad(ParticleSystem& owner, uint32_t seed);
    // With a cached mesh, m_MeshMaterialIndex within its submeshes (0 when it has none).
    void CheckConsistency();
    // The kernels' random lanes seeded from the system's seed (lane k with seed + 367 k), the
    // progress of the radius, arc and mesh-spawn speeds and the mesh count zeroed; on load and
    // when the system restarts.
    void ResetSeed(uint32_t seed);
    // One simulation step of dt at normalised cycle time t: each progress saved, then advanced
    // by dt times its speed's upper bound at t.
    void UpdateSpeedProgress(float t, float dt);
    // The pixels of m_Texture read again when the texture or its size changed since they were
    // cached (emptied when it has none or they cannot be read); main thread, before an update.
    void RefreshTextureCache();
    // For bounds computed without the particles: box (min x, y, z, max x, y, z) becomes the
    // emitter-space box of the shape placed by the shape transform and scaled by scale, widened
    // by the start directions times the travel distances lower and upper (replaced by their
    // magnitudes when directions are randomised).
    void CalculateProceduralBounds(float (&box)[6], const Vector3f& scale, float& lower, float& upper) const;
    // Places particles [first, first + newCount) on the shape (whole groups of four; the buffer
    // has room for them): positions added through the shape and emitter matrices, velocities set
    // to the start directions. Nothing for the legacy kinds, nor for a mesh kind without held
    // mesh data or primitives (then the mesh count stays too). In the system's update.
    void EmitParticles(const Vector3f& shapeScale, ParticleSystemParticles& particles, const EmissionTimeStep& timeStep, const Matrix4x4f& emitterMatrix,
        size_t first, bool writeAxes, uint32_t newCount);

    int32_t type;
    MultiModeParameter radius; // value >= 0.0001
    float radiusThickness;     // [0, 1]
    float angle;               // degrees, [0, 90]
    float length;              // >= 0
    Vector3f boxThickness;     // each [0, 1]
    float donutRadius;         // >= 0.0001
    MultiModeParameter arc;    // value [0, 360] degrees
    int32_t placementMode;     // 0 vertex, 1 edge, 2 triangle
    int32_t m_MeshMaterialIndex; // "m_MeshMaterialIndex", >= 0
    float m_MeshNormalOffset;    // "m_MeshNormalOffset"
    MultiModeParameter m_MeshSpawn; // "m_MeshSpawn"
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<Kestu::Component> m_SkinnedMeshRenderer; // stored as a reference to a SkinnedMeshRenderer
    PPtr<Sprite> m_Sprite;
    PPtr<SpriteRenderer> m_SpriteRenderer;
    bool alignToDirection;
    float randomDirectionAmount;    // [0, 1]
    float sphericalDirectionAmount; // [0, 1]
    float randomPositionAmount;     // >= 0
    bool m_UseMeshMaterialIndex; // "m_UseMeshMaterialIndex"
    bool m_UseMeshColors;        // "m_UseMeshColors"
    Vector3f m_Position;         // "m_Position"
    Vector3f m_Rotation;         // "m_Rotation", degrees
    Vector3f m_Scale;            // "m_Scale"
    PPtr<Texture2D> m_Texture;   // "m_Texture"
    int32_t m_TextureClipChannel;   // "m_TextureClipChannel", 0 r ... 3 a
    float m_TextureClipThreshold;   // "m_TextureClipThreshold", [0, 1]
    int32_t m_TextureUVChannel;     // "m_TextureUVChannel", [0, 7]
    bool m_TextureColorAffectsParticles;
    bool m_TextureAlphaAffectsParticles;
    bool m_TextureBilinearFiltering;
    // The emission kernels' random source; reseeded with the system.
    RandomLanes m_Random;
    // Accumulated speeds of radius, arc and mesh spawn, and their values before the last step.
    float m_RadiusProgress = 0.0f, m_PrevRadiusProgress = 0.0f;
    float m_ArcProgress = 0.0f, m_PrevArcProgress = 0.0f;
    float m_MeshSpawnProgress = 0.0f, m_PrevMeshSpawnProgress = 0.0f;
    uint32_t m_MeshEmitCount = 0; // particles born on a mesh so far
    // m_Texture's pixels, row by row, and the size and texture they were read from.
    Texture2D* m_ResolvedTexture = nullptr;
    dynamic_array<ColorRGBA32> m_TexturePixels;
    int32_t m_TexturePixelsWidth = 0, m_TexturePixelsHeight = 0;
    // The mesh source's primitives, their total size, the submesh colours and the weighted lookup
    // (ShapeMeshCache.h); m_PrimitiveVertexCount is 3 after a triangle submesh, 2 after any other.
    Mesh* m_CachedMesh = nullptr;
    int32_t m_CachedSpriteID = 0; // the instance ID of the cached sprite source
    AABB m_CachedSourceBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)); // the source's local bounds
    dynamic_array<MeshPrimitive> m_MeshPrimitives;
    dynamic_array<PrimitiveLookupEntry> m_PrimitiveLookup;
    dynamic_array<float> m_PrimitiveEnds; // each primitive's cumulative end, built with the lookup
    dynamic_array<ColorRGBA32> m_SubMeshColors;
    float m_TotalPrimitiveSize = 0.0f;
    uint32_t m_PrimitiveVertexCount = 0;
    uint32_t m_CachedVertexCount = 0; // of the data the primitives were read from
    // The cached mesh's data, held from validation for the emissions of the update.
    MeshDataReference m_MeshData;
    // A SkinnedMeshRenderer source's pose for the same emissions (none without skin or shapes).
    SkinningReference m_SkinningData;
    // The owner's place in the cached mesh's user list.
    std::optional<MeshUserNode> m_MeshUserNode;
    // The options the cache was built with.
    bool m_CachedUseMeshMaterialIndex = false, m_CachedUseMeshColors = false;
    int32_t m_CachedMeshMaterialIndex = -1;
#if KESTU_ASSERTS_ENABLED
    // Set while an emission runs: two at once would corrupt the random lanes. Not copied.
    struct BusyFlag
    {
        std::atomic<bool> set{false};
        BusyFlag() = default;
        BusyFlag(const BusyFlag&) {}
        BusyFlag& operator=(const BusyFlag&) { return *this; }
    };
    BusyFlag emitting;
#endif

private:
    template<class TransferFunction>
    void UpgradeOldData(TransferFunction& transfer);
};

class ShapeModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
