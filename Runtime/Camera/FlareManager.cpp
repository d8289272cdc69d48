#include "Runtime/Camera/FlareManager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
LazyStaticObject s_FlareManager(MemLabelIdentifier::Renderer);
FlareAssetResolver s_Resolver = nullptr;

StaticVertexFormat s_FlareVertexFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));
constexpr uint32_t kFlareVertexStride = 24;
static_assert(sizeof(FlareVertex) == kFlareVertexStride, "a flare vertex is 24 bytes");
// Rays towards a directional source reach this far.
constexpr float kDirectionalRayLength = 10000.0f;

const FastPropertyName& FlareTextureName()
{
    static const FastPropertyName name("_FlareTexture");
    return name;
}

Vector3f FlarePoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

Vector3f FlareVector(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z, m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z,
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z);
}

// One visibility entry: the record, its brightness in the camera's array, its viewport position.
struct FlareVisibilityEntry
{
    const FlareRecord* record;
    float* brightness;
    Vector3f viewport;
};

struct FlareVisibilityJobs
{
    const FlareVisibilityEntry* entries;
    uint32_t count;
    float farDistance;
    Vector3f cameraPosition;
    IPhysics2D* physics;
    int32_t physicsScene;
    float dt;
};

void FlareVisibilityJob(void* data, uint32_t batch)
{
    const FlareVisibilityJobs& jobs = *static_cast<const FlareVisibilityJobs*>(data);
    const uint32_t end = std::min(jobs.count, (batch + 1) * uint32_t(FlareManager::kVisibilityBatch));
    for (uint32_t i = batch * FlareManager::kVisibilityBatch; i < end; ++i)
    {
        const FlareVisibilityEntry& entry = jobs.entries[i];
        const float target = ComputeFlareTarget(*entry.record, entry.viewport, jobs.farDistance, jobs.cameraPosition, jobs.physics, jobs.physicsScene);
        *entry.brightness = StepFlareBrightness(*entry.brightness, target, entry.record->fadeSpeed, jobs.dt);
    }
}

// The geometry job's record: the mapped memory, then the flares' parameters (each followed by
// its elements), all in one block the job frees.
struct FlareGeometryJob
{
    GeometryJobData mapped;
    uint32_t flareCount;
    FlareDrawParameters* flares;
    uint32_t* firstElements;
};

void FlareGeometryJobFunc(void* data)
{
    FlareGeometryJob* job = static_cast<FlareGeometryJob*>(data);
    if (job->mapped.vertices != nullptr && job->mapped.indices != nullptr)
        for (uint32_t i = 0; i < job->flareCount; ++i)
        {
            const uint32_t first = job->firstElements[i];
            WriteFlareGeometry(job->flares[i], static_cast<FlareVertex*>(job->mapped.vertices) + first * 4,
                static_cast<uint16_t*>(job->mapped.indices) + first * 6, first * 4);
        }
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job);
}

uint8_t ToUnorm8(float value)
{
    return ConvertToUnorm8(value);
}

void RegisterFlareSystems(int32_t (&systems)[2], TransformHierarchyChangeDispatch::Callback callbacks[2])
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    for (int32_t i = 0; i < 2; ++i)
    {
        systems[i] = -1;
        if (dispatch == nullptr)
            continue;
        char name[64];
        std::snprintf(name, sizeof(name), FlareManager::kHierarchySystemName, int(i));
        systems[i] = dispatch->RegisterSystem(name, TransformHierarchyChangeDispatch::kInterestedInTransformReplaced, callbacks[i]);
    }
}
} // namespace

void SetFlareAssetResolver(FlareAssetResolver resolver)
{
    s_Resolver = resolver;
}

const FlareAsset* ResolveFlareAsset(int32_t instanceID)
{
    return s_Resolver != nullptr && instanceID != 0 ? s_Resolver(instanceID) : nullptr;
}

float StepFlareBrightness(float brightness, float target, float fadeSpeed, float dt)
{
    const float step = fadeSpeed * dt;
    if (target > brightness)
        return std::min(brightness + step, 1.0f);
    if (target < brightness)
        return std::max(brightness - step * 0.5f, 0.0f);
    return brightness;
}

float ComputeFlareTarget(const FlareRecord& record, const Vector3f& viewport, float farDistance, const Vector3f& cameraPosition,
    IPhysics2D* physics, int32_t physicsScene)
{
    // A source behind the camera projects through the view mirrored: it is not in view either.
    if ((!record.directional && !(viewport.z < farDistance)) || !(viewport.z > 0.0f) || !(viewport.x > 0.0f && viewport.x < 1.0f) ||
        !(viewport.y > 0.0f && viewport.y < 1.0f))
        return 0.0f;
    Vector3f direction;
    float distance;
    if (record.directional)
    {
        direction = -record.position;
        distance = kDirectionalRayLength;
    }
    else
    {
        const Vector3f toFlare = record.position - cameraPosition;
        distance = Magnitude(toFlare);
        direction = distance > 0.0f ? toFlare / distance : Vector3f(0, 0, 1);
    }
    if (physics != nullptr && distance > 0.0f)
    {
        RaycastHit2D hit = {};
        if (physics->GetRayIntersection(physicsScene, cameraPosition, direction, int32_t(~record.ignoredLayers), hit, distance))
            return 0.0f;
    }
    // The 3D physics interfaces are null in this program: nothing else hides a flare.
    return 1.0f;
}

void GetFlareLayoutCell(int32_t layout, int32_t image, float& x, float& y, float& width, float& height)
{
    if (layout == 0 || layout == 1)
    {
        if (image == 0)
        {
            x = 0, y = 0, width = 1, height = 0.5f;
            return;
        }
        if (layout == 0)
        {
            const int32_t i = std::min(std::max(image - 1, 0), 3);
            x = 0.5f * float(i % 2), y = 0.5f + 0.25f * float(i / 2), width = 0.5f, height = 0.25f;
            return;
        }
        if (image == 1 || image == 2)
        {
            x = 0, y = image == 1 ? 0.5f : 0.75f, width = 0.5f, height = 0.25f;
            return;
        }
        const int32_t i = std::min(std::max(image - 3, 0), 7);
        x = 0.5f + 0.25f * float(i % 2), y = 0.5f + 0.125f * float(i / 2), width = 0.25f, height = 0.125f;
        return;
    }
    const int32_t columns = std::max(layout - 1, 1);
    const float cell = 1.0f / float(columns);
    const int32_t i = std::max(image, 0);
    x = cell * float(i % columns), y = cell * float(i / columns), width = cell, height = cell;
}

void WriteFlareGeometry(const FlareDrawParameters& flare, FlareVertex* vertices, uint16_t* indices, uint32_t firstVertex)
{
    Vector3f screen;
    if (flare.directional)
        screen = FlareVector(flare.cameraMatrix, -flare.position * flare.twiceNear);
    else
        screen = FlarePoint(flare.cameraMatrix, flare.position);
    // Depth in front of the camera (which looks down -z).
    const float d = -screen.z;
    const Vector2f e(screen.x, screen.y);
    const float length = std::sqrt(e.x * e.x + e.y * e.y);
    const Vector2f g = length > 1e-5f ? Vector2f(e.x / length, e.y / length) : Vector2f(1, 0);
    float brightness = flare.brightness;
    if (flare.useFog)
        brightness *= std::exp(-(flare.fogDensity * d) * (flare.fogDensity * d));
    const float gammaBrightness = brightness <= 0.0f ? 0.0f : LinearToGammaSpace(brightness);
    for (uint32_t k = 0; k < flare.elementCount; ++k)
    {
        const FlareElement& element = flare.elements[k];
        float cx, cy, cw, ch;
        GetFlareLayoutCell(flare.textureLayout, element.imageIndex, cx, cy, cw, ch);
        // Layout 1's first three images are inset only at their high edges.
        const bool highOnly = flare.textureLayout == 1 && element.imageIndex >= 0 && element.imageIndex <= 2;
        const float u0 = cx + (highOnly ? 0.0f : flare.halfTexel.x), u1 = cx + cw - flare.halfTexel.x;
        const float v0 = 1.0f - (cy + (highOnly ? 0.0f : flare.halfTexel.y)), v1 = 1.0f - (cy + ch - flare.halfTexel.y);
        const float s = d * element.size * (element.zoom ? brightness * 0.01f : 0.01f);
        Vector2f axisX(s, 0), axisY(0, s);
        if (element.rotate)
        {
            axisX = Vector2f(1.4f * s * g.x, 1.4f * s * g.y);
            axisY = Vector2f(-axisX.y, axisX.x);
        }
        ColorRGBAf color = element.color;
        if (element.useLightColor)
            color = ColorRGBAf(color.r * flare.color.r, color.g * flare.color.g, color.b * flare.color.b, color.a * flare.color.a);
        if (element.fade || !element.useLightColor)
            color = ColorRGBAf(color.r * gammaBrightness, color.g * gammaBrightness, color.b * gammaBrightness, color.a * gammaBrightness);
        ColorRGBA32 packed(ToUnorm8(color.r), ToUnorm8(color.g), ToUnorm8(color.b), ToUnorm8(color.a));
        if (flare.linearColorSpace)
            packed = ConvertToColorRGBA32(GammaToLinearSpace(ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f)));
        const Vector3f centre(e.x * (1.0f - element.position), e.y * (1.0f - element.position), -d);
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        const float uvs[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
        Vector3f worldCentre = centre, right(1, 0, 0), up(0, 1, 0);
        if (flare.stereo)
        {
            worldCentre = FlarePoint(flare.inverseCameraMatrix, centre);
            const Vector3f eye(flare.inverseCameraMatrix.Get(0, 3), flare.inverseCameraMatrix.Get(1, 3), flare.inverseCameraMatrix.Get(2, 3));
            const Vector3f toEye = eye - worldCentre;
            const float toEyeLength = Magnitude(toEye);
            const Vector3f forward = toEyeLength > 1e-6f ? toEye / toEyeLength : Vector3f(0, 0, 1);
            Vector3f fixedUp(0, 1, 0);
            if (std::fabs(Dot(fixedUp, forward)) > 0.999f)
                fixedUp = Vector3f(0, 0, 1);
            right = Normalize(Cross(fixedUp, forward));
            up = Cross(forward, right);
        }
        for (int32_t c = 0; c < 4; ++c)
        {
            const float ax = corners[c][0] * axisX.x + corners[c][1] * axisY.x;
            const float ay = corners[c][0] * axisX.y + corners[c][1] * axisY.y;
            FlareVertex& vertex = vertices[k * 4 + c];
            vertex.position = worldCentre + right * ax + up * ay;
            vertex.color = packed;
            vertex.u = uvs[c][0];
            vertex.v = uvs[c][1];
        }
        const uint16_t base = uint16_t(firstVertex + k * 4);
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
        std::memcpy(indices + k * 6, quad, sizeof(quad));
    }
}

FlareManager::FlareManager()
    : m_Cameras(MemLabelIdentifier::Renderer)
    , m_Records(MemLabelIdentifier::Renderer)
    , m_Material(nullptr)
{
    TransformHierarchyChangeDispatch::Callback callbacks[2] = {&OnTransformReplaced0, &OnTransformReplaced1};
    RegisterFlareSystems(m_HierarchySystems, callbacks);
}

FlareManager::~FlareManager()
{
    for (FlareRecord& record : m_Records)
        SetFlareTransform(record, nullptr);
    for (CameraBrightness* entry : m_Cameras)
        KESTU_DELETE(entry, MemLabelIdentifier::Renderer);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        for (int32_t& system : m_HierarchySystems)
            dispatch->UnregisterSystem(system);
}

void FlareManager::AddCamera(const Camera& camera)
{
    if (GetCameraBrightness(camera) != nullptr)
        return;
    CameraBrightness* entry = KESTU_NEW(CameraBrightness, MemLabelIdentifier::Renderer, CameraBrightness{camera.GetInstanceID(), dynamic_array<float>(MemLabelIdentifier::Renderer)});
    entry->brightness.resize_initialized(m_Records.size(), 0.0f);
    m_Cameras.push_back(entry);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
        if (m_Cameras[i]->camera == camera.GetInstanceID())
        {
            KESTU_DELETE(m_Cameras[i], MemLabelIdentifier::Renderer);
            m_Cameras.erase(m_Cameras.begin() + i);
            return;
        }
}

dynamic_array<float>* FlareManager::GetCameraBrightness(const Camera& camera)
{
    for (CameraBrightness* entry : m_Cameras)
        if (entry->camera == camera.GetInstanceID())
            return &entry->brightness;
    return nullptr;
}

int32_t FlareManager::AddFlare(int32_t hierarchySystem)
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (!m_Records[i].used)
        {
            m_Records[i].used = 1;
            m_Records[i].hierarchySystem = hierarchySystem == 0 ? 0 : 1;
            for (CameraBrightness* entry : m_Cameras)
                entry->brightness[i] = 0.0f;
            return int32_t(i);
        }
    FlareRecord record;
    record.hierarchySystem = hierarchySystem == 0 ? 0 : 1;
    m_Records.push_back(record);
    for (CameraBrightness* entry : m_Cameras)
        entry->brightness.push_back(0.0f);
    return int32_t(m_Records.size() - 1);
}

void FlareManager::UpdateFlare(int32_t index, int32_t flareAsset, Transform* transform, bool directional, const ColorRGBAf& color, uint32_t layerBit,
    uint32_t ignoredLayers, float brightness, float fadeSpeed)
{
    if (index < 0 || size_t(index) >= m_Records.size())
        return;
    FlareRecord& record = m_Records[index];
    record.used = 1;
    SetFlareTransform(record, transform);
    record.flareAsset = flareAsset;
    record.directional = directional ? 1 : 0;
    record.brightness = brightness;
    record.color = color;
    record.fadeSpeed = fadeSpeed;
    record.layerBit = layerBit;
    record.ignoredLayers = ignoredLayers;
}

void FlareManager::DeleteFlare(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Records.size())
        return;
    SetFlareTransform(m_Records[index], nullptr);
    m_Records[index].used = 0;
}

void FlareManager::SetFlareTransform(FlareRecord& record, Transform* transform)
{
    if (record.transform == transform)
        return;
    const int32_t system = m_HierarchySystems[record.hierarchySystem];
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch != nullptr && system >= 0)
        for (Transform* t : {record.transform, transform})
        {
            if (t == nullptr)
                continue;
            const TransformAccess access = t->GetTransformAccessNoFence();
            if (access.hierarchy != nullptr)
                dispatch->SetSystemInterested(*access.hierarchy, access.index, system, t == transform);
        }
    record.transform = transform;
}

void FlareManager::UpdateVisibility(const Camera& camera)
{
    dynamic_array<float>* brightness = GetCameraBrightness(camera);
    if (brightness == nullptr)
        return;
    const Matrix4x4f toWorld = camera.GetCameraToWorldMatrix();
    const Vector3f cameraPosition(toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3));
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const int32_t scene = physics != nullptr && gameObject != nullptr ? physics->GetPhysicsSceneHandle(*gameObject) : 0;
    dynamic_array<FlareVisibilityEntry> entries(MemLabelIdentifier::TempJobAlloc);
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        FlareRecord& record = m_Records[i];
        if (!record.used || record.transform == nullptr)
            continue;
        record.position = record.directional ? record.transform->TransformDirection(Vector3f(0, 0, 1)) : record.transform->GetPosition();
        // A directional source lies opposite its direction, where the ray and the drawing put it.
        const Vector3f at = record.directional ? cameraPosition - record.position : record.position;
        entries.push_back(FlareVisibilityEntry{&record, &(*brightness)[i], camera.WorldToViewportPoint(at)});
    }
    if (entries.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    FlareVisibilityJobs jobs{entries.data(), uint32_t(entries.size()), camera.GetFar(), cameraPosition, physics, scene,
        time != nullptr ? time->GetDeltaTime() : 1.0f};
    const uint32_t batches = (jobs.count + kVisibilityBatch - 1) / kVisibilityBatch;
    // The queries read the 2D world from workers: its transforms are synced first, the query's
    // own automatic sync is off while they run, and the main thread waits for them here, so no
    // physics step (FixedUpdate) can run meanwhile.
    bool autoSync = false;
    if (physics != nullptr)
    {
        physics->AutoSyncTransforms();
        autoSync = physics->GetAutoSyncTransforms();
        physics->SetAutoSyncTransforms(false);
    }
    if (IsJobQueueCreated())
    {
        JobGroupHandle handle;
        ScheduleJobForEach(handle, &FlareVisibilityJob, &jobs, batches);
        SyncJobGroupHandle(handle);
    }
    else
        for (uint32_t b = 0; b < batches; ++b)
            FlareVisibilityJob(&jobs, b);
    if (physics != nullptr)
        physics->SetAutoSyncTransforms(autoSync);
}

uint32_t FlareManager::RenderFlares(const Camera& camera, const Matrix4x4f& cameraMatrix)
{
    GfxDevice* device = GetGfxDevice();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (device == nullptr || settings == nullptr || passContext == nullptr)
        return 0;
    GraphicsSettings::CreateBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare), m_Material, 1);
    if (m_Material == nullptr)
        return 0;
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(cameraMatrix, inverse))
        return 0;
    const RenderSettings* render = GetRenderSettingsPtr();
    const float fogDensity = render != nullptr && render->m_Fog ? render->m_FogDensity : 0.0f;
    UpdateVisibility(camera);
    const dynamic_array<float>* brightness = GetCameraBrightness(camera);
    if (brightness == nullptr)
        return 0;

    struct Visible
    {
        const FlareRecord* record;
        const FlareAsset* asset;
        float brightness;
    };
    dynamic_array<Visible> visible(MemLabelIdentifier::TempAlloc);
    uint32_t elementTotal = 0;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        const FlareAsset* asset = record.used ? ResolveFlareAsset(record.flareAsset) : nullptr;
        if (asset == nullptr || asset->texture == nullptr || !((*brightness)[i] > 0.0f))
            continue;
        visible.push_back(Visible{&record, asset, (*brightness)[i]});
        elementTotal += uint32_t(asset->elements.size());
    }
    MeshVertexFormat* format = s_FlareVertexFormat.GetVertexFormat();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(*device, s_FlareVertexFormat.GetChannelMask()) : nullptr;
    // 16-bit indices reach 65536 vertices.
    if (visible.empty() || elementTotal == 0 || elementTotal * 4 > 65536 || declaration == nullptr)
        return 0;

    // One block: the job record, the parameters, the first-element table, then every element.
    const size_t bytes = sizeof(FlareGeometryJob) + sizeof(FlareDrawParameters) * visible.size() + sizeof(uint32_t) * visible.size() +
                         sizeof(FlareElement) * elementTotal;
    uint8_t* block = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, bytes, 16));
    FlareGeometryJob* job = new (block) FlareGeometryJob();
    job->flareCount = uint32_t(visible.size());
    job->flares = reinterpret_cast<FlareDrawParameters*>(block + sizeof(FlareGeometryJob));
    job->firstElements = reinterpret_cast<uint32_t*>(job->flares + visible.size());
    FlareElement* elements = reinterpret_cast<FlareElement*>(job->firstElements + visible.size());
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    uint32_t first = 0;
    for (size_t i = 0; i < visible.size(); ++i)
    {
        const Visible& v = visible[i];
        FlareDrawParameters* p = new (job->flares + i) FlareDrawParameters();
        p->cameraMatrix = cameraMatrix;
        p->inverseCameraMatrix = inverse;
        p->brightness = v.record->brightness * v.brightness;
        p->color = v.record->color;
        p->fogDensity = fogDensity;
        p->twiceNear = 2.0f * camera.GetNear();
        p->directional = v.record->directional != 0;
        p->useFog = v.asset->useFog;
        p->position = v.record->position;
        const Texture& texture = *v.asset->texture;
        p->halfTexel = Vector2f(0.5f / float(std::max(texture.GetDataWidth(), 1)), 0.5f / float(std::max(texture.GetDataHeight(), 1)));
        p->textureLayout = v.asset->textureLayout;
        p->stereo = false; // no stereo rendering in this program
        p->linearColorSpace = linear;
        p->elementCount = uint32_t(v.asset->elements.size());
        for (uint32_t k = 0; k < p->elementCount; ++k)
            new (elements + first + k) FlareElement(v.asset->elements[k]);
        p->elements = elements + first;
        job->firstElements[i] = first;
        first += p->elementCount;
    }
    const GeometryBufferReference vertices = GetSharedGeometryBuffer(*device, kSharedGeometryVertex, elementTotal * 4, kFlareVertexStride);
    const uint64_t vertexStart = GetSharedGeometryBufferOffset(kSharedGeometryVertex);
    const GeometryBufferReference indices = GetSharedGeometryBuffer(*device, kSharedGeometryIndex, elementTotal * 6, 2);
    const uint64_t indexStart = GetSharedGeometryBufferOffset(kSharedGeometryIndex);
    if (vertices.buffer == nullptr || indices.buffer == nullptr)
    {
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, block);
        return 0;
    }
    GeometryBufferReference drawnVertices = ResolveGeometryBufferReference(vertices);
    drawnVertices.sharedKind = kSharedGeometryNone;
    GeometryBufferReference drawnIndices = ResolveGeometryBufferReference(indices);
    drawnIndices.sharedKind = kSharedGeometryNone;
    GeometryJobInstruction instruction;
    instruction.fence = GetGeometryJobTasks().CreateFence(true);
    instruction.data = &job->mapped;
    instruction.vertexBuffer = drawnVertices.buffer;
    instruction.vertexOffset = uint32_t(vertexStart);
    instruction.vertexBytes = elementTotal * 4 * kFlareVertexStride;
    instruction.indexBuffer = drawnIndices.buffer;
    instruction.indexOffset = uint32_t(indexStart);
    instruction.indexBytes = elementTotal * 6 * 2;
    const GeometryJobFence fence = instruction.fence;
    device->ScheduleGeometryJobs(&FlareGeometryJobFunc, &instruction, 1);

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    // Runs of consecutive flares with one texture share a pass.
    dynamic_array<DrawBuffersRange> ranges(MemLabelIdentifier::TempAlloc);
    first = 0;
    for (size_t i = 0; i < visible.size();)
    {
        Texture* texture = visible[i].asset->texture;
        ranges.clear();
        for (; i < visible.size() && visible[i].asset->texture == texture; ++i)
        {
            const uint32_t count = uint32_t(visible[i].asset->elements.size());
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = uint32_t(indexStart) + first * 6 * 2;
            range.indexCount = count * 6;
            range.baseVertex = uint32_t(vertexStart / kFlareVertexStride);
            range.firstVertex = first * 4;
            range.vertexCount = count * 4;
            first += count;
            if (count != 0)
                ranges.push_back(range);
        }
        m_Material->SetTexture(FlareTextureName(), texture);
        m_Material->SetPass(0, *passContext);
        if (!ranges.empty())
            device->DrawBuffersFromGeometryJob(drawnVertices, kFlareVertexStride, drawnIndices, 2, fence, ranges.data(), int32_t(ranges.size()), declaration);
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    return uint32_t(visible.size());
}

void FlareManager::OnTransformReplaced0(const TransformAccess*, uint32_t)
{
    // System 0 serves lens-flare components; no such class is registered here.
}

void FlareManager::OnTransformReplaced1(const TransformAccess* transforms, uint32_t count)
{
    FlareManager* manager = GetFlareManagerPtr();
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
            const int32_t handle = light->GetFlareHandle();
            if (light->GetGameObject() != replacement->GetGameObjectPtr())
                continue;
            light->SetTransform(replacement);
            if (handle >= 0 && size_t(handle) < manager->m_Records.size())
                manager->SetFlareTransform(manager->m_Records[handle], replacement);
        }
    }
}

FlareManager* GetFlareManagerPtr()
{
    return s_FlareManager.Get<FlareManager>();
}

namespace
{
// Lights keep their flares in the one manager.
ILightFlares* GetLightFlaresManager()
{
    return GetFlareManagerPtr();
}

const bool s_LightFlaresInstalled = (SetLightFlaresFunction(&GetLightFlaresManager), true);
} // namespace

FlareManager& GetFlareManager()
{
    FlareManager* manager = GetFlareManagerPtr();
    return manager != nullptr ? *manager : *s_FlareManager.Create<FlareManager>();
}

void CreateFlareManager()
{
    s_FlareManager.Create<FlareManager>();
}

void DestroyFlareManager()
{
    if (s_FlareManager.Get() != nullptr)
        s_FlareManager.Destroy<FlareManager>();
}
