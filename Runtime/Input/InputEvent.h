// A pointer or keyboard event as the platform layer queues it and the immediate-mode GUI and
// scripts consume it. Pointer positions are in the display's GUI coordinates: pixels with y counted
// from the top, as the platform layer queues them.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector2.h"

struct InputEvent
{
    // The type codes.
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7, // made by the GUI's per-display repaint
        kLayout = 8,  // made by the GUI's layout pass
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11, // a fresh event
        kUsed = 12,   // a consumer handled it
        kValidateCommand = 13,
        kExecuteCommand = 14,
        kDragExited = 15,
        kContextClick = 16,
        kMouseEnterWindow = 20,
        kMouseLeaveWindow = 21,
    };

    int64_t type;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    int16_t character;
    uint16_t keyCode;
    int32_t displayIndex;
    char* commandName; // owned: NewDelete array, null for none

    // Type kIgnore, everything else zero or null.
    explicit InputEvent(int32_t displayIndex = 0);
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Replaces the command name with a copy of text (null clears it).
    void SetCommandName(const char* text);
};
