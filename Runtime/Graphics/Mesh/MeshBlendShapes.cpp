#include "Runtime/Graphics/Mesh/MeshBlendShapes.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

void ExtendBoundsByBlendShapeTargets(const BlendShapeData& shapes, const uint8_t* positions, uint32_t stride, uint32_t vertexCount, float lo[3], float hi[3],
                                     int32_t instanceID)
{
    size_t outside = 0;
    for (const BlendShapeVertex& shapeVertex : shapes.vertices)
    {
        if (shapeVertex.index >= vertexCount)
        {
            ++outside;
            continue;
        }
        float p[3];
        std::memcpy(p, positions + size_t(shapeVertex.index) * stride, sizeof(p));
        const float target[3] = {p[0] + shapeVertex.vertex.x, p[1] + shapeVertex.vertex.y, p[2] + shapeVertex.vertex.z};
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], target[a]);
            hi[a] = std::max(hi[a], target[a]);
        }
    }
    if (outside != 0)
        ErrorStringObject(FormatString("%u blend-shape vertices name vertices beyond the mesh's %u; they are left out of the bounds", unsigned(outside), unsigned(vertexCount)).c_str(),
                          instanceID);
}

void ClearBlendShapeData(BlendShapeData& shapes)
{
    shapes.vertices.free_storage();
    shapes.shapes.free_storage();
    shapes.channels.free_storage();
    shapes.fullWeights.free_storage();
}
