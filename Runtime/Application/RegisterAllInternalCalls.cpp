#include "Runtime/Scripting/RegisterAllInternalCalls.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/BaseClasses/BaseClassesBindings.h"
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/GI/QualitySettingsBindings.h"
#include "Runtime/GameCode/CloneObjectBindings.h"
#include "Runtime/GfxDevice/SystemInfoBindings.h"
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GameObjectUtilityBindings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/PreloadManager/SceneLoadingBindings.h"
#include "Runtime/SceneManager/SceneManagerBindings.h"
#include "Runtime/Scripting/PlatformBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Transform/TransformBindings.h"

// Each binding unit adds its registration function here as it joins the build.
void RegisterAllInternalCalls()
{
    RegisterBaseClassesBindings();
    RegisterLogBindings();
    RegisterValueBindings();
    RegisterRuntimeServiceBindings();
    RegisterTransformBindings();
    RegisterSceneManagerBindings();
    RegisterSceneLoadingBindings();
    RegisterGameObjectUtilityBindings();
    RegisterCloneObjectBindings();
    RegisterInputBindings();
    RegisterScreenBindings();
    RegisterTimeBindings();
    RegisterSystemInfoBindings();
    RegisterCullingGroupBindings();
    RegisterQualitySettingsBindings();
    RegisterManagedWrapperBindings();
    RegisterMonoBehaviourBindings();
    RegisterAsyncOperationBindings();
    RegisterResourcesBindings();
    RegisterShaderBindings();
    RegisterPlayerPrefsBindings();
    RegisterTouchScreenKeyboardBindings();
    RegisterPlatformServicesBindings();
    RegisterDeviceOrientationBindings();
    RegisterJsonUtilityBindings();
    RegisterGUIStyleBindings();
}
