// The quality settings' internal calls, reached through the core module's C# declarations.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// Calls a static accessor of KestuEngine.QualitySettings; an int argument when given.
ScriptingObjectPtr CallQualityAccessor(const char* method, const int32_t* argument = nullptr)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(CoreModuleClass("QualitySettings"), method, argument != nullptr ? 1 : 0));
    if (argument != nullptr)
        invocation.Arguments().AddInt(*argument);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

int32_t QualityAccessorInt(const char* method)
{
    ScriptingObjectPtr result = CallQualityAccessor(method);
    return result != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(result)) : -99;
}
}

TEST(QualitySettingsBindings, VSyncCountAndColorSpaceFromCSharp)
{
    ASSERT_NE(nullptr, CoreModuleClass("QualitySettings"));
    QualitySettings* settings = ProduceObject<QualitySettings>();
    settings->Reset();
    Object* previous = GetManagerPtrFromContext(kQualitySettings);
    SetManagerPtrInContext(kQualitySettings, settings);

    EXPECT_EQ(1, QualityAccessorInt("get_vSyncCount")); // "Ultra"
    const int32_t two = 2;
    CallQualityAccessor("set_vSyncCount", &two);
    EXPECT_EQ(2, settings->GetCurrent().vSyncCount);
    EXPECT_EQ(2, QualityAccessorInt("get_vSyncCount"));
    // Out of range: stored, then checked into 0..4.
    const int32_t nine = 9;
    CallQualityAccessor("set_vSyncCount", &nine);
    EXPECT_EQ(4, QualityAccessorInt("get_vSyncCount"));

    EXPECT_EQ(GetActiveColorSpace(), QualityAccessorInt("get_activeColorSpace"));

    SetManagerPtrInContext(kQualitySettings, previous);
    DestroySingleObject(settings);
}
