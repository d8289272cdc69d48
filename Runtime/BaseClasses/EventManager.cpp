#include "Runtime/BaseClasses/EventManager.h"
#include <new>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

static_assert(sizeof(EventEntry) <= 32, "an event node is one 32-byte pool block");

namespace
{
LazyStaticObject s_EventManager(MemLabelIdentifier::Manager);

void InitializeEventManager(void*)
{
    s_EventManager.Create<EventManager>();
}

void CleanupEventManager(void*)
{
    s_EventManager.Destroy<EventManager>();
}

InitCleanupCallback s_EventManagerCallbacks(&InitializeEventManager, &CleanupEventManager, 0);
}

EventManager& GetEventManager()
{
    EventManager* manager = s_EventManager.Get<EventManager>();
    Assert(manager != nullptr);
    return *manager;
}

EventManager::EventManager()
    : m_Pool(MemLabelIdentifier::Manager, false, "EventManager", 32, 4096, 16)
{
}

EventManager::~EventManager()
{
}

EventEntry* EventManager::AddEvent(EventEntry* head, ObjectEventCallback callback, void* userData)
{
    void* block = m_Pool.AllocateBlock();
    if (block == nullptr)
        return head; // reported by the pool
    EventEntry* entry = new (block) EventEntry;
    entry->userData = userData;
    entry->next = head;
    entry->callback = callback;
    entry->refCount.store(1, std::memory_order_relaxed);
    return entry;
}

EventEntry* EventManager::RemoveEvent(EventEntry* head, ObjectEventCallback callback, void* userData)
{
    for (EventEntry** link = &head; *link != nullptr; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            // The node keeps its own successor: an invocation walking through it goes on.
            *link = entry->next;
            Release(entry);
            break;
        }
    }
    return head;
}

bool EventManager::HasEvent(const EventEntry* head, ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = head; entry != nullptr; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

void EventManager::ClearEvents(EventEntry* head)
{
    while (head != nullptr)
    {
        EventEntry* next = head->next;
        Release(head);
        head = next;
    }
}

void EventManager::InvokeEvent(EventEntry* head, Object* sender, int32_t eventKind)
{
    // Hold every node first, so none is freed while callbacks edit the list.
    for (EventEntry* entry = head; entry != nullptr; entry = entry->next)
        entry->refCount.fetch_add(1, std::memory_order_relaxed);

    for (EventEntry* entry = head; entry != nullptr;)
    {
        EventEntry* next = entry->next;
        // Above 1: still in its list.
        if (entry->refCount.load(std::memory_order_relaxed) > 1)
            entry->callback(entry->userData, sender, eventKind);
        Release(entry);
        entry = next;
    }
}

void EventManager::Release(EventEntry* entry)
{
    if (entry->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        entry->~EventEntry();
        m_Pool.Deallocate(entry);
    }
}
