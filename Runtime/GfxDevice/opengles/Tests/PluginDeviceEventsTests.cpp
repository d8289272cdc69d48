#include <gtest/gtest.h>
#include <dlfcn.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

namespace
{
struct LoadedPlugin
{
    void* handle = dlopen(KESTU_TEST_DEVICE_EVENT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ~LoadedPlugin()
    {
        if (handle != nullptr)
        {
            reinterpret_cast<void (*)()>(dlsym(handle, "TestPluginUnload"))();
            dlclose(handle);
        }
    }
    template<typename F> F Entry(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
};
}

TEST(GLESDevicePlugin, APluginLibrarySeesTheRealDeviceStartAndStop)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    LoadedPlugin plugin;
    ASSERT_NE(nullptr, plugin.handle) << dlerror();
    ASSERT_EQ(1, plugin.Entry<int32_t (*)(PluginInterfaceRegistry*)>("TestPluginLoad")(&GetPluginInterfaceRegistry()));
    const int32_t firstID = plugin.Entry<int32_t (*)()>("TestPluginFirstEventID")();
    EXPECT_GE(firstID, 0);
    {
        glestest::DeviceScope scope(context);
        ASSERT_NE(nullptr, scope.Device());
    }
    int32_t events[16], renderers[16];
    const int32_t count = plugin.Entry<int32_t (*)(int32_t*, int32_t*, int32_t)>("TestPluginEvents")(events, renderers, 16);
    ASSERT_EQ(2, count);
    EXPECT_EQ((std::vector<int32_t>{kGfxDeviceEventInitialize, kGfxDeviceEventShutdown}), std::vector<int32_t>(events, events + 2));
    EXPECT_EQ((std::vector<int32_t>{kGfxRendererOpenGLES3x, kGfxRendererOpenGLES3x}), std::vector<int32_t>(renderers, renderers + 2));
    // The range it reserved is its own: the next one starts after it.
    const auto* graphics = static_cast<const PluginGraphicsInterface*>(
        GetPluginInterfaceRegistry().GetInterfaceSplit(kPluginGraphicsInterfaceGUIDHigh, kPluginGraphicsInterfaceGUIDLow));
    EXPECT_GE(graphics->ReserveEventIDRange(0), firstID + 4);
}
