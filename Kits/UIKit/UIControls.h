// Small views: the activity indicator, images from the bundle and the image view.
#pragma once
#include <string>
#include "Kits/Foundation/NSValue.h"
#include "Kits/UIKit/UIView.h"

enum UIActivityIndicatorViewStyle : NSInteger
{
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
    UIActivityIndicatorViewStyleMedium = 100,
    UIActivityIndicatorViewStyleLarge = 101,
};

class UIActivityIndicatorView : public UIView
{
    KITS_OBJC_CLASS(UIActivityIndicatorView, UIView)

public:
    UIActivityIndicatorView() = default;
    // initWithActivityIndicatorStyle: for subclasses (the size follows the style).
    explicit UIActivityIndicatorView(NSInteger style);
    static kits::Ref<UIActivityIndicatorView> initWithActivityIndicatorStyle(NSInteger style) { return kits::New<UIActivityIndicatorView>(style); }
    NSInteger activityIndicatorViewStyle() const { return m_Style; }
    void startAnimating() { m_Animating = true; }
    void stopAnimating() { m_Animating = false; }
    bool isAnimating() const { return m_Animating; }

private:
    NSInteger m_Style = UIActivityIndicatorViewStyleWhite;
    bool m_Animating = false;
};

// A PNG image file; the size comes from its header (points = pixels ÷ the "@Nx" scale).
class UIImage : public NSObject
{
    KITS_OBJC_CLASS(UIImage, NSObject)

public:
    // "<bundle>/Assets/<name>" with ".png", "@2x.png" or "@3x.png" tried by the screen's scale.
    static kits::Ref<UIImage> imageNamed(const char* name);
    // Null when the file is missing or not a PNG.
    static kits::Ref<UIImage> imageWithContentsOfFile(const char* path);
    CGSize size() const { return m_Size; }
    CGFloat scale() const { return m_Scale; }
    const std::string& path() const { return m_Path; }
    void setContents(std::string path, CGSize size, CGFloat scale);

private:
    std::string m_Path;
    CGSize m_Size;
    CGFloat m_Scale = 1;
};

// The image's PNG bytes (its file's contents); null for a null image or an unreadable file.
kits::Ref<NSData> UIImagePNGRepresentation(const UIImage* image);

class UIImageView : public UIView
{
    KITS_OBJC_CLASS(UIImageView, UIView)

public:
    UIImage* image() const { return m_Image.get(); }
    void setImage(UIImage* image) { m_Image = kits::Ref<UIImage>(image); }

private:
    kits::Ref<UIImage> m_Image;
};
