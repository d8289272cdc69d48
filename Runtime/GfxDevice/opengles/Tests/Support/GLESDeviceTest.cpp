#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace glestest
{
void GLESDeviceTest::SetUp()
{
    KESTU_REQUIRE_GLES_CONTEXT(m_Context);
    m_Scope.emplace(m_Context, &m_CreationConsole);
    ASSERT_NE(nullptr, m_Scope->Device());
    SetGfxDevice(m_Scope->Device());
}

void GLESDeviceTest::TearDown()
{
    if (!m_Scope.has_value())
        return;
    if (m_Scope->Device() != nullptr)
        SetGfxDevice(nullptr);
    m_Scope.reset();
}
}
