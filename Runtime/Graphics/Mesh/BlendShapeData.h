// A mesh's blend shapes as they are stored: the shape vertices of every frame, the frames
// (ranges of those vertices), the channels that name runs of frames, and each frame's full
// weight. Nothing here evaluates them; meshes keep and store the records.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

// One displaced vertex of a frame; files store the index last.
struct BlendShapeVertex
{
    uint32_t index = 0;
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    static constexpr uint32_t kMinimumStoredSize = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

// One frame: a range of the shape vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

// A named run of frames.
struct MeshBlendShapeChannel
{
    basic_string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    static constexpr uint32_t kMinimumStoredSize = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{MemLabelIdentifier::Geometry};
    dynamic_array<MeshBlendShape> shapes{MemLabelIdentifier::Geometry};
    dynamic_array<MeshBlendShapeChannel> channels{MemLabelIdentifier::Geometry};
    dynamic_array<float> fullWeights{MemLabelIdentifier::Geometry};

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Align();
        transfer.Transfer(shapes, "shapes");
        transfer.Align();
        transfer.Transfer(channels, "channels");
        transfer.Align();
        transfer.Transfer(fullWeights, "fullWeights");
        transfer.Align();
    }
};
