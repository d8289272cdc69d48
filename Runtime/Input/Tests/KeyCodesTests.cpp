#include <gtest/gtest.h>
#include <string>
#include "Runtime/Input/JoystickNames.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

TEST(KeyCodes, NamesAndCodes)
{
    struct Case { const char* name; int32_t code; };
    const Case cases[] = {
        {"backspace", 8}, {"return", 13}, {"space", 32}, {"!", 33}, {"0", 48}, {"@", 64}, {"[", 91}, {"a", 97}, {"~", 126},
        {"delete", 127}, {"world 0", 160}, {"world 95", 255}, {"[0]", 256}, {"[.]", 266}, {"enter", 271}, {"equals", 272},
        {"up", 273}, {"page down", 281}, {"f1", 282}, {"f15", 296}, {"numlock", 300}, {"left ctrl", 306}, {"undo", 322},
        {"mouse 0", 323}, {"mouse 6", 329}, {"joystick button 0", 330}, {"joystick button 19", 349},
        {"joystick 1 button 0", 350}, {"joystick 16 button 19", 669},
    };
    // Both lookup paths: the table scan and the name map that the input manager's class builds.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 0)
            CleanupKeyNameMap();
        else
            InitializeKeyNameMap();
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.code, KeyCodeFromName(c.name)) << c.name;
            EXPECT_STREQ(c.name, KeyNameFromCode(c.code)) << c.code;
        }
        const char* const unknown[] = {"", "Left Ctrl", "A", "SPACE", "joystick 17 button 0", "mouse 7"};
        for (const char* name : unknown)
            EXPECT_EQ(0, KeyCodeFromName(name)) << name;
    }
    const int32_t unnamed[] = {0, 65, 90, 128, 297, 670, -1, 100000};
    for (int32_t code : unnamed)
        EXPECT_STREQ("", KeyNameFromCode(code)) << code;
}

TEST(KeyCodes, JoystickButtonKeyCode)
{
    struct Case { int32_t joystick, button, code; };
    const Case cases[] = {{0, 0, 330}, {1, 0, 350}, {16, 19, 669}, {2, 5, 375}, {17, 0, 0}, {0, 20, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, JoystickButtonKeyCode(c.joystick, c.button)) << c.joystick << " " << c.button;
}

namespace
{
int s_SourceCalls = 0;
void TwoControllers(dynamic_array<basic_string>& names)
{
    ++s_SourceCalls;
    names.push_back(basic_string("[extended,wired] joystick 1 by A"));
    names.push_back(basic_string("[basic,wireless] joystick 2 by B"));
}
}

TEST(JoystickNames, RowsFollowThePlatformControllers)
{
    ScriptedClock clock;
    ScriptedClock::Set(10.0);
    s_SourceCalls = 0;
    JoystickNameRegistry registry;
    registry.SetControllerNameSource(&TwoControllers);

    EXPECT_EQ(-1, registry.GetJoystickIndexForName(nullptr, true));
    EXPECT_EQ(-1, registry.GetJoystickIndexForName("remote", false));
    EXPECT_EQ(0, s_SourceCalls); // no refresh for an unknown name without add
    EXPECT_EQ(2, registry.GetJoystickIndexForName("remote", true));
    EXPECT_EQ(3, registry.GetJoystickIndexForName("wheel", true));
    EXPECT_EQ(2, registry.GetJoystickIndexForName("remote", false));
    EXPECT_EQ(1, s_SourceCalls); // at most one refresh per second

    ScriptedClock::Advance(1.5);
    EXPECT_EQ(3, registry.GetJoystickIndexForName("wheel", false));
    EXPECT_EQ(2, s_SourceCalls);

    EXPECT_TRUE(registry.IsConnected(0));
    registry.SetJoystickConnected("remote", false);
    EXPECT_FALSE(registry.IsConnected(0));
    EXPECT_TRUE(registry.IsConnected(1));
}
