// Screen-space GUI elements and the camera component that draws and hit-tests them. Elements
// (behaviours of a class derived from GUIElement) join one global element manager while they are
// enabled; a camera whose game object has an enabled GUILayer draws them after its scene, and
// scripts ask the layer which element lies under a screen position. No concrete element class is
// registered in this program, so the manager stays empty at run time.
//
// The manager is named for its elements: the immediate-mode GUI's behaviour manager is the
// GUIManager.
//
// Main thread.
#pragma once
#include <cstdint>
#include <set>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct ShaderPassContext;

// An element kind draws itself into its screen rectangle and says where that rectangle lies for
// a camera's pixel rectangle.
class GUIElement : public Behaviour
{
    REGISTER_CLASS(GUIElement, Behaviour);

public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);
    ~GUIElement() override;

    virtual void RenderGUIElement(const Rectf& screenRect, ShaderPassContext& context) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Enabled on an active game object: queued into the manager; disabled: queued out.
    void AddToManager() override;
    void RemoveFromManager() override;

    // x <= point.x < x + width and y <= point.y < y + height of the element's screen rectangle.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
};

class GUILayer : public Behaviour
{
    REGISTER_CLASS(GUILayer, Behaviour);

public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);
    ~GUILayer() override;

    // The element manager's life.
    static void InitializeClass();
    static void CleanupClass();

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The front-most element under the screen position for the layer's camera (greatest local
    // z, the first in instance-ID order of equal z), or null: without a camera, outside its
    // viewport, or with nothing there. Elements on layer 2 never answer.
    GUIElement* HitTest(const Vector2f& screenPosition);
};

class GUIElementManager
{
public:
    GUIElementManager();
    ~GUIElementManager();
    GUIElementManager(const GUIElementManager&) = delete;
    GUIElementManager& operator=(const GUIElementManager&) = delete;

    // Queued; applied in arrival order by the next RenderGUIElements.
    void AddElement(GUIElement& element) { m_Pending.push_back(Pending{1, element.GetInstanceID()}); }
    void RemoveElement(GUIElement& element) { m_Pending.push_back(Pending{0, element.GetInstanceID()}); }

    // Applies the queue, then draws every element whose layer bit is in the mask, lowest local z
    // first.
    void RenderGUIElements(uint32_t cullingMask, ShaderPassContext& context, const Rectf& screenRect);

    // The front-most element of the set (the queue not applied) under the point for the camera
    // rectangle, considering only the layers of the mask.
    GUIElement* HitTestElements(uint32_t cullingMask, const Vector2f& point, const Rectf& cameraRect) const;

    bool ContainsElement(int32_t instanceID) const { return m_Elements.count(instanceID) != 0; }
    size_t GetElementCount() const { return m_Elements.size(); }

private:
    // Set nodes come from the "MemPoolAlloc" pool.
    template<class T>
    struct PoolStlAllocator
    {
        typedef T value_type;
        PoolStlAllocator() = default;
        template<class U>
        PoolStlAllocator(const PoolStlAllocator<U>&) {}
        T* allocate(size_t count);
        void deallocate(T* pointer, size_t count);
        template<class U>
        bool operator==(const PoolStlAllocator<U>&) const { return true; }
        template<class U>
        bool operator!=(const PoolStlAllocator<U>&) const { return false; }
    };
    struct Pending
    {
        uint8_t add;
        int32_t instanceID;
    };

    std::set<int32_t, std::less<int32_t>, PoolStlAllocator<int32_t>> m_Elements;
    dynamic_array<Pending> m_Pending{MemLabelIdentifier::NewDelete};
};

// Exists from the GUILayer class's start-up to its clean-up; null outside.
GUIElementManager* GetGUIElementManagerPtr();
// The pool the element set's nodes come from (label PoolAlloc, 32768-byte chunks).
PoolAllocator* GetGUIElementNodePool();
