#include "Runtime/Input/InputEvent.h"
#include <cstring>

namespace
{
char* DuplicateCommandName(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
}

InputEvent::InputEvent(int32_t display)
    : type(kIgnore), mousePosition(), delta(), button(0), modifiers(0), pressure(0.0f), clickCount(0), character(0),
      keyCode(0), displayIndex(display), commandName(nullptr)
{
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button),
      modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount), character(other.character),
      keyCode(other.keyCode), displayIndex(other.displayIndex), commandName(DuplicateCommandName(other.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    char* name = DuplicateCommandName(other.commandName);
    delete[] commandName;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::SetCommandName(const char* text)
{
    char* name = DuplicateCommandName(text);
    delete[] commandName;
    commandName = name;
}
