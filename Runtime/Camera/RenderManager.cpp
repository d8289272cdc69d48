#include "Runtime/Camera/RenderManager.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_RenderManager(MemLabelIdentifier::Renderer);

RenderManager* CreateRenderManager()
{
    return s_RenderManager.Create<RenderManager>();
}

InitCleanupCallback s_RenderManagerNode([](void*) { CreateRenderManager(); }, [](void*) { DestroyRenderManager(); });

// The live camera of an instance ID, or null.
Camera* CameraOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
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

RenderManager::RenderManager()
    : m_CurrentCamera()
    , m_CurrentCameraStack(nullptr)
    , m_Cameras(MemLabelIdentifier::Renderer)
    , m_OffscreenCameras(MemLabelIdentifier::Renderer)
    , m_CamerasToAdd(MemLabelIdentifier::Renderer)
    , m_CamerasToRemove(MemLabelIdentifier::Renderer)
    , m_InsideRenderOrCull(false)
{
}

void RenderManager::RenderOffscreenCameras()
{
    // Counts the request; culling and drawing the listed cameras join with the render steps.
    ++m_OffscreenRenderCount;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int32_t displayIndex)
{
    if (displayIndex >= 0 && displayIndex < kMaxDisplays)
        ++m_OnscreenRenderCounts[displayIndex];
    ApplyPendingCameraChanges();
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
