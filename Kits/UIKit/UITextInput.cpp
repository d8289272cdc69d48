#include "Kits/UIKit/UITextInput.h"
#include <algorithm>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/UIKit/UIKeyboard.h"

const char* const UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
const char* const UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
const char* const UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
const char* const UITextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
const char* const UITextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";
const char* const UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

KITS_OBJC_IMPLEMENT_CLASS(UIFont, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UITextPosition, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UITextRange, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UITextInputView, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UITextField, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UITextView, nullptr)

namespace
{
// Set while a text input takes the first responder from another one: the keyboard stays up.
bool s_TextInputTakingOver = false;
}

kits::Ref<UIFont> UIFont::systemFontOfSize(CGFloat size)
{
    kits::Ref<UIFont> font = kits::New<UIFont>();
    font->m_PointSize = size;
    return font;
}

UITextInputView::~UITextInputView()
{
    kits::uikit::KeyboardDetach(this);
}

kits::Ref<NSString> UITextInputView::text() const
{
    return NSString::stringWithCharacters(m_Text.data(), m_Text.size());
}

void UITextInputView::setText(const NSString* text)
{
    setTextUnits(text != nullptr ? text->characters() : std::u16string());
}

void UITextInputView::setTextUnits(std::u16string units)
{
    m_Text = std::move(units);
    m_Selection = NSMakeRange(m_Text.size(), 0);
}

kits::Ref<UITextPosition> UITextInputView::positionFromPosition(const UITextPosition* position, NSInteger offset) const
{
    if (position == nullptr)
        return nullptr;
    const NSInteger result = position->offset() + offset;
    if (result < 0 || result > NSInteger(m_Text.size()))
        return nullptr;
    return kits::New<UITextPosition>(result);
}

NSInteger UITextInputView::offsetFromPosition(const UITextPosition* from, const UITextPosition* to) const
{
    return from != nullptr && to != nullptr ? to->offset() - from->offset() : 0;
}

kits::Ref<UITextRange> UITextInputView::textRangeFromPosition(const UITextPosition* from, const UITextPosition* to) const
{
    if (from == nullptr || to == nullptr)
        return nullptr;
    return kits::New<UITextRange>(std::min(from->offset(), to->offset()), std::max(from->offset(), to->offset()));
}

kits::Ref<UITextRange> UITextInputView::selectedTextRange() const
{
    return kits::New<UITextRange>(NSInteger(m_Selection.location), NSInteger(NSMaxRange(m_Selection)));
}

void UITextInputView::setSelectedTextRange(const UITextRange* range)
{
    if (range == nullptr)
        return;
    const NSInteger size = NSInteger(m_Text.size());
    const NSInteger start = std::clamp<NSInteger>(range->start()->offset(), 0, size);
    const NSInteger end = std::clamp<NSInteger>(range->end()->offset(), start, size);
    m_Selection = NSMakeRange(NSUInteger(start), NSUInteger(end - start));
}

bool UITextInputView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!shouldBeginEditing())
        return false;
    s_TextInputTakingOver = true;
    const bool became = UIView::becomeFirstResponder();
    s_TextInputTakingOver = false;
    if (!became)
        return false;
    NSNotificationCenter::defaultCenter()->postNotificationName(didBeginEditingNotification(), this);
    kits::uikit::KeyboardAttach(this);
    return true;
}

bool UITextInputView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    kits::Ref<UITextInputView> keep(this);
    UIView::resignFirstResponder();
    if (!s_TextInputTakingOver)
        kits::uikit::KeyboardDetach(this);
    NSNotificationCenter::defaultCenter()->postNotificationName(didEndEditingNotification(), this);
    return true;
}

void UITextInputView::reloadInputViews()
{
    if (isFirstResponder())
        kits::uikit::KeyboardAttach(this);
}

void UITextInputView::replaceRange(NSRange range, const std::u16string& units)
{
    m_Text.replace(range.location, range.length, units);
    m_Selection = NSMakeRange(range.location + units.size(), 0);
    NSNotificationCenter::defaultCenter()->postNotificationName(didChangeNotification(), this);
}

void UITextInputView::insertText(const std::u16string& units)
{
    const NSRange range = m_Selection;
    kits::Ref<NSString> replacement = NSString::stringWithCharacters(units.data(), units.size());
    if (shouldChangeText(range, replacement.get()))
        replaceRange(range, units);
}

void UITextInputView::deleteBackward()
{
    NSRange range = m_Selection;
    if (range.length == 0)
    {
        if (range.location == 0)
            return;
        // The whole composed character before the caret.
        size_t start = 0;
        for (size_t next = 0; next < range.location; next = kits::ComposedCharacterSequenceEnd(m_Text.data(), m_Text.size(), next))
            start = next;
        range = NSMakeRange(start, range.location - start);
    }
    kits::Ref<NSString> empty = NSString::string("");
    if (shouldChangeText(range, empty.get()))
        replaceRange(range, std::u16string());
}

void UITextInputView::selectAll()
{
    m_Selection = NSMakeRange(0, m_Text.size());
}

void UITextInputView::stepCaret(bool forward)
{
    const NSRange range = m_Selection;
    size_t at = forward ? NSMaxRange(range) : range.location;
    if (range.length == 0)
    {
        if (forward && at < m_Text.size())
        {
            at = kits::ComposedCharacterSequenceEnd(m_Text.data(), m_Text.size(), at);
        }
        else if (!forward && at > 0)
        {
            size_t start = 0;
            for (size_t next = 0; next < at; next = kits::ComposedCharacterSequenceEnd(m_Text.data(), m_Text.size(), next))
                start = next;
            at = start;
        }
    }
    m_Selection = NSMakeRange(at, 0);
}

void UITextField::returnKeyPressed()
{
    if (m_Delegate != nullptr)
        m_Delegate->textFieldShouldReturn(this);
}

bool UITextField::shouldChangeText(NSRange range, const NSString* replacement)
{
    return m_Delegate == nullptr || m_Delegate->textFieldShouldChangeCharactersInRange(this, range, const_cast<NSString*>(replacement));
}

void UITextView::returnKeyPressed()
{
    insertText(u"\n");
}

bool UITextView::shouldChangeText(NSRange range, const NSString* replacement)
{
    return m_Delegate == nullptr || m_Delegate->textViewShouldChangeTextInRange(this, range, const_cast<NSString*>(replacement));
}

bool UITextView::shouldBeginEditing()
{
    return m_Delegate == nullptr || m_Delegate->textViewShouldBeginEditing(this);
}
