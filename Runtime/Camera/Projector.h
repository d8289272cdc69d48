// Projectors: each projector registered with the render manager becomes one callback node of a
// camera's render-node queue that draws the projector's material over every render node inside
// the projector's frustum (outside its ignored layers), at the render queue of its key.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Math/Matrix4x4.h"

class GameObject;
class LinearPageBuffer;
class Material;
class RenderNodeQueue;
struct ShaderPassContext;

// What a projector is drawn by. The game object gives the transform and the layer.
struct ProjectorSettings
{
    GameObject* gameObject = nullptr;
    float nearClip = 0.1f;
    float farClip = 100.0f;
    float fieldOfView = 60.0f; // degrees
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
    uint32_t ignoreLayers = 0;
    PPtr<Material> material;
    // The culling bits of the loaded scene that holds the game object.
    uint64_t sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
};

struct ProjectorMatrices
{
    // World to projector texture coordinates, to the normalised distance along the projector
    // (x = z / far) and to the near-to-far fraction (x = (z - near) / (far - near)).
    Matrix4x4f textureProjection;
    Matrix4x4f distance;
    Matrix4x4f clip;
    // World to the projector's clip space: the frustum the lit nodes are chosen by.
    Matrix4x4f culling;
    Material* material = nullptr;
    int32_t reserved = 0;
    // Passes of the material's active sub-shader.
    int32_t passCount = 0;
};

Matrix4x4f GetProjectorProjection(const ProjectorSettings& projector);
// False without a game object with a transform.
bool ComputeProjectorMatrices(const ProjectorSettings& projector, Material* material, ProjectorMatrices& out);

// Appends the projector's node to the queue when its frustum holds any of the queue's render
// nodes; 1 when a node was added, else 0. Node data comes from the buffer.
int32_t AddProjectorRenderNode(int32_t key, const ProjectorSettings& projector, RenderNodeQueue& queue, LinearPageBuffer& buffer);
// The node's callbacks: draws the projector over its lit nodes; drops the material data.
void DrawProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context);
void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex);
