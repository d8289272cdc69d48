#include "Runtime/GI/Enlighten/EnlightenModule.h"
#include <kits/enlighten/geo.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
EnlightenRuntimeManager* s_GIModuleManager = nullptr;
Geo::AnsiAllocator* s_GIKitAllocator = nullptr;
} // namespace

void InitializeGIModule()
{
    if (s_GIModuleManager != nullptr)
        return;
    s_GIKitAllocator = KESTU_NEW(Geo::AnsiAllocator, MemLabelIdentifier::GI);
    Geo::SetMemoryAllocator(s_GIKitAllocator);
    s_GIModuleManager = KESTU_NEW(EnlightenRuntimeManager, MemLabelIdentifier::GI);
    SetGIModule(s_GIModuleManager);
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.RegisterOnce(&OnGraphicsReady);
}

void CleanupGIModule()
{
    if (s_GIModuleManager == nullptr)
        return;
    SetGIModule(nullptr);
    KESTU_DELETE(s_GIModuleManager, MemLabelIdentifier::GI);
    s_GIModuleManager = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    KESTU_DELETE(s_GIKitAllocator, MemLabelIdentifier::GI);
    s_GIKitAllocator = nullptr;
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Unregister(&OnGraphicsReady);
}

void EnlightenRuntimeUpdate()
{
    if (s_GIModuleManager != nullptr)
        s_GIModuleManager->Update();
}

void OnGraphicsReady()
{
    const bool rgb9e5 = GetGraphicsCaps().IsFormatSupported(kFormatRGB9E5_UFloat, 0, 0);
    SetGIOutputTextureFormat(0, rgb9e5 ? kTexFormatRGB9E5Float : kTexFormatRGBA32);
}

EnlightenRuntimeManager* GetGIModuleManager()
{
    return s_GIModuleManager;
}
