#include "Kits/UIKit/UIControls.h"
#include <cstdio>
#include <cstring>
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"

KITS_OBJC_IMPLEMENT_CLASS(UIActivityIndicatorView, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIImage, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(UIImageView, nullptr)

kits::Ref<UIActivityIndicatorView> UIActivityIndicatorView::initWithActivityIndicatorStyle(NSInteger style)
{
    kits::Ref<UIActivityIndicatorView> view = kits::New<UIActivityIndicatorView>();
    view->m_Style = style;
    view->setFrame(CGRectMake(0, 0, style == UIActivityIndicatorViewStyleWhiteLarge || style == UIActivityIndicatorViewStyleLarge ? 37 : 20,
        style == UIActivityIndicatorViewStyleWhiteLarge || style == UIActivityIndicatorViewStyleLarge ? 37 : 20));
    return view;
}

namespace
{
// Width and height from the IHDR chunk: the signature, then length, "IHDR", width, height.
bool ReadPNGSize(const char* path, uint32_t& width, uint32_t& height)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t header[24];
    const bool read = fread(header, 1, sizeof(header), file) == sizeof(header);
    fclose(file);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!read || memcmp(header, kSignature, 8) != 0 || memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    width = uint32_t(header[16]) << 24 | uint32_t(header[17]) << 16 | uint32_t(header[18]) << 8 | header[19];
    height = uint32_t(header[20]) << 24 | uint32_t(header[21]) << 16 | uint32_t(header[22]) << 8 | header[23];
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

kits::Ref<UIImage> UIImage::imageWithContentsOfFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* at = strrchr(path, '@');
    const CGFloat scale = at != nullptr && at[1] >= '1' && at[1] <= '9' && at[2] == 'x' ? CGFloat(at[1] - '0') : 1;
    return LoadImage(path, scale);
}
