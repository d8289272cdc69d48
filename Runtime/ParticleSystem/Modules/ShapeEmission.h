// Placing new particles on the shape module's shape: the shape's matrix (m_Position, m_Rotation,
// m_Scale and the emitter's shape scale), the kernels that pick a local position and direction per
// particle on each analytic shape (a group of four at a time, drawing from the module's four
// random lanes), the radius and arc modes that choose the angle or distance, and the common
// placement step that randomises directions and positions, maps them into the emitter and aligns
// rotations; the shape texture then tints the new particles and kills those it clips. The mesh kinds
// place particles on the vertices, edges or triangles of the module's cached mesh data.
//
// Runs inside the system's update (its job thread); one emission of a system at a time, since it
// advances the module's random lanes.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
class ParticleSystemParticles;
class ShapeModule;
struct RandomLanes;

// Four vectors as three lane vectors, one per coordinate.
struct ShapeVector4
{
    math::float4 x, y, z;
};

// Shape space to emitter space: three columns of the 3x3 part, then the translation.
struct ShapeMatrix
{
    Vector3f columns[4];
};

// When each new particle was born within the step: particle i at clamp(step (offset + i), 0, 1),
// 0 for the last born.
struct EmissionTimeStep
{
    float step;
    float offset;
};

// Fast maths of the kernels, four lanes at a time.
namespace shapemath
{
// sin and cos of angles given in turns; returns sin.
math::float4 FastSinCos(math::float4 turns, math::float4& cosine);
// atan2(n, d); a denominator with its sign bit set (-0 too) gives pi - p.
math::float4 FastAtan2(math::float4 n, math::float4 d);
// Cube root for x >= 0.
math::float4 FastCubeRoot(math::float4 x);
// x rsqrt(x), and 0 at 0.
math::float4 FastSqrt(math::float4 x);
// v at unit length; (0, 0, 1) when shorter than 1e-15.
ShapeVector4 SafeNormalize(const ShapeVector4& v);
} // namespace shapemath

// The quaternion (x, y, z, w) of a shape rotation: z first, then x, then y.
math::float4 ShapeRotation(const Vector3f& rotationDegrees);
// R diag(m_Scale) with the translation m_Position, every row i then scaled by shapeScale[i]; the
// rotation turns z first, then x, then y.
ShapeMatrix BuildShapeMatrix(const Vector3f& position, const Vector3f& rotationDegrees, const Vector3f& scale, const Vector3f& shapeScale);

// The mode value of a radius or arc control for four particles in the modes other than Random
// (MultiModeParameter::SampleRandom): range is the extent (radians for an arc), step its spread
// times the range; progress c and previous c0 scaled by K. A zero range gives 0 in every mode.
math::float4 SampleLoopMode(float range, float step, float current, float previous, math::float4 birth);
math::float4 SamplePingPongMode(float range, float step, float current, float previous, math::float4 birth);
// Particles index .. index + 3 of a call of newCount; divisor as chosen by the shape.
math::float4 SampleBurstSpreadMode(float range, float step, size_t index, float divisor);

// Directions normalised and randomised, positions randomised, both mapped into the emitter and
// written to particles index .. index + 3 (positions added, velocities set), then rotations and
// rotation axes as flags ask (low byte align to direction, high byte write axes). positions and
// directions end as the emitter-space offsets and the shape-space directions.
void ApplyPlacement(const Matrix4x4f& emitterMatrix, const ShapeMatrix& shapeMatrix, ParticleSystemParticles& particles, size_t index,
    ShapeVector4& positions, ShapeVector4& directions, RandomLanes& random, float randomDirectionAmount, float sphericalDirectionAmount,
    float randomPositionAmount, uint16_t flags);

// The shape texture as one emission reads it: the module's cached pixels and their size (null
// pixels: nothing is sampled), the clip channel and threshold (0..256) and the three options.
struct ShapeTextureSampler
{
    const uint32_t* pixels = nullptr; // RGBA32, red in the low byte
    int32_t width = 0, height = 0;
    int32_t clipChannel = 3;
    int32_t clipThreshold = 0;
    bool colorAffects = true, alphaAffects = true, bilinear = false;
};
ShapeTextureSampler PrepareTextureSampler(const ShapeModule& module);
// The texels at four texture coordinates, nearest or bilinear, after the clip test: a passing
// texel keeps what affects particles (the rest 255), a failing one gets alpha 0.
void SampleShapeTexture(const ShapeTextureSampler& sampler, math::float4 u, math::float4 v, uint32_t texels[4]);
// Particles index .. index + 3 multiplied by their texels; with a clip threshold those below end
// that end alpha 0 die.
void ModulateParticleColors(const ShapeTextureSampler& sampler, ParticleSystemParticles& particles, size_t index, size_t end, math::float4 u, math::float4 v);
// A byte times a byte over 255, rounded.
inline uint32_t MultiplyColorBytes(uint32_t a, uint32_t b)
{
    const uint32_t m = a * b + 128;
    return (m + (m >> 8)) >> 8;
}

// The primitive of the mesh cache at r of its total size (r in [0, 1]) and the fraction inside
// it, walking from the lookup's bucket; a target past the end gives primitive 0 at 0.
uint32_t ChooseMeshPrimitive(const ShapeModule& module, float r, float& fraction);
