// The application controller's share that exists so far: the rendering interface it chose with
// its probe context, its graphics-ready, engine-started and present-suppression flags, the
// main window and view, the render delegate, and its graphics callbacks. Main thread.
#pragma once
#include <cstdint>
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/KestuView.h"

struct AppControllerState
{
    bool graphicsReady = false;
    bool engineStarted = false;
    bool presentSuppressed = false;
    kits::Ref<UIWindow> window;
    kits::Ref<KestuView> kestuView;
    kits::Ref<RenderPluginDelegate> renderDelegate;
};
AppControllerState& GetAppController();

// Chooses the first interface of the list that works here: Metal needs its framework (absent
// here), OpenGL ES a context of its level, which stays current as the probe context. Answers
// the choice, 0 when none works.
int32_t SelectRenderingAPIFrom(const int32_t* apis, int count);
// From the build settings' list (KestuListRenderingAPIs with 3 entries).
int32_t SelectRenderingAPI();
// Forgets the choice and the probe context (tests, shutdown).
void ResetRenderingAPI();

// The main window with the main view from the main screen, installed as the main display's.
KestuView* AppControllerCreateMainView();
KestuView* AppControllerGetKestuView();
// One engine frame with the shell's per-frame work (repaint), unless the player is paused.
void AppControllerRepaint();
// The per-tick work before the engine frame: the surface check.
void AppControllerBeforeFrame();
