#include "Runtime/Camera/Projector.h"
#include <algorithm>
#include <new>
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// What a projector node points at, in the queue's block memory.
struct ProjectorNodeData
{
    const uint32_t* litNodes;
    int32_t litCount;
    SharedMaterialData* sharedMaterial; // one reference held
    ProjectorMatrices matrices;
};

struct ProjectorMatrixSlots
{
    int32_t projector = -1;
    int32_t distance = -1;
    int32_t clip = -1;
    ProjectorMatrixSlots()
    {
        BuiltinPropertyNameIndex::FindMatrix("kestu_Projector", &projector);
        BuiltinPropertyNameIndex::FindMatrix("kestu_ProjectorDistance", &distance);
        BuiltinPropertyNameIndex::FindMatrix("kestu_ProjectorClip", &clip);
    }
};

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4f(a, b, out);
    return out;
}

// The identity with its first row (0, 0, 1, 0): x becomes z.
Matrix4x4f DepthToX()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

int32_t PassCountOf(const Material& material)
{
    return material.GetPassCount();
}

bool IgnoresProjector(const RenderNodeMaterial& entry)
{
    const Shader* shader = entry.sharedData != nullptr ? entry.sharedData->shader : nullptr;
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return runtime != nullptr && runtime->IgnoresProjector();
}
// Inside the frustum (touching counts) and outside the ignored layers.
bool IsLitByProjector(const RenderNode& node, const Plane* planes, uint32_t ignoreLayers)
{
    const bool ignored = node.layer >= 0 && node.layer < 32 && (ignoreLayers & (1u << node.layer)) != 0;
    return !ignored && IntersectAABBPlanes(node.rendererData.worldAABB, planes, 6);
}

} // namespace

Matrix4x4f GetProjectorProjection(const ProjectorSettings& projector)
{
    Matrix4x4f projection;
    if (projector.orthographic)
    {
        const float width = projector.orthographicSize * projector.aspectRatio;
        projection.SetOrtho(-width, width, -projector.orthographicSize, projector.orthographicSize, projector.nearClip, projector.farClip);
    }
    else
        projection.SetPerspective(projector.fieldOfView, projector.aspectRatio, projector.nearClip, projector.farClip);
    return projection;
}

bool ComputeProjectorMatrices(const ProjectorSettings& projector, Material* material, ProjectorMatrices& out)
{
    const Transform* transform = projector.gameObject != nullptr ? projector.gameObject->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return false;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    const Matrix4x4f projection = GetProjectorProjection(projector);
    // The projector looks along its +z; projections look along -z.
    const Matrix4x4f flip = Scale(1.0f, 1.0f, -1.0f);
    out.textureProjection = Multiply(Multiply(Multiply(Translate(0.5f, 0.5f, 0.0f), projection), Multiply(flip, Scale(0.5f, 0.5f, 1.0f))), worldToLocal);
    out.distance = Multiply(Multiply(DepthToX(), Scale(1.0f / projector.farClip, 1.0f / projector.farClip, 1.0f / projector.farClip)), worldToLocal);
    const float range = 1.0f / (projector.farClip - projector.nearClip);
    out.clip = Multiply(Multiply(DepthToX(), Scale(range, range, range)), Multiply(Translate(0.0f, 0.0f, -projector.nearClip), worldToLocal));
    out.culling = Multiply(Multiply(projection, flip), worldToLocal);
    out.material = material;
    out.reserved = 0;
    out.passCount = material != nullptr ? PassCountOf(*material) : 0;
    return true;
}

int32_t AddProjectorRenderNode(int32_t key, const ProjectorSettings& projector, RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    Material* material = projector.material;
    if (material == nullptr || projector.gameObject == nullptr)
        return 0;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera != nullptr && camera->IsRendering())
    {
        const uint32_t layer = projector.gameObject->GetLayer();
        if (layer >= 32 || (camera->m_CullingMask & (1u << layer)) == 0)
            return 0;
        if ((SceneCullingParameters::kDefaultSceneCullingMask & projector.sceneMask) == 0)
            return 0;
    }
    ProjectorMatrices matrices;
    if (!ComputeProjectorMatrices(projector, material, matrices))
        return 0;
    Plane planes[6];
    ComputeFrustumPlanes(matrices.culling, planes);

    const uint32_t nodeCount = uint32_t(queue.GetRendererNodeCount());
    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    uint32_t litCount = 0;
    for (uint32_t i = 0; i < nodeCount && i < nodes.size(); ++i)
        if (nodes[i].nodeKind != RenderNode::kCallbackNodeKind && IsLitByProjector(nodes[i], planes, projector.ignoreLayers))
            ++litCount;
    if (litCount == 0)
        return 0;

    uint32_t* lit = static_cast<uint32_t*>(buffer.Allocate(sizeof(uint32_t) * litCount));
    void* memory = buffer.Allocate(sizeof(ProjectorNodeData));
    if (lit == nullptr || memory == nullptr)
        return 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < nodeCount && written < litCount; ++i)
        if (nodes[i].nodeKind != RenderNode::kCallbackNodeKind && IsLitByProjector(nodes[i], planes, projector.ignoreLayers))
            lit[written++] = i;
    ProjectorNodeData* data = new (memory) ProjectorNodeData();
    data->litNodes = lit;
    data->litCount = int32_t(litCount);
    data->sharedMaterial = material->AcquireSharedMaterialData();
    data->matrices = matrices;

    const uint32_t index = queue.AddCallbackNode(key, &DrawProjectorNode, data);
    queue.GetNodes()[index].cleanupCallback = &ReleaseProjectorNode;
    return 1;
}

void DrawProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context)
{
    const RenderNode& self = queue.GetNodes()[nodeIndex];
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(self.rendererKindData);
    if (data == nullptr || data->sharedMaterial == nullptr || !IsGfxDeviceCreated())
        return;
    Shader* shader = data->sharedMaterial->shader;
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    static const ProjectorMatrixSlots s_Slots;
    const int32_t passCount = std::min(data->matrices.passCount, subShader->GetPassCount());
    for (int32_t l = 0; l < data->litCount; ++l)
    {
        const RenderNode& node = queue.GetNodes()[data->litNodes[l]];
        if (node.drawCallback == nullptr)
            continue;
        const Matrix4x4f& world = node.rendererData.worldMatrix;
        device.SetWorldMatrixAndType(world, node.rendererData.transformType);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        if (s_Slots.projector >= 0)
            builtins.matrices[s_Slots.projector] = Multiply(data->matrices.textureProjection, world);
        if (s_Slots.distance >= 0)
            builtins.matrices[s_Slots.distance] = Multiply(data->matrices.distance, world);
        if (s_Slots.clip >= 0)
            builtins.matrices[s_Slots.clip] = Multiply(data->matrices.clip, world);
        builtins.dirty = 1;
        const int32_t first = node.rendererData.staticBatchFirstSubMesh;
        const int32_t batched = node.rendererData.staticBatchSubMeshCount;
        int32_t slots = node.materials != nullptr ? node.materialCount : 0;
        if (batched != 0)
            slots = std::min(slots, batched);
        for (int32_t p = 0; p < passCount; ++p)
        {
            if (ApplyMaterialPassWithKeywords(*data->sharedMaterial, context, shader, subShader->GetPass(p), p) == ShaderLab::kNoDrawChannels)
                continue;
            for (int32_t i = 0; i < slots; ++i)
                if (!IgnoresProjector(node.materials[i]))
                    node.drawCallback(node, first + i);
        }
    }
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNodes()[nodeIndex];
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(node.rendererKindData);
    if (data == nullptr)
        return;
    if (data->sharedMaterial != nullptr)
        data->sharedMaterial->Release();
    data->sharedMaterial = nullptr;
    data->~ProjectorNodeData();
    node.rendererKindData = nullptr;
}
