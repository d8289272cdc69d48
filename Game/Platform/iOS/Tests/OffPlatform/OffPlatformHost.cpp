// This host answers the platform code of a desktop player (7), so the cloud bindings run as they
// do away from the device. Registered again before the first test reads it.
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
int32_t Application_get_platform_Desktop()
{
    return 7;
}

struct DesktopPlatform : testing::Environment
{
    void SetUp() override
    {
        ScriptingAddInternalCall("KestuEngine.Application::get_platform", reinterpret_cast<const void*>(&Application_get_platform_Desktop));
    }
};

testing::Environment* const s_DesktopPlatform = testing::AddGlobalTestEnvironment(new DesktopPlatform);
}
