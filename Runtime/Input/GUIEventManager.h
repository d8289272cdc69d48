// The engine-wide first-in, first-out queue of input events: the platform layer queues touches
// and keys between frames, the immediate-mode GUI and scripts take them, and the player loop
// clears the queue once per frame. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include "Runtime/Input/InputEvent.h"

class GUIEventManager
{
public:
    // Appends a copy, except for the types that are never queued (9, 10, 11, 15, 16, 20, 21),
    // which are dropped silently.
    void QueueEvent(const InputEvent& event);
    // False on an empty queue (the event is left alone); otherwise moves the front into event.
    bool Dequeue(InputEvent& event);
    int32_t GetEventCount() const { return int32_t(m_Events.size()); }
    // 0 is the oldest; index below the count.
    InputEvent& GetEvent(int32_t index);
    // Keeps the order of the others; an index at or past the count is ignored.
    void RemoveEvent(int32_t index);
    // The newest event of that display, or null.
    InputEvent* FindLastEventForDisplay(int32_t displayIndex);
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

// The queue; it exists from the engine's static initialisation to its clean-up.
GUIEventManager& GetGUIEventManager();
