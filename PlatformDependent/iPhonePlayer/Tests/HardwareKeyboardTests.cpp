#include "Kits/Sim/SimClock.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

using touchtest::NewInputField;
using touchtest::NewInputSettings;
using touchtest::TakeRegistryEvents;
using touchtest::TouchInputTest;

namespace
{
class HardwareKeyboard : public TouchInputTest
{
protected:
    void SetUp() override
    {
        TouchInputTest::SetUp();
        input = ProduceObject<InputManager>();
        input->Reset();
        SetManagerPtrInContext(kInputManager, input);
        ResetHardwareKeyboard();
        TakeInputEvents();
    }
    void TearDown() override
    {
        ResetHardwareKeyboard();
        SetManagerPtrInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        TouchInputTest::TearDown();
    }
    static int32_t KeyOf(const char* input, UIKeyModifierFlags flags)
    {
        kits::Ref<UIKeyCommand> command = UIKeyCommand::keyCommandWithInput(input, flags, "handleCommand:");
        return HardwareKeyForCommand(command.get());
    }
    static void Press(const char* input, UIKeyModifierFlags flags = 0)
    {
        kits::Ref<UIKeyCommand> command = UIKeyCommand::keyCommandWithInput(input, flags, "handleCommand:");
        HandleHardwareKeyCommand(command.get());
    }

    NewInputSettings settings{false, false};
    InputManager* input = nullptr;
};
}

TEST_F(HardwareKeyboard, CommandsMapToEngineKeys)
{
    const struct
    {
        const char* input;
        UIKeyModifierFlags flags;
        const char* key;
    } cases[] = {
        {"a", 0, "a"},
        {"Q", UIKeyModifierShift, "left shift"},
        {"5", UIKeyModifierNumericPad, "[5]"},
        {"5", 0, "5"},
        {"\r", UIKeyModifierNumericPad, "enter"},
        {"=", UIKeyModifierNumericPad, "equals"},
        {".", UIKeyModifierNumericPad, "[.]"},
        {"", UIKeyModifierCommand, "left cmd"},
        {"", UIKeyModifierAlphaShift, "caps lock"},
        {"x", UIKeyModifierShift | UIKeyModifierControl, "left ctrl"},
        {UIKeyInputUpArrow, 0, "up"},
        {UIKeyInputEscape, 0, "escape"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(KeyCodeFromName(c.key), KeyOf(c.input, c.flags));
    }
    EXPECT_EQ(0, KeyOf("\xC3\xA9", 0)); // a first byte outside 1 to 127
}

TEST_F(HardwareKeyboard, CommandListHas126EntriesInOrder)
{
    const auto& commands = HardwareKeyCommands();
    ASSERT_EQ(126u, commands.size());
    EXPECT_EQ("1", commands[0]->input());
    EXPECT_EQ("\\", commands[72]->input());
    EXPECT_EQ("\b", commands[71]->input());
    EXPECT_EQ("1", commands[73]->input());
    EXPECT_EQ(UIKeyModifierNumericPad, commands[73]->modifierFlags());
    EXPECT_EQ("Q", commands[90]->input());
    EXPECT_EQ(UIKeyModifierShift, commands[90]->modifierFlags());
    EXPECT_EQ(UIKeyInputUpArrow, commands[116]->input());
    EXPECT_EQ("", commands[121]->input());
    EXPECT_EQ(UIKeyModifierAlphaShift, commands[121]->modifierFlags());
    EXPECT_EQ(UIKeyModifierCommand, commands[125]->modifierFlags());
    for (const auto& command : commands)
        EXPECT_EQ("handleCommand:", command->action());
}

TEST_F(HardwareKeyboard, ATapPressesOnceAndReleasesAfterHalfASecond)
{
    const int32_t a = KeyCodeFromName("a");
    Press("a");
    kits::sim::AdvanceTime(0.3);
    Press("a"); // key repeat refreshes the time
    ProcessHardwareKeyboard();
    kits::sim::AdvanceTime(0.4);
    ProcessHardwareKeyboard();
    EXPECT_TRUE(input->GetKey(a));
    kits::sim::AdvanceTime(0.2);
    ProcessHardwareKeyboard();
    const std::vector<InputEvent> events = TakeInputEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kKeyDown, events[0].type);
    EXPECT_EQ(a, events[0].keyCode);
    EXPECT_EQ('a', events[0].character);
    EXPECT_EQ(InputEvent::kKeyUp, events[1].type);
    EXPECT_STREQ("a", input->GetInputString().c_str());
}

TEST_F(HardwareKeyboard, LegacyKeyEventsCarryTheCharacterOrTheCode)
{
    SetKeyStateWithEvent(KeyCodeFromName("space"), true);
    SetKeyStateWithEvent(KeyCodeFromName("left shift"), true);
    SetKeyStateWithEvent(KeyCodeFromName("5"), false);
    const std::vector<InputEvent> events = TakeInputEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(32, events[0].character); // "space" is not one character: the code
    EXPECT_EQ(0, events[1].character);  // past 127
    EXPECT_EQ(InputEvent::kKeyUp, events[2].type);
    EXPECT_EQ('5', events[2].character);
    EXPECT_STREQ(" ", input->GetInputString().c_str());
}

TEST(HardwareKeyboardBits, KeysBitTable)
{
    const struct
    {
        const char* key;
        int32_t bit;
    } cases[] = {{"a", 15}, {"z", 40}, {"0", 50}, {"1", 41}, {"escape", 60}, {"[9]", 93}, {"period", 0}, {"right shift", 0}, {"left cmd", 57}, {"caps lock", 72}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.bit, NewInputKeyBit(KeyCodeFromName(c.key)));
    }
    EXPECT_EQ(0, NewInputKeyBit(311));
    EXPECT_EQ(0, NewInputKeyBit(-1));
}

TEST_F(HardwareKeyboard, NewInputKeyboardGetsKeysAndText)
{
    NewInputSettings backend{true, false};
    InitNewInputSystem();
    NewInputContext* context = GetNewInputContext();
    ASSERT_NE(nullptr, context);
    ASSERT_NE(0, context->keyboardDeviceId);
    TakeRegistryEvents();
    Press("a");
    Press("", UIKeyModifierCommand);
    auto events = TakeRegistryEvents();
    // TEXT for "a", KEYS press of a, KEYS press of left cmd; the bare modifier sends no TEXT.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kInputEventText, NewInputField<uint32_t>(events[0], 0));
    EXPECT_EQ(uint32_t('a'), NewInputField<uint32_t>(events[0], 20));
    EXPECT_EQ(kInputFormatKeyboard, NewInputField<uint32_t>(events[1], 20));
    ASSERT_EQ(40u, events[1].size());
    EXPECT_EQ(1u << (15 % 8), events[1][24 + 15 / 8]);
    EXPECT_EQ(1u << (57 % 8), events[2][24 + 57 / 8]);
    SetNewInputKeyState(context, 400, true);
    EXPECT_TRUE(TakeRegistryEvents().empty());
    ShutdownNewInputSystem();
}

TEST_F(HardwareKeyboard, ShellKeyAndAxisEntriesForward)
{
    const int32_t b = KeyCodeFromName("b");
    KestuSetKeyState(b, true);
    EXPECT_TRUE(input->GetKey(b));
    KestuSetKeyState(b, false);
    const std::vector<InputEvent> keyEvents = TakeInputEvents();
    ASSERT_EQ(2u, keyEvents.size());
    EXPECT_EQ(InputEvent::kKeyDown, keyEvents[0].type);
    EXPECT_EQ(InputEvent::kKeyUp, keyEvents[1].type);
    KestuSetJoystickAxis(1, 3, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, input->GetJoystickAxisValue(1, 3));

    NewInputSettings backend{true, false};
    InitNewInputSystem();
    ASSERT_NE(nullptr, GetNewInputContext());
    TakeRegistryEvents();
    TakeInputEvents();
    KestuSetHardwareKeyState(b, true);
    EXPECT_EQ(1u, TakeRegistryEvents().size()) << "the new input's keyboard";
    EXPECT_TRUE(input->GetKey(b)) << "then the legacy key";
    kits::Ref<UIKeyCommand> command = UIKeyCommand::keyCommandWithInput("z", 0, "handleCommand:");
    KestuSendKeyCommandText(command.get());
    auto text = TakeRegistryEvents();
    ASSERT_EQ(1u, text.size());
    EXPECT_EQ(kInputEventText, NewInputField<uint32_t>(text[0], 0));
    EXPECT_EQ(uint32_t('z'), NewInputField<uint32_t>(text[0], 20));
    KestuSetHardwareKeyState(b, false);
    ShutdownNewInputSystem();
}
