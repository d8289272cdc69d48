#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitCleanup.h"

IMPLEMENT_REGISTER_CLASS(GUIElement, 133, .isAbstract = true);

namespace
{
GUIElementManager* s_GUIElementManager = nullptr;
PoolAllocator* s_GUIElementNodePool = nullptr;

// The pool's blocks hold one set node of this library (the node of an int32 set is 40 bytes here).
constexpr uint32_t kGUIElementNodeBlockSize = 48;
constexpr uint32_t kGUIElementNodeChunkSize = 32768;

InitCleanupCallback s_GUIElementNodePoolNode(
    [](void*) {
        s_GUIElementNodePool = KESTU_NEW(PoolAllocator, MemLabelIdentifier::PoolAlloc, MemLabelIdentifier::PoolAlloc, false, "MemPoolAlloc", kGUIElementNodeBlockSize, kGUIElementNodeChunkSize, 16);
        RegisterPoolAllocator(s_GUIElementNodePool);
    },
    [](void*) {
        KESTU_DELETE(s_GUIElementNodePool, MemLabelIdentifier::PoolAlloc);
        s_GUIElementNodePool = nullptr;
    },
    1);

float GUIElementLocalZ(const GUIElement& element)
{
    const Transform* transform = element.GetGameObject().QueryComponent<Transform>();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

IMPLEMENT_REGISTER_CLASS(GUILayer, 92, .initialize = &GUILayer::InitializeClass, .cleanup = &GUILayer::CleanupClass);

void GUILayer::InitializeClass()
{
    if (s_GUIElementManager == nullptr)
        s_GUIElementManager = KESTU_NEW(GUIElementManager, MemLabelIdentifier::NewDelete);
}

void GUILayer::CleanupClass()
{
    KESTU_DELETE(s_GUIElementManager, MemLabelIdentifier::NewDelete);
    s_GUIElementManager = nullptr;
}

template<class T>
T* GUIElementManager::PoolStlAllocator<T>::allocate(size_t count)
{
    const size_t bytes = sizeof(T) * count;
    if (s_GUIElementNodePool != nullptr && bytes <= s_GUIElementNodePool->GetBlockSize())
        return static_cast<T*>(s_GUIElementNodePool->Allocate(bytes));
    return static_cast<T*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::PoolAlloc, bytes, 16));
}

template<class T>
void GUIElementManager::PoolStlAllocator<T>::deallocate(T* pointer, size_t count)
{
    if (s_GUIElementNodePool != nullptr && sizeof(T) * count <= s_GUIElementNodePool->GetBlockSize())
        s_GUIElementNodePool->Deallocate(pointer);
    else
        KESTU_FREE(MemLabelIdentifier::PoolAlloc, pointer);
}

GUIElementManager::GUIElementManager() = default;
GUIElementManager::~GUIElementManager() = default;

void GUIElementManager::RenderGUIElements(uint32_t cullingMask, ShaderPassContext& context, const Rectf& screenRect)
{
    for (const Pending& pending : m_Pending)
    {
        if (pending.add != 0)
            m_Elements.insert(pending.instanceID);
        else
            m_Elements.erase(pending.instanceID);
    }
    m_Pending.clear();
    if (m_Elements.empty())
        return;
    dynamic_array<GUIElement*> elements(MemLabelIdentifier::TempAlloc);
    elements.reserve(m_Elements.size());
    for (int32_t id : m_Elements)
        if (GUIElement* element = PPtr<GUIElement>(id))
            elements.push_back(element);
    std::sort(elements.begin(), elements.end(), [](const GUIElement* a, const GUIElement* b) { return GUIElementLocalZ(*a) < GUIElementLocalZ(*b); });
    for (GUIElement* element : elements)
        if ((cullingMask & element->GetGameObject().GetLayerMask()) != 0)
            element->RenderGUIElement(screenRect, context);
}

GUIElement* GUIElementManager::HitTestElements(uint32_t cullingMask, const Vector2f& point, const Rectf& cameraRect) const
{
    const uint32_t mask = cullingMask & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int32_t id : m_Elements)
    {
        GUIElement* element = PPtr<GUIElement>(id);
        if (element == nullptr || (mask & element->GetGameObject().GetLayerMask()) == 0 || !element->HitTest(point, cameraRect))
            continue;
        const float z = GUIElementLocalZ(*element);
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

GUIElementManager* GetGUIElementManagerPtr()
{
    return s_GUIElementManager;
}

PoolAllocator* GetGUIElementNodePool()
{
    return s_GUIElementNodePool;
}

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
GUIElement::~GUIElement() = default;

void GUIElement::AddToManager()
{
    if (s_GUIElementManager != nullptr)
        s_GUIElementManager->AddElement(*this);
}

void GUIElement::RemoveFromManager()
{
    if (s_GUIElementManager != nullptr)
        s_GUIElementManager->RemoveElement(*this);
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf rect = GetScreenRect(cameraRect);
    return rect.x <= point.x && point.x < rect.x + rect.width && rect.y <= point.y && point.y < rect.y + rect.height;
}

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
GUILayer::~GUILayer() = default;

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    const Camera* camera = GetGameObject().QueryComponent<Camera>();
    if (camera == nullptr || s_GUIElementManager == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    return s_GUIElementManager->HitTestElements(uint32_t(camera->m_CullingMask), Vector2f(width * viewport.x, height * viewport.y), camera->GetPixelRect());
}
