#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Logging/LogAssert.h"

AvatarPlayback::AvatarPlayback(MemLabelId label)
    : m_Frames(label), m_Capacity(-1), m_First(-1), m_Last(-1), m_Cursor(-1), m_Allocator(label)
{
}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::SetCapacity(int32_t capacity)
{
    Clear();
    m_Capacity = capacity < -1 ? -1 : capacity;
    if (m_Capacity > 0)
        m_Frames.resize_initialized(size_t(m_Capacity), RecordedFrame());
}

int32_t AvatarPlayback::Next(int32_t index) const
{
    return m_Capacity > 0 ? (index + 1) % m_Capacity : index + 1;
}

void AvatarPlayback::FreeFrame(RecordedFrame& frame)
{
    // Blobs: one block each.
    if (frame.avatarMemory != nullptr)
        m_Allocator.Deallocate(frame.avatarMemory);
    if (frame.controllerMemory != nullptr)
        m_Allocator.Deallocate(frame.controllerMemory);
    frame.avatarMemory = nullptr;
    frame.controllerMemory = nullptr;
}

void AvatarPlayback::RecordFrame(sorvel::AvatarMemory& avatarMemory, sorvel::ControllerMemory* controllerMemory, float step)
{
    if (m_Capacity < 0 || (m_Capacity > 0 && m_Frames.size() != size_t(m_Capacity)))
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    if (m_Capacity == 0 && m_Cursor >= 0 && size_t(m_Cursor) + 1 < m_Frames.size())
    {
        for (size_t i = size_t(m_Cursor) + 1; i < m_Frames.size(); ++i)
            FreeFrame(m_Frames[i]);
        m_Frames.resize_uninitialized(size_t(m_Cursor) + 1);
    }

    RecordedFrame frame;
    frame.time = m_First == -1 ? 0.0f : m_Frames[m_Cursor].time + step;
    size_t size = 0;
    frame.avatarMemory = sorvel::CopyBlob(avatarMemory, m_Allocator, size);
    if (controllerMemory != nullptr)
        frame.controllerMemory = sorvel::CopyBlob(*controllerMemory, m_Allocator, size);
    if (frame.avatarMemory == nullptr || (controllerMemory != nullptr && frame.controllerMemory == nullptr))
    {
        FreeFrame(frame);
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }

    const int32_t slot = Next(m_Cursor);
    if (m_First == slot || m_First == -1)
        m_First = Next(m_First);
    m_Cursor = slot;
    m_Last = slot;
    if (m_Capacity > 0)
    {
        FreeFrame(m_Frames[slot]);
        m_Frames[slot] = frame;
    }
    else
        m_Frames.push_back(frame);
}

float AvatarPlayback::GetFrameAt(float time, sorvel::AvatarMemory*& avatarMemory, sorvel::ControllerMemory*& controllerMemory)
{
    if (m_First == -1)
        return 0.0f;
    int32_t selected = m_Last;
    for (int32_t i = m_First, previous = -1;; previous = i, i = Next(i))
    {
        if (m_Frames[i].time > time)
        {
            selected = previous == -1 ? m_First : previous;
            break;
        }
        if (i == m_Last)
            break;
    }
    m_Cursor = selected;
    RecordedFrame& frame = m_Frames[selected];
    avatarMemory = frame.avatarMemory;
    controllerMemory = frame.controllerMemory;
    if (frame.controllerMemory != nullptr)
    {
        // The controller rebuilds its state mixers once from the restored memory.
        for (uint32_t s = 0; s < frame.controllerMemory->m_StateMachineCount; ++s)
            frame.controllerMemory->m_StateMachineMemory[s]->m_RestoredFromPlayback = true;
    }
    return frame.time;
}

float AvatarPlayback::GetCursorTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[m_Cursor].time;
}

float AvatarPlayback::GetLastFrameTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[m_Last].time;
}

void AvatarPlayback::Clear()
{
    for (RecordedFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.free_storage();
    m_First = -1;
    m_Last = -1;
    m_Cursor = -1;
}
