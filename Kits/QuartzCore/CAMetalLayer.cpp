#include "Kits/QuartzCore/CAMetalLayer.h"
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSBundle.h"

KITS_OBJC_IMPLEMENT_CLASS(CAMetalDrawable, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CAMetalLayer, nullptr)

namespace
{
std::atomic<uint64_t> s_PresentedDrawables{0};

const bool s_QuartzCoreFrameworkRegistered = [] {
    NSBundle::registerSystemFramework("QuartzCore");
    return true;
}();
}

CAMetalDrawable::CAMetalDrawable(CAMetalLayer* layer, kits::Ref<MTLTexture> texture)
    : m_Layer(layer), m_Texture(std::move(texture))
{
}

CAMetalLayer* CAMetalDrawable::layer() const
{
    return static_cast<CAMetalLayer*>(m_Layer.get());
}

void CAMetalDrawable::present()
{
    if (m_Presented || !m_Layer)
        return;
    m_Presented = true;
    layer()->didPresent(this);
}

CGSize CAMetalLayer::drawableSize() const
{
    if (m_DrawableSizeSet)
        return m_DrawableSize;
    const CGRect bounds = CGRectStandardize(this->bounds());
    return CGSizeMake(std::round(bounds.size.width * contentsScale()), std::round(bounds.size.height * contentsScale()));
}

kits::Ref<CAMetalDrawable> CAMetalLayer::nextDrawable()
{
    const CGSize size = drawableSize();
    if (!m_Device || m_WithholdsDrawables || size.width < 1 || size.height < 1)
        return nullptr;
    kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(m_PixelFormat, NSUInteger(size.width), NSUInteger(size.height), false);
    descriptor->usage = MTLTextureUsageRenderTarget | (m_FramebufferOnly ? NSUInteger(0) : NSUInteger(MTLTextureUsageShaderRead));
    kits::Ref<MTLTexture> texture = m_Device->newTextureWithDescriptor(descriptor.get());
    if (!texture)
        return nullptr;
    texture->setFramebufferOnly(m_FramebufferOnly);
    texture->setLabel("CAMetalLayerDrawable");
    ++m_DrawablesHandedOut;
    return kits::New<CAMetalDrawable>(this, texture);
}

void CAMetalLayer::didPresent(CAMetalDrawable* drawable)
{
    s_PresentedDrawables.fetch_add(1, std::memory_order_relaxed);
    ++m_PresentCount;
    m_LastPresented = kits::Ref<MTLTexture>(drawable->texture());
    MTLTexture* texture = drawable->texture();
    if (texture == nullptr || !kits::quartzcore::WantsCapture(m_PresentCount))
        return;
    // The capture takes RGBA rows bottom-up; the drawable holds 8-bit rows top-down.
    const MTLPixelFormat format = texture->pixelFormat();
    const bool bgra = format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatBGRA8Unorm_sRGB;
    if (!bgra && format != MTLPixelFormatRGBA8Unorm && format != MTLPixelFormatRGBA8Unorm_sRGB)
    {
        NSLog("kits: a drawable of pixel format %u is not captured", unsigned(format));
        return;
    }
    const NSUInteger width = texture->width();
    const NSUInteger height = texture->height();
    std::vector<uint8_t> rows(width * height * 4);
    texture->getBytes(rows.data(), width * 4, width * height * 4, MTLRegion{MTLOrigin{0, 0, 0}, MTLSize{width, height, 1}}, 0, 0);
    auto pixels = std::make_shared<std::vector<uint8_t>>(rows.size());
    for (NSUInteger y = 0; y < height; ++y)
    {
        const uint8_t* from = &rows[(height - 1 - y) * width * 4];
        uint8_t* to = pixels->data() + y * width * 4;
        for (NSUInteger x = 0; x < width; ++x, from += 4, to += 4)
        {
            to[0] = bgra ? from[2] : from[0];
            to[1] = from[1];
            to[2] = bgra ? from[0] : from[2];
            // The compositor shows an opaque layer without its alpha.
            to[3] = isOpaque() ? 255 : from[3];
        }
    }
    kits::quartzcore::CapturePresentedFrame(pixels, int32_t(width), int32_t(height), m_PresentCount);
}

uint64_t kits::quartzcore::PresentedDrawableCount()
{
    return s_PresentedDrawables.load(std::memory_order_relaxed);
}
