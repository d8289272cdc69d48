#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/HashFNV1a.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(InputManager, 13, .initialize = &InitializeKeyNameMap, .cleanup = &CleanupKeyNameMap);
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

uint32_t InputAxisNameHash(const char* text, size_t length)
{
    return HashFNV1a(text, length);
}

InputAxis::InputAxis()
    : m_Name(MemLabelIdentifier::Input), nameHash(InputAxisNameHash("", 0)), descriptiveName(MemLabelIdentifier::Input),
      descriptiveNegativeName(MemLabelIdentifier::Input), positiveButton(0), negativeButton(0), altPositiveButton(0),
      altNegativeButton(0), joyNum(0), type(kKeyOrButton), value(0.0f), rawValue(0.0f), axis(0), gravity(0.0f),
      dead(0.001f), sensitivity(0.1f), snap(false), invert(false)
{
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const char* name)
{
    m_Name = name;
    nameHash = InputAxisNameHash(m_Name.data(), m_Name.size());
}

void InputAxis::Update(const InputManager& input, float dt)
{
    if (invert)
        value = -value;

    switch (type)
    {
        case kKeyOrButton:
        {
            const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
            const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
            rawValue = 0.0f;
            if (positive && negative)
                break;
            if (positive)
            {
                if (snap && value < 0.0f)
                    value = 0.0f;
                else
                {
                    value += sensitivity * dt;
                    if (value < 0.0f)
                        value += gravity * dt;
                }
                value = value < 1.0f ? value : 1.0f;
                rawValue = 1.0f;
            }
            else if (negative)
            {
                if (snap && value > 0.0f)
                    value = 0.0f;
                else
                {
                    value -= sensitivity * dt;
                    if (value > 0.0f)
                        value -= gravity * dt;
                }
                value = value > -1.0f ? value : -1.0f;
                rawValue = -1.0f;
            }
            else if (gravity != 0.0f)
            {
                // Back toward 0 without crossing it.
                if (value > 0.0f)
                {
                    value -= gravity * dt;
                    if (value < 0.0f)
                        value = 0.0f;
                }
                else if (value < 0.0f)
                {
                    value += gravity * dt;
                    if (value > 0.0f)
                        value = 0.0f;
                }
            }
            break;
        }
        case kMouseMovement:
        {
            const float* delta = input.GetMouseDelta();
            const float d = axis == 0 ? delta[0] : axis == 1 ? delta[1] : axis == 3 ? delta[2] : delta[3];
            rawValue = d;
            value = d * sensitivity;
            break;
        }
        case kJoystickAxis:
        {
            const float d = input.GetJoystickAxisValue(joyNum, axis);
            rawValue = d;
            float v = d * sensitivity;
            if (v > 1.0f)
                v = 1.0f;
            else if (v < -1.0f)
                v = -1.0f;
            else if (-dead < v && v < dead)
                v = 0.0f;
            else
                v = (v > 0.0f ? 1.0f : -1.0f) * (std::fabs(v) - dead) / (1.0f - dead);
            value = v;
            break;
        }
        default:
            break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

namespace
{
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t axis;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
};
constexpr size_t kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
constexpr size_t kSubmitAndCancelFirst = 15;

void AppendDefaultAxes(dynamic_array<InputAxis>& axes, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
    {
        const DefaultAxis& row = kDefaultAxes[i];
        InputAxis axis(row.name);
        axis.type = row.type;
        axis.positiveButton = KeyCodeFromName(row.positive);
        axis.negativeButton = KeyCodeFromName(row.negative);
        axis.altPositiveButton = KeyCodeFromName(row.altPositive);
        axis.altNegativeButton = KeyCodeFromName(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
        axes.push_back(static_cast<InputAxis&&>(axis));
    }
}

bool IsKeyCode(int32_t key)
{
    return key >= 0 && key < kKeyCodeCount;
}

// Clears every bit without giving the storage back.
void ClearKeySet(dynamic_bitset& set)
{
    const uint32_t* words = set.words();
    for (size_t word = 0; word < set.word_count(); ++word)
        for (uint32_t bits = words[word]; bits != 0; bits &= bits - 1)
            set.reset(word * 32 + size_t(__builtin_ctz(bits)));
}
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(MemLabelIdentifier::Input), m_KeyHeld(kKeyCodeCount, MemLabelIdentifier::Input),
      m_KeyDownThisFrame(kKeyCodeCount, MemLabelIdentifier::Input), m_KeyUpThisFrame(kKeyCodeCount, MemLabelIdentifier::Input),
      m_MouseDelta(), m_MousePosition(), m_JoystickAxes(), m_InputString(MemLabelIdentifier::Input),
      m_CompositionString(MemLabelIdentifier::Input), m_CompositionCursorPos(), m_TextFieldInput(false),
      m_IMECompositionMode(0), m_EngineStopRequested(false), m_QuitRequested(false), m_ExitCode(0),
      m_SimulateMouseWithTouches(true), m_SimulatedButtonWasDown(), m_SimulatedPreviousPosition(),
      m_SimulatedPreviousActiveCount(0)
{
    MakeDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    ResetInputAxes();
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    m_Axes.clear();
    m_CompositionString.assign("", 0);
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    AppendDefaultAxes(m_Axes, 0, kDefaultAxisCount);
}

void InputManager::AddSubmitAndCancelAxes()
{
    AppendDefaultAxes(m_Axes, kSubmitAndCancelFirst, kDefaultAxisCount);
}

void InputManager::SetKeyState(int32_t key, bool down)
{
    if (!IsKeyCode(key))
    {
#if KESTU_ASSERTS_ENABLED
        WarningStringMsg("Key code %d is outside the key codes 0 to %d and is ignored.", int(key), int(kKeyCodeCount - 1));
#endif
        return;
    }
    if (down)
    {
        if (!m_KeyHeld.test(size_t(key)))
            m_KeyDownThisFrame.set(size_t(key), true);
        m_KeyHeld.set(size_t(key), true);
    }
    else
    {
        if (m_KeyHeld.test(size_t(key)))
            m_KeyUpThisFrame.set(size_t(key), true);
        m_KeyHeld.reset(size_t(key));
    }
}

bool InputManager::GetKey(int32_t key) const
{
    // Code 0 is "no key": an empty key slot of an axis is never held.
    if (key <= 0 || key >= kKeyCodeCount)
        return false;
    return m_KeyHeld.test(size_t(key)) || m_KeyDownThisFrame.test(size_t(key));
}

bool InputManager::GetKeyDown(int32_t key) const
{
    return key > 0 && key < kKeyCodeCount && m_KeyDownThisFrame.test(size_t(key));
}

bool InputManager::GetKeyUp(int32_t key) const
{
    return key > 0 && key < kKeyCodeCount && m_KeyUpThisFrame.test(size_t(key));
}

float InputManager::GetAxisRaw(const char* name) const
{
    const size_t length = std::strlen(name);
    const uint32_t hash = InputAxisNameHash(name, length);
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.nameHash != hash || !(axis.m_Name == name))
            continue;
        const float contribution = axis.type == InputAxis::kKeyOrButton ? axis.rawValue : axis.value;
        if (std::fabs(contribution) > std::fabs(best))
            best = contribution;
    }
    return best;
}

bool InputManager::GetButtonDown(const char* name) const
{
    const uint32_t hash = InputAxisNameHash(name, std::strlen(name));
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type != InputAxis::kKeyOrButton || axis.nameHash != hash || !(axis.m_Name == name))
            continue;
        if (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) || GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton))
            return true;
    }
    return false;
}

void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return;
    m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxisValue(int32_t row, int32_t axis) const
{
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0.0f;
    return m_JoystickAxes[row][axis];
}

void InputManager::Update()
{
    for (int32_t axis = 0; axis < kJoystickAxes; ++axis)
    {
        float aggregate = 0.0f;
        for (int32_t row = 1; row < kJoystickRows; ++row)
            if (std::fabs(m_JoystickAxes[row][axis]) > std::fabs(aggregate))
                aggregate = m_JoystickAxes[row][axis];
        m_JoystickAxes[0][axis] = aggregate;
    }

    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

void InputManager::InputEndFrame()
{
    ClearKeySet(m_KeyDownThisFrame);
    ClearKeySet(m_KeyUpThisFrame);
    for (float& delta : m_MouseDelta)
        delta = 0.0f;
    m_InputString.assign("", 0);
    // The new input system's events have no reader in the player: the frame ends their life.
    if (InputDeviceRegistry* registry = GetInputDeviceRegistry())
        registry->EndInputFrame();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    ClearKeySet(m_KeyHeld);
    ClearKeySet(m_KeyDownThisFrame);
    ClearKeySet(m_KeyUpThisFrame);
    for (auto& row : m_JoystickAxes)
        for (float& value : row)
            value = 0.0f;
    for (float& delta : m_MouseDelta)
        delta = 0.0f;
}

void InputManager::QuitApplication(int32_t exitCode)
{
    m_EngineStopRequested = true;
    m_QuitRequested = true;
    m_ExitCode = exitCode;
}

void InputManager::CancelQuit()
{
    m_EngineStopRequested = false;
    m_QuitRequested = false;
    m_ExitCode = 0;
}

namespace
{
InputEvent MakePointerEvent(const InputManager& input, int32_t displayIndex, uint32_t activeCount)
{
    InputEvent event(displayIndex);
    const Vector2f& position = input.GetMousePosition();
    event.mousePosition = Vector2f(position.x, float(GetScreenManager().GetHeight()) - position.y);
    event.delta = Vector2f(input.GetMouseDelta()[0], input.GetMouseDelta()[1]);
    event.pressure = 1.0f;
    int32_t clicks = 1;
    TouchRecord touch;
    for (uint32_t i = 0; i < activeCount && GetTouch(i, touch); ++i)
        if (touch.tapCount > clicks)
            clicks = touch.tapCount;
    event.clickCount = clicks;
    return event;
}

int32_t ModifierBits(const InputManager& input)
{
    static const struct { int32_t bit; const char* first; const char* second; } kModifiers[] = {
        {1, "right shift", "left shift"}, {2, "right ctrl", "left ctrl"}, {4, "right alt", "left alt"}, {8, "right cmd", "left cmd"}};
    int32_t bits = 0;
    for (const auto& modifier : kModifiers)
        if (input.GetKey(KeyCodeFromName(modifier.first)) || input.GetKey(KeyCodeFromName(modifier.second)))
            bits |= modifier.bit;
    return bits;
}
}

void InputManager::SimulateMouseWithTouches(int32_t displayIndex)
{
    bool buttonDown[3];
    uint32_t activeCount = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        activeCount = CountActiveTouches();
        buttonDown[i] = uint32_t(i) < activeCount;
        const bool untouched = uint32_t(i) >= activeCount && uint32_t(i) >= m_SimulatedPreviousActiveCount;
        if (m_SimulateMouseWithTouches && !untouched)
            SetKeyState(kMouseButtonKeyCode0 + i, buttonDown[i]);
    }
    m_SimulatedPreviousActiveCount = activeCount;

    const uint32_t touchCount = GetTouchCount();
    Vector2f sum;
    TouchRecord touch;
    for (uint32_t i = 0; i < touchCount && GetTouch(i, touch); ++i)
    {
        if (touch.phase == TouchRecord::kCanceled)
        {
            sum = Vector2f(FLT_MAX, FLT_MAX);
            break;
        }
        if (touch.type == TouchRecord::kIndirect)
            continue;
        sum = sum + Vector2f(touch.positionX, touch.positionY);
    }
    if (touchCount != 0)
    {
        const Vector2f position(sum.x / float(touchCount), sum.y / float(touchCount));
        m_MousePosition = position;
        m_MouseDelta[0] = position.x - m_SimulatedPreviousPosition.x;
        m_MouseDelta[1] = position.y - m_SimulatedPreviousPosition.y;
        m_MouseDelta[2] = 0.0f;
        m_MouseDelta[3] = 0.0f;
        m_SimulatedPreviousPosition = position;
    }

    GUIEventManager& queue = GetGUIEventManager();
    float moved = 0.0f;
    for (float delta : m_MouseDelta)
        moved += delta * delta;
    if (moved > 0.000001f)
    {
        InputEvent event = MakePointerEvent(*this, displayIndex, activeCount);
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        if (buttonDown[0] && m_SimulatedButtonWasDown[0])
            event.type = InputEvent::kMouseDrag;
        if (buttonDown[1] && m_SimulatedButtonWasDown[1])
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        event.modifiers = ModifierBits(*this);
        queue.QueueEvent(event);
    }

    for (int32_t button = 0; button < 2; ++button)
    {
        if (buttonDown[button] == m_SimulatedButtonWasDown[button])
            continue;
        InputEvent event = MakePointerEvent(*this, displayIndex, activeCount);
        event.button = button;
        event.type = buttonDown[button] ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        queue.QueueEvent(event);
        if (!buttonDown[button])
        {
            // Moves the GUI's pointer out of every control after the release.
            InputEvent away(displayIndex);
            away.type = InputEvent::kMouseUp;
            away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
            queue.QueueEvent(away);
        }
        m_SimulatedButtonWasDown[button] = buttonDown[button];
    }
}

InputManager& GetInputManager()
{
    return *static_cast<InputManager*>(GetManagerByIndex(kInputManager));
}

InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerPtrFromContext(kInputManager));
}
