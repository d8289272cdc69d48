#include "Runtime/Camera/HaloManager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_HaloManager(MemLabelIdentifier::Renderer);

StaticVertexFormat s_HaloVertexFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));

// The centre is pulled this share of the size towards the viewer.
constexpr float kCentreOffset = 0.333f;

Vector3f HaloViewPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

// A basis facing the eye from the point: right, up and the unit direction towards the eye.
void HaloFacingBasis(const Vector3f& point, const Vector3f& eye, Vector3f& right, Vector3f& up, Vector3f& forward)
{
    const Vector3f toEye = eye - point;
    const float length = Magnitude(toEye);
    forward = length > 1e-6f ? toEye / length : Vector3f(0, 0, 1);
    Vector3f fixedUp(0, 1, 0);
    if (std::fabs(Dot(fixedUp, forward)) > 0.999f)
        fixedUp = Vector3f(0, 0, 1);
    right = Normalize(Cross(fixedUp, forward));
    up = Cross(forward, right);
}

// The geometry job's record: the device's mapped memory first, then the batch it owns.
struct HaloJob
{
    GeometryJobData mapped;
    HaloBatch* batch;
};

void HaloGeometryJob(void* data)
{
    HaloJob* job = static_cast<HaloJob*>(data);
    if (job->mapped.vertices != nullptr && job->mapped.vertexBytes >= job->batch->count * kHaloVertexCount * kHaloVertexStride)
        WriteHaloVertices(*job->batch, static_cast<HaloVertex*>(job->mapped.vertices));
    // The job frees its own batch.
    KESTU_DELETE(job->batch, MemLabelIdentifier::TempJobAlloc);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job);
}

Vector3f CameraPositionOf(const Camera& camera)
{
    const Matrix4x4f toWorld = camera.GetCameraToWorldMatrix();
    return Vector3f(toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3));
}

void FreeBatches(dynamic_array<HaloBatch*>& batches)
{
    for (HaloBatch* batch : batches)
        KESTU_DELETE(batch, MemLabelIdentifier::TempJobAlloc);
    batches.clear();
}

void RegisterSystems(int32_t (&systems)[2], TransformHierarchyChangeDispatch::Callback callbacks[2])
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    for (int32_t i = 0; i < 2; ++i)
    {
        systems[i] = -1;
        if (dispatch == nullptr)
            continue;
        char name[64];
        std::snprintf(name, sizeof(name), HaloManager::kHierarchySystemName, int(i));
        systems[i] = dispatch->RegisterSystem(name, TransformHierarchyChangeDispatch::kInterestedInTransformReplaced, callbacks[i]);
    }
}
} // namespace

ColorRGBA32 ComputeHaloFadedColor(ColorRGBA32 color, float viewZ, float size, bool linearColorSpace)
{
    if (!(viewZ <= -2.0f * size))
    {
        const float f = std::floor(-255.0f * viewZ / size - 255.0f + 0.5f) + 1.0f;
        const uint32_t scale = uint32_t(std::min(std::max(f, 0.0f), 256.0f));
        color = ColorRGBA32(uint8_t(color.r * scale / 256), uint8_t(color.g * scale / 256), uint8_t(color.b * scale / 256), uint8_t(color.a * scale / 256));
    }
    if (linearColorSpace)
    {
        const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f));
        color = ConvertToColorRGBA32(linear);
    }
    return color;
}

void WriteHaloVertices(const HaloBatch& batch, HaloVertex* out)
{
    // Ring points, after the doubled first centre: (-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0),
    // (1, 1), (0, 1), (-1, 1), (-1, 0), each followed by a centre point.
    static const float kRing[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    static const float kRingUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    for (uint32_t h = 0; h < batch.count; ++h)
    {
        const HaloRecord& halo = batch.halos[h];
        const float r = halo.size;
        const ColorRGBA32 color = ComputeHaloFadedColor(halo.color, halo.viewPosition.z, r, batch.linearColorSpace);
        Vector3f origin, right, up, forward;
        if (batch.stereo)
        {
            origin = halo.position;
            HaloFacingBasis(halo.position, batch.cameraPosition, right, up, forward);
        }
        else
        {
            origin = halo.viewPosition;
            right = Vector3f(1, 0, 0);
            up = Vector3f(0, 1, 0);
            forward = Vector3f(0, 0, 1);
        }
        const Vector3f centre = origin + forward * (kCentreOffset * r);
        HaloVertex* v = out + h * kHaloVertexCount;
        auto put = [&](const Vector3f& p, float u, float vv) {
            v->position = p;
            v->color = color;
            v->u = u;
            v->v = vv;
            ++v;
        };
        put(centre, 0.5f, 0.5f);
        put(centre, 0.5f, 0.5f);
        for (int32_t i = 0; i < 9; ++i)
        {
            put(origin + right * (kRing[i][0] * r) + up * (kRing[i][1] * r), kRingUV[i][0], kRingUV[i][1]);
            put(centre, 0.5f, 0.5f);
        }
        // The doubled last centre joins the next halo with degenerate triangles.
        put(centre, 0.5f, 0.5f);
    }
}

HaloManager::HaloManager()
    : m_Records(MemLabelIdentifier::Renderer)
    , m_Material(nullptr)
{
    TransformHierarchyChangeDispatch::Callback callbacks[2] = {&OnTransformReplaced0, &OnTransformReplaced1};
    RegisterSystems(m_HierarchySystems, callbacks);
}

HaloManager::~HaloManager()
{
    for (HaloRecord& record : m_Records)
        SetHaloTransform(record, nullptr);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        for (int32_t& system : m_HierarchySystems)
            dispatch->UnregisterSystem(system);
}

int32_t HaloManager::Add(int32_t hierarchySystem)
{
    HaloRecord record;
    record.handle = m_Records.empty() ? 1 : m_Records.back().handle + 1;
    // Handles only grow; one that wrapped round would be 0 or clash.
    if (record.handle <= 0)
        return 0;
    record.hierarchySystem = hierarchySystem == 0 ? 0 : 1;
    m_Records.push_back(record);
    return record.handle;
}

HaloRecord* HaloManager::FindRecord(int32_t handle)
{
    for (HaloRecord& record : m_Records)
        if (record.handle == handle)
            return &record;
    return nullptr;
}

void HaloManager::Update(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerBit, const void*, float size)
{
    HaloRecord* record = FindRecord(handle);
    if (record == nullptr)
        return;
    SetHaloTransform(*record, transform);
    record->color = color;
    record->size = size;
    record->layerBit = layerBit;
}

void HaloManager::Remove(int32_t handle, const void*)
{
    HaloRecord* record = FindRecord(handle);
    if (record == nullptr)
        return;
    SetHaloTransform(*record, nullptr);
    m_Records.erase(m_Records.begin() + (record - m_Records.begin()));
}

void HaloManager::SetHaloTransform(HaloRecord& record, Transform* transform)
{
    if (record.transform == transform)
        return;
    const int32_t system = m_HierarchySystems[record.hierarchySystem];
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch != nullptr && system >= 0)
    {
        for (Transform* t : {record.transform, transform})
        {
            if (t == nullptr)
                continue;
            const TransformAccess access = t->GetTransformAccessNoFence();
            if (access.hierarchy != nullptr)
                dispatch->SetSystemInterested(*access.hierarchy, access.index, system, t == transform);
        }
    }
    record.transform = transform;
}

bool HaloManager::HasHalos(const RenderLoopContext* context) const
{
    return !m_Records.empty() && (context == nullptr || !context->hasReplacementShader);
}

void HaloManager::CollectVisibleHalos(const Matrix4x4f& viewMatrix, uint32_t cullingMask, const Vector3f& cameraPosition, bool stereo,
    dynamic_array<HaloBatch*>& batches)
{
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    HaloBatch* batch = nullptr;
    for (HaloRecord& record : m_Records)
    {
        if (record.transform == nullptr)
            continue;
        record.position = record.transform->GetPosition();
        record.viewPosition = HaloViewPoint(viewMatrix, record.position);
        if (!(record.viewPosition.z <= -record.size) || (cullingMask & record.layerBit) == 0)
            continue;
        if (batch == nullptr || batch->count == HaloBatch::kMaxHalos)
        {
            batch = KESTU_NEW(HaloBatch, MemLabelIdentifier::TempJobAlloc);
            batch->cameraPosition = cameraPosition;
            batch->stereo = stereo;
            batch->linearColorSpace = linear;
            batches.push_back(batch);
        }
        batch->halos[batch->count++] = record;
    }
}

uint32_t HaloManager::RenderHalos(const RenderLoopContext* context, ShaderPassContext& passContext, const Matrix4x4f& viewMatrix, const Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (!HasHalos(context) || device == nullptr || settings == nullptr)
        return 0;
    GraphicsSettings::CreateBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo), m_Material, 1);
    if (m_Material == nullptr)
        return 0;
    // No stereo rendering in this program: halos are made in view space.
    const bool stereo = false;
    dynamic_array<HaloBatch*> batches(MemLabelIdentifier::TempAlloc);
    CollectVisibleHalos(viewMatrix, camera.m_CullingMask, CameraPositionOf(camera), stereo, batches);
    uint32_t halos = 0;
    for (const HaloBatch* batch : batches)
        halos += batch->count;
    MeshVertexFormat* format = s_HaloVertexFormat.GetVertexFormat();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(*device, s_HaloVertexFormat.GetChannelMask()) : nullptr;
    if (halos == 0 || declaration == nullptr)
    {
        FreeBatches(batches);
        return 0;
    }
    const GeometryBufferReference reserved = GetSharedGeometryBuffer(*device, kSharedGeometryVertex, halos * kHaloVertexCount, kHaloVertexStride);
    if (reserved.buffer == nullptr)
    {
        FreeBatches(batches);
        return 0;
    }
    // Draws name the reserved buffer itself, at the reservation's offset.
    GeometryBufferReference drawn = ResolveGeometryBufferReference(reserved);
    drawn.sharedKind = kSharedGeometryNone;
    const uint64_t start = GetSharedGeometryBufferOffset(kSharedGeometryVertex);
    const GeometryJobFence fence = GetGeometryJobTasks().CreateFence(true);
    dynamic_array<GeometryJobInstruction> instructions(MemLabelIdentifier::TempAlloc);
    uint64_t offset = start;
    for (HaloBatch* batch : batches)
    {
        HaloJob* job = static_cast<HaloJob*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, sizeof(HaloJob)));
        new (job) HaloJob();
        job->batch = batch;
        GeometryJobInstruction instruction;
        instruction.fence = instructions.empty() ? fence : GetGeometryJobTasks().CreateFence(true);
        instruction.data = &job->mapped;
        instruction.vertexBuffer = drawn.buffer;
        instruction.vertexOffset = uint32_t(offset);
        instruction.vertexBytes = batch->count * kHaloVertexCount * kHaloVertexStride;
        offset += instruction.vertexBytes;
        instructions.push_back(instruction);
    }
    batches.clear();
    device->ScheduleGeometryJobs(&HaloGeometryJob, instructions.data(), uint32_t(instructions.size()));

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    if (!stereo)
        device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    m_Material->SetPass(0, passContext);
    // Every batch's fence is consumed before the one draw of the whole strip.
    for (size_t i = 1; i < instructions.size(); ++i)
    {
        GeometryJobFence other = instructions[i].fence;
        device->PutGeometryJobGroupHandle(other);
    }
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = uint32_t(start / kHaloVertexStride);
    range.vertexCount = halos * kHaloVertexCount;
    device->DrawBuffersFromGeometryJob(drawn, kHaloVertexStride, GeometryBufferReference(), 0, instructions[0].fence, &range, 1, declaration);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    return halos;
}

void HaloManager::OnTransformReplaced0(const TransformAccess*, uint32_t)
{
    // System 0 serves halo components; no such class is registered here.
}

void HaloManager::OnTransformReplaced1(const TransformAccess* transforms, uint32_t count)
{
    HaloManager* manager = GetHaloManagerPtr();
    LightManager* lights = GetLightManager();
    if (manager == nullptr || lights == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* replacement = transforms[i].hierarchy != nullptr ? transforms[i].hierarchy->transforms[transforms[i].index] : nullptr;
        if (replacement == nullptr)
            continue;
        for (Light* light : lights->GetLights())
        {
            if (light->GetGameObject() != replacement->GetGameObjectPtr())
                continue;
            // The light follows its game object's new transform too.
            light->SetTransform(replacement);
            if (HaloRecord* record = light->GetHaloHandle() != 0 ? manager->FindRecord(light->GetHaloHandle()) : nullptr)
                manager->SetHaloTransform(*record, replacement);
        }
    }
}

HaloManager* GetHaloManagerPtr()
{
    return s_HaloManager.Get<HaloManager>();
}

namespace
{
// Lights keep their halos in the one manager.
ILightHalos* GetLightHalosManager()
{
    return GetHaloManagerPtr();
}

const bool s_LightHalosInstalled = (SetLightHalosFunction(&GetLightHalosManager), true);
} // namespace

HaloManager& GetHaloManager()
{
    HaloManager* manager = GetHaloManagerPtr();
    return manager != nullptr ? *manager : *s_HaloManager.Create<HaloManager>();
}

void CreateHaloManager()
{
    s_HaloManager.Create<HaloManager>();
}

void DestroyHaloManager()
{
    if (s_HaloManager.Get() != nullptr)
        s_HaloManager.Destroy<HaloManager>();
}

void RenderSceneHalos(CullResults&, Camera& camera)
{
    HaloManager* manager = GetHaloManagerPtr();
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (manager != nullptr && passContext != nullptr)
        manager->RenderHalos(nullptr, *passContext, camera.GetWorldToCameraMatrix(), camera);
}
