#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
GUIEventManager* s_GUIEventManager = nullptr;

void CreateGUIEventManager(void*)
{
    s_GUIEventManager = KESTU_NEW(GUIEventManager, MemLabelIdentifier::Manager);
}

void DestroyGUIEventManager(void*)
{
    KESTU_DELETE(s_GUIEventManager, MemLabelIdentifier::Manager);
    s_GUIEventManager = nullptr;
}

InitCleanupCallback s_GUIEventManagerCallbacks(&CreateGUIEventManager, &DestroyGUIEventManager, 0);

bool IsNeverQueued(int64_t type)
{
    switch (type)
    {
        case 9: case 10: case 11: case 15: case 16: case 20: case 21:
            return true;
        default:
            return false;
    }
}
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (IsNeverQueued(event.type))
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::Dequeue(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

InputEvent& GUIEventManager::GetEvent(int32_t index)
{
    Assert(index >= 0 && size_t(index) < m_Events.size());
    return m_Events[size_t(index)];
}

void GUIEventManager::RemoveEvent(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Events.size())
        return;
    m_Events.erase(m_Events.begin() + index);
}

InputEvent* GUIEventManager::FindLastEventForDisplay(int32_t displayIndex)
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == displayIndex)
            return &*it;
    return nullptr;
}

GUIEventManager& GetGUIEventManager()
{
    return *s_GUIEventManager;
}
