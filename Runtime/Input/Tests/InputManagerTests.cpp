#include <cfloat>
#include <map>
#include <string>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Input/TouchTable.h"

namespace
{
class InputManagerTest : public InputManagersTest
{
protected:
    InputAxis& Axis(const char* name, int32_t type)
    {
        for (InputAxis& axis : input->GetAxes())
            if (axis.m_Name == name && axis.type == type)
                return axis;
        ADD_FAILURE() << name;
        return input->GetAxes()[0];
    }
    void Key(const char* name, bool down) { input->SetKeyState(KeyCodeFromName(name), down); }
    // One input frame of dt seconds.
    void UpdateAxes(float dt)
    {
        for (InputAxis& axis : input->GetAxes())
            axis.Update(*input, dt);
    }
};
using InputAxisTest = InputManagerTest;
}

KESTU_TEST_F(InputAxis, KeyAxisRampsHoldsAndFallsBackWithGravity, InputAxisTest)
{
    SkipResetFrames();
    Key("right", true);
    Frame(0.1); // delta time 0.1 through the time manager
    input->Update();
    InputAxis& horizontal = Axis("Horizontal", InputAxis::kKeyOrButton);
    EXPECT_NEAR(0.3f, horizontal.value, 1e-6f);
    EXPECT_EQ(1.0f, horizontal.rawValue);
    input->InputEndFrame();

    Key("left", true); // both: unchanged
    UpdateAxes(0.1f);
    EXPECT_NEAR(0.3f, horizontal.value, 1e-6f);
    EXPECT_EQ(0.0f, horizontal.rawValue);
    input->InputEndFrame();

    Key("right", false);
    Key("left", false);
    UpdateAxes(0.05f); // gravity 3 per second
    EXPECT_NEAR(0.15f, horizontal.value, 1e-6f);
    UpdateAxes(0.1f);  // does not cross 0
    EXPECT_EQ(0.0f, horizontal.value);
    UpdateAxes(0.1f);
    EXPECT_EQ(0.0f, horizontal.value);
}

KESTU_TEST_F(InputAxis, SnapJumpsToZeroBeforeMovingTheOtherWay, InputAxisTest)
{
    InputAxis& horizontal = Axis("Horizontal", InputAxis::kKeyOrButton);
    horizontal.value = -0.5f;
    Key("d", true); // the alternative positive key
    UpdateAxes(0.1f);
    EXPECT_EQ(0.0f, horizontal.value);
    UpdateAxes(0.1f);
    EXPECT_NEAR(0.3f, horizontal.value, 1e-6f);
    UpdateAxes(1.0f);
    EXPECT_EQ(1.0f, horizontal.value); // clamped
}

KESTU_TEST_F(InputAxis, JoystickDeadZoneAndMouseAxes, InputAxisTest)
{
    struct Case { float stick; float expected; };
    const Case cases[] = {{0.1f, 0.0f}, {-0.18f, 0.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f}, {1.5f, 1.0f}, {-2.0f, -1.0f}};
    for (const Case& c : cases)
    {
        input->SetJoystickAxis(3, 0, c.stick); // row 0 aggregates every joystick
        input->SetJoystickAxis(3, 1, c.stick);
        input->Update();
        EXPECT_NEAR(c.expected, Axis("Horizontal", InputAxis::kJoystickAxis).value, 1e-6f) << c.stick;
        EXPECT_NEAR(-c.expected, Axis("Vertical", InputAxis::kJoystickAxis).value, 1e-6f) << c.stick; // inverted
        EXPECT_EQ(-c.stick, Axis("Vertical", InputAxis::kJoystickAxis).rawValue);
    }

    input->SetMouseDelta(0, 3.0f);
    input->SetMouseDelta(1, 4.0f);
    input->SetMouseDelta(3, 2.0f);
    UpdateAxes(0.02f);
    EXPECT_NEAR(0.3f, Axis("Mouse X", InputAxis::kMouseMovement).value, 1e-6f);
    EXPECT_NEAR(0.4f, Axis("Mouse Y", InputAxis::kMouseMovement).value, 1e-6f);
    EXPECT_NEAR(0.2f, Axis("Mouse ScrollWheel", InputAxis::kMouseMovement).value, 1e-6f);
    EXPECT_EQ(2.0f, Axis("Mouse ScrollWheel", InputAxis::kMouseMovement).rawValue);
}

KESTU_TEST_F(InputManager, GetAxisRawTakesTheLargestMagnitude, InputManagerTest)
{
    input->SetJoystickAxis(1, 0, -0.4f);
    input->Update();
    const float joystick = Axis("Horizontal", InputAxis::kJoystickAxis).value;
    EXPECT_LT(joystick, -0.2f);
    EXPECT_EQ(joystick, input->GetAxisRaw("Horizontal")); // the key axis's raw 0 is smaller
    Key("right", true);
    UpdateAxes(0.01f);
    EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));
    EXPECT_EQ(0.0f, input->GetAxisRaw("horizontal"));
    EXPECT_EQ(0.0f, input->GetAxisRaw("No Such Axis"));
    input->ResetInputAxes();
    EXPECT_EQ(0.0f, input->GetAxisRaw("Horizontal"));
    EXPECT_EQ(0.0f, input->GetJoystickAxisValue(1, 0));
}

KESTU_TEST_F(InputManager, KeyPressedAndReleasedWithinOneFrame, InputManagerTest)
{
    const int32_t space = KeyCodeFromName("space");
    input->SetKeyState(space, true);
    input->SetKeyState(space, false);
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_TRUE(input->GetKeyDown(space));
    EXPECT_TRUE(input->GetKeyUp(space));
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButtonDown("Submit"));
    EXPECT_FALSE(input->GetButtonDown("Fire1"));

    input->InputEndFrame();
    EXPECT_FALSE(input->GetKey(space));
    EXPECT_FALSE(input->GetKeyDown(space));
    EXPECT_FALSE(input->GetKeyUp(space));
    EXPECT_FALSE(input->GetButtonDown("Jump"));

    // Held across frames: pressed only in the first.
    input->SetKeyState(space, true);
    input->InputEndFrame();
    input->SetKeyState(space, true);
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_FALSE(input->GetKeyDown(space));
}

KESTU_TEST_F(InputManager, OutOfRangeKeysAndJoystickSlotsAreIgnored, InputManagerTest)
{
    const int32_t refused[] = {670, 5000, -1};
    for (int32_t key : refused)
    {
        input->SetKeyState(key, true);
        EXPECT_FALSE(input->GetKey(key));
    }
    input->SetKeyState(0, true); // "no key" never holds an axis's empty key slots
    EXPECT_FALSE(input->GetKey(0));
    UpdateAxes(0.1f);
    EXPECT_EQ(0.0f, input->GetAxisRaw("Jump"));
    input->SetKeyState(669, true);
    EXPECT_TRUE(input->GetKeyDown(669));

    input->SetJoystickAxis(17, 0, 1.0f);
    input->SetJoystickAxis(0, 28, 1.0f);
    input->SetJoystickAxis(-1, 0, 1.0f);
    EXPECT_EQ(0.0f, input->GetJoystickAxisValue(17, 0));
    EXPECT_EQ(0.0f, input->GetJoystickAxisValue(0, 28));
    // Row 0: the largest deflection of any joystick, the lowest row on ties.
    input->SetJoystickAxis(2, 5, 0.5f);
    input->SetJoystickAxis(3, 5, -0.7f);
    input->SetJoystickAxis(4, 6, 0.25f);
    input->SetJoystickAxis(5, 6, -0.25f);
    input->Update();
    EXPECT_EQ(-0.7f, input->GetJoystickAxisValue(0, 5));
    EXPECT_EQ(0.25f, input->GetJoystickAxisValue(0, 6));
}

KESTU_TEST_F(InputManager, QuitRequestStaysUntilCancelled, InputManagerTest)
{
    input->QuitApplication(3);
    EXPECT_TRUE(input->GetQuitRequested());
    EXPECT_TRUE(input->GetEngineStopRequested());
    EXPECT_EQ(3, input->GetExitCode());
    input->CancelQuit();
    EXPECT_FALSE(input->GetQuitRequested());
    EXPECT_EQ(0, input->GetExitCode());
}

namespace
{
// Plays stored axes into InputManager::Transfer: the strings and numbers of each axis in field
// order, and the stored version.
struct AxisReader
{
    int storedVersion;
    std::vector<std::map<std::string, std::string>> axes;
    size_t current = 0;
    std::vector<std::string> fields;

    static constexpr bool IsReading() { return true; }
    void SetVersion(int) {}
    bool IsVersionSmallerOrEqual(int version) const { return storedVersion <= version; }
    void Align() { fields.push_back("[align]"); }
    void Transfer(dynamic_array<InputAxis>& array, const char* name)
    {
        fields.push_back(name);
        array.clear();
        for (current = 0; current < axes.size(); ++current)
        {
            InputAxis axis;
            axis.Transfer(*this);
            array.push_back(static_cast<InputAxis&&>(axis));
        }
    }
    const std::string& Value(const char* name) { return axes[current][name]; }
    void Transfer(basic_string& value, const char* name) { fields.push_back(name); value = Value(name).c_str(); }
    void Transfer(float& value, const char* name) { fields.push_back(name); value = std::stof("0" + Value(name)); }
    void Transfer(int32_t& value, const char* name) { fields.push_back(name); value = std::stoi("0" + Value(name)); }
    void Transfer(bool& value, const char* name) { fields.push_back(name); value = Value(name) == "1"; }
};
}

KESTU_TEST_F(InputManager, LoadingVersionOneAxesAddsSubmitAndCancel, InputManagerTest)
{
    AxisReader reader{1, {{{"m_Name", "Throttle"}, {"positiveButton", "joystick 2 button 3"}, {"negativeButton", "no such key"},
                             {"altPositiveButton", "Space"}, {"sensitivity", "2.5"}, {"type", "0"}, {"joyNum", "2"}}}};
    input->Transfer(reader);
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    ASSERT_EQ(4u, axes.size());
    EXPECT_TRUE(axes[0].m_Name == "Throttle");
    EXPECT_EQ(InputAxisNameHash("Throttle", 8), axes[0].nameHash);
    EXPECT_EQ(JoystickButtonKeyCode(2, 3), axes[0].positiveButton);
    EXPECT_EQ(0, axes[0].negativeButton);    // not a key name
    EXPECT_EQ(0, axes[0].altPositiveButton); // names are case-sensitive
    EXPECT_EQ(2.5f, axes[0].sensitivity);
    EXPECT_EQ(2, axes[0].joyNum);
    EXPECT_TRUE(axes[1].m_Name == "Submit");
    EXPECT_EQ(KeyCodeFromName("return"), axes[1].positiveButton);
    EXPECT_TRUE(axes[2].m_Name == "Submit");
    EXPECT_EQ(KeyCodeFromName("space"), axes[2].altPositiveButton);
    EXPECT_TRUE(axes[3].m_Name == "Cancel");
    const std::vector<std::string> axisFields = {"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton",
        "positiveButton", "altNegativeButton", "altPositiveButton", "gravity", "dead", "sensitivity", "snap", "invert",
        "[align]", "type", "axis", "joyNum"};
    std::vector<std::string> expected = {"m_Axes"};
    expected.insert(expected.end(), axisFields.begin(), axisFields.end());
    expected.push_back("[align]");
    EXPECT_EQ(expected, reader.fields);

    AxisReader current{2, {{{"m_Name", "Only"}}}};
    input->Transfer(current);
    EXPECT_EQ(1u, input->GetAxes().size());
}

KESTU_TEST_F(InputManager, DefaultAxesMatchTheTable, InputManagerTest)
{
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    ASSERT_EQ(18u, axes.size());
    const char* const names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
        "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < 18; ++i)
        EXPECT_TRUE(axes[i].m_Name == names[i]) << i;
    EXPECT_EQ(KeyCodeFromName("a"), axes[0].altNegativeButton);
    EXPECT_EQ(KeyCodeFromName("mouse 2"), axes[4].altPositiveButton);
    EXPECT_EQ(2, axes[8].axis);
    EXPECT_EQ(0.19f, axes[10].dead);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(KeyCodeFromName("joystick button 1"), axes[17].altPositiveButton);
    EXPECT_EQ(1000.0f, axes[17].gravity);
}

namespace
{
class MouseSimulationTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        GetIPhoneScreenState().screenHeight = 1000;
    }
    static TouchRecord Touch(float x, float y, int32_t phase, int32_t type = TouchRecord::kDirect, int32_t taps = 1)
    {
        TouchRecord touch = {};
        touch.positionX = x;
        touch.positionY = y;
        touch.phase = phase;
        touch.type = type;
        touch.tapCount = taps;
        return touch;
    }
    // One frame of the shell: publish the touches, simulate the mouse, end the input frame.
    void TouchFrame(std::vector<TouchRecord> touches)
    {
        input->InputEndFrame();
        PublishFrameTouches(touches.data(), uint32_t(touches.size()));
        input->SimulateMouseWithTouches(0);
    }
    std::vector<InputEvent> TakeEvents()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetGUIEventManager().Dequeue(event))
            events.push_back(event);
        return events;
    }
    const int32_t mouse0 = kMouseButtonKeyCode0;
};
}

KESTU_TEST_F(MouseSimulation, OneFingerHoldsMouseZeroAndLiftingReleasesItOnce, MouseSimulationTest)
{
    TouchFrame({Touch(10, 20, TouchRecord::kBegan, TouchRecord::kDirect, 2)});
    EXPECT_TRUE(input->GetKeyDown(mouse0));
    EXPECT_FALSE(input->GetKey(mouse0 + 1));
    std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(2u, events.size()); // the move from (0, 0), then the press
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    EXPECT_EQ(InputEvent::kMouseDown, events[1].type);
    EXPECT_EQ(Vector2f(10, 980), events[1].mousePosition); // y from the top of a 1000-pixel screen
    EXPECT_EQ(2, events[1].clickCount);
    EXPECT_EQ(1.0f, events[1].pressure);

    TouchFrame({Touch(15, 20, TouchRecord::kMoved)});
    events = TakeEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(InputEvent::kMouseDrag, events[0].type);
    EXPECT_EQ(Vector2f(5, 0), events[0].delta);

    TouchFrame({Touch(15, 20, TouchRecord::kEnded)});
    EXPECT_TRUE(input->GetKeyUp(mouse0));
    EXPECT_FALSE(input->GetKey(mouse0));
    events = TakeEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseUp, events[0].type);
    EXPECT_EQ(Vector2f(15, 980), events[0].mousePosition);
    EXPECT_EQ(InputEvent::kMouseUp, events[1].type);
    EXPECT_EQ(Vector2f(FLT_MAX, FLT_MAX), events[1].mousePosition);
    EXPECT_EQ(0, events[1].clickCount); // a fresh event

    // Later frames without touches leave the mouse keys alone.
    input->SetKeyState(mouse0, true);
    TouchFrame({});
    EXPECT_TRUE(input->GetKey(mouse0));
    EXPECT_TRUE(TakeEvents().empty());
}

KESTU_TEST_F(MouseSimulation, TouchesAverageIntoTheMousePosition, MouseSimulationTest)
{
    TouchFrame({Touch(100, 100, TouchRecord::kBegan), Touch(200, 300, TouchRecord::kBegan)});
    EXPECT_EQ(Vector2f(150, 200), input->GetMousePosition());
    EXPECT_TRUE(input->GetKey(mouse0));
    EXPECT_TRUE(input->GetKey(mouse0 + 1));
    EXPECT_FALSE(input->GetKey(mouse0 + 2));

    // An indirect touch adds nothing but still counts in the divisor; a cancelled one moves the
    // mouse out of reach.
    TouchFrame({Touch(100, 100, TouchRecord::kStationary), Touch(500, 500, TouchRecord::kStationary, TouchRecord::kIndirect)});
    EXPECT_EQ(Vector2f(50, 50), input->GetMousePosition());
    TouchFrame({Touch(100, 100, TouchRecord::kCanceled)});
    EXPECT_EQ(Vector2f(FLT_MAX, FLT_MAX), input->GetMousePosition());

    input->SetSimulateMouseWithTouches(false);
    input->ResetInputAxes();
    TouchFrame({Touch(1, 1, TouchRecord::kBegan)});
    EXPECT_FALSE(input->GetKey(mouse0)); // position still follows, keys do not
    EXPECT_EQ(Vector2f(1, 1), input->GetMousePosition());
}
