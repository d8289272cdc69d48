// Text inputs: the single-line UITextField and the multi-line UITextView over one base that keeps
// the text in UTF-16 units, the keyboard traits, the selection as text positions, and the
// first-responder changes that bring the system keyboard (UIKeyboard.h) up and down. Typing
// (insertText, deleteBackward, the return key) asks the delegate before every change, as the
// system keyboard does. Main thread.
#pragma once
#include <string>
#include "Kits/Foundation/NSString.h"
#include "Kits/UIKit/UIView.h"

enum UIKeyboardType : NSInteger
{
    UIKeyboardTypeDefault = 0,
    UIKeyboardTypeASCIICapable = 1,
    UIKeyboardTypeNumbersAndPunctuation = 2,
    UIKeyboardTypeURL = 3,
    UIKeyboardTypeNumberPad = 4,
    UIKeyboardTypePhonePad = 5,
    UIKeyboardTypeNamePhonePad = 6,
    UIKeyboardTypeEmailAddress = 7,
    UIKeyboardTypeDecimalPad = 8,
    UIKeyboardTypeTwitter = 9,
    UIKeyboardTypeWebSearch = 10,
};

enum UITextAutocorrectionType : NSInteger
{
    UITextAutocorrectionTypeDefault = 0,
    UITextAutocorrectionTypeNo = 1,
    UITextAutocorrectionTypeYes = 2,
};

enum UIKeyboardAppearance : NSInteger
{
    UIKeyboardAppearanceDefault = 0,
    UIKeyboardAppearanceDark = 1,
    UIKeyboardAppearanceLight = 2,
    UIKeyboardAppearanceAlert = 1,
};

enum UITextAutocapitalizationType : NSInteger
{
    UITextAutocapitalizationTypeNone = 0,
    UITextAutocapitalizationTypeWords = 1,
    UITextAutocapitalizationTypeSentences = 2,
    UITextAutocapitalizationTypeAllCharacters = 3,
};

enum UIReturnKeyType : NSInteger
{
    UIReturnKeyDefault = 0,
    UIReturnKeyDone = 9,
};

enum UITextBorderStyle : NSInteger
{
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3,
};

enum UITextFieldViewMode : NSInteger
{
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing = 1,
    UITextFieldViewModeUnlessEditing = 2,
    UITextFieldViewModeAlways = 3,
};

extern const char* const UITextFieldTextDidBeginEditingNotification;
extern const char* const UITextFieldTextDidEndEditingNotification;
extern const char* const UITextFieldTextDidChangeNotification;
extern const char* const UITextViewTextDidBeginEditingNotification;
extern const char* const UITextViewTextDidEndEditingNotification;
extern const char* const UITextViewTextDidChangeNotification;

class UIFont : public NSObject
{
    KITS_OBJC_CLASS(UIFont, NSObject)

public:
    static kits::Ref<UIFont> systemFontOfSize(CGFloat size);
    CGFloat pointSize() const { return m_PointSize; }

private:
    CGFloat m_PointSize = 17;
};

// A place in the text, as an offset in UTF-16 units from its beginning.
class UITextPosition : public NSObject
{
    KITS_OBJC_CLASS(UITextPosition, NSObject)

public:
    UITextPosition() = default;
    explicit UITextPosition(NSInteger offset) : m_Offset(offset) {}
    NSInteger offset() const { return m_Offset; }

private:
    NSInteger m_Offset = 0;
};

class UITextRange : public NSObject
{
    KITS_OBJC_CLASS(UITextRange, NSObject)

public:
    UITextRange() = default;
    UITextRange(NSInteger start, NSInteger end) : m_Start(kits::New<UITextPosition>(start)), m_End(kits::New<UITextPosition>(end)) {}
    UITextPosition* start() const { return m_Start.get(); }
    UITextPosition* end() const { return m_End.get(); }
    bool isEmpty() const { return m_Start->offset() == m_End->offset(); }

private:
    kits::Ref<UITextPosition> m_Start = kits::New<UITextPosition>();
    kits::Ref<UITextPosition> m_End = kits::New<UITextPosition>();
};

class UITextInputView : public UIView
{
    KITS_OBJC_CLASS(UITextInputView, UIView)

public:
    UITextInputView() = default;
    explicit UITextInputView(CGRect frame) : UIView(frame) {}
    // An input that goes while editing takes the keyboard down.
    ~UITextInputView() override;

    kits::Ref<NSString> text() const;
    // Null clears the text; the caret moves to the end.
    void setText(const NSString* text);
    const std::u16string& textUnits() const { return m_Text; }
    void setTextUnits(std::u16string units);

    UIFont* font() const { return m_Font.get(); }
    void setFont(UIFont* font) { m_Font = kits::Ref<UIFont>(font); }

    // Keyboard traits.
    NSInteger keyboardType() const { return m_KeyboardType; }
    void setKeyboardType(NSInteger type) { m_KeyboardType = type; }
    NSInteger autocorrectionType() const { return m_AutocorrectionType; }
    void setAutocorrectionType(NSInteger type) { m_AutocorrectionType = type; }
    NSInteger keyboardAppearance() const { return m_KeyboardAppearance; }
    void setKeyboardAppearance(NSInteger appearance) { m_KeyboardAppearance = appearance; }
    NSInteger autocapitalizationType() const { return m_AutocapitalizationType; }
    void setAutocapitalizationType(NSInteger type) { m_AutocapitalizationType = type; }
    bool isSecureTextEntry() const { return m_SecureTextEntry; }
    void setSecureTextEntry(bool secure) { m_SecureTextEntry = secure; }
    NSInteger returnKeyType() const { return m_ReturnKeyType; }
    void setReturnKeyType(NSInteger type) { m_ReturnKeyType = type; }

    UIView* inputAccessoryView() const override { return m_InputAccessoryView.get(); }
    void setInputAccessoryView(UIView* view) { m_InputAccessoryView = kits::Ref<UIView>(view); }

    // Text positions and the selection (offsets are clamped into the text by the setters).
    kits::Ref<UITextPosition> beginningOfDocument() const { return kits::New<UITextPosition>(0); }
    kits::Ref<UITextPosition> endOfDocument() const { return kits::New<UITextPosition>(NSInteger(m_Text.size())); }
    // Null when the result lies outside the text.
    kits::Ref<UITextPosition> positionFromPosition(const UITextPosition* position, NSInteger offset) const;
    NSInteger offsetFromPosition(const UITextPosition* from, const UITextPosition* to) const;
    kits::Ref<UITextRange> textRangeFromPosition(const UITextPosition* from, const UITextPosition* to) const;
    kits::Ref<UITextRange> selectedTextRange() const;
    void setSelectedTextRange(const UITextRange* range);
    NSRange selectedRange() const { return m_Selection; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The system keyboard takes the traits and the accessory view again.
    void reloadInputViews() override;
    bool isEditing() const { return isFirstResponder(); }

    // The system keyboard's keys: each change is offered to the delegate first.
    void insertText(const std::u16string& units);
    void deleteBackward();
    virtual void returnKeyPressed() = 0;
    // The standard edit action: the whole text becomes the selection.
    void selectAll();
    // An arrow key: a selection collapses to its end on that side, else the caret moves over
    // one composed character.
    void stepCaret(bool forward);

protected:
    // The delegate's answer for replacing the range with the text (yes without a delegate).
    virtual bool shouldChangeText(NSRange range, const NSString* replacement) = 0;
    virtual bool shouldBeginEditing() { return true; }
    virtual const char* didBeginEditingNotification() const = 0;
    virtual const char* didEndEditingNotification() const = 0;
    virtual const char* didChangeNotification() const = 0;
    void replaceRange(NSRange range, const std::u16string& units);

private:
    std::u16string m_Text;
    NSRange m_Selection = {0, 0};
    kits::Ref<UIFont> m_Font;
    kits::Ref<UIView> m_InputAccessoryView;
    NSInteger m_KeyboardType = UIKeyboardTypeDefault;
    NSInteger m_AutocorrectionType = UITextAutocorrectionTypeDefault;
    NSInteger m_KeyboardAppearance = UIKeyboardAppearanceDefault;
    NSInteger m_AutocapitalizationType = UITextAutocapitalizationTypeSentences;
    NSInteger m_ReturnKeyType = UIReturnKeyDefault;
    bool m_SecureTextEntry = false;
};

class UITextField;
class UITextView;

// Delegates are not retained.
class UITextFieldDelegate
{
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
    virtual bool textFieldShouldChangeCharactersInRange(UITextField*, NSRange, NSString*) { return true; }
};

class UITextViewDelegate
{
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual bool textViewShouldChangeTextInRange(UITextView*, NSRange, NSString*) { return true; }
};

class UITextField : public UITextInputView
{
    KITS_OBJC_CLASS(UITextField, UITextInputView)

public:
    UITextField() = default;
    explicit UITextField(CGRect frame) : UITextInputView(frame) {}

    UITextFieldDelegate* delegate() const { return m_Delegate; }
    void setDelegate(UITextFieldDelegate* delegate) { m_Delegate = delegate; }
    NSString* placeholder() const { return m_Placeholder.get(); }
    void setPlaceholder(const NSString* placeholder) { m_Placeholder = kits::Ref<NSString>(const_cast<NSString*>(placeholder)); }
    NSInteger borderStyle() const { return m_BorderStyle; }
    void setBorderStyle(NSInteger style) { m_BorderStyle = style; }
    NSInteger clearButtonMode() const { return m_ClearButtonMode; }
    void setClearButtonMode(NSInteger mode) { m_ClearButtonMode = mode; }

    // Asks textFieldShouldReturn.
    void returnKeyPressed() override;

protected:
    bool shouldChangeText(NSRange range, const NSString* replacement) override;
    const char* didBeginEditingNotification() const override { return UITextFieldTextDidBeginEditingNotification; }
    const char* didEndEditingNotification() const override { return UITextFieldTextDidEndEditingNotification; }
    const char* didChangeNotification() const override { return UITextFieldTextDidChangeNotification; }

private:
    UITextFieldDelegate* m_Delegate = nullptr;
    kits::Ref<NSString> m_Placeholder;
    NSInteger m_BorderStyle = UITextBorderStyleNone;
    NSInteger m_ClearButtonMode = UITextFieldViewModeNever;
};

class UITextView : public UITextInputView
{
    KITS_OBJC_CLASS(UITextView, UITextInputView)

public:
    UITextView() = default;
    explicit UITextView(CGRect frame) : UITextInputView(frame) {}

    UITextViewDelegate* delegate() const { return m_Delegate; }
    void setDelegate(UITextViewDelegate* delegate) { m_Delegate = delegate; }

    // Types a line end.
    void returnKeyPressed() override;

protected:
    bool shouldChangeText(NSRange range, const NSString* replacement) override;
    bool shouldBeginEditing() override;
    const char* didBeginEditingNotification() const override { return UITextViewTextDidBeginEditingNotification; }
    const char* didEndEditingNotification() const override { return UITextViewTextDidEndEditingNotification; }
    const char* didChangeNotification() const override { return UITextViewTextDidChangeNotification; }

private:
    UITextViewDelegate* m_Delegate = nullptr;
};
