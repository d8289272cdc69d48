// The legacy input state of the player: configured axes, the held, pressed and released state of
// every key code, the mouse, joystick axis values, the frame's typed text and the quit request.
// The platform layer writes into it between frames, the player loop updates the axes once per
// frame and ends the frame, scripts read it. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BasicString.h"

class InputManager;

// FNV-1a (32-bit) of the bytes of text.
uint32_t InputAxisNameHash(const char* text, size_t length);

struct InputAxis
{
    enum Type : int32_t
    {
        kKeyOrButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    basic_string m_Name; // several axes may share a name
    uint32_t nameHash;
    basic_string descriptiveName;
    basic_string descriptiveNegativeName;
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    int32_t joyNum; // 0 all joysticks, 1 to 16 one joystick
    int32_t type;
    float value;
    float rawValue;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

    InputAxis();
    explicit InputAxis(const char* name);

    void SetName(const char* name);
    // One frame of dt seconds.
    void Update(const InputManager& input, float dt);

    static const char* GetTypeString() { return "InputAxis"; }
    // Keys are stored by name; a name that is empty or not a key name reads as code 0.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class InputManager : public GlobalGameManager
{
    REGISTER_CLASS(InputManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kJoystickRows = 17; // row 0 aggregates rows 1 to 16
    static constexpr int32_t kJoystickAxes = 28;

    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override;

    // Clears the run-time state (ResetInputAxes).
    void CheckConsistency() override;
    // The default axes; no composition text.
    void Reset() override;

    void MakeDefaultAxes();
    // "Submit", "Submit" and "Cancel" of the default table.
    void AddSubmitAndCancelAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // Codes outside 0 to 669 are ignored.
    void SetKeyState(int32_t key, bool down);
    // Held now or pressed during this frame; code 0 and codes outside the sets are never held.
    bool GetKey(int32_t key) const;
    bool GetKeyDown(int32_t key) const;
    bool GetKeyUp(int32_t key) const;

    // The value of largest magnitude among the axes of that name (key axes contribute their raw
    // value); 0 when none has the name.
    float GetAxisRaw(const char* name) const;
    // Some key axis of that name had one of its keys pressed this frame.
    bool GetButtonDown(const char* name) const;

    // Rows or axes out of range are ignored (read as 0).
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    float GetJoystickAxisValue(int32_t row, int32_t axis) const;

    // The per-frame axis update, with the time manager's active delta time.
    void Update();
    void InputEndFrame();
    void ResetInputAxes();
    void QuitApplication(int32_t exitCode);

    // Derives the mouse buttons, position and pointer events of display from the touch table.
    void SimulateMouseWithTouches(int32_t displayIndex);

    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    // x, y, then scroll x, y.
    const float* GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(int32_t index, float value) { m_MouseDelta[index & 3] = value; }
    Vector2f GetMouseScrollDelta() const { return Vector2f(m_MouseDelta[2], m_MouseDelta[3]); }
    const basic_string& GetInputString() const { return m_InputString; }
    void AppendInputCharacter(char character) { m_InputString += character; }
    const basic_string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const char* text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }
    bool GetEngineStopRequested() const { return m_EngineStopRequested; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    int32_t GetExitCode() const { return m_ExitCode; }
    // The player's quit path clears a request a script declined.
    void CancelQuit();
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool value) { m_SimulateMouseWithTouches = value; }
    bool GetSupportsTouch() const { return true; }

    // Version 2: "m_Axes"; data of version 1 gains the "Submit" and "Cancel" axes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    dynamic_array<InputAxis> m_Axes;
    dynamic_bitset m_KeyHeld;
    dynamic_bitset m_KeyDownThisFrame;
    dynamic_bitset m_KeyUpThisFrame;
    float m_MouseDelta[4];
    Vector2f m_MousePosition;
    float m_JoystickAxes[kJoystickRows][kJoystickAxes];
    basic_string m_InputString;
    basic_string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput;
    int32_t m_IMECompositionMode;
    bool m_EngineStopRequested;
    bool m_QuitRequested;
    int32_t m_ExitCode;
    bool m_SimulateMouseWithTouches;

    // Touch-driven mouse: the previous frame's simulated buttons 0 and 1, position and count
    // of active touches.
    bool m_SimulatedButtonWasDown[2];
    Vector2f m_SimulatedPreviousPosition;
    uint32_t m_SimulatedPreviousActiveCount;
};

// The manager in table slot 1; callers assume it exists.
InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    if (transfer.IsReading())
        nameHash = InputAxisNameHash(m_Name.data(), m_Name.size());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    int32_t* const keys[] = {&negativeButton, &positiveButton, &altNegativeButton, &altPositiveButton};
    const char* const keyFields[] = {"negativeButton", "positiveButton", "altNegativeButton", "altPositiveButton"};
    for (int i = 0; i < 4; ++i)
    {
        basic_string keyName(KeyNameFromCode(*keys[i]));
        transfer.Transfer(keyName, keyFields[i]);
        if (transfer.IsReading())
            *keys[i] = KeyCodeFromName(keyName.data(), keyName.size());
    }
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        AddSubmitAndCancelAxes();
}
