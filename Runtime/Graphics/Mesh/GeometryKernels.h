// Small geometry routines of the mesh and renderer code's hot paths.
#pragma once
#include <cstdint>

class VertexData;

// Whether the vertex data's layout is the one CPU skinning relies on: position, normal and
// tangent, where present, as float x 3, x 3 and x 4 packed from offset 0 of stream 0; the present
// colour and texture coordinates in stream 0, each starting where the previous one ended; their
// total size a multiple of 4. Blend weights and indices are not looked at.
bool HasStandardSkinnedVertexLayout(const VertexData& data);

// Triangles of a 16-bit strip whose three indices all differ; 0 below 3 indices.
uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count);
// Three 32-bit indices per such triangle, the first two swapped at odd strip positions (skipped
// degenerate triangles still count for the parity). output holds 3 x CountTrianglesInStrip.
void ConvertTriangleStripToList(const uint16_t* indices, uint32_t count, uint32_t* output);

// The same over 32-bit strips.
uint32_t CountTrianglesInStrip32(const uint32_t* indices, uint32_t count);
void ConvertTriangleStripToList32(const uint32_t* indices, uint32_t count, uint32_t* output);
