// Listener lists of objects. An object keeps the head of its list; the event manager owns the
// nodes (one pool block each). Listeners may remove themselves or others while the list is
// being invoked. Main thread only; node counts change atomically.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"

struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
    // 1 while the node is in a list, plus 1 for each invocation that holds it.
    std::atomic<int32_t> refCount;
};

class EventManager
{
public:
    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Each returns the list's new head.
    EventEntry* AddEvent(EventEntry* head, ObjectEventCallback callback, void* userData);
    // Unlinks and releases the first node with this callback and user data.
    EventEntry* RemoveEvent(EventEntry* head, ObjectEventCallback callback, void* userData);
    bool HasEvent(const EventEntry* head, ObjectEventCallback callback, void* userData) const;
    void ClearEvents(EventEntry* head);
    // Calls every listener that is still in the list when its turn comes; listeners added
    // meanwhile are not called.
    void InvokeEvent(EventEntry* head, Object* sender, int32_t eventKind);

private:
    void Release(EventEntry* entry);

    PoolAllocator m_Pool;
};

EventManager& GetEventManager();
