// The on-screen keyboard behind the engine's C keyboard functions (ShellInterface.h): one
// delegate owns a hidden single-line text field on a toolbar and a hidden multi-line text view,
// makes one of them first responder so the system keyboard comes up, keeps a visible copy of the
// input just above the keyboard (unless scripts hide it), filters every edit (no emoji, the
// character limit) and reports text, status, selection and whether the keyboard is up.
// Main thread.
#pragma once
#include <cstdint>
#include <string>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/UIKit/UITextInput.h"
#include "Kits/UIKit/UIToolbar.h"

// One open request, with the engine's codes already mapped to the platform's.
struct KeyboardParams
{
    kits::Ref<NSString> text; // null: empty
    kits::Ref<NSString> placeholder;
    int64_t keyboardType = UIKeyboardTypeDefault;
    int64_t autocorrectionType = UITextAutocorrectionTypeDefault;
    int64_t appearance = UIKeyboardAppearanceDefault;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0; // 0 or less: none
};

struct CreateToolbarResult
{
    kits::Ref<UIToolbar> toolbar;
    kits::Ref<NSArray> items;
};

// The status codes scripts see.
enum : int32_t
{
    kKeyboardStatusVisible = 0,
    kKeyboardStatusDone = 1,
    kKeyboardStatusCanceled = 2,
    kKeyboardStatusLostFocus = 3,
};

// The engine's keyboard codes 0-11 as the platform's keyboard types (Default outside the table).
int64_t KeyboardTypeForEngineCode(int code);
// None for the URL, e-mail and web-search keyboards, sentences for every other.
int64_t KeyboardAutocapitalizationForType(int64_t keyboardType);
// Whether the replacement holds an emoji (a composed sequence that starts with one).
bool KeyboardTextContainsEmoji(const char16_t* units, size_t length);

class KeyboardDelegate : public NSObject, public UITextFieldDelegate, public UITextViewDelegate
{
    KITS_OBJC_CLASS(KeyboardDelegate, NSObject)

public:
    KeyboardDelegate();
    ~KeyboardDelegate() override;

    // Creates the instance while launching (an assertion when one exists already).
    static void Initialize();
    // The instance, created on first use.
    static KeyboardDelegate* Instance();
    // The instance, or null before the first use.
    static KeyboardDelegate* ExistingInstance();
    static void StartReorientation();
    static void FinishReorientation();
    // Drops the instance (tests).
    static void Release();

    void setKeyboardParams(const KeyboardParams& param);
    void show();
    void hide();
    void showUI();
    void hideUI();
    void hideUIDelayed();
    void systemHideKeyboard();
    void updateInputHidden();
    void shouldHideInput(bool hide);
    void positionInput(CGRect keyboardRect, float x, float y);
    CGRect queryArea() const;
    NSRange querySelection() const;
    // Location and length as signed values widened into the range's fields.
    void assignSelection(NSRange range);
    kits::Ref<NSString> getText() const;
    void setText(const NSString* text);
    CreateToolbarResult createToolbarWithView(UIView* view);
    void setTextInputTraits(UITextInputView* input, const KeyboardParams& param, int64_t capitalization);
    // The limit rule; may write the text itself and refuse the system's edit.
    bool currentTextShouldChangeInRange(const std::u16string& current, NSRange range, const std::u16string& replacement);
    void textInputDone(NSObject* sender);
    void textInputCancel(NSObject* sender);
    void textInputLostFocus();
    void becomeFirstResponder();
    void keyboardWillShow(NSNotification* notification);
    void keyboardDidShow(NSNotification* notification);
    void keyboardWillHide(NSNotification* notification);
    void keyboardDidChangeFrame(NSNotification* notification);

    // Text input delegates.
    bool textFieldShouldReturn(UITextField* field) override;
    bool textViewShouldBeginEditing(UITextView* view) override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, NSRange range, NSString* replacement) override;
    bool textViewShouldChangeTextInRange(UITextView* view, NSRange range, NSString* replacement) override;

    bool active() const { return m_Active; }
    int32_t status() const { return m_Status; }
    int32_t characterLimit() const { return m_CharacterLimit; }
    void setCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }
    bool multiline() const { return m_Multiline; }
    bool inputHidden() const { return m_InputHidden; }
    bool rotating() const { return m_Rotating; }

    UITextView* textView() const { return m_TextView.get(); }
    UITextField* textField() const { return m_TextField.get(); }
    UIToolbar* viewToolbar() const { return m_ViewToolbar.get(); }
    UIToolbar* fieldToolbar() const { return m_FieldToolbar.get(); }
    NSArray* fieldToolbarItems() const { return m_FieldToolbarItems.get(); }
    NSLayoutConstraint* widthConstraint() const { return m_WidthConstraint.get(); }
    UITextInputView* inputView() const { return m_InputView; }
    UIView* editView() const { return m_EditView; }

private:
    // The edit filter shared by the field and the view.
    bool shouldChangeText(UITextInputView* input, NSRange range, const NSString* replacement);
    // The keyboard's end frame in the main view; false without a main view.
    bool keyboardRectInMainView(NSNotification* notification, CGRect& rect, CGFloat& y) const;

    kits::Ref<UITextView> m_TextView;
    kits::Ref<UIToolbar> m_ViewToolbar;
    kits::Ref<NSArray> m_ViewToolbarItems;
    kits::Ref<NSLayoutConstraint> m_WidthConstraint;
    kits::Ref<UITextField> m_TextField;
    kits::Ref<UIToolbar> m_FieldToolbar;
    kits::Ref<NSArray> m_FieldToolbarItems;
    UITextInputView* m_InputView = nullptr;
    UIView* m_EditView = nullptr;
    KeyboardParams m_CachedKeyboardParam;
    CGRect m_Area = CGRectZero;
    kits::Ref<NSString> m_InitialText = NSString::string("");
    int64_t m_KeyboardType = UIKeyboardTypeDefault;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Rotating = false;
    // Until the first open the keyboard reads as cancelled, as it does without an instance: the
    // instance now exists from launch, and status 0 would take the hardware keys away.
    int32_t m_Status = kKeyboardStatusCanceled;
    int32_t m_CharacterLimit = 0;
};
