#include "Runtime/Scripting/RegisterAllInternalCalls.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/PlatformBindings.h"
#include "Runtime/Shaders/ShaderBindings.h"

// Each binding unit adds its registration function here as it joins the build.
void RegisterAllInternalCalls()
{
    RegisterAsyncOperationBindings();
    RegisterResourcesBindings();
    RegisterShaderBindings();
    RegisterPlayerPrefsBindings();
    RegisterTouchScreenKeyboardBindings();
    RegisterPlatformServicesBindings();
}
