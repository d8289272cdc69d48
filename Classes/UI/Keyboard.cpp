#include "Classes/UI/Keyboard.h"
#include <algorithm>
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIKeyboard.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace
{
// Holds one reference; kept to the end of the process (no destruction at exit, when the
// notification centre may already be gone).
KeyboardDelegate* s_KeyboardInstance = nullptr;
// The scripts' hide-input request and whether it still waits to be applied.
bool s_KeyboardRequestedHideInput = false;
bool s_KeyboardHideInputPending = false;

using KeyboardSelf = kits::objc::Object*;
KeyboardDelegate* AsKeyboard(KeyboardSelf self)
{
    return static_cast<KeyboardDelegate*>(self);
}

void AddKeyboardDelegateMethods(kits::objc::Class* cls)
{
    using kits::objc::class_addMethod;
    class_addMethod(cls, "hideUIDelayed", std::function<void(KeyboardSelf)>([](KeyboardSelf self) { AsKeyboard(self)->hideUIDelayed(); }));
    class_addMethod(cls, "textInputDone:", std::function<void(KeyboardSelf, NSObject*)>([](KeyboardSelf self, NSObject* sender) { AsKeyboard(self)->textInputDone(sender); }));
    class_addMethod(cls, "textInputCancel:", std::function<void(KeyboardSelf, NSObject*)>([](KeyboardSelf self, NSObject* sender) { AsKeyboard(self)->textInputCancel(sender); }));
    class_addMethod(cls, "keyboardWillShow:", std::function<void(KeyboardSelf, NSNotification*)>([](KeyboardSelf self, NSNotification* n) { AsKeyboard(self)->keyboardWillShow(n); }));
    class_addMethod(cls, "keyboardDidShow:", std::function<void(KeyboardSelf, NSNotification*)>([](KeyboardSelf self, NSNotification* n) { AsKeyboard(self)->keyboardDidShow(n); }));
    class_addMethod(cls, "keyboardWillHide:", std::function<void(KeyboardSelf, NSNotification*)>([](KeyboardSelf self, NSNotification* n) { AsKeyboard(self)->keyboardWillHide(n); }));
    class_addMethod(cls, "keyboardDidChangeFrame:", std::function<void(KeyboardSelf, NSNotification*)>([](KeyboardSelf self, NSNotification* n) { AsKeyboard(self)->keyboardDidChangeFrame(n); }));
    // A new simulated device starts without a keyboard object.
    kits::sim::AddResetHook([] {
        KeyboardDelegate::Release();
        s_KeyboardRequestedHideInput = false;
        s_KeyboardHideInputPending = false;
    });
}

// The emoji of the platform's basic plane, as inclusive ranges in ascending order (163 characters).
const char16_t kKeyboardBMPEmoji[][2] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328},
    {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6},
    {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611},
    {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267F, 0x267F}, {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C},
    {0x26A0, 0x26A1}, {0x26AA, 0x26AB}, {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D4}, {0x26E9, 0x26EA},
    {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702}, {0x2705, 0x2705},
    {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744},
    {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
    {0x2763, 0x2764}, {0x2795, 0x2797}, {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

bool KeyboardIsBMPEmoji(char16_t unit)
{
    const auto* end = std::end(kKeyboardBMPEmoji);
    const auto* it = std::lower_bound(std::begin(kKeyboardBMPEmoji), end, unit, [](const char16_t (&range)[2], char16_t value) { return range[1] < value; });
    return it != end && (*it)[0] <= unit;
}

bool KeyboardTypeHidesInput(int64_t type)
{
    switch (type)
    {
        case UIKeyboardTypeDefault:
        case UIKeyboardTypeASCIICapable:
        case UIKeyboardTypeNumbersAndPunctuation:
        case UIKeyboardTypeURL:
        case UIKeyboardTypeEmailAddress:
        case UIKeyboardTypeTwitter:
        case UIKeyboardTypeWebSearch:
            return true;
        default:
            return false;
    }
}

bool KeyboardTraitsDiffer(const KeyboardParams& a, const KeyboardParams& b)
{
    return a.multiline != b.multiline || a.secure != b.secure || a.keyboardType != b.keyboardType || a.autocorrectionType != b.autocorrectionType || a.appearance != b.appearance;
}
}

KITS_OBJC_IMPLEMENT_CLASS(KeyboardDelegate, &AddKeyboardDelegateMethods)

int64_t KeyboardTypeForEngineCode(int code)
{
    static const int64_t kTypes[12] = {
        UIKeyboardTypeDefault, UIKeyboardTypeASCIICapable, UIKeyboardTypeNumbersAndPunctuation, UIKeyboardTypeURL,
        UIKeyboardTypeNumberPad, UIKeyboardTypePhonePad, UIKeyboardTypeNamePhonePad, UIKeyboardTypeEmailAddress,
        UIKeyboardTypeDefault, UIKeyboardTypeTwitter, UIKeyboardTypeWebSearch, UIKeyboardTypeDecimalPad};
    return code >= 0 && code < 12 ? kTypes[code] : UIKeyboardTypeDefault;
}

int64_t KeyboardAutocapitalizationForType(int64_t keyboardType)
{
    return keyboardType == UIKeyboardTypeURL || keyboardType == UIKeyboardTypeEmailAddress || keyboardType == UIKeyboardTypeWebSearch ? UITextAutocapitalizationTypeNone : UITextAutocapitalizationTypeSentences;
}

bool KeyboardTextContainsEmoji(const char16_t* units, size_t length)
{
    for (size_t start = 0; start < length;)
    {
        const size_t end = kits::ComposedCharacterSequenceEnd(units, length, start);
        const char16_t first = units[start];
        if (first >= 0xD800 && first <= 0xDBFF && start + 1 < length && units[start + 1] >= 0xDC00 && units[start + 1] <= 0xDFFF)
        {
            const uint32_t codePoint = 0x10000 + ((uint32_t(first) - 0xD800) << 10) + (uint32_t(units[start + 1]) - 0xDC00);
            if (codePoint >= 0x1D000 && codePoint <= 0x1F9FF)
                return true;
        }
        else if (end - start > 1 && units[start + 1] == 0x20E3)
            return true;
        else if (KeyboardIsBMPEmoji(first))
            return true;
        start = end;
    }
    return false;
}

// ---- Creation ----

KeyboardDelegate::KeyboardDelegate()
{
    if (s_KeyboardInstance != nullptr)
        NSAssertionFailure("init", this, "Keyboard", 201, "You can have only one instance of KeyboardDelegate");
    m_TextView = kits::New<UITextView>(CGRectMake(0, 840, 480, 30));
    m_TextView->setDelegate(this);
    m_TextView->setFont(UIFont::systemFontOfSize(18).get());
    m_TextView->setHidden(true);

    m_TextField = kits::New<UITextField>(CGRectMake(0, 0, 120, 30));
    m_TextField->setDelegate(this);
    m_TextField->setBorderStyle(UITextBorderStyleRoundedRect);
    m_TextField->setFont(UIFont::systemFontOfSize(20).get());
    m_TextField->setClearButtonMode(UITextFieldViewModeWhileEditing);
    m_WidthConstraint = NSLayoutConstraint::constraintWithItem(m_TextField.get(), NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr, NSLayoutAttributeNotAnAttribute, 1, m_TextField->frame().size.width);
    m_TextField->addConstraint(m_WidthConstraint.get());

    CreateToolbarResult viewToolbar = createToolbarWithView(nullptr);
    m_ViewToolbar = viewToolbar.toolbar;
    m_ViewToolbarItems = viewToolbar.items;
    CreateToolbarResult fieldToolbar = createToolbarWithView(m_TextField.get());
    m_FieldToolbar = fieldToolbar.toolbar;
    m_FieldToolbarItems = fieldToolbar.items;
    m_InputView = m_TextField.get();
    m_EditView = m_FieldToolbar.get();

    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, "keyboardWillShow:", UIKeyboardWillShowNotification, nullptr);
    center->addObserver(this, "keyboardDidShow:", UIKeyboardDidShowNotification, nullptr);
    center->addObserver(this, "keyboardWillHide:", UIKeyboardWillHideNotification, nullptr);
    center->addObserver(this, "keyboardDidChangeFrame:", UIKeyboardDidChangeFrameNotification, nullptr);
    center->addObserver(this, "textInputDone:", UITextFieldTextDidEndEditingNotification, nullptr);
}

KeyboardDelegate::~KeyboardDelegate()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    cancelPreviousPerformRequestsWithTarget(this);
    m_TextField->setDelegate(nullptr);
    m_TextView->setDelegate(nullptr);
}

void KeyboardDelegate::Initialize()
{
    if (s_KeyboardInstance != nullptr)
    {
        NSAssertionFailure("Initialize", nullptr, "Keyboard", 157, "[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    s_KeyboardInstance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (s_KeyboardInstance == nullptr)
        s_KeyboardInstance = new KeyboardDelegate();
    return s_KeyboardInstance;
}

KeyboardDelegate* KeyboardDelegate::ExistingInstance()
{
    return s_KeyboardInstance;
}

void KeyboardDelegate::StartReorientation()
{
    if (s_KeyboardInstance != nullptr && s_KeyboardInstance->m_Active)
        s_KeyboardInstance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_KeyboardInstance != nullptr)
        s_KeyboardInstance->m_Rotating = false;
}

void KeyboardDelegate::Release()
{
    if (s_KeyboardInstance == nullptr)
        return;
    kits::Ref<KeyboardDelegate> old = kits::Adopt(s_KeyboardInstance);
    s_KeyboardInstance = nullptr;
    // The inputs leave the screen quietly before the delegate goes.
    NSNotificationCenter::defaultCenter()->removeObserver(old.get());
    cancelPreviousPerformRequestsWithTarget(old.get());
    old->m_InputView->resignFirstResponder();
    old->m_FieldToolbar->removeFromSuperview();
    old->m_TextView->removeFromSuperview();
}

CreateToolbarResult KeyboardDelegate::createToolbarWithView(UIView* view)
{
    kits::Ref<UIToolbar> toolbar = kits::New<UIToolbar>(CGRectMake(0, 840, 320, 40));
    KestuSetViewTouchProcessing(toolbar.get(), 0);
    toolbar->setHidden(false);
    std::vector<kits::Ref<NSObject>> items;
    if (view != nullptr)
        items.emplace_back(UIBarButtonItem::initWithCustomView(view));
    items.emplace_back(UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemDone, this, "textInputDone:"));
    items.emplace_back(UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemCancel, this, "textInputCancel:"));
    kits::Ref<NSArray> array = kits::New<NSArray>(std::move(items));
    toolbar->setItems(array.get());
    return CreateToolbarResult{toolbar, array};
}

// ---- Opening ----

void KeyboardDelegate::setTextInputTraits(UITextInputView* input, const KeyboardParams& param, int64_t capitalization)
{
    input->setKeyboardType(param.keyboardType);
    input->setAutocorrectionType(param.autocorrectionType);
    input->setKeyboardAppearance(param.appearance);
    input->setAutocapitalizationType(capitalization);
    input->setSecureTextEntry(param.secure);
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& param)
{
    kits::Ref<KeyboardDelegate> keep(this);
    if (m_EditView != nullptr && !m_EditView->isHidden())
    {
        cancelPreviousPerformRequestsWithTarget(this);
        if (KeyboardTraitsDiffer(param, m_CachedKeyboardParam))
            hideUIDelayed();
    }
    m_CachedKeyboardParam = param;
    m_KeyboardType = param.keyboardType;
    if (m_Active)
        hide();
    m_InitialText = param.text ? param.text : NSString::string("");
    m_CharacterLimit = param.characterLimit;
    m_Multiline = param.multiline;
    const int64_t capitalization = KeyboardAutocapitalizationForType(param.keyboardType);
    UITextInputView* input = m_Multiline ? static_cast<UITextInputView*>(m_TextView.get()) : m_TextField.get();
    input->setText(m_InitialText.get());
    setTextInputTraits(input, param, capitalization);
    kits::Ref<UITextPosition> end = input->endOfDocument();
    input->setSelectedTextRange(input->textRangeFromPosition(end.get(), end.get()).get());
    if (!m_Multiline)
        m_TextField->setPlaceholder(param.placeholder.get());
    m_InputView = input;
    m_EditView = m_Multiline ? static_cast<UIView*>(m_TextView.get()) : m_FieldToolbar.get();
    shouldHideInput(s_KeyboardRequestedHideInput);
    m_Status = kKeyboardStatusVisible;
    m_Active = true;
}

// ---- Showing and hiding ----

void KeyboardDelegate::show()
{
    showUI();
}

void KeyboardDelegate::hide()
{
    hideUI();
}

void KeyboardDelegate::showUI()
{
    kits::Ref<KeyboardDelegate> keep(this);
    cancelPreviousPerformRequestsWithTarget(this);
    if (!m_InputView->isFirstResponder())
    {
        m_EditView->setHidden(true);
        if (UIView* mainView = AppControllerGetKestuView())
            mainView->addSubview(m_EditView);
        m_InputView->becomeFirstResponder();
    }
    m_InputView->reloadInputViews();
}

void KeyboardDelegate::hideUI()
{
    cancelPreviousPerformRequestsWithTarget(this);
    performSelectorAfterDelay(this, "hideUIDelayed", nullptr, 0.05);
}

void KeyboardDelegate::hideUIDelayed()
{
    kits::Ref<KeyboardDelegate> keep(this);
    m_InputView->resignFirstResponder();
    m_EditView->removeFromSuperview();
    m_EditView->setHidden(true);
}

void KeyboardDelegate::textInputDone(NSObject*)
{
    if (m_Status == kKeyboardStatusVisible)
        m_Status = kKeyboardStatusDone;
    hide();
}

void KeyboardDelegate::textInputCancel(NSObject*)
{
    m_Status = kKeyboardStatusCanceled;
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    if (m_Status == kKeyboardStatusVisible)
        m_Status = kKeyboardStatusLostFocus;
    hide();
}

void KeyboardDelegate::becomeFirstResponder()
{
    if (m_Status == kKeyboardStatusVisible)
        m_InputView->becomeFirstResponder();
}

bool KeyboardDelegate::textFieldShouldReturn(UITextField*)
{
    textInputDone(nullptr);
    return true;
}

bool KeyboardDelegate::textViewShouldBeginEditing(UITextView* view)
{
    view->setInputAccessoryView(m_ViewToolbar.get());
    return true;
}

// ---- Keyboard notifications ----

bool KeyboardDelegate::keyboardRectInMainView(NSNotification* notification, CGRect& rect, CGFloat& y) const
{
    UIView* mainView = AppControllerGetKestuView();
    if (mainView == nullptr)
        return false;
    NSDictionary* info = notification != nullptr ? notification->userInfo() : nullptr;
    const CGRect screenRect = NSValueCGRectValue(info != nullptr ? info->objectForKey(std::string(UIKeyboardFrameEndUserInfoKey)) : nullptr);
    rect = mainView->convertRectFromView(screenRect, nullptr);
    y = mainView->frame().size.height - rect.size.height;
    return true;
}

void KeyboardDelegate::keyboardWillShow(NSNotification* notification)
{
    if (notification == nullptr || notification->userInfo() == nullptr || m_InputView == nullptr)
        return;
    CGRect rect;
    CGFloat y;
    if (keyboardRectInMainView(notification, rect, y))
        positionInput(rect, float(rect.origin.x), float(y));
}

void KeyboardDelegate::keyboardDidChangeFrame(NSNotification* notification)
{
    m_Active = true;
    CGRect rect;
    CGFloat y;
    if (!keyboardRectInMainView(notification, rect, y))
        return;
    if (rect.origin.y >= AppControllerGetKestuView()->bounds().size.height)
        systemHideKeyboard();
    else
        positionInput(rect, float(rect.origin.x), float(y));
}

void KeyboardDelegate::keyboardDidShow(NSNotification*)
{
    m_Active = true;
}

void KeyboardDelegate::keyboardWillHide(NSNotification*)
{
    systemHideKeyboard();
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (m_Rotating)
        return;
    m_Active = m_EditView->isFirstResponder();
    m_EditView->setHidden(true);
    m_Area = CGRectZero;
}

// ---- Layout ----

void KeyboardDelegate::positionInput(CGRect keyboardRect, float x, float y)
{
    float left = 0, right = 0;
    UIView* mainView = AppControllerGetKestuView();
    if (mainView != nullptr && mainView->respondsToSelector("safeAreaInsets"))
    {
        const UIEdgeInsets insets = kits::objc::objc_msgSend<UIEdgeInsets>(mainView, "safeAreaInsets");
        left = float(insets.left);
        right = float(insets.right);
    }
    if (m_Multiline)
    {
        const CGFloat height = GetScreenDPI() > 300 ? 75 : 100;
        m_EditView->setFrame(CGRectMake(left, y - height, keyboardRect.size.width - left - right, height));
    }
    else
    {
        m_EditView->setFrame(CGRectMake(0, y - 40, keyboardRect.size.width, 40));
        m_TextField->removeConstraint(m_WidthConstraint.get());
        const CGRect field = m_TextField->frame();
        m_TextField->setFrame(CGRectMake(field.origin.x, field.origin.y, keyboardRect.size.width - left - right - 174, field.size.height));
        m_WidthConstraint->setConstant(m_TextField->frame().size.width);
        m_TextField->addConstraint(m_WidthConstraint.get());
    }
    m_Area = CGRectMake(x, y, keyboardRect.size.width, keyboardRect.size.height);
    updateInputHidden();
}

CGRect KeyboardDelegate::queryArea() const
{
    return m_EditView->isHidden() ? m_Area : CGRectUnion(m_Area, m_EditView->frame());
}

void KeyboardDelegate::updateInputHidden()
{
    if (s_KeyboardHideInputPending)
    {
        shouldHideInput(s_KeyboardRequestedHideInput);
        s_KeyboardHideInputPending = false;
    }
    m_TextField->setReturnKeyType(m_InputHidden ? UIReturnKeyDone : UIReturnKeyDefault);
    m_EditView->setHidden(m_InputHidden);
    m_InputView->setHidden(m_InputHidden);
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    m_InputHidden = hide && KeyboardTypeHidesInput(m_KeyboardType);
}

// ---- Text and selection ----

kits::Ref<NSString> KeyboardDelegate::getText() const
{
    if (m_Status == kKeyboardStatusCanceled)
        return m_InitialText;
    return m_InputView->text();
}

void KeyboardDelegate::setText(const NSString* text)
{
    m_InputView->setText(text);
}

NSRange KeyboardDelegate::querySelection() const
{
    kits::Ref<UITextRange> range = m_InputView->selectedTextRange();
    kits::Ref<UITextPosition> begin = m_InputView->beginningOfDocument();
    const NSInteger location = m_InputView->offsetFromPosition(begin.get(), range->start());
    const NSInteger length = m_InputView->offsetFromPosition(range->start(), range->end());
    return NSMakeRange(NSUInteger(location), NSUInteger(length));
}

void KeyboardDelegate::assignSelection(NSRange range)
{
    kits::Ref<UITextPosition> begin = m_InputView->beginningOfDocument();
    kits::Ref<UITextPosition> start = m_InputView->positionFromPosition(begin.get(), NSInteger(range.location));
    kits::Ref<UITextPosition> end = m_InputView->positionFromPosition(start.get(), NSInteger(range.length));
    m_InputView->setSelectedTextRange(m_InputView->textRangeFromPosition(start.get(), end.get()).get());
}

// ---- Edit filter ----

bool KeyboardDelegate::currentTextShouldChangeInRange(const std::u16string& current, NSRange range, const std::u16string& replacement)
{
    if (m_CharacterLimit == 0)
        return true;
    const NSUInteger newLength = current.size() + replacement.size() - range.length;
    // Unsigned on purpose: a negative limit never restricts.
    if (newLength <= NSUInteger(int64_t(m_CharacterLimit)))
        return true;
    if (newLength < current.size())
        return true;
    const int64_t kept = int64_t(current.size()) - int64_t(range.length);
    const size_t count = kept < m_CharacterLimit ? size_t(int64_t(range.length) + m_CharacterLimit - int64_t(current.size())) : 0;
    std::u16string text = current;
    text.replace(range.location, range.length, replacement, 0, std::min(count, replacement.size()));
    UITextInputView* target = m_Multiline ? static_cast<UITextInputView*>(m_TextView.get()) : m_TextField.get();
    target->setTextUnits(std::move(text));
    return false;
}

bool KeyboardDelegate::shouldChangeText(UITextInputView* input, NSRange range, const NSString* replacement)
{
    const std::u16string units = replacement != nullptr ? replacement->characters() : std::u16string();
    const bool emoji = KeyboardTextContainsEmoji(units.data(), units.size());
    if (range.location + range.length > input->textUnits().size())
        return false;
    const bool allowed = currentTextShouldChangeInRange(input->textUnits(), range, units);
    return allowed && !emoji;
}

bool KeyboardDelegate::textFieldShouldChangeCharactersInRange(UITextField* field, NSRange range, NSString* replacement)
{
    return shouldChangeText(field, range, replacement);
}

bool KeyboardDelegate::textViewShouldChangeTextInRange(UITextView* view, NSRange range, NSString* replacement)
{
    return shouldChangeText(view, range, replacement);
}

// ---- The engine's keyboard functions ----

void KeyboardOpen(int keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text, const char* placeholder, int characterLimit)
{
    KeyboardParams param;
    param.text = NSString::stringWithUTF8String(text);
    param.placeholder = NSString::string(placeholder != nullptr ? placeholder : "");
    param.keyboardType = KeyboardTypeForEngineCode(keyboardType);
    param.autocorrectionType = autocorrection != 0 ? UITextAutocorrectionTypeDefault : UITextAutocorrectionTypeNo;
    param.appearance = alert != 0 ? UIKeyboardAppearanceAlert : UIKeyboardAppearanceDefault;
    param.multiline = multiline != 0;
    param.secure = secure != 0;
    param.characterLimit = characterLimit;
    KeyboardDelegate::Instance()->setKeyboardParams(param);
}

void KeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->show();
}

void KeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->textInputLostFocus();
}

void KeyboardSetText(const char* text)
{
    kits::Ref<NSString> value = NSString::string(text != nullptr ? text : "");
    KeyboardDelegate::Instance()->setText(value.get());
}

kits::Ref<NSString> KeyboardGetText()
{
    return KeyboardDelegate::Instance()->getText();
}

bool KeyboardIsActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr && keyboard->active();
}

int KeyboardGetStatus()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    return keyboard != nullptr ? keyboard->status() : kKeyboardStatusCanceled;
}

void KeyboardSetInputHidden(bool hidden)
{
    s_KeyboardRequestedHideInput = hidden;
    s_KeyboardHideInputPending = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    if (keyboard != nullptr && keyboard->active())
        keyboard->updateInputHidden();
}

void KeyboardSetCharacterLimit(int limit)
{
    KeyboardDelegate::Instance()->setCharacterLimit(limit);
}

void KeyboardGetSelection(int32_t* location, int32_t* length)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
    const NSRange selection = keyboard != nullptr ? keyboard->querySelection() : NSMakeRange(0, 0);
    if (location != nullptr)
        *location = int32_t(selection.location);
    if (length != nullptr)
        *length = int32_t(selection.length);
}

void KeyboardSetSelection(int location, int length)
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance())
        keyboard->assignSelection(NSMakeRange(NSUInteger(int64_t(location)), NSUInteger(int64_t(length))));
}
