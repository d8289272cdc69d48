#include "Kits/UIKit/UIControls.h"
#include <cstdio>
#include <cstring>
#include <png.h>
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"

KITS_OBJC_IMPLEMENT_CLASS(UIActivityIndicatorView, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIImage, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIImageView, nullptr)

UIActivityIndicatorView::UIActivityIndicatorView(NSInteger style)
    : m_Style(style)
{
    setFrame(CGRectMake(0, 0, style == UIActivityIndicatorViewStyleWhiteLarge || style == UIActivityIndicatorViewStyleLarge ? 37 : 20,
        style == UIActivityIndicatorViewStyleWhiteLarge || style == UIActivityIndicatorViewStyleLarge ? 37 : 20));
}

namespace
{
// Width and height from the file's header, read by libpng (which checks the signature and the
// header chunk); the pixels are decoded when the image is drawn, never here.
bool ReadPNGSize(const char* path, uint32_t& width, uint32_t& height)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    width = image.width;
    height = image.height;
    png_image_free(&image);
    return width > 0 && height > 0 && width <= 0x7fffffff && height <= 0x7fffffff;
}

kits::Ref<UIImage> LoadImage(const std::string& path, CGFloat scale)
{
    uint32_t width = 0, height = 0;
    if (!ReadPNGSize(path.c_str(), width, height))
        return nullptr;
    kits::Ref<UIImage> image = kits::New<UIImage>();
    image->setContents(path, CGSizeMake(width / scale, height / scale), scale);
    return image;
}
}

void UIImage::setContents(std::string path, CGSize size, CGFloat scale)
{
    m_Path = std::move(path);
    m_Size = size;
    m_Scale = scale;
}

kits::Ref<UIImage> UIImage::imageNamed(const char* name)
{
    if (name == nullptr || *name == 0 || strstr(name, "..") != nullptr)
        return nullptr;
    const std::string base = kits::sim::BundlePath() + "/Assets/" + name;
    const int scale = int(UIScreen::mainScreen()->scale());
    for (int s = scale; s >= 1; --s)
    {
        const std::string path = s == 1 ? base + ".png" : base + "@" + std::to_string(s) + "x.png";
        if (kits::Ref<UIImage> image = LoadImage(path, s))
            return image;
    }
    return LoadImage(base, 1);
}

kits::Ref<NSData> UIImagePNGRepresentation(const UIImage* image)
{
    return image != nullptr && !image->path().empty() ? NSData::dataWithContentsOfFile(image->path().c_str()) : nullptr;
}

kits::Ref<UIImage> UIImage::imageWithContentsOfFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* at = strrchr(path, '@');
    const CGFloat scale = at != nullptr && at[1] >= '1' && at[1] <= '9' && at[2] == 'x' ? CGFloat(at[1] - '0') : 1;
    return LoadImage(path, scale);
}
