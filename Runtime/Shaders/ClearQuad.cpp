// The quad clear of GraphicsHelper::Clear, for targets the device cannot clear itself: the
// built-in clear shader's pass draws a quad over the viewport. Installed into the device layer
// below, which knows no shaders.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
// Clears the viewport with the built-in clear shader's pass (flags & 7) on a 0..1 quad; nothing
// when the shader or its eight passes are missing.
void ClearWithQuad(GfxDevice& device, uint32_t clearFlags, const float color[4])
{
    Shader* shader = Shader::GetInternalClearShader();
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (subShader == nullptr || subShader->GetPassCount() != 8 || context == nullptr)
        return;
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const bool stereo = device.GetSinglePassStereo() != 0;
    if (stereo)
    {
        device.SaveStereoConstants();
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
        }
    }
    // The pass brings its own stencil writes.
    const uint8_t applyStencil = context->applyStencil;
    context->applyStencil = 1;
    const int32_t pass = int32_t(clearFlags & 7);
    subShader->GetPass(pass)->ApplyPass(0, nullptr, *context, shader, pass, nullptr, nullptr, nullptr);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, 0);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
    context->applyStencil = applyStencil;
    if (stereo)
        device.RestoreStereoConstants();
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

const bool s_ClearWithQuadInstalled = (SetClearWithQuadFunction(&ClearWithQuad), true);
} // namespace
