#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include <algorithm>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_RenderManager(MemLabelIdentifier::Renderer);

RenderManager* CreateRenderManager()
{
    return s_RenderManager.Create<RenderManager>();
}

RenderManager::OnRenderObjectInvoker s_OnRenderObjectInvoker = nullptr;

InitCleanupCallback s_RenderManagerNode([](void*) { CreateRenderManager(); }, [](void*) { DestroyRenderManager(); });

// The live camera of an instance ID, or null.
Camera* CameraOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

// The live cameras of the list, in order, handed to the scriptable pipeline with the scene locked.
void RenderCameraListWithScriptablePipeline(const dynamic_array<int32_t>& list)
{
    dynamic_array<Camera*> cameras(MemLabelIdentifier::TempAlloc);
    for (int32_t instanceID : list)
        if (Camera* camera = CameraOf(instanceID))
            cameras.push_back(camera);
    if (cameras.empty())
        return;
    RendererScene& scene = GetRendererScene();
    scene.SetCullingInProgress(true);
    {
        ScriptableRenderContext context;
        context.Render(cameras, nullptr, nullptr);
    }
    scene.SetCullingInProgress(false);
    scene.ApplyPendingChanges();
}

void EraseAll(dynamic_array<int32_t>& list, int32_t instanceID)
{
    list.erase(std::remove(list.begin(), list.end(), instanceID), list.end());
}
} // namespace

void ResetRenderManager()
{
    DestroyRenderManager();
    CreateRenderManager();
}

void DestroyRenderManager()
{
    if (s_RenderManager.Get() != nullptr)
        s_RenderManager.Destroy<RenderManager>();
}

RenderManager& GetRenderManager()
{
    RenderManager* manager = s_RenderManager.Get<RenderManager>();
    return manager != nullptr ? *manager : *CreateRenderManager();
}

namespace
{
int32_t CountRegisteredProjectors()
{
    return GetRenderManager().GetProjectorCount();
}

int32_t AppendRegisteredProjectorNodes(RenderNodeQueue& queue)
{
    if (GetRenderManager().GetProjectorCount() == 0)
        return 0;
    LinearPageBuffer buffer(&queue.GetBlockMemory());
    int32_t added = 0;
    for (const RenderManager::ProjectorEntry& entry : GetRenderManager().GetProjectors())
        if (entry.projector != nullptr)
            added += AddProjectorRenderNode(entry.key, *entry.projector, queue, buffer);
    return added;
}
} // namespace

RenderManager::RenderManager()
    : m_CurrentCamera()
    , m_CurrentCameraStack(nullptr)
    , m_Cameras(MemLabelIdentifier::Renderer)
    , m_OffscreenCameras(MemLabelIdentifier::Renderer)
    , m_CamerasToAdd(MemLabelIdentifier::Renderer)
    , m_CamerasToRemove(MemLabelIdentifier::Renderer)
    , m_InsideRenderOrCull(false)
    , m_OnRenderObjectCallbacks(MemLabelIdentifier::Renderer)
    , m_Projectors(MemLabelIdentifier::Renderer)
{
    ProjectorNodeSource source;
    source.count = &CountRegisteredProjectors;
    source.append = &AppendRegisteredProjectorNodes;
    SetProjectorNodeSource(source);
    // The halo and flare managers (and their transform systems) live as long as the registry.
    CreateHaloManager();
    CreateFlareManager();
}

RenderManager::~RenderManager()
{
    DestroyFlareManager();
    DestroyHaloManager();
}

void RenderManager::AddProjector(int32_t key, ProjectorSettings* projector)
{
    if (projector == nullptr)
        return;
    RemoveProjector(projector);
    size_t at = m_Projectors.size();
    while (at > 0 && m_Projectors[at - 1].key > key)
        --at;
    m_Projectors.insert(m_Projectors.begin() + at, ProjectorEntry{key, projector});
}

void RenderManager::RemoveProjector(ProjectorSettings* projector)
{
    for (size_t i = 0; i < m_Projectors.size(); ++i)
        if (m_Projectors[i].projector == projector)
        {
            m_Projectors.erase(m_Projectors.begin() + i);
            return;
        }
}

void RenderManager::RenderOffscreenCameras()
{
    ++m_OffscreenRenderCount;
    const bool scriptablePipeline = IsScriptableRenderPipelineActive();
    static_cast<void>(TickRuntimeReflectionSystem());
    // A scriptable pipeline draws the cameras itself.
    if (scriptablePipeline)
    {
        RenderCameraListWithScriptablePipeline(m_OffscreenCameras);
        return;
    }
    m_InsideRenderOrCull = true;
    RenderCameraList(m_OffscreenCameras, false, 0, nullptr);
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int32_t displayIndex, Camera::CameraCallback callback)
{
    if (displayIndex >= 0 && displayIndex < kMaxDisplays)
        ++m_OnscreenRenderCounts[displayIndex];
    if (IsScriptableRenderPipelineActive())
    {
        // Only display 0 has cameras; -1 stands for it.
        if ((displayIndex == 0 || displayIndex == -1) && IsDisplayActive(0))
            RenderCameraListWithScriptablePipeline(m_Cameras);
        return;
    }
    m_InsideRenderOrCull = true;
    RenderCameraList(m_Cameras, true, displayIndex, callback);
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameraList(const dynamic_array<int32_t>& list, bool onscreen, int32_t displayIndex, Camera::CameraCallback callback)
{
    // Cameras and their scripts may change the lists meanwhile: the changes are queued, and
    // every entry is looked up again when its turn comes.
    dynamic_array<CameraStack> stacks(MemLabelIdentifier::TempAlloc);
    BuildCameraStacks(list, stacks);
    Camera::PerformRenderFunction& perform = m_PerformRender != nullptr ? *m_PerformRender : Camera::GetDefaultPerformRenderFunction();
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        CameraStackRenderingState state;
        state.SetupForStack(stacks[s], s == 0);
        m_CurrentCameraStack = &state;
        for (int32_t instanceID : stacks[s].cameras)
        {
            Camera* camera = CameraOf(instanceID);
            if (camera == nullptr)
                continue;
            state.SetCurrentCamera(camera);
            if (!camera->GetEnabled())
                continue;
            if (onscreen && (camera->GetTargetDisplay() != displayIndex || !IsDisplayActive(displayIndex)))
                continue;
            m_CurrentCamera = PPtr<Camera>(instanceID);
            {
                CullResults results;
                if (camera->GetEnabled())
                    camera->Cull(results);
                camera = CameraOf(instanceID);
                if (camera != nullptr && camera->GetEnabled())
                {
                    camera->UpdateVelocity();
                    camera->Render(results, nullptr, nullptr, Camera::kRenderFlagSetViewport, &perform, callback);
                }
            }
            if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers())
                PerCameraIntermediateRenderers::ClearFrom(*perCamera, instanceID, 0);
        }
        state.ReleaseTemporaries();
        m_CurrentCameraStack = nullptr;
    }
}

void RenderManager::EndOfFrameCleanup()
{
    if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers())
        PerCameraIntermediateRenderers::ClearAll(*perCamera);
    if (IsGfxDeviceCreated())
        SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointEndOfFrame);
}

void RenderManager::SetOnRenderObjectInvoker(OnRenderObjectInvoker invoker)
{
    s_OnRenderObjectInvoker = invoker;
}

void RenderManager::AddOnRenderObject(Behaviour& behaviour)
{
    const int32_t instanceID = behaviour.GetInstanceID();
    if (std::find(m_OnRenderObjectCallbacks.begin(), m_OnRenderObjectCallbacks.end(), instanceID) == m_OnRenderObjectCallbacks.end())
        m_OnRenderObjectCallbacks.push_back(instanceID);
}

void RenderManager::RemoveOnRenderObject(Behaviour& behaviour)
{
    EraseAll(m_OnRenderObjectCallbacks, behaviour.GetInstanceID());
}

void RenderManager::InvokeOnRenderObject()
{
    if (m_OnRenderObjectCallbacks.empty() || s_OnRenderObjectInvoker == nullptr)
        return;
    // Behaviours may leave the list during the walk: walk a copy and look each up again.
    const dynamic_array<int32_t> behaviours(m_OnRenderObjectCallbacks);
    for (int32_t instanceID : behaviours)
    {
        Object* object = InstanceIDMapFind(instanceID);
        Behaviour* behaviour = object != nullptr && object->Is<Behaviour>() ? static_cast<Behaviour*>(object) : nullptr;
        if (behaviour == nullptr)
            continue;
        const GameObject* gameObject = behaviour->GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActive())
            s_OnRenderObjectInvoker(*behaviour);
    }
}

void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t instanceID = camera->GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        EraseAll(m_CamerasToRemove, instanceID);
        m_CamerasToAdd.push_back(instanceID);
        return;
    }
    EraseAll(m_CamerasToAdd, instanceID);
    EraseAll(m_CamerasToRemove, instanceID);
    EraseAll(m_Cameras, instanceID);
    EraseAll(m_OffscreenCameras, instanceID);
    dynamic_array<int32_t>& list = camera->GetTargetTexture() != nullptr ? m_OffscreenCameras : m_Cameras;
    for (int32_t* entry = list.begin(); entry != list.end(); ++entry)
    {
        const Camera* other = CameraOf(*entry);
        if (other != nullptr && other->GetDepth() > camera->GetDepth())
        {
            list.insert(entry, instanceID);
            return;
        }
    }
    list.push_back(instanceID);
}

Camera* RenderManager::RemoveCamera(Camera* camera)
{
    Camera* previous = GetCurrentCamera();
    if (camera != nullptr)
        RemoveCameraID(camera->GetInstanceID());
    return previous;
}

void RenderManager::RemoveCameraID(int32_t instanceID)
{
    EraseAll(m_CamerasToAdd, instanceID);
    EraseAll(m_CamerasToRemove, instanceID);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(instanceID);
        return;
    }
    EraseAll(m_Cameras, instanceID);
    EraseAll(m_OffscreenCameras, instanceID);
    if (m_CurrentCamera.GetInstanceID() == instanceID)
        m_CurrentCamera = PPtr<Camera>(m_Cameras.empty() ? 0 : m_Cameras[0]);
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Taken out first: a removal clears the camera from both queues, and a camera queued for both
    // must still be added after its removal.
    dynamic_array<int32_t> removals(MemLabelIdentifier::TempAlloc);
    dynamic_array<int32_t> additions(MemLabelIdentifier::TempAlloc);
    removals.swap(m_CamerasToRemove);
    additions.swap(m_CamerasToAdd);
    for (int32_t instanceID : removals)
        RemoveCameraID(instanceID);
    for (int32_t instanceID : additions)
    {
        if (Camera* camera = CameraOf(instanceID))
            AddCamera(camera);
    }
}

Camera* RenderManager::GetCurrentCamera() const
{
    return CameraOf(m_CurrentCamera.GetInstanceID());
}

void RenderManager::SetCurrentCameraAndStack(Camera* camera, CameraStackRenderingState* stack)
{
    m_CurrentCamera = PPtr<Camera>(camera != nullptr ? camera->GetInstanceID() : 0);
    m_CurrentCameraStack = stack;
}

int32_t RenderManager::GetCameraCount() const
{
    return int32_t(m_Cameras.size() + m_OffscreenCameras.size());
}

int32_t RenderManager::CopyCameras(Camera** cameras, int32_t capacity) const
{
    int32_t written = 0;
    for (const dynamic_array<int32_t>* list : {&m_Cameras, &m_OffscreenCameras})
    {
        for (int32_t instanceID : *list)
        {
            if (written >= capacity)
                return written;
            cameras[written++] = CameraOf(instanceID);
        }
    }
    return written;
}

void RenderManager::ResetAspects()
{
    for (int32_t instanceID : m_Cameras)
    {
        Camera* camera = CameraOf(instanceID);
        if (camera != nullptr && camera->m_ImplicitAspect)
            camera->ResetAspect();
    }
}

template<class Function>
void RenderManager::ForEachRegisteredCamera(Function function) const
{
    for (const dynamic_array<int32_t>* list : {&m_Cameras, &m_OffscreenCameras})
        for (int32_t instanceID : *list)
            if (Camera* camera = CameraOf(instanceID))
                function(*camera);
}

bool RenderManager::AnyCameraWantsMotionVectors() const
{
    bool wants = false;
    ForEachRegisteredCamera([&wants](Camera& camera) { wants |= camera.GetEnabled() && (camera.m_DepthTextureMode & 4) != 0; });
    return wants;
}

void RenderManager::UpdatePreviousWorldToClipMatrices()
{
    ForEachRegisteredCamera([](Camera& camera) { camera.KeepPreviousWorldToClip(); });
}

bool RenderManager::PrepareMotionVectors()
{
    if (!AnyCameraWantsMotionVectors())
        return false;
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->IncrementFrameNumber();
    UpdatePreviousWorldToClipMatrices();
    return true;
}

void RenderManager::UpdateAllCameraAspects()
{
    ForEachRegisteredCamera([](Camera& camera) {
        if (camera.m_ImplicitAspect)
            camera.ResetAspect();
    });
}

uint32_t RenderManager::GetOnscreenRenderCount(int32_t displayIndex) const
{
    return displayIndex >= 0 && displayIndex < kMaxDisplays ? m_OnscreenRenderCounts[displayIndex] : 0;
}

void RenderManager::ResetRenderCounts()
{
    m_OffscreenRenderCount = 0;
    for (uint32_t& count : m_OnscreenRenderCounts)
        count = 0;
}
