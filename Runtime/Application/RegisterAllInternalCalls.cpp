#include "Runtime/Scripting/RegisterAllInternalCalls.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/CoreModuleBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Scripting/PlatformBindings.h"
#include "Runtime/Shaders/ShaderBindings.h"

// Each binding unit adds its registration function here as it joins the build.
void RegisterAllInternalCalls()
{
    RegisterCoreModuleBindings();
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
