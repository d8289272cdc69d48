// The one fixture of the tests that work through the OpenGL ES device on Mesa: a surfaceless
// OpenGL ES 3 context, the device made over it (DeviceScope: the shell's calls answer that
// context) and installed as the process's device. Without EGL the test skips, or fails under
// KESTU_REQUIRE_GLES=1.
#pragma once
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"

namespace glestest
{
class GLESDeviceTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Whether SetUp made the device (false once it skipped or failed).
    bool HasDevice() const { return m_Scope.has_value() && m_Scope->Device() != nullptr; }
    GfxDeviceGLES& Device() const { return *m_Scope->Device(); }
    DeviceScope& Scope() { return *m_Scope; }
    // What the device printed while it was made.
    const std::string& CreationConsole() const { return m_CreationConsole; }

    SurfacelessContext m_Context;

private:
    std::optional<DeviceScope> m_Scope;
    std::string m_CreationConsole;
};
}
