// The responder chain, views and windows. Views keep a frame in the superview's points (with
// bounds and center derived from it), a layer made from the class's layerClass (a class
// method that can be replaced at run time), and the flags the shell sets. Geometry conversion
// ignores view transforms other than translation, which the shell does not use on views that
// receive touches.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/UIKit/NSLayoutConstraint.h"
#include "Kits/UIKit/UIOrientation.h"

class UITouch;
class UIEvent;
class UIKeyCommand;
class UIView;
class UIWindow;
class UIScreen;
class UIViewController;
class UIGestureRecognizer;

// A colour of the device RGB space, components 0 to 1.
class UIColor : public NSObject
{
    KITS_OBJC_CLASS(UIColor, NSObject)

public:
    UIColor() = default;
    UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) : m_Red(red), m_Green(green), m_Blue(blue), m_Alpha(alpha) {}
    static kits::Ref<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) { return kits::New<UIColor>(red, green, blue, alpha); }
    static kits::Ref<UIColor> blackColor() { return colorWithRed(0, 0, 0, 1); }
    CGFloat red() const { return m_Red; }
    CGFloat green() const { return m_Green; }
    CGFloat blue() const { return m_Blue; }
    CGFloat alpha() const { return m_Alpha; }

private:
    CGFloat m_Red = 0, m_Green = 0, m_Blue = 0, m_Alpha = 1;
};

// The touches of one callback (the platform's set), in the order they changed.
using UITouchSet = std::vector<UITouch*>;

class UIResponder : public NSObject
{
    KITS_OBJC_CLASS(UIResponder, NSObject)

public:
    ~UIResponder() override;
    virtual UIResponder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    // Text inputs override these to bring the system keyboard up and down.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual void reloadInputViews() {}
    virtual UIView* inputAccessoryView() const { return nullptr; }
    // Key commands this responder handles (the simulator's keyCommand searches the chain).
    virtual std::vector<kits::Ref<UIKeyCommand>> keyCommands() const;

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

    static UIResponder* currentFirstResponder();
};

enum UIViewAutoresizing : NSUInteger
{
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

typedef uint64_t UIAccessibilityTraits;
constexpr UIAccessibilityTraits UIAccessibilityTraitNone = 0;
constexpr UIAccessibilityTraits UIAccessibilityTraitAllowsDirectInteraction = 1ull << 13;

class UIView : public UIResponder
{
    KITS_OBJC_CLASS(UIView, UIResponder)

public:
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;
    // initWithFrame: on any view class (the layer comes from that class's layerClass).
    static kits::Ref<UIView> initWithFrame(CGRect frame) { return kits::New<UIView>(frame); }

    CGRect frame() const { return m_Frame; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return CGRectMake(m_BoundsOrigin.x, m_BoundsOrigin.y, m_Frame.size.width, m_Frame.size.height); }
    void setBounds(CGRect bounds);
    CGPoint center() const;
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return m_Transform; }
    void setTransform(CGAffineTransform transform) { m_Transform = transform; }
    CALayer* layer() const;
    CGFloat contentScaleFactor() const { return m_ContentScaleFactor; }
    void setContentScaleFactor(CGFloat scale);
    NSUInteger autoresizingMask() const { return m_AutoresizingMask; }
    void setAutoresizingMask(NSUInteger mask) { m_AutoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_AutoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_AutoresizesSubviews = value; }
    bool isHidden() const { return m_Hidden; }
    void setHidden(bool hidden) { m_Hidden = hidden; }
    bool isMultipleTouchEnabled() const { return m_MultipleTouchEnabled; }
    void setMultipleTouchEnabled(bool value) { m_MultipleTouchEnabled = value; }
    bool isExclusiveTouch() const { return m_ExclusiveTouch; }
    void setExclusiveTouch(bool value) { m_ExclusiveTouch = value; }
    bool isUserInteractionEnabled() const { return m_UserInteractionEnabled; }
    void setUserInteractionEnabled(bool value) { m_UserInteractionEnabled = value; }
    bool isAccessibilityElement() const { return m_AccessibilityElement; }
    void setIsAccessibilityElement(bool value) { m_AccessibilityElement = value; }
    UIAccessibilityTraits accessibilityTraits() const { return m_AccessibilityTraits; }
    void setAccessibilityTraits(UIAccessibilityTraits traits) { m_AccessibilityTraits = traits; }
    UIColor* backgroundColor() const { return m_BackgroundColor.get(); }
    void setBackgroundColor(UIColor* color) { m_BackgroundColor = color; }

    // The recognisers see the touches of this view and of the views inside it before the view.
    void addGestureRecognizer(UIGestureRecognizer* recognizer);
    void removeGestureRecognizer(UIGestureRecognizer* recognizer);
    const std::vector<kits::Ref<UIGestureRecognizer>>& gestureRecognizers() const { return m_GestureRecognizers; }

    // From system version 11 on (respondsToSelector("safeAreaInsets")): the window's insets
    // where the view touches the window's edges.
    UIEdgeInsets safeAreaInsets() const;
    virtual void safeAreaInsetsDidChange() {}

    // Hierarchy.
    void addSubview(UIView* view);
    void insertSubviewAtIndex(UIView* view, NSInteger index);
    void removeFromSuperview();
    void bringSubviewToFront(UIView* view);
    const std::vector<kits::Ref<UIView>>& subviews() const { return m_Subviews; }
    UIView* superview() const { return m_Superview; }
    virtual UIWindow* window() const;
    bool isDescendantOfView(const UIView* view) const;

    // Layout: setNeedsLayout marks, layoutIfNeeded runs layoutSubviews (here and below).
    void setNeedsLayout() { m_NeedsLayout = true; }
    bool needsLayout() const { return m_NeedsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // Conversion between this view's points and another view's (null: the window's).
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    // The deepest visible, interactive view containing the point (in this view's points).
    UIView* hitTest(CGPoint point, UIEvent* event);
    bool pointInside(CGPoint point) const;

    // Constraints are kept, not solved: a view's constraints are the ones added to it.
    void addConstraint(NSLayoutConstraint* constraint);
    void removeConstraint(NSLayoutConstraint* constraint);
    const std::vector<kits::Ref<NSLayoutConstraint>>& constraints() const { return m_Constraints; }

    // The controller whose view this is (its next responder), or null.
    UIViewController* viewController() const { return m_ViewController; }
    void setViewController(UIViewController* controller) { m_ViewController = controller; }
    UIResponder* nextResponder() const override;

    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // Called when the view joins or leaves a window (after the change).
    virtual void didMoveToWindow() {}
    // Walks the tree: safe-area notifications after the window's insets changed.
    void notifySafeAreaInsetsChanged();

protected:
    CGPoint windowPoint(CGPoint point) const;
    void resizeSubviews(CGSize oldSize);
    void moveToWindow(UIWindow* window);

private:
    CGRect m_Frame = CGRectZero;
    CGPoint m_BoundsOrigin = CGPointZero;
    CGAffineTransform m_Transform = CGAffineTransformIdentity;
    mutable kits::Ref<CALayer> m_Layer;
    CGFloat m_ContentScaleFactor = 1;
    NSUInteger m_AutoresizingMask = UIViewAutoresizingNone;
    bool m_AutoresizesSubviews = true;
    bool m_Hidden = false;
    bool m_MultipleTouchEnabled = false;
    bool m_ExclusiveTouch = false;
    bool m_UserInteractionEnabled = true;
    bool m_AccessibilityElement = false;
    bool m_NeedsLayout = true;
    UIAccessibilityTraits m_AccessibilityTraits = UIAccessibilityTraitNone;
    std::vector<kits::Ref<UIView>> m_Subviews;
    std::vector<kits::Ref<NSLayoutConstraint>> m_Constraints;
    std::vector<kits::Ref<UIGestureRecognizer>> m_GestureRecognizers;
    kits::Ref<UIColor> m_BackgroundColor;
    UIView* m_Superview = nullptr;
    UIWindow* m_Window = nullptr;
    UIViewController* m_ViewController = nullptr;
};

enum UIGestureRecognizerState : NSInteger
{
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
};

// A recogniser sends its action (a selector taking the recogniser) to each target when its state
// becomes began, changed or recognised; a recognised (or failed, cancelled) one is possible again
// afterwards. Targets and the delegate are not retained. Subclasses read the touches.
class UIGestureRecognizer : public NSObject
{
    KITS_OBJC_CLASS(UIGestureRecognizer, NSObject)

public:
    UIGestureRecognizer() = default;
    UIGestureRecognizer(NSObject* target, const char* action) { addTarget(target, action); }

    void addTarget(NSObject* target, const char* action);
    UIGestureRecognizerState state() const { return m_State; }
    // What a subclass sets as it recognises.
    void setState(UIGestureRecognizerState state);
    UIView* view() const { return m_View; }
    NSObject* delegate() const { return m_Delegate; }
    void setDelegate(NSObject* delegate) { m_Delegate = delegate; }
    bool delaysTouchesBegan() const { return m_DelaysTouchesBegan; }
    void setDelaysTouchesBegan(bool value) { m_DelaysTouchesBegan = value; }

    virtual void touchesBegan(const UITouchSet&, UIEvent*) {}
    virtual void touchesMoved(const UITouchSet&, UIEvent*) {}
    virtual void touchesEnded(const UITouchSet&, UIEvent*) {}
    virtual void touchesCancelled(const UITouchSet&, UIEvent*) {}

private:
    friend class UIView;
    struct Action
    {
        NSObject* target;
        std::string selector;
    };
    std::vector<Action> m_Actions;
    UIGestureRecognizerState m_State = UIGestureRecognizerStatePossible;
    UIView* m_View = nullptr;
    NSObject* m_Delegate = nullptr;
    bool m_DelaysTouchesBegan = true;
};

// Recognised when a touch ends on its view (one tap of one touch).
class UITapGestureRecognizer : public UIGestureRecognizer
{
    KITS_OBJC_CLASS(UITapGestureRecognizer, UIGestureRecognizer)

public:
    UITapGestureRecognizer() = default;
    UITapGestureRecognizer(NSObject* target, const char* action) : UIGestureRecognizer(target, action) {}
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
};

typedef CGFloat UIWindowLevel;
constexpr UIWindowLevel UIWindowLevelNormal = 0;
constexpr UIWindowLevel UIWindowLevelAlert = 2000;

class UIWindow : public UIView
{
    KITS_OBJC_CLASS(UIWindow, UIView)

public:
    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    UIScreen* screen() const { return m_Screen; }
    void setScreen(UIScreen* screen) { m_Screen = screen; }
    UIViewController* rootViewController() const { return m_RootViewController.get(); }
    // Puts the controller's view in the window, filling it.
    void setRootViewController(UIViewController* controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    UIWindowLevel windowLevel() const { return m_WindowLevel; }
    // Its recognisers start with the system's delaying recogniser of the screen edges.
    void setWindowLevel(UIWindowLevel level) { m_WindowLevel = level; }
    UIWindow* window() const override { return const_cast<UIWindow*>(this); }
    UIResponder* nextResponder() const override;

    // The safe-area insets of the window's screen in the current interface orientation.
    UIEdgeInsets windowSafeAreaInsets() const;
    // Lays the window out after its screen turned: new frame and the root view's.
    void didRotate();

private:
    UIScreen* m_Screen = nullptr;
    kits::Ref<UIViewController> m_RootViewController;
    UIWindowLevel m_WindowLevel = UIWindowLevelNormal;
};
