#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/Transform/Transform.h"

TEST(ComponentIsOfScriptingClass, NativeClassesAndScriptHosts)
{
    RegisterFrameTestClasses();
    ScriptingClassPtr object = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Object");
    ScriptingClassPtr component = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Component");
    ScriptingClassPtr transform = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Transform");
    ScriptingClassPtr vector3 = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Vector3");
    ASSERT_NE(nullptr, component);
    ASSERT_NE(nullptr, transform);

    Transform* native = ProduceObject<Transform>();
    frame_test::ScriptHost* host = ProduceObject<frame_test::ScriptHost>();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(static_cast<IManagedObjectHost*>(host), GetIManagedObjectHost(host));
    EXPECT_EQ(nullptr, GetIManagedObjectHost(native));
    EXPECT_EQ(nullptr, GetIManagedObjectHost(nullptr));

    struct Case
    {
        Kestu::Component* component;
        ScriptingClassPtr scriptClass; // the host's cached class
        ScriptingClassPtr given;
        bool expected;
    };
    const Case cases[] = {
        {native, nullptr, transform, true},   // the class bound to the native class
        {native, nullptr, component, true},   // ... derives from the given one
        {native, nullptr, object, true},
        {native, nullptr, vector3, false},
        {native, nullptr, nullptr, false},
        {host, nullptr, component, false},    // a host without a cached script class
        {host, transform, component, true},   // the script's class, not the native one
        {host, transform, transform, true},
        {host, component, transform, false},  // a base of the given class
        {host, component, nullptr, false},
        {nullptr, nullptr, component, false},
    };
    for (const Case& c : cases)
    {
        // The reference's class is its cache's.
        host->reference.ReleaseManagedObject(*host);
        if (c.scriptClass != nullptr)
            host->reference.SetScriptCache(GetOrCreateScriptCache(c.scriptClass, host, 0));
        EXPECT_EQ(c.expected, ComponentIsOfScriptingClass(c.component, c.given))
            << (c.component == host ? "host " : "native ") << (c.scriptClass ? ScriptingClassGetName(c.scriptClass) : "-") << " "
            << (c.given ? ScriptingClassGetName(c.given) : "null");
    }
    DestroySingleObject(host);
    DestroySingleObject(native);
}
