// The animator recorder's frame store: copies of the avatar memory and of the controller memory
// (relocatable blobs), one pair per recorded frame, kept in an unlimited list (capacity 0) or in a
// ring of fixed capacity, with a cursor that selection moves and recording follows.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Containers/DynamicArray.h"

namespace sorvel
{
struct AvatarMemory;
struct ControllerMemory;
}

class AvatarPlayback
{
public:
    struct RecordedFrame
    {
        sorvel::AvatarMemory* avatarMemory = nullptr;
        sorvel::ControllerMemory* controllerMemory = nullptr; // null without controller memory
        float time = 0.0f;
    };

    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Drops every frame; -1 refuses recording, 0 records into an unlimited list, n > 0 into a ring
    // of n slots (the list holds them before the first frame).
    void SetCapacity(int32_t capacity);
    // The next frame after the cursor, at the cursor frame's time plus step (0 for the first).
    // In the unlimited list the frames after the cursor are dropped first, so recording after
    // scrubbing back continues from the selected frame as it does in a ring.
    void RecordFrame(sorvel::AvatarMemory& avatarMemory, sorvel::ControllerMemory* controllerMemory, float step);
    // Selects the last frame not later than time (the first when every frame is later) and
    // answers its time; 0 with the outputs untouched when nothing was recorded.
    float GetFrameAt(float time, sorvel::AvatarMemory*& avatarMemory, sorvel::ControllerMemory*& controllerMemory);
    // -1 while the cursor is -1.
    float GetCursorTime() const;
    float GetLastFrameTime() const;
    void Clear();

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetLast() const { return m_Last; }
    int32_t GetCursor() const { return m_Cursor; }
    const dynamic_array<RecordedFrame>& GetFrames() const { return m_Frames; }

private:
    int32_t Next(int32_t index) const;
    void FreeFrame(RecordedFrame& frame);

    dynamic_array<RecordedFrame> m_Frames;
    int32_t m_Capacity;
    int32_t m_First;
    int32_t m_Last;
    int32_t m_Cursor;
    sorvel::memory::HeapAllocator m_Allocator;
};
