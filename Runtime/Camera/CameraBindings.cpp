// The camera's script bodies: settings, the pixel rectangle, the conversions with their eye,
// rays, the main camera and the registry's camera list; and the gizmo calls, which draw nothing
// in the player. A destroyed camera raises an empty NullReferenceException.
#include "Runtime/Camera/CameraBindings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
Camera& Self(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Camera>(self);
}

float Camera_get_nearClipPlane(ScriptingObjectPtr self) { return Self(self).GetNear(); }
float Camera_get_farClipPlane(ScriptingObjectPtr self) { return Self(self).GetFar(); }
float Camera_get_orthographicSize(ScriptingObjectPtr self) { return Self(self).GetOrthographicSize(); }

// A size that is no finite number would reach every matrix and conversion of the camera.
void Camera_set_orthographicSize(ScriptingObjectPtr self, float size)
{
    Camera& camera = Self(self);
    if (!std::isfinite(size))
    {
        DebugStringToFile("Camera.orthographicSize: the size is not a finite number; the camera keeps its old size.", kLogModeError, __FILE__,
            __LINE__, camera.GetInstanceID());
        return;
    }
    camera.SetOrthographicSize(size);
}

void Camera_set_transparencySortMode(ScriptingObjectPtr self, int32_t mode) { Self(self).SetTransparencySortMode(mode); }
void Camera_set_transparencySortAxis_Injected(ScriptingObjectPtr self, const Vector3f* axis) { Self(self).SetTransparencySortAxis(*axis); }
float Camera_get_depth(ScriptingObjectPtr self) { return Self(self).GetDepth(); }
int32_t Camera_get_cullingMask(ScriptingObjectPtr self) { return int32_t(Self(self).m_CullingMask); }
int32_t Camera_get_eventMask(ScriptingObjectPtr self) { return int32_t(Self(self).m_EventMask); }
void Camera_get_backgroundColor_Injected(ScriptingObjectPtr self, ColorRGBAf* color) { *color = Self(self).m_BackGroundColor; }
void Camera_set_backgroundColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color) { Self(self).SetBackgroundColor(*color); }
int32_t Camera_get_clearFlags(ScriptingObjectPtr self) { return int32_t(Self(self).m_ClearFlags); }
void Camera_set_clearFlags(ScriptingObjectPtr self, int32_t flags) { Self(self).SetClearFlags(uint32_t(flags)); }
void Camera_get_pixelRect_Injected(ScriptingObjectPtr self, Rectf* rect) { *rect = Self(self).GetPixelRect(true); }
int32_t Camera_get_pixelWidth(ScriptingObjectPtr self) { return Self(self).GetPixelWidth(); }
int32_t Camera_get_pixelHeight(ScriptingObjectPtr self) { return Self(self).GetPixelHeight(); }
ScriptingObjectPtr Camera_get_targetTexture(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(Self(self).GetTargetTexture()); }
int32_t Camera_get_targetDisplay(ScriptingObjectPtr self) { return Self(self).GetTargetDisplay(); }

void Camera_WorldToScreenPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = Self(self).WorldToScreenPoint(*position, eye);
}

void Camera_ViewportToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = Self(self).ViewportToWorldPoint(*position, eye);
}

void Camera_ScreenToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = Self(self).ScreenToWorldPoint(*position, eye);
}

void Camera_ScreenToViewportPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).ScreenToViewportPoint(*position);
}

void Camera_ScreenPointToRay_Injected(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* out)
{
    *out = Self(self).ScreenPointToRay(*position, eye);
}

// The layer mask of the call is not used: the camera's own masks choose the layers.
ScriptingObjectPtr Camera_RaycastTry_Injected(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t)
{
    return GetOrCreateScriptingWrapper(Self(self).RaycastTry(*ray, distance));
}

ScriptingObjectPtr Camera_RaycastTry2D_Injected(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t)
{
    return GetOrCreateScriptingWrapper(Self(self).RaycastTry2D(*ray, distance));
}

ScriptingObjectPtr Camera_get_main()
{
    return GetOrCreateScriptingWrapper(FindMainCamera());
}

int32_t Camera_GetAllCamerasCount()
{
    return GetRenderManager().GetCameraCount();
}

// The registry's cameras into the array, never more than it holds.
int32_t CopyCamerasIntoArray(ScriptingArrayPtr cameras)
{
    const int32_t capacity = int32_t(std::min<int64_t>(ScriptingArrayLength(cameras), GetRenderManager().GetCameraCount()));
    dynamic_array<Camera*> copied(size_t(capacity), MemLabelIdentifier::TempAlloc);
    const int32_t written = GetRenderManager().CopyCameras(copied.data(), capacity);
    for (int32_t i = 0; i < written; ++i)
        ScriptingArraySetObject(cameras, i, GetOrCreateScriptingWrapper(copied[i]));
    return written;
}

int32_t Camera_GetAllCamerasImpl(ScriptingArrayPtr cameras)
{
    if (cameras == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("cam"));
    return CopyCamerasIntoArray(cameras);
}
// Gizmos are an editing aid: the player draws none.
void Gizmos_DrawLine_Injected(const Vector3f*, const Vector3f*) {}
void Gizmos_DrawSphere_Injected(const Vector3f*, float) {}
void Gizmos_set_color_Injected(const ColorRGBAf*) {}
} // namespace

void RegisterCameraBindings()
{
    AddCoreBinding("KestuEngine.Camera::get_nearClipPlane", &Camera_get_nearClipPlane);
    AddCoreBinding("KestuEngine.Camera::get_farClipPlane", &Camera_get_farClipPlane);
    AddCoreBinding("KestuEngine.Camera::get_orthographicSize", &Camera_get_orthographicSize);
    AddCoreBinding("KestuEngine.Camera::set_orthographicSize", &Camera_set_orthographicSize);
    AddCoreBinding("KestuEngine.Camera::set_transparencySortMode", &Camera_set_transparencySortMode);
    AddCoreBinding("KestuEngine.Camera::set_transparencySortAxis_Injected", &Camera_set_transparencySortAxis_Injected);
    AddCoreBinding("KestuEngine.Camera::get_depth", &Camera_get_depth);
    AddCoreBinding("KestuEngine.Camera::get_cullingMask", &Camera_get_cullingMask);
    AddCoreBinding("KestuEngine.Camera::get_eventMask", &Camera_get_eventMask);
    AddCoreBinding("KestuEngine.Camera::get_backgroundColor_Injected", &Camera_get_backgroundColor_Injected);
    AddCoreBinding("KestuEngine.Camera::set_backgroundColor_Injected", &Camera_set_backgroundColor_Injected);
    AddCoreBinding("KestuEngine.Camera::get_clearFlags", &Camera_get_clearFlags);
    AddCoreBinding("KestuEngine.Camera::set_clearFlags", &Camera_set_clearFlags);
    AddCoreBinding("KestuEngine.Camera::get_pixelRect_Injected", &Camera_get_pixelRect_Injected);
    AddCoreBinding("KestuEngine.Camera::get_pixelWidth", &Camera_get_pixelWidth);
    AddCoreBinding("KestuEngine.Camera::get_pixelHeight", &Camera_get_pixelHeight);
    AddCoreBinding("KestuEngine.Camera::get_targetTexture", &Camera_get_targetTexture);
    AddCoreBinding("KestuEngine.Camera::get_targetDisplay", &Camera_get_targetDisplay);
    AddCoreBinding("KestuEngine.Camera::WorldToScreenPoint_Injected", &Camera_WorldToScreenPoint_Injected);
    AddCoreBinding("KestuEngine.Camera::ViewportToWorldPoint_Injected", &Camera_ViewportToWorldPoint_Injected);
    AddCoreBinding("KestuEngine.Camera::ScreenToWorldPoint_Injected", &Camera_ScreenToWorldPoint_Injected);
    AddCoreBinding("KestuEngine.Camera::ScreenToViewportPoint_Injected", &Camera_ScreenToViewportPoint_Injected);
    AddCoreBinding("KestuEngine.Camera::ScreenPointToRay_Injected", &Camera_ScreenPointToRay_Injected);
    AddCoreBinding("KestuEngine.Camera::RaycastTry_Injected", &Camera_RaycastTry_Injected);
    AddCoreBinding("KestuEngine.Camera::RaycastTry2D_Injected", &Camera_RaycastTry2D_Injected);
    AddCoreBinding("KestuEngine.Camera::get_main", &Camera_get_main);
    AddCoreBinding("KestuEngine.Camera::GetAllCamerasCount", &Camera_GetAllCamerasCount);
    AddCoreBinding("KestuEngine.Camera::GetAllCamerasImpl", &Camera_GetAllCamerasImpl);
    AddCoreBinding("KestuEngine.Gizmos::DrawLine_Injected", &Gizmos_DrawLine_Injected);
    AddCoreBinding("KestuEngine.Gizmos::DrawSphere_Injected", &Gizmos_DrawSphere_Injected);
    AddCoreBinding("KestuEngine.Gizmos::set_color_Injected", &Gizmos_set_color_Injected);
}
