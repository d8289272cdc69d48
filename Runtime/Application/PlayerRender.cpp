#include "Runtime/Application/PlayerRender.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/2D/SplashScreen.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
void SetBackBufferActive()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}
}

void PlayerRender(bool present)
{
    // Frames that run before the device exists (start-up) render nothing.
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            WarningString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }

    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    RenderManager& renderManager = GetRenderManager();
    renderManager.RenderOffscreenCameras();
    SetBackBufferActive();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    const int displayCount = GetDisplayCount();
    for (int display = 0; display < displayCount; ++display)
    {
        if (!IsDisplayActive(display))
            continue;
        renderManager.RenderCameras(display);
        if (g_PlayerCoreHooks.afterDisplayCameras != nullptr)
            g_PlayerCoreHooks.afterDisplayCameras(display);

        const bool sRGBWrite = device.GetSRGBWrite();
        device.SetSRGBWrite(false);
        if (g_PlayerCoreHooks.displayOverlay != nullptr)
        {
            // The GUI's repaint loads transforms of its own.
            const Matrix4x4f view = device.GetViewMatrix();
            const Matrix4x4f world = device.GetWorldMatrix();
            g_PlayerCoreHooks.displayOverlay(display);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
        }
        SplashScreen::DrawOverlay();
        device.SetSRGBWrite(sRGBWrite);
    }
    if (IsScriptableRenderPipelineActive())
        ClearScriptablePipelineIntermediateRenderers();

    renderManager.EndOfFrameCleanup();
    SetBackBufferActive();

    if (present)
    {
        device.EndFrame();
        PresentFrameNow();
    }
}

void PresentFrameNow()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    EndOfFrameGfxDeviceCleanup(device);
    device.SetInvertProjectionMatrix(false);
    device.PresentFrameForwarded(-1);
}
