#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIControls.h"
#include "Kits/UIKit/UIKeyboard.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIStoryboard.h"
#include "Kits/UIKit/UITextInput.h"
#include "Kits/UIKit/UIToolbar.h"

namespace
{
// Records the keyboard notifications with their end frames, and the edits offered.
class TextInputRecorder : public UITextFieldDelegate
{
public:
    TextInputRecorder()
    {
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification,
                 UIKeyboardDidHideNotification, UIKeyboardDidChangeFrameNotification, UITextFieldTextDidEndEditingNotification})
        {
            m_Observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, nullptr, [this](NSNotification* n) {
                events.push_back(n->name());
                if (n->userInfo() != nullptr)
                    ends.push_back(NSValueCGRectValue(n->userInfo()->objectForKey(std::string(UIKeyboardFrameEndUserInfoKey))));
            }));
        }
    }
    ~TextInputRecorder() override
    {
        for (const kits::Ref<NSObject>& observer : m_Observers)
            NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    }
    bool textFieldShouldChangeCharactersInRange(UITextField*, NSRange range, NSString* replacement) override
    {
        edits.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + ":" + replacement->utf8());
        return allow;
    }
    bool textFieldShouldReturn(UITextField*) override
    {
        events.push_back("return");
        return true;
    }

    std::vector<std::string> events;
    std::vector<CGRect> ends;
    std::vector<std::string> edits;
    bool allow = true;

private:
    std::vector<kits::Ref<NSObject>> m_Observers;
};

class TextInputTest : public foundationtest::SimulatorTest
{
};
}

TEST_F(TextInputTest, TypingAsksTheDelegateAndMovesTheCaret)
{
    kits::Ref<UITextField> field = kits::New<UITextField>(CGRectMake(0, 0, 100, 30));
    TextInputRecorder recorder;
    field->setDelegate(&recorder);
    field->setText(NSString::string("ab").get());
    EXPECT_FALSE(kits::uikit::KeyboardTypeText("x")) << "no first responder";
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(kits::uikit::KeyboardTypeText("\xF0\x9F\x98\x80"));
    EXPECT_EQ("ab\xF0\x9F\x98\x80", field->text()->utf8());
    // One backspace takes the whole composed character (a surrogate pair with its modifier).
    kits::uikit::KeyboardTypeText("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    kits::uikit::KeyboardDeleteBackward();
    recorder.allow = false;
    kits::uikit::KeyboardTypeText("z");
    EXPECT_EQ("ab\xF0\x9F\x98\x80", field->text()->utf8());
    const std::vector<std::string> edits = {"2,0:\xF0\x9F\x98\x80", "4,0:\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "4,4:", "4,0:z"};
    EXPECT_EQ(edits, recorder.edits);

    // Selection through text positions.
    kits::Ref<UITextPosition> start = field->positionFromPosition(field->beginningOfDocument().get(), 1);
    kits::Ref<UITextPosition> end = field->positionFromPosition(start.get(), 3);
    EXPECT_EQ(nullptr, field->positionFromPosition(start.get(), 4).get());
    field->setSelectedTextRange(field->textRangeFromPosition(end.get(), start.get()).get());
    EXPECT_EQ(1u, field->selectedRange().location);
    EXPECT_EQ(3u, field->selectedRange().length);
    kits::uikit::KeyboardPressReturn();
    EXPECT_EQ("return", recorder.events.back());
    field->setDelegate(nullptr);
}

TEST_F(TextInputTest, SystemKeyboardPostsItsFramesAndStaysUpBetweenInputs)
{
    TextInputRecorder recorder;
    kits::Ref<UITextField> field = kits::New<UITextField>();
    kits::Ref<UITextView> view = kits::New<UITextView>();
    kits::Ref<UIView> accessory = kits::New<UIView>(CGRectMake(0, 0, 320, 40));
    view->setInputAccessoryView(accessory.get());
    const CGRect screen = UIScreen::mainScreen()->bounds();

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(kits::uikit::IsKeyboardVisible());
    const std::vector<std::string> shown = {UIKeyboardWillShowNotification, UIKeyboardDidChangeFrameNotification, UIKeyboardDidShowNotification};
    EXPECT_EQ(shown, recorder.events);
    ASSERT_EQ(3u, recorder.ends.size());
    EXPECT_DOUBLE_EQ(screen.size.height - 216, recorder.ends[0].origin.y);
    EXPECT_DOUBLE_EQ(screen.size.width, recorder.ends[0].size.width);

    // Another input takes over: only the frame changes (the accessory view adds its height).
    recorder.events.clear();
    recorder.ends.clear();
    ASSERT_TRUE(view->becomeFirstResponder());
    const std::vector<std::string> moved = {UITextFieldTextDidEndEditingNotification, UIKeyboardDidChangeFrameNotification};
    EXPECT_EQ(moved, recorder.events);
    ASSERT_EQ(1u, recorder.ends.size());
    EXPECT_DOUBLE_EQ(216 + 40, recorder.ends[0].size.height);

    recorder.events.clear();
    recorder.ends.clear();
    EXPECT_TRUE(kits::uikit::KeyboardDismiss());
    const std::vector<std::string> hidden = {UIKeyboardWillHideNotification, UIKeyboardDidChangeFrameNotification, UIKeyboardDidHideNotification};
    EXPECT_EQ(hidden, recorder.events);
    EXPECT_FALSE(kits::uikit::IsKeyboardVisible());
    EXPECT_DOUBLE_EQ(screen.size.height, recorder.ends.back().origin.y) << "the end frame lies below the screen";

    // A turn of the interface moves the keyboard to the new screen edge.
    ASSERT_TRUE(field->becomeFirstResponder());
    recorder.events.clear();
    recorder.ends.clear();
    ASSERT_TRUE(kits::uikit::RotateInterface(UIInterfaceOrientationLandscapeRight));
    ASSERT_EQ(std::vector<std::string>{UIKeyboardDidChangeFrameNotification}, recorder.events);
    EXPECT_DOUBLE_EQ(screen.size.height, recorder.ends[0].size.width);
    EXPECT_DOUBLE_EQ(162, recorder.ends[0].size.height);
    field->resignFirstResponder();
    kits::uikit::RotateInterface(UIInterfaceOrientationPortrait);

    // An input leaving its window takes the keyboard down.
    kits::Ref<UIWindow> window = kits::New<UIWindow>(screen);
    window->addSubview(field.get());
    ASSERT_TRUE(field->becomeFirstResponder());
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(kits::uikit::IsKeyboardVisible());
}

TEST_F(TextInputTest, ToolbarItemsSendTheirActionToTheTarget)
{
    kits::objc::Class* cls = kits::objc::RegisterClass("ToolbarActionTarget", NSObject::staticClass(), nullptr);
    static NSObject* s_Sender = nullptr;
    kits::objc::class_addMethod(cls, "tapped:", std::function<void(NSObject*, NSObject*)>([](NSObject*, NSObject* sender) { s_Sender = sender; }));
    struct Target : NSObject
    {
        kits::objc::Class* getClass() const override { return kits::objc::NSClassFromString("ToolbarActionTarget"); }
    };
    kits::Ref<NSObject> target = kits::Adopt<NSObject>(new Target());
    kits::Ref<UIView> custom = kits::New<UIView>();
    kits::Ref<UIBarButtonItem> done = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemDone, target.get(), "tapped:");
    kits::Ref<UIToolbar> toolbar = kits::New<UIToolbar>(CGRectMake(0, 0, 320, 40));
    toolbar->setItems(kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{UIBarButtonItem::initWithCustomView(custom.get()), done}).get());
    EXPECT_EQ(toolbar.get(), custom->superview());
    EXPECT_TRUE(done->sendAction());
    EXPECT_EQ(done.get(), s_Sender);
    EXPECT_FALSE(UIBarButtonItem::initWithCustomView(custom.get())->sendAction());
    toolbar->setItems(nullptr);
    EXPECT_EQ(nullptr, custom->superview());
}

TEST_F(TextInputTest, StoryboardsNibsAndImagesFromTheBundle)
{
    EXPECT_FALSE(UIStoryboard::storyboardWithName("Launch", nullptr));
    EXPECT_FALSE(UINib::nibWithNibName("Launch", nullptr));
    ASSERT_EQ(0, mkdir((m_Bundle + "/Launch.storyboardc").c_str(), 0755));
    foundationtest::WriteWholeFile(m_Bundle + "/Launch.nib", "");
    kits::Ref<UIStoryboard> storyboard = UIStoryboard::storyboardWithName("Launch", nullptr);
    ASSERT_TRUE(storyboard);
    EXPECT_TRUE(storyboard->respondsToSelector("instantiateInitialViewControllerWithCreator:"));
    NSCoder* seen = nullptr;
    kits::Ref<UIViewController> controller = storyboard->instantiateInitialViewControllerWithCreator([&seen](NSCoder* coder) {
        seen = coder;
        return kits::New<UIViewController>();
    });
    EXPECT_NE(nullptr, seen);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->isViewLoaded());
    kits::Ref<UINib> nib = UINib::nibWithNibName("Launch", nullptr);
    ASSERT_TRUE(nib);
    EXPECT_NE(nullptr, kits::Cast<UIView>(nib->instantiateWithOwner(nullptr, nullptr)->firstObject()));
    kits::sim::GetConfig().systemVersion = "12.0";
    EXPECT_FALSE(storyboard->respondsToSelector("instantiateInitialViewControllerWithCreator:"));

    // PNG files are read by libpng: a valid header gives the size in points, anything else null.
    const uint8_t pixels[6 * 4 * 4] = {};
    ASSERT_TRUE(kits::quartzcore::WriteCapturePNG(m_Bundle + "/Splash@2x.png", pixels, 6, 4));
    kits::Ref<UIImage> image = UIImage::imageWithContentsOfFile((m_Bundle + "/Splash@2x.png").c_str());
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(3, image->size().width);
    EXPECT_DOUBLE_EQ(2, image->scale());
    std::string broken = foundationtest::ReadWholeFile(m_Bundle + "/Splash@2x.png");
    broken[13] = 'X'; // "IHDR" becomes "IXDR"
    foundationtest::WriteWholeFile(m_Bundle + "/Broken.png", broken);
    EXPECT_FALSE(UIImage::imageWithContentsOfFile((m_Bundle + "/Broken.png").c_str()));
    foundationtest::WriteWholeFile(m_Bundle + "/Short.png", broken.substr(0, 10));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile((m_Bundle + "/Short.png").c_str()));
}

TEST(NSStringComposedCharacters, SequencesAndPathExtensions)
{
    struct Case
    {
        const char* text;
        std::vector<NSUInteger> lengths;
    };
    const Case cases[] = {
        {"ab", {1, 1}},
        {"e\xCC\x81x", {2, 1}},                                                   // e + combining acute
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", {4, 1}},                           // thumbs up + skin tone
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9", {4, 2}},            // a flag, then a lone indicator
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", {5}},                   // joined by U+200D
        {"1\xEF\xB8\x8F\xE2\x83\xA3", {3}},                                      // keycap sequence
        {"\r\n\n", {2, 1}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<NSUInteger> lengths;
        NSString::string(c.text)->enumerateComposedCharacterSequences([&lengths](NSRange range) { lengths.push_back(range.length); });
        EXPECT_EQ(c.lengths, lengths) << c.text;
    }
    EXPECT_EQ("a/b", NSString::string("a/b.storyboard")->stringByDeletingPathExtension()->utf8());
    EXPECT_EQ("a.b/c", NSString::string("a.b/c")->stringByDeletingPathExtension()->utf8());
    EXPECT_EQ(".hidden", NSString::string(".hidden")->stringByDeletingPathExtension()->utf8());
    const char16_t lone[] = {u'a', char16_t(0xD800)};
    EXPECT_EQ("a\xEF\xBF\xBD", NSString::stringWithCharacters(lone, 2)->utf8());
    kits::Ref<NSValue> value = NSValueWithCGRect(CGRectMake(1, 2, 3, 4));
    EXPECT_DOUBLE_EQ(4, NSValueCGRectValue(value.get()).size.height);
    EXPECT_DOUBLE_EQ(0, NSValueCGRectValue(NSString::string("x").get()).size.height);
}
