#include "Kits/UIKit/UIView.h"
#include <algorithm>
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"

namespace
{
UIResponder* s_FirstResponder = nullptr;
bool s_AnimationsEnabled = true;

void AddViewMethods(kits::objc::Class* cls)
{
    cls->setClassMethod("layerClass", std::function<kits::objc::Class*(kits::objc::Class*)>([](kits::objc::Class*) { return CALayer::staticClass(); }));
    kits::objc::class_addMethod(cls, "safeAreaInsets", std::function<UIEdgeInsets(kits::objc::Object*)>([](kits::objc::Object* self) {
        return static_cast<UIView*>(self)->safeAreaInsets();
    }), [] { return kits::sim::SystemVersionAtLeast(11); });
}
}

KITS_OBJC_IMPLEMENT_CLASS(UIResponder, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_FirstResponder = nullptr; s_AnimationsEnabled = true; }); })
KITS_OBJC_IMPLEMENT_CLASS(UIView, &AddViewMethods)
KITS_OBJC_IMPLEMENT_CLASS(UIGestureRecognizer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UITapGestureRecognizer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIColor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIWindow, nullptr)

UIResponder::~UIResponder()
{
    if (s_FirstResponder == this)
        s_FirstResponder = nullptr;
}

bool UIResponder::becomeFirstResponder()
{
    if (!canBecomeFirstResponder())
        return false;
    if (s_FirstResponder != nullptr && s_FirstResponder != this && !s_FirstResponder->resignFirstResponder())
        return false;
    s_FirstResponder = this;
    return true;
}

bool UIResponder::resignFirstResponder()
{
    if (s_FirstResponder == this)
        s_FirstResponder = nullptr;
    return true;
}

bool UIResponder::isFirstResponder() const
{
    return s_FirstResponder == this;
}

UIResponder* UIResponder::currentFirstResponder()
{
    return s_FirstResponder;
}

// Unhandled touches go up the responder chain, as on the platform.
void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

UIView::UIView() = default;

UIView::UIView(CGRect frame)
{
    setFrame(frame);
}

UIView::~UIView()
{
    // Subviews that live on elsewhere leave this view and its window.
    for (const kits::Ref<UIView>& view : m_Subviews)
    {
        view->m_Superview = nullptr;
        view->moveToWindow(nullptr);
    }
}

CALayer* UIView::layer() const
{
    if (!m_Layer)
    {
        kits::objc::Class* cls = kits::objc::objc_msgSendClass<kits::objc::Class*>(getClass(), "layerClass");
        kits::Ref<kits::objc::Object> instance = cls != nullptr ? cls->createInstance() : nullptr;
        m_Layer = kits::Ref<CALayer>(kits::Cast<CALayer>(instance));
        if (!m_Layer)
            m_Layer = kits::New<CALayer>();
        m_Layer->setBounds(bounds());
        m_Layer->setContentsScale(m_ContentScaleFactor);
    }
    return m_Layer.get();
}

void UIView::setFrame(CGRect frame)
{
    const CGSize oldSize = m_Frame.size;
    m_Frame = frame;
    if (m_Layer)
        m_Layer->setBounds(bounds());
    if (oldSize != frame.size)
    {
        m_NeedsLayout = true;
        resizeSubviews(oldSize);
    }
}

void UIView::setBounds(CGRect bounds)
{
    m_BoundsOrigin = bounds.origin;
    const CGPoint c = center();
    setFrame(CGRectMake(c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width, bounds.size.height));
}

CGPoint UIView::center() const
{
    return CGPointMake(m_Frame.origin.x + m_Frame.size.width / 2, m_Frame.origin.y + m_Frame.size.height / 2);
}

void UIView::setCenter(CGPoint center)
{
    setFrame(CGRectMake(center.x - m_Frame.size.width / 2, center.y - m_Frame.size.height / 2, m_Frame.size.width, m_Frame.size.height));
}

void UIView::setContentScaleFactor(CGFloat scale)
{
    m_ContentScaleFactor = scale > 0 ? scale : 1;
    if (m_Layer)
        m_Layer->setContentsScale(m_ContentScaleFactor);
}

// Flexible width and height follow the superview's change in size (the shell's views use 18).
void UIView::resizeSubviews(CGSize oldSize)
{
    if (!m_AutoresizesSubviews)
        return;
    const CGFloat dw = m_Frame.size.width - oldSize.width;
    const CGFloat dh = m_Frame.size.height - oldSize.height;
    for (const kits::Ref<UIView>& view : m_Subviews)
    {
        CGRect frame = view->frame();
        const NSUInteger mask = view->autoresizingMask();
        if (mask & UIViewAutoresizingFlexibleWidth)
            frame.size.width = std::max<CGFloat>(0, frame.size.width + dw);
        if (mask & UIViewAutoresizingFlexibleHeight)
            frame.size.height = std::max<CGFloat>(0, frame.size.height + dh);
        if (frame != view->frame())
            view->setFrame(frame);
    }
}

UIEdgeInsets UIView::safeAreaInsets() const
{
    UIWindow* window = this->window();
    if (window == nullptr)
        return UIEdgeInsetsZero;
    const UIEdgeInsets insets = window->windowSafeAreaInsets();
    const CGPoint origin = convertPointToView(CGPointZero, window);
    const CGRect windowBounds = window->bounds();
    UIEdgeInsets result;
    result.top = std::max<CGFloat>(0, insets.top - origin.y);
    result.left = std::max<CGFloat>(0, insets.left - origin.x);
    result.bottom = std::max<CGFloat>(0, insets.bottom - (windowBounds.size.height - origin.y - m_Frame.size.height));
    result.right = std::max<CGFloat>(0, insets.right - (windowBounds.size.width - origin.x - m_Frame.size.width));
    return result;
}

void UIView::notifySafeAreaInsetsChanged()
{
    safeAreaInsetsDidChange();
    for (const kits::Ref<UIView>& view : std::vector<kits::Ref<UIView>>(m_Subviews))
        view->notifySafeAreaInsetsChanged();
}

void UIView::addSubview(UIView* view)
{
    insertSubviewAtIndex(view, NSInteger(m_Subviews.size()));
}

void UIView::insertSubviewAtIndex(UIView* view, NSInteger index)
{
    if (view == nullptr || view == this)
        return;
    kits::Ref<UIView> keep(view);
    if (view->m_Superview != nullptr)
    {
        std::vector<kits::Ref<UIView>>& siblings = view->m_Superview->m_Subviews;
        siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
    }
    index = std::clamp<NSInteger>(index, 0, NSInteger(m_Subviews.size()));
    m_Subviews.insert(m_Subviews.begin() + index, keep);
    view->m_Superview = this;
    view->moveToWindow(window());
}

void UIView::removeFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    kits::Ref<UIView> keep(this);
    std::vector<kits::Ref<UIView>>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
    m_Superview = nullptr;
    moveToWindow(nullptr);
}

void UIView::bringSubviewToFront(UIView* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), kits::Ref<UIView>(view));
    if (it == m_Subviews.end())
        return;
    kits::Ref<UIView> keep = *it;
    m_Subviews.erase(it);
    m_Subviews.push_back(keep);
}

void UIView::moveToWindow(UIWindow* window)
{
    if (m_Window == window)
        return;
    if (window == nullptr && s_FirstResponder == this)
        resignFirstResponder();
    m_Window = window;
    for (const kits::Ref<UIView>& view : m_Subviews)
        view->moveToWindow(window);
    didMoveToWindow();
}

void UIView::addConstraint(NSLayoutConstraint* constraint)
{
    if (constraint != nullptr && std::find(m_Constraints.begin(), m_Constraints.end(), kits::Ref<NSLayoutConstraint>(constraint)) == m_Constraints.end())
        m_Constraints.emplace_back(constraint);
}

void UIView::removeConstraint(NSLayoutConstraint* constraint)
{
    auto it = std::find(m_Constraints.begin(), m_Constraints.end(), kits::Ref<NSLayoutConstraint>(constraint));
    if (it != m_Constraints.end())
        m_Constraints.erase(it);
}

UIWindow* UIView::window() const
{
    return m_Window;
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    for (const UIView* v = this; v != nullptr; v = v->m_Superview)
    {
        if (v == view)
            return true;
    }
    return false;
}

void UIView::layoutIfNeeded()
{
    if (m_NeedsLayout)
    {
        m_NeedsLayout = false;
        if (m_ViewController != nullptr)
            m_ViewController->viewWillLayoutSubviews();
        layoutSubviews();
        if (m_ViewController != nullptr)
            m_ViewController->viewDidLayoutSubviews();
    }
    for (const kits::Ref<UIView>& view : std::vector<kits::Ref<UIView>>(m_Subviews))
        view->layoutIfNeeded();
}

// Window points of a point in this view: every view below the top one adds its frame origin
// less its bounds origin (the top one, the window, is the reference).
CGPoint UIView::windowPoint(CGPoint point) const
{
    CGPoint p = point;
    for (const UIView* v = this; v->m_Superview != nullptr; v = v->m_Superview)
    {
        p.x += v->m_Frame.origin.x - v->m_BoundsOrigin.x;
        p.y += v->m_Frame.origin.y - v->m_BoundsOrigin.y;
    }
    return p;
}

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    const CGPoint inWindow = windowPoint(point);
    return view != nullptr ? view->convertPointFromView(inWindow, nullptr) : inWindow;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    const CGPoint inWindow = view != nullptr ? view->windowPoint(point) : point;
    const CGPoint origin = windowPoint(CGPointZero);
    return CGPointMake(inWindow.x - origin.x, inWindow.y - origin.y);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const
{
    const CGPoint origin = convertPointFromView(rect.origin, view);
    return CGRectMake(origin.x, origin.y, rect.size.width, rect.size.height);
}

bool UIView::pointInside(CGPoint point) const
{
    const CGRect b = bounds();
    return point.x >= b.origin.x && point.y >= b.origin.y && point.x < b.origin.x + b.size.width && point.y < b.origin.y + b.size.height;
}

UIView* UIView::hitTest(CGPoint point, UIEvent* event)
{
    if (m_Hidden || !m_UserInteractionEnabled || !pointInside(point))
        return nullptr;
    for (size_t i = m_Subviews.size(); i-- > 0;)
    {
        UIView* child = m_Subviews[i].get();
        const CGPoint inChild = CGPointMake(point.x - child->m_Frame.origin.x + child->m_BoundsOrigin.x, point.y - child->m_Frame.origin.y + child->m_BoundsOrigin.y);
        if (UIView* hit = child->hitTest(inChild, event))
            return hit;
    }
    return this;
}

UIResponder* UIView::nextResponder() const
{
    if (m_ViewController != nullptr)
        return m_ViewController;
    return m_Superview;
}

void UIView::setAnimationsEnabled(bool enabled)
{
    s_AnimationsEnabled = enabled;
}

bool UIView::areAnimationsEnabled()
{
    return s_AnimationsEnabled;
}

void UIView::addGestureRecognizer(UIGestureRecognizer* recognizer)
{
    if (recognizer == nullptr || recognizer->m_View == this)
        return;
    if (recognizer->m_View != nullptr)
        recognizer->m_View->removeGestureRecognizer(recognizer);
    recognizer->m_View = this;
    m_GestureRecognizers.emplace_back(recognizer);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* recognizer)
{
    if (recognizer == nullptr || recognizer->m_View != this)
        return;
    recognizer->m_View = nullptr;
    std::erase_if(m_GestureRecognizers, [recognizer](const kits::Ref<UIGestureRecognizer>& each) { return each.get() == recognizer; });
}

void UIGestureRecognizer::addTarget(NSObject* target, const char* action)
{
    if (target != nullptr && action != nullptr)
        m_Actions.push_back(Action{target, action});
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state)
{
    m_State = state;
    if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged || state == UIGestureRecognizerStateRecognized)
    {
        kits::Ref<UIGestureRecognizer> keep(this);
        const std::vector<Action> actions = m_Actions;
        for (const Action& action : actions)
            kits::objc::objc_msgSend<void, UIGestureRecognizer*>(action.target, action.selector.c_str(), this);
    }
    if (state >= UIGestureRecognizerStateRecognized)
        m_State = UIGestureRecognizerStatePossible;
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*)
{
    if (!touches.empty() && state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateRecognized);
}

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds())
{
}

UIWindow::UIWindow(CGRect frame) : UIView(frame)
{
    m_Screen = UIScreen::mainScreen();
    addGestureRecognizer(kits::New<UIGestureRecognizer>().get());
    setHidden(true);
    moveToWindow(this);
}

UIWindow::~UIWindow()
{
    UIApplication::forgetWindow(this);
    // The controller's view leaves first: it must not reach this window once it is gone.
    if (m_RootViewController && m_RootViewController->isViewLoaded())
        m_RootViewController->view()->removeFromSuperview();
}

void UIWindow::setRootViewController(UIViewController* controller)
{
    if (m_RootViewController.get() == controller)
        return;
    if (m_RootViewController && m_RootViewController->isViewLoaded())
        m_RootViewController->view()->removeFromSuperview();
    m_RootViewController = kits::Ref<UIViewController>(controller);
    if (controller == nullptr)
        return;
    UIView* view = controller->view();
    view->setFrame(bounds());
    addSubview(view);
}

void UIWindow::makeKeyAndVisible()
{
    setHidden(false);
    UIApplication::sharedApplication()->windowBecameVisible(this, true);
    if (m_RootViewController)
    {
        m_RootViewController->viewWillAppear(false);
        m_RootViewController->layoutView();
        m_RootViewController->viewDidAppear(false);
        // A root controller that cannot show the interface's orientation turns it.
        kits::uikit::FitInterfaceToRootController();
    }
}

void UIWindow::makeKeyWindow()
{
    UIApplication::sharedApplication()->windowBecameVisible(this, true);
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::sharedApplication()->keyWindow() == this;
}

UIResponder* UIWindow::nextResponder() const
{
    return nullptr; // the application ends the chain and handles nothing here
}

UIEdgeInsets UIWindow::windowSafeAreaInsets() const
{
    if (m_Screen != UIScreen::mainScreen())
        return UIEdgeInsetsZero;
    const double* portrait = kits::sim::GetConfig().safeAreaInsets; // top, left, bottom, right
    switch (m_Screen->interfaceOrientation())
    {
        case UIInterfaceOrientationLandscapeRight: return UIEdgeInsetsMake(portrait[1], portrait[2], portrait[3], portrait[0]);
        case UIInterfaceOrientationLandscapeLeft: return UIEdgeInsetsMake(portrait[3], portrait[0], portrait[1], portrait[2]);
        case UIInterfaceOrientationPortraitUpsideDown: return UIEdgeInsetsMake(portrait[2], portrait[3], portrait[0], portrait[1]);
        default: return UIEdgeInsetsMake(portrait[0], portrait[1], portrait[2], portrait[3]);
    }
}

void UIWindow::didRotate()
{
    if (m_Screen == nullptr)
        return;
    setFrame(m_Screen->bounds());
    if (m_RootViewController && m_RootViewController->isViewLoaded())
        m_RootViewController->view()->setFrame(bounds());
    notifySafeAreaInsetsChanged();
    layoutIfNeeded();
}
