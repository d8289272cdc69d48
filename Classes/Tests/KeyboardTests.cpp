#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Classes/UI/Keyboard.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIKeyboard.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
class KeyboardRecordingAssertions : public NSAssertionHandler
{
public:
    KeyboardRecordingAssertions() { NSAssertionHandler::setCurrentHandler(this); }
    ~KeyboardRecordingAssertions() override { NSAssertionHandler::setCurrentHandler(nullptr); }
    void handleFailure(const char*, const void*, const char* file, int line, const std::string& description) override
    {
        failures.push_back(std::string(file) + ":" + std::to_string(line) + " " + description);
    }
    std::vector<std::string> failures;
};

// A window filling the main screen with the main view inside, as the application controller has.
class KeyboardTest : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
        const CGRect bounds = UIScreen::mainScreen()->bounds();
        m_Window = kits::New<UIWindow>(bounds);
        m_Window->setScreen(UIScreen::mainScreen());
        m_MainView = kits::New<UIView>(bounds);
        m_Window->addSubview(m_MainView.get());
        AppControllerSetMainView(m_MainView.get());
    }
    void TearDown() override
    {
        KeyboardDelegate::Release();
        AppControllerSetMainView(nullptr);
        m_MainView = nullptr;
        m_Window = nullptr;
    }

    // KeyboardOpen with the engine's codes; the show follows on the next frame.
    static void Open(const char* text, int limit, int type = 0, bool multiline = false)
    {
        KeyboardOpen(type, 1, multiline ? 1 : 0, 0, 0, text, "hint", limit);
    }
    static void OpenAndShow(const char* text, int limit, int type = 0, bool multiline = false)
    {
        Open(text, limit, type, multiline);
        KeyboardShow();
    }
    static std::string Text() { return KeyboardGetText()->utf8(); }
    static KeyboardDelegate* Keyboard() { return KeyboardDelegate::ExistingInstance(); }
    static UIBarButtonItem* ToolbarItem(NSUInteger index)
    {
        return kits::Cast<UIBarButtonItem>(Keyboard()->fieldToolbarItems()->objectAtIndex(index));
    }

    kits::Ref<UIWindow> m_Window;
    kits::Ref<UIView> m_MainView;
};
class KeyboardEditFilter : public KeyboardTest
{
};
class KeyboardStatus : public KeyboardTest
{
};
class KeyboardTypes : public KeyboardTest
{
};
}

// ---- The edit filter ----

TEST_F(KeyboardEditFilter, LimitAndRangeRules)
{
    struct Case
    {
        const char* text;
        int limit;
        NSRange range;
        const char* replacement;
        bool allowed;
        const char* textAfter;
    };
    const Case cases[] = {
        // The rewrite keeps len + limit - |c| units of the replacement and refuses the system edit.
        {"abcd", 5, {4, 0}, "xyz", false, "abcdx"},
        {"abcd", 5, {4, 0}, "x", true, "abcd"},
        {"abcd", 5, {1, 2}, "wxyz", false, "awxyd"},
        // Full text: nothing more fits, the text stays.
        {"abcde", 5, {5, 0}, "z", false, "abcde"},
        // Shrinking edits of an over-long text always pass.
        {"abcdefgh", 5, {7, 1}, "", true, "abcdefgh"},
        {"abcdefgh", 5, {0, 2}, "z", true, "abcdefgh"},
        // No limit: 0, and negative limits through the unsigned comparison.
        {"abcd", 0, {4, 0}, "xyz", true, "abcd"},
        {"abcd", -1, {4, 0}, "xyz", true, "abcd"},
        // A range past the end is refused before the limit rule.
        {"abcd", 5, {3, 2}, "x", false, "abcd"},
        {"abcd", 0, {5, 0}, "x", false, "abcd"},
        // Emoji are refused, and the limit rule still rewrites the text.
        {"ab", 5, {2, 0}, "\xF0\x9F\x98\x80", false, "ab"},
        {"abcd", 5, {4, 0}, "x\xF0\x9F\x98\x80", false, "abcdx"},
    };
    for (const Case& c : cases)
    {
        for (const bool multiline : {false, true})
        {
            OpenAndShow(c.text, c.limit, 0, multiline);
            UITextInputView* input = Keyboard()->inputView();
            kits::Ref<NSString> replacement = NSString::string(c.replacement);
            const bool allowed = multiline ? Keyboard()->textViewShouldChangeTextInRange(Keyboard()->textView(), c.range, replacement.get())
                                           : Keyboard()->textFieldShouldChangeCharactersInRange(Keyboard()->textField(), c.range, replacement.get());
            EXPECT_EQ(c.allowed, allowed) << c.text << " + " << c.replacement << " multiline " << multiline;
            EXPECT_EQ(c.textAfter, input->text()->utf8()) << c.text << " + " << c.replacement << " multiline " << multiline;
        }
    }
}

TEST_F(KeyboardEditFilter, AppliesToTypingOnTheSystemKeyboard)
{
    OpenAndShow("abcd", 5);
    ASSERT_TRUE(kits::uikit::IsKeyboardVisible());
    EXPECT_TRUE(kits::uikit::KeyboardTypeText("xyz"));
    EXPECT_EQ("abcdx", Text());
    EXPECT_TRUE(kits::uikit::KeyboardDeleteBackward());
    EXPECT_TRUE(kits::uikit::KeyboardDeleteBackward());
    EXPECT_EQ("abc", Text());
    EXPECT_TRUE(kits::uikit::KeyboardTypeText("\xE2\x98\x80"));
    EXPECT_EQ("abc", Text()) << "U+2600 is refused";
    EXPECT_TRUE(kits::uikit::KeyboardTypeText("\xC3\xA9"));
    EXPECT_EQ("abc\xC3\xA9", Text());
}

TEST_F(KeyboardEditFilter, EmojiOfTheBasicPlaneAreRefusedAndTheirNeighboursPass)
{
    // The list as written down for the keyboard, expanded independently of the filter's table.
    const char* const kList =
        "00A9 00AE 203C 2049 2122 2139 2194-2199 21A9-21AA 231A-231B 2328 23CF 23E9-23F3 23F8-23FA 25AA-25AB 25B6 "
        "25C0 25FB-25FE 2600-2604 260E 2611 2614-2615 2618 261D 2620 2622-2623 2626 262A 262E-262F 2638-263A "
        "2648-2653 2660 2663 2665-2666 2668 267B 267F 2692-2694 2696-2697 2699 269B-269C 26A0-26A1 26AA-26AB "
        "26B0-26B1 26BD-26BE 26C4-26C5 26C8 26CE-26CF 26D1 26D3-26D4 26E9-26EA 26F0-26F5 26F7-26FA 26FD 2702 "
        "2705 2708-270D 270F 2712 2714 2716 271D 2721 2728 2733-2734 2744 2747 274C 274E 2753-2755 2757 "
        "2763-2764 2795-2797 27A1 27B0 27BF 2934-2935 2B05-2B07 2B1B-2B1C 2B50 2B55 3030 303D 3297 3299";
    std::vector<char16_t> emoji;
    for (const char* p = kList; *p != 0;)
    {
        char* end;
        const unsigned long first = strtoul(p, &end, 16);
        unsigned long last = first;
        if (*end == '-')
            last = strtoul(end + 1, &end, 16);
        for (unsigned long c = first; c <= last; ++c)
            emoji.push_back(char16_t(c));
        p = *end == ' ' ? end + 1 : end;
    }
    ASSERT_EQ(163u, emoji.size());
    for (const char16_t c : emoji)
    {
        const char16_t text[] = {u'a', c, u'b'};
        EXPECT_TRUE(KeyboardTextContainsEmoji(text, 3)) << std::hex << int(c);
    }
    const char16_t neighbours[] = {0x00A8, 0x00AA, 0x203D, 0x2193, 0x219A, 0x25FF, 0x2605, 0x2B4F, 0x3298, u'a', 0x00E9};
    for (const char16_t c : neighbours)
        EXPECT_FALSE(KeyboardTextContainsEmoji(&c, 1)) << std::hex << int(c);
}

TEST_F(KeyboardEditFilter, EmojiOutsideTheBasicPlaneAndKeycaps)
{
    struct Case
    {
        std::u16string text;
        bool emoji;
    };
    const Case cases[] = {
        {u"\U0001F600", true},
        {u"x\U0001D000", true},
        {u"\U0001F9FF", true},
        {u"\U0001CFFF", false},
        {u"\U0001FA00", false},
        // A keycap: U+20E3 as the sequence's second unit.
        {u"1\u20E3", true},
        {u"a\u0301", false},
        // Only the start of a sequence counts: the heart after a joiner belongs to the "a".
        {u"a\u200D\u2764", false},
        {u"", false},
        // An unpaired surrogate stands alone and is no emoji.
        {std::u16string(1, char16_t(0xD83D)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.emoji, KeyboardTextContainsEmoji(c.text.data(), c.text.size())) << NSString::stringWithCharacters(c.text.data(), c.text.size())->utf8();
}

// ---- Status, text and selection ----

TEST_F(KeyboardStatus, FollowsDoneCancelAndLostFocus)
{
    enum Step
    {
        kDone,
        kReturn,
        kCancel,
        kLostFocus,
    };
    struct Case
    {
        std::vector<Step> steps;
        int status;
    };
    const Case cases[] = {
        {{}, 0},
        {{kDone}, 1},
        {{kReturn}, 1},
        {{kCancel}, 2},
        {{kLostFocus}, 3},
        {{kDone, kCancel}, 2},
        {{kLostFocus, kCancel}, 2},
        {{kCancel, kDone}, 2},
        {{kDone, kLostFocus}, 1},
        {{kLostFocus, kDone}, 3},
    };
    for (const Case& c : cases)
    {
        OpenAndShow("text", 0);
        EXPECT_TRUE(KeyboardIsActive());
        for (const Step step : c.steps)
        {
            switch (step)
            {
                case kDone: ToolbarItem(1)->sendAction(); break;
                case kReturn: kits::uikit::KeyboardPressReturn(); break;
                case kCancel: ToolbarItem(2)->sendAction(); break;
                case kLostFocus: KeyboardHide(); break;
            }
        }
        EXPECT_EQ(c.status, KeyboardGetStatus()) << "case with " << c.steps.size() << " steps, first " << (c.steps.empty() ? -1 : int(c.steps[0]));
        // The input goes 0.05 s later; the keyboard with it.
        kits::sim::RunFor(0.1);
        EXPECT_FALSE(kits::uikit::IsKeyboardVisible() && c.status != 0);
    }
}

TEST_F(KeyboardStatus, WithoutAKeyboardObject)
{
    EXPECT_EQ(2, KeyboardGetStatus());
    EXPECT_FALSE(KeyboardIsActive());
    int32_t location = 7, length = 7;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(0, location);
    EXPECT_EQ(0, length);
    KeyboardSetSelection(1, 1);
    KeyboardShow();
    KeyboardHide();
    EXPECT_EQ(nullptr, KeyboardDelegate::ExistingInstance()) << "show, hide and selection create nothing";
}

TEST_F(KeyboardStatus, CancelGivesBackTheStartText)
{
    KeyboardOpen(0, 0, 0, 0, 0, nullptr, "hint", 0);
    KeyboardShow();
    EXPECT_EQ("", Text());
    kits::uikit::KeyboardTypeText("typed");
    EXPECT_EQ("typed", Text());
    ToolbarItem(2)->sendAction();
    EXPECT_EQ("", Text());

    OpenAndShow("start", 0);
    kits::uikit::KeyboardTypeText("!");
    ToolbarItem(2)->sendAction();
    EXPECT_EQ("start", Text());
}

TEST_F(KeyboardStatus, SelectionInUTF16Units)
{
    OpenAndShow("a\xF0\x9F\x98\x80" "bc", 0);
    int32_t location = -1, length = -1;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(5, location) << "the caret starts at the end";
    EXPECT_EQ(0, length);
    KeyboardSetSelection(1, 3);
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(1, location);
    EXPECT_EQ(3, length);
    // Positions outside the text leave the selection as it was.
    KeyboardSetSelection(-1, 2);
    KeyboardSetSelection(4, 9);
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(1, location);
    EXPECT_EQ(3, length);
    KeyboardSetText("xy");
    EXPECT_EQ("xy", Text());
}

TEST_F(KeyboardStatus, HideInputDependsOnTheKeyboardType)
{
    KeyboardSetInputHidden(true);
    OpenAndShow("1", 0, 4);
    KeyboardDelegate* keyboard = Keyboard();
    EXPECT_FALSE(keyboard->inputHidden()) << "a number pad keeps the input copy";
    EXPECT_FALSE(keyboard->editView()->isHidden());
    EXPECT_EQ(UIReturnKeyDefault, keyboard->textField()->returnKeyType());

    OpenAndShow("a", 0, 0);
    EXPECT_TRUE(keyboard->inputHidden());
    EXPECT_TRUE(keyboard->editView()->isHidden());
    EXPECT_TRUE(keyboard->inputView()->isHidden());
    EXPECT_EQ(UIReturnKeyDone, keyboard->textField()->returnKeyType());

    // While active the request applies at once.
    KeyboardSetInputHidden(false);
    EXPECT_FALSE(keyboard->inputHidden());
    EXPECT_FALSE(keyboard->editView()->isHidden());
    EXPECT_EQ(UIReturnKeyDefault, keyboard->textField()->returnKeyType());
}

TEST_F(KeyboardStatus, ReopeningKeepsOrDismissesTheKeyboard)
{
    OpenAndShow("one", 0);
    ASSERT_TRUE(kits::uikit::IsKeyboardVisible());
    // The same traits: the hide waits 0.05 s, the next frame's show cancels it.
    Open("two", 0);
    EXPECT_TRUE(kits::uikit::IsKeyboardVisible());
    kits::sim::RunFor(1.0 / 60.0);
    KeyboardShow();
    kits::sim::RunFor(0.2);
    EXPECT_TRUE(kits::uikit::IsKeyboardVisible());
    EXPECT_TRUE(Keyboard()->textField()->isFirstResponder());
    EXPECT_EQ("two", Text());

    // Changed traits: dismissed at once, back with the new input on show.
    Open("three", 0, 0, true);
    EXPECT_FALSE(kits::uikit::IsKeyboardVisible());
    KeyboardShow();
    EXPECT_TRUE(kits::uikit::IsKeyboardVisible());
    EXPECT_TRUE(Keyboard()->textView()->isFirstResponder());
    EXPECT_EQ(Keyboard()->viewToolbar(), Keyboard()->textView()->inputAccessoryView());
    EXPECT_EQ(0, KeyboardGetStatus());
}

TEST_F(KeyboardStatus, EditViewSitsAboveTheKeyboard)
{
    OpenAndShow("abc", 0);
    KeyboardDelegate* keyboard = Keyboard();
    const CGRect view = m_MainView->bounds();
    const CGRect frame = kits::uikit::KeyboardFrame();
    const CGFloat y = view.size.height - frame.size.height;
    EXPECT_EQ(m_MainView.get(), keyboard->editView()->superview());
    EXPECT_FALSE(keyboard->editView()->isHidden());
    const CGRect toolbar = keyboard->fieldToolbar()->frame();
    EXPECT_DOUBLE_EQ(y - 40, toolbar.origin.y);
    EXPECT_DOUBLE_EQ(view.size.width, toolbar.size.width);
    EXPECT_DOUBLE_EQ(view.size.width - 174, keyboard->textField()->frame().size.width);
    EXPECT_DOUBLE_EQ(keyboard->textField()->frame().size.width, keyboard->widthConstraint()->constant());
    const CGRect area = keyboard->queryArea();
    EXPECT_DOUBLE_EQ(y - 40, area.origin.y) << "the area takes in the edit view";
    EXPECT_DOUBLE_EQ(view.size.height, area.origin.y + area.size.height);

    // Multi-line: 100 points high below 300 DPI, 75 above.
    OpenAndShow("abc", 0, 0, true);
    const CGRect text = keyboard->editView()->frame();
    EXPECT_DOUBLE_EQ(GetScreenDPI() > 300 ? 75 : 100, text.size.height);
    EXPECT_DOUBLE_EQ(view.size.height - kits::uikit::KeyboardFrame().size.height, text.origin.y + text.size.height);
}

TEST_F(KeyboardStatus, EditViewKeepsOutOfTheSafeAreaInsets)
{
    // Left 10 and right 20 points of the screen are unsafe (from system version 11 on).
    kits::sim::GetConfig().safeAreaInsets[1] = 10;
    kits::sim::GetConfig().safeAreaInsets[3] = 20;
    const CGFloat width = m_MainView->bounds().size.width;
    OpenAndShow("abc", 0);
    EXPECT_DOUBLE_EQ(width - 10 - 20 - 174, Keyboard()->textField()->frame().size.width);
    EXPECT_DOUBLE_EQ(width, Keyboard()->fieldToolbar()->frame().size.width);
    OpenAndShow("abc", 0, 0, true);
    EXPECT_DOUBLE_EQ(10, Keyboard()->editView()->frame().origin.x);
    EXPECT_DOUBLE_EQ(width - 30, Keyboard()->editView()->frame().size.width);

    kits::sim::GetConfig().systemVersion = "10.3";
    KeyboardDelegate::Release();
    OpenAndShow("abc", 0, 0, true);
    EXPECT_DOUBLE_EQ(0, Keyboard()->editView()->frame().origin.x) << "no insets before system version 11";
}

TEST_F(KeyboardStatus, FramesBelowTheViewAndRotation)
{
    OpenAndShow("abc", 0);
    KeyboardDelegate* keyboard = Keyboard();
    const CGRect below = CGRectMake(0, m_MainView->bounds().size.height, 100, 200);
    const auto post = [](const char* name, CGRect frame) {
        std::map<std::string, kits::Ref<NSObject>> info;
        info[UIKeyboardFrameEndUserInfoKey] = NSValueWithCGRect(frame);
        kits::Ref<NSDictionary> userInfo = kits::New<NSDictionary>(std::move(info));
        NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, userInfo.get());
    };

    // While rotating, the system's hide changes nothing.
    KeyboardDelegate::StartReorientation();
    EXPECT_TRUE(keyboard->rotating());
    const CGRect area = keyboard->queryArea();
    post(UIKeyboardWillHideNotification, below);
    post(UIKeyboardDidChangeFrameNotification, below);
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(keyboard->editView()->isHidden());
    EXPECT_DOUBLE_EQ(area.origin.y, keyboard->queryArea().origin.y);
    KeyboardDelegate::FinishReorientation();

    post(UIKeyboardDidChangeFrameNotification, below);
    EXPECT_FALSE(KeyboardIsActive()) << "the field toolbar is never first responder";
    EXPECT_TRUE(keyboard->editView()->isHidden());
    EXPECT_DOUBLE_EQ(0, keyboard->queryArea().size.height);

    // Not active: reorientation does not mark rotation.
    KeyboardDelegate::StartReorientation();
    EXPECT_FALSE(keyboard->rotating());
}

TEST_F(KeyboardStatus, OneInstance)
{
    KeyboardRecordingAssertions assertions;
    KeyboardDelegate::Initialize();
    KeyboardDelegate* first = KeyboardDelegate::ExistingInstance();
    ASSERT_NE(nullptr, first);
    KeyboardDelegate::Initialize();
    EXPECT_EQ(first, KeyboardDelegate::ExistingInstance());
    kits::Ref<KeyboardDelegate> second = kits::New<KeyboardDelegate>();
    ASSERT_EQ(2u, assertions.failures.size());
    EXPECT_EQ("Keyboard:157 [KeyboardDelegate Initialize] called after creating keyboard", assertions.failures[0]);
    EXPECT_EQ("Keyboard:201 You can have only one instance of KeyboardDelegate", assertions.failures[1]);
}

// ---- Type mapping ----

TEST_F(KeyboardTypes, MapTheEngineCodes)
{
    const int64_t kExpected[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 8};
    for (int code = 0; code < 12; ++code)
    {
        OpenAndShow("", 0, code);
        EXPECT_EQ(kExpected[code], Keyboard()->textField()->keyboardType()) << code;
        const bool noCapitals = kExpected[code] == 3 || kExpected[code] == 7 || kExpected[code] == 10;
        EXPECT_EQ(noCapitals ? 0 : 2, Keyboard()->textField()->autocapitalizationType()) << code;
    }
    EXPECT_EQ(0, KeyboardTypeForEngineCode(12));
    EXPECT_EQ(2, KeyboardAutocapitalizationForType(11));

    struct Traits
    {
        int autocorrection, secure, alert;
        int64_t autocorrectionType, appearance;
    };
    const Traits traits[] = {{0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}};
    for (const Traits& t : traits)
    {
        KeyboardOpen(0, t.autocorrection, 1, t.secure, t.alert, "x", "", 0);
        UITextView* view = Keyboard()->textView();
        EXPECT_EQ(t.autocorrectionType, view->autocorrectionType());
        EXPECT_EQ(t.appearance, view->keyboardAppearance());
        EXPECT_EQ(t.secure != 0, view->isSecureTextEntry());
    }
    KeyboardOpen(0, 1, 0, 0, 0, "x", "type here", 0);
    EXPECT_EQ("type here", Keyboard()->textField()->placeholder()->utf8());
}
