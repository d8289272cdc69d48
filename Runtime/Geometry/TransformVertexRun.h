// The CPU vertex writer of sprite drawing and dynamic batching: a run of source vertices
// transformed by one matrix into a packed output layout, with constant normal, tangent, colour
// and zero texture coordinates added where the source lacks them. Two layouts take vectorised
// kernels (Runtime/Geometry/VertexKernels.h): 20-byte sprite vertices (position and texture
// coordinate) and plain positions; everything else the general loop.
//
// Any thread; never allocates.
#pragma once
#include <cstdint>

class Matrix4x4f;

// Bits of the option word; bits 32-63 hold the constant colour, written unchanged.
enum TransformVertexOptions : uint64_t
{
    kVertexSourceNormal = 0x001,        // the source has a normal (3 floats at byte 12)
    kVertexSourceTangent = 0x002,       // the source has a tangent (4 floats at 24 with a normal or 0x004, else at 12)
    kVertexSourceTangentAt24 = 0x004,   // the tangent sits at byte 24 although there is no normal
    kVertexConstantNormal = 0x008,      // write a constant normal where the source has none
    kVertexConstantColor = 0x010,       // write the colour of bits 32-63
    kVertexZeroTexCoord = 0x020,        // append 8 zero bytes (a missing first texture coordinate)
    kVertexConstantTangent = 0x040,     // write a constant tangent where the source has none
    kVertexInverseTranspose = 0x080,    // normals through the inverse transpose of the 3x3 part
    kVertexNegativeConstants = 0x100,   // the constant normal is minus z, the constant tangent's w -1
    kVertexMirrorX = 0x200,             // positions mirrored in x first
    kVertexMirrorY = 0x400,             // and in y
};

constexpr uint64_t TransformVertexColorOption(uint32_t color)
{
    return uint64_t(color) << 32;
}

// Writes count packed vertices to output: position (12 bytes), normal (12), tangent (16), colour
// (4) as the options ask, then floor(extraBytes / 4) words from extraSource (advanced by
// extraStride; none without an extra source), then 8 zero bytes with kVertexZeroTexCoord.
// The 20-byte sprite path instead copies bytes 12-19 of each source vertex after the colour.
// A negative count or byte count, a missing source or output, or a source stride too small for
// the channels read logs an error and writes nothing.
void TransformVertexRun(void* output, const Matrix4x4f& matrix, int32_t count, const void* source, int32_t sourceStride, const void* extraSource,
    int32_t extraStride, int32_t extraBytes, uint64_t options);
// The general loop alone (same arguments and output, arguments unchecked).
void TransformVertexRunGeneric(void* output, const Matrix4x4f& matrix, int32_t count, const void* source, int32_t sourceStride, const void* extraSource,
    int32_t extraStride, int32_t extraBytes, uint64_t options);
// Bytes of one output vertex of the general loop.
int32_t GetTransformVertexRunOutputSize(uint64_t options, bool hasExtraSource, int32_t extraBytes);
