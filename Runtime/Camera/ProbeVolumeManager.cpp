#include "Runtime/Camera/ProbeVolumeManager.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Utilities/LazyStaticObject.h"

// Named apart: unity builds join this file with its neighbours.
namespace probevolumes
{
constexpr uint32_t kProxyVolumeUsage = 2;

LazyStaticObject s_Manager(MemLabelIdentifier::Default);

void RefreshVolumesOnNewProbes()
{
    if (ProbeVolumeManager* manager = s_Manager.Get<ProbeVolumeManager>())
        MarkProbeVolumesForRefresh(*manager);
}

int16_t VolumeIndexForRenderer(const BaseRenderer& renderer)
{
    return GetProbeVolumeManager().GetVolumeIndexForRenderer(renderer);
}

InitCleanupCallback s_ManagerNode(
    [](void*) {
        s_Manager.Create<ProbeVolumeManager>();
        GetLightProbesChangedCallbacks().Register(&RefreshVolumesOnNewProbes);
        SetProbeVolumeIndexFunction(&VolumeIndexForRenderer);
    },
    [](void*) {
        SetProbeVolumeIndexFunction(nullptr);
        GetLightProbesChangedCallbacks().Unregister(&RefreshVolumesOnNewProbes);
        s_Manager.Destroy<ProbeVolumeManager>();
    },
    0);

constexpr float kMinExtentSquared = 1.1920929e-7f;
constexpr uint32_t kMaxResolution = 32;
constexpr uint32_t kCellsPerJob = 64;

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3),
        m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3),
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z + m.Get(2, 3));
}

bool IsProxyVolumeRenderer(const Renderer& renderer)
{
    const uint32_t usage = (renderer.GetRendererData().flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
    return usage == kProxyVolumeUsage && renderer.GetGameObjectPtr() != nullptr && renderer.GetGameObject().IsActive();
}

bool HasExtent(const AABB& box)
{
    return Dot(box.m_Extent, box.m_Extent) > kMinExtentSquared;
}

void GrowBy(MinMaxAABB& box, const Vector3f& p)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, p.x), std::min(box.m_Min.y, p.y), std::min(box.m_Min.z, p.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, p.x), std::max(box.m_Max.y, p.y), std::max(box.m_Max.z, p.z));
}

MinMaxAABB EmptyBox()
{
    const float infinity = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
}

bool IsEmpty(const MinMaxAABB& box)
{
    return box.m_Min.x > box.m_Max.x || box.m_Min.y > box.m_Max.y || box.m_Min.z > box.m_Max.z;
}

// The union of the world bounds of the active proxy-volume renderers below the transform.
void GrowByWorldBounds(Transform& transform, MinMaxAABB& box)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<Renderer>() || !IsProxyVolumeRenderer(static_cast<Renderer&>(component)))
            continue;
        const AABB bounds = static_cast<Renderer&>(component).GetWorldAABB();
        if (!HasExtent(bounds))
            continue;
        GrowBy(box, bounds.m_Center - bounds.m_Extent);
        GrowBy(box, bounds.m_Center + bounds.m_Extent);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        GrowByWorldBounds(transform.GetChild(i), box);
}

// The cached tetrahedron of the first active proxy-volume renderer, depth first; -1 none.
int32_t FindStartTetrahedron(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return -1;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.Is<Renderer>() && IsProxyVolumeRenderer(static_cast<Renderer&>(component)))
            return static_cast<Renderer&>(component).GetLastLightProbeTetrahedron();
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (const int32_t found = FindStartTetrahedron(transform.GetChild(i)); found != -1)
            return found;
    return -1;
}

bool SameBounds(const AABB& a, const AABB& b)
{
    return a.m_Center == b.m_Center && a.m_Extent == b.m_Extent;
}

// The power of two nearest n (the lower one only when strictly nearer); 1 below 2.
uint32_t NearestPowerOfTwo(uint32_t n)
{
    if (n < 2)
        return 1;
    uint32_t lower = 1;
    while (lower <= n / 2)
        lower *= 2;
    const uint64_t upper = uint64_t(lower) * 2;
    return n - lower < upper - n ? lower : uint32_t(std::min<uint64_t>(upper, 0x80000000u));
}

Texture3D* FindTexture(int32_t instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr && object->Is<Texture3D>() ? static_cast<Texture3D*>(object) : nullptr;
}

struct CellSample
{
    Vector3f position;
    uint32_t texels[4];
};

struct FillJob
{
    const LightProbeContext* context;
    int32_t startTetrahedron;
    CellSample cells[kCellsPerJob];
    uint32_t cellCount;
    Vector4f* combined;
    Vector4f* realtime;
};

void WriteTexels(Vector4f* pixels, const CellSample& cell, const Vector4f* vectors, const Vector4f& occlusion)
{
    for (int slice = 0; slice < 3; ++slice)
        pixels[cell.texels[slice]] = vectors[slice];
    pixels[cell.texels[3]] = occlusion;
}

void RunFillJob(void* userData, uint32_t index)
{
    FillJob& job = static_cast<FillJob*>(userData)[index];
    int32_t tetrahedron = job.startTetrahedron;
    for (uint32_t i = 0; i < job.cellCount; ++i)
    {
        const CellSample& cell = job.cells[i];
        ProbeInterpolation interpolation;
        SphericalHarmonicsL2 sh;
        if (job.context->FindProbeInterpolation(cell.position, tetrahedron, interpolation))
            tetrahedron = interpolation.index;
        SHShaderConstants constants;
        job.context->InterpolateSH(interpolation, kLightProbeModeBaked, sh);
        sh.GetShaderConstants(constants);
        const Vector4f occlusion = job.context->GetProbeOcclusion(interpolation);
        WriteTexels(job.combined, cell, constants.vectors, occlusion);
        if (job.realtime != nullptr)
        {
            job.context->InterpolateSH(interpolation, kLightProbeModeDynamic, sh);
            sh.GetShaderConstants(constants);
            WriteTexels(job.realtime, cell, constants.vectors, occlusion);
        }
    }
}

bool IsProbeVolumeRenderer(GfxDeviceRenderer renderer)
{
    switch (int32_t(renderer))
    {
        case 2: case 13: case 14: case 16: case 17: case 18: case 21: case 22: case 23:
            return true;
        default:
            return false;
    }
}
} // namespace probevolumes

ProbeVolumeParameters GetDefaultProbeVolumeParameters()
{
    ProbeVolumeParameters parameters;
    parameters.combinedTexture = parameters.realtimeTexture = GetDefaultTextureIDForDimension(kTexDim3D);
    const float infinity = std::numeric_limits<float>::infinity();
    parameters.extents = Vector3f(infinity, infinity, infinity);
    return parameters;
}

ProbeVolumeManager::ProbeVolumeManager(MemLabelId label)
    : m_VolumeParameters(label)
{
}

ProbeVolumeManager::~ProbeVolumeManager() = default;

void ProbeVolumeManager::AddVolume(ProbeVolume& volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

void ProbeVolumeManager::RemoveVolume(ProbeVolume& volume)
{
    ProbeVolume** found = std::find(m_Volumes.begin(), m_Volumes.end(), &volume);
    if (found != m_Volumes.end())
        m_Volumes.erase(found);
}

void ProbeVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    BeginFrame();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        UpdateVolume(*m_Volumes[i], int32_t(i));
        m_VolumeParameters.push_back(MakeParameters(*m_Volumes[i]));
    }
}

void ProbeVolumeManager::UpdateVolume(ProbeVolume& volume, int32_t index)
{
    volume.index = index;
    volume.UpdateBounds();
    volume.UpdateResolution();
    if (m_Enabled == 0)
        return;
    const bool realtimeChanged = (volume.realtimeTextures[volume.bufferIndex] != 0) != IsRealtimeGIInUseWithSystems();
    if (!realtimeChanged && volume.refreshMode != 1 && !volume.refresh)
        return;
    CreateProbeVolumeTextures(volume);
    volume.FillGrid();
    volume.UploadTextures();
    volume.refresh = false;
}

ProbeVolumeParameters ProbeVolumeManager::MakeParameters(const ProbeVolume& volume) const
{
    Texture3D* combined = probevolumes::FindTexture(volume.combinedTextures[volume.bufferIndex]);
    if (combined == nullptr)
        return GetDefaultProbeVolumeParameters();
    ProbeVolumeParameters parameters;
    parameters.combinedTexture = combined->GetTextureID();
    Texture3D* realtime = probevolumes::FindTexture(volume.realtimeTextures[volume.bufferIndex]);
    parameters.realtimeTexture = realtime != nullptr ? realtime->GetTextureID() : GetDefaultTextureIDForDimension(kTexDim3D);
    parameters.texelSize = 1.0f / float(4 * volume.resolution[0]);
    const AABB sampling = volume.GetSamplingBounds();
    parameters.centre = sampling.m_Center;
    parameters.extents = sampling.m_Extent;
    parameters.worldToVolume = volume.GetWorldToLocal();
    parameters.localSpace = volume.boundingBoxMode == 0 || volume.boundingBoxMode == 2;
    parameters.quality = volume.quality == 1;
    return parameters;
}

void ProbeVolumeManager::BeginFrame()
{
    m_VolumeParameters.clear();
    LightProbeContext probes;
    probes.Init(nullptr, 1.0f, GetActiveLightProbeData());
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool tierEnables = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV;
    m_Enabled = (probes.flags & LightProbeContext::kHasProbes) != 0 && IsProbeVolumeSupported() && tierEnables ? 1 : 0;
}

int16_t ProbeVolumeManager::GetVolumeIndexForRenderer(const BaseRenderer& renderer) const
{
    const uint32_t usage = (renderer.GetRendererData().flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
    if (m_Enabled == 0 || usage != probevolumes::kProxyVolumeUsage)
        return -1;
    // No game object carries a proxy-volume component here, neither the renderer's nor its
    // override object.
    return -1;
}

ProbeVolumeManager& GetProbeVolumeManager()
{
    // Node fills ask from job workers: the made manager is read without the creation lock.
    if (ProbeVolumeManager* manager = probevolumes::s_Manager.Get<ProbeVolumeManager>())
        return *manager;
    return *probevolumes::s_Manager.Create<ProbeVolumeManager>();
}

bool IsProbeVolumeSupported()
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    return device != nullptr && probevolumes::IsProbeVolumeRenderer(device->GetRenderer()) && caps.has3DTextures &&
           caps.IsFormatSupported(kFormatRGBA32_SFloat, kFormatUsageSample, 0);
}

void MarkProbeVolumesForRefresh(ProbeVolumeManager& manager)
{
    const bool playing = IsWorldPlaying();
    for (ProbeVolume* volume : manager.GetVolumes())
        if (!playing || volume->refreshMode == 0)
            volume->refresh = true;
}

bool IsRealtimeGIInUseWithSystems()
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    return settings != nullptr && settings->GetSharedData().giSettings.m_EnableRealtimeLightmaps && settings->GetEnlightenSceneMapping().m_Systems.size() > 1;
}

ProbeVolume::ProbeVolume()
{
    const float infinity = std::numeric_limits<float>::infinity();
    customSize = Vector3f(infinity, infinity, infinity);
}

void ComputeHierarchyRendererBounds(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(i);
            if (!component.Is<Renderer>() || !probevolumes::IsProxyVolumeRenderer(static_cast<Renderer&>(component)))
                continue;
            const AABB bounds = static_cast<Renderer&>(component).GetWorldAABB();
            if (!probevolumes::HasExtent(bounds))
                continue;
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3f sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
                const Vector3f point = bounds.m_Center + Scale(bounds.m_Extent, sign);
                probevolumes::GrowBy(box, probevolumes::TransformPoint(worldToLocal, point));
            }
        }
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            ComputeHierarchyRendererBounds(worldToLocal, transform.GetChild(i), box);
    }
    if (probevolumes::IsEmpty(box))
        box = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
}

void ProbeVolume::UpdateBounds()
{
    if (boundingBoxMode == 2 && std::isinf(customSize.x) && std::isinf(customSize.y) && std::isinf(customSize.z) && customSize.x > 0.0f &&
        customSize.y > 0.0f && customSize.z > 0.0f)
    {
        MinMaxAABB box = probevolumes::EmptyBox();
        if (transform != nullptr)
            ComputeHierarchyRendererBounds(transform->GetWorldToLocalMatrix(), *transform, box);
        else
            box = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
        customSize = box.m_Max - box.m_Min;
        customOrigin = (box.m_Max + box.m_Min) * 0.5f;
    }
    AABB next;
    if (boundingBoxMode == 2)
        next = AABB(Vector3f(0.0f, 0.0f, 0.0f), customSize * 0.5f);
    else
    {
        MinMaxAABB box = probevolumes::EmptyBox();
        if (boundingBoxMode == 1)
        {
            if (transform != nullptr)
                probevolumes::GrowByWorldBounds(*transform, box);
        }
        else if (transform != nullptr)
            ComputeHierarchyRendererBounds(transform->GetWorldToLocalMatrix(), *transform, box);
        if (probevolumes::IsEmpty(box))
            box = MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
        next = AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }
    bounds = next;
    if ((!IsWorldPlaying() || refreshMode == 0) && !probevolumes::SameBounds(bounds, lastBounds))
        refresh = true;
    lastBounds = bounds;
}

void ProbeVolume::UpdateResolution()
{
    Vector3f size = bounds.m_Extent * 2.0f;
    if ((boundingBoxMode == 0 || boundingBoxMode == 2) && transform != nullptr)
    {
        const Vector3f scale = transform->GetLocalScale();
        size = Scale(size, Vector3f(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)));
    }
    uint32_t next[3];
    if (resolutionMode == 1)
    {
        for (int axis = 0; axis < 3; ++axis)
            next[axis] = customResolution[axis] == 0 ? 1u : uint32_t(customResolution[axis]);
    }
    else
    {
        const float density = std::clamp(std::isnan(probeDensity) ? 0.01f : probeDensity, 0.01f, 1.0f);
        const float sizes[3] = {size.x, size.y, size.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // Sizes that are no number or beyond the cap end at the cap.
            const float n = sizes[axis] * density + 0.5f;
            const uint32_t cells = !(n >= 0.0f) ? 1u : n >= 4096.0f ? 4096u : uint32_t(n);
            next[axis] = probevolumes::NearestPowerOfTwo(cells);
        }
    }
    const bool changed = next[0] != resolution[0] || next[1] != resolution[1] || next[2] != resolution[2];
    if ((!IsWorldPlaying() || refreshMode == 0) && changed)
        refresh = true;
    for (int axis = 0; axis < 3; ++axis)
        resolution[axis] = std::min(next[axis], probevolumes::kMaxResolution);
}

bool ProbeVolume::TexturesNeedRecreation(const int32_t pair[2]) const
{
    for (int i = 0; i < 2; ++i)
    {
        const Texture3D* texture = probevolumes::FindTexture(pair[i]);
        if (texture == nullptr || texture->GetDataWidth() != int32_t(4 * resolution[0]) || texture->GetDataHeight() != int32_t(resolution[1]) ||
            texture->GetDepth() != int32_t(resolution[2]))
            return true;
    }
    return false;
}

Matrix4x4f ProbeVolume::GetLocalToWorld() const
{
    if (boundingBoxMode == 1 || transform == nullptr)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        if (boundingBoxMode == 2)
            m.Translate(customOrigin);
        return m;
    }
    Matrix4x4f m = transform->GetLocalToWorldMatrix();
    if (boundingBoxMode == 2)
        m.Translate(customOrigin);
    return m;
}

Matrix4x4f ProbeVolume::GetWorldToLocal() const
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Affine(GetLocalToWorld(), inverse))
        return Matrix4x4f::identity;
    return inverse;
}

AABB ProbeVolume::GetSamplingBounds() const
{
    AABB sampling = bounds;
    float* extents[3] = {&sampling.m_Extent.x, &sampling.m_Extent.y, &sampling.m_Extent.z};
    for (int axis = 0; axis < 3; ++axis)
        if (resolution[axis] > 1)
            *extents[axis] *= float(resolution[axis]) / float(resolution[axis] - 1);
    return sampling;
}

void ProbeVolume::FillGrid()
{
    bufferIndex ^= 1;
    Texture3D* combined = probevolumes::FindTexture(combinedTextures[bufferIndex]);
    if (combined == nullptr || combined->GetImageData() == nullptr)
        return;
    Texture3D* realtime = probevolumes::FindTexture(realtimeTextures[bufferIndex]);
    const uint32_t xs = resolution[0], ys = resolution[1], zs = resolution[2];
    // The textures must hold the grid's four slices; TexturesNeedRecreation makes them so.
    if (TexturesNeedRecreation(combinedTextures) || (realtime != nullptr && (realtime->GetImageData() == nullptr || TexturesNeedRecreation(realtimeTextures))))
        return;

    LightProbeContext context;
    context.Init(nullptr, 1.0f, GetActiveLightProbeData());
    const int32_t start = transform != nullptr ? probevolumes::FindStartTetrahedron(*transform) : -1;
    const uint32_t cellCount = xs * ys * zs;
    const uint32_t jobCount = (cellCount + probevolumes::kCellsPerJob - 1) / probevolumes::kCellsPerJob;
    dynamic_array<probevolumes::FillJob> jobs(MemLabelIdentifier::TempJobAlloc);
    jobs.resize_uninitialized(jobCount);
    for (probevolumes::FillJob& job : jobs)
    {
        job.context = &context;
        job.startTetrahedron = start;
        job.cellCount = 0;
        job.combined = reinterpret_cast<Vector4f*>(combined->GetImageData());
        job.realtime = realtime != nullptr ? reinterpret_cast<Vector4f*>(realtime->GetImageData()) : nullptr;
    }
    const AABB sampling = GetSamplingBounds();
    const Vector3f minimum = sampling.m_Center - sampling.m_Extent;
    const Vector3f step(2.0f * sampling.m_Extent.x / float(xs), 2.0f * sampling.m_Extent.y / float(ys), 2.0f * sampling.m_Extent.z / float(zs));
    const Matrix4x4f toWorld = GetLocalToWorld();
    uint32_t cell = 0;
    for (uint32_t z = 0; z < zs; ++z)
        for (uint32_t y = 0; y < ys; ++y)
            for (uint32_t x = 0; x < xs; ++x, ++cell)
            {
                probevolumes::CellSample& sample = jobs[cell / probevolumes::kCellsPerJob].cells[jobs[cell / probevolumes::kCellsPerJob].cellCount++];
                Vector3f position(minimum.x + step.x * (float(x) + 0.5f), minimum.y + step.y * (float(y) + 0.5f), minimum.z + step.z * (float(z) + 0.5f));
                sample.position = boundingBoxMode == 1 ? position : probevolumes::TransformPoint(toWorld, position);
                const uint32_t row = (z * ys + y) * 4 * xs;
                for (uint32_t slice = 0; slice < 4; ++slice)
                    sample.texels[slice] = row + slice * xs + x;
            }
    if (!IsJobQueueCreated())
    {
        for (uint32_t i = 0; i < jobCount; ++i)
            probevolumes::RunFillJob(jobs.data(), i);
        return;
    }
    JobGroupHandle fence;
    ScheduleJobForEach(fence, &probevolumes::RunFillJob, jobs.data(), jobCount);
    SyncJobGroupHandle(fence);
}

void ProbeVolume::UploadTextures()
{
    if (Texture3D* combined = probevolumes::FindTexture(combinedTextures[bufferIndex]))
        combined->Apply(false);
    if (Texture3D* realtime = probevolumes::FindTexture(realtimeTextures[bufferIndex]))
        realtime->Apply(false);
}

void ProbeVolume::DestroyTextures(int32_t pair[2])
{
    for (int i = 0; i < 2; ++i)
    {
        if (Object* object = PPtr<Object>(pair[i]))
            DestroySingleObject(object);
        pair[i] = 0;
    }
}

Texture3D* CreateProbeVolumeTexture(const ProbeVolume& volume, const char* name)
{
    Texture3D* texture = ProduceObject<Texture3D>(MemLabelIdentifier::BaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(61);
    if (!texture->InitTexture(int32_t(4 * volume.resolution[0]), int32_t(volume.resolution[1]), int32_t(volume.resolution[2]), kTexFormatRGBAFloat, false))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    TextureSettings& settings = texture->GetSettings();
    settings.m_FilterMode = kTexFilterBilinear;
    settings.m_Aniso = 0;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture->ApplySettings();
    return texture;
}

namespace probevolumes
{
void ReplacePair(ProbeVolume& volume, int32_t pair[2], const char* name)
{
    if (!volume.TexturesNeedRecreation(pair))
        return;
    volume.DestroyTextures(pair);
    for (int i = 0; i < 2; ++i)
    {
        Texture3D* texture = CreateProbeVolumeTexture(volume, name);
        pair[i] = texture != nullptr ? texture->GetInstanceID() : 0;
    }
}
} // namespace probevolumes

void CreateProbeVolumeTextures(ProbeVolume& volume)
{
    probevolumes::ReplacePair(volume, volume.combinedTextures, "LPPV_CombinedSHCoefficients");
    if (!IsRealtimeGIInUseWithSystems())
        volume.DestroyTextures(volume.realtimeTextures);
    else
        probevolumes::ReplacePair(volume, volume.realtimeTextures, "LPPV_RealtimeSHCoefficients");
}

int32_t GetNodeProbeLightingMode(uint32_t contextFlags, const RenderNode& node, bool volumesWanted)
{
    const uint32_t usage = (node.rendererData.flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
    const bool probes = (usage == 1 || usage == 2) && (contextFlags & 2u) != 0;
    const bool custom = usage == 3 && (contextFlags & 1u) != 0;
    const uint16_t staticIndex = node.rendererData.lightmapIndex;
    if (node.rendererData.dynamicLightmapIndex < 0xFFFE)
        return 0;
    if (usage == 4)
        return 5;
    if ((probes || custom) && volumesWanted && node.lodMask >= 2)
        return staticIndex < 0xFFFE ? 3 : 4;
    if (staticIndex < 0xFFFE)
        return 0;
    return probes || custom ? 4 : 1;
}
