#include "Kits/QuartzCore/CAMetalLayer.h"
#include <atomic>
#include <cmath>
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
}

uint64_t kits::quartzcore::PresentedDrawableCount()
{
    return s_PresentedDrawables.load(std::memory_order_relaxed);
}
