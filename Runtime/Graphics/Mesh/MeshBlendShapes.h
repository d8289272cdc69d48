// What a mesh does with its blend shapes beyond storing them.
#pragma once
#include <cstdint>

struct BlendShapeData;

// Grows lo/hi by every blend-shape target at full weight: the position of the vertex each shape
// vertex names plus its delta. Shape vertices naming no vertex of the mesh are skipped with an
// error (the mesh's instance ID attached).
void ExtendBoundsByBlendShapeTargets(const BlendShapeData& shapes, const uint8_t* positions, uint32_t stride, uint32_t vertexCount, float lo[3], float hi[3],
                                     int32_t instanceID);
// Every shape vertex, frame, channel and full weight removed.
void ClearBlendShapeData(BlendShapeData& shapes);
