#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasDrawing.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIScriptingClasses.h"

namespace
{
bool s_CanvasModuleLoaded = false;

// The full order of the list: overlays, camera planes (farthest plane first), world canvases;
// overlays by their sorting owner's order; then instance IDs.
bool DrawsBefore(const UI::Canvas* a, const UI::Canvas* b)
{
    const UI::RenderMode modeA = a->GetRenderMode();
    const UI::RenderMode modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == UI::kRenderModeCameraPlane)
    {
        const float distanceA = a->GetRootCanvas().GetPlaneDistance();
        const float distanceB = b->GetRootCanvas().GetPlaneDistance();
        if (distanceA != distanceB)
            return distanceA > distanceB;
    }
    else if (modeA == UI::kRenderModeScreenSpaceOverlay)
    {
        const int32_t orderA = a->GetSortingOrder();
        const int32_t orderB = b->GetSortingOrder();
        if (orderA != orderB)
            return orderA < orderB;
    }
    return a->GetInstanceID() < b->GetInstanceID();
}

template<class Item, class Key, class Less>
size_t LowerBound(const dynamic_array<Item>& items, const Key& key, Less less)
{
    return size_t(std::lower_bound(items.begin(), items.end(), key, less) - items.begin());
}
} // namespace

UI::CanvasManager::CanvasManager() : m_Canvases(MemLabelIdentifier::Manager), m_DirtySets(MemLabelIdentifier::Manager)
{
}

UI::CanvasManager::~CanvasManager() = default;

// --- the top-level list ---

bool UI::CanvasManager::Contains(const Canvas& canvas) const
{
    return GetCanvasPosition(canvas) != m_Canvases.size();
}

size_t UI::CanvasManager::GetCanvasPosition(const Canvas& canvas) const
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i] == &canvas)
            return i;
    return m_Canvases.size();
}

void UI::CanvasManager::AddCanvas(Canvas& canvas)
{
    if (Contains(canvas))
        return;
    size_t at = m_Canvases.size();
    if (canvas.GetRenderMode() == kRenderModeScreenSpaceOverlay)
    {
        const int32_t order = canvas.GetSortingOrder();
        for (size_t i = 0; i < m_Canvases.size(); ++i)
        {
            if (m_Canvases[i]->GetSortingOrder() > order)
            {
                at = i;
                break;
            }
        }
    }
    m_Canvases.insert(m_Canvases.begin() + at, &canvas);
}

void UI::CanvasManager::RemoveCanvas(Canvas& canvas)
{
    const size_t at = GetCanvasPosition(canvas);
    if (at != m_Canvases.size())
        m_Canvases.erase(m_Canvases.begin() + at);
}

void UI::CanvasManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), &DrawsBefore);
}

void UI::CanvasManager::CopyCanvases(dynamic_array<Canvas*>& out) const
{
    out.assign(m_Canvases.begin(), m_Canvases.end());
}

// --- dirty sets ---

UI::CanvasManager::DirtySet* UI::CanvasManager::FindDirtySet(const Canvas& canvas)
{
    return const_cast<DirtySet*>(static_cast<const CanvasManager*>(this)->FindDirtySet(canvas));
}

const UI::CanvasManager::DirtySet* UI::CanvasManager::FindDirtySet(const Canvas& canvas) const
{
    const size_t at = LowerBound(m_DirtySets, &canvas, [](const DirtySet& set, const Canvas* key) { return set.canvas < key; });
    return at < m_DirtySets.size() && m_DirtySets[at].canvas == &canvas ? &m_DirtySets[at] : nullptr;
}

void UI::CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer& renderer)
{
    const GameObject* gameObject = canvas != nullptr ? canvas->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    DirtySet* set = FindDirtySet(*canvas);
    if (set == nullptr)
    {
        const size_t at = LowerBound(m_DirtySets, canvas, [](const DirtySet& entry, const Canvas* key) { return entry.canvas < key; });
        m_DirtySets.insert(m_DirtySets.begin() + at, DirtySet{canvas, dynamic_array<CanvasRenderer*>(MemLabelIdentifier::Manager)});
        set = &m_DirtySets[at];
    }
    const size_t at = LowerBound(set->renderers, &renderer, [](const CanvasRenderer* entry, const CanvasRenderer* key) { return entry < key; });
    if (at == set->renderers.size() || set->renderers[at] != &renderer)
        set->renderers.insert(set->renderers.begin() + at, &renderer);
}

void UI::CanvasManager::ForgetRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    DirtySet* set = canvas != nullptr ? FindDirtySet(*canvas) : nullptr;
    if (set == nullptr)
        return;
    const size_t at = LowerBound(set->renderers, &renderer, [](const CanvasRenderer* entry, const CanvasRenderer* key) { return entry < key; });
    if (at < set->renderers.size() && set->renderers[at] == &renderer)
        set->renderers.erase(set->renderers.begin() + at);
}

void UI::CanvasManager::ForgetCanvas(Canvas& canvas)
{
    if (DirtySet* set = FindDirtySet(canvas))
        m_DirtySets.erase(m_DirtySets.begin() + (set - m_DirtySets.data()));
}

void UI::CanvasManager::TakeDirtyRenderers(Canvas& canvas, dynamic_array<CanvasRenderer*>& out)
{
    out.clear();
    if (DirtySet* set = FindDirtySet(canvas))
    {
        out.assign(set->renderers.begin(), set->renderers.end());
        set->renderers.clear();
    }
}

size_t UI::CanvasManager::GetDirtyRendererCount(const Canvas& canvas) const
{
    const DirtySet* set = FindDirtySet(canvas);
    return set != nullptr ? set->renderers.size() : 0;
}

// --- player-loop steps ---

void UI::CanvasManager::UpdateRectTransforms()
{
    dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CopyCanvases(canvases);
    for (Canvas* canvas : canvases)
        if (Contains(*canvas))
            canvas->UpdateCanvasRectTransform(false);
}

void UI::CanvasManager::UpdateCameraCanvases()
{
    dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CopyCanvases(canvases);
    for (Canvas* canvas : canvases)
        if (Contains(*canvas) && canvas->GetRenderMode() == kRenderModeCameraPlane)
            canvas->FollowCamera();
}

void UI::CanvasManager::SendWillRenderCanvases()
{
    if (ScriptingMethodPtr method = GetUIScriptingClasses().canvasSendWillRenderCanvases)
    {
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CopyCanvases(canvases);
    for (Canvas* canvas : canvases)
        if (Contains(*canvas))
            canvas->UpdateCanvas();
}

// --- the instance and the module ---

void UI::SetCanvasManager(CanvasManager* manager)
{
    SetModuleInterface<CanvasManager>(manager);
}

UI::CanvasManager* UI::GetCanvasManagerPtr()
{
    return GetModuleInterface<CanvasManager>();
}

UI::CanvasManager& UI::GetCanvasManager()
{
    return *GetCanvasManagerPtr();
}

void UI::CreateCanvasManager()
{
    if (GetCanvasManagerPtr() == nullptr)
        SetCanvasManager(KESTU_NEW(CanvasManager, MemLabelIdentifier::Manager));
}

void UI::DestroyCanvasManager()
{
    CanvasManager* manager = GetCanvasManagerPtr();
    SetCanvasManager(nullptr);
    KESTU_DELETE(manager, MemLabelIdentifier::Manager);
}

void UI::CanvasUpdateRectTransformsStep()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->UpdateRectTransforms();
}

void UI::CanvasUpdateCameraCanvasesStep()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->UpdateCameraCanvases();
}

void UI::CanvasSendWillRenderCanvasesStep()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SendWillRenderCanvases();
}

void UI::LoadCanvasModule()
{
    g_PlayerCoreHooks.canvasUpdateA = &CanvasUpdateCameraCanvasesStep;
    g_PlayerCoreHooks.canvasUpdateB = &CanvasSendWillRenderCanvasesStep;
    g_PlayerCoreHooks.afterDisplayCameras = &CanvasRenderOverlaysStep;
    g_PlayerCoreHooks.canvasGeometryB = &CanvasEmitOffscreenGeometryStep;
    g_PlayerCoreHooks.canvasGeometryA = &CanvasEmitOnscreenGeometryStep;
    GlobalCallbacks::Get().beforeCameraCull.RegisterOnce(&CanvasAddCameraBatchesStep);
    s_CanvasModuleLoaded = true;
}

void UI::UnloadCanvasModule()
{
    if (g_PlayerCoreHooks.canvasUpdateA == &CanvasUpdateCameraCanvasesStep)
        g_PlayerCoreHooks.canvasUpdateA = nullptr;
    if (g_PlayerCoreHooks.canvasUpdateB == &CanvasSendWillRenderCanvasesStep)
        g_PlayerCoreHooks.canvasUpdateB = nullptr;
    if (g_PlayerCoreHooks.afterDisplayCameras == &CanvasRenderOverlaysStep)
        g_PlayerCoreHooks.afterDisplayCameras = nullptr;
    if (g_PlayerCoreHooks.canvasGeometryB == &CanvasEmitOffscreenGeometryStep)
        g_PlayerCoreHooks.canvasGeometryB = nullptr;
    if (g_PlayerCoreHooks.canvasGeometryA == &CanvasEmitOnscreenGeometryStep)
        g_PlayerCoreHooks.canvasGeometryA = nullptr;
    GlobalCallbacks::Get().beforeCameraCull.Unregister(&CanvasAddCameraBatchesStep);
    s_CanvasModuleLoaded = false;
}

bool UI::IsCanvasModuleLoaded()
{
    return s_CanvasModuleLoaded;
}
